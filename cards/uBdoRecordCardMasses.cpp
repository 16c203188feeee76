/*
 * Converts masses to whole ten-thousandths and writes those ticks back as Polish text for sum
 * lines and warnings. The formatter works by integer division on the qint64 total, so no double
 * takes part once the masses are summed.
 */
#include "uBdoRecordCardMasses.h"

#include "uAppCodeForm.h"
#include "uAppEditors.h"
#include "uBdo.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Masses and sums

qint64 BdoMassTicks(double AMass) {
  // RoundBdoMass leaves the nearest double of a 4-decimal value, so scaling
  // it lands within a hair of a whole number.
  return std::llround(RoundBdoMass(AMass) * 10000.0);
}

QString BdoEntrySumText(const QString& ASumText, int ACount, qint64 ATicks, bool AFailed, bool ACapped,
                        int AUnknown) {
  if (AFailed)
    return QStringLiteral("Nie pobrano wpisów - odśwież.");
  // The first arg call fills the lowest marker, so the count goes to %1 before the mass goes to
  // %2.
  const QString text = ASumText.arg(ACount).arg(FormatBdoMassTicks(ATicks));
  QStringList notes;
  if (ACapped)
    notes << QStringLiteral("niepełna lista");
  if (AUnknown > 0)
    notes << QStringLiteral("nie wliczono wpisów o nieznanej masie: %1").arg(AUnknown);
  // The notes go before the final full stop, so ASumText must end with one: "Suma: 1,0000 Mg."
  // becomes "Suma: 1,0000 Mg (niepełna lista)."
  return notes.isEmpty() ? text
                         : text.chopped(1) + QStringLiteral(" (%1).").arg(notes.join(QStringLiteral("; ")));
}

QString BdoCappedEntriesWarning(const QStringList& APages) {
  if (APages.isEmpty())
    return QString();
  QStringList quoted;
  for (const QString& page : APages)
    quoted << QStringLiteral("„%1”").arg(page);
  return QStringLiteral("Wyświetlono tylko pierwsze wpisy karty (%1) - lista jest niepełna.")
      .arg(quoted.join(QStringLiteral(", ")));
}

QString FormatBdoMassTicks(qint64 ATicks) {
  // The sign is kept apart because integer division would lose it: -50 / 10000 is 0, yet the text
  // must read "-0,0050 Mg".
  const qint64 whole = ATicks < 0 ? -ATicks : ATicks;
  return QStringLiteral("%1%2,%3 Mg")
      .arg(ATicks < 0 ? QStringLiteral("-") : QString())
      .arg(whole / 10000)
      .arg(whole % 10000, 4, 10, QLatin1Char('0'));
}

int AddBdoMassColumn(TAppGridView* AView, const QString& ACaption, int AWidth) {
  const int column = TAppCodeForm::AddGridColumn(AView, ACaption, TAppValueType::Float, AWidth, false);
  TAppCodeForm::SetGridColumnFormat(AView, column, QStringLiteral("0.0000"));
  return column;
}
