/*
 * Sizes a window to its content within the work area of its screen and keeps it fitting when
 * content or frame changes. TAppFormFit::Fit works in a fixed order: minimum sizes of the
 * controls, layout of the tab pages, growth by the measured overflow, the window's minimum,
 * removal of spare height, a last growth. A TAppFormFitMarker, a child of the window, carries the
 * state from one fit to the next and, as its event filter, queues further fits. Sizes are either
 * client sizes or outer sizes with the frame; FrameOf is the difference between them.
 */
#include "uAppFormFit.h"

#include "uAppEditors.h"
#include "uAppLayout.h"
#include "uAppScale.h"
#include "uAppWindowServices.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>

namespace {

const char* const LabelDesignWidthProperty = "wastrixFitLabelWidth";

QList<TAppLayoutControl*> LayoutControls(QWidget* form) { return WindowWidgets<TAppLayoutControl>(form); }

// The redraw lock: a shown window is not repainted while it is measured.
class TRedrawLock {
public:
  explicit TRedrawLock(QWidget* form)
      : FForm(form && form->isVisible() && form->updatesEnabled() ? form : nullptr) {
    if (FForm)
      FForm->setUpdatesEnabled(false);
  }
  ~TRedrawLock() {
    if (FForm) {
      FForm->setUpdatesEnabled(true);
      FForm->update();
    }
  }
  TRedrawLock(const TRedrawLock&) = delete;
  TRedrawLock& operator=(const TRedrawLock&) = delete;

private:
  QPointer<QWidget> FForm;
};

// The content of a layout at a width: the size hint's width and the height
// it needs at that width.
QSize LayoutContent(QLayout* layout, int width) {
  if (!layout)
    return {};
  // Changes still pending in the layout must be worked in first, or the size hint would be that of
  // the old content.
  layout->activate();
  QSize size = layout->totalSizeHint();
  if (layout->hasHeightForWidth())
    size.setHeight(layout->totalHeightForWidth(width > 0 ? width : size.width()));
  return size;
}

// Content and Client both belong to Holder, so their difference is what the window lacks or has to
// spare, whatever lies around the holder.
struct TMeasure {
  QWidget* Holder = nullptr; // the widget whose layout holds the content
  QSize Content;
  QSize Client;
};

// The content of the window's layout control, or of the window's own layout
// for a designed window; at the natural width or at the current width.
bool MeasureContent(QWidget* form, bool natural, TMeasure& m) {
  SettleLayouts();
  QWidget* holder = TAppFormFit::FindLayout(form);
  if (!holder && form->layout())
    holder = form;
  if (!holder || !holder->layout())
    return false;
  m.Holder = holder;
  m.Client = TAppFormFit::HolderClientSize(form, holder);
  // The first measure only finds the natural width; the second gives the height at the width that
  // counts. With a natural width of 400 and a client 600 wide, `natural` measures the height at
  // 400, otherwise at 600. A client of 300 is measured at 400 too, as content is not laid out
  // narrower than its hint.
  const QSize hint = LayoutContent(holder->layout(), 0);
  m.Content =
      LayoutContent(holder->layout(), natural ? hint.width() : std::max(hint.width(), m.Client.width()));
  return true;
}

QSize FrameOf(const QWidget* form) { return WindowFrameGeometry(form).size() - form->size(); }

void SetFrameBounds(QWidget* form, const QRect& bounds) {
  if (WindowFrameGeometry(form) == bounds)
    return;
  // The bounds are outer ones while resize() takes the client size, so the frame comes off first.
  // The position is compared after the resize, with the frame as it is then.
  const QSize client = bounds.size() - FrameOf(form);
  if (client != form->size())
    form->resize(client);
  if (WindowFrameGeometry(form).topLeft() != bounds.topLeft())
    MoveWindowFrame(form, bounds.topLeft());
}

// The left edge wins when the window is too wide. In an area from 0 to 1000 a window 300 wide at
// 800 moves to 700; one 1200 wide goes to 0 and sticks out on the right.
int ClampLeft(int left, int width, const QRect& area) {
  return std::max(area.left(), std::min(left, area.left() + area.width() - width));
}

// As ClampLeft does: a window too high keeps its top edge, and so its title bar, in the area.
int ClampTop(int top, int height, const QRect& area) {
  return std::max(area.top(), std::min(top, area.top() + area.height() - height));
}

bool IsFixedSize(const QWidget* form) {
  if (form->layout() && form->layout()->sizeConstraint() == QLayout::SetFixedSize)
    return true;
  return form->minimumSize() == form->maximumSize();
}

void MakeSizeable(QWidget* form) {
  if (!form->isWindow())
    return;
  // The constraint has to go first: a layout with SetFixedSize sets the window back to its hint at
  // each pass. The equal limits it leaves behind are then opened by raising the maximum; the
  // minimum stays.
  if (QLayout* layout = form->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize)
    layout->setSizeConstraint(QLayout::SetDefaultConstraint);
  if (form->minimumSize() == form->maximumSize())
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Grids and memos are scroll areas and can use spare height. A TAppScrollBox is ruled out before
// that test, so a window with nothing else that scrolls still shrinks to its content.
bool IsStretchable(const QWidget* widget) {
  if (qobject_cast<const TAppScrollBox*>(widget))
    return false;
  return qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
}

// A control of a plain row: neither a grid, a memo, a layout control nor a
// wrapping label.
bool IsPlainRowControl(const QWidget* control) {
  if (!control)
    return false;
  if (qobject_cast<const QAbstractItemView*>(control) || qobject_cast<const QPlainTextEdit*>(control) ||
      qobject_cast<const QTextEdit*>(control) || qobject_cast<const TAppLayoutControl*>(control))
    return false;
  if (auto* label = qobject_cast<const QLabel*>(control); label && label->wordWrap())
    return false;
  return true;
}

// The window's fit marker, made with `least` as the content minimum, noting
// the frame the fitting counts with.
TAppFormFitMarker* FittingMarker(QWidget* form, const QSize& least) {
  TAppFormFitMarker* marker = TAppFormFitMarker::Find(form);
  if (!marker) {
    marker = TAppFormFitMarker::Attach(form);
    marker->MinClientWidth = least.width();
    marker->MinClientHeight = least.height();
  }
  // Noted at each fit, not only when the marker is made: CheckFrame compares with it and would
  // otherwise ask for a fit again for a frame already counted.
  marker->FittedFrame = WindowFrameMargins(form);
  return marker;
}

bool HasHorizontalAncestor(const TAppLayoutGroup* group) {
  for (const TAppLayoutGroup* g = group->ParentGroup(); g; g = g->ParentGroup())
    if (g->Direction() == ldHorizontal)
      return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------------------

TAppFormFitMarker::TAppFormFitMarker(QWidget* form) : QObject(form), FForm(form) {
  setObjectName(QStringLiteral("AppFormFitMarker"));
  // The window is the marker's parent as well as the object it watches, so the marker goes when
  // the window does.
  form->installEventFilter(this);
}

TAppFormFitMarker* TAppFormFitMarker::Find(const QWidget* form) {
  if (!form)
    return nullptr;
  for (QObject* child : form->children())
    if (auto* marker = qobject_cast<TAppFormFitMarker*>(child))
      return marker;
  return nullptr;
}

// Does not look for a marker already there, so ask Find first, as FittingMarker does: two markers
// would both answer the window's events.
TAppFormFitMarker* TAppFormFitMarker::Attach(QWidget* form) {
  return form ? new TAppFormFitMarker(form) : nullptr;
}

void TAppFormFitMarker::SetMinimum(const QSize& client) {
  QWidget* form = FForm.data();
  // The main window keeps its own least size: below its content's natural
  // size the content scrolls or wraps.
  const bool own = form && (qobject_cast<const QMainWindow*>(form) || form == AppMainWindow());
  const QSize least = own ? form->minimumSize() : client;
  MinClientWidth = least.width();
  MinClientHeight = least.height();
  if (!form || !form->isWindow() || own)
    return;
  // The window cannot be made smaller than its content, but never asks for
  // more than the work area holds, nor more than its own maximum.
  const QSize limit = (TAppFormFit::WorkArea(form).size() - FrameOf(form)).boundedTo(form->maximumSize());
  // The fields above keep the full need; only the limit given to Qt is cut. Content of 900 x 1100
  // in a work area 1040 high with 40 of frame gives a minimum of 900 x 1000. The last step keeps a
  // negative size from Qt.
  const QSize wanted = client.boundedTo(limit).expandedTo(QSize(0, 0));
  if (Held) {
    // A held window stays held, as high as its content now needs, about its
    // centre.
    const QSize size(std::max(form->width(), wanted.width()), wanted.height());
    if (form->minimumSize() == size && form->maximumSize() == size)
      return;
    // Taken before the limits change, because Qt resizes a window from its top left corner and the
    // centre would be lost.
    const QPoint centre = WindowFrameGeometry(form).center();
    // The maximum is first made large enough for the old and the new minimum, then the minimum is
    // set, then the maximum comes down, so the minimum never lies above the maximum on the way.
    form->setMaximumSize(size.expandedTo(form->minimumSize()));
    form->setMinimumSize(size);
    form->setMaximumSize(size);
    if (form->isVisible()) {
      QRect bounds = WindowFrameGeometry(form);
      bounds.moveCenter(centre);
      MoveWindowFrame(form, TAppFormFit::ClampInto(bounds, TAppFormFit::WorkArea(form)).topLeft());
    }
    return;
  }
  if (form->minimumSize() != wanted)
    form->setMinimumSize(wanted);
}

// The frame is added at the time of the call, so the answer follows a frame that came later. It
// can exceed the work area, since the stored client size is not cut to it.
QSize TAppFormFitMarker::MinWindowSize() const {
  if (!FForm)
    return {};
  return QSize(MinClientWidth, MinClientHeight) + FrameOf(FForm);
}

void TAppFormFitMarker::CheckFrame() {
  QWidget* form = FForm.data();
  if (!form || !form->isVisible() || !form->isWindow() || FFrameQueued)
    return;
  // Only the frame the window system reports counts here, not an estimate.
  const QRect outer = form->frameGeometry();
  if (outer == form->geometry())
    return;
  const QMargins frame = WindowFrameMargins(form);
  if (frame == FittedFrame)
    return;
  // Noted before the queued fit runs, so the moves and paints that arrive until then find the
  // frame known and queue nothing more.
  FittedFrame = frame;
  FFrameQueued = true;
  QueueCall(this, [this] {
    FFrameQueued = false;
    if (QWidget* shown = FForm.data(); shown && shown->isVisible())
      TAppFormFit::Fit(shown);
  });
}

bool TAppFormFitMarker::eventFilter(QObject* watched, QEvent* event) {
  // The window system frames a window after it is shown: it is fitted again
  // with the frame it got.
  if (watched == FForm) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::Paint: CheckFrame(); break;
    default: break;
    }
  }
  // The content changed size: refit once the pending layout work is done.
  if (watched == FForm && event->type() == QEvent::LayoutRequest && !FQueued) {
    FQueued = true;
    QueueCall(this, [this] {
      // Released before the work, so that a layout request raised by the fit below can queue
      // another round; GrownContent is what ends the rounds.
      FQueued = false;
      QWidget* form = FForm.data();
      if (!form || !form->isVisible() || !form->isWindow() || form->parentWidget() ||
          form->windowState() != Qt::WindowNoState || TAppFormFit::IsDialogWindow(form))
        return;
      TMeasure m;
      // Content that was already fitted at this size is not fitted again. Without this test,
      // content too large for the screen would ask for a fit after each layout pass.
      if (!MeasureContent(form, false, m) || m.Content == GrownContent)
        return;
      const QRect work = TAppFormFit::WorkArea(form);
      const QSize window = WindowFrameGeometry(form).size();
      // A side counts only while the window can still grow there: a window as high as the work
      // area is not fitted again for content that is too high.
      const bool wider = m.Content.width() > m.Client.width() && window.width() < work.width();
      const bool taller = m.Content.height() > m.Client.height() && window.height() < work.height();
      if (!wider && !taller) {
        // Content that grew within the window still raises its minimum.
        const QSize minimum = TAppFormFit::ContentMinimum(form);
        if (minimum.width() > 0 && minimum.height() > 0)
          SetMinimum(minimum);
        return;
      }
      TAppFormFit::Fit(form);
      if (MeasureContent(form, false, m))
        GrownContent = m.Content;
    });
  }
  // The filter only looks on; the window still gets each of its events.
  return false;
}

// ---------------------------------------------------------------------------

void TAppFormFit::Install() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  // The first fit also serves a window that is not visible yet. The queued one counts what has
  // changed by the time it runs, and does nothing if the window is not visible then.
  WindowFitHook = [](QWidget* form) {
    Fit(form);
    QueueFit(form);
  };
  WindowHoldHook = [](QWidget* form) { Hold(form); };
}

void TAppFormFit::Hold(QWidget* form) {
  // A window without a marker has not been fitted and is left alone; a null form ends here too,
  // since Find gives null for it.
  TAppFormFitMarker* marker = TAppFormFitMarker::Find(form);
  if (!marker || !form->isWindow() || form->windowState() != Qt::WindowNoState || IsDialogWindow(form) ||
      qobject_cast<const QMainWindow*>(form) || form == AppMainWindow())
    return;
  marker->Held = !HasStretchableContent(form);
  if (!marker->Held) {
    MakeSizeable(form);
    return;
  }
  const QSize size = form->size();
  const bool wasHeld = form->minimumSize() == size && form->maximumSize() == size;
  // A window manager takes a window shown already as one that cannot be
  // resized only at its next reconfiguration: the size changes once with the
  // new limits, and back.
  if (!wasHeld && form->testAttribute(Qt::WA_Mapped)) {
    // A window of 400 x 300 goes to 400 x 301 and back. The maximum rises before the minimum here,
    // and below the minimum falls before the maximum, so the two never cross.
    const QSize nudged = size + QSize(0, 1);
    form->setMaximumSize(nudged);
    form->setMinimumSize(nudged);
  }
  form->setMinimumSize(size);
  form->setMaximumSize(size);
}

QSize TAppFormFit::HolderClientSize(const QWidget* form, const QWidget* holder) {
  if (!form || !holder)
    return {};
  // A layout control that fills the window through the window's own layout
  // has the window's client area less that layout's margins, even before
  // the layout ran.
  QLayout* own = form->layout();
  // This holds only for the single item of the layout; a control beside others reports its own
  // size. A window of 600 x 400 with margins of 9 gives 582 x 382.
  if (holder != form && own && own->indexOf(const_cast<QWidget*>(holder)) >= 0 && own->count() == 1) {
    const QMargins m = own->contentsMargins();
    return form->size() - QSize(m.left() + m.right(), m.top() + m.bottom());
  }
  if (holder == form)
    return form->size();
  return holder->size();
}

QRect TAppFormFit::WorkArea(const QWidget* form) {
  QScreen* screen = nullptr;
  if (form) {
    // The screen under the window's centre decides for a window lying across two. When the centre
    // is on no screen, Qt's screen for the window is taken, then the primary one, and without any
    // screen a fixed rectangle.
    screen = QGuiApplication::screenAt(WindowFrameGeometry(form).center());
    if (!screen)
      screen = form->screen();
  }
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

int TAppFormFit::WrappingLabelWidth(int originalWidth, int scale) {
  const int minimum = scale * FitWrapLabelMinWidth / 100;
  const int maximum = scale * FitWrapLabelMaxWidth / 100;
  int width = originalWidth;
  // Only a width below a sixth of the minimum counts as none at all. With a scaled minimum of 240
  // and maximum of 600, 30 becomes 240, 50 stays 50 and 900 becomes 600.
  if (width < minimum / 6)
    width = minimum;
  return std::min(width, maximum);
}

QRect TAppFormFit::ClampInto(const QRect& rect, const QRect& area) {
  // The size is cut before the position is clamped, so the result lies wholly in the area. In 1000
  // x 800 at 0, 0 a window of 300 x 900 at 900, 100 becomes 300 x 800 at 700, 0.
  const int width = std::min(rect.width(), area.width());
  const int height = std::min(rect.height(), area.height());
  return QRect(ClampLeft(rect.left(), width, area), ClampTop(rect.top(), height, area), width, height);
}

TAppLayoutControl* TAppFormFit::FindLayout(const QWidget* form) {
  if (!form)
    return nullptr;
  TAppLayoutControl* first = nullptr;
  for (QObject* child : form->children()) {
    auto* control = qobject_cast<TAppLayoutControl*>(child);
    if (!control)
      continue;
    // A control of this name wins wherever it stands among the children; without it the first
    // layout control is taken. Only direct children are looked at.
    if (control->objectName() == QStringLiteral("lcMain"))
      return control;
    if (!first)
      first = control;
  }
  return first;
}

QSize TAppFormFit::MinimumWindowSize(const QWidget* form) {
  const TAppFormFitMarker* marker = TAppFormFitMarker::Find(form);
  return marker ? marker->MinWindowSize() : QSize(0, 0);
}

bool TAppFormFit::HasStretchableContent(const QWidget* control) {
  if (!control)
    return false;
  // The main window counts as stretchable whatever it holds, so Fit does not take away its spare
  // height.
  if (qobject_cast<const QMainWindow*>(control) || (control == AppMainWindow()))
    return true;
  const QList<QWidget*> all = control->findChildren<QWidget*>();
  // Hidden widgets count too, so a grid on a tab page not selected now also keeps the window from
  // being held.
  for (const QWidget* w : all)
    if (IsStretchable(w) && BelongsToWindow(w, control))
      return true;
  return false;
}

bool TAppFormFit::IsSizeable(const QWidget* form) { return form && !IsFixedSize(form); }

bool TAppFormFit::IsDialogWindow(const QWidget* control) {
  // The class name itself is compared, so a derived class with its own meta object does not match,
  // and renaming the class would end the match without a compile error.
  return control && QLatin1String(control->metaObject()->className()) == QLatin1String("TfrmAppDialog");
}

QSize TAppFormFit::ContentOverflow(QWidget* form) {
  TMeasure m;
  if (!form || !MeasureContent(form, false, m))
    return QSize(0, 0);
  // Each side stands alone: content of 500 x 420 in a client of 480 x 440 overflows by 20 x 0, and
  // the spare height does not show.
  return QSize(std::max(0, m.Content.width() - m.Client.width()),
               std::max(0, m.Content.height() - m.Client.height()));
}

QSize TAppFormFit::ContentMinimum(QWidget* form) {
  TMeasure m;
  if (!form)
    return QSize(0, 0);
  TRedrawLock lock(form);
  if (!MeasureContent(form, true, m) || m.Content.width() < 1 || m.Content.height() < 1)
    return QSize(0, 0);
  // What lies around the holder is kept: a window of 600 x 400 with a client of 582 x 382 and
  // content of 500 x 300 needs 518 x 318. A result of 0 x 0 means that nothing could be measured,
  // and callers must test for it.
  return form->size() + m.Content - m.Client;
}

void TAppFormFit::LayoutAllTabs(QWidget* form) {
  if (!form)
    return;
  TRedrawLock lock(form);
  for (TAppLayoutControl* control : LayoutControls(form)) {
    std::vector<TAppLayoutGroup*> groups = control->Root()->AllGroups();
    for (TAppLayoutGroup* group : groups) {
      QTabWidget* tabs = group->Tabs();
      if (!tabs || tabs->count() < 2)
        continue;
      // The walk through the pages is no choice of the user's: code listening to the tab host must
      // not hear of it. The page selected before comes back at the end.
      const QSignalBlocker blocker(tabs);
      const int selected = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        if (QWidget* page = tabs->widget(i); page && page->layout())
          page->layout()->activate();
      }
      tabs->setCurrentIndex(selected);
    }
  }
}

void TAppFormFit::QueueFit(QWidget* form) {
  if (!form)
    return;
  // The window may be deleted before the queued call runs; the guarded pointer is null then.
  QPointer<QWidget> alive(form);
  QueueCall(form, [alive] {
    if (alive && alive->isVisible())
      Fit(alive.data());
  });
}

// The minimums set here enter all later measurements, so Fit calls this first. They are mostly
// raised only where too small, so a repeated fit at the same scale changes nothing.
void TAppFormFit::MeasureControls(QWidget* form) {
  const int scale = WindowScale();
  for (QCheckBox* check : WindowWidgets<QCheckBox>(form)) {
    if (check->text().isEmpty())
      continue;
    const int needed = QFontMetrics(check->font()).horizontalAdvance(StripAccelerator(check->text())) +
                       scale * FitCheckBoxExtra / 100;
    if (check->minimumWidth() < needed)
      check->setMinimumWidth(needed);
  }
  for (QPushButton* button : WindowWidgets<QPushButton>(form)) {
    if (button->text().isEmpty())
      continue;
    const int needed = button->sizeHint().width();
    if (button->maximumWidth() < needed)
      button->setMaximumWidth(needed);
    if (button->minimumWidth() < needed && button->minimumWidth() == button->maximumWidth())
      button->setMinimumWidth(needed);
  }
  for (QLabel* label : WindowWidgets<QLabel>(form)) {
    if (!label->wordWrap())
      continue;
    if (auto* own = qobject_cast<TAppLabel*>(label); own && own->Elides())
      continue;
    // The design width is taken once, at 100 %, so refits do not drift.
    QVariant stored = label->property(LabelDesignWidthProperty);
    if (!stored.isValid()) {
      // Kept at 100 % and scaled again at each fit: a hint of 300 at a scale of 150 is stored as
      // 200 and gives 200 at a scale of 100.
      stored = MulDiv(label->sizeHint().width(), 100, scale);
      label->setProperty(LabelDesignWidthProperty, stored);
    }
    const int width = WrappingLabelWidth(MulDiv(stored.toInt(), scale, 100), scale);
    const int maximum = scale * FitWrapLabelMaxWidth / 100;
    if (label->minimumWidth() < width || label->minimumWidth() > maximum)
      label->setMinimumWidth(width);
  }
  for (QTableView* grid : WindowWidgets<QTableView>(form)) {
    QHeaderView* header = grid->horizontalHeader();
    const int headerHeight = header && !header->isHidden() ? header->sizeHint().height() : 0;
    const int rows = FitGridRows * grid->verticalHeader()->defaultSectionSize();
    // A header of 24, rows worth 100 together and a frame of 1 on each side ask for 126. A hidden
    // header adds nothing.
    const int height = headerHeight + rows + 2 * grid->frameWidth();
    if (height > 0 && grid->minimumHeight() < height)
      grid->setMinimumHeight(height);
  }
}

void TAppFormFit::WrapPlainRows(QWidget* form) {
  for (TAppLayoutControl* control : LayoutControls(form)) {
    for (TAppLayoutGroup* group : control->Root()->AllGroups()) {
      // Only a row whose wrap mode is still the parent's is taken, so one set otherwise is left
      // alone and a second call finds nothing to do in rows it has wrapped.
      if (group->Direction() != ldHorizontal || group->Count() < 2 || group->WrapMode() != wmParentManaged ||
          HasHorizontalAncestor(group))
        continue;
      bool plain = true;
      for (int i = 0; i < group->Count() && plain; ++i) {
        TAppLayoutElement* e = group->Element(i);
        // The test for a group must come first: the cast to an item is valid only for an element
        // that is none.
        plain = !e->IsGroup() && IsPlainRowControl(static_cast<TAppLayoutItem*>(e)->Control());
      }
      if (!plain)
        continue;
      group->SetWrapMode(wmImmediateChildren);
      for (TAppLayoutGroup* g = group->ParentGroup(); g; g = g->ParentGroup())
        if (g->Direction() == ldTabbed && g->Hidden()) {
          g->SetShowCaption(false);
          g->SetShowBorder(false);
          g->SetHidden(false);
        }
    }
  }
}

void TAppFormFit::Fit(QWidget* form) {
  if (!form || form->testAttribute(Qt::WA_DontShowOnScreen))
    return;
  MeasureControls(form);
  if (!form->isWindow()) {
    // A window docked into a tab: its rows wrap instead.
    if (FindScaleMarker(form))
      WrapPlainRows(form);
    return;
  }
  if (form->windowState() & Qt::WindowMinimized)
    return;
  const QRect work = WorkArea(form);
  if (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    FittingMarker(form, form->minimumSize());
    // A maximised window keeps its size; only minimums larger than the screen can hold are
    // lowered.
    const QSize limit = work.size() - FrameOf(form);
    if (form->minimumWidth() > limit.width())
      form->setMinimumWidth(limit.width());
    if (form->minimumHeight() > limit.height())
      form->setMinimumHeight(limit.height());
    // The rectangle the window returns to when restored lies in the work area.
    const QRect normal = form->normalGeometry();
    if (form->isVisible() && normal.isValid() && !normal.isEmpty()) {
      const QMargins margins = WindowFrameMargins(form);
      // The normal geometry has no frame, so the frame is added for the clamping and taken off
      // again. With margins of 5 and 30 on top, a window at -20, 0 in a work area from 0, 0 ends
      // at 5, 30.
      const QRect wanted = ClampInto(normal + margins, work) - margins;
      if (wanted != normal) {
        const Qt::WindowStates state = form->windowState();
        // The rectangle can only be set while the window is in its normal state, so it leaves the
        // maximised state for a moment and then gets its old state back.
        form->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        form->setGeometry(wanted);
        form->setWindowState(state);
      }
    }
    return;
  }
  const bool dialog = IsDialogWindow(form);
  if (!dialog)
    MakeSizeable(form);
  // A held window is let go of while it is fitted, and held again after.
  TAppFormFitMarker* held = TAppFormFitMarker::Find(form);
  const bool wasHeld = held && held->Held;
  if (wasHeld) {
    // With Held still set, SetMinimum below would pin the window again in the middle of the fit.
    // The old minimum is the held size and would keep the window from shrinking.
    held->Held = false;
    form->setMinimumSize(0, 0);
  }
  LayoutAllTabs(form);

  // Growth to the content, within the work area.
  QSize overflow = ContentOverflow(form);
  QRect bounds = WindowFrameGeometry(form);
  const QSize frame = FrameOf(form);
  // The outer size the content would need if the screen had no end: a window 500 wide with an
  // overflow of 40 needs 540. The comparisons with the work area rest on it.
  const int fullWidth = bounds.width() + overflow.width();
  const int fullHeight = bounds.height() + overflow.height();
  // Content wider than the screen: its plain rows flow onto further lines,
  // as in a tab, instead of the body scrolling sideways.
  if (fullWidth > work.width())
    WrapPlainRows(form);
  int width = std::min(fullWidth, work.width());
  int height = std::min(fullHeight, work.height());
  if (fullWidth > work.width() || fullHeight > work.height()) {
    MakeSizeable(form);
    // A minimum above the work area would keep Qt from giving the window the smaller size chosen
    // here. A maximum the window has of its own still counts, with the frame added because width
    // and height are outer sizes.
    const QSize limit = work.size() - frame;
    if (form->minimumWidth() > limit.width())
      form->setMinimumWidth(limit.width());
    if (form->minimumHeight() > limit.height())
      form->setMinimumHeight(limit.height());
    if (form->maximumWidth() < QWIDGETSIZE_MAX)
      width = std::min(width, form->maximumWidth() + frame.width());
    if (form->maximumHeight() < QWIDGETSIZE_MAX)
      height = std::min(height, form->maximumHeight() + frame.height());
  }
  const QPoint centre = bounds.center();
  // A side that does not change keeps its edge, since rounding would move it: a window at 100 with
  // a width of 400 has its centre at 299, and 299 - 200 gives 99.
  int left = width == bounds.width() ? bounds.left() : centre.x() - width / 2;
  int top = height == bounds.height() ? bounds.top() : centre.y() - height / 2;
  left = ClampLeft(left, width, work);
  top = ClampTop(top, height, work);
  SetFrameBounds(form, QRect(left, top, width, height));

  TAppFormFitMarker* marker = FittingMarker(form, form->size());

  // The whole content stays visible.
  const QSize minimum = ContentMinimum(form);
  if (minimum.width() > 0 && minimum.height() > 0) {
    // The minimum is measured at the natural width, where wrapped text can stand higher than at
    // the present one, so a window without overflow can still be too low for it.
    if (form->width() < minimum.width() || form->height() < minimum.height()) {
      bounds = WindowFrameGeometry(form);
      const QPoint c = bounds.center();
      const int w = std::min(bounds.width() + std::max(0, minimum.width() - form->width()), work.width());
      const int h = std::min(bounds.height() + std::max(0, minimum.height() - form->height()), work.height());
      SetFrameBounds(form, QRect(ClampLeft(c.x() - w / 2, w, work), ClampTop(c.y() - h / 2, h, work), w, h));
    }
    // Set after the growth about the centre: Qt would grow a window below
    // its new minimum from the top left corner.
    marker->SetMinimum(minimum);
  }

  // Nothing can use the spare height: the window shrinks to its content.
  if (minimum.height() > 0 && form->height() > minimum.height() && !HasStretchableContent(form)) {
    bounds = WindowFrameGeometry(form);
    // Only the height shrinks. With a client 500 high, a minimum of 420 and an outer height of 530
    // the window becomes 450 high and its top moves down by 40, which keeps the centre.
    const int h = bounds.height() - (form->height() - minimum.height());
    const int t = ClampTop(bounds.top() + (bounds.height() - h) / 2, h, work);
    SetFrameBounds(form, QRect(bounds.left(), t, bounds.width(), h));
  }

  // Last growth for what still does not fit.
  overflow = ContentOverflow(form);
  bounds = WindowFrameGeometry(form);
  if (overflow.height() > 0 && bounds.height() < work.height()) {
    const int h = std::min(bounds.height() + overflow.height(), work.height());
    const int t = ClampTop(bounds.top() - (h - bounds.height()) / 2, h, work);
    SetFrameBounds(form, QRect(bounds.left(), t, bounds.width(), h));
  }
  if (wasHeld)
    Hold(form);
}
