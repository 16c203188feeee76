/*
 * Turns dates into text by the given format settings, treating the zero day as no date.
 */
#include "uAppDateText.h"

namespace {
// The day whose serial date-time is 0 on the platform the data came from.
const QDate ZeroDay(1899, 12, 30);
} // namespace

QString DateText(const QDateTime& value, const TFormatSettings& settings) {
  if (!value.isValid())
    return {};
  return DateText(value.date(), settings);
}

QString DateText(const QDate& value, const TFormatSettings& settings) {
  if (!value.isValid() || value == ZeroDay)
    return {};
  return value.toString(settings.ShortDateFormat);
}

QString DateTimeText(const QDateTime& value, const TFormatSettings& settings) {
  // Only midnight of the zero day counts as empty; at 08:15 on that day both the date and the time
  // are shown.
  if (!value.isValid() || (value.date() == ZeroDay && value.time() == QTime(0, 0)))
    return {};
  return value.date().toString(settings.ShortDateFormat) + QLatin1Char(' ') +
         value.time().toString(settings.ShortTimeFormat);
}
