/*
 * Proposes, checks and quotes SQL Server database names, builds the names of their backup files,
 * and measures time between two clock readings. The program title is shared state behind a mutex,
 * and DefaultDatabaseName falls back from a file name to that title and then to the program's own
 * path. Proposal and check share the same character tests, so they agree on which characters a
 * name may hold.
 */
#include "uDbMaintenance.h"

#include "uAppText.h"
#include "uDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

namespace {

// Guards Title; the getter copies the string while holding the lock, so callers never share it
// with a writer.
QMutex TitleLock;
QString Title;

// Compares ranges instead of using QChar::isLetter, which would accept letters such as "ą".
bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool IsNameChar(QChar c) { return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; }

// Uses the date and clock time as written, without the time zone, so 01:00 to 04:00 is three hours
// even on a night when the clocks change.
qint64 NaiveMsecs(const QDateTime& ATime) {
  return ATime.date().toJulianDay() * DbMsecsPerDay + ATime.time().msecsSinceStartOfDay();
}

} // namespace

QString TDbMaintenance::ProgramTitle() {
  QMutexLocker lock(&TitleLock);
  return Title;
}

void TDbMaintenance::SetProgramTitle(const QString& ATitle) {
  QMutexLocker lock(&TitleLock);
  Title = ATitle;
}

bool TDbMaintenance::IsSqlServer(const QString& AProvider) { return SameText(AProvider, u"SQL Server"); }

QString TDbMaintenance::DefaultDatabaseName(const QString& AFileName) {
  QString name;
  const QString title = TrimText(ProgramTitle());
  if (AFileName.isEmpty() && !title.isEmpty()) {
    // In a title, characters that do not fit are dropped, while in a file name below they become
    // "_".
    for (QChar c : TdmDatabase::RemovePolishAccents(title))
      if (IsNameChar(c))
        name += c;
  } else {
    const QString file = AFileName.isEmpty() ? QCoreApplication::applicationFilePath() : AFileName;
    // Windows names use "\" as well: the base name is what follows either delimiter.
    QString base = file.mid(qMax(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\')) + 1);
    // Only the last extension goes: "my-base.v2.db" becomes "my-base.v2" and then "my_base_v2".
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot >= 0)
      base.truncate(dot);
    for (QChar c : base)
      name += IsNameChar(c) ? c : QChar(u'_');
  }
  if (name.isEmpty())
    return QStringLiteral("VYX");
  // The prefix comes before the length cut, so the result stays within the limit: "2024.db" gives
  // "VYX_2024".
  if (!IsAsciiLetter(name.front()))
    name.prepend(QStringLiteral("VYX_"));
  return name.left(MaxDatabaseNameLength);
}

// Reports the first broken rule only. The empty test must stay first, because front() needs at
// least one character.
bool TDbMaintenance::ValidateDatabaseName(const QString& AName, QString& AMessage) {
  AMessage.clear();
  if (AName.isEmpty())
    AMessage = QStringLiteral("Podaj nazwę bazy danych.");
  else if (AName.size() > MaxDatabaseNameLength)
    AMessage = QStringLiteral("Nazwa bazy może mieć najwyżej %1 znaków.").arg(MaxDatabaseNameLength);
  else if (!IsAsciiLetter(AName.front()))
    AMessage = QStringLiteral("Nazwa bazy musi zaczynać się literą (A-Z).");
  else if (!std::all_of(AName.begin(), AName.end(), IsNameChar))
    AMessage =
        QStringLiteral("Nazwa bazy może zawierać tylko litery A-Z (bez polskich znaków), cyfry i znak _.");
  else
    for (QStringView system : {u"master", u"model", u"msdb", u"tempdb"})
      if (SameText(AName, system)) {
        AMessage = QStringLiteral("%1 to baza systemowa SQL Server - podaj inną nazwę.").arg(AName);
        break;
      }
  return AMessage.isEmpty();
}

QString TDbMaintenance::QuoteName(const QString& AName) {
  QString inner = AName;
  // Inside brackets only "]" needs escaping, by doubling: "a]b" becomes "[a]]b]".
  inner.replace(u']', QStringLiteral("]]"));
  return u'[' + inner + u']';
}

// Replaces control characters and those Windows forbids in file names, so "a:b" and "a?b" both
// become "a_b".
QString TDbMaintenance::BackupBaseName(const QString& ADatabaseName) {
  QString name = ADatabaseName;
  for (QChar& c : name)
    if (c < u' ' || QStringView(u"\\/:*?\"<>|").contains(c))
      c = u'_';
  return name;
}

// For the folder "D:\Kopie", the database "Sales" and the tag "x" the result looks like
// "D:\Kopie\Sales_20240131_140509_x.bak".
QString TDbMaintenance::BackupFileName(const QString& AFolder, const QString& ADatabaseName,
                                       const QDateTime& ATime, const QString& ATag) {
  // The folder is on the server's computer: "\" unless it is a POSIX path.
  QString name = AFolder;
  if (!name.endsWith(u'\\') && !name.endsWith(u'/'))
    name += name.startsWith(u'/') ? u'/' : u'\\';
  name += BackupBaseName(ADatabaseName) + u'_' + DbBackupTimeStamp(ATime);
  if (!ATag.isEmpty())
    name += u'_' + ATag;
  return name + QStringLiteral(".bak");
}

// The fixed width makes stamps sort by time as plain text; two times within one second give the
// same stamp.
QString DbBackupTimeStamp(const QDateTime& ATime) {
  return ATime.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// Negative when ATo lies before AFrom.
qint64 DbNaiveMsecsBetween(const QDateTime& AFrom, const QDateTime& ATo) {
  return NaiveMsecs(ATo) - NaiveMsecs(AFrom);
}
