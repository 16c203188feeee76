#pragma once
// The years a register window offers in its year combos, and the text of
// money.

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class TAppCodeForm;
class TAppLayoutGroup;

inline constexpr int BdoFirstYear = 2020;

// "Wszystkie lata" when AAllYears, then the years from AToday's year (plus 1
// with ANextYear) down to 2020; without a year in that range only "Wszystkie
// lata" (or nothing) is left.
QStringList BdoYearItems(int ATodayYear, bool AAllYears, bool ANextYear = true);
// Fills the combo with BdoYearItems without the change signal and chooses the
// item of ADefaultYear (0: "Wszystkie lata"); the first item when it is not
// listed.
void FillBdoYearCombo(QComboBox* ACombo, int ATodayYear, bool AAllYears, int ADefaultYear,
                      bool ANextYear = true);
// The chosen year; 0 for "Wszystkie lata", no item or a text that is no year.
int SelectedBdoYear(const QComboBox* ACombo);

// The combo "Rok:" of a record card list on ABar: ATodayYear down to 2020,
// the first chosen; a choice the user makes runs AOnChange.
QComboBox* AddBdoListYearCombo(TAppCodeForm* AForm, TAppLayoutGroup* ABar, int ATodayYear,
                               std::function<void()> AOnChange);
// The chosen year; AFallback when the text is no number.
int BdoListYear(const QComboBox* ACombo, int AFallback);
// Chooses AYear (no item when it is not listed) without the change signal.
void SetBdoListYear(QComboBox* ACombo, int AYear);

// Money with two decimals, grouped, with " zł" when asked.
QString FormatBdoMoney(double AValue, bool AWithUnit);
