/*
 * Joins a printout's prefix and a card's number without repeating the code.
 */
#include "uBdoPrintouts.h"

QString BdoPrintoutName(const QString& APrefix, const QString& ANumberText) {
  const QString code = APrefix.section(QLatin1Char(' '), -1);
  // With the code "KPO", "KPO/1" matches but "KPOK/1" does not, as a letter follows.
  const bool named = ANumberText.startsWith(code) &&
                     (ANumberText.size() == code.size() || !ANumberText.at(code.size()).isLetter());
  if (!named)
    return APrefix + QLatin1Char(' ') + ANumberText;
  const QString rest = APrefix.left(APrefix.size() - code.size());
  return rest + ANumberText;
}
