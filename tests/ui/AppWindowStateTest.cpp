/*
 * Checks how window positions and sizes are saved to the settings and brought back. A test either
 * shows, moves and hides a real window and reads what was written, or writes values with Store and
 * shows a window to see what they become. Windows of one class share one settings key, so each
 * hide overwrites what the next window of that class reads. The fixture clears those keys before
 * and after each test, and simulated screens, scale and hooks replace what the desktop would
 * otherwise decide.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "OffscreenScreens.h"
#include "uAppCodeForm.h"
#include "uAppDialog.h"
#include "uAppFormFit.h"
#include "uAppWindowState.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace WASTRIX_TEST_UNIT {

namespace {

// A sizeable window whose content stretches.
class TfrmPlacementList : public QDialog {
public:
  // The class has no Q_OBJECT, so its meta-object reports QDialog. The expected key ends in
  // TfrmPlacementList, so the name has to come from the C++ type.
  TfrmPlacementList() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QPlainTextEdit(this));
  }
};

// A sizeable window whose content does not stretch.
class TfrmPlacementForm : public QDialog {
public:
  TfrmPlacementForm() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLineEdit(this));
  }
};

class AppWindowState : public TUiTest {
protected:
  // The hook comes in before a test shows a window, so keys held down on the real keyboard cannot
  // change the outcome. Deleting the whole Okna branch makes the checks for a missing key
  // meaningful even after an interrupted run.
  void SetUp() override {
    TUiTest::SetUp();
    TAppWindowState::Initialize();
    FBypass.emplace(TAppWindowState::BypassHook, [this] { return Bypass; });
    AppSettings::DeleteKey(TAppFormState::KeyPath(QStringLiteral("Okna")));
  }
  void TearDown() override {
    // The hook's lambda holds a pointer to this fixture, so it is removed while the fixture is
    // still alive.
    FBypass.reset();
    AppSettings::DeleteKey(TAppFormState::KeyPath(QStringLiteral("Okna")));
    TUiTest::TearDown();
  }

  // Gives the full settings path, which AppSettings needs; PlacementKey returns only the part from
  // Okna on.
  static QString Path(const char* windowClass) {
    return TAppFormState::KeyPath(QStringLiteral("Okna\\Wastrix\\") + QLatin1String(windowClass));
  }
  // Writes only the values named; others already stored under the key stay as they were, and after
  // SetUp they are simply absent.
  static void Store(const char* windowClass, const std::vector<std::pair<const char*, int>>& values) {
    for (const auto& [name, value] : values)
      AppSettings::WriteInteger(Path(windowClass), QLatin1String(name), value);
  }

  // The hook reads this on each call, so a test can switch it after SetUp. It is declared before
  // FBypass and so outlives the hook.
  bool Bypass = false;
  std::optional<TScopedHook> FBypass;
};

TEST_F(AppWindowState, KeyIsTheProgramAndTheWindowClassUnderOkna) {
  TfrmPlacementList window;
  EXPECT_EQ(TAppWindowState::PlacementKey(&window), QStringLiteral("Okna\\Wastrix\\TfrmPlacementList"));
  EXPECT_EQ(TAppFormState::KeyPath(QStringLiteral("Okna\\Wastrix\\TfrmUsers")),
            QStringLiteral("Software\\Vid Arividur\\Okna\\Wastrix\\TfrmUsers"));
}

// At 125 % the window at 300, 200 sized 700 x 500 has its centre at 300 + 350 = 650 and 200 + 250
// = 450. Its design size is 700 / 1.25 = 560 by 500 / 1.25 = 400, stored beside the raw pixels.
TEST_F(AppWindowState, PlacementRoundTripsThroughTheEightValues) {
  TOffscreenScreens screens({QRect(0, 0, 1920, 1080)});
  SetWindowScale(125, false);
  {
    TfrmPlacementList window;
    window.show();
    window.setGeometry(300, 200, 700, 500);
    window.hide();
  }
  const QString path = Path("TfrmPlacementList");
  EXPECT_EQ(AppSettings::ValueNames(path).size(), 8);
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("SrodekX"), 0), 650);
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("SrodekY"), 0), 450);
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("Szerokosc"), 0), 560);
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("Wysokosc"), 0), 400);
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("SzerokoscPx"), 0), 700);
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("WysokoscPx"), 0), 500);
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("Skala"), 0), 125);
  // The default of -1 tells a stored 0 from a value that was never written.
  EXPECT_EQ(AppSettings::ReadInteger(path, QStringLiteral("Zmaksymalizowane"), -1), 0);

  TfrmPlacementList again;
  again.show();
  EXPECT_EQ(again.geometry(), QRect(300, 200, 700, 500));
  EXPECT_TRUE(TAppWindowStateMarker::Find(&again)->Restored);
}

TEST_F(AppWindowState, AWindowReopensTenTimesWhereItWasClosedUnderATitleBar) {
  // A window manager's frame: a title bar above, thin borders elsewhere.
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  // Margins run left, top, right, bottom: 30 px of title bar above and 1 px on the other sides.
  const TScopedHook frame(TAppWindowState::FrameHook, [](const QWidget*) { return QMargins(1, 30, 1, 1); });
  {
    TfrmPlacementList window;
    window.show();
    window.setGeometry(380, 117, 640, 420);
    window.hide();
  }
  // Each hide saves again, so an error of one title bar per opening would add up instead of
  // passing once. The centre saved is that of the client area, 117 + 420 / 2 = 327, without the
  // frame.
  for (int opening = 1; opening <= 10; ++opening) {
    TfrmPlacementList window;
    window.show();
    EXPECT_EQ(window.geometry(), QRect(380, 117, 640, 420)) << "opening " << opening;
    window.hide();
  }
  EXPECT_EQ(AppSettings::ReadInteger(Path("TfrmPlacementList"), QStringLiteral("SrodekY"), 0), 117 + 210);

  // Near the bottom of the work area the frame still counts for what fits.
  Store("TfrmPlacementList", {{"SrodekX", 700},
                              {"SrodekY", 850},
                              {"Szerokosc", 600},
                              {"Wysokosc", 200},
                              {"SzerokoscPx", 600},
                              {"WysokoscPx", 200}});
  TfrmPlacementList low;
  low.show();
  // The saved centre gives left 700 - 300 = 400 and top 850 - 100 = 750. With the 1 px lower
  // border that would end at 951, past 900, so the top moves up to 900 - 1 - 200 = 699.
  EXPECT_EQ(low.geometry(), QRect(400, 699, 600, 200));
  low.hide();
}

TEST_F(AppWindowState, SavedPixelsServeTheSameScaleAndTheDesignSizeAnother) {
  TOffscreenScreens screens({QRect(0, 0, 2560, 1440)});
  struct TCase {
    int Percent;
    int Width;
  };
  // At the saved scale of 125 % the stored 1000 px are used as they are; at another scale the
  // design width counts: 800 x 1.5 = 1200, or 800 x 1 = 800.
  for (const TCase c : {TCase{125, 1000}, TCase{150, 1200}, TCase{100, 800}}) {
    // Stored anew for each case, because hiding the window at the end of the previous one replaced
    // the values.
    Store("TfrmPlacementList", {{"SrodekX", 1280},
                                {"SrodekY", 720},
                                {"Szerokosc", 800},
                                {"Wysokosc", 600},
                                {"SzerokoscPx", 1000},
                                {"WysokoscPx", 750},
                                {"Skala", 125},
                                {"Zmaksymalizowane", 0}});
    SetWindowScale(c.Percent, false);
    TfrmPlacementList window;
    window.show();
    EXPECT_EQ(window.width(), c.Width) << c.Percent;
    // QRect::center halves left plus right, and right is left + width - 1. For 1000 px that is
    // (780 + 1779) / 2 = 1279, one less than the stored 1280.
    EXPECT_EQ(window.geometry().center().x(), 1279) << c.Percent;
    window.hide();
  }
}

TEST_F(AppWindowState, SizesAreKeptBetweenTheContentMinimumAndTheWorkArea) {
  TOffscreenScreens screens({QRect(0, 0, 1280, 1024)});
  // Larger than the monitor: cut to it with its frame and moved inside.
  Store("TfrmPlacementList", {{"SrodekX", 1200}, {"SrodekY", 500}, {"Szerokosc", 3000}, {"Wysokosc", 2000}});
  TfrmPlacementList large;
  large.show();
  // The frame, not just the client area, has to fit the work area.
  EXPECT_EQ(large.frameGeometry(), QRect(0, 0, 1280, 1024));

  // Smaller than the content allows: grown to the minimum.
  Store("TfrmPlacementList", {{"SrodekX", 600}, {"SrodekY", 500}, {"Szerokosc", 100}, {"Wysokosc", 100}});
  TfrmPlacementList small;
  small.setMinimumSize(300, 250);
  small.show();
  EXPECT_EQ(small.size(), QSize(300, 250));

  // Content that does not stretch keeps its fitted height.
  Store("TfrmPlacementForm", {{"SrodekX", 600}, {"SrodekY", 500}, {"Szerokosc", 700}, {"Wysokosc", 900}});
  TfrmPlacementForm form;
  form.resize(400, 120);
  form.show();
  // The width follows the stored 700, while the stored height of 900 is dropped for the 120 the
  // form had before it was shown.
  EXPECT_EQ(form.size(), QSize(700, 120));
}

TEST_F(AppWindowState, PlacementOnAMonitorNoLongerAttachedIsIgnored) {
  TOffscreenScreens attached({QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)});
  {
    TfrmPlacementList window;
    window.show();
    window.setGeometry(2000, 300, 600, 400);
    window.hide();
  }
  // 2000 + 600 / 2 = 2300 lies on the second monitor, which starts at 1280.
  EXPECT_EQ(AppSettings::ReadInteger(Path("TfrmPlacementList"), QStringLiteral("SrodekX"), 0), 2300);

  // With one monitor ending at 1279, the saved centre is on no screen.
  TOffscreenScreens unplugged({QRect(0, 0, 1280, 1024)});
  TfrmPlacementList window;
  window.resize(500, 300);
  QRect rect;
  // Starts as true so that the check below proves a failed load also clears it.
  bool maximized = true;
  EXPECT_FALSE(
      TAppFormState::LoadPlacement(&window, TAppWindowState::PlacementKey(&window), rect, maximized));
  EXPECT_FALSE(maximized);
  window.show();
  EXPECT_EQ(window.size(), QSize(500, 300));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(window.geometry().center()));
}

TEST_F(AppWindowState, AMinimisedWindowIsNotStored) {
  TfrmPlacementList window;
  window.show();
  window.setWindowState(Qt::WindowMinimized);
  window.hide();
  EXPECT_FALSE(AppSettings::KeyExists(Path("TfrmPlacementList")));

  // The same window is stored once it is back to normal, so skipping the minimised one leaves no
  // lasting mark on it.
  window.setWindowState(Qt::WindowNoState);
  window.show();
  window.hide();
  EXPECT_TRUE(AppSettings::KeyExists(Path("TfrmPlacementList")));
}

TEST_F(AppWindowState, AWindowDestroyedWhileShownIsStoredUnderItsOwnClass) {
  auto window = std::make_unique<TfrmPlacementList>();
  window->show();
  window->setGeometry(100, 120, 400, 300);
  // The QDialog destructor hides a visible dialog, but by then the object is no longer a
  // TfrmPlacementList. The right key therefore depends on the class name being known before
  // destruction begins.
  window.reset();
  EXPECT_EQ(AppSettings::ReadInteger(Path("TfrmPlacementList"), QStringLiteral("SzerokoscPx"), 0), 400);
}

TEST_F(AppWindowState, MaximisedWindowsReopenMaximisedOverTheSavedRectangle) {
  TOffscreenScreens screens({QRect(0, 0, 1920, 1080)});
  {
    TfrmPlacementList window;
    window.show();
    window.setGeometry(200, 150, 800, 600);
    window.setWindowState(Qt::WindowMaximized);
    // Lets the change of state arrive before the window is hidden and saved.
    QCoreApplication::processEvents();
    window.hide();
  }
  EXPECT_EQ(AppSettings::ReadInteger(Path("TfrmPlacementList"), QStringLiteral("Zmaksymalizowane"), 0), 1);
  // The saved width is that of the normal rectangle, 800, not the 1920 of the maximised window.
  // This is what the reopened window returns to when it leaves the maximised state.
  EXPECT_EQ(AppSettings::ReadInteger(Path("TfrmPlacementList"), QStringLiteral("SzerokoscPx"), 0), 800);

  TfrmPlacementList window;
  window.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.isMaximized());
  EXPECT_EQ(window.normalGeometry(), QRect(200, 150, 800, 600));
}

// The stored 700 x 500 is passed over and the window keeps its 320 x 240. Hiding it still saves,
// so the fitted size replaces the old placement.
TEST_F(AppWindowState, CtrlAndShiftShowTheWindowFittedAndThatIsSaved) {
  Store("TfrmPlacementList", {{"SrodekX", 400}, {"SrodekY", 400}, {"Szerokosc", 700}, {"Wysokosc", 500}});
  Bypass = true;
  TfrmPlacementList window;
  window.resize(320, 240);
  window.show();
  EXPECT_EQ(window.size(), QSize(320, 240));
  window.hide();
  EXPECT_EQ(AppSettings::ReadInteger(Path("TfrmPlacementList"), QStringLiteral("Szerokosc"), 0), 320);
}

TEST_F(AppWindowState, DialogsFixedSizeWindowsAndEmbeddedWindowsKeepNoPlacement) {
  TfrmAppDialog dialog;
  TfrmPlacementList fixed;
  // Equal minimum and maximum sizes leave the user nothing to resize.
  fixed.setFixedSize(400, 300);
  QWidget host;
  auto* embedded = new TfrmPlacementList;
  // setParent clears the window flag, so this is now a plain child, owned and deleted by host.
  embedded->setParent(&host);
  for (QWidget* window : std::initializer_list<QWidget*>{&dialog, &fixed, embedded})
    EXPECT_FALSE(TAppWindowState::CanRestore(window))
        << TAppWindowState::WindowClassName(window).toStdString();
  fixed.show();
  fixed.hide();
  EXPECT_FALSE(AppSettings::KeyExists(Path("TfrmPlacementList")));
  TfrmPlacementList sizeable;
  EXPECT_TRUE(TAppWindowState::CanRestore(&sizeable));
}

} // namespace

TEST_F(AppWindowState, AWindowWithoutAPlacementOpensCentredOverItsOwner) {
  TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
  // Fits a form to its content through the hook for the length of this test, so centring is
  // checked on the fitted size.
  const TScopedHook fit(WindowFitHook, [](QWidget* form) { TAppFormFit::Fit(form); });
  QWidget owner;
  owner.setGeometry(700, 450, 800, 500);
  owner.show();
  // Allows 4 px in total over both axes, since centring odd sizes and frames rounds.
  const auto nearly = [](const QPoint& a, const QPoint& b) { return (a - b).manhattanLength() <= 4; };

  TAppCodeForm editor(&owner, QStringLiteral("Firma"), QString());
  editor.AddText(editor.Body(), QStringLiteral("Nazwa:"), 50, 0);
  editor.AfterConstruction();
  editor.show();
  EXPECT_TRUE(nearly(editor.frameGeometry().center(), owner.frameGeometry().center()))
      << editor.frameGeometry().x() << "," << editor.frameGeometry().y();

  // Without an owner: the middle of the work area; placed by the program:
  // where it was put.
  TAppCodeForm alone(nullptr, QStringLiteral("Firma"), QString());
  alone.AddText(alone.Body(), QStringLiteral("Nazwa:"), 50, 0);
  alone.show();
  EXPECT_TRUE(nearly(alone.frameGeometry().center(), QRect(0, 0, 1600, 1000).center()));
  TAppCodeForm placed(nullptr, QStringLiteral("Firma"), QString());
  placed.AddMemo(placed.Body(), QStringLiteral("Uwagi:"), 80);
  // Moving a widget before it is shown marks it as explicitly positioned, which has to win over
  // centring.
  placed.move(40, 30);
  placed.show();
  EXPECT_EQ(placed.frameGeometry().topLeft(), QPoint(40, 30));
  for (QWidget* w :
       {static_cast<QWidget*>(&editor), static_cast<QWidget*>(&alone), static_cast<QWidget*>(&placed)})
    w->hide();
}

} // namespace WASTRIX_TEST_UNIT
