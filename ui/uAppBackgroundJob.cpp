#include "uAppBackgroundJob.h"

#include "uAppWindowServices.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <exception>

namespace {

// One pool for the program's windows, apart from Qt's global one so that
// waiting for it at the end waits for nothing else.
QThreadPool& Pool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(TAppBackgroundJobs::MaxThreads);
    // The pool lives as long as the process: the program waits for it.
    return p;
  }();
  return *pool;
}

std::atomic<int> gRunning{0};

void QueueToApplication(std::function<void()> ACall) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return;
  QMetaObject::invokeMethod(app, [call = std::move(ACall)] { RunGuarded(call); },
                            Qt::QueuedConnection);
}

} // namespace

void TAppBackgroundJobs::Post(const TAppJobTokenPtr& AToken, std::function<void()> ACall) {
  if (!ACall)
    return;
  QueueToApplication([AToken, call = std::move(ACall)] {
    if (!AToken || !AToken->IsReleased())
      call();
  });
}

void TAppBackgroundJobs::Start(const TAppJobTokenPtr& AToken,
                               std::function<void(const TAppJobPost& APost)> AWork,
                               std::function<void()> AFinally) {
  ++gRunning;
  Pool().start([AToken, work = std::move(AWork), finally = std::move(AFinally)]() mutable {
    const TAppJobPost post = [AToken](std::function<void()> ACall) {
      TAppBackgroundJobs::Post(AToken, std::move(ACall));
    };
    std::exception_ptr failure;
    try {
      if (work)
        work(post);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure)
      QueueToApplication([failure] { HandleException(failure); });
    if (finally)
      QueueToApplication(std::move(finally));
    --gRunning;
  });
}

bool TAppBackgroundJobs::WaitForAll(int AMilliseconds) {
  return Pool().waitForDone(AMilliseconds) && gRunning.load() == 0;
}

int TAppBackgroundJobs::Running() { return gRunning.load(); }
