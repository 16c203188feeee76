/*
 * Swaps the screens of Qt's offscreen platform for a list of rectangles and puts the old ones back
 * when the object is destroyed. The platform's functions are looked up by name at each call. The
 * constructor saves the current configuration, replaces its screen list and applies the result;
 * the destructor applies the saved copy. Two helpers describe a rectangle as text and work out
 * where a centred window belongs.
 */
#include "OffscreenScreens.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <stdexcept>

namespace {

using TGetConfiguration = QJsonObject (*)(QPlatformNativeInterface*);
using TSetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);

// The platform hands out its functions as untyped resources.
template <class F> F Function(const char* name) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  void* function = native ? native->nativeResourceForIntegration(name) : nullptr;
  if (!function)
    throw std::runtime_error("the offscreen platform offers no screen configuration");
  // The cast checks nothing: F must match the signature of the function that the platform
  // registers under this name.
  return reinterpret_cast<F>(function);
}

} // namespace

QJsonObject TOffscreenScreens::Configuration() {
  return Function<TGetConfiguration>("configuration")(QGuiApplication::platformNativeInterface());
}

void TOffscreenScreens::SetConfiguration(const QJsonObject& configuration) {
  Function<TSetConfiguration>("setConfiguration")(configuration, QGuiApplication::platformNativeInterface());
  // Handles the events the change has queued, so the caller goes on with the new screens in
  // effect.
  QCoreApplication::processEvents();
}

// FSaved is filled before the body changes anything. If the lookup throws here, no screen was
// touched and no destructor runs.
TOffscreenScreens::TOffscreenScreens(const QList<QRect>& screens) : FSaved(Configuration()) {
  // Starting from the saved object keeps its other keys; just "screens" is replaced.
  QJsonObject configuration = FSaved;
  QJsonArray list;
  int index = 0;
  for (const QRect& r : screens) {
    QJsonObject screen;
    screen.insert(QStringLiteral("name"), QStringLiteral("Ekran%1").arg(index++));
    screen.insert(QStringLiteral("x"), r.x());
    screen.insert(QStringLiteral("y"), r.y());
    screen.insert(QStringLiteral("width"), r.width());
    screen.insert(QStringLiteral("height"), r.height());
    screen.insert(QStringLiteral("logicalDpi"), 96);
    screen.insert(QStringLiteral("logicalBaseDpi"), 96);
    screen.insert(QStringLiteral("dpr"), 1);
    list.append(screen);
  }
  configuration.insert(QStringLiteral("screens"), list);
  SetConfiguration(configuration);
}

TOffscreenScreens::~TOffscreenScreens() {
  try {
    // An exception leaving a destructor would end the process, so a failed restore is dropped.
    SetConfiguration(FSaved);
  } catch (...) {
  }
}

std::unique_ptr<TOffscreenScreens> TOffscreenScreens::WindowManagerSized() {
  if (QGuiApplication::platformName() != u"offscreen")
    return nullptr;
  return std::make_unique<TOffscreenScreens>(QList<QRect>{QRect(0, 0, 1400, 900)});
}

std::string DescribeRect(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height())
      .toStdString();
}

QRect CentredOverIn(const QRect& owner, const QSize& size, const QRect& work) {
  // QRect::right() is left + width - 1, hence the + 1. With work 0,0 1400x900, a width of 400 and
  // an owner centred at x 1349, 1149 is clamped to 1000. The size must fit in work, because
  // std::clamp needs a lower bound no greater than the upper.
  const int left =
      std::clamp(owner.center().x() - size.width() / 2, work.left(), work.right() + 1 - size.width());
  const int top =
      std::clamp(owner.center().y() - size.height() / 2, work.top(), work.bottom() + 1 - size.height());
  return QRect(QPoint(left, top), size);
}
