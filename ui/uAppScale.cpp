#include "uAppScale.h"

#include "uAppGrid.h"

#include "uAppSettings.h"
#include "uAppWindowServices.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QTabBar>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace {

const QString ScaleValueName = QStringLiteral("SkalaOkien");

int gScale = 100;
bool gInitialized = false;

TAppListeners& ScaleListeners() {
  static TAppListeners listeners;
  return listeners;
}

// What a window records per object: the value at 100 % and the value last
// set, per scaled quantity. A value that differs from the one last set was
// changed by the program and is taken as it stands.
enum TSlot {
  sFontPoints,
  sFontPixels,
  sMinWidth,
  sMinHeight,
  sMaxWidth,
  sMaxHeight,
  sWidth,
  sHeight,
  sIconWidth,
  sIconHeight,
  sMarginLeft,
  sMarginTop,
  sMarginRight,
  sMarginBottom,
  sSpacing,
  sSpacingHorizontal,
  sSpacingVertical,
  sRowHeight,
  sSlotCount
};

struct TEntry {
  double Base = 0;
  double Last = 0;
  bool Valid = false;
};

struct TRecord {
  QPointer<QObject> Object;
  std::array<TEntry, sSlotCount> Entries;
};

} // namespace

struct TAppScaleMarker::TRecords {
  std::unordered_map<const QObject*, TRecord> Map;

  TRecord& For(QObject* object) {
    TRecord& record = Map[object];
    if (record.Object.data() != object) {
      // A new object (possibly at the address of a destroyed one).
      record = TRecord{};
      record.Object = object;
    }
    return record;
  }

  void Purge() {
    for (auto it = Map.begin(); it != Map.end();)
      it = it->second.Object.isNull() ? Map.erase(it) : std::next(it);
  }
};

namespace {

class TScaler {
public:
  TScaler(TAppScaleMarker::TRecords& records, int from, int to) : FRecords(records), FFrom(from), FTo(to) {}

  // The value of a quantity at the target percent.
  double Target(QObject* object, TSlot slot, double current, bool integral) {
    TEntry& e = FRecords.For(object).Entries[slot];
    if (!e.Valid || e.Last != current) {
      e.Base = current * 100.0 / FFrom;
      e.Valid = true;
    }
    double value = e.Base * FTo / 100.0;
    if (integral)
      value = std::round(value);
    e.Last = value;
    return value;
  }

  int TargetInt(QObject* object, TSlot slot, int current) {
    return static_cast<int>(Target(object, slot, current, true));
  }

  void Forget(QObject* object, TSlot slot) { FRecords.For(object).Entries[slot].Valid = false; }

private:
  TAppScaleMarker::TRecords& FRecords;
  int FFrom;
  int FTo;
};

void CollectLayouts(QLayout* layout, std::vector<QLayout*>& layouts) {
  layouts.push_back(layout);
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* inner = layout->itemAt(i)->layout())
      CollectLayouts(inner, layouts);
}

// The widgets and layouts a window scales: its own, without the other windows
// among its children and without windows docked into it (each of those
// carries its own marker and scales itself).
void Collect(QWidget* widget, std::vector<QWidget*>& widgets, std::vector<QLayout*>& layouts) {
  widgets.push_back(widget);
  if (QLayout* layout = widget->layout())
    CollectLayouts(layout, layouts);
  for (QObject* child : widget->children()) {
    if (!child->isWidgetType())
      continue;
    QWidget* w = static_cast<QWidget*>(child);
    if (IsOwnWindow(w))
      continue;
    Collect(w, widgets, layouts);
  }
}

struct TFontChange {
  QWidget* Widget;
  QFont Font;
};

void Rescale(QWidget* root, TAppScaleMarker& marker, int from, int to) {
  TAppScaleMarker::TRecords& records = marker.Records();
  records.Purge();
  TScaler scaler(records, from, to);

  std::vector<QWidget*> widgets;
  std::vector<QLayout*> layouts;
  Collect(root, widgets, layouts);

  // Fonts are all read before any is set: setting a parent's font changes
  // what its children inherit. The root always gets its own font; other
  // widgets only where one was set on them, the rest inherit.
  std::vector<TFontChange> fonts;
  for (QWidget* w : widgets) {
    if (w != root && !w->testAttribute(Qt::WA_SetFont))
      continue;
    QFont font = w->font();
    if (font.pointSizeF() > 0) {
      scaler.Forget(w, sFontPixels);
      const double size = scaler.Target(w, sFontPoints, font.pointSizeF(), false);
      if (size != font.pointSizeF() || w == root) {
        font.setPointSizeF(size);
        fonts.push_back({w, font});
      }
    } else if (font.pixelSize() > 0) {
      scaler.Forget(w, sFontPoints);
      const int size = scaler.TargetInt(w, sFontPixels, font.pixelSize());
      if (size != font.pixelSize() || w == root) {
        font.setPixelSize(std::max(1, size));
        fonts.push_back({w, font});
      }
    }
  }
  for (const TFontChange& change : fonts)
    change.Widget->setFont(change.Font);
  // Qt does not always pass a new font on to a widget that inherits it
  // where the platform gives its class a font of its own (a list's column
  // header misses the first change after it was made): such a widget takes
  // its font from its parent again. Parents come before their children.
  for (QWidget* w : widgets) {
    QWidget* parent = w->parentWidget();
    if (w == root || !parent || w->testAttribute(Qt::WA_SetFont))
      continue;
    const QFont inherited = parent->font();
    const QFont own = w->font();
    if (own.pointSizeF() != inherited.pointSizeF() || own.pixelSize() != inherited.pixelSize())
      w->setFont(QFont());
  }

  for (QWidget* w : widgets) {
    const QSize min = w->minimumSize();
    const QSize newMin(scaler.TargetInt(w, sMinWidth, min.width()),
                       scaler.TargetInt(w, sMinHeight, min.height()));
    const QSize max = w->maximumSize();
    QSize newMax = max;
    // An unlimited maximum stays unlimited.
    if (max.width() < QWIDGETSIZE_MAX)
      newMax.setWidth(std::min(scaler.TargetInt(w, sMaxWidth, max.width()), QWIDGETSIZE_MAX));
    else
      scaler.Forget(w, sMaxWidth);
    if (max.height() < QWIDGETSIZE_MAX)
      newMax.setHeight(std::min(scaler.TargetInt(w, sMaxHeight, max.height()), QWIDGETSIZE_MAX));
    else
      scaler.Forget(w, sMaxHeight);
    if (newMin != min)
      w->setMinimumSize(newMin);
    if (newMax != max)
      w->setMaximumSize(newMax);

    // The columns of a list are as wide as the scale makes them.
    if (auto* grid = qobject_cast<TAppGridView*>(w))
      grid->ScaleColumnWidths(from, to);

    // The rows of a list are as high as its font and padding at the scale.
    if (auto* rows = qobject_cast<QHeaderView*>(w); rows && rows->orientation() == Qt::Vertical) {
      const int height = rows->defaultSectionSize();
      const int scaled = scaler.TargetInt(w, sRowHeight, height);
      if (scaled != height && scaled > 0)
        rows->setDefaultSectionSize(scaled);
    }

    QSize icon;
    if (auto* button = qobject_cast<QAbstractButton*>(w))
      icon = button->iconSize();
    else if (auto* view = qobject_cast<QAbstractItemView*>(w))
      icon = view->iconSize();
    else if (auto* tabs = qobject_cast<QTabBar*>(w))
      icon = tabs->iconSize();
    if (icon.isValid() && !icon.isEmpty()) {
      const QSize scaled(scaler.TargetInt(w, sIconWidth, icon.width()),
                         scaler.TargetInt(w, sIconHeight, icon.height()));
      if (scaled != icon) {
        if (auto* button = qobject_cast<QAbstractButton*>(w))
          button->setIconSize(scaled);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
          view->setIconSize(scaled);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
          tabs->setIconSize(scaled);
      }
    }
  }

  for (QLayout* layout : layouts) {
    const QMargins m = layout->contentsMargins();
    const QMargins scaled(scaler.TargetInt(layout, sMarginLeft, m.left()),
                          scaler.TargetInt(layout, sMarginTop, m.top()),
                          scaler.TargetInt(layout, sMarginRight, m.right()),
                          scaler.TargetInt(layout, sMarginBottom, m.bottom()));
    if (scaled != m)
      layout->setContentsMargins(scaled);
    // Grid and form layouts keep two spacings.
    const auto scaleSpacings = [&](auto* twoWay) {
      if (twoWay->horizontalSpacing() >= 0)
        twoWay->setHorizontalSpacing(
            scaler.TargetInt(layout, sSpacingHorizontal, twoWay->horizontalSpacing()));
      if (twoWay->verticalSpacing() >= 0)
        twoWay->setVerticalSpacing(scaler.TargetInt(layout, sSpacingVertical, twoWay->verticalSpacing()));
    };
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      scaleSpacings(grid);
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
      scaleSpacings(form);
    } else if (layout->spacing() >= 0) {
      layout->setSpacing(scaler.TargetInt(layout, sSpacing, layout->spacing()));
    }
  }

  // A window's own size counts only where the program or the user gave one;
  // otherwise it follows its content. A maximised (or minimised, or full
  // screen) window keeps its state: a new size would end it.
  constexpr Qt::WindowStates Placed = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
  if (root->isWindow() && root->testAttribute(Qt::WA_Resized) && !(root->windowState() & Placed)) {
    const QSize size = root->size();
    const QSize scaled(scaler.TargetInt(root, sWidth, size.width()),
                       scaler.TargetInt(root, sHeight, size.height()));
    if (scaled != size)
      root->resize(scaled);
  }
}

// The window keeps its centre, kept inside the work area of its screen.
void Recentre(QWidget* window, const QPoint& centre) {
  QScreen* screen = window->screen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  const QRect frame = WindowFrameGeometry(window);
  const QSize size = frame.size();
  const int left =
      std::max(area.left(), std::min(centre.x() - size.width() / 2, area.x() + area.width() - size.width()));
  const int top = std::max(
      area.top(), std::min(centre.y() - size.height() / 2, area.y() + area.height() - size.height()));
  if (frame.topLeft() != QPoint(left, top))
    MoveWindowFrame(window, QPoint(left, top));
}

// Every window that carries a marker or that the show steps handle, from the
// last top-level window to the first, each followed by the windows docked
// into it.
std::vector<QWidget*> ScaledWindows() {
  std::vector<QWidget*> result;
  const QWidgetList tops = QApplication::topLevelWidgets();
  for (auto it = tops.crbegin(); it != tops.crend(); ++it) {
    QWidget* top = *it;
    if (!IsScalableForm(top))
      continue;
    result.push_back(top);
    const QList<TAppScaleMarker*> markers = top->findChildren<TAppScaleMarker*>();
    for (TAppScaleMarker* marker : markers) {
      QWidget* docked = qobject_cast<QWidget*>(marker->parent());
      if (docked && docked != top && !docked->isWindow())
        result.push_back(docked);
    }
  }
  return result;
}

} // namespace

std::function<void(int)> WindowScaleSaveHook;

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0)
    return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

TAppScaleMarker::TAppScaleMarker(QWidget* form) : QObject(form), FRecords(std::make_unique<TRecords>()) {
  setObjectName(QStringLiteral("AppScaleMarker"));
}

TAppScaleMarker::~TAppScaleMarker() = default;

TAppScaleMarker::TRecords& TAppScaleMarker::Records() { return *FRecords; }

void InitializeWindowScale() {
  InstallWindowHook();
  if (gInitialized)
    return;
  gInitialized = true;
  gScale = StartingWindowScale();
}

int WindowScale() { return gScale; }

void SetWindowScale(int percent, bool save) {
  gInitialized = true;
  gScale = NormalizeWindowScale(percent);
  for (QWidget* window : ScaledWindows()) {
    QPointer<QWidget> alive(window);
    if (FindScaleMarker(window))
      ApplyWindowScale(window);
    // Visible windows are fitted and placed again at the new size.
    if (alive && window->isVisible())
      RunWindowShownSteps(window);
  }
  if (save) {
    WriteWindowScale(gScale);
    if (WindowScaleSaveHook)
      WindowScaleSaveHook(gScale);
  }
  ScaleListeners().Notify();
}

void ApplyWindowScale(QWidget* form) {
  if (!form)
    return;
  TAppScaleMarker* marker = EnsureScaleMarker(form);
  const int from = marker->Percent;
  const int to = gScale;
  if (from == to)
    return;
  const bool visibleNormal =
      form->isWindow() && form->isVisible() &&
      !(form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  const QRect frame = WindowFrameGeometry(form);
  const QPoint centre = frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2);
  Rescale(form, *marker, from, to);
  marker->Percent = to;
  if (visibleNormal) {
    if (!form->testAttribute(Qt::WA_Resized)) {
      // A shown window that follows its content takes the new content size.
      form->adjustSize();
      form->setAttribute(Qt::WA_Resized, false);
    }
    Recentre(form, centre);
  }
}

int FormWindowScale(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const TAppScaleMarker* marker = FindScaleMarker(w))
      return marker->Percent;
    if (w->isWindow())
      break;
  }
  return 100;
}

int ScaledPixels(const QWidget* widget, int pixels) { return MulDiv(pixels, FormWindowScale(widget), 100); }

TAppScaleMarker* FindScaleMarker(const QWidget* form) {
  if (!form)
    return nullptr;
  for (QObject* child : form->children())
    if (auto* marker = qobject_cast<TAppScaleMarker*>(child))
      return marker;
  return nullptr;
}

TAppScaleMarker* EnsureScaleMarker(QWidget* form) {
  if (!form)
    return nullptr;
  if (TAppScaleMarker* marker = FindScaleMarker(form))
    return marker;
  return new TAppScaleMarker(form);
}

int WindowScaleIndex(int percent) {
  for (std::size_t i = 0; i < WindowScaleTable.size(); ++i)
    if (WindowScaleTable[i] == percent)
      return static_cast<int>(i);
  return -1;
}

bool IsSupportedWindowScale(int percent) { return WindowScaleIndex(percent) >= 0; }

int NormalizeWindowScale(int percent) { return IsSupportedWindowScale(percent) ? percent : 100; }

QString FormatWindowScale(int percent) { return QString::number(percent) + QLatin1Char('%'); }

QStringList WindowScaleItems() {
  QStringList items;
  for (int percent : WindowScaleTable)
    items << FormatWindowScale(percent);
  return items;
}

void FillWindowScaleItems(QComboBox* combo) {
  if (!combo)
    return;
  combo->clear();
  combo->addItems(WindowScaleItems());
}

void AddScaleListener(QObject* owner, std::function<void()> listener) {
  ScaleListeners().Add(owner, std::move(listener));
}

void RemoveScaleListener(QObject* owner) { ScaleListeners().Remove(owner); }

int AutomaticWindowScale(int width, int height, int ppi) {
  if (ppi < 1)
    ppi = 96;
  const int logicalWidth = MulDiv(width, 96, ppi);
  const int logicalHeight = MulDiv(height, 96, ppi);
  if (logicalWidth > 2399 && logicalHeight > 1349)
    return 150;
  if (logicalWidth < 1800 || logicalHeight < 1050)
    return 100;
  return 125;
}

int AutomaticWindowScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return 100;
  // Qt reports the screen in device-independent pixels; the rule is about
  // the physical pixels and the system's pixels per inch.
  const qreal ratio = screen->devicePixelRatio();
  const QSize size = screen->geometry().size();
  return AutomaticWindowScale(qRound(size.width() * ratio), qRound(size.height() * ratio),
                              qRound(screen->logicalDotsPerInch() * ratio));
}

bool StoredWindowScaleExists() {
  try {
    return AppSettings::ValueExists(QString::fromLatin1(AppSettings::ProgramRoot), ScaleValueName);
  } catch (...) {
    return false;
  }
}

int ReadWindowScale() {
  try {
    const QString key = QString::fromLatin1(AppSettings::ProgramRoot);
    if (!AppSettings::ValueExists(key, ScaleValueName))
      return 100;
    return NormalizeWindowScale(AppSettings::ReadInteger(key, ScaleValueName, 100));
  } catch (...) {
    return 100;
  }
}

void WriteWindowScale(int percent) {
  AppSettings::WriteInteger(QString::fromLatin1(AppSettings::ProgramRoot), ScaleValueName,
                            NormalizeWindowScale(percent));
}

int StartingWindowScale() { return StoredWindowScaleExists() ? ReadWindowScale() : AutomaticWindowScale(); }
