/*
 * Arranges a window's controls in a tree of groups and items, turning their alignments into Qt
 * layouts. Changes of structure go through TAppLayoutGroup::Relayout, which rebuilds the group
 * from FElements as a column, a caption grid, a row, a wrapping flow or a tab widget, then sets
 * the margins and passes the new size up to the root. FElements holds the order, and an item dies
 * with its control or its group. Around this stand a scroll box, the flow layout, the root control
 * and helpers that find an item from its control or share out width.
 */
#include "uAppLayout.h"

#include "uAppScale.h"
#include "uAppWindowServices.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>

#include <algorithm>
#include <numeric>

namespace {

// Dynamic property on a control that points back to its item; FindLayoutItem reads it.
const char* const ItemProperty = "wastrixLayoutItem";

// No flag means that the widget fills the width of its cell, which is what a client element wants.
Qt::Alignment HorzFlag(TAppLayoutAlignHorz align) {
  switch (align) {
  case ahLeft: return Qt::AlignLeft;
  case ahCenter: return Qt::AlignHCenter;
  case ahRight: return Qt::AlignRight;
  case ahClient:
  case ahParentManaged: break;
  }
  return {};
}

// In a row the elements stand at the top unless told otherwise.
Qt::Alignment VertFlagInRow(TAppLayoutAlignVert align) {
  // A client element gets no flag and so fills the height of the row.
  switch (align) {
  case avCenter: return Qt::AlignVCenter;
  case avBottom: return Qt::AlignBottom;
  case avClient: return {};
  case avTop:
  case avParentManaged: break;
  }
  return Qt::AlignTop;
}

// In a column the rows take their own height; only a client row grows.
Qt::Alignment VertFlagInColumn(TAppLayoutAlignVert align) {
  // Top and client rows get no flag and fill their cell; the difference between them is the
  // stretch factor that BuildVertical gives to client rows.
  switch (align) {
  case avCenter: return Qt::AlignVCenter;
  case avBottom: return Qt::AlignBottom;
  case avTop:
  case avClient:
  case avParentManaged: break;
  }
  return {};
}

// IsGroup decides the static casts here and below, so an element has to be either a
// TAppLayoutGroup or a TAppLayoutItem.
QString ElementCaption(const TAppLayoutElement* element) {
  if (element->IsGroup())
    return static_cast<const TAppLayoutGroup*>(element)->Caption();
  return static_cast<const TAppLayoutItem*>(element)->Caption();
}

} // namespace

// ---------------------------------------------------------------------------

void TAppLayoutElement::SetAlignHorz(TAppLayoutAlignHorz align) {
  // An unchanged value returns early, because Relayout rebuilds the parent's whole layout.
  if (FAlignHorz == align)
    return;
  FAlignHorz = align;
  if (FParent)
    FParent->Relayout();
}

void TAppLayoutElement::SetAlignVert(TAppLayoutAlignVert align) {
  if (FAlignVert == align)
    return;
  FAlignVert = align;
  if (FParent)
    FParent->Relayout();
}

// ---------------------------------------------------------------------------

TAppLayoutItem::TAppLayoutItem(TAppLayoutGroup* parent, QWidget* control, const QString& caption)
    : QObject(parent), FControl(control) {
  // Must be set before SetCaption, which creates the caption label only under a parent group.
  FParent = parent;
  if (control) {
    control->setProperty(ItemProperty, QVariant::fromValue<QObject*>(this));
    // The item goes when its control goes, and its destructor takes it out of the group. With this
    // as the context object, the connection ends if the item is deleted first.
    connect(control, &QObject::destroyed, this, [this] { delete this; });
  }
  if (!caption.isEmpty())
    SetCaption(caption);
}

TAppLayoutItem::~TAppLayoutItem() {
  // The property is cleared only while it still names this item, since a later item for the same
  // control may have replaced it.
  if (FControl && FControl->property(ItemProperty).value<QObject*>() == this)
    FControl->setProperty(ItemProperty, QVariant());
  delete FCaption.data();
  // FParent is null when the group itself is being destroyed, and the list is then left alone.
  if (FParent)
    FParent->Remove(this);
}

QString TAppLayoutItem::Caption() const { return FCaption ? FCaption->text() : QString(); }

void TAppLayoutItem::SetCaption(const QString& caption) {
  if (Caption() == caption && (FCaption || caption.isEmpty()))
    return;
  // Remembered before the change. A new text only needs the label updated; the group is laid out
  // again when a caption appears or disappears, or when the text is also a tab's title.
  const bool hadCaption = ShowsCaption();
  // The label is created with the first caption and is a child of the group. It takes over
  // FVisible and FEnabled, which may have been set before it existed.
  if (!FCaption && FParent) {
    FCaption = new QLabel(FParent);
    FCaption->setObjectName(QStringLiteral("lblCaption"));
    FCaption->setTextFormat(Qt::PlainText);
    if (FControl)
      FCaption->setBuddy(FControl);
    FCaption->setVisible(FVisible);
    FCaption->setEnabled(FEnabled);
  }
  if (FCaption)
    FCaption->setText(caption);
  if (FParent && (hadCaption != ShowsCaption() || FParent->Direction() == ldTabbed))
    FParent->Relayout();
}

// The flag is stored first because BuildTabbed reads it when it creates the tab later. On a tab
// page the tab is hidden and not the control, since the tab widget shows and hides its pages
// itself.
void TAppLayoutItem::SetVisible(bool visible) {
  FVisible = visible;
  if (FParent && FParent->Direction() == ldTabbed) {
    FParent->SetPageVisible(this, visible);
    return;
  }
  if (FControl)
    FControl->setVisible(visible);
  if (FCaption)
    FCaption->setVisible(visible);
}

// Greys the caption; the control's own enabled state is not touched here.
void TAppLayoutItem::SetEnabled(bool enabled) {
  FEnabled = enabled;
  if (FCaption)
    FCaption->setEnabled(enabled);
}

// ---------------------------------------------------------------------------

TAppLayoutGroup::TAppLayoutGroup(QWidget* parentWidget, TAppLayoutDirection direction)
    : QWidget(parentWidget), FDirection(direction) {
  setObjectName(QStringLiteral("grpLayout"));
  Relayout();
}

TAppLayoutGroup::~TAppLayoutGroup() {
  // The elements must not reach back into a group being destroyed.
  const std::vector<TAppLayoutElement*> elements = FElements;
  // Emptied before the items are deleted, so that nothing finds them through this group. Inner
  // groups are child widgets and are left for Qt to delete.
  FElements.clear();
  for (TAppLayoutElement* element : elements) {
    element->FParent = nullptr;
    if (!element->IsGroup())
      delete static_cast<TAppLayoutItem*>(element);
  }
  // Done while this is still a TAppLayoutGroup, because the parent's Remove calls PlacedWidget on
  // it.
  if (FParent)
    FParent->Remove(this);
  FParent = nullptr;
}

// The widget that stands in the parent's layout: the scroll box of a scrolled group, otherwise the
// group itself. Placing, showing and enabling have to go through it, or the empty box would stay
// behind.
QWidget* TAppLayoutGroup::PlacedWidget() const {
  if (FScrollBox)
    return FScrollBox.data();
  return const_cast<TAppLayoutGroup*>(this);
}

void TAppLayoutGroup::SetDirection(TAppLayoutDirection direction) {
  if (FDirection == direction)
    return;
  FDirection = direction;
  Relayout();
}

void TAppLayoutGroup::SetWrapMode(TAppLayoutWrapMode mode) {
  if (FWrapMode == mode)
    return;
  FWrapMode = mode;
  Relayout();
}

void TAppLayoutGroup::SetCaption(const QString& caption) {
  if (FCaption == caption)
    return;
  FCaption = caption;
  UpdateMargins();
  update();
  // On a tab page the caption is the tab's title, which the parent's BuildTabbed writes.
  if (FParent && FParent->Direction() == ldTabbed)
    FParent->Relayout();
}

void TAppLayoutGroup::SetShowCaption(bool show) {
  if (FShowCaption == show)
    return;
  FShowCaption = show;
  UpdateMargins();
  update();
}

void TAppLayoutGroup::SetShowBorder(bool show) {
  if (FShowBorder == show)
    return;
  FShowBorder = show;
  UpdateMargins();
  update();
}

// Hides the frame and the caption and gives up their margins; the contents stay visible, unlike
// with SetVisible(false).
void TAppLayoutGroup::SetHidden(bool hidden) {
  if (FHidden == hidden)
    return;
  FHidden = hidden;
  UpdateMargins();
  update();
}

// A page has its title and border from the tab widget, so DrawsFrame and DrawsCaption both refuse
// for it.
bool TAppLayoutGroup::IsTabPage() const { return FParent && FParent->Direction() == ldTabbed; }

bool TAppLayoutGroup::DrawsFrame() const { return !FHidden && FShowBorder && !IsTabPage(); }

bool TAppLayoutGroup::DrawsCaption() const {
  return !FHidden && FShowCaption && !FCaption.isEmpty() && !IsTabPage();
}

void TAppLayoutGroup::SetVisible(bool visible) {
  FVisible = visible;
  if (FParent && FParent->Direction() == ldTabbed) {
    FParent->SetPageVisible(this, visible);
    return;
  }
  PlacedWidget()->setVisible(visible);
}

void TAppLayoutGroup::SetEnabled(bool enabled) {
  FEnabled = enabled;
  PlacedWidget()->setEnabled(enabled);
}

// Null for an index out of range, which lets SelectPage accept any number.
TAppLayoutElement* TAppLayoutGroup::Element(int index) const {
  if (index < 0 || index >= Count())
    return nullptr;
  return FElements[static_cast<std::size_t>(index)];
}

int TAppLayoutGroup::IndexOf(const TAppLayoutElement* element) const {
  const auto it = std::find(FElements.begin(), FElements.end(), element);
  return it == FElements.end() ? -1 : static_cast<int>(it - FElements.begin());
}

// A widget hidden explicitly before it is added keeps that state; one that merely has not been
// shown yet is shown.
void TAppLayoutGroup::Adopt(TAppLayoutElement* element) {
  FElements.push_back(element);
  // A widget added to a window already shown stays hidden unless shown.
  if (QWidget* w = element->PlacedWidget())
    if (!(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden)))
      w->setVisible(true);
  Relayout();
}

// The index is the place after the move, because the element is taken out first: moving element 0
// of A B C D to 2 gives B C A D. An unknown element or an index out of range changes nothing.
void TAppLayoutGroup::MoveElement(const TAppLayoutElement* element, int index) {
  const int from = IndexOf(element);
  if (from < 0 || index < 0 || index >= Count() || index == from)
    return;
  TAppLayoutElement* moved = FElements[static_cast<std::size_t>(from)];
  FElements.erase(FElements.begin() + from);
  FElements.insert(FElements.begin() + index, moved);
  Relayout();
}

// Takes the element out of the list and its page out of the tabs, but deletes neither the element
// nor its widget. An element not in the list is ignored, so a second call does no work.
void TAppLayoutGroup::Remove(const TAppLayoutElement* element) {
  const auto it = std::find(FElements.begin(), FElements.end(), element);
  if (it == FElements.end())
    return;
  FElements.erase(it);
  if (FTabs)
    if (QWidget* page = element->PlacedWidget(); page && FTabs->indexOf(page) >= 0)
      FTabs->removeTab(FTabs->indexOf(page));
  Relayout();
}

TAppLayoutItem* TAppLayoutGroup::AddItem(QWidget* control, const QString& caption,
                                         TAppLayoutAlignHorz align) {
  if (control && control->parentWidget() != this)
    control->setParent(this);
  auto* item = new TAppLayoutItem(this, control, caption);
  // The alignments are written to the fields directly. The setters would each lay out the group
  // before the item is in it; Adopt does that once.
  item->FAlignHorz = align;
  item->FAlignVert = avTop;
  Adopt(item);
  return item;
}

// A scroll area makes its content at least as tall as this answer. With the minimum instead of the
// preferred height, the content can shrink that far before a scroll bar appears.
int TAppLayoutGroup::heightForWidth(int width) const {
  if (FScrollBox && layout() && layout()->hasHeightForWidth())
    return layout()->totalMinimumHeightForWidth(width);
  return QWidget::heightForWidth(width);
}

TAppLayoutGroup* TAppLayoutGroup::AddGroup(const QString& caption, TAppLayoutDirection direction,
                                           bool scrolled) {
  TAppLayoutGroup* group = nullptr;
  if (scrolled) {
    auto* box = new TAppScrollBox(this);
    // Created without a parent, since setWidget takes it into the box. FScrollBox must be set
    // before Adopt, which asks PlacedWidget what to place.
    group = new TAppLayoutGroup(nullptr, direction);
    box->setWidget(group);
    group->FScrollBox = box;
  } else {
    group = new TAppLayoutGroup(this, direction);
  }
  // The link to the parent group is kept separately because a scrolled group's parent widget is
  // the scroll area's viewport.
  group->FParent = this;
  group->FCaption = caption;
  group->FAlignHorz = ahClient;
  group->FAlignVert = avTop;
  group->UpdateMargins();
  Adopt(group);
  return group;
}

int TAppLayoutGroup::SelectedPage() const {
  if (!FTabs)
    return -1;
  QWidget* current = FTabs->currentWidget();
  // Compared by widget and not by number: an element without a widget gets no tab, so positions in
  // FElements and in the tab bar can differ. Gives -1 when the group has no tabs or nothing
  // matches.
  for (int i = 0; i < Count(); ++i)
    if (FElements[static_cast<std::size_t>(i)]->PlacedWidget() == current)
      return i;
  return -1;
}

void TAppLayoutGroup::SelectPage(int index) {
  TAppLayoutElement* element = Element(index);
  if (FTabs && element)
    FTabs->setCurrentWidget(element->PlacedWidget());
}

void TAppLayoutGroup::SetPageVisible(TAppLayoutElement* element, bool visible) {
  if (!FTabs)
    return;
  const int index = FTabs->indexOf(element->PlacedWidget());
  if (index >= 0)
    FTabs->setTabVisible(index, visible);
}

int TAppLayoutGroup::Scaled(int pixels) const { return ScaledPixels(this, pixels); }

// Two margins add up: the widget's own leaves room for the frame and the caption, the layout's is
// the padding inside. With a frame and a 16 px caption the own margins are 16 at the top and 1 on
// the other sides.
void TAppLayoutGroup::UpdateMargins() {
  const int captionHeight = DrawsCaption() ? fontMetrics().height() : 0;
  const int frame = DrawsFrame() ? 1 : 0;
  const QMargins own(frame, std::max(frame, captionHeight), frame, frame);
  if (contentsMargins() != own)
    setContentsMargins(own);
  if (QLayout* box = layout()) {
    int padding = 0;
    if (DrawsFrame() || IsTabPage())
      padding = Scaled(LayoutGroupPadding);
    else if (DrawsCaption())
      padding = Scaled(LayoutItemSpacing);
    // A caption without a frame gets no padding below it, so the contents follow the caption
    // directly.
    const QMargins inner(padding, DrawsCaption() && !DrawsFrame() ? 0 : padding, padding, padding);
    if (box->contentsMargins() != inner)
      box->setContentsMargins(inner);
  }
}

// A tab widget is kept and brought up to date, whereas the other directions are built anew.
// Deleting a layout leaves its widgets alive as children of the group.
void TAppLayoutGroup::Relayout() {
  if (FDirection == ldTabbed) {
    BuildTabbed();
  } else {
    if (FTabs) {
      // The pages come back to the group itself.
      while (FTabs->count() > 0) {
        QWidget* page = FTabs->widget(0);
        FTabs->removeTab(0);
        // Pages still inside the tab widget would be deleted with it, so they are moved to the
        // group first.
        page->setParent(this);
      }
      delete FTabs;
      FTabs = nullptr;
    }
    // A widget takes a new layout only when it has none, so the old one goes before the builders
    // run.
    delete layout();
    if (FDirection == ldVertical)
      BuildVertical();
    else
      BuildHorizontal();
  }
  // After the builders, because a new layout starts with the style's default margins.
  UpdateMargins();
  InvalidateUpwards();
}

void TAppLayoutGroup::InvalidateUpwards() {
  // Qt passes a changed size hint on only from widgets already shown; a
  // window still being built (or a page not selected) needs it passed on
  // here, up to the root.
  for (TAppLayoutGroup* g = this; g; g = g->ParentGroup()) {
    if (g->layout())
      g->layout()->invalidate();
    if (g->FTabs)
      g->FTabs->updateGeometry();
    QWidget* placed = g->PlacedWidget();
    placed->updateGeometry();
    // The holder may be the parent group, a page stack or, for the root, the TAppLayoutControl;
    // its layout caches sizes as well.
    if (QWidget* holder = placed->parentWidget(); holder && holder->layout())
      holder->layout()->invalidate();
  }
}

// Puts an item's caption and control into a box of their own, for rows and flows. The item needs
// both, and the caller must add the returned box to a layout.
QLayout* TAppLayoutGroup::BoxFor(TAppLayoutItem* item, Qt::Orientation orientation) {
  auto* box =
      new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(Scaled(LayoutCaptionSpacing));
  box->addWidget(item->CaptionLabel(), 0, Qt::AlignVCenter);
  // A filling control takes the width left beside the caption; otherwise it keeps its own width.
  const bool fill = item->AlignHorz() == ahClient || item->AlignHorz() == ahParentManaged;
  box->addWidget(item->Control(), fill ? 1 : 0,
                 item->AlignVert() == avClient ? Qt::Alignment() : Qt::AlignVCenter);
  return box;
}

// Without captions a plain column is enough. As soon as one item shows a caption a grid is used,
// so that the controls line up behind the widest caption.
void TAppLayoutGroup::BuildVertical() {
  const bool captions = std::any_of(FElements.begin(), FElements.end(), [](TAppLayoutElement* e) {
    return !e->IsGroup() && static_cast<TAppLayoutItem*>(e)->ShowsCaption();
  });
  // Without a client row, a stretch at the end takes the free height and keeps the rows together
  // at the top.
  const bool anyClient = std::any_of(FElements.begin(), FElements.end(),
                                     [](TAppLayoutElement* e) { return e->AlignVert() == avClient; });
  if (!captions) {
    auto* box = new QVBoxLayout(this);
    box->setSpacing(Scaled(LayoutItemSpacing));
    for (TAppLayoutElement* e : FElements)
      if (QWidget* w = e->PlacedWidget())
        box->addWidget(w, e->AlignVert() == avClient ? 1 : 0,
                       HorzFlag(e->AlignHorz()) | VertFlagInColumn(e->AlignVert()));
    if (!anyClient)
      box->addStretch(1);
    return;
  }
  // Captions in the first column, controls in the second.
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(Scaled(LayoutCaptionSpacing));
  grid->setVerticalSpacing(Scaled(LayoutItemSpacing));
  // Free width goes to the controls, while the captions' column stays as wide as its widest text.
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (TAppLayoutElement* e : FElements) {
    QWidget* w = e->PlacedWidget();
    if (!w)
      continue;
    const Qt::Alignment align = HorzFlag(e->AlignHorz()) | VertFlagInColumn(e->AlignVert());
    auto* item = e->IsGroup() ? nullptr : static_cast<TAppLayoutItem*>(e);
    if (item && item->ShowsCaption()) {
      QLabel* caption = item->CaptionLabel();
      // A tall control keeps its caption at its top line.
      const bool tall = w->sizeHint().height() > 2 * caption->sizeHint().height();
      // With a 16 px caption the limit is 32 px: an 80 px control gets its caption at the top, a
      // 24 px one in the middle.
      grid->addWidget(caption, row, 0, Qt::AlignLeft | (tall ? Qt::AlignTop : Qt::AlignVCenter));
      grid->addWidget(w, row, 1, align);
    } else {
      // Groups and items without a caption span both columns and begin at the left edge of the
      // captions.
      grid->addWidget(w, row, 0, 1, 2, align);
    }
    if (e->AlignVert() == avClient)
      grid->setRowStretch(row, 1);
    // Counts just the rows really filled, so after the loop it is the first empty row, which takes
    // the stretch below.
    ++row;
  }
  if (!anyClient)
    grid->setRowStretch(row, 1);
}

void TAppLayoutGroup::BuildHorizontal() {
  // Adds one element to either kind of layout. The flag inRow tells that into is a QBoxLayout, and
  // the static casts depend on it being right. An element without a widget adds nothing.
  const auto place = [this](QLayout* into, TAppLayoutElement* e, int stretch, bool inRow) {
    QWidget* w = e->PlacedWidget();
    if (!w)
      return;
    auto* item = e->IsGroup() ? nullptr : static_cast<TAppLayoutItem*>(e);
    const Qt::Alignment vert = VertFlagInRow(e->AlignVert());
    if (item && item->ShowsCaption()) {
      QLayout* box = BoxFor(item, Qt::Horizontal);
      box->setAlignment(vert);
      if (inRow)
        static_cast<QBoxLayout*>(into)->addLayout(box, stretch);
      else
        into->addItem(box);
      return;
    }
    if (inRow)
      static_cast<QBoxLayout*>(into)->addWidget(w, stretch, vert);
    else
      into->addWidget(w);
  };

  if (FWrapMode == wmImmediateChildren) {
    auto* flow = new TAppFlowLayout(this);
    flow->setSpacing(Scaled(LayoutItemSpacing));
    for (TAppLayoutElement* e : FElements) {
      // The count before placing is the index of the new item. It is compared afterwards because
      // an element without a widget leaves the flow unchanged, and SetStretch would then have no
      // item of its own to mark.
      const int before = flow->count();
      place(flow, e, 0, false);
      if (flow->count() > before)
        flow->SetStretch(before, e->AlignHorz() == ahClient);
    }
    return;
  }
  // In the order added: client elements share the free width, and the free
  // width lies before the first right-aligned element when none takes it.
  auto* row = new QHBoxLayout(this);
  row->setSpacing(Scaled(LayoutItemSpacing));
  const bool anyClient = std::any_of(FElements.begin(), FElements.end(),
                                     [](TAppLayoutElement* e) { return e->AlignHorz() == ahClient; });
  // A client element takes the free width itself, so no gap is needed. For a left element A and
  // right ones B and C the row becomes A, gap, B, C.
  bool gapPlaced = anyClient;
  for (TAppLayoutElement* e : FElements) {
    if (!gapPlaced && e->AlignHorz() == ahRight) {
      row->addStretch(1);
      gapPlaced = true;
    }
    place(row, e, e->AlignHorz() == ahClient ? 1 : 0, true);
  }
  // With neither client nor right-aligned elements the gap comes last and keeps the row at the
  // left.
  if (!gapPlaced)
    row->addStretch(1);
}

// Works in steps that can be repeated: the tab widget is created once, missing pages are added and
// changed titles rewritten. The selected page therefore survives a new layout.
void TAppLayoutGroup::BuildTabbed() {
  if (!FTabs) {
    delete layout();
    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("tabGroup"));
    FTabs->setDocumentMode(false);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->addWidget(FTabs);
  }
  for (TAppLayoutElement* e : FElements) {
    QWidget* page = e->PlacedWidget();
    if (!page)
      continue;
    int index = FTabs->indexOf(page);
    if (index < 0)
      index = FTabs->addTab(page, ElementCaption(e));
    else if (FTabs->tabText(index) != ElementCaption(e))
      FTabs->setTabText(index, ElementCaption(e));
    // The tab carries the caption, so the item's label would show the same text a second time.
    if (!e->IsGroup())
      if (QLabel* caption = static_cast<TAppLayoutItem*>(e)->CaptionLabel())
        caption->hide();
    // Applies a visibility that was set before the page had a tab.
    FTabs->setTabVisible(index, e->Visible());
  }
}

// Goes down through the inner groups in the order of the elements: item a, a group with b and c,
// then item d gives a, b, c, d.
std::vector<TAppLayoutItem*> TAppLayoutGroup::AllItems() const {
  std::vector<TAppLayoutItem*> items;
  for (TAppLayoutElement* e : FElements) {
    if (e->IsGroup()) {
      const std::vector<TAppLayoutItem*> inner = static_cast<TAppLayoutGroup*>(e)->AllItems();
      items.insert(items.end(), inner.begin(), inner.end());
    } else {
      items.push_back(static_cast<TAppLayoutItem*>(e));
    }
  }
  return items;
}

// Lists an outer group before the groups inside it; the group asked is not in the result.
std::vector<TAppLayoutGroup*> TAppLayoutGroup::AllGroups() const {
  std::vector<TAppLayoutGroup*> groups;
  for (TAppLayoutElement* e : FElements) {
    if (!e->IsGroup())
      continue;
    auto* group = static_cast<TAppLayoutGroup*>(e);
    groups.push_back(group);
    const std::vector<TAppLayoutGroup*> inner = group->AllGroups();
    groups.insert(groups.end(), inner.begin(), inner.end());
  }
  return groups;
}

void TAppLayoutGroup::paintEvent(QPaintEvent*) {
  RunGuarded([&] {
    if (!DrawsFrame() && !DrawsCaption())
      return;
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const bool caption = DrawsCaption();
    QRect frame = rect();
    if (caption)
      frame.setTop(metrics.height() / 2);
    // With a padding of 10 and a width of 200, the text is cut to 200 - 20 - 8 = 172 px. The area
    // is 8 px wider than the text, 4 on either side once it is centred, and so ends no later than
    // 190, clear of the right corner.
    const int indent = DrawsFrame() ? Scaled(LayoutGroupPadding) : 0;
    const QString text =
        caption ? metrics.elidedText(FCaption, Qt::ElideRight, std::max(0, width() - 2 * indent - 8))
                : QString();
    const QRect area(indent, 0, metrics.horizontalAdvance(text) + (DrawsFrame() ? 8 : 0), metrics.height());
    if (DrawsFrame()) {
      painter.save();
      // The line leaves a gap for the caption instead of being painted over:
      // the caption stands on whatever lies behind the group (a tab page is
      // lighter than the window in the dark appearance).
      if (caption)
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(area)));
      painter.setRenderHint(QPainter::Antialiasing);
      // A line that stands out from the window in either appearance.
      const QColor window = palette().color(QPalette::Window);
      painter.setPen(QPen(window.lightness() < 128 ? window.lighter(175) : window.darker(135), 1));
      painter.setBrush(Qt::NoBrush);
      // The half pixel puts the 1 px line on pixel centres; with antialiasing it would otherwise
      // blur over two rows.
      painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
      painter.restore();
    }
    if (caption) {
      painter.setPen(
          palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
  });
}

// The top margin comes from the font's height, so a new font or style needs the margins worked out
// again.
void TAppLayoutGroup::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    RunGuarded([&] { UpdateMargins(); });
}

// ---------------------------------------------------------------------------

TAppScrollBox::TAppScrollBox(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("scrBody"));
  // No stop of its own: Tab goes to its fields, and the box scrolls to them.
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
}

// The base class limits its hint to a multiple of the font height. Here the full size of the
// content is asked for, so that a window can open without scrolling.
QSize TAppScrollBox::sizeHint() const {
  const int frame = 2 * frameWidth();
  if (!widget())
    return QSize(frame, frame);
  return widget()->sizeHint() + QSize(frame, frame);
}

// The window may become smaller than the content, never larger than the
// screen: what does not fit scrolls.
QSize TAppScrollBox::minimumSizeHint() const {
  // Three lines of text in both directions: with a 16 px font and no frame, 48 x 48.
  const int frame = 2 * frameWidth();
  const int lines = 3 * fontMetrics().height() + frame;
  return QSize(lines, lines);
}

// QScrollArea installs itself as a filter on its widget, so the content's layout requests arrive
// here. Without updateGeometry the layout around the box would go on using the old hint.
bool TAppScrollBox::eventFilter(QObject* watched, QEvent* event) {
  // The content's size is this box's size hint.
  if (watched == widget() && event->type() == QEvent::LayoutRequest)
    updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

TAppFlowLayout::TAppFlowLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns its items, but not the widgets they stand for.
TAppFlowLayout::~TAppFlowLayout() {
  for (QLayoutItem* item : FItems)
    delete item;
}

void TAppFlowLayout::addItem(QLayoutItem* item) { FItems.push_back(item); }

int TAppFlowLayout::count() const { return static_cast<int>(FItems.size()); }

// Qt walks through a layout until it gets null, so an index past the end has to be answered and
// not refused.
QLayoutItem* TAppFlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

// The item passes to the caller. Its stretch mark is dropped as well, since a later item could be
// allocated at the same address and inherit it.
QLayoutItem* TAppFlowLayout::takeAt(int index) {
  if (index < 0 || index >= count())
    return nullptr;
  QLayoutItem* item = FItems[static_cast<std::size_t>(index)];
  FItems.erase(FItems.begin() + index);
  FStretching.erase(item);
  return item;
}

Qt::Orientations TAppFlowLayout::expandingDirections() const { return {}; }

// A trial run of DoLayout that moves nothing.
int TAppFlowLayout::heightForWidth(int width) const { return DoLayout(QRect(0, 0, width, 0), false); }

// The largest single item sets the minimum, because each item can stand on a line of its own. The
// height that the wrapped lines really need comes from heightForWidth.
QSize TAppFlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : FItems)
    if (!item->isEmpty())
      size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TAppFlowLayout::sizeHint() const {
  // One row of everything.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty())
      continue;
    const QSize hint = item->sizeHint();
    width += hint.width();
    height = std::max(height, hint.height());
    ++shown;
  }
  // Gaps stand between items only: three items have two.
  if (shown > 1)
    width += (shown - 1) * std::max(0, spacing());
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TAppFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

// Breaks the items into lines and returns the height they need, margins included; items are moved
// only when apply is set. Measuring and placing share this code so that the two agree. In a width
// of 300 with a gap of 8, items of 120, 100 and 90 use 120, then 228, then 326, so the third
// starts a new line.
int TAppFlowLayout::DoLayout(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  const int gap = std::max(0, spacing());
  std::vector<QLayoutItem*> shown;
  for (QLayoutItem* item : FItems)
    if (!item->isEmpty())
      shown.push_back(item);
  int y = area.y();
  std::size_t first = 0;
  while (first < shown.size()) {
    // The items of one line: as many as fit, at least one.
    std::size_t end = first;
    int used = 0;
    int lineHeight = 0;
    int stretching = 0;
    while (end < shown.size()) {
      const QSize hint = shown[end]->sizeHint();
      const int next = used + (end > first ? gap : 0) + hint.width();
      // The first item of a line is accepted even if it is too wide; otherwise the outer loop
      // would make no progress.
      if (end > first && next > area.width())
        break;
      used = next;
      lineHeight = std::max(lineHeight, hint.height());
      stretching += Stretches(shown[end]) ? 1 : 0;
      ++end;
    }
    // The line's free width goes to the items that take the free width, as
    // in a row that does not wrap; each item stands in the line's middle.
    int free = std::max(0, area.width() - used);
    int x = area.x();
    for (std::size_t i = first; i < end; ++i) {
      QLayoutItem* item = shown[i];
      QSize size = item->sizeHint();
      if (stretching > 0 && Stretches(item)) {
        // Dividing what is left by the items still to come loses no pixel: 10 px over three items
        // gives 3, 3 and 4. What an item cannot take because of its maximum width stays in free
        // for the following ones.
        const int share = free / stretching--;
        // The inner maximum keeps an item whose size hint exceeds its maximum from being made
        // narrower here.
        const int grown = std::min(size.width() + share, std::max(size.width(), item->maximumSize().width()));
        free -= grown - size.width();
        size.setWidth(grown);
      }
      if (apply)
        item->setGeometry(QRect(QPoint(x, y + (lineHeight - size.height()) / 2), size));
      x += size.width() + gap;
    }
    y += lineHeight + (end < shown.size() ? gap : 0);
    first = end;
  }
  // y already contains the top margin, so only the bottom one is missing.
  return y - rect.y() + m.bottom();
}

void TAppFlowLayout::SetStretch(int index, bool stretch) {
  if (QLayoutItem* item = itemAt(index))
    FStretching[item] = stretch;
}

// An item stretches when SetStretch marked it or when its widget's size policy has a horizontal
// stretch factor.
bool TAppFlowLayout::Stretches(QLayoutItem* item) const {
  if (const auto it = FStretching.find(item); it != FStretching.end() && it->second)
    return true;
  return item->widget() && item->widget()->sizePolicy().horizontalStretch() > 0;
}

// ---------------------------------------------------------------------------

TAppLayoutControl::TAppLayoutControl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("lcMain"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(LayoutControlOffset, LayoutControlOffset, LayoutControlOffset, LayoutControlOffset);
  box->setSpacing(0);
  FRoot = new TAppLayoutGroup(this, ldVertical);
  FRoot->setObjectName(QStringLiteral("grpRoot"));
  FRoot->SetAlignHorz(ahClient);
  FRoot->SetAlignVert(avClient);
  // The root is a plain container. It has no parent group, which is where the walks up the tree
  // end.
  FRoot->SetHidden(true);
  FRoot->SetShowBorder(false);
  box->addWidget(FRoot, 1);
}

// Delivers waiting layout requests now instead of in the event loop. The fixed number of rounds
// lets requests climb several levels and still ends if layouts keep asking.
void SettleLayouts() {
  // Each layout that runs may ask for the one above it to run too.
  for (int round = 0; round < 8; ++round)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

QSize TAppLayoutControl::OccupiedSize() const {
  // Needed first, since hints measured with requests still waiting could be out of date.
  SettleLayouts();
  QLayout* box = layout();
  if (!box)
    return {};
  box->activate();
  QSize size = box->totalSizeHint();
  // Wrapped rows need more height when narrow, so the height is asked for the greater of the
  // present and the preferred width.
  if (box->hasHeightForWidth())
    size.setHeight(box->totalHeightForWidth(std::max(width(), size.width())));
  return size;
}

// ---------------------------------------------------------------------------

TAppLayoutItem* FindLayoutItem(const QWidget* control) {
  if (!control)
    return nullptr;
  // A control without the property gives a null object, and the cast then returns null too.
  // Deleted items are not found, because their destructor clears the property.
  return qobject_cast<TAppLayoutItem*>(control->property(ItemProperty).value<QObject*>());
}

// The caption gets the same hint, so it also appears when the mouse rests on the label. The
// control must not be null.
void SetControlHint(QWidget* control, const QString& hint) {
  control->setToolTip(hint);
  if (TAppLayoutItem* item = FindLayoutItem(control))
    if (QLabel* caption = item->CaptionLabel())
      caption->setToolTip(hint);
}

TAppLayoutGroup* ParentLayoutGroup(const QWidget* widget) {
  if (TAppLayoutItem* item = FindLayoutItem(widget))
    return item->ParentGroup();
  if (auto* group = qobject_cast<const TAppLayoutGroup*>(widget))
    return group->ParentGroup();
  return nullptr;
}

// Shortens the longest wishes first, down to their least width, until the sum fits. Wishes of 100
// (least 80) and 60 (least 30) in a room of 120 are 40 too wide: the first gives 20, the second
// the other 20, and the result is 80 and 40. If even the least widths do not fit, the sum stays
// above the room.
std::vector<int> ShareRoomLongestFirst(const std::vector<TAppRoomWant>& wants, int room) {
  std::vector<int> widths;
  int excess = -room;
  for (const TAppRoomWant& want : wants) {
    widths.push_back(std::max(want.Whole, want.Least));
    excess += widths.back();
  }
  // Indices are sorted and not the wishes, so the result keeps the caller's order. The sort is
  // stable: of two equally long wishes the earlier gives way first.
  std::vector<std::size_t> order(wants.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&wants](std::size_t a, std::size_t b) { return wants[a].Whole > wants[b].Whole; });
  for (std::size_t i : order) {
    if (excess <= 0)
      break;
    const int given = std::min(excess, widths[i] - wants[i].Least);
    widths[i] -= given;
    excess -= given;
  }
  return widths;
}

// A row that does not grow would stop the free height on its way down, so the groups above the
// element become client rows as well. The loop ends before the root, which has no parent group and
// keeps its own alignment.
void StretchToRoot(TAppLayoutElement* element) {
  for (TAppLayoutElement* e = element; e && e->ParentGroup(); e = e->ParentGroup())
    e->SetAlignVert(avClient);
}
