#include "uDbFileBackup.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uDatabase.h"
#include "uDbFileBackupKit.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"
#include "uDbRestoreLeftovers.h"
#include "uLogger.h"

#include <QFileInfo>

#include <algorithm>

using namespace DbFileBackupKit;

namespace {

const QString InUseText = QStringLiteral(
    "Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i połączenia z bazą, a "
    "następnie spróbuj ponownie)");
const QString AsideText =
    QStringLiteral("Nie można odłożyć bieżącej bazy na czas podmiany pliku - odtworzenie "
                   "przerwane, baza pozostała bez zmian");
const QString RunningText =
    QStringLiteral("Trwa już odtwarzanie tej bazy danych - poczekaj na jego zakończenie.");

// The database and its companions kept under one free aside name during the
// swap, and back. The database itself keeps its name all along: the aside
// name is a second link to it (a copy where the file system has no links),
// and the new file is renamed over it in one step.
class TAsideSet {
public:
  explicit TAsideSet(const QString& ADatabase) : FDatabase(ADatabase) {
    for (int n = 1;; ++n) {
      FBase = ADatabase + AsideSuffix;
      if (n > 1)
        FBase += u'.' + QString::number(n);
      if (!std::any_of(Suffixes().begin(), Suffixes().end(),
                       [&](const QString& s) { return DbFileExists(FBase + s); }))
        break;
    }
  }

  static const QStringList& Suffixes() {
    static const QStringList all = QStringList{QString()} + Companions;
    return all;
  }

  // Keeps the database under the aside name and moves its companions there;
  // on failure puts back what it moved and raises.
  void KeepAside() {
    try {
      try {
        DbFileOps().Link(FDatabase, FBase);
      } catch (const EDbFileError&) {
        // No second link on this file system: a copy, compared with the
        // database before it takes the aside name, so that a copy cut short
        // by a stop is never taken for the old database.
        DbDeleteIfExists(FBase);
        const QString copying = FBase + CopyingSuffix;
        DbDeleteIfExists(copying);
        CheckFreeSpace(static_cast<quint64>(QFileInfo(FDatabase).size()), copying,
                       QStringLiteral("kopia bieżącej bazy na czas podmiany"));
        TDbWorkingFile copy(copying, DbFileMode(FDatabase, 0600) & 0666);
        CopyFile(FDatabase, copy);
        DbFileOps().SyncFile(copying);
        if (!SameContent(FDatabase, copying))
          throw EDbFileError(QStringLiteral("kopia %1 różni się od pliku bazy").arg(copying));
        DbFileOps().Move(copying, FBase);
        copy.Keep();
      }
      FMoved.append(QString());
      for (const QString& suffix : Companions) {
        if (!DbFileExists(FDatabase + suffix))
          continue;
        DbFileOps().Move(FDatabase + suffix, FBase + suffix);
        FMoved.append(suffix);
      }
    } catch (...) {
      MoveBack();
      throw;
    }
  }

  // The database is still the old one: its companions come back and the
  // aside name goes. The failures, joined; empty when all came back.
  QString MoveBack() {
    QStringList failures;
    while (!FMoved.isEmpty()) {
      const QString suffix = FMoved.takeLast();
      try {
        if (suffix.isEmpty())
          DbFileOps().Remove(FBase);
        else
          DbFileOps().Move(FBase + suffix, FDatabase + suffix);
      } catch (const std::exception& e) {
        failures.append(ExceptionMessage(e));
      }
    }
    return failures.join(QStringLiteral("; "));
  }

  bool Kept() const { return !FMoved.isEmpty(); }

  // Removes what this run kept aside, the old database last, so that a
  // stop midway leaves a set the next start recognises; the names that stayed.
  QStringList Remove() {
    QStringList left;
    while (!FMoved.isEmpty()) {
      const QString file = FBase + FMoved.takeLast();
      try {
        DbFileOps().Remove(file);
      } catch (const std::exception&) {
        left.prepend(file);
      }
    }
    return left;
  }

private:
  QString FDatabase;
  QString FBase;
  QStringList FMoved;
};

// Whether the database on the connection is one of this program's, made by
// no newer version of it: its version table records the log's module (the
// first of every program database) and only modules and steps the program
// knows, and the log's table is there. The refusal's text; empty when it is.
QString ProgramDatabaseProblem(TDbConnection& AConnection) {
  const QString foreign =
      QStringLiteral("Baza z kopii nie jest bazą danych tego programu - odtworzenie przerwane.");
  if (!TableExists(AConnection, QStringLiteral("wersja_bazy")))
    return foreign;
  QList<QPair<QString, int>> modules;
  TDbQuery query(AConnection, QStringLiteral("SELECT modul, MAX(wersja) FROM wersja_bazy GROUP BY modul"));
  for (query.Open(); !query.Eof(); query.Next())
    modules.append({TrimText(query.Field(0).AsText()), query.Field(1).AsInt32()});
  const bool hasLog = std::any_of(modules.begin(), modules.end(),
                                  [](const auto& module) { return SameText(module.first, u"Log"); });
  if (!hasLog || !TableExists(AConnection, QStringLiteral("dziennik")))
    return foreign;
  const TDbMigrator& migrator = TDbMigrator::Global();
  for (const auto& [module, version] : std::as_const(modules)) {
    const int known = migrator.LatestVersion(module);
    if (known == 0 || version > known)
      return known == 0 ? QStringLiteral("Baza z kopii pochodzi z nowszej wersji programu (nieznany moduł "
                                         "%1) - odtworzenie przerwane. Zaktualizuj program i spróbuj "
                                         "ponownie.")
                              .arg(module)
                        : QStringLiteral("Baza z kopii pochodzi z nowszej wersji programu (moduł %1 w "
                                         "wersji %2, ten program zna wersję %3) - odtworzenie przerwane. "
                                         "Zaktualizuj program i spróbuj ponownie.")
                              .arg(module)
                              .arg(version)
                              .arg(known);
  }
  return QString();
}

// One restore, in its phases: the request checked (nothing touched), the
// backup's database staged beside the database under its working name, the
// staged copy verified, the safety archive of the current file, and the swap.
// The working file removes itself unless the swap takes it; a phase stops
// the restore by raising TRefusal with the user's message, any other error
// becomes "Nie można odtworzyć bazy danych: " and its text.
class TDbRestore {
public:
  TDbRestore(const TDbConnectionParams& AParams, const QString& ABackupFile, const QString& ASafetyFolder,
             const TDbMaintenanceProgress& AProgress)
      : FParams(AParams), FDatabase(AParams.Database), FBackup(ABackupFile),
        FRestoring(AParams.Database + RestoringSuffix), FSafetyFolder(ASafetyFolder), FProgress(AProgress),
        FLock(RestoreLockName(AParams.Database)) {}

  TDbRestoreResult Run() {
    try {
      CheckRequest();
      const std::unique_ptr<TDbWorkingFile> staged = Stage();
      Verify(*staged);
      SafetyCopy();
      Swap(*staged);
      FResult.Success = true;
      FResult.Message = QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(FBackup);
      if (!FResult.SafetyBackupFile.isEmpty())
        FResult.Message +=
            QStringLiteral(" Kopia bezpieczeństwa poprzedniej bazy: %1.").arg(FResult.SafetyBackupFile);
      if (!FLeftAside.isEmpty())
        FResult.Message += QStringLiteral(" Nie można usunąć plików poprzedniej bazy: %1.")
                               .arg(FLeftAside.join(QStringLiteral(", ")));
    } catch (const TRefusal& refusal) {
      FResult.Success = false;
      FResult.Message = refusal.Message;
    } catch (const std::exception& e) {
      FResult.Success = false;
      FResult.Message = QStringLiteral("Nie można odtworzyć bazy danych: ") +
                        ReportedText(e, QStringLiteral("Odtworzenie bazy danych %1").arg(FDatabase));
    }
    return FResult;
  }

private:
  // Refusals before anything is touched.
  void CheckRequest() {
    if (!TDbFileBackup::IsSqlite(FParams.Provider))
      throw TRefusal{
          QStringLiteral("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: %1).")
              .arg(FParams.Provider)};
    if (TrimText(FDatabase).isEmpty())
      throw TRefusal{QStringLiteral("Nie podano pliku bazy danych do odtworzenia.")};
    if (TrimText(FBackup).isEmpty() || !QFileInfo(FBackup).isFile())
      throw TRefusal{QStringLiteral("Nie znaleziono pliku kopii %1.").arg(FBackup)};
    if (DbSameFile(FBackup, FDatabase))
      throw TRefusal{QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.")};
    RefuseWorkingFiles();
    // Held to the end: no other run checks, stages or tidies meanwhile.
    if (!QFileInfo(QFileInfo(FDatabase).absolutePath()).isDir())
      MakeFolder(QFileInfo(FDatabase).absolutePath());
    if (!FLock.TryTake())
      throw TRefusal{RunningText};
    // A run of an earlier version of the program holds only its staged file.
    if (DbWorkingFileHeld(FRestoring))
      throw TRefusal{RunningText};
    TidyRestoreLeftovers(QFileInfo(FDatabase).absoluteFilePath());
    // What a stopped restore left beside a missing database stays for the
    // user to look at: a new file under the name would have it removed.
    if (const QString note = TDbFileBackup::MissingDatabaseNote(FDatabase); !note.isEmpty())
      throw TRefusal{QStringLiteral("Nie znaleziono pliku bazy danych %1. ").arg(FDatabase) + note +
                     QStringLiteral(" Przenieś je albo usuń, a następnie spróbuj ponownie.")};
    RefuseWhileInUse();
  }

  // Files that restores and backups delete, move or write are no backups,
  // whatever they hold: refused before anything is touched.
  void RefuseWorkingFiles() const {
    const QString backup = QFileInfo(FBackup).absoluteFilePath();
    const QString lock = RestoreLockName(FDatabase);
    if (IsWorkingName(FBackup) || DbSameFile(FBackup, FRestoring) || DbSameFile(FBackup, lock) ||
        backup == QFileInfo(lock).absoluteFilePath() ||
        FindRestoreLeftovers(FDatabase).All().contains(backup))
      throw TRefusal{QStringLiteral("Plik %1 jest plikiem roboczym odtwarzania bazy i nie może być "
                                    "plikiem kopii.")
                         .arg(FBackup)};
    if (IsBackupWorkingName(FBackup))
      throw TRefusal{QStringLiteral("Plik %1 jest plikiem roboczym tworzonej kopii bazy i nie może być "
                                    "plikiem kopii.")
                         .arg(FBackup)};
    for (const QString& suffix : Companions)
      if (DbFileExists(FDatabase + suffix) ? DbSameFile(FBackup, FDatabase + suffix)
                                           : backup == QFileInfo(FDatabase + suffix).absoluteFilePath())
        throw TRefusal{QStringLiteral("Plik %1 jest plikiem pomocniczym SQLite bieżącej bazy danych i nie "
                                      "może być plikiem kopii.")
                           .arg(FBackup)};
  }

  void RefuseWhileInUse() const {
    if (DbFileExists(FDatabase) && TDbFileBackup::FileInUse(FDatabase))
      throw TRefusal{InUseText + u'.'};
  }

  // The backup's database under the working name, whole, flushed.
  std::unique_ptr<TDbWorkingFile> Stage() {
    MakeFolder(QFileInfo(FDatabase).absolutePath());
    // A "-wal" left by an earlier run would be replayed into the new copy.
    RemoveWithCompanions(FRestoring);
    Announce(FProgress, QStringLiteral("Rozpakowanie kopii %1...").arg(FBackup));
    const bool zip = QFileInfo(FBackup).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<TDbWorkingFile> staged;
    if (zip) {
      QString message;
      if (!TDbFileBackup::ExtractDatabase(FBackup, FDatabase, FRestoring, staged, message))
        throw TRefusal{message};
    } else {
      if (!TDbFileBackup::IsSqliteFile(FBackup))
        throw TRefusal{QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.")};
      CheckFreeSpace(static_cast<quint64>(QFileInfo(FBackup).size()), FRestoring);
      staged = std::make_unique<TDbWorkingFile>(FRestoring, RestoredMode());
      CopyFile(FBackup, *staged);
      if (!TDbFileBackup::IsSqliteFile(FRestoring))
        throw TRefusal{QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.")};
    }
    return staged;
  }

  // The staged copy passes SQLite's quick check, holds its "-wal" pages in
  // the file and is a database of this program no newer than it.
  void Verify(const TDbWorkingFile& AStaged) {
    Announce(FProgress, QStringLiteral("Sprawdzanie bazy z kopii..."));
    QString problems, foreign;
    {
      const std::unique_ptr<TDbConnection> connection =
          TDbFileBackup::OpenConnection(FParams, AStaged.Name());
      problems = TDbFileBackup::QuickCheck(*connection);
      // The pages of an extracted "-wal" belong in the file before it is removed.
      if (problems.isEmpty()) {
        TDbQuery checkpoint(*connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        checkpoint.Open();
        if (!checkpoint.Eof() && checkpoint.Field(0).AsInt32() != 0)
          throw EDbFileError(
              QStringLiteral("nie można przenieść dziennika WAL do pliku %1").arg(AStaged.Name()));
        foreign = ProgramDatabaseProblem(*connection);
      }
    }
    for (const QString& suffix : Companions)
      DbDeleteIfExists(AStaged.Name() + suffix);
    if (!problems.isEmpty()) {
      // SQLite names the damage in its own words: they go to the log.
      LogWarning(QStringLiteral("Baza z kopii %1 nie przeszła sprawdzenia (PRAGMA quick_check): %2")
                     .arg(FBackup, problems));
      throw TRefusal{QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: SQLite wykrył "
                                    "błędy w jej strukturze (opis w dzienniku programu).")};
    }
    if (!foreign.isEmpty())
      throw TRefusal{foreign};
    DbFileOps().SyncFile(AStaged.Name());
  }

  // The current file with its companions into the safety archive.
  void SafetyCopy() {
    if (!DbFileExists(FDatabase))
      return;
    FResult.SafetyBackupFile = TDbFileBackup::BackupFileName(SafetyFolder(), FDatabase, AppClock::Now(),
                                                             QStringLiteral("przed_odtworzeniem"));
    Announce(
        FProgress,
        QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku %1...").arg(FResult.SafetyBackupFile));
    try {
      TDbFileBackup::ZipDatabaseFile(FResult.SafetyBackupFile, FDatabase);
    } catch (const std::exception& e) {
      FResult.SafetyBackupFile.clear();
      throw TRefusal{QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. ") +
                     ReportedText(e, QStringLiteral("Kopia bezpieczeństwa bazy danych %1").arg(FDatabase))};
    }
  }

  // The staged file under the database's name in one rename, the old file
  // and its companions kept aside until then.
  void Swap(TDbWorkingFile& AStaged) {
    Announce(FProgress, QStringLiteral("Podmiana pliku bazy danych..."));
    // The safety copy took a while: a program may have opened the file since.
    RefuseWhileInUse();
    TAsideSet aside(FDatabase);
    if (DbFileExists(FDatabase)) {
      try {
        aside.KeepAside();
      } catch (const std::exception& e) {
        throw TRefusal{AsideText + QStringLiteral(": ") + ExceptionMessage(e)};
      }
    }
    try {
      for (const QString& suffix : Companions)
        if (DbFileExists(FDatabase + suffix))
          throw EDbFileError(
              QStringLiteral("plik %1 pojawił się w trakcie podmiany").arg(FDatabase + suffix));
      // One rename: the name holds the old database or the new one, never
      // neither; without an old one, nothing that appeared since is replaced.
      if (aside.Kept())
        DbFileOps().Replace(AStaged.Name(), FDatabase);
      else
        DbFileOps().Move(AStaged.Name(), FDatabase);
    } catch (const std::exception& e) {
      // A rename that took place and failed only to flush its folder is done.
      if (!AStaged.IsAt(FDatabase)) {
        const QString back = aside.MoveBack();
        throw EDbFileError(ExceptionMessage(e) + (back.isEmpty() ? QString() : QStringLiteral("; ") + back));
      }
    }
    AStaged.Keep();
    FLeftAside = aside.Remove();
  }

  unsigned RestoredMode() const { return DbFileMode(FDatabase, 0600) & 0666; }
  QString SafetyFolder() const { return TDbFileBackup::ResolveBackupDirectory(FSafetyFolder, FDatabase); }

  const TDbConnectionParams& FParams;
  const QString FDatabase;
  const QString FBackup;
  const QString FRestoring;
  const QString FSafetyFolder;
  const TDbMaintenanceProgress& FProgress;
  TDbRestoreResult FResult;
  QStringList FLeftAside;
  TFileLock FLock;
};

} // namespace

TDbRestoreResult TDbFileBackup::RestoreDatabase(const TDbConnectionParams& AParams,
                                                const QString& ABackupFile, const QString& ASafetyFolder,
                                                const TDbMaintenanceProgress& AProgress) {
  return TDbRestore(AParams, ABackupFile, ASafetyFolder, AProgress).Run();
}
