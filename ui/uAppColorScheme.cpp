/*
 * Asks the desktop portal for its colour scheme once, with a blocking call in the constructor, and
 * then subscribes to its change signal. The first answer and the later signals both pass through
 * DarkFromPortalValue, which turns the number into a flag. PrefersDark reads that stored flag and
 * makes no bus call.
 */
#include "uAppColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");

// A portal that does not answer at once must not hold up the start.
constexpr int PortalTimeoutMs = 1000;

} // namespace

TPortalColorScheme::TPortalColorScheme() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(PortalService, PortalPath, PortalSettings, QStringLiteral("Read"));
  call << AppearanceGroup << ColorSchemeKey;
  const QDBusMessage reply = bus.call(call, QDBus::Block, PortalTimeoutMs);
  // An error, a timeout or an unknown value leaves the flag at light; the subscription below is
  // still made, so a later change can set it.
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
    FDark = DarkFromPortalValue(reply.arguments().constFirst()).value_or(false);
  bus.connect(PortalService, PortalPath, PortalSettings, QStringLiteral("SettingChanged"), this,
              SLOT(PortalSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<bool> TPortalColorScheme::DarkFromPortalValue(const QVariant& value) {
  QVariant v = value;
  // Read answers a variant inside a variant.
  for (int depth = 0;
       depth < 4 && v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>();
       ++depth)
    v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  if (!ok || scheme > 2)
    return std::nullopt;
  return scheme == 1;
}

void TPortalColorScheme::PortalSettingChanged(const QString& group, const QString& key,
                                              const QDBusVariant& value) {
  // The portal uses one signal for all its settings, so the others are dropped here.
  if (group != AppearanceGroup || key != ColorSchemeKey)
    return;
  // An unknown value keeps the previous flag.
  const std::optional<bool> dark = DarkFromPortalValue(value.variant());
  if (!dark)
    return;
  FDark = *dark;
  // Emitted even when the flag stays the same, as when 2 follows 0.
  Q_EMIT Changed();
}
