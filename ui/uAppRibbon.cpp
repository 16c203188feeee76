#include "uAppRibbon.h"

#include "uAppLayout.h"
#include "uAppWindowServices.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr int LargeIcon = 32;
constexpr int SmallIcon = 16;
constexpr int SmallRows = 3;

// A ribbon tab's page: as high as its tab asks now. Qt's scroll area keeps
// the hint it first read, so the ribbon stayed as high as at the scale it
// was first laid out at.
class TAppRibbonPage : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    QSize size = QScrollArea::sizeHint();
    if (const QWidget* tab = widget())
      size.setHeight(tab->sizeHint().height() + 2 * frameWidth());
    return size;
  }
};

} // namespace

TAppRibbonButton::TAppRibbonButton(QAction* action, TAppRibbonButtonSize size, QWidget* parent)
    : QToolButton(parent), FSize(size) {
  setAutoRaise(true);
  setDefaultAction(action);
  setFocusPolicy(Qt::NoFocus);
  if (size == TAppRibbonButtonSize::Large) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(LargeIcon, LargeIcon));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  } else {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(SmallIcon, SmallIcon));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  connect(action, &QAction::changed, this, [this] {
    SyncVisibility();
    SyncCaption();
  });
  SyncVisibility();
  SyncCaption();
}

QString RibbonLargeCaption(const QString& caption, const QFontMetrics& metrics) {
  const QString text = StripAccelerator(caption).simplified();
  QString best = text;
  int bestWidth = metrics.horizontalAdvance(text);
  for (qsizetype i = text.indexOf(QLatin1Char(' ')); i > 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
    const QString first = text.left(i);
    const QString second = text.mid(i + 1);
    const int width = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
    if (width < bestWidth) {
      bestWidth = width;
      best = first + QLatin1Char('\n') + second;
    }
  }
  return best;
}

void TAppRibbonButton::SyncCaption() {
  QAction* action = defaultAction();
  if (FSize != TAppRibbonButtonSize::Large || !action)
    return;
  const QString caption = RibbonLargeCaption(action->text(), fontMetrics());
  if (text() != caption)
    setText(caption);
}

QSize TAppRibbonButton::sizeHint() const {
  QSize size = QToolButton::sizeHint();
  if (FSize != TAppRibbonButtonSize::Large)
    return size;
  int widest = iconSize().width();
  for (const QString& line : text().split(QLatin1Char('\n')))
    widest = std::max(widest, fontMetrics().horizontalAdvance(line));
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  size.setWidth(std::min(size.width(), widest + 2 * frame + 4));
  return size;
}

void TAppRibbonButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  // The break follows the widths of the scaled font.
  if (event->type() == QEvent::FontChange)
    SyncCaption();
}

void TAppRibbonButton::SyncVisibility() {
  QAction* action = defaultAction();
  const bool visible = action && action->isVisible();
  if (isHidden() == visible)
    setVisible(visible);
}

TAppRibbonGroup::TAppRibbonGroup(const QString& caption, QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Plain);
  auto* outer = new QVBoxLayout(this);
  // Close margins and gaps, as ribbons have them: at 150 % every group of a
  // tab fits a 1400 px wide screen.
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);
  FButtons = new QHBoxLayout;
  FButtons->setContentsMargins(0, 0, 0, 0);
  FButtons->setSpacing(2);
  outer->addLayout(FButtons, 1);
  FCaption = new QLabel(caption, this);
  FCaption->setAlignment(Qt::AlignCenter);
  FCaption->setObjectName(QStringLiteral("lblGroupCaption"));
  outer->addWidget(FCaption);
}

QString TAppRibbonGroup::Caption() const { return FCaption->text(); }

QAction* TAppRibbonGroup::AddButton(const QString& caption, const QString& hint, TAppIcon icon,
                                    std::function<void()> onClick, TAppRibbonButtonSize size) {
  auto* action = new QAction(caption, this);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  action->setIcon(CreateIconImage(icon));
  if (onClick)
    connect(action, &QAction::triggered, this, Guarded(std::move(onClick)));
  AddAction(action, size);
  return action;
}

QAction* TAppRibbonGroup::AddCheckButton(const QString& caption, const QString& hint,
                                         std::function<void()> onClick, TAppRibbonButtonSize size) {
  auto* action = new QAction(caption, this);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  action->setCheckable(true);
  if (onClick)
    connect(action, &QAction::triggered, this, Guarded(std::move(onClick)));
  AddAction(action, size);
  return action;
}

TAppRibbonButton* TAppRibbonGroup::AddAction(QAction* action, TAppRibbonButtonSize size) {
  auto* button = new TAppRibbonButton(action, size, this);
  if (size == TAppRibbonButtonSize::Large) {
    FSmallColumn = nullptr;
    FButtons->addWidget(button);
    return button;
  }
  if (!FSmallColumn || FSmallCount == SmallRows) {
    FSmallColumn = new QGridLayout;
    FSmallColumn->setContentsMargins(0, 0, 0, 0);
    FSmallColumn->setSpacing(0);
    FSmallColumn->setAlignment(Qt::AlignTop);
    FButtons->addLayout(FSmallColumn);
    FSmallCount = 0;
  }
  FSmallColumn->addWidget(button, FSmallCount++, 0);
  return button;
}

QList<QAction*> TAppRibbonGroup::Actions() const {
  QList<QAction*> result;
  for (TAppRibbonButton* button : findChildren<TAppRibbonButton*>(Qt::FindDirectChildrenOnly))
    if (button->defaultAction())
      result.append(button->defaultAction());
  return result;
}

TAppRibbonButton* TAppRibbonGroup::ButtonOf(const QAction* action) const {
  for (TAppRibbonButton* button : findChildren<TAppRibbonButton*>(Qt::FindDirectChildrenOnly))
    if (button->defaultAction() == action)
      return button;
  return nullptr;
}

TAppRibbonTab::TAppRibbonTab(const QString& caption, QWidget* parent) : QWidget(parent), FCaption(caption) {
  FGroups = new QHBoxLayout(this);
  FGroups->setContentsMargins(2, 2, 2, 2);
  FGroups->setSpacing(2);
  FGroups->addStretch(1);
}

TAppRibbonGroup* TAppRibbonTab::AddGroup(const QString& caption) {
  auto* group = new TAppRibbonGroup(caption, this);
  // Groups go before the closing stretch.
  FGroups->insertWidget(FGroups->count() - 1, group);
  return group;
}

QList<TAppRibbonGroup*> TAppRibbonTab::Groups() const {
  QList<TAppRibbonGroup*> result;
  for (int i = 0; i < FGroups->count(); ++i)
    if (auto* group = qobject_cast<TAppRibbonGroup*>(FGroups->itemAt(i)->widget()))
      result.append(group);
  return result;
}

TAppRibbon::TAppRibbon(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("AppRibbon"));
  setDocumentMode(true);
  setFocusPolicy(Qt::NoFocus);
  tabBar()->setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TAppRibbonTab* TAppRibbon::AddTab(const QString& caption) {
  // Each tab sits in a scroll box of its own: groups wider than the window
  // scroll sideways instead of being squeezed.
  auto* page = new TAppRibbonPage(this);
  page->setFrameShape(QFrame::NoFrame);
  page->setWidgetResizable(true);
  page->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  page->setFocusPolicy(Qt::NoFocus);
  page->viewport()->setAutoFillBackground(false);
  auto* tab = new TAppRibbonTab(caption, page);
  tab->setAutoFillBackground(false);
  page->setWidget(tab);
  // A tab's groups that grow (a new scale, a command shown) may need the
  // scroll bar's row, though the ribbon keeps its width.
  tab->installEventFilter(this);
  addTab(page, caption);
  return tab;
}

bool TAppRibbon::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && qobject_cast<TAppRibbonTab*>(watched))
    QueueScrollCheck();
  return QTabWidget::eventFilter(watched, event);
}

void TAppRibbon::QueueScrollCheck() {
  if (FCheckQueued)
    return;
  FCheckQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FCheckQueued = false;
        RunGuarded([this] { UpdateScrolls(); });
      },
      Qt::QueuedConnection);
}

void TAppRibbon::UpdateScrolls() {
  FScrolls = NeedsScrollBar();
  const int height = sizeHint().height();
  if (height != FHintHeight) {
    FHintHeight = height;
    updateGeometry();
  }
}

TAppRibbonTab* TAppRibbon::TabAt(int index) const {
  auto* page = qobject_cast<QScrollArea*>(widget(index));
  return page ? qobject_cast<TAppRibbonTab*>(page->widget()) : nullptr;
}

int TAppRibbon::IndexOfTab(const TAppRibbonTab* tab) const {
  for (int i = 0; tab && i < count(); ++i)
    if (TabAt(i) == tab)
      return i;
  return -1;
}

QList<TAppRibbonTab*> TAppRibbon::Tabs() const {
  QList<TAppRibbonTab*> result;
  for (int i = 0; i < count(); ++i)
    if (TAppRibbonTab* tab = TabAt(i))
      result.append(tab);
  return result;
}

TAppRibbonTab* TAppRibbon::FindTab(const QString& caption) const {
  for (TAppRibbonTab* tab : Tabs())
    if (tab->Caption() == caption)
      return tab;
  return nullptr;
}

TAppRibbonGroup* TAppRibbon::FindGroup(const QString& caption) const {
  for (TAppRibbonTab* tab : Tabs())
    for (TAppRibbonGroup* group : tab->Groups())
      if (group->Caption() == caption)
        return group;
  return nullptr;
}

void TAppRibbon::SetTabVisible(TAppRibbonTab* tab, bool visible) {
  const int index = IndexOfTab(tab);
  if (index >= 0 && isTabVisible(index) != visible)
    setTabVisible(index, visible);
}

bool TAppRibbon::IsTabVisible(TAppRibbonTab* tab) const {
  const int index = IndexOfTab(tab);
  return index >= 0 && isTabVisible(index);
}

void TAppRibbon::SetActiveTab(TAppRibbonTab* tab) {
  const int index = IndexOfTab(tab);
  if (index >= 0)
    setCurrentIndex(index);
}

TAppRibbonTab* TAppRibbon::ActiveTab() const { return TabAt(currentIndex()); }

bool TAppRibbon::NeedsScrollBar() const {
  // The room of a page: the ribbon's width less the page's own frame.
  const auto* page = qobject_cast<const QScrollArea*>(currentWidget());
  const int room = width() - (page ? page->frameWidth() * 2 : 0);
  for (TAppRibbonTab* tab : Tabs())
    if (tab->minimumSizeHint().width() > room)
      return true;
  return false;
}

// The ribbon is as high as its highest tab, whichever tab is shown, and a
// scroll bar's height more while the groups are wider than the ribbon.
QSize TAppRibbon::sizeHint() const {
  QSize size = QTabWidget::sizeHint();
  int pages = 0;
  int widest = 0;
  for (TAppRibbonTab* tab : Tabs()) {
    pages = std::max(pages, tab->sizeHint().height());
    widest = std::max(widest, tab->sizeHint().width());
  }
  const int bar = tabBar()->isVisibleTo(this) ? tabBar()->sizeHint().height() : 0;
  const int scroll = FScrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
  size.setHeight(std::max(size.height(), pages + bar + scroll));
  size.setWidth(std::max(size.width(), widest));
  return size;
}

QSize TAppRibbon::minimumSizeHint() const {
  const int bar = tabBar()->isVisibleTo(this) ? tabBar()->minimumSizeHint().width() : 0;
  return QSize(std::max(1, bar), sizeHint().height());
}

void TAppRibbon::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  UpdateScrolls();
}

void TAppRibbon::changeEvent(QEvent* event) {
  QTabWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    QueueScrollCheck();
}

void SetCommandVisible(QAction* action, bool visible) {
  if (!action)
    return;
  action->setVisible(visible);
  action->setEnabled(visible);
}

TAppStatusPane::TAppStatusPane(int baseWidth, QWidget* parent) : TAppLabel(parent), FBaseWidth(baseWidth) {
  SetEndEllipsis(true);
  SetTextHint(true);
  if (IsFill())
    SetMaxLines(2);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int TAppStatusPane::LinesWanted() const {
  return MaxLines() > 1 && !text().isEmpty() && TextWidth() > width() ? MaxLines() : 1;
}

int TAppStatusPane::LinesHeight() const {
  return QLabel::sizeHint().height() + (LinesWanted() - 1) * fontMetrics().lineSpacing();
}

void TAppStatusPane::resizeEvent(QResizeEvent* event) {
  TAppLabel::resizeEvent(event);
  // A new width may take the text onto a second line or back onto one.
  if (const int lines = LinesWanted(); lines != FLines) {
    FLines = lines;
    updateGeometry();
  }
}

int TAppStatusPane::TextWidth() const {
  // Rounded up, as the eliding measures it.
  const QMargins m = contentsMargins();
  return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 * margin() +
         m.left() + m.right();
}

QSize TAppStatusPane::sizeHint() const {
  const auto* bar = qobject_cast<const TAppStatusBar*>(parentWidget());
  const bool bases = !bar || bar->HasRoomForBases();
  int width = bases ? std::max(FBaseWidth, TextWidth()) : TextWidth();
  if (bar && !IsFill())
    width = std::min(width, bar->PaneRoom(this));
  return QSize(width, LinesHeight());
}

int TAppStatusPane::LeastWidth() const {
  if (IsFill() || text().size() <= LeastChars)
    return TextWidth();
  const QMargins m = contentsMargins();
  const QString shown = text().left(LeastChars).trimmed() + QChar(0x2026);
  return std::min(TextWidth(), static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(shown))) +
                                   2 * margin() + m.left() + m.right());
}

// The rest-taking pane (the tab's status) has the room first: the others
// give way down to the beginnings of their texts before it is cut.
QSize TAppStatusPane::minimumSizeHint() const {
  int least = LeastWidth();
  if (IsFill()) {
    const auto* bar = qobject_cast<const TAppStatusBar*>(parentWidget());
    least = text().isEmpty() || !bar ? 1 : std::min(TextWidth(), bar->RoomFor(this));
  }
  return QSize(std::max(1, least), std::max(QLabel::minimumSizeHint().height(), LinesHeight()));
}

TAppStatusBar::TAppStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("AppStatusBar"));
  connect(this, &QStatusBar::messageChanged, this,
          [this](const QString& message) { RunGuarded([&] { KeepPanesUnderMessage(message); }); });
}

// Qt hides the panes under a passing message (a command's hint) only where
// they are visible at that moment: a message given before the bar shows (the
// start's notice) would be drawn over them. And every new layout of the bar
// (a pane's text taking a second line, a new font, a new pane) shows them
// again beneath it. Marked as hidden on purpose, every pane the program did
// not hide itself gives way until the message goes.
void TAppStatusBar::KeepPanesUnderMessage(const QString& message) {
  if (message.isEmpty()) {
    const QList<QPointer<QLabel>> hidden = std::exchange(FUnderMessage, {});
    for (const QPointer<QLabel>& pane : hidden)
      if (pane) {
        pane->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        pane->show();
      }
    return;
  }
  // A pane the program hid itself (not Qt) stays hidden after the message.
  for (QLabel* pane : FPanes)
    if (!pane->isHidden() || !pane->testAttribute(Qt::WA_WState_ExplicitShowHide))
      GiveWayToMessage(pane);
}

void TAppStatusBar::GiveWayToMessage(QLabel* pane) {
  if (FUnderMessage.contains(pane))
    return;
  pane->hide();
  pane->setAttribute(Qt::WA_WState_ExplicitShowHide, true);
  FUnderMessage.append(pane);
}

QLabel* TAppStatusBar::AddPane(int width) {
  auto* pane = new TAppStatusPane(std::max(0, width), this);
  pane->setTextFormat(Qt::PlainText);
  addWidget(pane, width > 0 ? 0 : 1);
  FPanes.append(pane);
  // Added under a passing message, the pane comes with the others after it.
  if (!currentMessage().isEmpty())
    GiveWayToMessage(pane);
  return pane;
}

int TAppStatusBar::Spacing() const {
  // As laid out, else as the bar usually spaces them.
  int spacing = 3 + 24, shown = 0;
  for (QLabel* pane : FPanes) {
    if (pane->isHidden())
      continue;
    spacing += 6;
    shown += pane->width();
  }
  if (const int laidOut = contentsRect().width() - shown; isVisible() && laidOut >= 0 && laidOut < spacing)
    spacing = laidOut;
  return spacing;
}

int TAppStatusBar::RoomFor(const QWidget* pane) const {
  int used = 0;
  for (QLabel* other : FPanes)
    if (!other->isHidden() && other != pane)
      used += other->minimumSizeHint().width();
  return std::max(1, contentsRect().width() - Spacing() - used);
}

std::map<const QWidget*, int> TAppStatusBar::ShareRoom() const {
  // The rest-taking pane's text has the room first.
  int room = contentsRect().width() - Spacing();
  std::vector<const QWidget*> panes;
  std::vector<TAppRoomWant> wants;
  for (QLabel* pane : FPanes) {
    auto* own = qobject_cast<TAppStatusPane*>(pane);
    if (!own || own->isHidden() || own->text().isEmpty())
      continue;
    if (own->IsFill()) {
      room -= own->TextWidth();
      continue;
    }
    panes.push_back(own);
    wants.push_back({own->TextWidth(), own->LeastWidth()});
  }
  const std::vector<int> widths = ShareRoomLongestFirst(wants, room);
  std::map<const QWidget*, int> cut;
  for (std::size_t i = 0; i < panes.size(); ++i)
    if (widths[i] < wants[i].Whole)
      cut[panes[i]] = widths[i];
  return cut;
}

int TAppStatusBar::PaneRoom(const QWidget* pane) const {
  const auto found = FRooms.find(pane);
  return found == FRooms.end() ? std::numeric_limits<int>::max() : found->second;
}

QSize TAppStatusBar::minimumSizeHint() const {
  QSize size = QStatusBar::minimumSizeHint();
  for (QLabel* pane : FPanes)
    if (auto* own = qobject_cast<TAppStatusPane*>(pane); own && own->IsFill())
      size.rwidth() -= std::max(0, own->minimumSizeHint().width() - 1);
  size.setWidth(std::max(0, size.width()));
  return size;
}

bool TAppStatusBar::HasRoomForBases() const {
  // The bar's usual spacing between and around its items, and the size grip.
  int wanted = 3 + 24;
  for (QLabel* pane : FPanes) {
    if (pane->isHidden())
      continue;
    wanted += 6;
    if (auto* own = qobject_cast<TAppStatusPane*>(pane))
      wanted += own->IsFill() || own->text().isEmpty() ? (own->text().isEmpty() ? 0 : own->TextWidth())
                                                       : std::max(own->BaseWidth(), own->TextWidth());
  }
  return wanted <= contentsRect().width();
}

void TAppStatusBar::UpdateRoom() {
  const bool room = HasRoomForBases();
  std::map<const QWidget*, int> rooms = ShareRoom();
  if (room == FRoomForBases && rooms == FRooms)
    return;
  FRoomForBases = room;
  FRooms = std::move(rooms);
  for (QLabel* pane : FPanes)
    pane->updateGeometry();
}

void TAppStatusBar::Relayout() {
  FRelayoutQueued = false;
  for (QLabel* pane : FPanes)
    pane->updateGeometry();
  reformat();
  hideOrShow();
  update();
}

void TAppStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  // The room of a rest-taking pane follows the bar's width.
  for (QLabel* pane : FPanes)
    if (auto* own = qobject_cast<TAppStatusPane*>(pane); own && own->IsFill())
      own->updateGeometry();
  UpdateRoom();
}

bool TAppStatusBar::event(QEvent* event) {
  // A pane's new text may give or take the room for the base widths.
  if (event->type() == QEvent::LayoutRequest)
    RunGuarded([this] { UpdateRoom(); });
  return QStatusBar::event(event);
}

void TAppStatusBar::changeEvent(QEvent* event) {
  QStatusBar::changeEvent(event);
  // A new scale gives the panes new fonts and widths: the bar is laid out
  // again at once, not when a passing hint leaves it.
  if (event->type() == QEvent::FontChange && !FRelayoutQueued) {
    FRelayoutQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded([this] { Relayout(); }); }, Qt::QueuedConnection);
  }
}

QLabel* TAppStatusBar::Pane(int index) const {
  return index >= 0 && index < FPanes.size() ? FPanes.at(index) : nullptr;
}
