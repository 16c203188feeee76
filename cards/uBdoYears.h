#pragma once
// The years a register window offers, and the text of money.

#include <QString>
#include <QStringList>

class QComboBox;

inline constexpr int BdoFirstYear = 2020;

// "Wszystkie lata" when AAllYears, then the years from AToday's year plus 1
// down to 2020; without a year in that range only "Wszystkie lata" (or
// nothing) is left.
QStringList BdoYearItems(int ATodayYear, bool AAllYears);
// Fills the combo with BdoYearItems and chooses the item of ADefaultYear (0:
// "Wszystkie lata"); the first item when it is not listed.
void FillBdoYearCombo(QComboBox* ACombo, int ATodayYear, bool AAllYears, int ADefaultYear);
// The chosen year; 0 for "Wszystkie lata", no item or a text that is no year.
int SelectedBdoYear(const QComboBox* ACombo);

// Money with two decimals, grouped, with " zł" when asked.
QString FormatBdoMoney(double AValue, bool AWithUnit);
