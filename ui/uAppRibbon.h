#pragma once
// The ribbon of the main window: tabs holding captioned groups of large
// (32 px) and small (16 px) buttons, each bound to an action, and the status
// bar with its panes. A command that is hidden is also disabled, so its
// shortcut does not fire while it cannot be seen.

#include "uAppEditors.h"
#include "uAppIcons.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <map>

class QAction;
class QGridLayout;
class QHBoxLayout;
class TAppRibbonTab;

enum class TAppRibbonButtonSize { Large, Small };

// A button of a group; it follows its action's text, icon, hint, check state
// and visibility.

// The caption of a large button: one word stays on one line, more words are
// broken at the space that makes the wider line the narrowest.
QString RibbonLargeCaption(const QString& caption, const QFontMetrics& metrics);

class TAppRibbonButton : public QToolButton {
  Q_OBJECT
public:
  TAppRibbonButton(QAction* action, TAppRibbonButtonSize size, QWidget* parent);
  TAppRibbonButtonSize Size() const { return FSize; }
  // A large button is as wide as its icon or its caption's wider line, with
  // the frame's margins: Qt pads a caption under its icon by two spaces and
  // more, which at 150 % made the Start tab wider than the screen.
  QSize sizeHint() const override;

protected:
  void changeEvent(QEvent* event) override;

private:
  void SyncVisibility();
  // A large button's caption of more than one word goes onto two lines, as
  // ribbons show them, so it is not cut where the row is narrow.
  void SyncCaption();
  TAppRibbonButtonSize FSize;
};

// A captioned group: large buttons side by side, small buttons three to a
// column, the caption below.
class TAppRibbonGroup : public QFrame {
  Q_OBJECT
public:
  TAppRibbonGroup(const QString& caption, QWidget* parent);

  QString Caption() const;

  // A new action with the caption, the hint and the icon, owned by the group,
  // shown as a button of the given size; `onClick` runs inside the guard.
  QAction* AddButton(const QString& caption, const QString& hint, TAppIcon icon,
                     std::function<void()> onClick, TAppRibbonButtonSize size = TAppRibbonButtonSize::Large);
  // The same without an icon, checkable (its check state is the caller's).
  QAction* AddCheckButton(const QString& caption, const QString& hint, std::function<void()> onClick,
                          TAppRibbonButtonSize size = TAppRibbonButtonSize::Small);
  // Shows an action made elsewhere as a button of this group.
  TAppRibbonButton* AddAction(QAction* action, TAppRibbonButtonSize size);

  QList<QAction*> Actions() const;
  TAppRibbonButton* ButtonOf(const QAction* action) const;

private:
  QHBoxLayout* FButtons;
  QGridLayout* FSmallColumn = nullptr;
  int FSmallCount = 0;
  QLabel* FCaption;
};

// A tab of the ribbon: its groups in a row.
class TAppRibbonTab : public QWidget {
  Q_OBJECT
public:
  TAppRibbonTab(const QString& caption, QWidget* parent);

  QString Caption() const { return FCaption; }
  TAppRibbonGroup* AddGroup(const QString& caption);
  QList<TAppRibbonGroup*> Groups() const;

private:
  QString FCaption;
  QHBoxLayout* FGroups;
};

class TAppRibbon : public QTabWidget {
  Q_OBJECT
public:
  explicit TAppRibbon(QWidget* parent = nullptr);

  TAppRibbonTab* AddTab(const QString& caption);
  QList<TAppRibbonTab*> Tabs() const;
  TAppRibbonTab* FindTab(const QString& caption) const;
  TAppRibbonGroup* FindGroup(const QString& caption) const;

  void SetTabVisible(TAppRibbonTab* tab, bool visible);
  bool IsTabVisible(TAppRibbonTab* tab) const;
  void SetActiveTab(TAppRibbonTab* tab);
  TAppRibbonTab* ActiveTab() const;
  // The tab's index in the tab bar; -1 for none of this ribbon.
  int IndexOfTab(const TAppRibbonTab* tab) const;

  QSize sizeHint() const override;
  // As narrow as the tab captions: a window narrower than the groups scrolls
  // them sideways instead of taking the groups' width as its least width.
  QSize minimumSizeHint() const override;

  // Some tab's groups are wider than the ribbon: the scroll bar has a row
  // of its own below the groups.
  bool Scrolls() const { return FScrolls; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TAppRibbonTab* TabAt(int index) const;
  bool NeedsScrollBar() const;
  void UpdateScrolls();
  void QueueScrollCheck();
  bool FScrolls = false;
  // The height last asked of the window: a new scale asks another.
  int FHintHeight = -1;
  bool FCheckQueued = false;
};

// Shows or hides a command; a hidden command is disabled as well.
void SetCommandVisible(QAction* action, bool visible);

// A pane of the status bar: as wide as its text wants, and at least its base
// width while the bar has room for every pane's. When it has not, the panes
// first give up the room beyond their texts; then the pane that holds the
// most gives way first, down to the next longest, and so on down to the
// first characters of their texts; a text cut then ends with an ellipsis,
// and the pane's hint shows it whole. A pane of base width 0 (the tab's
// status) takes the rest of the bar, and its text goes before the others':
// they are cut before it; a text longer than its room wraps onto a second
// line (the bar grows for it) before it is cut.
class TAppStatusPane : public TAppLabel {
  Q_OBJECT
public:
  // The characters a pane other than the rest-taking one keeps when cut.
  static constexpr int LeastChars = 16;
  TAppStatusPane(int baseWidth, QWidget* parent);
  bool IsFill() const { return FBaseWidth == 0; }
  bool IsCut() const { return ShownText() != text(); }
  int BaseWidth() const { return FBaseWidth; }
  int TextWidth() const;
  // The least width: the whole text of the rest-taking pane, the first
  // characters and an ellipsis of another.
  int LeastWidth() const;
  // The lines the text takes at the pane's width.
  int LinesWanted() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  int LinesHeight() const;
  int FBaseWidth;
  int FLines = 1;
};

// The status bar of the main window: panes side by side, each a label. The
// panes share the width by their texts.
class TAppStatusBar : public QStatusBar {
  Q_OBJECT
public:
  explicit TAppStatusBar(QWidget* parent = nullptr);

  // A pane at least `width` pixels wide while its text fits; 0 makes it take
  // the rest.
  QLabel* AddPane(int width);
  QLabel* Pane(int index) const;
  int PaneCount() const { return static_cast<int>(FPanes.size()); }
  // The width left to a pane that takes the rest when every other pane
  // keeps only its least width.
  int RoomFor(const QWidget* pane) const;
  // Without the room the rest-taking panes claim, so the window may shrink.
  QSize minimumSizeHint() const override;
  // Every pane's base width fits beside the others' texts.
  bool HasRoomForBases() const;
  // The width a pane other than the rest-taking one asks for at the most:
  // short of room, the one that holds the most gives way first; INT_MAX
  // while every text fits.
  int PaneRoom(const QWidget* pane) const;
  // Lays the panes out again (after a change of the scale or the font).
  void Relayout();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

private:
  // The panes' hints follow whether the bases fit and the level.
  void UpdateRoom();
  // The bar's own spacing between and around its items, and the size grip.
  int Spacing() const;
  std::map<const QWidget*, int> ShareRoom() const;
  void KeepPanesUnderMessage(const QString& message);
  void GiveWayToMessage(QLabel* pane);
  QList<QLabel*> FPanes;
  // The panes a passing message hides, shown again when it goes.
  QList<QPointer<QLabel>> FUnderMessage;
  bool FRoomForBases = true;
  // The panes cut to make room, with the widths they keep.
  std::map<const QWidget*, int> FRooms;
  bool FRelayoutQueued = false;
};
