#include "uAppBackgroundJob.h"

#include "uAppWindowServices.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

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

// The tokens of the jobs on the pool, for the program's end to cancel.
std::mutex gTokensMutex;
std::vector<TAppJobTokenPtr> gTokens;

void AddToken(const TAppJobTokenPtr& AToken) {
  if (!AToken)
    return;
  const std::lock_guard lock(gTokensMutex);
  gTokens.push_back(AToken);
}

void RemoveToken(const TAppJobTokenPtr& AToken) {
  if (!AToken)
    return;
  const std::lock_guard lock(gTokensMutex);
  const auto found = std::find(gTokens.begin(), gTokens.end(), AToken);
  if (found != gTokens.end())
    gTokens.erase(found);
}

void QueueToApplication(std::function<void()> ACall) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return;
  QMetaObject::invokeMethod(
      app, [call = std::move(ACall)] { RunGuarded(call); }, Qt::QueuedConnection);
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
  AddToken(AToken);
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
    RemoveToken(AToken);
    --gRunning;
  });
}

bool TAppBackgroundJobs::WaitForAll(int AMilliseconds) {
  return Pool().waitForDone(AMilliseconds) && gRunning.load() == 0;
}

bool TAppBackgroundJobs::EndAll(int AMilliseconds) {
  {
    const std::lock_guard lock(gTokensMutex);
    for (const TAppJobTokenPtr& token : gTokens)
      token->Cancel();
  }
  return WaitForAll(AMilliseconds);
}

int TAppBackgroundJobs::Running() { return gRunning.load(); }
