/*
 * Exercises the ribbon, its status bar and the appearance settings that sit on a ribbon tab, by
 * building real widgets and checking actions, geometry and stored values. Tabs hold groups, groups
 * hand out an action for each button, and the tests go back from an action to its button to
 * measure or click it. Window scale and theme mode are shared by the whole program, so the scale
 * has to be set before a window is built when a fresh layout is wanted. The geometry tests let
 * posted events run before they measure. The settings tests expect to begin at 100 % and the light
 * mode with nothing stored.
 */
#include "UiTestKit.h"

#include "uAppError.h"
#include "uAppRibbon.h"
#include "uAppRibbonSettings.h"

#include "OffscreenScreens.h"
#include "uAppFormFit.h"
#include "uAppScale.h"

#include <QAction>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <map>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppRibbon : public TUiTest {};

// Stored choices are read back under this root directly, so a test sees what was written and not
// what the settings object remembers.
const QString Key = QString::fromLatin1(AppSettings::ProgramRoot);

TEST_F(AppRibbon, TabsHoldCaptionedGroupsOfLargeAndSmallButtonsBoundToActions) {
  TAppRibbon ribbon;
  TAppRibbonTab* start = ribbon.AddTab(QStringLiteral("Start"));
  TAppRibbonTab* help = ribbon.AddTab(QStringLiteral("Pomoc"));
  TAppRibbonGroup* waste = start->AddGroup(QStringLiteral("Odpady"));
  int clicks = 0;
  QAction* kpo =
      waste->AddButton(QStringLiteral("Karty przekazania (KPO)"),
                       QStringLiteral("Karty przekazania odpadów w BDO"), aiWaste, [&] { ++clicks; });
  QAction* small =
      waste->AddButton(QStringLiteral("Odśwież"), QString(), aiRefresh, {}, TAppRibbonButtonSize::Small);
  QAction* check =
      help->AddGroup(QStringLiteral("Wygląd"))->AddCheckButton(QStringLiteral("Ciemny"), QString(), {});

  // List comparison is by pointer and by order, so tabs must come back as the same objects in the
  // order they were added.
  EXPECT_EQ(ribbon.Tabs(), (QList<TAppRibbonTab*>{start, help}));
  EXPECT_EQ(ribbon.tabText(0), QStringLiteral("Start"));
  EXPECT_EQ(ribbon.FindTab(QStringLiteral("Pomoc")), help);
  EXPECT_EQ(ribbon.FindGroup(QStringLiteral("Odpady")), waste);
  EXPECT_EQ(waste->Caption(), QStringLiteral("Odpady"));
  EXPECT_EQ(waste->Actions(), (QList<QAction*>{kpo, small}));
  EXPECT_EQ(kpo->toolTip(), QStringLiteral("Karty przekazania odpadów w BDO"));
  // A button added without a size is a large one, 32 px with the text below the icon; Small has to
  // be asked for and gives 16 px.
  EXPECT_EQ(waste->ButtonOf(kpo)->iconSize(), QSize(32, 32));
  EXPECT_EQ(waste->ButtonOf(kpo)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_EQ(waste->ButtonOf(small)->iconSize(), QSize(16, 16));
  EXPECT_TRUE(check->isCheckable());

  // The click goes through the tool button to its action and on to the lambda, which proves the
  // whole chain. It needs no shown window.
  waste->ButtonOf(kpo)->click();
  EXPECT_EQ(clicks, 1);

  ribbon.SetTabVisible(help, false);
  EXPECT_FALSE(ribbon.IsTabVisible(help));
  ribbon.SetActiveTab(start);
  EXPECT_EQ(ribbon.ActiveTab(), start);
}

TEST_F(AppRibbon, HiddenCommandsAreDisabledAndTheirShortcutsDoNotFire) {
  QMainWindow window;
  auto* ribbon = new TAppRibbon;
  // The main window takes ownership of the ribbon, which is why it is made with new and not
  // deleted here.
  window.setMenuWidget(ribbon);
  window.setCentralWidget(new QWidget);
  TAppRibbonGroup* group = ribbon->AddTab(QStringLiteral("Start"))->AddGroup(QStringLiteral("Sesja"));
  int fired = 0;
  QAction* logout = group->AddButton(QStringLiteral("Wyloguj"), QString(), aiLogout, [&] { ++fired; });
  logout->setShortcut(QKeySequence(Qt::Key_F7));
  window.show();
  window.activateWindow();
  // A shortcut fires only in the active window. Without this wait the key press could be lost and
  // the count below would fail for the wrong reason.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QTest::keyClick(&window, Qt::Key_F7);
  EXPECT_EQ(fired, 1);

  // Hiding the button alone would leave the shortcut alive. The action is disabled as well, so the
  // second F7 must leave the count at 1.
  SetCommandVisible(logout, false);
  EXPECT_FALSE(logout->isVisible());
  EXPECT_FALSE(logout->isEnabled());
  EXPECT_TRUE(group->ButtonOf(logout)->isHidden());
  QTest::keyClick(&window, Qt::Key_F7);
  EXPECT_EQ(fired, 1);

  SetCommandVisible(logout, true);
  EXPECT_TRUE(logout->isEnabled());
  EXPECT_FALSE(group->ButtonOf(logout)->isHidden());
}

TEST_F(AppRibbon, StatusBarPanesHaveFixedWidthsOrTakeTheRest) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  // A width above 0 is fixed, and 0 takes what is left. Of 1000 px, 1000 - 280 - 140 = 580 remain
  // for the middle pane before margins and spacing, so the bound of 300 below is deliberately
  // loose.
  QLabel* user = bar->AddPane(280);
  QLabel* database = bar->AddPane(0);
  bar->AddPane(140);
  window.resize(1000, 100);
  window.show();
  EXPECT_EQ(bar->PaneCount(), 3);
  EXPECT_EQ(bar->Pane(0), user);
  // With three panes the last index is 2; an index past the end gives a null pointer.
  EXPECT_EQ(bar->Pane(3), nullptr);
  EXPECT_EQ(user->width(), 280);
  EXPECT_EQ(bar->Pane(2)->width(), 140);
  EXPECT_GT(database->width(), 300);
}

// A main window of the program's size with the waste commands and enough
// other groups to be wider than the window.
struct TWideRibbonWindow {
  QMainWindow Window;
  // Window owns the ribbon from setMenuWidget on, so this pointer and those in Large are valid
  // only as long as Window lives.
  TAppRibbon* Ribbon = new TAppRibbon;
  QList<QAction*> Large;
  TWideRibbonWindow() {
    Window.setMinimumSize(800, 480);
    Window.setMenuWidget(Ribbon);
    Window.setCentralWidget(new QWidget);
    TAppRibbonTab* tab = Ribbon->AddTab(QStringLiteral("Start"));
    // Each caption has a blank to break at, because the wrapping test expects exactly two lines
    // from every one. Three groups of these four make twelve large buttons.
    const QStringList captions{
        QStringLiteral("Karty przekazania (KPO)"), QStringLiteral("Ewidencja odpadów (KEO)"),
        QStringLiteral("Karty komunalne (KPOK)"), QStringLiteral("Ewidencja komunalna (KEOK)")};
    for (int g = 0; g < 3; ++g) {
      TAppRibbonGroup* group = tab->AddGroup(QStringLiteral("Grupa %1").arg(g));
      for (const QString& caption : captions)
        Large.append(group->AddButton(caption, QString(), aiWaste, {}));
    }
  }
};

void Settle() {
  // Layout work arrives as posted events, and handling one may post another, so a single pass
  // could leave sizes half settled.
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
}

// The window scaled to the current scale and shown at the program's size.
void ShowScaled(TWideRibbonWindow& w) {
  // Scaling comes before the resize because it changes the window's size too: done the other way
  // round, 1320 x 700 would grow to 1980 x 1050 at 150 %.
  ApplyWindowScale(&w.Window);
  w.Window.resize(1320, 700);
  w.Window.show();
  Settle();
}

TEST_F(AppRibbon, LargeCaptionsWrapOntoTwoLinesBeforeTheyAreCut) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  for (const int scale : {100, 150}) {
    SCOPED_TRACE(scale);
    SetWindowScale(scale, false);
    TWideRibbonWindow w;
    ShowScaled(w);
    for (QAction* action : w.Large) {
      // An action's parent is the group that made it, and only the group knows which button shows
      // it.
      const QToolButton* button = qobject_cast<TAppRibbonGroup*>(action->parent())->ButtonOf(action);
      // The line break is put into the button's text only. The action keeps its caption whole, so
      // joining the lines with a blank must give it back.
      const QStringList lines = button->text().split(QLatin1Char('\n'));
      EXPECT_EQ(lines.size(), 2) << action->text().toStdString();
      EXPECT_EQ(lines.join(QLatin1Char(' ')), action->text());
      for (const QString& line : lines)
        EXPECT_LE(button->fontMetrics().horizontalAdvance(line), button->width()) << line.toStdString();
      EXPECT_GE(button->width(), button->sizeHint().width()) << "never squeezed";
    }
  }
  // One word stays on one line.
  EXPECT_EQ(RibbonLargeCaption(QStringLiteral("&Wyloguj"), QFontMetrics(QFont())), u"Wyloguj");
}

TEST_F(AppRibbon, TheMainWindowKeepsItsOwnMinimumAndTheRibbonScrolls) {
  TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
  TWideRibbonWindow w;
  w.Window.resize(1500, 700);
  w.Window.show();
  Settle();
  // Guards the test itself: unless the groups want clearly more than the 800 px set below, there
  // would be nothing to scroll.
  ASSERT_GT(w.Ribbon->ActiveTab()->sizeHint().width(), 900);
  // Fitting must not raise the minimum to the width of the ribbon. If it did, Qt would hold the
  // window at that width and the resize to 800 x 480 would not take effect.
  TAppFormFit::Fit(&w.Window);
  Settle();
  EXPECT_EQ(w.Window.minimumSize(), QSize(800, 480));
  w.Window.resize(800, 480);
  Settle();
  EXPECT_EQ(w.Window.size(), QSize(800, 480));
  auto* page = qobject_cast<QScrollArea*>(w.Ribbon->currentWidget());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->horizontalScrollBar()->isVisible());
  // A maximum above 0 means that part of the groups lies outside the visible page and can be
  // scrolled to.
  EXPECT_GT(page->horizontalScrollBar()->maximum(), 0);
  // The groups keep their width and the scroll bar its own row.
  for (QAction* action : w.Large) {
    const QToolButton* button = qobject_cast<TAppRibbonGroup*>(action->parent())->ButtonOf(action);
    EXPECT_GE(button->width(), button->sizeHint().width());
    EXPECT_GE(button->height(), button->sizeHint().height());
  }
}

// "Wielkość okien" changed while the program runs lays the ribbon out anew:
// it is as high as a ribbon made at that scale, down as well as up, and its
// large buttons are as high as theirs.
TEST_F(AppRibbon, AScaleChangedAtRunTimeGivesTheRibbonTheHeightOfAFreshStart) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  struct TShape {
    int Ribbon = 0;
    int Button = 0;
    // Compares both heights at once, so a ribbon of the right height with buttons of the wrong one
    // still fails.
    bool operator==(const TShape&) const = default;
  };
  const auto shape = [](TWideRibbonWindow& w) {
    const QToolButton* button =
        qobject_cast<TAppRibbonGroup*>(w.Large.first()->parent())->ButtonOf(w.Large.first());
    return TShape{w.Ribbon->height(), button->height()};
  };
  std::map<int, TShape> fresh;
  for (const int scale : {100, 150}) {
    // The scale is set before the window exists, and the window of the round before is already
    // gone. These heights therefore come from a plain start and not from a change at run time.
    SetWindowScale(scale, false);
    TWideRibbonWindow w;
    ShowScaled(w);
    fresh[scale] = shape(w);
  }
  // If both scales gave the same height, the comparisons below would pass without proving
  // anything.
  ASSERT_GT(fresh[150].Ribbon, fresh[100].Ribbon);

  SetWindowScale(100, false);
  TWideRibbonWindow w;
  ShowScaled(w);
  // Goes up and down twice, so an error that adds up with each change shows in the second round
  // even if the first one hides it.
  for (const int scale : {150, 100, 150, 100}) {
    SCOPED_TRACE(scale);
    SetWindowScale(scale, true);
    Settle();
    const TShape now = shape(w);
    EXPECT_EQ(now, fresh[scale]) << "ribbon " << now.Ribbon << " (fresh " << fresh[scale].Ribbon
                                 << "), button " << now.Button << " (fresh " << fresh[scale].Button << ")";
  }
}

class AppRibbonSettings : public TUiTest {
protected:
  // Must stay declared before Tab: members are initialised in order of declaration, and Tab is
  // made by calling this ribbon.
  TAppRibbon Ribbon;
  TAppRibbonTab* Tab = Ribbon.AddTab(QStringLiteral("Pomoc"));
};

TEST_F(AppRibbonSettings, AttachWithoutRibbonOrTabRaises) {
  for (bool withRibbon : {false, true}) {
    try {
      // The first round passes a tab without a ribbon, the second a ribbon without a tab. Either
      // one missing must raise the same message.
      TAppRibbonSettings::Attach(withRibbon ? &Ribbon : nullptr, withRibbon ? nullptr : Tab);
      ADD_FAILURE() << "no exception";
    } catch (const EArgumentNilException& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("Ustawienia wyglądu wymagają menedżera pasków i zakładki wstążki."));
    }
  }
}

TEST_F(AppRibbonSettings, BuildsTheTwoGroupsWithCaptionsHintsAndValues) {
  TAppRibbonSettings* settings = TAppRibbonSettings::Attach(&Ribbon, Tab);
  // The ribbon is the parent and frees the settings object, so only the tests that want it gone
  // earlier delete it.
  EXPECT_EQ(settings->parent(), &Ribbon);
  EXPECT_EQ(settings->ThemeBar()->Caption(), QStringLiteral("Wygląd"));
  EXPECT_EQ(settings->ScaleBar()->Caption(), QStringLiteral("Wielkość okien"));
  // Each button's action carries its value as data: the number of the theme mode (0, 1, 2) or the
  // percentage itself. Caption and value are joined so that one comparison covers text, value and
  // order.
  QStringList captions;
  for (QAction* a : settings->ThemeBar()->Actions())
    captions << a->text() + QLatin1Char('=') + a->data().toString();
  for (QAction* a : settings->ScaleBar()->Actions())
    captions << a->text() + QLatin1Char('=') + a->data().toString();
  EXPECT_EQ(captions, (QStringList{ThemeModeCaption(tmSystem) + "=0", "Jasny=1", "Ciemny=2", "100%=100",
                                   "125%=125", "150%=150"}));
  EXPECT_EQ(settings->ThemeButton(tmDark)->toolTip(),
            QStringLiteral("Wygląd programu: jak w systemie, jasny lub ciemny - od razu we "
                           "wszystkich oknach"));
  EXPECT_EQ(settings->ScaleButton(1)->toolTip(),
            QStringLiteral("Wielkość wszystkich okien programu: 100%, 125% lub 150% - od razu we "
                           "wszystkich oknach"));
  EXPECT_EQ(settings->ScaleButtonCount(), 3);
  EXPECT_TRUE(settings->ThemeButton(tmLight)->isChecked());
  EXPECT_TRUE(settings->ScaleButton(0)->isChecked());
}

TEST_F(AppRibbonSettings, ClickingTheCurrentModeChangesNothingAndKeepsItDown) {
  TAppRibbonSettings* settings = TAppRibbonSettings::Attach(&Ribbon, Tab);
  QStringList changes;
  settings->OnChanged = [&](const QString& text) { changes << text; };
  // Triggering a checkable action normally flips it, so the button of the current mode could come
  // up. It has to stay down, with no message and nothing stored.
  settings->ThemeButton(tmLight)->trigger();
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_TRUE(settings->ThemeButton(tmLight)->isChecked());
  EXPECT_FALSE(AppSettings::ValueExists(Key, QStringLiteral("TrybWygladu")));

  settings->ThemeButton(tmDark)->trigger();
  EXPECT_EQ(ThemeMode(), tmDark);
  EXPECT_EQ(changes, QStringList{QStringLiteral("Wygląd: Ciemny")});
  // The fallback of -1 is no valid mode, so a missing value cannot pass for a stored one.
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("TrybWygladu"), -1), 2);
  EXPECT_TRUE(settings->ThemeButton(tmDark)->isChecked());
  EXPECT_FALSE(settings->ThemeButton(tmLight)->isChecked());

  // ScaleButton takes a position, but what is stored is the percentage: position 2 is written as
  // 150.
  settings->ScaleButton(2)->trigger();
  EXPECT_EQ(WindowScale(), 150);
  EXPECT_EQ(changes.last(), QStringLiteral("Wielkość okien: 150%"));
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("SkalaOkien"), -1), 150);
}

TEST_F(AppRibbonSettings, ButtonsFollowChangesMadeElsewhere) {
  TAppRibbonSettings* settings = TAppRibbonSettings::Attach(&Ribbon, Tab);
  // The change bypasses the buttons, so they can be right only if the settings object hears of it
  // and updates them.
  SetWindowScale(125, true);
  EXPECT_FALSE(settings->ScaleButton(0)->isChecked());
  EXPECT_TRUE(settings->ScaleButton(1)->isChecked());
  SetThemeMode(tmSystem, false);
  EXPECT_TRUE(settings->ThemeButton(tmSystem)->isChecked());
  EXPECT_FALSE(settings->ThemeButton(tmLight)->isChecked());
}

TEST_F(AppRibbonSettings, WithoutOnChangedAChoiceIsStillAppliedAndStored) {
  TAppRibbonSettings* settings = TAppRibbonSettings::Attach(&Ribbon, Tab);
  EXPECT_TRUE(settings->SelectScale(125));
  EXPECT_EQ(WindowScale(), 125);
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("SkalaOkien"), -1), 125);
  // SelectScale refuses a percentage that is not offered and leaves 125 in force, whereas
  // SetWindowScale would turn 110 into 100.
  EXPECT_FALSE(settings->SelectScale(110));
  EXPECT_EQ(WindowScale(), 125);
  EXPECT_TRUE(settings->ScaleButton(1)->isChecked());
}

TEST_F(AppRibbonSettings, StopsListeningWhenFreed) {
  auto* settings = TAppRibbonSettings::Attach(&Ribbon, Tab);
  // The pointer turns null if the action dies, so the assertion below shows that the buttons
  // outlive the settings object.
  QPointer<QAction> button = settings->ScaleButton(0);
  delete settings;
  SetWindowScale(150, false);
  ASSERT_TRUE(button);
  // The scale is now 150, yet the 100 % button is still down because nothing updates it any more.
  EXPECT_TRUE(button->isChecked());
}

TEST_F(AppRibbonSettings, ButtonsOfFreedSettingsDoNothing) {
  auto* settings = TAppRibbonSettings::Attach(&Ribbon, Tab);
  QPointer<QAction> scale = settings->ScaleButton(2);
  QPointer<QAction> theme = settings->ThemeButton(tmDark);
  delete settings;
  ASSERT_TRUE(scale && theme);
  // Their handlers went with the settings object (freed memory otherwise).
  scale->trigger();
  theme->trigger();
  EXPECT_EQ(WindowScale(), 100);
  EXPECT_EQ(ThemeMode(), tmLight);
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
