#pragma once
// Work that runs off the UI thread for a window: a pool of worker threads
// that the program waits for before it ends, progress and results handed
// back by queued calls to the application object (never to the window, so a
// window that is gone cannot swallow a call that must still run), and a token
// the window shares with its jobs: once the window releases it, the calls
// meant for the window are dropped and the work may stop early.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TAppJobToken {
public:
  // The window is gone: its calls are dropped. Once released the token stays
  // released.
  bool IsReleased() const { return FReleased.load(); }
  void Release() { FReleased.store(true); }
  // The work should stop at its next chance; what it still reports reaches
  // the window. A released token counts as cancelled.
  bool IsCancelled() const { return FCancelled.load() || FReleased.load(); }
  void Cancel() { FCancelled.store(true); }

private:
  std::atomic<bool> FReleased{false};
  std::atomic<bool> FCancelled{false};
};
using TAppJobTokenPtr = std::shared_ptr<TAppJobToken>;

// Queues a call to the UI thread that runs, inside the guard, only while the
// token is not released. Safe from any thread.
using TAppJobPost = std::function<void(std::function<void()> ACall)>;

class TAppBackgroundJobs {
public:
  // Workers of the pool; more jobs wait for a free one.
  static constexpr int MaxThreads = 4;
  // How long the program's end waits for work that is still running.
  static constexpr int EndWaitMs = 15000;

  // Runs AWork on a worker thread. Its calls through APost reach the UI
  // thread in order; AFinally runs there after them whatever became of the
  // token (a counter of work in flight goes down there). An exception that
  // leaves AWork goes to the unhandled-exception handler on the UI thread.
  static void Start(const TAppJobTokenPtr& AToken, std::function<void(const TAppJobPost& APost)> AWork,
                    std::function<void()> AFinally = {});
  // A call queued for the UI thread, dropped once the token is released.
  static void Post(const TAppJobTokenPtr& AToken, std::function<void()> ACall);
  // Waits until no work runs (a negative time: as long as it takes); true
  // when none runs.
  static bool WaitForAll(int AMilliseconds = -1);
  // The program's end: cancels the token of every job still running, then
  // waits for them at most that long; true when none runs any more.
  static bool EndAll(int AMilliseconds = EndWaitMs);
  // Jobs started and not yet ended on their worker.
  static int Running();
};
