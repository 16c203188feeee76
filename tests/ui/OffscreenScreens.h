#pragma once
// The monitors of the offscreen platform, replaced while a test runs, as
// plugging and unplugging monitors would.

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QWindow>

#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

namespace OffscreenScreens {

struct TScreen {
  QString Name;
  QRect Geometry;
};

// True when the platform took the new monitors.
inline bool Set(const QList<TScreen>& screens) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  using TSetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);
  auto set = native ? reinterpret_cast<TSetConfiguration>(
                          native->nativeResourceForIntegration("setConfiguration"))
                    : nullptr;
  if (!set)
    return false;
  QJsonArray list;
  for (const TScreen& screen : screens)
    list.append(QJsonObject{{"name", screen.Name},
                            {"x", screen.Geometry.x()},
                            {"y", screen.Geometry.y()},
                            {"width", screen.Geometry.width()},
                            {"height", screen.Geometry.height()},
                            {"logicalDpi", 96},
                            {"logicalBaseDpi", 96},
                            {"dpr", 1.0}});
  set(QJsonObject{{"screens", list}}, native);
  QWindowSystemInterface::flushWindowSystemEvents();
  return QGuiApplication::screens().size() == screens.size();
}

// The platform's own single monitor.
inline bool Restore() { return Set({{QString(), QRect(0, 0, 800, 800)}}); }

} // namespace OffscreenScreens
