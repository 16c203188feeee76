/*
 * Fills the year combos and reads the chosen year back from the text of the current item, so
 * nothing but the captions links an item to its year. Both filling and choosing by code block the
 * combo's signals; a connected handler therefore hears only of later changes.
 */
#include "uBdoYears.h"

#include "uAppCodeForm.h"
#include "uAppFormat.h"
#include "uAppWindowServices.h"

#include <QComboBox>

QStringList BdoYearItems(int ATodayYear, bool AAllYears, bool ANextYear) {
  QStringList items;
  if (AAllYears)
    items << QStringLiteral("Wszystkie lata");
  // For 2024 with ANextYear this gives 2025 down to 2020, six items.
  for (int year = ANextYear ? ATodayYear + 1 : ATodayYear; year >= BdoFirstYear; --year)
    items << QString::number(year);
  return items;
}

void FillBdoYearCombo(QComboBox* ACombo, int ATodayYear, bool AAllYears, int ADefaultYear, bool ANextYear) {
  // The blocker inside SetBdoListYear puts back the blocked state it found, so signals stay off
  // until this function returns.
  const QSignalBlocker blocker(ACombo);
  ACombo->clear();
  ACombo->addItems(BdoYearItems(ATodayYear, AAllYears, ANextYear));
  if (ADefaultYear == 0 && AAllYears)
    ACombo->setCurrentIndex(0);
  else
    SetBdoListYear(ACombo, ADefaultYear);
  if (ACombo->currentIndex() < 0 && ACombo->count() > 0)
    ACombo->setCurrentIndex(0);
}

int SelectedBdoYear(const QComboBox* ACombo) {
  const int year = BdoListYear(ACombo, 0);
  // "Wszystkie lata" does not convert to a number and comes back as the fallback 0.
  return year >= BdoFirstYear ? year : 0;
}

QComboBox* AddBdoListYearCombo(TAppCodeForm* AForm, TAppLayoutGroup* ABar, int ATodayYear,
                               std::function<void()> AOnChange) {
  QComboBox* combo = AForm->AddCombo(ABar, QStringLiteral("Rok:"), {}, 110);
  FillBdoYearCombo(combo, ATodayYear, false, ATodayYear, false);
  QObject::connect(combo, &QComboBox::currentIndexChanged, AForm, Guarded(std::move(AOnChange)));
  return combo;
}

int BdoListYear(const QComboBox* ACombo, int AFallback) {
  bool ok = false;
  const int year = ACombo->currentText().toInt(&ok);
  return ok ? year : AFallback;
}

void SetBdoListYear(QComboBox* ACombo, int AYear) {
  const QSignalBlocker blocker(ACombo);
  ACombo->setCurrentIndex(ACombo->findText(QString::number(AYear)));
}

QString FormatBdoMoney(double AValue, bool AWithUnit) {
  QString text = FormatFixed(AValue, 2, true);
  if (AWithUnit)
    text += QStringLiteral(" zł");
  return text;
}
