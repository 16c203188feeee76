#pragma once
// The layout kit of the windows built in code: groups that lay out their
// elements in a column, a row (optionally wrapping onto further rows) or as
// tab pages, and items that hold one control with its caption. A vertical
// group puts the captions of its items in one column; a hidden group has
// neither frame nor caption. Every control placed with an item can be found
// again, so hiding or disabling a control also acts on its caption.

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QTabWidget;
class TAppLayoutGroup;

enum TAppLayoutDirection { ldHorizontal, ldVertical, ldTabbed };
enum TAppLayoutAlignHorz { ahParentManaged, ahLeft, ahCenter, ahRight, ahClient };
enum TAppLayoutAlignVert { avParentManaged, avTop, avCenter, avBottom, avClient };
// How the elements of a horizontal group flow: in one row, or wrapping onto
// further rows when the group is too narrow.
enum TAppLayoutWrapMode { wmParentManaged, wmImmediateChildren };

// Spacing of the kit at 100 %.
inline constexpr int LayoutItemSpacing = 6;
inline constexpr int LayoutCaptionSpacing = 6;
inline constexpr int LayoutGroupPadding = 8;
inline constexpr int LayoutControlOffset = 10;

// What a group holds: an item or a group.
class TAppLayoutElement {
public:
  virtual ~TAppLayoutElement() = default;
  TAppLayoutGroup* ParentGroup() const { return FParent.data(); }
  virtual bool IsGroup() const = 0;
  // The widget the parent group places (the control, the group, or the
  // scroll box of a scrolled group).
  virtual QWidget* PlacedWidget() const = 0;

  TAppLayoutAlignHorz AlignHorz() const { return FAlignHorz; }
  TAppLayoutAlignVert AlignVert() const { return FAlignVert; }
  void SetAlignHorz(TAppLayoutAlignHorz align);
  void SetAlignVert(TAppLayoutAlignVert align);

  // The element's own visibility (not whether its window is shown).
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;

protected:
  friend class TAppLayoutGroup;
  QPointer<TAppLayoutGroup> FParent;
  TAppLayoutAlignHorz FAlignHorz = ahParentManaged;
  TAppLayoutAlignVert FAlignVert = avParentManaged;
};

// One control with its caption.
class TAppLayoutItem : public QObject, public TAppLayoutElement {
  Q_OBJECT
public:
  TAppLayoutItem(TAppLayoutGroup* parent, QWidget* control, const QString& caption);
  ~TAppLayoutItem() override;

  bool IsGroup() const override { return false; }
  QWidget* PlacedWidget() const override { return FControl.data(); }
  QWidget* Control() const { return FControl.data(); }
  // The caption label; null when the item has no caption.
  QLabel* CaptionLabel() const { return FCaption.data(); }
  QString Caption() const;
  void SetCaption(const QString& caption);
  bool ShowsCaption() const { return FCaption && !FCaption->text().isEmpty(); }

  bool Visible() const override { return FVisible; }
  void SetVisible(bool visible) override;
  bool Enabled() const override { return FEnabled; }
  void SetEnabled(bool enabled) override;

private:
  QPointer<QWidget> FControl;
  QPointer<QLabel> FCaption;
  bool FVisible = true;
  bool FEnabled = true;
};

// A group of elements. A group placed into a tabbed group is one tab page,
// its caption the tab's text.
class TAppLayoutGroup : public QWidget, public TAppLayoutElement {
  Q_OBJECT
public:
  explicit TAppLayoutGroup(QWidget* parentWidget, TAppLayoutDirection direction = ldVertical);
  ~TAppLayoutGroup() override;

  bool IsGroup() const override { return true; }
  QWidget* PlacedWidget() const override;

  TAppLayoutDirection Direction() const { return FDirection; }
  void SetDirection(TAppLayoutDirection direction);
  TAppLayoutWrapMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TAppLayoutWrapMode mode);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  void SetShowCaption(bool show);
  void SetShowBorder(bool show);
  // A hidden group draws neither frame nor caption and has no padding.
  bool Hidden() const { return FHidden; }
  void SetHidden(bool hidden);
  // Whether the group draws its frame (and caption) now.
  bool DrawsFrame() const;
  bool DrawsCaption() const;
  // A page of a tabbed group: its tab shows the caption, so the page draws
  // neither frame nor caption.
  bool IsTabPage() const;

  bool Visible() const override { return FVisible; }
  void SetVisible(bool visible) override;
  bool Enabled() const override { return FEnabled; }
  void SetEnabled(bool enabled) override;

  // Elements in the order they were added.
  int Count() const { return static_cast<int>(FElements.size()); }
  TAppLayoutElement* Element(int index) const;
  int IndexOf(const TAppLayoutElement* element) const;
  // Puts an element of this group at `index` among its elements.
  void MoveElement(const TAppLayoutElement* element, int index);

  // Places a control; the control becomes a child of the group.
  TAppLayoutItem* AddItem(QWidget* control, const QString& caption, TAppLayoutAlignHorz align);
  // A child group; with `scrolled` it sits inside a scroll box that takes
  // the free space and scrolls what does not fit.
  TAppLayoutGroup* AddGroup(const QString& caption, TAppLayoutDirection direction, bool scrolled = false);

  // The tab widget of a tabbed group (null otherwise), and the selected page.
  QTabWidget* Tabs() const { return FTabs; }
  int SelectedPage() const;
  void SelectPage(int index);

  // The scroll box of a scrolled group; null otherwise.
  QScrollArea* ScrollBox() const { return FScrollBox.data(); }
  // In a scroll box, the least height the content takes at a width: the box
  // scrolls only below it, and a short box shrinks lists to their least
  // instead of scrolling the lines below them away.
  int heightForWidth(int width) const override;

  // Builds the group's layout again from its elements.
  void Relayout();
  // Drops the cached sizes of this group and every group above it.
  void InvalidateUpwards();

  // Every item below this group, at any depth.
  std::vector<TAppLayoutItem*> AllItems() const;
  std::vector<TAppLayoutGroup*> AllGroups() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  friend class TAppLayoutElement;
  friend class TAppLayoutItem;
  void Adopt(TAppLayoutElement* element);
  void Remove(const TAppLayoutElement* element);
  void BuildVertical();
  void BuildHorizontal();
  void BuildTabbed();
  void UpdateMargins();
  void SetPageVisible(TAppLayoutElement* element, bool visible);
  QLayout* BoxFor(TAppLayoutItem* item, Qt::Orientation orientation);
  int Scaled(int pixels) const;

  TAppLayoutDirection FDirection;
  TAppLayoutWrapMode FWrapMode = wmParentManaged;
  QString FCaption;
  bool FShowCaption = true;
  bool FShowBorder = true;
  bool FHidden = false;
  bool FVisible = true;
  bool FEnabled = true;
  std::vector<TAppLayoutElement*> FElements;
  QTabWidget* FTabs = nullptr;
  QPointer<QScrollArea> FScrollBox;
};

// A scroll box whose size hint is that of its content, so the window can be
// fitted to what it holds; it scrolls when the window is smaller.
class TAppScrollBox : public QScrollArea {
  Q_OBJECT
public:
  explicit TAppScrollBox(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A layout that puts its items in rows, wrapping onto the next row when the
// width runs out.
class TAppFlowLayout : public QLayout {
public:
  explicit TAppFlowLayout(QWidget* parent = nullptr);
  ~TAppFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  // The item at `index` takes a share of its line's free width.
  void SetStretch(int index, bool stretch);

private:
  int DoLayout(const QRect& rect, bool apply) const;
  bool Stretches(QLayoutItem* item) const;
  std::vector<QLayoutItem*> FItems;
  std::map<QLayoutItem*, bool> FStretching;
};

// The root of a window's layout: a hidden group that fills the control.
class TAppLayoutControl : public QWidget {
  Q_OBJECT
public:
  explicit TAppLayoutControl(QWidget* parent = nullptr);
  TAppLayoutGroup* Root() const { return FRoot; }
  // The size the content occupies without being squeezed or stretched.
  QSize OccupiedSize() const;

private:
  TAppLayoutGroup* FRoot;
};

// Runs the layout requests still waiting, so sizes and hints are current.
void SettleLayouts();

// The item that holds `control`; null when it was not placed with the kit.
TAppLayoutItem* FindLayoutItem(const QWidget* control);
// Shows `hint` as the tooltip of the control and of its item's caption.
void SetControlHint(QWidget* control, const QString& hint);
// The group that holds `widget` (an item's control, or a group); null for
// the root.
TAppLayoutGroup* ParentLayoutGroup(const QWidget* widget);

// Lets the element take the free height, and with it every group above it
// up to the root.
void StretchToRoot(TAppLayoutElement* element);

// What a part of a row that shows a text (a status pane, a list's column)
// wants: the width of its whole content, and the least it may be cut to.
struct TAppRoomWant {
  int Whole = 0;
  int Least = 0;
};
// The parts' widths in `room`: each its whole content while they all fit;
// short of room, the one that holds the most gives way first, down to its
// least, then the one that holds the most after it, so the shorter values
// stay whole. Never below the least: the widths may then pass the room.
std::vector<int> ShareRoomLongestFirst(const std::vector<TAppRoomWant>& wants, int room);
