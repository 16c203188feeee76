/*
 * Runs the ribbon's keyboard tips as a state machine with three levels: off, tabs and commands. An
 * event filter on the whole application feeds key presses and releases to KeyPressed and
 * KeyReleased, which show, narrow or drop the small labels listed in FTips. ShowTabTips and
 * ShowCommandTips rebuild that list from the ribbon's present state, and FTyped holds the letters
 * typed so far against it. A change of level goes through ClearTips, so pointers or references
 * into FTips must not be used after one.
 */
#include "uAppKeyTips.h"

#include "uAppRibbon.h"
#include "uAppText.h"
#include "uAppWindowServices.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QTabBar>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* KeyTipProperty = "keyTip";
const QString TipsName = QStringLiteral("AppKeyTips");

// The letter or digit a key types, in capitals; empty for any other key.
QString TypedKey(const QKeyEvent* AEvent) {
  // Qt's codes for these keys equal the ASCII capitals and digits, so the code itself is the
  // letter. This also works with Alt or Shift held, when the text may be empty or a different
  // character.
  const int key = AEvent->key();
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return QString(QChar(key));
  const QString text = AEvent->text();
  return text.size() == 1 && text.at(0).isLetterOrNumber() ? text.toUpper() : QString();
}

// An object of another kind gives an empty text, which leaves AssignKeys with the digits alone.
QString CaptionOf(const QObject* ATarget) {
  if (auto* action = qobject_cast<const QAction*>(ATarget))
    return StripAccelerator(action->text());
  if (auto* tab = qobject_cast<const TAppRibbonTab*>(ATarget))
    return tab->Caption();
  return QString();
}

// The tips of one level: their own letters, and for those without any a
// letter of the caption that no other tip of the level begins with.
QStringList AssignKeys(const QList<QObject*>& ATargets) {
  QStringList keys;
  // First letters already in use. The first pass reserves those of tips with letters of their own,
  // so such a tip late in the list still wins over an earlier one without. The first letter is
  // enough, because TypeKey runs an exact match at once and a tip "A" would cut off "AB".
  QSet<QChar> taken;
  for (QObject* target : ATargets) {
    const QString own = KeyTipOf(target);
    keys << own;
    if (!own.isEmpty())
      taken.insert(own.at(0));
  }
  for (qsizetype i = 0; i < ATargets.size(); ++i) {
    if (!keys[i].isEmpty())
      continue;
    // The digits are the reserve for a caption whose letters are used up. Two tips "Save" and
    // "Send" without own letters become S and E.
    const QString caption = CaptionOf(ATargets[i]).toUpper() + QStringLiteral("123456789");
    // Letters outside ASCII are passed over: for the caption "Łódź" the first candidate is D.
    for (const QChar c : caption)
      if (c.isLetterOrNumber() && c.unicode() < 128 && !taken.contains(c)) {
        keys[i] = QString(c);
        taken.insert(c);
        break;
      }
  }
  return keys;
}

} // namespace

// The letters live in a dynamic property, so actions and tabs are handled alike. Capitals are
// needed because TypedKey returns capitals and the comparison is exact.
void SetKeyTip(QObject* ATarget, const QString& AKeys) {
  if (ATarget)
    ATarget->setProperty(KeyTipProperty, AKeys.toUpper());
}

QString KeyTipOf(const QObject* ATarget) {
  return ATarget ? ATarget->property(KeyTipProperty).toString() : QString();
}

TAppKeyTips::TAppKeyTips(TAppRibbon* ARibbon) : QObject(ARibbon), FRibbon(ARibbon) {
  setObjectName(TipsName);
  // Keys go to whichever widget has the focus, so the filter sits on the application and not on
  // the ribbon.
  qApp->installEventFilter(this);
}

// Calling it again returns the existing object, so a ribbon does not get a second filter that
// would answer the same key.
TAppKeyTips* TAppKeyTips::Attach(TAppRibbon* ARibbon) {
  if (!ARibbon)
    return nullptr;
  if (TAppKeyTips* tips = Of(ARibbon))
    return tips;
  return new TAppKeyTips(ARibbon);
}

TAppKeyTips* TAppKeyTips::Of(const TAppRibbon* ARibbon) {
  return ARibbon ? ARibbon->findChild<TAppKeyTips*>(TipsName, Qt::FindDirectChildrenOnly) : nullptr;
}

// The entries are copies, but their label pointers last only until the next ClearTips.
QList<TAppKeyTips::TShownTip> TAppKeyTips::Shown() const {
  QList<TShownTip> shown;
  for (const TShownTip& tip : FTips)
    if (tip.Label && tip.Label->isVisible() && tip.Keys.startsWith(FTyped))
      shown << tip;
  return shown;
}

// An open menu can leave the window below it active, so popups and modal dialogs are asked for
// separately; letters typed there are theirs.
bool TAppKeyTips::WindowIsActive() const {
  QWidget* window = FRibbon->window();
  return window->isVisible() && QApplication::activeWindow() == window &&
         !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
}

// The label is a child of the window, not of the button, so that it can reach over the button's
// edge without being cut off. The caller must put it in FTips, from where ClearTips deletes it.
QLabel* TAppKeyTips::NewTip(const QString& AKeys, QWidget* AOver, bool ABelow) {
  QWidget* window = FRibbon->window();
  auto* label = new QLabel(AKeys, window);
  label->setObjectName(QStringLiteral("lblKeyTip"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setFocusPolicy(Qt::NoFocus);
  QFont font = FRibbon->font();
  font.setBold(true);
  label->setFont(font);
  label->setAutoFillBackground(true);
  label->setFrameShape(QFrame::Box);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
  label->setPalette(palette);
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(1);
  label->adjustSize();
  // At least as wide as high: a single letter measuring 9 x 17 becomes 17 x 17.
  label->resize(std::max(label->width(), label->height()), label->height());
  // A tab's tip below its caption, a command's over the lower edge of its
  // button, centred (ShowCommandTips moves it clear of the caption).
  const QRect over(AOver->mapTo(window, QPoint(0, 0)), AOver->size());
  // With the lower edge at 99 and a tip 18 high, a tab's tip starts at 93 and hangs mostly below,
  // a command's starts at 83.
  const int y = ABelow ? over.bottom() - label->height() / 3 : over.bottom() - label->height() + 2;
  label->move(over.center().x() - label->width() / 2, y);
  label->show();
  label->raise();
  return label;
}

// Leaves FLevel and FTab alone; the callers set them afterwards.
void TAppKeyTips::ClearTips() {
  for (const TShownTip& tip : FTips)
    delete tip.Label;
  FTips.clear();
  FTyped.clear();
}

void TAppKeyTips::ShowTabTips() {
  ClearTips();
  QList<TAppRibbonTab*> tabs;
  QList<QObject*> targets;
  for (TAppRibbonTab* tab : FRibbon->Tabs())
    if (FRibbon->IsTabVisible(tab) && FRibbon->isTabEnabled(FRibbon->IndexOfTab(tab))) {
      tabs << tab;
      targets << tab;
    }
  const QStringList keys = AssignKeys(targets);
  QTabBar* bar = FRibbon->tabBar();
  for (qsizetype i = 0; i < tabs.size(); ++i) {
    const QRect rect = bar->tabRect(FRibbon->IndexOfTab(tabs[i]));
    // NewTip centres the label on the whole bar. Only its height is kept; x is worked out again
    // from the tab's own rectangle.
    QLabel* label = NewTip(keys[i], bar, true);
    const QPoint centre = bar->mapTo(FRibbon->window(), rect.center());
    label->move(centre.x() - label->width() / 2, label->y());
    FTips << TShownTip{keys[i], tabs[i], nullptr, label};
  }
  FTab = nullptr;
  FLevel = TLevel::Tabs;
}

// A null tab returns before ClearTips and so leaves the present tips standing.
void TAppKeyTips::ShowCommandTips(TAppRibbonTab* ATab) {
  if (!ATab)
    return;
  ClearTips();
  // The tab is activated before its buttons are examined, since their visibility and positions are
  // those of the page on show.
  FRibbon->SetActiveTab(ATab);
  QList<QAction*> actions;
  QList<TAppRibbonButton*> buttons;
  QList<QObject*> targets;
  for (TAppRibbonGroup* group : ATab->Groups())
    for (QAction* action : group->Actions()) {
      TAppRibbonButton* button = group->ButtonOf(action);
      if (!action->isVisible() || !action->isEnabled() || !button || !button->isVisibleTo(FRibbon))
        continue;
      actions << action;
      buttons << button;
      targets << action;
    }
  const QStringList keys = AssignKeys(targets);
  QWidget* window = FRibbon->window();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    QLabel* label = NewTip(keys[i], buttons[i], false);
    // Clear of the caption: a large button's tip on the foot of its icon, a
    // small one's across its left edge.
    const QRect over(buttons[i]->mapTo(window, QPoint(0, 0)), buttons[i]->size());
    // For a large button at y 10 with a 32 px icon, an 18 px tip goes to 33, which puts its middle
    // on the icon's lower edge at 42.
    if (buttons[i]->Size() == TAppRibbonButtonSize::Large)
      label->move(label->x(), over.top() + buttons[i]->iconSize().height() - label->height() / 2);
    else
      label->move(over.left() - label->width() / 2, over.center().y() - label->height() / 2);
    FTips << TShownTip{keys[i], nullptr, actions[i], label};
  }
  FTab = ATab;
  FLevel = TLevel::Commands;
}

void TAppKeyTips::Hide() {
  ClearTips();
  FTab = nullptr;
  FLevel = TLevel::Off;
}

// Goes back by the smallest step: with the A of "AB" typed, the first Esc gives up the A, the
// second returns to the tabs and the third ends the tips.
void TAppKeyTips::StepBack() {
  if (FLevel == TLevel::Commands && !FTyped.isEmpty()) {
    FTyped.clear();
    for (const TShownTip& tip : FTips)
      tip.Label->show();
  } else if (FLevel == TLevel::Commands) {
    ShowTabTips();
  } else {
    Hide();
  }
}

// With tips "A", "BC" and "BD", typing A runs the first at once, while B hides it and waits for C
// or D. A key that fits nothing leaves FTyped and the tips as they were.
void TAppKeyTips::TypeKey(const QString& AKey) {
  const QString typed = FTyped + AKey;
  const TShownTip* chosen = nullptr;
  bool begins = false;
  for (const TShownTip& tip : FTips) {
    if (tip.Keys == typed)
      chosen = &tip;
    else if (tip.Keys.startsWith(typed))
      begins = true;
  }
  // ShowCommandTips empties FTips, so chosen dangles after this call and the method must return.
  if (chosen && chosen->Tab) {
    ShowCommandTips(chosen->Tab);
    return;
  }
  if (chosen && chosen->Action) {
    // The command runs as its click runs, the tips gone first: it may open a
    // window.
    const QPointer<QAction> action = chosen->Action;
    // Hide leaves chosen dangling too, hence the copy of the action; the QPointer turns null if
    // the action is deleted meanwhile.
    Hide();
    if (action && action->isEnabled() && action->isVisible())
      action->trigger();
    return;
  }
  // A key that no tip begins with is not taken.
  if (!begins)
    return;
  FTyped = typed;
  for (const TShownTip& tip : FTips)
    tip.Label->setVisible(tip.Keys.startsWith(FTyped));
}

// True means that the key is used up and must not reach the focused widget.
bool TAppKeyTips::KeyPressed(QKeyEvent* AEvent) {
  const Qt::KeyboardModifiers modifiers =
      AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (AEvent->key() == Qt::Key_Alt) {
    if (!AEvent->isAutoRepeat())
      FAltAlone = true;
    return FLevel != TLevel::Off;
  }
  // Another key makes this a combination, so the later release of Alt does not open the tips.
  FAltAlone = false;
  if (FLevel == TLevel::Off) {
    // Without modifiers only, so that Shift+F10 can still open a context menu.
    if (AEvent->key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
      ShowTabTips();
      return true;
    }
    // Alt with a tab's letter goes to that tab's commands at once.
    const QString key = TypedKey(AEvent);
    if (modifiers != Qt::AltModifier || key.isEmpty())
      return false;
    // The tab tips are built just to learn which letter belongs to which tab; without a match they
    // go again and the key travels on.
    ShowTabTips();
    for (const TShownTip& tip : FTips)
      if (tip.Keys == key) {
        // This replaces the list being looped over, so the return has to follow directly.
        ShowCommandTips(tip.Tab);
        return true;
      }
    Hide();
    return false;
  }
  if (AEvent->key() == Qt::Key_Escape) {
    StepBack();
    return true;
  }
  if (AEvent->key() == Qt::Key_F10) {
    Hide();
    return true;
  }
  const QString key = TypedKey(AEvent);
  if (key.isEmpty() || (modifiers & ~(Qt::ShiftModifier | Qt::AltModifier))) {
    // Any other key ends the tips and does what it does.
    Hide();
    return false;
  }
  TypeKey(key);
  return true;
}

// While tips show, releases of other keys are swallowed as their presses were.
bool TAppKeyTips::KeyReleased(QKeyEvent* AEvent) {
  if (AEvent->key() != Qt::Key_Alt || AEvent->isAutoRepeat())
    return FLevel != TLevel::Off;
  // Reading the flag also resets it, so one press of Alt counts for one release.
  const bool alone = std::exchange(FAltAlone, false);
  if (!alone)
    return false;
  if (FLevel == TLevel::Off)
    ShowTabTips();
  else
    Hide();
  return true;
}

bool TAppKeyTips::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Stays false unless a handler claims the key, so the event normally goes on.
  bool taken = false;
  switch (AEvent->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    RunGuarded([&] {
      if (!WindowIsActive()) {
        FAltAlone = false;
        if (FLevel != TLevel::Off)
          Hide();
        return;
      }
      auto* key = static_cast<QKeyEvent*>(AEvent);
      taken = AEvent->type() == QEvent::KeyPress ? KeyPressed(key) : KeyReleased(key);
    });
    break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::Wheel:
    FAltAlone = false;
    if (FLevel != TLevel::Off)
      RunGuarded([&] { Hide(); });
    break;
  case QEvent::WindowDeactivate:
  case QEvent::Resize:
    // The window test matters: the tip labels send Resize events of their own while the next level
    // is being built, and those must not end it.
    if (FLevel != TLevel::Off && AWatched == FRibbon->window())
      RunGuarded([&] { Hide(); });
    break;
  default: break;
  }
  return taken;
}
