/*
 * Carries one run of the program from the connection list to a filled session and back to an empty
 * one. Run takes the steps in a fixed order, as each uses what the earlier ones left in the
 * session; a cancelled choice or a failed preparation ends it with false. The operations for the
 * windows work on a view that borrows the session's objects and copies its values, so the
 * overloads that take the session itself write the changed company and user back. The restart
 * request lives outside the session and outlasts its release.
 */
#include "uWastrixProgramApp.h"

#include "uAppDialog.h"
#include "uAppPaths.h"
#include "uAppStartup.h"
#include "uAppText.h"
#include "uAppWindowServices.h"
#include "uAtomicFile.h"
#include "uBdoRepository.h"
#include "uCompanyRepository.h"
#include "uCompanySelectForm.h"
#include "uDatabase.h"
#include "uDbAutoBackup.h"
#include "uDbMigrations.h"
#include "uInstallationSettings.h"
#include "uLogger.h"
#include "uProgramParameters.h"
#include "uUserRepository.h"
#include "uUserSessionLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// RemindBackup tests this before the call, so an empty function switches the reminder off.
std::function<bool(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                   const TAdministratorCheck& ACheck, QString* ANotice)>
    BackupReminderHook = &TDbAutoBackup::RemindAtStart;

namespace {

// Joins the driver options of LocalConnectionParams as well as the lines of the first-run dialog,
// so a change here also alters the connection that is saved.
const QString AppCrLf = QStringLiteral("\r\n");

// ReleaseSession leaves this set; RestartIfRequested clears it.
bool gRestartRequested = false;

} // namespace

// No length is passed, so the text must end with a zero, as the literals of the header do.
QString ProgramText(const char16_t* AText) { return QString::fromUtf16(AText); }

// ---------------------------------------------------------------------------
// The session

TWastrixProgramSession::TWastrixProgramSession() = default;

// Goes through ReleaseSession because the log and the window scale must leave the connection
// before the members are freed. After an explicit release it runs again on an empty session, where
// the resets do nothing.
TWastrixProgramSession::~TWastrixProgramSession() { TWastrixProgramApp::ReleaseSession(*this); }

// The pointers stay the session's: a view must not be used after the session is released. A view
// taken earlier does not see a later change of company or user in the session.
TWastrixProgramSessionView TWastrixProgramSession::View() const {
  TWastrixProgramSessionView view;
  view.Database = Database.get();
  view.Users = Users.get();
  view.Parameters = Parameters.get();
  view.ConnectionParams = ConnectionParams;
  view.Bdo = Bdo.get();
  view.StationDatabase = StationDatabase.get();
  view.UserLock = UserLock.get();
  view.Companies = Companies.get();
  view.Company = Company;
  view.User = User;
  view.ConfigFileName = ConfigFileName;
  view.ConnectionName = ConnectionName;
  view.ConnectionInfo = ConnectionInfo;
  view.StartNotice = StartNotice;
  return view;
}

// ---------------------------------------------------------------------------
// The start

void TWastrixProgramApp::BeginRun(TWastrixProgramSession& ASession) {
  RegisterPermissionModules();
  TAppStartup::Initialize(ProgramText(ProgramTitle));
  // A name the caller has set is kept. ReleaseSession clears it, so a session started again falls
  // back to the default list.
  if (ASession.ConfigFileName.isEmpty())
    ASession.ConfigFileName = TDbConnectionConfig::DefaultFileName();
  // What writes cut short by a crash left beside the kept files goes at every
  // start, not only at the next save of the same file.
  AtomicFile::RemoveStaleTemporaries(ASession.ConfigFileName);
  AtomicFile::RemoveStaleTemporaries(InstallationSettings::FileName());
}

// Opens no database: a default connection that cannot be reached still gives true, and so does a
// list without a default, reported as "brak". The three paths are put in the report first, so they
// are there even when the list cannot be read.
bool TWastrixProgramApp::CheckSettings(TWastrixProgramSession& ASession, QString& AReport) {
  BeginRun(ASession);
  AReport = QStringLiteral("Ustawienia instalacji: %1\nPołączenia z bazą danych: %2\nDziennik: %3\n")
                .arg(InstallationSettings::FileName(), ASession.ConfigFileName, LogFileName());
  TDbConnectionConfig config;
  try {
    config.LoadFromFile(ASession.ConfigFileName);
  } catch (const std::exception& e) {
    AReport += QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ") + ExceptionMessage(e) +
               QLatin1Char('\n');
    return false;
  }
  TDbConnectionParams params;
  AReport += QStringLiteral("Połączenie domyślne: ") +
             (config.GetDefault(params) ? params.Name : QStringLiteral("brak")) + QLatin1Char('\n');
  return true;
}

// On false nothing is freed here: what was opened so far stays in the session until ReleaseSession
// or the destructor.
bool TWastrixProgramApp::Run(TWastrixProgramSession& ASession) {
  const QString title = ProgramText(ProgramTitle);
  BeginRun(ASession);
  // A check of the settings shares the steps above; only a start says so.
  TAppStartup::LogStart(title);
  if (!HasDefaultConnection(ASession.ConfigFileName) && !ChooseFirstDatabase(ASession))
    return false;

  TDbConnectionParams connection;
  ASession.Database = TAppStartup::ConnectInteractive(ASession.ConfigFileName, connection);
  if (!ASession.Database)
    return false;
  // Records the parameters ConnectInteractive handed back, not the default read before; the lock
  // and the backups work from these.
  SetConnection(ASession, connection);

  bool adminCreated = false;
  QString error;
  if (!PrepareDatabase(ASession, adminCreated, error)) {
    LogError(error);
    ShowErrorDialog(error, QStringLiteral("Nie można przygotować bazy danych"));
    return false;
  }

  // Comes before the login, which is given the lock. A lock that could not be opened is null there
  // and does not end the start.
  OpenUserLock(ASession);

  TUser user;
  if (!TAppStartup::Login(ASession.Users.get(), ASession.Database.get(), title, ProgramText(ProgramKey),
                          ASession.UserLock.get(), adminCreated, user))
    return false;
  // HasUser looks at this user's Id, so the window scale, the check and the company choice have to
  // come after this line; earlier they would act as if nobody were logged in.
  ASession.User = user;

  BindWindowScale(ASession);
  // Another program may take the administration away while the start's
  // windows are open.
  const TAdministratorCheck check = StartCheck(ASession);
  if (!SelectCompany(ASession, false, check)) {
    LogInfo(QStringLiteral("Program zamknięty - nie wybrano firmy."));
    return false;
  }
  ASession.StartNotice = RemindBackup(ASession, check);
  // The main window opens with the user as stored now.
  TWastrixProgramSessionView view = ASession.View();
  RefreshUser(view);
  // Only the user is taken back, since RefreshUser changes nothing else; it keeps the role rights
  // the company choice worked out.
  ASession.User = view.User;
  return true;
}

void TWastrixProgramApp::RegisterPermissionModules() {
  // BeginRun calls this at every start; looking up one BDO function first keeps a second start in
  // the same process from registering the functions again.
  if (!IsAppFunctionRegistered(ProgramText(BdoFunctionCode)))
    RegisterBdoFunctions(QStringLiteral("BDO"));
}

void TWastrixProgramApp::SetConnection(TWastrixProgramSession& ASession,
                                       const TDbConnectionParams& AConnection) {
  ASession.ConnectionName = AConnection.Name;
  ASession.ConnectionParams = AConnection;
  ASession.ConnectionInfo = TAppStartup::ConnectionDescription(AConnection);
}

// An unsupported provider is turned away before the migration can touch its database, and the
// repositories are made only on a migrated one. Repositories already in the session are kept, so a
// call repeated after a failure creates just what is missing.
bool TWastrixProgramApp::PrepareDatabase(TWastrixProgramSession& ASession, bool& AAdminCreated,
                                         QString& AError) {
  AAdminCreated = false;
  AError.clear();
  // Also guards the dereference of Database below, as IsConnected is false for a null one.
  if (!IsConnected(ASession.View())) {
    AError = QStringLiteral("Brak połączenia z bazą danych.");
    return false;
  }
  TDbConnection& connection = ASession.Database->Connection();
  const QString provider = connection.ProviderName();
  if (!TBdoRepository::IsSupportedProvider(provider)) {
    AError = QStringLiteral("Program Wastrix działa na bazach SQL Server i SQLite (wybrana baza: %1). "
                            "Wybierz inne połączenie w ustawieniach połączenia z bazą danych.")
                 .arg(provider);
    return false;
  }
  if (!TDbMigrator::Global().Migrate(&connection, AError))
    return false;
  // From here the log uses this connection, which is why ReleaseSession detaches it before the
  // database is freed.
  SetLogConnection(&connection);
  SetLogToDatabase(true);

  try {
    if (!ASession.Users)
      ASession.Users = std::make_unique<TUserRepository>(&connection);
    // Stands outside the test above, so it is asked at every preparation, not just when the
    // repository is new.
    AAdminCreated = ASession.Users->EnsureDefaultAdmin();
    if (!ASession.Parameters)
      ASession.Parameters = std::make_unique<TProgramParameters>(&connection);
  } catch (const std::exception& e) {
    AError = QStringLiteral("Nie można przygotować kont użytkowników: ") + ExceptionMessage(e);
    return false;
  }
  // A block of its own gives these failures their own message; the users and parameters made above
  // stay in the session.
  try {
    if (!ASession.Companies)
      ASession.Companies = std::make_unique<TCompanyRepository>(&connection);
    if (!ASession.Bdo)
      ASession.Bdo = std::make_unique<TBdoRepository>(&connection);
  } catch (const std::exception& e) {
    AError = QStringLiteral("Nie można przygotować firm i BDO: ") + ExceptionMessage(e);
    return false;
  }
  if (AAdminCreated)
    LogWarning(QStringLiteral("Utworzono konto administratora %1 - hasło trzeba zmienić przy "
                              "pierwszym logowaniu.")
                   .arg(QStringLiteral("Admin")));
  return true;
}

void TWastrixProgramApp::OpenUserLock(TWastrixProgramSession& ASession) {
  if (ASession.UserLock)
    return;
  TAppUserLock lock =
      TAppStartup::OpenUserLock(ASession.Database.get(), ASession.ConnectionParams, ProgramText(ProductCode));
  // Both parts are taken over together: the lock may run on this second connection, which
  // therefore has to outlive it.
  ASession.StationDatabase = std::move(lock.StationDatabase);
  ASession.UserLock = std::move(lock.Lock);
}

// ---------------------------------------------------------------------------
// The end of a run

void TWastrixProgramApp::ReleaseSession(TWastrixProgramSession& ASession) {
  // Has to come first, while the connection still exists; otherwise the log and the window scale
  // would be left with a freed one.
  TAppStartup::Detach(ASession.Database.get());
  // The order of the members' destruction.
  ASession.Bdo.reset();
  ASession.Companies.reset();
  ASession.Parameters.reset();
  ASession.Users.reset();
  ASession.UserLock.reset();
  ASession.StationDatabase.reset();
  ASession.Database.reset();
  ASession.ConnectionParams = TDbConnectionParams();
  ASession.Company = TCompany();
  ASession.User = TUser();
  ASession.ConfigFileName.clear();
  ASession.ConnectionName.clear();
  ASession.ConnectionInfo.clear();
}

// Closes nothing: the program starts again only when RestartIfRequested is called.
void TWastrixProgramApp::RequestRestart() { gRestartRequested = true; }

bool TWastrixProgramApp::RestartRequested() { return gRestartRequested; }

void TWastrixProgramApp::RestartIfRequested() {
  if (!gRestartRequested)
    return;
  // Cleared before the restart, so a further call does nothing.
  gRestartRequested = false;
  TAppStartup::Restart(ProgramText(ProgramTitle));
}

// ---------------------------------------------------------------------------
// Session operations

bool TWastrixProgramApp::IsConnected(const TWastrixProgramSessionView& ASession) {
  return ASession.Database && ASession.Database->IsConnected();
}

// Asks for a live connection too, so a logged-in user counts as absent once it is lost. Callers
// may use Users without testing it again.
bool TWastrixProgramApp::HasUser(const TWastrixProgramSessionView& ASession) {
  return IsConnected(ASession) && ASession.Users && ASession.User.Id != 0;
}

bool TWastrixProgramApp::HasCompany(const TWastrixProgramSessionView& ASession) {
  return CompanyHasId(ASession.Company);
}

// Takes the user as the view holds him; RefreshUser and ApplyCompany are what bring him up to
// date.
TBdoAccess TWastrixProgramApp::BdoAccess(const TWastrixProgramSessionView& ASession) {
  return TBdoAccess::ForUser(ASession.User);
}

TBdoContext TWastrixProgramApp::BdoContext(const TWastrixProgramSessionView& ASession) {
  return TBdoContext::Make(ASession.Bdo, ASession.Company, ASession.User.Login, BdoAccess(ASession), nullptr);
}

// Works on local copies of company and user and puts both into the view at the end. Cancelling has
// effects too: say the user works in company 7 and his access was withdrawn since the last
// reading. RefreshUser brings the new list, the window is cancelled, 7 fails the access test, the
// company becomes empty, the rights are worked out again and the result is false.
bool TWastrixProgramApp::SelectCompany(TWastrixProgramSessionView& ASession, bool AAlwaysAsk,
                                       const TAdministratorCheck& ACheck) {
  // Adding and changing companies is for active administrators: anyone else
  // could otherwise create a company beyond the ones he was given. The check
  // reads the flags as stored and, on a refusal, hides the administration.
  bool canManage = false;
  if (HasUser(ASession)) {
    QString reason;
    // The flags held in the session come first, so ACheck is asked only about someone who was an
    // active administrator at the last reading.
    canManage = ASession.User.IsAdmin && ASession.User.IsActive && ACheck.Allows(reason);
    RefreshUser(ASession);
    // The flags must hold before and after the refresh. Withdrawn meanwhile, they fail here;
    // granted meanwhile, they failed above, so managing is offered at the next call, which starts
    // from the refreshed flags.
    canManage = canManage && ASession.User.IsAdmin && ASession.User.IsActive;
  }
  TCompanyFilterFunc filter;
  if (HasUser(ASession)) {
    // Captured by value, so the filter judges by the user as just refreshed and does not depend on
    // the view. With nobody logged in the filter stays empty.
    const TUser user = ASession.User;
    filter = [user](const TCompany& ACompany) { return UserHasCompanyAccess(user, ACompany.Id); };
  }
  TCompany company = ASession.Company;
  const bool chosen =
      TAppStartup::SelectCompany(ASession.Companies, company, AAlwaysAsk, {}, filter, canManage, ACheck);
  if (!chosen) {
    // The company in use as stored now: its data may have been edited in the
    // window; one taken away from the user is no longer worked in.
    company = ASession.Company;
    if (ASession.Companies && CompanyHasId(company))
      ASession.Companies->FindById(company.Id, company);
    if (HasUser(ASession) && CompanyHasId(company) && !UserHasCompanyAccess(ASession.User, company.Id)) {
      LogInfo(QStringLiteral("Użytkownik %1 nie ma już dostępu do firmy %2.")
                  .arg(ASession.User.Login, company.ShortName));
      company = TCompany();
    }
  }
  // The rights for the company first: a failure leaves the old company with
  // its own rights.
  TUser user = ASession.User;
  if (HasUser(ASession))
    ASession.Users->ApplyCompany(user, company.Id);
  ASession.Company = company;
  ASession.User = user;
  // False does not mean that nothing changed: the company may have been read again or dropped, so
  // a caller that shows it must look at the view either way.
  return chosen;
}

// Without a connection the user stays as last read. A deleted user keeps his Id, so HasUser
// remains true for him and only the flags turn him away.
void TWastrixProgramApp::RefreshUser(TWastrixProgramSessionView& ASession) {
  if (!HasUser(ASession))
    return;
  TUser stored;
  if (ASession.Users->FindById(ASession.User.Id, stored)) {
    // The rights are those of the company, recomputed by the caller.
    stored.RolePermissions = ASession.User.RolePermissions;
    stored.PermissionsCompanyId = ASession.User.PermissionsCompanyId;
    // Replaces everything not carried over above; a further field worked out in the session would
    // have to be copied in the same way, or each refresh would lose it.
    ASession.User = stored;
    return;
  }
  // Deleted meanwhile: no longer an administrator, nor active.
  ASession.User.IsAdmin = false;
  ASession.User.IsActive = false;
}

// The view must already hold the new company, as the rights are worked out for its Id.
void TWastrixProgramApp::ApplyCompany(TWastrixProgramSessionView& ASession) {
  if (HasUser(ASession))
    ASession.Users->ApplyCompany(ASession.User, ASession.Company.Id);
}

// Without the two assignments the choice would stay in the temporary view. If the inner call
// throws, the session keeps its former company and user.
bool TWastrixProgramApp::SelectCompany(TWastrixProgramSession& ASession, bool AAlwaysAsk,
                                       const TAdministratorCheck& ACheck) {
  TWastrixProgramSessionView view = ASession.View();
  const bool chosen = SelectCompany(view, AAlwaysAsk, ACheck);
  ASession.Company = view.Company;
  ASession.User = view.User;
  return chosen;
}

void TWastrixProgramApp::ApplyCompany(TWastrixProgramSession& ASession) {
  TWastrixProgramSessionView view = ASession.View();
  ApplyCompany(view);
  ASession.User = view.User;
}

// Not filtered by the session user's access. Without the repository the list is empty.
TUserCompanyInfos TWastrixProgramApp::UserCompanies(const TWastrixProgramSessionView& ASession) {
  TUserCompanyInfos list;
  if (!ASession.Companies)
    return list;
  for (const TCompany& company : ASession.Companies->GetCompanies()) {
    TUserCompanyInfo info;
    info.Id = company.Id;
    info.Name = company.ShortName;
    info.Identity = TfrmCompanySelect::IdentityText(company);
    list.append(info);
  }
  return list;
}

void TWastrixProgramApp::BindWindowScale(const TWastrixProgramSessionView& ASession) {
  TAppStartup::BindWindowScale(HasUser(ASession) ? ASession.Users : nullptr, ASession.User);
}

// The lock is passed along with both databases because it may use a connection of its own beside
// the main one.
void TWastrixProgramApp::ReleaseConnections(const TWastrixProgramSessionView& ASession) {
  TAppStartup::ReleaseConnections(ASession.Database, ASession.StationDatabase, ASession.UserLock);
}

void TWastrixProgramApp::AutoBackupAtClose(const TWastrixProgramSessionView& ASession) {
  if (IsConnected(ASession))
    TDbAutoBackup::RunAtClose(ASession.ConnectionParams, ASession.Parameters);
}

// The flag in the session decides whether the hook is called at all; ACheck is left for the hook
// to ask. Only the notice is used, not the hook's result.
QString TWastrixProgramApp::RemindBackup(const TWastrixProgramSessionView& ASession,
                                         const TAdministratorCheck& ACheck) {
  QString notice;
  if (HasUser(ASession) && ASession.User.IsAdmin && BackupReminderHook)
    BackupReminderHook(ASession.ConnectionParams, ASession.Parameters, ACheck, &notice);
  return notice;
}

TAdministratorCheck TWastrixProgramApp::StartCheck(const TWastrixProgramSessionView& ASession) {
  // The check reads the user through the borrowed repository each time it is asked, so it must not
  // be used after ReleaseSession. With nobody logged in it gets no repository.
  return TAdministratorCheck::StoredUser(HasUser(ASession) ? ASession.Users : nullptr, ASession.User.Id);
}

QString TWastrixProgramApp::ProgramVersion() { return TAppStartup::ProgramVersion(); }

// ---------------------------------------------------------------------------
// The first-run choice of the database

bool TWastrixProgramApp::HasDefaultConnection(const QString& AFileName) {
  TDbConnectionConfig config;
  try {
    config.LoadFromFile(AFileName);
  } catch (const std::exception&) {
    // Keeps the first-run choice from being offered over a list that may already hold connections.
    return true;
  }
  TDbConnectionParams params;
  return config.GetDefault(params);
}

// Only builds the path; ChooseFirstDatabase makes the folder once the local database is chosen.
QString TWastrixProgramApp::DataFolder() {
  const QString shared = AppPaths::CommonDocumentsFolder();
  if (shared.isEmpty())
    return QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("Dane"));
  return QDir(shared).filePath(QStringLiteral("Vid Arividur/Wastrix"));
}

// With no shared folder and the program in /opt/w this gives /opt/w/Dane/Wastrix.db.
QString TWastrixProgramApp::DefaultDatabaseFile() {
  return QDir(DataFolder()).filePath(ProgramText(LocalDatabaseFileName));
}

TDbConnectionParams TWastrixProgramApp::LocalConnectionParams(const QString& AFileName) {
  TDbConnectionParams params;
  params.Name = ProgramText(LocalConnectionName);
  params.Provider = QStringLiteral("SQLite");
  params.Database = AFileName;
  // One option per line in a single string. SQLite enforces foreign keys only on connections that
  // ask for it, so that option has to travel with the saved connection.
  params.SpecificOptions =
      QStringList{QStringLiteral("SQLite.Direct=True"), QStringLiteral("SQLite.ForceCreateDatabase=True"),
                  QStringLiteral("SQLite.UseUnicode=True"), QStringLiteral("SQLite.ForeignKeys=True")}
          .join(AppCrLf);
  return params;
}

// Only reads the other program's list. The list's name is derived from the path of that program's
// file, but just the list itself has to exist.
bool TWastrixProgramApp::SiblingConnection(TDbConnectionParams& AConnection, const QString& AFolder) {
  AConnection = TDbConnectionParams();
  const QString folder = AFolder.isEmpty() ? AppPaths::ProgramFolder() : AFolder;
  const QString file =
      TDbConnectionConfig::DefaultFileName(QDir(folder).filePath(ProgramText(SiblingProgramFileName)));
  if (!QFileInfo::exists(file))
    return false;
  TDbConnectionConfig config;
  try {
    config.LoadFromFile(file);
  } catch (const std::exception& e) {
    LogWarning(QStringLiteral("Nie można odczytać połączeń Tabulonu: ") + ExceptionMessage(e));
    // An unreadable list merely withdraws this choice from the first-run dialog; it is logged and
    // the start goes on.
    return false;
  }
  return config.GetDefault(AConnection);
}

bool TWastrixProgramApp::ChooseFirstDatabase(TWastrixProgramSession& ASession) {
  const QString file = DefaultDatabaseFile();
  TDbConnectionParams sibling;
  const bool hasSibling = SiblingConnection(sibling);
  // "Inna baza..." opens the connection editor; without it there is no such way.
  const bool hasEditor = static_cast<bool>(DbConnectionEditorHook);

  QStringList lines{
      QStringLiteral("Program Wastrix nie ma jeszcze bazy danych. Wybierz, gdzie zapisywać ustawienia "
                     "połączenia z BDO, ewidencję opakowań i toreb:"),
      QString(),
      QStringLiteral("- Baza lokalna - nowa baza na tym komputerze, bez serwera SQL (plik ") + file +
          QStringLiteral(").")};
  if (hasSibling)
    lines.append(QStringLiteral("- Baza Tabulonu - wspólna z księgowością (") +
                 TAppStartup::ConnectionDescription(sibling) +
                 QStringLiteral("): ci sami użytkownicy, firmy i dane BDO."));
  if (hasEditor)
    lines.append(QStringLiteral("- Inna baza - okno połączeń (np. SQL Server w sieci)."));
  lines.append(QString());
  lines.append(QStringLiteral("Bazę można później zmienić w oknie „Połączenia z bazą”."));

  const QString title = QStringLiteral("Baza danych programu");
  TAppDialogOptions options = MakeDialogOptions(dkConfirmation, lines.join(AppCrLf), title);
  // Standard buttons stand for the choices: Yes the local database, OK Tabulon's, No the
  // connection editor, Cancel the end of the program. The switch below depends on this pairing, so
  // a button and its case must change together.
  options.Buttons = {dbYes, dbCancel};
  options.DefaultButton = dbYes;
  options.Captions[dbYes] = QStringLiteral("Baza lokalna");
  options.Captions[dbCancel] = QStringLiteral("Zakończ program");
  if (hasEditor) {
    options.Buttons.Include(dbNo);
    options.Captions[dbNo] = QStringLiteral("Inna baza...");
    // The button opens the connection list, not a refusal.
    options.CustomIcons.Include(dbNo);
    options.Icons[dbNo] = aiDatabase;
  }
  if (hasSibling) {
    options.Buttons.Include(dbOk);
    options.Captions[dbOk] = QStringLiteral("Baza Tabulonu");
  }

  TDbConnectionParams connection;
  switch (ShowAppDialog(options)) {
  case mrYes: {
    connection = LocalConnectionParams(file);
    // A file already there is the database; one that cannot be made ends
    // the choice, rather than leaving the start a file it would refuse.
    QString error;
    const QString folder = QFileInfo(file).absolutePath();
    // Mode 0700 asks for a folder that only the account running the program can enter.
    if (!AppPaths::EnsureFolder(folder, 0700)) {
      error = QStringLiteral("nie można utworzyć katalogu %1.").arg(folder);
    } else {
      try {
        // The result is an errno value: 0 for a file just made, EEXIST for one already there,
        // which is kept and used. Any other value, such as ENOSPC on a full disk, becomes the
        // error text and ends the choice.
        if (const int made = CreatePrivateSqliteFile(file); made != 0 && made != EEXIST)
          error = SystemErrorText(made);
      } catch (const std::exception& e) {
        error = ExceptionMessage(e);
      }
    }
    if (!error.isEmpty()) {
      // Both texts go in with one arg call, so a "%2" inside the file name is not taken for a
      // place to fill.
      error = QStringLiteral("Nie można utworzyć pliku bazy danych %1: %2").arg(file, error);
      LogError(error);
      ShowErrorDialog(error, title);
      return false;
    }
    break;
  }
  case mrOk:
    connection = sibling;
    // The name from Tabulon's list is dropped: this program's list files the connection, and marks
    // it as default, under its own fixed name.
    connection.Name = ProgramText(SiblingConnectionName);
    break;
  // The editor gets the list's file name, so the saving below is skipped. True is returned
  // whatever was done there; Run goes on to ConnectInteractive, even with a list still lacking a
  // default.
  case mrNo: DbConnectionEditorHook(ASession.ConfigFileName); return true;
  default: LogInfo(QStringLiteral("Program zamknięty - nie wybrano bazy danych.")); return false;
  }

  QString error;
  // Only the local and the Tabulon choice come this far, each with a complete connection.
  if (!SaveDefaultConnection(ASession.ConfigFileName, connection, error)) {
    LogError(error);
    ShowErrorDialog(error, title);
    return false;
  }
  LogInfo(QStringLiteral("Wybrano bazę danych programu: %1 (%2).")
              .arg(connection.Name, TAppStartup::ConnectionDescription(connection)));
  return true;
}

// The list is loaded before the change so that its other connections survive the saving. When
// loading throws, the saving is never reached and the file stays as it was.
bool TWastrixProgramApp::SaveDefaultConnection(const QString& AFileName,
                                               const TDbConnectionParams& AConnection, QString& AError) {
  AError.clear();
  try {
    TDbConnectionConfig config;
    config.LoadFromFile(AFileName);
    config.AddOrUpdate(AConnection);
    config.SetDefaultName(AConnection.Name);
    // The folder may not exist yet at a first start, so it is made before the file is written.
    AppPaths::EnsureFolder(QFileInfo(AFileName).absolutePath());
    config.SaveToFile(AFileName);
  } catch (const std::exception& e) {
    AError = QStringLiteral("Nie można zapisać pliku połączeń z bazą danych: ") + ExceptionMessage(e);
    return false;
  }
  return true;
}

// The address, the key and the user's Id are read once, here; the token and the connection are
// functions, asked again at each use.
TAppMessageSettings TWastrixProgramApp::MessageSettings(const TWastrixProgramSessionView& ASession) {
  TAppMessageSettings settings;
  settings.Product = QString::fromUtf16(ProductCode);
  settings.ProgramTitle = QString::fromUtf16(ProgramTitle);
  settings.UserId = ASession.User.Id;
  try {
    settings.BaseUrl = TrimText(InstallationSettings::MessageServiceUrl());
    // "service/v1" becomes "service/v1/" and "service/v1/" stays. An empty address must stay
    // empty, as a lone slash would no longer read as no service.
    if (!settings.BaseUrl.isEmpty() && !settings.BaseUrl.endsWith(u'/'))
      settings.BaseUrl += u'/';
    settings.PublicKey = InstallationSettings::MessagePublicKey();
  } catch (const EAppError& e) {
    // Without a readable service the feed stays off.
    LogWarning(QStringLiteral("Wiadomości z serwera Vyx: ") + e.Message());
    // Needed also when the address was read and the key then failed: the address would otherwise
    // remain without its key.
    settings.BaseUrl.clear();
  }
  // Reads the settings at each call, so a token changed meanwhile is picked up. An unreadable one
  // gives an empty text instead of an exception in the caller.
  settings.AccessToken = [] {
    try {
      return InstallationSettings::MessageServiceToken();
    } catch (const EAppError&) {
      return QString();
    }
  };
  TdmDatabase* database = ASession.Database;
  // Captures the database pointer, not the view, which may be gone by the time of the call. Null
  // is the answer while disconnected. The database is still the session's, so the function must
  // not be called after ReleaseSession.
  settings.Connection = [database]() -> TDbConnection* {
    return database && database->IsConnected() ? &database->Connection() : nullptr;
  };
  return settings;
}
