#include "uAppSettings.h"

#include "uAppPaths.h"

#include <QMutex>
#include <QSettings>

#include <memory>

namespace {

QRecursiveMutex gSettingsMutex;
std::unique_ptr<QSettings> gSettings;

QSettings& Settings() {
  if (!gSettings) {
    AppPaths::EnsureFolder(AppPaths::UserConfigFolder());
    gSettings = std::make_unique<QSettings>(AppSettings::FileName(), QSettings::IniFormat);
  }
  return *gSettings;
}

QString Group(const QString& key) {
  QString g = key;
  g.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (g.endsWith(QLatin1Char('/')))
    g.chop(1);
  while (g.startsWith(QLatin1Char('/')))
    g.remove(0, 1);
  return g;
}

QString Path(const QString& key, const QString& name) {
  const QString g = Group(key);
  return g.isEmpty() ? name : g + QLatin1Char('/') + name;
}

QVariant Value(const QString& key, const QString& name) {
  QMutexLocker lock(&gSettingsMutex);
  return Settings().value(Path(key, name));
}

void Set(const QString& key, const QString& name, const QVariant& value) {
  QMutexLocker lock(&gSettingsMutex);
  Settings().setValue(Path(key, name), value);
  Settings().sync();
}

} // namespace

namespace AppSettings {

QString FileName() { return AppPaths::UserConfigFolder() + QStringLiteral("/Rejestr.ini"); }

bool KeyExists(const QString& key) {
  QMutexLocker lock(&gSettingsMutex);
  QSettings& s = Settings();
  const QString g = Group(key);
  if (g.isEmpty())
    return true;
  s.beginGroup(g);
  const bool exists = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
  s.endGroup();
  return exists;
}

bool ValueExists(const QString& key, const QString& name) {
  QMutexLocker lock(&gSettingsMutex);
  return Settings().contains(Path(key, name));
}

int ReadInteger(const QString& key, const QString& name, int fallback) {
  const QVariant v = Value(key, name);
  if (!v.isValid())
    return fallback;
  bool ok = false;
  const int value = v.toString().trimmed().toInt(&ok);
  return ok ? value : fallback;
}

QString ReadString(const QString& key, const QString& name, const QString& fallback) {
  const QVariant v = Value(key, name);
  if (!v.isValid() || v.userType() == QMetaType::QByteArray)
    return fallback;
  return v.toString();
}

bool ReadBool(const QString& key, const QString& name, bool fallback) {
  const QVariant v = Value(key, name);
  if (!v.isValid())
    return fallback;
  const QString t = v.toString().trimmed().toLower();
  if (t == QLatin1String("1") || t == QLatin1String("true"))
    return true;
  if (t == QLatin1String("0") || t == QLatin1String("false"))
    return false;
  return fallback;
}

QByteArray ReadBinary(const QString& key, const QString& name) {
  const QVariant v = Value(key, name);
  return v.userType() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void WriteInteger(const QString& key, const QString& name, int value) { Set(key, name, value); }

void WriteString(const QString& key, const QString& name, const QString& value) { Set(key, name, value); }

void WriteBool(const QString& key, const QString& name, bool value) { Set(key, name, value ? 1 : 0); }

void WriteBinary(const QString& key, const QString& name, const QByteArray& value) { Set(key, name, value); }

bool TryWriteBinary(const QString& key, const QString& name, const QByteArray& value) {
  QMutexLocker lock(&gSettingsMutex);
  // QSettings keeps the first error it met: start afresh so that an earlier
  // failure is not reported again.
  if (gSettings && gSettings->status() != QSettings::NoError)
    gSettings.reset();
  QSettings& s = Settings();
  s.setValue(Path(key, name), value);
  s.sync();
  if (s.status() == QSettings::NoError)
    return true;
  gSettings.reset();
  return false;
}

void DeleteValue(const QString& key, const QString& name) {
  QMutexLocker lock(&gSettingsMutex);
  QSettings& s = Settings();
  const QString p = Path(key, name);
  if (s.contains(p)) {
    s.remove(p);
    s.sync();
  }
}

void DeleteKey(const QString& key) {
  QMutexLocker lock(&gSettingsMutex);
  QSettings& s = Settings();
  const QString g = Group(key);
  if (g.isEmpty())
    return; // never the whole file
  s.remove(g);
  s.sync();
}

QStringList SubKeys(const QString& key) {
  QMutexLocker lock(&gSettingsMutex);
  QSettings& s = Settings();
  s.beginGroup(Group(key));
  const QStringList out = s.childGroups();
  s.endGroup();
  return out;
}

QStringList ValueNames(const QString& key) {
  QMutexLocker lock(&gSettingsMutex);
  QSettings& s = Settings();
  s.beginGroup(Group(key));
  const QStringList out = s.childKeys();
  s.endGroup();
  return out;
}

void Flush() {
  QMutexLocker lock(&gSettingsMutex);
  if (gSettings)
    gSettings->sync();
}

void Reset() {
  QMutexLocker lock(&gSettingsMutex);
  gSettings.reset();
}

} // namespace AppSettings
