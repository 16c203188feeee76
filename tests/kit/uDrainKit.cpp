#include "uDrainKit.h"

#include "uAppBackgroundJob.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace TestKit {

bool DrainEvents(int AMilliseconds) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const int left = static_cast<int>(std::max<qint64>(0, AMilliseconds - clock.elapsed()));
    if (!TAppBackgroundJobs::WaitForAll(left))
      return false;
    // A posted event may post the next one (a result, then its window's
    // answer): run them until a round finds nothing to do (bounded, as a
    // timer of no interval is never done).
    bool busy = true;
    for (int round = 0; busy && round < 1000; ++round) {
      QCoreApplication::sendPostedEvents();
      busy = QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (TAppBackgroundJobs::Running() == 0)
      return true;
    if (clock.elapsed() >= AMilliseconds)
      return false;
  }
}

bool ShowActive(QWidget* AWindow) {
  AWindow->show();
  AWindow->activateWindow();
  if (!QTest::qWaitForWindowActive(AWindow))
    return false;
  return DrainEvents();
}

} // namespace TestKit
