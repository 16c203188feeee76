/*
 * Picks the noun form from the last two digits of the count without its sign: 22 takes `few`, 12
 * and 112 take `many`, -1 takes `one`.
 */
#include "uPolishPlural.h"

QString PolishPlural(qint64 count, QStringView one, QStringView few, QStringView many) {
  const qint64 n = count < 0 ? -count : count;
  if (n == 1)
    return one.toString();
  const qint64 tens = n % 100;
  const qint64 units = n % 10;
  return units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? few.toString() : many.toString();
}

QString PolishCount(qint64 count, QStringView one, QStringView few, QStringView many) {
  return QString::number(count) + QLatin1Char(' ') + PolishPlural(count, one, few, many);
}
