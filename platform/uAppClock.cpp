#include "uAppClock.h"

#include <QMutex>

namespace {
QMutex gMutex;
AppClock::TNowSource gSource;

QDateTime Current() {
  {
    QMutexLocker lock(&gMutex);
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
  QMutexLocker lock(&gMutex);
  gSource = std::move(source);
}

TNowSource Source() {
  QMutexLocker lock(&gMutex);
  return gSource;
}

} // namespace AppClock
