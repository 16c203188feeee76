#pragma once
// The desktop's colour-scheme setting, which the "follow the system"
// appearance mode follows: the freedesktop portal's
// "org.freedesktop.appearance" "color-scheme" over the session D-Bus, read
// once and then followed through its change signal. Without a portal (or a
// session bus) the desktop counts as light. Tests put a source of their own
// in its place.

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QDBusVariant;

class TSystemColorScheme : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Whether the desktop asks applications for a dark appearance.
  virtual bool PrefersDark() = 0;

Q_SIGNALS:
  // Emitted when the desktop turns light or dark while the program runs.
  void Changed();
};

class TPortalColorScheme : public TSystemColorScheme {
  Q_OBJECT
public:
  TPortalColorScheme();
  bool PrefersDark() override { return FDark; }

  // The portal's value (possibly wrapped in D-Bus variants): 1 means "prefer
  // dark", 0 "no preference" and 2 "prefer light"; nothing for anything else.
  static std::optional<bool> DarkFromPortalValue(const QVariant& value);

private Q_SLOTS:
  void PortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
  bool FDark = false;
};
