/*
 * Checks the services the program's windows rest on: the guard around slots and queued calls, the
 * listener lists, the steps run whenever a window shows, and the program's title. Recording or
 * throwing functions are put into the global hooks through TScopedHook objects; a test then
 * clicks, shows, hides or lets events run and compares what was recorded. For a window the order
 * is fixed: the showing hook, the scaling on the first showing, the fit hook, then the placement
 * hook. A step that throws must not keep the later ones from running.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "uAppError.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <qpa/qplatformwindow.h>

#include <string>
#include <thread>
#include <vector>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppWindowServices : public TUiTest {};

// Global because Qt's message handler is a plain function that can capture nothing; a test that
// reads it has to clear it first.
std::vector<QString> gWarnings;

// While this is installed, messages of other types are dropped.
void CaptureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg)
    gWarnings.push_back(message);
}

} // namespace

TEST_F(AppWindowServices, ExceptionInSlotReachesHandlerAbortDoesNot) {
  std::vector<TExceptionInfo> seen;
  const TScopedHook handler(
      UnhandledExceptionHandler, SetUnhandledExceptionHandler,
      [&](const std::exception_ptr& error) { seen.push_back(DescribeException(error)); });

  QPushButton failing;
  // Qt does not support exceptions leaving a slot, so Guarded has to catch this one before control
  // returns to the button's signal code.
  QObject::connect(&failing, &QPushButton::clicked, &failing,
                   Guarded([] { throw EArgumentException(QStringLiteral("Zły numer karty.")); }));
  failing.click();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ClassName, QStringLiteral("EArgumentException"));
  EXPECT_EQ(seen[0].Message, QStringLiteral("Zły numer karty."));

  QPushButton aborting;
  // EAbort means a quiet stop: it is caught as well, but the handler is not told and the count
  // stays at 1.
  QObject::connect(&aborting, &QPushButton::clicked, &aborting, Guarded([] { throw EAbort(); }));
  aborting.click();
  EXPECT_EQ(seen.size(), 1u);

  // A slot that takes the signal's arguments; a standard exception is named.
  QSpinBox spin;
  int got = 0;
  QObject::connect(&spin, &QSpinBox::valueChanged, &spin, Guarded([&](int value) {
    got = value;
    throw std::runtime_error("poza zakresem");
  }));
  // A new spin box holds 0 and allows 0 to 99, so 7 is accepted and is a change; setting the
  // present value again would emit no signal.
  spin.setValue(7);
  EXPECT_EQ(got, 7);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].ClassName, QStringLiteral("std::runtime_error"));
  EXPECT_EQ(seen[1].Message, QStringLiteral("poza zakresem"));

  // A handler that fails itself does not take the program down.
  const TScopedHook failingHandler(UnhandledExceptionHandler, SetUnhandledExceptionHandler,
                                   [](const std::exception_ptr&) { throw std::logic_error("handler"); });
  // Two exceptions are in play: the call's own goes to the handler, and the handler's logic_error
  // must also end inside RunGuarded. False tells the caller that the call did not finish.
  EXPECT_FALSE(RunGuarded([] { throw EAppError(QStringLiteral("x")); }));
}

TEST_F(AppWindowServices, QueuedCallRunsLaterAndIsDroppedWithItsContext) {
  auto* context = new QObject;
  int runs = 0;
  QueueCall(context, [&] { ++runs; });
  EXPECT_EQ(runs, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);

  // This call is still waiting when its context is deleted, so the next round of events must find
  // nothing to run.
  QueueCall(context, [&] { ++runs; });
  delete context;
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);

  // From a worker thread the call still runs on the UI thread, in the guard.
  std::vector<TExceptionInfo> seen;
  const TScopedHook handler(
      UnhandledExceptionHandler, SetUnhandledExceptionHandler,
      [&](const std::exception_ptr& error) { seen.push_back(DescribeException(error)); });
  QObject alive;
  std::thread::id ranOn;
  // The worker only posts the call. If QueueCall waited for the result, join() would hang here,
  // because the UI thread handles no events until the worker has ended.
  std::thread worker([&] {
    QueueCall(&alive, [&] {
      ranOn = std::this_thread::get_id();
      throw EAppError(QStringLiteral("Wynik po czasie."));
    });
  });
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Message, QStringLiteral("Wynik po czasie."));
}

TEST_F(AppWindowServices, ListenersOnePerOwnerAndGoneWithIt) {
  TAppListeners listeners;
  int first = 0;
  int second = 0;
  auto* owner = new QObject;
  QObject other;
  listeners.Add(owner, [&] { ++first; });
  // The amounts 1, 100 and 1000 show which function ran: a total of 1 means that the owner's first
  // function was kept, its second ignored, and the one without an owner never added.
  listeners.Add(owner, [&] { first += 100; });
  listeners.Add(&other, [&] { ++second; });
  listeners.Add(nullptr, [&] { first += 1000; });
  listeners.Notify();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  // No Remove is needed, since deleting the owner takes its listener out of the list.
  delete owner;
  listeners.Notify();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);

  // A listener removed by another during the round is not called.
  TAppListeners round;
  QObject a;
  QObject b;
  int bCalls = 0;
  // The order of adding matters: a is called first and takes b out while Notify is still going
  // round, so the list has to bear changes during a round.
  round.Add(&a, [&] { round.Remove(&b); });
  round.Add(&b, [&] { ++bCalls; });
  round.Notify();
  EXPECT_EQ(bCalls, 0);
  EXPECT_FALSE(round.Contains(&b));
}

TEST_F(AppWindowServices, ShowStepsRunInOrderAtEveryShowingAndScaleOnlyAtTheFirst) {
  SetWindowScale(125, false);
  std::vector<std::string> steps;
  // The percent is read at the moment a step runs, so the recorded text also tells whether the
  // scaling had already happened.
  const auto percent = [](QWidget* w) { return std::to_string(FormWindowScale(w)); };
  const TScopedHook showing(WindowShowingHook, [&](QWidget* w) { steps.push_back("grids@" + percent(w)); });
  const TScopedHook fit(WindowFitHook, [&](QWidget* w) { steps.push_back("fit@" + percent(w)); });
  const TScopedHook placement(WindowPlacementHook, [&](QWidget*) { steps.push_back("place"); });
  const TScopedHook hidden(WindowHiddenHook, [&](QWidget*) { steps.push_back("hidden"); });

  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("Karta"), &window);
  label->setFixedSize(100, 20);
  layout->addWidget(label);

  window.show();
  // The scaling lies between the first two steps: the grids still see 100 and the fit sees 125. No
  // events are processed in between, so the steps run inside show() itself.
  EXPECT_EQ(steps, (std::vector<std::string>{"grids@100", "fit@125", "place"}));
  EXPECT_EQ(label->width(), 125);

  steps.clear();
  window.hide();
  EXPECT_EQ(steps, (std::vector<std::string>{"hidden"}));

  // Shown again: the steps run again but the window is not scaled again
  // (a second scaling would act on the percent the marker is told here).
  steps.clear();
  FindScaleMarker(&window)->Percent = 100;
  window.show();
  EXPECT_EQ(steps, (std::vector<std::string>{"grids@100", "fit@100", "place"}));
  // Scaled a second time from the 100 set above, the label would be about 156 wide (125 * 125 /
  // 100), and the fit step would have read 125.
  EXPECT_EQ(label->width(), 125);
  // Makes the marker agree with the real sizes again.
  FindScaleMarker(&window)->Percent = 125;

  // Minimising and restoring come from the window system: no steps.
  steps.clear();
  window.setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  window.setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_TRUE(steps.empty());
}

TEST_F(AppWindowServices, TabPagesGetTheStepsWhenTheirTabShows) {
  std::vector<QWidget*> prepared;
  const TScopedHook showing(WindowShowingHook, [&](QWidget* w) { prepared.push_back(w); });
  QWidget host;
  auto* tabs = new QTabWidget(&host);
  auto* first = new QWidget;
  auto* second = new QWidget;
  auto* plain = new QWidget;
  // The marker is what makes a page count: the third page has none and gets no steps when its tab
  // shows.
  EnsureScaleMarker(first);
  EnsureScaleMarker(second);
  tabs->addTab(first, QStringLiteral("Karty KPO"));
  tabs->addTab(second, QStringLiteral("Karty KEO"));
  tabs->addTab(plain, QStringLiteral("Inne"));
  host.show();
  // Qt shows the children before it sends the parent its show event, so the page comes before its
  // host. The second page is still hidden and is missing here.
  EXPECT_EQ(prepared, (std::vector<QWidget*>{first, &host}));
  prepared.clear();
  tabs->setCurrentIndex(1);
  tabs->setCurrentIndex(2);
  EXPECT_EQ(prepared, (std::vector<QWidget*>{second}));
}

TEST_F(AppWindowServices, FailingStepIsLoggedOnceAndTheWindowStillShows) {
  gWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CaptureWarnings);
  const TScopedHook fit(WindowFitHook,
                        [](QWidget*) { throw EArgumentException(QStringLiteral("Układ nie pasuje.")); });
  // An abort in a step is not logged, so the only warning expected below is that of the fit step.
  const TScopedHook showing(WindowShowingHook, [](QWidget*) { throw EAbort(); });
  int placed = 0;
  const TScopedHook placement(WindowPlacementHook, [&](QWidget*) { ++placed; });

  QDialog window;
  window.show();
  window.hide();
  window.show();
  // Put back before the checks, because a failing ASSERT leaves the test at once and would keep
  // the capturing handler installed.
  qInstallMessageHandler(previous);

  EXPECT_TRUE(window.isVisible());
  // Placement ran at both showings although the two steps before it threw each time, while the fit
  // step's failure was logged only for the first.
  EXPECT_EQ(placed, 2);
  ASSERT_EQ(gWarnings.size(), 1u);
  EXPECT_TRUE(gWarnings[0].contains(QStringLiteral("Układ nie pasuje.")));
  EXPECT_TRUE(gWarnings[0].contains(QStringLiteral("EArgumentException")));
}

TEST_F(AppWindowServices, WindowShownDuringTheStepsStartsNoNestedSequence) {
  QDialog inner;
  QDialog outer;
  int innerSteps = 0;
  // The hook is entered for outer and opens inner from there, so inner shows in the middle of
  // outer's steps. A nested sequence would enter the hook again with inner and raise the count.
  const TScopedHook showing(WindowShowingHook, [&](QWidget* w) {
    if (w == &inner)
      ++innerSteps;
    else
      inner.show();
  });
  outer.show();
  EXPECT_TRUE(inner.isVisible());
  EXPECT_EQ(innerSteps, 0);
  // The inner window must not disturb the outer one's record of having been shown.
  EXPECT_TRUE(FindScaleMarker(&outer)->Shown);
}

namespace {
// The title formatting of Qt's platform windows (X11 among them).
struct TPlatformTitle : QPlatformWindow {
  using QPlatformWindow::formatWindowTitle;
};
} // namespace

TEST_F(AppWindowServices, WindowTitlesNameTheProgramOnce) {
  const QString program = QStringLiteral("Wastrix - ewidencja odpadów");
  // Qt appends the application's display name to a title that does not already end with it. If
  // this title became the display name, the first and the third caption below would gain a second
  // part; the one for the login already ends with it.
  SetApplicationTitle(program);
  EXPECT_EQ(ApplicationTitle(), program);
  // The platform appends nothing: every title reads as the window gives it.
  for (const QString& caption : {program + QStringLiteral(" - Firma - Administrator (Admin)"),
                                 QStringLiteral("Logowanie - ") + program, QStringLiteral("Karty KPO")})
    EXPECT_EQ(TPlatformTitle::formatWindowTitle(caption, QStringLiteral(" \u2014 ")), caption);
  // An empty title falls back to Qt's display name, and it also clears the global title for the
  // tests that follow.
  SetApplicationTitle(QString());
  EXPECT_EQ(ApplicationTitle(), QGuiApplication::applicationDisplayName());
}

} // namespace WASTRIX_TEST_UNIT
