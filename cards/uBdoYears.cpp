#include "uBdoYears.h"

#include "uAppFormat.h"

#include <QComboBox>

QStringList BdoYearItems(int ATodayYear, bool AAllYears) {
  QStringList items;
  if (AAllYears)
    items << QStringLiteral("Wszystkie lata");
  for (int year = ATodayYear + 1; year >= BdoFirstYear; --year)
    items << QString::number(year);
  return items;
}

void FillBdoYearCombo(QComboBox* ACombo, int ATodayYear, bool AAllYears, int ADefaultYear) {
  const QSignalBlocker blocker(ACombo);
  ACombo->clear();
  ACombo->addItems(BdoYearItems(ATodayYear, AAllYears));
  int index = ADefaultYear == 0 && AAllYears ? 0 : ACombo->findText(QString::number(ADefaultYear));
  if (index < 0)
    index = ACombo->count() > 0 ? 0 : -1;
  ACombo->setCurrentIndex(index);
}

int SelectedBdoYear(const QComboBox* ACombo) {
  bool ok = false;
  const int year = ACombo->currentText().toInt(&ok);
  return ok && year >= BdoFirstYear ? year : 0;
}

QString FormatBdoMoney(double AValue, bool AWithUnit) {
  QString text = FormatFixed(AValue, 2, true);
  if (AWithUnit)
    text += QStringLiteral(" zł");
  return text;
}
