/*
 * Answers who and where the program runs from the system itself, unless a non-empty override is
 * set; gSystemMutex guards both overrides and is released before the system is asked.
 */
#include "uAppSystem.h"

#include <QMutex>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {
QMutex gSystemMutex;
QString gComputerOverride;
QString gLoginOverride;

// Looks up the effective user id in the password database; without an entry it falls back to USER,
// then to the id as text, such as "1000".
QString RealLoginName() {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to report; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
    return QString::fromLocal8Bit(result->pw_name);
  const QByteArray user = qgetenv("USER");
  return user.isEmpty() ? QString::number(geteuid()) : QString::fromLocal8Bit(user);
}
} // namespace

namespace AppSystem {

QString ComputerName() {
  {
    QMutexLocker lock(&gSystemMutex);
    if (!gComputerOverride.isEmpty())
      return gComputerOverride;
  }
  return QSysInfo::machineHostName();
}

QString LoginName() {
  {
    QMutexLocker lock(&gSystemMutex);
    if (!gLoginOverride.isEmpty())
      return gLoginOverride;
  }
  return RealLoginName();
}

QString AccountName() { return ComputerName() + QLatin1Char('\\') + LoginName(); }

void SetComputerNameOverride(const QString& name) {
  QMutexLocker lock(&gSystemMutex);
  gComputerOverride = name;
}

void SetLoginNameOverride(const QString& name) {
  QMutexLocker lock(&gSystemMutex);
  gLoginOverride = name;
}

} // namespace AppSystem
