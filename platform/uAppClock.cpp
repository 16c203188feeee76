/*
 * Answers time queries from one replaceable source, or from the system clock when none is set,
 * converting the result to local time or UTC.
 */
#include "uAppClock.h"

#include <QMutex>

namespace {
QMutex gClockMutex;
AppClock::TNowSource gSource;

QDateTime Current() {
  {
    QMutexLocker lock(&gClockMutex);
    // The source runs while the lock is held, so it must not call back into AppClock.
    if (gSource)
      return gSource();
  }
  return QDateTime::currentDateTimeUtc();
}
} // namespace

namespace AppClock {

QDateTime Now() { return Current().toLocalTime(); }

QDateTime UtcNow() { return Current().toUTC(); }

QDate Today() { return Now().date(); }

void SetSource(TNowSource source) {
  QMutexLocker lock(&gClockMutex);
  gSource = std::move(source);
}

TNowSource Source() {
  QMutexLocker lock(&gClockMutex);
  return gSource;
}

} // namespace AppClock
