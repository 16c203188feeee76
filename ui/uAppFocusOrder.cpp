/*
 * Puts a window's Tab stops into reading order and moves the focus along them. The place of a
 * widget is a key: its ancestors' indexes among their siblings, outermost first, and then its own,
 * so comparing keys reads one part whole before the next. ReadingOrderStops collects and sorts the
 * stops afresh at each call, and the functions that pick a stop start from its list, so nothing is
 * kept between calls and a changed layout counts at once. FocusStop then gives the focus to the
 * stop picked.
 */
#include "uAppFocusOrder.h"

#include "uAppWindowServices.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// The layouts' own overlap of neighbours.
constexpr int Slack = 2;

using TReadingKey = std::vector<int>;

// The children of APart in reading order: the shown ones and AAlso (on the
// way to a control that is hidden now).
class TReadingOrder {
public:
  // The third control of a window's second part gets the key {1, 2}. AWindow must be an ancestor
  // of AWidget: otherwise the climb ends at a widget without a parent, whose siblings cannot be
  // asked for. AWindow itself gets an empty key, which sorts before the others.
  TReadingKey KeyOf(const QWidget* AWidget, const QWidget* AWindow) {
    std::vector<const QWidget*> chain;
    for (const QWidget* w = AWidget; w && w != AWindow; w = w->parentWidget())
      chain.push_back(w);
    TReadingKey key;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const QList<const QWidget*>& order = Children((*it)->parentWidget(), *it);
      key.push_back(static_cast<int>(order.indexOf(*it)));
    }
    return key;
  }

private:
  // A cached list serves only while it holds AAlso; otherwise it is built again with that hidden
  // child in it and replaces the old one. The reference returned lasts until the next insertion
  // into the hash, so KeyOf takes its index before it asks for another list.
  const QList<const QWidget*>& Children(const QWidget* AParent, const QWidget* AAlso) {
    const auto found = FShown.constFind(AParent);
    if (found != FShown.constEnd() && found->contains(AAlso))
      return *found;
    QList<const QWidget*> children;
    for (const QObject* object : AParent->children()) {
      const auto* w = qobject_cast<const QWidget*>(object);
      if (w && !w->isWindow() && (!w->isHidden() || w == AAlso))
        children << w;
    }
    // The pages of a stack lie at the same place, so their geometry says nothing of their order;
    // the page index does.
    if (const auto* stack = qobject_cast<const QStackedWidget*>(AParent)) {
      std::stable_sort(children.begin(), children.end(), [stack](const QWidget* a, const QWidget* b) {
        return stack->indexOf(const_cast<QWidget*>(a)) < stack->indexOf(const_cast<QWidget*>(b));
      });
    } else {
      std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        return a->geometry().top() < b->geometry().top();
      });
      // Rows of parts that stand beside each other, each read from the left.
      for (qsizetype first = 0; first < children.size();) {
        int bottom = children[first]->geometry().bottom();
        qsizetype end = first + 1;
        // The bottom grows with each part taken in, so a tall part draws in what starts beside it
        // further down. With a bottom of 39 a part whose top is 36 joins the row, one at 37 begins
        // the next.
        while (end < children.size() && children[end]->geometry().top() < bottom - Slack) {
          bottom = std::max(bottom, children[end]->geometry().bottom());
          ++end;
        }
        std::stable_sort(children.begin() + first, children.begin() + end,
                         [](const QWidget* a, const QWidget* b) {
                           const QRect ra = a->geometry(), rb = b->geometry();
                           if (ra.left() != rb.left())
                             return ra.left() < rb.left();
                           return ra.top() < rb.top();
                         });
        first = end;
      }
    }
    return FShown[AParent] = children;
  }

  QHash<const QWidget*, QList<const QWidget*>> FShown;
};

bool IsStop(const QWidget* AWidget, const QWidget* AWindow) {
  // A widget with a focus proxy hands the focus on, so the proxy is the stop; counting both would
  // make Tab halt twice at one place.
  if (!AWidget->isVisible() || !AWidget->isEnabled() || AWidget->focusProxy() ||
      (AWidget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
    return false;
  // The parts of a tab bar, a spin box or a combo box are theirs.
  const QWidget* parent = AWidget->parentWidget();
  if (qobject_cast<const QTabBar*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
      qobject_cast<const QComboBox*>(parent))
    return false;
  return BelongsToWindow(AWidget, AWindow);
}

} // namespace

bool IsEditingControl(const QWidget* AWidget) {
  if (!AWidget)
    return false;
  if (auto* edit = qobject_cast<const QLineEdit*>(AWidget))
    return !edit->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(edit->parentWidget());
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(AWidget))
    return !memo->isReadOnly();
  if (auto* text = qobject_cast<const QTextEdit*>(AWidget))
    return !text->isReadOnly();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(AWidget))
    return !spin->isReadOnly();
  return qobject_cast<const QComboBox*>(AWidget) || qobject_cast<const QCheckBox*>(AWidget);
}

QList<QWidget*> ReadingOrderStops(QWidget* AWindow) {
  QList<QWidget*> stops;
  if (!AWindow)
    return stops;
  for (QWidget* w : AWindow->findChildren<QWidget*>())
    if (IsStop(w, AWindow))
      stops << w;
  // One TReadingOrder serves all the stops, so their keys are indexes into the same lists and can
  // be compared.
  TReadingOrder order;
  std::vector<std::pair<TReadingKey, QWidget*>> keyed;
  keyed.reserve(static_cast<std::size_t>(stops.size()));
  for (QWidget* stop : stops)
    keyed.emplace_back(order.KeyOf(stop, AWindow), stop);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  stops.clear();
  for (const auto& [key, stop] : keyed)
    stops << stop;
  return stops;
}

QWidget* NextReadingStop(QWidget* AWindow, const QWidget* AFrom, bool ANext) {
  const QList<QWidget*> stops = ReadingOrderStops(AWindow);
  if (stops.isEmpty())
    return nullptr;
  if (!AFrom || !AWindow->isAncestorOf(AFrom))
    return ANext ? stops.first() : stops.last();
  qsizetype at = stops.indexOf(const_cast<QWidget*>(AFrom));
  if (at >= 0) {
    const qsizetype count = stops.size();
    // Going back adds count - 1 instead of taking 1 away, so the index cannot become negative:
    // from stop 0 of 4 it gives 3. A lone stop leads to itself.
    return stops[(at + (ANext ? 1 : count - 1)) % count];
  }
  // A control that is no stop now: the stops around its place.
  TReadingOrder order;
  // This key comes before those of the stops: it caches the lists with AFrom's hidden ancestors in
  // them, and the stops are then counted in the same lists.
  const TReadingKey from = order.KeyOf(AFrom, AWindow);
  at = 0;
  // Ends at the first stop behind AFrom's place. For {1, 1} among {0}, {1, 0} and {1, 2} that is
  // index 2: the next stop is {1, 2}, the one before {1, 0}.
  while (at < stops.size() && order.KeyOf(stops[at], AWindow) < from)
    ++at;
  if (ANext)
    return at < stops.size() ? stops[at] : stops.first();
  return at > 0 ? stops[at - 1] : stops.last();
}

QWidget* FirstReadingStop(QWidget* AWindow) {
  const QList<QWidget*> stops = ReadingOrderStops(AWindow);
  for (QWidget* stop : stops)
    if (IsEditingControl(stop))
      return stop;
  return stops.isEmpty() ? nullptr : stops.first();
}

void FocusStop(QWidget* AStop, bool AForward) {
  if (!AStop)
    return;
  // With these reasons a line edit selects its text, as it does when the user tabs into it.
  AStop->setFocus(AForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  for (QWidget* w = AStop->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (auto* box = qobject_cast<QScrollArea*>(w))
      box->ensureWidgetVisible(AStop);
}

bool ClickFocusedButtonOnEnter(QWidget* AWindow, QKeyEvent* AEvent) {
  const bool enter =
      (AEvent->key() == Qt::Key_Return && AEvent->modifiers() == Qt::NoModifier) ||
      (AEvent->key() == Qt::Key_Enter && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
  if (!enter || !AWindow)
    return false;
  QWidget* focused = AWindow->focusWidget();
  auto* button = qobject_cast<QAbstractButton*>(focused);
  if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) ||
      !AWindow->isAncestorOf(button) || !button->isEnabled() || !button->isVisible())
    return false;
  AEvent->accept();
  // Nothing of the button or the window is touched after the click, since its handler may close
  // the window.
  button->click();
  return true;
}
