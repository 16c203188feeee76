/*
 * Takes a program from its first settings to a logged-in user with a chosen company, and later
 * lets its connections go or starts it again. ConnectDefault turns the settings file into an open
 * database, and ConnectInteractive repeats it around dialogs until it succeeds or the user gives
 * up. The connection parameters it hands back feed OpenUserLock, whose lock the login window then
 * consults through the function made by UserCheck. Several callbacks built here keep plain
 * pointers to the repository or the lock, so those objects must outlive them. The log and the
 * window scale hook are shared by the whole program, so Detach or ReleaseConnections has to unhook
 * them from a database that is going away.
 */
#include "uAppStartup.h"

#include "uAppDialog.h"
#include "uAppPaths.h"
#include "uAppScale.h"
#include "uAppSystem.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uCompanyRepository.h"
#include "uCompanySelectForm.h"
#include "uDatabase.h"
#include "uDbFileBackup.h"
#include "uDbMaintenance.h"
#include "uDbMigrations.h"
#include "uLogger.h"
#include "uRememberedLogin.h"
#include "uUserRepository.h"
#include "uUserSessionLock.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>

#include <memory>

// Empty unless the program sets it. ConnectInteractive then shows the plain error and gives up, as
// it has no settings window to offer. The returned bool is not used there.
std::function<bool(const QString& AFileName)> DbConnectionEditorHook;

// Restart goes through this hook, so a replacement can observe or suppress the launch. The default
// passes no arguments, and its true means just that the process was started, not that the new
// program came up properly.
std::function<bool(const QString& AProgram, const QString& AFolder)> ProgramStartHook =
    [](const QString& AProgram, const QString& AFolder) {
      return QProcess::startDetached(AProgram, {}, AFolder);
    };

namespace {

const QString CrLf = QStringLiteral("\r\n");

// An exception_ptr does not reveal its type, so the error is thrown again and caught by type.
// AError must not be null, because rethrowing a null pointer is undefined; ShowException tests
// that first.
bool IsAbort(const std::exception_ptr& AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The log writes into "dziennik" through this connection.
bool LogUses(TdmDatabase* ADatabase) {
  // Connections are compared by address, so a log that already writes through another connection
  // is left alone by DetachLog.
  return ADatabase && LogSettings().LogConnection == &ADatabase->Connection();
}

void DetachLog(TdmDatabase* ADatabase) {
  if (LogUses(ADatabase))
    SetLogConnection(nullptr);
}

} // namespace

void TAppStartup::Initialize(const QString& ATitle) {
  InitializeAppearance();
  InitializeWindowScale();
  // The handler is a plain static function, so it needs no TAppStartup object to exist when an
  // error arrives.
  SetUnhandledExceptionHandler(&TAppStartup::HandleException);
  // Database administration names new databases and connections after it.
  TDbMaintenance::SetProgramTitle(ATitle);
}

void TAppStartup::LogStart(const QString& ATitle) {
  LogInfo(QStringLiteral("Uruchomiono program ") + ATitle + QLatin1Char('.'));
}

void TAppStartup::HandleException(const std::exception_ptr& AError) { ShowException(AError); }

// A null error and EAbort end here silently: EAbort stands for a cancelled operation, not a
// failure to report. Other errors are logged before the dialog opens, so the entry exists even
// while the user has not yet closed it.
void TAppStartup::ShowException(const std::exception_ptr& AError) {
  if (!AError || IsAbort(AError))
    return;
  const TExceptionInfo info = DescribeException(AError);
  LogError(QStringLiteral("Nieobsłużony błąd (%1): %2").arg(info.ClassName, info.Message));
  // A message that is empty or only spaces gets a general text, so the dialog never appears blank;
  // the class name still goes into the details.
  TAppDialogOptions options = MakeDialogOptions(
      dkError,
      TrimText(info.Message).isEmpty() ? QStringLiteral("Wystąpił nieoczekiwany błąd.") : info.Message,
      QStringLiteral("Wystąpił błąd"));
  options.Details = QStringLiteral("Rodzaj błędu: ") + info.ClassName + CrLf +
                    QStringLiteral("Błąd zapisano w dzienniku programu.");
  ShowAppDialog(options);
}

QString TAppStartup::ProgramVersion(const QString& AFileName) {
  // The version is compiled into the program file; other files carry none.
  if (!AFileName.isEmpty()) {
    // The canonical path resolves links and relative parts, so two spellings of the same file
    // compare equal. It is empty for a file that does not exist, hence the separate test.
    const QString file = QFileInfo(AFileName).canonicalFilePath();
    if (file.isEmpty() || file != QFileInfo(AppPaths::ProgramFile()).canonicalFilePath())
      return QString();
  }
  QStringList parts = QStringLiteral(WASTRIX_VERSION).split(QLatin1Char('.'));
  if (parts.size() > 4)
    return QString();
  while (parts.size() < 4)
    parts.append(QStringLiteral("0"));
  QStringList numbers;
  for (const QString& part : parts) {
    bool ok = false;
    // Going through a number also drops leading zeros, so "05" and "5" give the same version text.
    const uint value = part.toUInt(&ok);
    if (!ok || value > 0xFFFF)
      return QString();
    numbers.append(QString::number(value));
  }
  return numbers.join(QLatin1Char('.'));
}

// Builds the short text for the log and leaves out what is empty. With provider P, server S and
// database D it gives "P: S / D"; without a server "P: D"; with neither just "P".
QString TAppStartup::ConnectionDescription(const TDbConnectionParams& AParams) {
  QString target = AParams.Server;
  if (!AParams.Database.isEmpty())
    target = target.isEmpty() ? AParams.Database : target + QStringLiteral(" / ") + AParams.Database;
  return target.isEmpty() ? AParams.Provider : AParams.Provider + QStringLiteral(": ") + target;
}

// Makes one attempt without any dialog. On failure it returns null with the reason in AError and
// AConnection left blank; AConnection is filled only once the connection is open. An empty
// AFileName is replaced by the default path in the caller's variable, so later steps such as
// IsDatabaseMissing and the settings editor work on the same file.
std::unique_ptr<TdmDatabase> TAppStartup::ConnectDefault(QString& AFileName, TDbConnectionParams& AConnection,
                                                         QString& AError) {
  AConnection = TDbConnectionParams();
  AError.clear();
  if (AFileName.isEmpty())
    AFileName = TDbConnectionConfig::DefaultFileName();

  TDbConnectionConfig config;
  try {
    config.LoadFromFile(AFileName);
  } catch (const std::exception& e) {
    AError = QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ") + ExceptionMessage(e);
    return nullptr;
  }
  TDbConnectionParams params;
  if (!config.GetDefault(params)) {
    AError = QStringLiteral("Nie skonfigurowano połączenia z bazą danych.%1Plik ustawień połączeń: %2")
                 .arg(CrLf, AFileName);
    return nullptr;
  }
  // A restore stopped during its swap may have left the database under its
  // aside name: it is put back (and logged) before the file is looked for.
  // So are the working files of a safety archive that restore was writing.
  if (SameText(params.Provider, u"SQLite")) {
    TDbFileBackup::RecoverInterruptedRestore(params.Database);
    TDbFileBackup::RemoveStaleBackupFiles(TDbFileBackup::DefaultBackupDirectory(params.Database),
                                          params.Database);
  }
  // Only the first-run choice creates the database file: a file moved or
  // deleted since, or emptied (which SQLite would take as a new database),
  // must be reported, never replaced by a new empty database.
  if (SameText(params.Provider, u"SQLite") && !TrimText(params.Database).isEmpty()) {
    // The size test applies to regular files only; a path that exists but is something else, such
    // as a folder, goes on to Connect. An empty database name skips this whole check.
    const QFileInfo file(QFileInfo(params.Database).absoluteFilePath());
    QString fault;
    if (!file.exists())
      fault = QStringLiteral("Nie znaleziono pliku bazy danych %1.");
    else if (file.isFile() && file.size() == 0)
      fault = QStringLiteral("Plik bazy danych %1 jest pusty (0 bajtów) - jest uszkodzony albo nie "
                             "zawiera bazy danych programu.");
    if (!fault.isEmpty()) {
      // The two texts are filled in separately before being joined, so a connection name that
      // itself contains "%1" is not replaced by the file path.
      AError = QStringLiteral("Nie można połączyć się z bazą danych \"%1\": ").arg(params.Name) +
               fault.arg(file.filePath());
      // Files a stopped restore left beside a missing database are named, never put in its place.
      if (const QString note = TDbFileBackup::MissingDatabaseNote(file.filePath()); !note.isEmpty())
        AError += u' ' + note;
      return nullptr;
    }
  }
  auto database = std::make_unique<TdmDatabase>();
  if (!database->Connect(params)) {
    AError = QStringLiteral("Nie można połączyć się z bazą danych \"%1\": %2")
                 .arg(params.Name, database->LastError());
    return nullptr;
  }
  AConnection = params;
  LogInfo(
      QStringLiteral("Połączono z bazą danych \"%1\" (%2).").arg(params.Name, ConnectionDescription(params)));
  return database;
}

// True only when the server answered and said the database is not there. An unreadable file, no
// default connection, another kind of database or a blank server or database name all give false.
// AConnection may already be filled when the result is false, so it counts only together with
// true.
bool TAppStartup::IsDatabaseMissing(const QString& AFileName, TDbConnectionParams& AConnection) {
  AConnection = TDbConnectionParams();
  TDbConnectionConfig config;
  try {
    config.LoadFromFile(AFileName);
  } catch (const std::exception&) {
    return false;
  }
  if (!config.GetDefault(AConnection) || !TDbMaintenance::IsSqlServer(AConnection.Provider) ||
      AConnection.Server.isEmpty() || AConnection.Database.isEmpty())
    return false;
  // Starts as true so that an answer never given cannot look like a missing database; the result
  // below needs both a successful query and a cleared flag.
  bool exists = true;
  QString message;
  return TDbMaintenance::DatabaseExists(AConnection, AConnection.Database, exists, message) && !exists;
}

// Offers to create the missing database; true when it was created.
static bool OfferDatabaseCreation(const TDbConnectionParams& AMissing) {
  // The question names both the database and the server, since a mistyped name in the settings
  // would also look like a missing database.
  TAppDialogOptions options = MakeDialogOptions(
      dkConfirmation,
      QStringLiteral("Baza danych %1 nie istnieje na serwerze %2.").arg(AMissing.Database, AMissing.Server) +
          CrLf + CrLf + QStringLiteral("Czy utworzyć nową, pustą bazę danych programu?"),
      QStringLiteral("Brak bazy danych"));
  options.Buttons = {dbYes, dbNo};
  options.DefaultButton = dbYes;
  options.Captions[dbYes] = QStringLiteral("Utwórz bazę");
  if (ShowAppDialog(options) != mrYes)
    return false;
  QString message;
  if (TDbMaintenance::CreateDatabase(AMissing, AMissing.Database, message)) {
    LogInfo(
        QStringLiteral("Utworzono bazę danych %1 na serwerze %2.").arg(AMissing.Database, AMissing.Server));
    return true;
  }
  // A failed creation is logged and shown here, then false sends ConnectInteractive on to its
  // offer of the connection settings.
  LogError(message);
  ShowErrorDialog(message, QStringLiteral("Nie utworzono bazy danych"));
  return false;
}

// Each round reads the settings file again, so changes made in the editor take effect at once. The
// loop ends with an open database, with a refusal in the dialog, or when there is no editor to
// offer; the last two return null.
std::unique_ptr<TdmDatabase> TAppStartup::ConnectInteractive(QString& AFileName,
                                                             TDbConnectionParams& AConnection) {
  const QString title = QStringLiteral("Brak połączenia z bazą danych");
  for (;;) {
    QString error;
    if (std::unique_ptr<TdmDatabase> database = ConnectDefault(AFileName, AConnection, error))
      return database;
    LogError(error);
    // After a successful creation the loop connects again without asking anything more. A refused
    // or failed creation falls through to the settings question.
    TDbConnectionParams missing;
    if (IsDatabaseMissing(AFileName, missing) && OfferDatabaseCreation(missing))
      continue;
    if (!DbConnectionEditorHook) {
      ShowErrorDialog(error, title);
      break;
    }
    TAppDialogOptions options = MakeDialogOptions(
        dkError,
        error + CrLf + CrLf + QStringLiteral("Czy chcesz otworzyć ustawienia połączenia z bazą danych?"),
        title);
    options.Buttons = {dbYes, dbNo};
    options.DefaultButton = dbYes;
    options.Captions[dbYes] = QStringLiteral("Ustawienia połączenia");
    options.Captions[dbNo] = QStringLiteral("Zakończ program");
    if (ShowAppDialog(options) != mrYes)
      break;
    // The connection is tried again however the editor was closed, so leaving it without changes
    // simply brings the error back, and the user can quit from there.
    DbConnectionEditorHook(AFileName);
  }
  LogInfo(QStringLiteral("Program zamknięty - brak połączenia z bazą danych."));
  return nullptr;
}

// Without a lock the result is an empty function, so the login form gets no extra check. Otherwise
// ALock is held as a plain pointer and must live as long as the form may call it.
TCheckUserFunc TAppStartup::UserCheck(TUserSessionLock* ALock) {
  if (!ALock)
    return {};
  // The guard restores the cursor on every way out, including an exception from CheckLogin;
  // otherwise the hourglass set by SetScreenWaitCursor could stay on.
  return [ALock](const TUser& AUser, QString& AMessage) {
    // The lock's wait procedure shows the hourglass while it waits.
    const auto back = qScopeGuard(&TAppStartup::ResetScreenCursor);
    return ALock->CheckLogin(AUser, AMessage);
  };
}

TLoginConfigureProc TAppStartup::RememberedLoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                                      const QString& AProgramKey) {
  if (!AUsers || !ADatabase)
    return {};
  // The store and the station name are worked out now and copied into the function, so ADatabase
  // is not needed when the form is configured later; AUsers still is.
  const TRememberedLoginStore store =
      TRememberedLoginStore::Make(AProgramKey, TRememberedLoginStore::ScopeOf(&ADatabase->Connection()),
                                  QString::fromLatin1(RememberedLoginKey));
  const QString station = AppSystem::ComputerName();
  return [AUsers, store, station](TfrmLogin& AForm) {
    TRememberedLoginSetup::Configure(&AForm, AUsers, store, station);
  };
}

// Combines the user check, the initial login and the notice into one function applied to the form.
// Right after the first administrator was created, that login is filled in and the remembered one
// is skipped, so the two do not compete for the same form.
TLoginConfigureProc TAppStartup::LoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                            const QString& AProgramKey, TUserSessionLock* ALock,
                                            bool AAdminCreated, const QString& ANotice) {
  const TLoginConfigureProc remembered = RememberedLoginSetup(AUsers, ADatabase, AProgramKey);
  return [ALock, AAdminCreated, remembered, ANotice](TfrmLogin& AForm) {
    AForm.CheckUserFunc = UserCheck(ALock);
    if (AAdminCreated) {
      const QString admin = QStringLiteral("Admin");
      AForm.SetInitialLogin(admin);
      AForm.ShowFirstRunNote(FirstRunLoginStatus(admin));
    } else if (remembered) {
      remembered(AForm);
    }
    // The notice is shown last, after the steps that may put their own text on the form.
    if (!ANotice.isEmpty())
      AForm.ShowStatus(ANotice, true);
  };
}

// AUser is cleared first, so a cancelled or locked login cannot leave the previous user's data in
// it.
TLoginOutcome TAppStartup::LoginDialog(TUserRepository* AUsers, TdmDatabase* ADatabase, const QString& ATitle,
                                       const QString& AProgramKey, TUserSessionLock* ALock,
                                       bool AAdminCreated, TUser& AUser, const QString& ANotice) {
  AUser = TUser();
  return TfrmLogin::Execute(AUsers, AUser, ATitle,
                            LoginSetup(AUsers, ADatabase, AProgramKey, ALock, AAdminCreated, ANotice));
}

// Reduces the outcome to whether the program may go on. Too many failed attempts are logged as an
// error, a plain cancel as information.
bool TAppStartup::Login(TUserRepository* AUsers, TdmDatabase* ADatabase, const QString& ATitle,
                        const QString& AProgramKey, TUserSessionLock* ALock, bool AAdminCreated,
                        TUser& AUser) {
  const TLoginOutcome outcome =
      LoginDialog(AUsers, ADatabase, ATitle, AProgramKey, ALock, AAdminCreated, AUser);
  if (outcome == loSuccess)
    return true;
  if (outcome == loLocked)
    LogError(QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania."));
  else
    LogInfo(QStringLiteral("Program zamknięty - logowanie anulowane."));
  return false;
}

// A failure here does not stop the program: it is logged and the work goes on without a lock.
// Callers should test Lock rather than StationDatabase, because the second connection object may
// remain after a failure.
TAppUserLock TAppStartup::OpenUserLock(TdmDatabase* ADatabase, const TDbConnectionParams& AConnection,
                                       const QString& AProduct) {
  TAppUserLock made;
  if (!ADatabase || !ADatabase->IsConnected())
    return made;
  try {
    TDbConnection* connection = &ADatabase->Connection();
    // The application lock belongs to a database session of its own.
    if (IsSqlServer(TSqlDialect(*connection))) {
      made.StationDatabase = std::make_unique<TdmDatabase>();
      if (!made.StationDatabase->Connect(AConnection))
        throw EAppStartup(QStringLiteral("brak drugiego połączenia z bazą danych"));
      // From here on the lock works on the second connection. With other databases it shares the
      // main one and StationDatabase stays empty.
      connection = &made.StationDatabase->Connection();
    }
    made.Lock = std::make_unique<TUserSessionLock>(connection, AProduct);
    made.Lock->ConfirmTakeoverFunc = [](const QString& AQuestion) {
      return ShowConfirmDialog(AQuestion, QStringLiteral("Użytkownik jest już zalogowany"), true,
                               QStringLiteral("Wyloguj tamtą sesję"));
    };
    // This only turns the hourglass on; UserCheck turns it off once the check ends.
    made.Lock->WaitProc = &TAppStartup::SetScreenWaitCursor;
  } catch (const std::exception& e) {
    LogError(QStringLiteral("Nie udało się przygotować blokady zalogowanego użytkownika (praca bez "
                            "niej): ") +
             ExceptionMessage(e));
    made.Lock.reset();
  }
  return made;
}

// Override cursors form a stack. Changing the top one instead of adding another keeps repeated
// calls during a long wait from piling up.
void TAppStartup::SetScreenWaitCursor() {
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

// Empties the whole stack, so it also removes override cursors set by other code, not just the
// hourglass from SetScreenWaitCursor.
void TAppStartup::ResetScreenCursor() {
  while (QGuiApplication::overrideCursor())
    QGuiApplication::restoreOverrideCursor();
}

// Makes a changed window scale be saved for this user. No repository or a user with Id 0 clears
// the hook, so a previous user's setting is not overwritten.
void TAppStartup::BindWindowScale(TUserRepository* AUsers, const TUser& AUser) {
  if (!AUsers || AUser.Id == 0) {
    WindowScaleSaveHook = nullptr;
    return;
  }
  // The id and login are copied, so AUser may go away; AUsers is kept as a pointer, so the hook
  // must be cleared by Detach before the repository is destroyed.
  const qint32 id = AUser.Id;
  const QString login = AUser.Login;
  WindowScaleSaveHook = [AUsers, id, login](int APercent) {
    AUsers->SetWindowScale(id, APercent);
    LogInfo(QStringLiteral("Użytkownik %1 zmienił wielkość okien na %2%.").arg(login).arg(APercent));
  };
}

// Skips the window when exactly one company passes the filter and AAlwaysAsk is false. With none
// the window still opens. False means the choice was cancelled or there is no repository.
bool TAppStartup::SelectCompany(TCompanyRepository* ACompanies, TCompany& ACompany, bool AAlwaysAsk,
                                const TCompanyRegistryLookupFunc& ALookup, const TCompanyFilterFunc& AFilter,
                                bool ACanManage, const TAdministratorCheck& ACheck) {
  if (!ACompanies)
    return false;
  TCompanies candidates;
  for (const TCompany& company : ACompanies->GetCompanies())
    if (!AFilter || AFilter(company))
      candidates.append(company);
  // The choice is made on a copy, so ACompany keeps its old value when the window is cancelled;
  // the copy also hands the current company to the window.
  TCompany chosen = ACompany;
  if (!AAlwaysAsk && candidates.size() == 1)
    chosen = candidates.first();
  else if (!TfrmCompanySelect::Execute(ACompanies, chosen, ALookup, AFilter, ACanManage, ACheck))
    return false;
  ACompany = chosen;
  LogInfo(Sentence(QStringLiteral("Wybrano firmę ") + chosen.ShortName));
  return true;
}

// Call this while the database still exists, because LogUses asks it for its connection.
void TAppStartup::Detach(TdmDatabase* ADatabase) {
  WindowScaleSaveHook = nullptr;
  DetachLog(ADatabase);
}

// The order matters: the lock is released while its connection is still open, and the log lets go
// of the main connection before that is closed. Null arguments are skipped. The objects are only
// disconnected, not destroyed; they still belong to the caller.
void TAppStartup::ReleaseConnections(TdmDatabase* ADatabase, TdmDatabase* AStationDatabase,
                                     TUserSessionLock* ALock) {
  if (ALock) {
    try {
      ALock->Release();
    } catch (const std::exception& e) {
      // A failed release is only logged, so the connections are still closed afterwards.
      LogError(QStringLiteral("Nie udało się zwolnić blokady zalogowanego użytkownika: ") +
               ExceptionMessage(e));
    }
  }
  DetachLog(ADatabase);
  if (AStationDatabase)
    AStationDatabase->Disconnect();
  if (ADatabase)
    ADatabase->Disconnect();
  LogInfo(QStringLiteral("Zamknięto połączenia z bazą danych (odtworzenie bazy z kopii)."));
}

// Starts a second copy of the program and reports whether that worked; ending the current one is
// left to the caller. An empty ProgramStartHook counts as a failed start.
bool TAppStartup::Restart(const QString& ATitle) {
  LogInfo(QStringLiteral("Ponowne uruchomienie programu ") + ATitle + QLatin1Char('.'));
  const QString program = AppPaths::ProgramFile();
  const bool started = ProgramStartHook && ProgramStartHook(program, AppPaths::ProgramFolder());
  if (!started)
    LogError(QStringLiteral("Nie udało się ponownie uruchomić programu ") + program + QLatin1Char('.'));
  return started;
}
