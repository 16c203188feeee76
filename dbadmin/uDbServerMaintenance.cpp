// The SQL Server operations of TDbMaintenance, each on a private connection
// to "master".
//
// Values go to the server as bound wide-text parameters, database names
// through QuoteName only. No transaction is started: BACKUP, RESTORE and
// CREATE DATABASE refuse to run inside one, so every statement commits on
// its own. Questions to the catalogue have a time-out; statements that read
// or write a whole backup have none, as they last as long as the database
// is large.

#include "uDbMaintenance.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uDatabase.h"
#include "uDbQuery.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Runs backup, restore, creation and catalogue questions against SQL Server, one fresh connection
// for each public call. A public method checks its arguments, then hands RunOnMaster a lambda that
// does the work through the helpers of the unnamed namespace. Those helpers report trouble by
// throwing, with this error type or the database layer's own; RunOnMaster catches it and turns it
// into the message and a false result. Restore is the longest path: it checks the file, makes a
// safety backup, switches to single-user mode, restores and switches back, noting its progress in
// TRestoreState so that the final message can tell whether the data were touched.
WASTRIX_DECLARE_ERROR(EDbMaintenanceError, EAppError);

// Operation names as the user reads them: RunOnMaster puts ": " and the reason after them, so they
// carry no punctuation of their own.
const QString OpExists = QStringLiteral("Sprawdzenie bazy danych");
const QString OpCreate = QStringLiteral("Tworzenie bazy danych");
const QString OpBackupFolder = QStringLiteral("Odczyt katalogu kopii");
const QString OpBackup = QStringLiteral("Kopia bazy danych");
const QString OpHistory = QStringLiteral("Odczyt historii kopii");
const QString OpList = QStringLiteral("Lista kopii w katalogu");
const QString OpDelete = QStringLiteral("Usunięcie kopii");
const QString OpRestore = QStringLiteral("Odtworzenie bazy danych");
const QString OpServerName = QStringLiteral("Sprawdzenie serwera");

// The history query repeats this number as the literal TOP (100), so both have to change together:
// raising the constant alone brings no more rows.
constexpr int HistoryLimit = 100;
// The longest backup set name the server keeps.
constexpr int BackupSetNameLength = 128;
// Seconds a question to the catalogue may take; 0: no limit.
constexpr int CatalogueTimeout = 30;
constexpr int NoTimeout = 0;

using TParams = std::initializer_list<std::pair<const char16_t*, QString>>;

// A statement with its values bound as wide text and its time-out.
std::unique_ptr<TDbQuery> Statement(TDbConnection& AConnection, const QString& ASql, TParams AParams,
                                    int ATimeout) {
  // The query keeps to the connection it is given, so it has to be gone before that connection is.
  // Nothing is sent here; the caller picks Open for rows or ExecSQL for none.
  auto query = std::make_unique<TDbQuery>(AConnection, ASql);
  query->SetOption(QStringLiteral("CommandTimeout"), QString::number(ATimeout));
  // Names are given without the colon that marks them in the SQL: ":baza" in the text is bound as
  // "baza".
  for (const auto& [name, value] : AParams)
    query->SetParam(name, TDbValue(value));
  return query;
}

// For statements whose rows, if there are any, do not matter; a failure reaches the caller as an
// exception.
void Exec(TDbConnection& AConnection, const QString& ASql, TParams AParams, int ATimeout) {
  Statement(AConnection, ASql, AParams, ATimeout)->ExecSQL();
}

// The first row's first column (Null without a row); the rest is left unread.
TDbValue FirstValue(TDbConnection& AConnection, const QString& ASql, TParams AParams, int ATimeout) {
  // The query is destroyed on return, which is why the value is handed back and not a reference
  // into the row.
  auto query = Statement(AConnection, ASql, AParams, ATimeout);
  query->Open();
  return query->Eof() ? TDbValue() : query->Field(0);
}

// The server compares the names under its own collation, so where that ignores case, "sklep" finds
// "Sklep". COUNT(*) gives a row even for no match, hence the test for more than 0.
bool Exists(TDbConnection& AConnection, const QString& AName) {
  return FirstValue(AConnection, QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = :baza"),
                    {{u"baza", AName}}, CatalogueTimeout)
             .AsInt64() > 0;
}

// The folder part of a path on the server ("\" or "/" as delimiter).
QString FolderOf(const QString& APath) {
  // The later of the two delimiters wins, and -1 stands for none. In "D:\kopie\a.bak" it is at 8,
  // which gives "D:\kopie"; "/a.bak" has it at 0 and gives an empty folder, just as a bare "a.bak"
  // does.
  const qsizetype delimiter = qMax(APath.lastIndexOf(u'\\'), APath.lastIndexOf(u'/'));
  return delimiter < 0 ? QString() : APath.left(delimiter);
}

// Tells apart the two cases for which FolderOf gives an empty text: a bare name and a file at the
// root.
bool HasDelimiter(const QString& APath) { return APath.contains(u'\\') || APath.contains(u'/'); }

// A name made from an empty folder lies at the root of the server's drive.
bool AtServerRoot(const QString& AFile) {
  // "\baza.bak" is at the root, as its folder part is empty. "baza.bak" is not, having no
  // delimiter, and neither is "C:\baza.bak", whose folder part is "C:".
  const QString file = TrimText(AFile);
  return HasDelimiter(file) && FolderOf(file).isEmpty();
}

// Shared by Backup, which refuses a file at the root before it connects, and RestoreWork, which
// finds no folder for the safety backup.
const QString NoServerFolder =
    QStringLiteral("nie ustalono katalogu kopii na serwerze - podaj katalog kopii.");

// Asks for the configured folder first and falls back on the folder of master's main data file.
// The result may still be empty, so RestoreWork checks it before it builds a file name.
QString ReadDefaultBackupFolder(TDbConnection& AConnection) {
  // SERVERPROPERTY returns sql_variant, so the cast makes it plain text. A server that does not
  // know the property answers NULL, not an error, and the fallback below takes over.
  const QString folder =
      FirstValue(AConnection,
                 QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS NVARCHAR(4000))"),
                 {}, CatalogueTimeout)
          .AsText();
  if (!folder.isEmpty())
    return folder;
  return FolderOf(FirstValue(AConnection,
                             QStringLiteral("SELECT physical_name FROM sys.master_files "
                                            "WHERE database_id = 1 AND file_id = 1"),
                             {}, CatalogueTimeout)
                      .AsText());
}

// Removes a backup that failed its verification, so that no valid-looking
// name is offered for a restore; the text to add to the message.
QString DiscardUnverified(TDbConnection& AConnection, const QString& AFile) {
  // Either way of failing, an exception or a file that is still there, ends up in this text.
  // Standard exceptions are not let out, as the caller is already reporting the failed
  // verification and that message must not be lost.
  QString reason;
  try {
    Exec(AConnection, QStringLiteral("EXECUTE master.dbo.xp_delete_file 0, :plik"), {{u"plik", AFile}},
         CatalogueTimeout);
    // The server skips a file it does not take for a backup without a word.
    if (FirstValue(AConnection, QStringLiteral("EXECUTE master.dbo.xp_fileexist :plik"), {{u"plik", AFile}},
                   CatalogueTimeout)
            .AsInt64() == 0)
      return QStringLiteral(" Plik kopii %1 usunięto.").arg(AFile);
    // Reached when the delete call raised nothing but the existence check did not answer 0.
    reason = QStringLiteral("serwer go nie usunął");
  } catch (const std::exception& e) {
    reason = ExceptionMessage(e);
  }
  // The leading space is needed because the caller appends this text straight to its own message.
  return QStringLiteral(" Plik %1 nie nadaje się do odtworzenia - nie udało się go usunąć (%2).")
      .arg(AFile, reason);
}

// Used for the user's backup and for the safety backup before a restore: a normal return means the
// file was written and then passed verification. Either statement may take as long as the database
// is large.
void BackupSteps(TDbConnection& AConnection, const QString& ADatabase, const QString& AFile) {
  if (!Exists(AConnection, ADatabase))
    throw EDbMaintenanceError(QStringLiteral("baza %1 nie istnieje na serwerze").arg(ADatabase));
  // The cut comes after the suffix is added, so a long database name pushes the suffix out: with a
  // name of 128 characters nothing of it is left.
  const QString setName =
      QStringLiteral("%1 - kopia pełna (Vid Arividur)").arg(ADatabase).left(BackupSetNameLength);
  // COPY_ONLY keeps this backup out of the differential chain, so a scheduled backup plan is not
  // disturbed. INIT overwrites the backup sets already in the file instead of appending to them.
  // CHECKSUM stores the checksums that the verification below asks for.
  Exec(AConnection,
       QStringLiteral("BACKUP DATABASE %1 TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM, NAME = :opis")
           .arg(TDbMaintenance::QuoteName(ADatabase)),
       {{u"plik", AFile}, {u"opis", setName}}, NoTimeout);
  // Only a failed verification leads to the removal of the file. An error of BACKUP itself goes to
  // the caller unchanged, without DiscardUnverified.
  try {
    Exec(AConnection, QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik WITH CHECKSUM"),
         {{u"plik", AFile}}, NoTimeout);
  } catch (const std::exception& e) {
    // The original reason comes first and the fate of the file after it, in one message.
    throw EDbMaintenanceError(ExceptionMessage(e) + DiscardUnverified(AConnection, AFile));
  }
}

// The major version of this server; servers before 2012 lack
// ProductMajorVersion and give only "major.minor.build.revision".
int ServerMajorVersion(TDbConnection& AConnection) {
  auto query =
      Statement(AConnection,
                QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS NVARCHAR(128)), "
                               "CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128))"),
                {}, CatalogueTimeout);
  query->Open();
  if (!query->Eof()) {
    // A missing or unreadable first column leaves ok false, and the full version is tried:
    // "10.50.1600.1" gives its part before the first dot, 10.
    bool ok = false;
    int major = TrimText(query->Field(0).AsText()).toInt(&ok);
    if (!ok)
      major = TrimText(query->Field(1).AsText()).section(u'.', 0, 0).toInt(&ok);
    if (ok && major > 0)
      return major;
  }
  // Without a version RestoreWork could not compare the backup with the server, so this stops the
  // restore before anything is changed.
  throw EDbMaintenanceError(QStringLiteral("nie ustalono wersji serwera SQL Server"));
}

// Belongs to Restore and is filled by RestoreWork as it goes, so what was reached is still known
// after an exception has ended the work.
struct TRestoreState {
  // Set before each step begins, so after a failure it names the step that failed.
  QString Stage;
  // Empty until the restore has settled on a name for the safety backup.
  QString SafetyFile;
  // True once the server has confirmed the single-user switch. Restore reads it to choose between
  // "data unchanged" and "data saved in the safety backup".
  bool Started = false;
  // Why the database may have stayed in single-user mode; empty when it did not.
  QString MultiUserError;
};

// An empty callback is allowed and means that nobody follows the progress.
void AnnounceMaintenance(const TDbMaintenanceProgress& AProgress, const QString& AText) {
  if (AProgress)
    AProgress(AText);
}

// One MOVE clause: the logical name comes from the backup, the physical path from the database as
// it is now.
struct TMove {
  QString Logical;
  QString Physical;
};

// The backup's first data and first log file onto the database's current files.
QList<TMove> RestoreMoves(TDbConnection& AConnection, const QString& ADatabase, const QString& AFile) {
  // A backup records the paths of the database it was made from, which may be on another server.
  // With the current files D:\dane\sklep.mdf and D:\dane\sklep.ldf, the backup's first "D" and
  // first "L" entries are sent to those two paths.
  QString currentData, currentLog;
  {
    // The inner block ends this query before the file list is asked for on the same connection.
    auto files = Statement(AConnection,
                           QStringLiteral("SELECT type, physical_name FROM sys.master_files "
                                          "WHERE database_id = DB_ID(:baza) ORDER BY file_id"),
                           {{u"baza", ADatabase}}, CatalogueTimeout);
    bool dataFound = false, logFound = false;
    for (files->Open(); !files->Eof(); files->Next()) {
      const int type = files->Field(0).AsInt32();
      // Type 0 is a data file and 1 a log file. The order by file_id makes the first of each the
      // one with the lowest number; the rest are passed over.
      if (type == 0 && !dataFound) {
        currentData = files->Field(1).AsText();
        dataFound = true;
      } else if (type == 1 && !logFound) {
        currentLog = files->Field(1).AsText();
        logFound = true;
      }
    }
  }
  QList<TMove> moves;
  auto list = Statement(AConnection, QStringLiteral("RESTORE FILELISTONLY FROM DISK = :plik"),
                        {{u"plik", AFile}}, NoTimeout);
  bool dataMoved = false, logMoved = false;
  for (list->Open(); !list->Eof(); list->Next()) {
    const QString type = TrimText(list->FieldByName(u"Type").AsText());
    const QString logical = list->FieldByName(u"LogicalName").AsText();
    if (SameText(type, u"D") && !dataMoved) {
      // Marked even when no current path is known, so that a second data file cannot take the
      // place of the first. Without a path there is no MOVE, and the server uses the location
      // recorded in the backup.
      dataMoved = true;
      if (!currentData.isEmpty())
        moves.append({logical, currentData});
    } else if (SameText(type, u"L") && !logMoved) {
      logMoved = true;
      if (!currentLog.isEmpty())
        moves.append({logical, currentLog});
    }
  }
  return moves;
}

// The switch to single-user mode and the restore in one batch, so that no
// other client can take the single slot between them. The row after the
// switch tells that it took place; the batch ends when the switch failed.
void SwitchAndRestore(TDbConnection& AConnection, const QString& ADatabase, const QString& AFile,
                      const QList<TMove>& AMoves, TRestoreState& AState) {
  // Database names cannot be bound as parameters in these statements, so the quoted name is put
  // into the text; the paths are bound.
  const QString quoted = TDbMaintenance::QuoteName(ADatabase);
  QString sql = QStringLiteral("ALTER DATABASE %1 SET SINGLE_USER WITH ROLLBACK IMMEDIATE; "
                               "IF @@ERROR <> 0 RETURN; SELECT 1 AS jeden_uzytkownik; "
                               "RESTORE DATABASE %1 FROM DISK = :plik WITH REPLACE, RECOVERY")
                    .arg(quoted);
  QList<std::pair<QString, QString>> values{{QStringLiteral("plik"), AFile}};
  for (const TMove& move : AMoves) {
    // The count of values so far makes the parameter names unique: the file is value 0, so the
    // first move gets logiczny1 and fizyczny1, and the second, with three values present,
    // logiczny3 and fizyczny3.
    const int number = int(values.size());
    sql += QStringLiteral(", MOVE :logiczny%1 TO :fizyczny%1").arg(number);
    values.append({QStringLiteral("logiczny%1").arg(number), move.Logical});
    values.append({QStringLiteral("fizyczny%1").arg(number), move.Physical});
  }
  // Built by hand and not through Statement, whose parameter list has to be written out in the
  // code and cannot grow in a loop.
  TDbQuery query(AConnection, sql);
  query.SetOption(QStringLiteral("CommandTimeout"), QString::number(NoTimeout));
  for (const auto& [name, value] : values)
    query.SetParam(name, TDbValue(value));
  query.Open();
  // Set before the remaining rows are read, so an error raised during that reading leaves it true
  // and Restore points the user to the safety backup.
  if (!query.Eof())
    AState.Started = true;
  while (!query.Eof())
    query.Next();
}

// The order protects the data: everything that can refuse the restore comes first, then the safety
// backup, and only then the switch. An exception before SwitchAndRestore leaves the database as it
// was.
void RestoreWork(TDbConnection& AConnection, const QString& ADatabase, const QString& AFile,
                 const QString& ASafetyFolder, const TDbMaintenanceProgress& AProgress,
                 TRestoreState& AState) {
  AState.Stage = QStringLiteral("sprawdzenie pliku kopii");
  AnnounceMaintenance(AProgress, QStringLiteral("Sprawdzanie pliku kopii..."));
  if (!Exists(AConnection, ADatabase))
    throw EDbMaintenanceError(
        QStringLiteral("baza %1 nie istnieje - utwórz ją, a potem odtwórz kopię").arg(ADatabase));
  // No CHECKSUM here, unlike in BackupSteps: the server rejects that option for a backup made
  // without checksums, and such a file can still be restored.
  Exec(AConnection, QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik"), {{u"plik", AFile}}, NoTimeout);
  int backupVersion = 0;
  {
    auto header = Statement(AConnection, QStringLiteral("RESTORE HEADERONLY FROM DISK = :plik"),
                            {{u"plik", AFile}}, NoTimeout);
    header->Open();
    if (header->Eof())
      throw EDbMaintenanceError(QStringLiteral("plik %1 nie zawiera kopii bazy").arg(AFile));
    backupVersion = header->FieldByName(u"SoftwareVersionMajor").AsInt32();
  }
  const int serverVersion = ServerMajorVersion(AConnection);
  // SQL Server does not restore a backup from a newer major version. A backup from 16 is refused
  // on server 15; an equal or older one goes on.
  if (backupVersion > serverVersion)
    throw EDbMaintenanceError(
        QStringLiteral("kopia pochodzi z nowszej wersji SQL Server (%1) niż serwer (%2)")
            .arg(backupVersion)
            .arg(serverVersion));

  AState.Stage = QStringLiteral("kopia bezpieczeństwa bieżącej bazy");
  AnnounceMaintenance(AProgress, QStringLiteral("Kopia bezpieczeństwa bieżącej bazy..."));
  // A folder of blanks counts as none given, and the server's default is asked for.
  QString folder = TrimText(ASafetyFolder);
  if (folder.isEmpty())
    folder = ReadDefaultBackupFolder(AConnection);
  if (TrimText(folder).isEmpty())
    throw EDbMaintenanceError(NoServerFolder);
  AState.SafetyFile = TDbMaintenance::BackupFileName(folder, ADatabase, AppClock::Now(),
                                                     QStringLiteral("przed_odtworzeniem"));
  // Has to finish before the switch below: if it throws, the restore is given up with the current
  // data untouched.
  BackupSteps(AConnection, ADatabase, AState.SafetyFile);

  AState.Stage = QStringLiteral("odtworzenie kopii");
  // Read while the database is still in normal use, so that the switch and the restore can follow
  // in one batch with nothing between them.
  const QList<TMove> moves = RestoreMoves(AConnection, ADatabase, AFile);
  AnnounceMaintenance(AProgress,
                      QStringLiteral("Odtwarzanie bazy - pozostali użytkownicy zostaną rozłączeni..."));
  // The failure is held back, not passed on at once, because the return to multi-user mode has to
  // be tried after success and failure alike.
  std::exception_ptr failure;
  try {
    SwitchAndRestore(AConnection, ADatabase, AFile, moves, AState);
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs even when the switch itself failed. An error here is only noted: thrown, it would hide
  // the restore's own failure or turn a finished restore into a failed one.
  try {
    if (Exists(AConnection, ADatabase))
      Exec(AConnection,
           QStringLiteral("ALTER DATABASE %1 SET MULTI_USER").arg(TDbMaintenance::QuoteName(ADatabase)), {},
           NoTimeout);
  } catch (const std::exception& e) {
    AState.MultiUserError = ExceptionMessage(e);
  }
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace

// The single way to the server for the public methods. The work reports failure by throwing; when
// it returns, the result is true and the message stays empty unless the work wrote to it.
bool TDbMaintenance::RunOnMaster(const TDbConnectionParams& AParams, const QString& AOperation,
                                 const TMasterWork& AWork, QString& AMessage) {
  AMessage.clear();
  if (!IsSqlServer(AParams.Provider)) {
    AMessage = QStringLiteral("%1: obsługiwane tylko dla bazy SQL Server (wybrano: %2).")
                   .arg(AOperation, AParams.Provider);
    return false;
  }
  if (TrimText(AParams.Server).isEmpty()) {
    AMessage = AOperation + QStringLiteral(": podaj serwer.");
    return false;
  }
  // The connection is made inside the try block, so a failed login is reported in the same form as
  // a failed statement, and the connection ends with the block on each path.
  try {
    TDbConnectSettings settings;
    settings.Provider = TdmDatabase::UniProviderName(AParams.Provider);
    settings.Server = AParams.Server;
    settings.Port = AParams.Port;
    // The target may not exist yet, and a session inside it would hold it open during a restore,
    // so the work starts from master.
    settings.Database = QStringLiteral("master");
    // With Windows authentication the user name and password stay unset, even when the parameters
    // carry them.
    if (!AParams.WindowsAuthentication) {
      settings.UserName = AParams.UserName;
      settings.Password = AParams.Password;
    }
    settings.Options = DbOptionLines(TdmDatabase::BuildSpecificOptions(AParams));
    TDbConnection connection;
    connection.SetSettings(settings);
    connection.Connect();
    AWork(connection);
    return true;
  } catch (const std::exception& e) {
    AMessage = AOperation + QStringLiteral(": ") + ExceptionMessage(e);
    return false;
  }
}

bool TDbMaintenance::DatabaseExists(const TDbConnectionParams& AParams, const QString& AName, bool& AExists,
                                    QString& AMessage) {
  // Also the value after a failure, so the caller has to look at the result first: false here
  // means "no such database" only when the method returned true.
  AExists = false;
  return RunOnMaster(
      AParams, OpExists, [&](TDbConnection& c) { AExists = Exists(c, AName); }, AMessage);
}

bool TDbMaintenance::ServerName(const TDbConnectionParams& AParams, QString& AName, QString& AMessage) {
  AName.clear();
  return RunOnMaster(
      AParams, OpServerName,
      [&](TDbConnection& c) {
        AName = TrimText(
            FirstValue(c, QStringLiteral("SELECT CAST(SERVERPROPERTY('ServerName') AS NVARCHAR(256))"), {},
                       CatalogueTimeout)
                .AsText());
        // An empty name is made a failure, so a true result comes with a usable name.
        if (AName.isEmpty())
          throw EDbMaintenanceError(QStringLiteral("serwer nie podał swojej nazwy"));
      },
      AMessage);
}

bool TDbMaintenance::CreateDatabase(const TDbConnectionParams& AParams, const QString& AName,
                                    QString& AMessage) {
  // The name is checked before any connection is made, and the validation writes the message
  // itself.
  if (!ValidateDatabaseName(AName, AMessage))
    return false;
  // Kept outside the work so that an existing database gets its own message, without the
  // operation's name in front. The work itself succeeds in that case, hence the test of done and
  // found together.
  bool found = false;
  const bool done = RunOnMaster(
      AParams, OpCreate,
      [&](TDbConnection& c) {
        found = Exists(c, AName);
        // In Polish_CI_AS comparisons ignore case but tell accented letters apart, whatever the
        // server's own default is.
        if (!found)
          Exec(c, QStringLiteral("CREATE DATABASE %1 COLLATE Polish_CI_AS").arg(QuoteName(AName)), {},
               NoTimeout);
      },
      AMessage);
  if (done && found) {
    AMessage = QStringLiteral("Baza %1 już istnieje na serwerze %2.").arg(AName, AParams.Server);
    return false;
  }
  return done;
}

bool TDbMaintenance::DefaultBackupDirectory(const TDbConnectionParams& AParams, QString& AFolder,
                                            QString& AMessage) {
  // True with an empty folder is possible: it means that neither source gave one.
  AFolder.clear();
  return RunOnMaster(
      AParams, OpBackupFolder, [&](TDbConnection& c) { AFolder = ReadDefaultBackupFolder(c); }, AMessage);
}

bool TDbMaintenance::Backup(const TDbConnectionParams& AParams, const QString& ABackupFile,
                            QString& AMessage) {
  // The first problem found is the one reported, and no connection is made. A bare file name
  // passes; a file at the server's root does not.
  AMessage.clear();
  if (TrimText(AParams.Database).isEmpty())
    AMessage = OpBackup + QStringLiteral(": wybierz bazę.");
  else if (TrimText(ABackupFile).isEmpty())
    AMessage = OpBackup + QStringLiteral(": podaj plik kopii.");
  else if (AtServerRoot(ABackupFile))
    AMessage = OpBackup + QStringLiteral(": ") + NoServerFolder;
  if (!AMessage.isEmpty())
    return false;
  return RunOnMaster(
      AParams, OpBackup, [&](TDbConnection& c) { BackupSteps(c, AParams.Database, ABackupFile); }, AMessage);
}

bool TDbMaintenance::GetBackupHistory(const TDbConnectionParams& AParams, QList<TDbBackupInfo>& AList,
                                      QString& AMessage) {
  AList.clear();
  return RunOnMaster(
      AParams, OpHistory,
      [&](TDbConnection& c) {
        // The history is msdb's own, so backups made by other programs appear too, and a listed
        // file may be gone by now. Type 'D' keeps full backups only. The join gives a row for each
        // media family, so a backup striped over two files is listed twice; the set id orders
        // backups finished at the same moment.
        auto query = Statement(
            c,
            QStringLiteral("SELECT TOP (100) f.physical_device_name, s.database_name, "
                           "s.backup_finish_date, s.backup_size, s.name FROM msdb.dbo.backupset AS s "
                           "INNER JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = s.media_set_id "
                           "WHERE s.database_name = :baza AND s.type = 'D' "
                           "ORDER BY s.backup_finish_date DESC, s.backup_set_id DESC"),
            {{u"baza", AParams.Database}}, CatalogueTimeout);
        for (query->Open(); !query->Eof() && AList.size() < HistoryLimit; query->Next()) {
          TDbBackupInfo info;
          info.FileName = query->Field(0).AsText();
          info.DatabaseName = query->Field(1).AsText();
          info.FinishedAt = query->Field(2).AsDateTime();
          const TDbValue size = query->Field(3);
          // The size column is a decimal number on the server. When it arrives as Double it is
          // rounded to the nearest byte, otherwise it is read as an integer.
          info.SizeBytes =
              size.Type() == TDbValueType::Double ? std::llround(size.AsDouble()) : size.AsInt64();
          info.Description = query->Field(4).AsText();
          AList.append(info);
        }
      },
      AMessage);
}

bool TDbMaintenance::ListBackupFiles(const TDbConnectionParams& AParams, const QString& AFolder,
                                     QStringList& AFiles, QString& AMessage) {
  AFiles.clear();
  AMessage.clear();
  if (TrimText(AFolder).isEmpty()) {
    AMessage = QStringLiteral("Lista kopii: podaj katalog.");
    return false;
  }
  return RunOnMaster(
      AParams, OpList,
      [&](TDbConnection& c) {
        // The two arguments ask for one level only and for files besides folders. The server reads
        // the folder, so the path is one of the server's machine, not of this one.
        auto query = Statement(c, QStringLiteral("EXECUTE master.sys.xp_dirtree :katalog, 1, 1"),
                               {{u"katalog", AFolder}}, CatalogueTimeout);
        for (query->Open(); !query->Eof(); query->Next()) {
          const QString name = query->Field(0).AsText();
          // The third column is 1 for a file, which keeps out a folder that happens to be named
          // "x.bak". What is listed are bare names; the caller has to put the folder in front.
          if (query->Field(2).AsInt64() == 1 && name.endsWith(u".bak", Qt::CaseInsensitive))
            AFiles.append(name);
        }
      },
      AMessage);
}

bool TDbMaintenance::DeleteBackupFile(const TDbConnectionParams& AParams, const QString& AFile,
                                      QString& AMessage) {
  AMessage.clear();
  // Checked before connecting and without regard to case: "a.BAK" goes on, "a.mdf" is refused.
  if (!AFile.endsWith(u".bak", Qt::CaseInsensitive)) {
    AMessage = QStringLiteral("Usunięcie kopii: plik %1 nie jest plikiem kopii (%2).")
                   .arg(AFile, QStringLiteral(".bak"));
    return false;
  }
  return RunOnMaster(
      AParams, OpDelete,
      [&](TDbConnection& c) {
        Exec(c, QStringLiteral("EXECUTE master.dbo.xp_delete_file 0, :plik"), {{u"plik", AFile}},
             CatalogueTimeout);
      },
      AMessage);
}

TDbRestoreResult TDbMaintenance::Restore(const TDbConnectionParams& AParams, const QString& ABackupFile,
                                         const QString& ASafetyFolder,
                                         const TDbMaintenanceProgress& AProgress) {
  TDbRestoreResult result;
  // The trimmed name is used for the work and the messages alike.
  const QString database = TrimText(AParams.Database);
  if (database.isEmpty()) {
    result.Message = OpRestore + QStringLiteral(": wybierz bazę.");
    return result;
  }
  if (TrimText(ABackupFile).isEmpty()) {
    result.Message = OpRestore + QStringLiteral(": wybierz plik kopii.");
    return result;
  }
  // Declared outside the lambda and filled through a reference, as RunOnMaster brings back only a
  // result and an error text.
  TRestoreState state;
  QString error;
  result.Success = RunOnMaster(
      AParams, OpRestore,
      [&](TDbConnection& c) { RestoreWork(c, database, ABackupFile, ASafetyFolder, AProgress, state); },
      error);
  result.SafetyBackupFile = state.SafetyFile;
  // Three outcomes: restored; failed after the switch, where the safety backup is offered; failed
  // before it, where the stage is named. The texts go into arg in one call, so a "%1" inside a
  // path or an error is not taken for a placeholder.
  if (result.Success)
    result.Message = QStringLiteral("Odtworzono bazę %1 z kopii %2. Kopia bazy sprzed odtworzenia: %3.")
                         .arg(database, ABackupFile, state.SafetyFile);
  else if (state.Started)
    result.Message =
        QStringLiteral(
            "Odtworzenie nie powiodło się: %1. Bieżące dane zapisano w kopii %2 - można ją odtworzyć.")
            .arg(error, state.SafetyFile);
  else
    result.Message = QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: %1). %2")
                         .arg(state.Stage, error);
  // Added after success too: the data may be restored while the database still admits one user
  // only.
  if (!state.MultiUserError.isEmpty())
    result.Message += QStringLiteral(" Nie przywrócono trybu wielu użytkowników bazy %1 - inne "
                                     "komputery nie połączą się z nią, dopóki administrator tego nie "
                                     "zrobi: %2")
                          .arg(database, state.MultiUserError);
  return result;
}
