#pragma once
// The masses of record card entries summed exactly, and the sum lines and
// warnings of their pages.

#include "uAppGrid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// ---------------------------------------------------------------------------
// Masses and sums

// A sum of masses in whole ten-thousandths of a megagram: each mass is
// rounded to 0.0001 Mg (ties to even) before it is added, so no binary
// fraction ever gathers in the total.
qint64 BdoMassTicks(double AMass);
// "0,0000 Mg" of a tick count, exactly.
QString FormatBdoMassTicks(qint64 ATicks);
// The sum of the masses AMass knows (one not known adds nothing), and the
// count of those it does not know to AUnknown.
template <typename T, typename TMass>
qint64 BdoMassTicksOf(const QList<T>& AEntries, TMass AMass, int& AUnknown) {
  qint64 total = 0;
  AUnknown = 0;
  for (const T& entry : AEntries)
    if (const std::optional<double> mass = AMass(entry))
      total += BdoMassTicks(*mass);
    else
      ++AUnknown;
  return total;
}
// The sum line of an entry page: ASumText with the count (%1) and the exact
// total (%2). A list that did not arrive says so instead; a list cut short
// by the page cap is marked incomplete, and a total without the entries whose
// mass is not known (AUnknown) says how many it leaves out.
QString BdoEntrySumText(const QString& ASumText, int ACount, qint64 ATicks, bool AFailed, bool ACapped,
                        int AUnknown = 0);
// The warning that the entries of the pages named were cut short; empty
// when none was.
QString BdoCappedEntriesWarning(const QStringList& APages);

// A mass column of a list, "0.0000"; its logical number.
int AddBdoMassColumn(TAppGridView* AView, const QString& ACaption, int AWidth);
