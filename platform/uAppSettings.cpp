#include "uAppSettings.h"

#include "uAppPaths.h"
#include "uAtomicFile.h"
#include "uFileLock.h"

#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// What tells one version of the file from another: a write replaces the file.
struct TFileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  bool operator==(const TFileStamp& o) const {
    return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
           Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec;
  }
};

TFileStamp StampOf(const QString& file) {
  struct stat st {};
  TFileStamp stamp;
  if (::stat(QFile::encodeName(file).constData(), &st) != 0)
    return stamp;
  stamp.Exists = true;
  stamp.Device = st.st_dev;
  stamp.Inode = st.st_ino;
  stamp.Size = st.st_size;
  stamp.Modified = st.st_mtim;
  return stamp;
}

// The program's copy of the file: QSettings reads and changes a private
// scratch copy (in a folder only this user can open), and each change goes to
// the file as every kept file is written: whole, private, flushed with its
// folder, under the lock between programs. The copy is read again when
// another program replaced the file.
class TSettingsCopy {
public:
  QSettings& Current() {
    if (!FSettings || StampOf(AppSettings::FileName()) != FStamp)
      Load();
    return *FSettings;
  }
  // Applies the change to the file; false when the file could not be
  // written, and the change is then not kept either.
  bool Write(const std::function<bool(QSettings&)>& change) {
    try {
      const QString file = AppSettings::FileName();
      AppPaths::EnsureFolder(AppPaths::UserConfigFolder());
      TFileLock lock(file + QStringLiteral(".lock"));
      lock.Take();
      QSettings& s = Current();
      if (!change(s))
        return true; // nothing to change
      s.sync();
      QFile scratch(FScratch);
      QString error;
      if (s.status() == QSettings::NoError && scratch.open(QIODevice::ReadOnly) &&
          AtomicFile::TryWrite(file, scratch.readAll(), &error, 0600)) {
        FStamp = StampOf(file);
        return true;
      }
    } catch (const EAppError&) {
    }
    Drop();
    return false;
  }
  void Drop() {
    FSettings.reset();
    if (!FScratch.isEmpty())
      QFile::remove(FScratch);
    FScratch.clear();
  }

private:
  void Load() {
    Drop();
    const QString file = AppSettings::FileName();
    FStamp = StampOf(file);
    QByteArray content;
    QFile real(file);
    if (real.open(QIODevice::ReadOnly))
      content = real.readAll();
    if (!FFolder) {
      FFolder = std::make_unique<QTemporaryDir>();
      if (!FFolder->isValid()) // no folder for temporary files: one beside the file
        FFolder = std::make_unique<QTemporaryDir>(file + QStringLiteral("-XXXXXX"));
    }
    // A new name for each copy: QSettings keeps what it read of a file by its name.
    FScratch = FFolder->filePath(QStringLiteral("Rejestr-%1.ini").arg(++FCopies));
    QFile scratch(FScratch);
    if (scratch.open(QIODevice::WriteOnly | QIODevice::Truncate))
      scratch.write(content);
    scratch.close();
    FSettings = std::make_unique<QSettings>(FScratch, QSettings::IniFormat);
  }

  std::unique_ptr<QTemporaryDir> FFolder;
  std::unique_ptr<QSettings> FSettings;
  QString FScratch;
  TFileStamp FStamp;
  int FCopies = 0;
};

QRecursiveMutex gSettingsMutex;
TSettingsCopy gSettings;

QSettings& Settings() { return gSettings.Current(); }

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

bool Set(const QString& key, const QString& name, const QVariant& value) {
  QMutexLocker lock(&gSettingsMutex);
  return gSettings.Write([&](QSettings& s) {
    s.setValue(Path(key, name), value);
    return true;
  });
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
  return Set(key, name, value);
}

void DeleteValue(const QString& key, const QString& name) {
  QMutexLocker lock(&gSettingsMutex);
  gSettings.Write([&](QSettings& s) {
    const QString p = Path(key, name);
    if (!s.contains(p))
      return false;
    s.remove(p);
    return true;
  });
}

void DeleteKey(const QString& key) {
  const QString g = Group(key);
  if (g.isEmpty())
    return; // never the whole file
  QMutexLocker lock(&gSettingsMutex);
  gSettings.Write([&](QSettings& s) {
    s.beginGroup(g);
    const bool present = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
    s.endGroup();
    if (!present && !s.contains(g))
      return false;
    s.remove(g);
    return true;
  });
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
  // Each change reached the file when it was made.
}

void Reset() {
  QMutexLocker lock(&gSettingsMutex);
  gSettings.Drop();
}

} // namespace AppSettings
