/*
 * Holds one database connection and turns connection parameters into the settings the database
 * layer takes. Connecting first drops the old connection, then checks the provider, prepares a SQL
 * Server Compact file or looks up the port of a SQL Server instance, and only then opens. A failed
 * connect returns false and leaves its text, and for some causes a code, in members, while queries
 * over the same connection let their errors out as exceptions. Lists of servers and databases are
 * fetched apart from that connection, and two replaceable hooks carry the questions to the
 * network.
 */
#include "uDatabase.h"

#include "uAppText.h"
#include "uDbOdbc.h"
#include "uDbPolish.h"
#include "uSqlCompact.h"
#include "uSqlServerBrowser.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// SettingsOf hands this name to the layer as "SQL Server"; the option line SQL
// Server.Provider=prCompact is what then tells the two apart.
const char16_t* const SqlCompactProvider = u"SQL Server Compact";
const char16_t* const SqlServerProvider = u"SQL Server";
const char16_t* const SqliteProvider = u"SQLite";

bool IsOneOf(QStringView name, std::initializer_list<const char16_t*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char16_t* n) { return SameText(name, QStringView(n)); });
}

bool HasOptionLine(const QStringList& lines, QStringView name) {
  bool found = false;
  DbOptionLineValue(lines, name, &found);
  return found;
}

// An option may be written with the provider's prefix or without it; either form counts as the
// user's own choice and keeps a default from being added.
bool HasOptionLine(const QStringList& lines, QStringView qualified, QStringView bare) {
  return HasOptionLine(lines, qualified) || HasOptionLine(lines, bare);
}

// The name is what stands before "=", trimmed, or the whole line when there is no "=", so
// "ForceCreateDatabase = True" matches ForceCreateDatabase. One call removes one line at most, and
// returning at once keeps the loop from going on over shifted indexes.
void RemoveFirstOptionLine(QStringList& lines, QStringView name) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
    if (SameText(TrimText(QStringView(lines[i]).left(eq < 0 ? lines[i].size() : eq)), name)) {
      lines.removeAt(i);
      return;
    }
  }
}

// Server, port, login and options of a connection as the layer takes them.
TDbConnectSettings SettingsOf(const TDbConnectionParams& AParams) {
  TDbConnectSettings settings;
  settings.Provider = TdmDatabase::UniProviderName(AParams.Provider);
  settings.Server = AParams.Server;
  settings.Port = AParams.Port;
  settings.Database = AParams.Database;
  // With Windows authentication a name and password left in the parameters are not passed on; for
  // SQL Server, BuildSpecificOptions adds the option that asks for that kind of login.
  if (!AParams.WindowsAuthentication) {
    settings.UserName = AParams.UserName;
    settings.Password = AParams.Password;
  }
  settings.Options = DbOptionLines(TdmDatabase::BuildSpecificOptions(AParams));
  return settings;
}

// How long the Browsers are listened to.
constexpr int SqlServerBrowserTimeoutMs = 2000;
// How long a named instance's port is asked for before the connection:
// the driver's own question waits 16 s for a computer that does not answer.
constexpr int SqlServerInstanceLookupMs = 2500;

} // namespace

// Must hold a function when servers are searched for: calling an empty std::function throws, and
// GetServerList would report that as a failed search.
std::function<void(QStringList&, int)> SqlServerBrowserQueryHook = [](QStringList& AList, int ATimeoutMs) {
  QuerySqlServerBrowser(AList, ATimeoutMs);
};

// The result tells how the lookup ended; FindInstancePort uses APort only when it is Found.
std::function<TSqlServerInstanceLookup(const QString&, const QString&, int, int&)>
    SqlServerInstanceLookupHook =
        [](const QString& AHost, const QString& AInstance, int ATimeoutMs, int& APort) {
          return LookUpSqlServerInstance(AHost, AInstance, ATimeoutMs, APort);
        };

TdmDatabase::TdmDatabase() = default;

TdmDatabase::~TdmDatabase() {
  // An exception that leaves a destructor ends the program, so whatever Disconnect throws has to
  // stop here.
  try {
    Disconnect();
  } catch (...) {
    // The connection closes whatever the rollback said.
  }
}

void TdmDatabase::GetProviderNames(QStringList& AList) { AList = DbProviderNames(); }

void TdmDatabase::GetProgramProviderNames(QStringList& AList) {
  // A fixed list, made without asking whether the drivers are installed; IsProviderAvailable
  // answers that.
  AList = {QString::fromUtf16(SqlCompactProvider), QString::fromUtf16(SqlServerProvider),
           QString::fromUtf16(SqliteProvider)};
}

void TdmDatabase::GetAllProviderNames(QStringList& AList) {
  GetProviderNames(AList);
  if (!AList.contains(QString::fromUtf16(SqlCompactProvider), Qt::CaseInsensitive))
    AList.append(QString::fromUtf16(SqlCompactProvider));
}

bool TdmDatabase::IsProviderAvailable(const QString& AProvider) {
  // Compact runs through the SQL Server driver, so it needs that driver as well as its own engine.
  // The inner call gets the plain SQL Server name and so does not come back to this branch.
  if (IsSqlCompactProvider(AProvider))
    return IsProviderAvailable(QString::fromUtf16(SqlServerProvider)) && SqlCompactAvailable();
  return FindDbProvider(AProvider).has_value();
}

bool TdmDatabase::IsFileProvider(const QString& AProvider) {
  return IsOneOf(AProvider, {u"SQLite", u"Access", u"DBF", u"Excel", SqlCompactProvider});
}

bool TdmDatabase::SupportsServerList(const QString& AProvider) {
  if (!IsProviderAvailable(AProvider) || IsFileProvider(AProvider) ||
      IsOneOf(AProvider, {u"PostgreSQL", u"MySQL", u"ASE", u"Redshift"}))
    return false;
  // SQL Server's own enumerator is the query of the Browsers.
  if (SameText(AProvider, SqlServerProvider))
    return true;
  // For the remaining providers the layer decides: one that supplies no EnumerateServers function
  // has no server list.
  const std::optional<TDbProvider> provider = FindDbProvider(AProvider);
  return provider && bool(provider->EnumerateServers);
}

bool TdmDatabase::GetServerList(const QString& AProvider, QStringList& AList, QString& AError) {
  AError.clear();
  AList.clear();
  if (!IsProviderAvailable(AProvider)) {
    AError = QStringLiteral("Provider \"%1\" nie jest dostępny.").arg(AProvider);
    return false;
  }
  // Past this test a provider other than SQL Server is known to be found and to have an
  // enumerator, which the unchecked dereference in the search relies on.
  if (!SupportsServerList(AProvider)) {
    AError = QStringLiteral("Typ bazy \"%1\" nie obsługuje wyszukiwania serwerów.").arg(AProvider);
    return false;
  }
  try {
    // Names are gathered apart and assigned once the search has succeeded, so after an error AList
    // is still empty.
    QStringList names;
    if (SameText(AProvider, SqlServerProvider))
      SqlServerBrowserQueryHook(names, SqlServerBrowserTimeoutMs);
    else
      names = FindDbProvider(AProvider)->EnumerateServers();
    AList = SortedDistinctNames(names);
    return true;
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    // The number is looked for anywhere in the message, so this works whatever type of exception
    // brought it.
    AError = message.contains(QLatin1String("6118"))
                 ? QStringLiteral("Nie można wyszukać serwerów: w sieci nie działa usługa "
                                  "przeglądania komputerów Windows (błąd 6118). Wpisz nazwę lub "
                                  "adres serwera ręcznie.")
                 : QStringLiteral("Wyszukiwanie serwerów nie powiodło się: ") + message;
    return false;
  }
}

bool TdmDatabase::SupportsDatabaseList(const QString& AProvider) {
  return IsOneOf(AProvider, {SqlServerProvider, u"PostgreSQL", u"MySQL", u"Redshift", u"ASE"}) &&
         IsProviderAvailable(AProvider);
}

bool TdmDatabase::GetDatabaseList(const TDbConnectionParams& AParams, QStringList& AList, QString& AError) {
  AError.clear();
  AList.clear();
  if (!SupportsDatabaseList(AParams.Provider)) {
    AError = QStringLiteral("Dla typu bazy \"%1\" nie można pobrać listy baz danych.").arg(AParams.Provider);
    return false;
  }
  if (TrimText(AParams.Server).isEmpty()) {
    AError = QStringLiteral("Podaj serwer, aby pobrać listę baz danych.");
    return false;
  }
  try {
    TDbConnectSettings settings = SettingsOf(AParams);
    // The user may not have chosen a database yet, so the one in AParams is ignored: SQL Server is
    // entered through master, PostgreSQL and Redshift through postgres, and MySQL and ASE with no
    // database named.
    if (SameText(AParams.Provider, SqlServerProvider))
      settings.Database = QStringLiteral("master");
    else if (IsOneOf(AParams.Provider, {u"PostgreSQL", u"Redshift"}))
      settings.Database = QStringLiteral("postgres");
    else
      settings.Database.clear();
    // A connection of its own, so a list can be fetched while FConnection is in use, without
    // touching its transaction.
    TDbConnection connection;
    connection.SetSettings(settings);
    connection.Connect();
    AList = SortedDistinctNames(connection.GetDatabaseNames());
    return true;
  } catch (const std::exception& e) {
    AError = QStringLiteral("Nie można pobrać listy baz danych: ") + ExceptionMessage(e);
    return false;
  }
}

bool TdmDatabase::SupportsWindowsAuthentication(const QString& AProvider) {
  return SameText(AProvider, SqlServerProvider);
}

bool TdmDatabase::SupportsUnicodeOption(const QString& AProvider) {
  // SQL Server and SQL Server Compact are not in this list, so no UseUnicode line is added for
  // them.
  return IsOneOf(AProvider, {u"SQLite", u"InterBase", u"PostgreSQL", u"MySQL", u"Oracle", u"ODBC", u"Access",
                             u"DBF", u"Excel", u"Advantage", u"ASE", u"DB2", u"MongoDB"});
}

bool TdmDatabase::IsSqlCompactProvider(const QString& AProvider) {
  return SameText(AProvider, SqlCompactProvider);
}

QString TdmDatabase::UniProviderName(const QString& AProvider) {
  return IsSqlCompactProvider(AProvider) ? QString::fromUtf16(SqlServerProvider) : AProvider;
}

// Starts from the user's own lines and appends a default only where the option is not there yet,
// so what the user wrote wins. SQLite with no options of its own ends up with
// SQLite.UseUnicode=True and SQLite.LockingMode=lmNormal.
QString TdmDatabase::BuildSpecificOptions(const TDbConnectionParams& AParams) {
  const QString& provider = AParams.Provider;
  QStringList lines = DbOptionLines(AParams.SpecificOptions);
  if (SupportsUnicodeOption(provider) &&
      !HasOptionLine(lines, QString(provider + QStringLiteral(".UseUnicode")), u"UseUnicode"))
    lines.append(provider + QStringLiteral(".UseUnicode=True"));
  if (SameText(provider, SqliteProvider) && !HasOptionLine(lines, u"SQLite.LockingMode", u"LockingMode"))
    lines.append(QStringLiteral("SQLite.LockingMode=lmNormal"));
  if (AParams.WindowsAuthentication && SameText(provider, SqlServerProvider) &&
      !HasOptionLine(lines, u"SQL Server.Authentication", u"Authentication"))
    lines.append(QStringLiteral("SQL Server.Authentication=auWindows"));
  if (IsSqlCompactProvider(provider)) {
    if (!HasOptionLine(lines, u"SQL Server.Provider", u"Provider"))
      lines.append(QStringLiteral("SQL Server.Provider=prCompact"));
    // The driver does not get this option: PrepareSqlCompactFile reads it from the untouched
    // SpecificOptions and creates the file itself before the connection is opened. Both spellings
    // are taken out.
    RemoveFirstOptionLine(lines, u"SQL Server.ForceCreateDatabase");
    RemoveFirstOptionLine(lines, u"ForceCreateDatabase");
  }
  QString text;
  for (const QString& line : lines)
    text += line + QStringLiteral("\r\n");
  return text;
}

// The leading :: picks the free function; without it the method would call itself without end. The
// same holds for ComparePolish.
QString TdmDatabase::RemovePolishAccents(const QString& AText) { return ::RemovePolishAccents(AText); }

int TdmDatabase::ComparePolish(const QString& AText1, const QString& AText2, bool AIgnoreCase,
                               bool AIgnoreAccents) {
  return ::ComparePolish(AText1, AText2, AIgnoreCase, AIgnoreAccents);
}

void TdmDatabase::RegisterSQLitePolishCollations(TDbConnection& AConnection) {
  RegisterPolishCollations(AConnection);
}

void TdmDatabase::RegisterSQLitePolishFunctions(TDbConnection& AConnection) {
  RegisterPolishFunctions(AConnection);
}

TDbValue TdmDatabase::NormalizeParamValue(const QVariant& AValue) { return TDbValue::FromVariant(AValue); }

// Runs before the connection is opened: the path must be given, then the engine activated, and
// only then is the file looked for or created, since creating it needs the engine.
bool TdmDatabase::PrepareSqlCompactFile(const TDbConnectionParams& AParams) {
  if (TrimText(AParams.Database).isEmpty()) {
    FLastError = QStringLiteral("Podaj plik bazy danych SQL Server Compact (.sdf).");
    return false;
  }
  if (!ActivateSqlCompact(FLastError))
    return false;
  if (QFileInfo::exists(AParams.Database))
    return true;
  // A settings object made only to look up one option in the raw lines; the options built for the
  // driver no longer hold it.
  TDbConnectSettings own;
  own.Provider = QString::fromUtf16(SqlServerProvider);
  own.Options = DbOptionLines(AParams.SpecificOptions);
  // Without an explicit True a missing file is an error, so a mistyped path does not silently
  // become a new, empty database.
  if (SameText(TrimText(own.Option(u"ForceCreateDatabase")), u"True"))
    return CreateSqlCompactDatabase(AParams.Database, FLastError, 1045);
  FLastError = QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(AParams.Database);
  return false;
}

// Expects the caller to have cleared the last error and its code: the code is set only for an
// EDbError, and another exception leaves it at 0 with just the text.
bool TdmDatabase::ConnectWith(const TDbConnectSettings& ASettings) {
  try {
    FConnection.SetSettings(ASettings);
    FConnection.Connect();
  } catch (const std::exception& e) {
    FLastError = ExceptionMessage(e);
    if (const auto* database = dynamic_cast<const EDbError*>(&e))
      FLastErrorCode = database->NativeCode();
    return false;
  }
  return FConnection.Connected();
}

// The old connection is closed before anything is checked, so a refusal further down leaves no
// connection at all, not the former one.
bool TdmDatabase::Connect(const TDbConnectionParams& AParams) {
  FLastError.clear();
  FLastErrorCode = 0;
  try {
    Disconnect();
  } catch (const std::exception&) {
    // Closing a connection whose rollback failed still closes it.
  }
  if (!IsProviderAvailable(AParams.Provider)) {
    FLastError = QStringLiteral("Provider \"%1\" nie jest dostępny. Sprawdź instalację sterowników "
                                "bazy danych.")
                     .arg(AParams.Provider);
    return false;
  }
  if (IsSqlCompactProvider(AParams.Provider) && !PrepareSqlCompactFile(AParams))
    return false;
  TDbConnectSettings settings = SettingsOf(AParams);
  // Tests the provider the user chose, not settings.Provider, which reads "SQL Server" for Compact
  // too; a Compact file path must not go through the instance lookup.
  if (SameText(AParams.Provider, SqlServerProvider) && !FindInstancePort(settings))
    return false;
  return ConnectWith(settings);
}

bool TdmDatabase::FindInstancePort(TDbConnectSettings& ASettings) {
  // "host\instance" without a port: the instance's port comes from the
  // computer's Browser, asked here within a bound and handed to the driver.
  const QString server = TrimText(ASettings.Server);
  const qsizetype slash = server.indexOf(u'\\');
  // "PC1\SHOP" goes on to the lookup; "PC1", "PC1\SHOP,1433" or a port set in its own field
  // already say enough and are left as they are.
  if (slash < 0 || ASettings.Port != 0 || server.contains(u','))
    return true;
  // The first backslash divides the name: "PC1\SHOP" gives the host PC1 and the instance SHOP,
  // each trimmed.
  const QString host = TrimText(QStringView(server).left(slash));
  const QString instance = TrimText(QStringView(server).mid(slash + 1));
  // Without the question the driver asks its own.
  if (host.isEmpty() || instance.isEmpty() || !SqlServerInstanceLookupHook)
    return true;
  // "(local)" and "." are this computer, for the Browser and for the driver.
  const QString computer = SqlServerComputerName(host);
  int port = 0;
  const TSqlServerInstanceLookup found =
      SqlServerInstanceLookupHook(computer, instance, SqlServerInstanceLookupMs, port);
  const QString failed = QStringLiteral("Nie można połączyć się z serwerem SQL Server %1: ").arg(server);
  // Only Found changes the settings and lets the connection go on. The other results fill
  // FLastError, with the host as the user typed it, and end in false.
  switch (found) {
  case TSqlServerInstanceLookup::Found:
    // The instance name is dropped, because the port alone now leads to it: "PC1\SHOP" becomes the
    // server PC1 with the port found.
    ASettings.Server = computer;
    ASettings.Port = port;
    return true;
  // The code stays 0 here, while the two cases below set one, so a caller can tell a missing
  // instance from a computer that was not reached or not found.
  case TSqlServerInstanceLookup::NotFound:
    FLastError =
        failed +
        QStringLiteral("na komputerze %1 nie ma instancji %2 dostępnej przez TCP/IP.").arg(host, instance);
    break;
  case TSqlServerInstanceLookup::NoAnswer:
    FLastError = failed + QStringLiteral("serwer nie odpowiada albo nie istnieje (usługa SQL Server Browser "
                                         "komputera %1 nie podała portu instancji %2).")
                              .arg(host, instance);
    FLastErrorCode = SqlServerNotReachedCode;
    break;
  case TSqlServerInstanceLookup::UnknownHost:
    FLastError = failed + QStringLiteral("nie znaleziono komputera %1.").arg(host);
    FLastErrorCode = SqlServerUnknownHostCode;
    break;
  }
  return false;
}

// Takes the string as given: Connect's provider check, Compact file preparation and instance
// lookup are not made on this path.
bool TdmDatabase::ConnectByString(const QString& AConnectString) {
  FLastError.clear();
  FLastErrorCode = 0;
  try {
    Disconnect();
    FConnection.SetConnectString(AConnectString);
  } catch (const std::exception& e) {
    FLastError = ExceptionMessage(e);
    return false;
  }
  // The settings are read back from the parsed string so that one option can be added before
  // ConnectWith sets them again. UseUnicode anywhere in the string, in either case and with or
  // without a prefix, keeps the default out.
  TDbConnectSettings settings = FConnection.Settings();
  if (SupportsUnicodeOption(settings.Provider) &&
      !AConnectString.contains(QLatin1String("UseUnicode"), Qt::CaseInsensitive))
    settings.Options.append(settings.Provider + QStringLiteral(".UseUnicode=True"));
  return ConnectWith(settings);
}

void TdmDatabase::Disconnect() { FConnection.Disconnect(); }

void TdmDatabase::StartTransaction(TDbLockMode AMode) { FConnection.StartTransaction(AMode); }

// Does nothing when no transaction is open, so cleanup code may call it, or Rollback, without
// keeping track of the state itself.
void TdmDatabase::Commit() {
  if (InTransaction())
    FConnection.Commit();
}

void TdmDatabase::Rollback() {
  if (InTransaction())
    FConnection.Rollback();
}

std::unique_ptr<TDbQuery> TdmDatabase::NewQuery(const QString& ASQL) {
  return std::make_unique<TDbQuery>(FConnection, ASQL);
}

std::unique_ptr<TDbQuery> TdmDatabase::BoundQuery(const QString& ASQL, const QStringList& ANames,
                                                  const QList<TDbValue>& AValues) {
  // Names and values are paired by position, so lists of different length are refused before a
  // query is made.
  if (ANames.size() != AValues.size())
    throw EAppError(QStringLiteral("Liczba nazw parametrów różni się od liczby wartości."));
  std::unique_ptr<TDbQuery> query = NewQuery(ASQL);
  // For Compact the driver is told to have the parameters described when the statement is
  // prepared. The order matters: the option first, then Prepare, then the values. Statements
  // without parameters skip the extra step.
  if (query->ParamCount() > 0 && IsSqlCompactOptions(FConnection.SpecificOptions())) {
    query->SetOption(QStringLiteral("SQL Server.DescribeParams"), QStringLiteral("True"));
    query->Prepare();
  }
  for (qsizetype i = 0; i < ANames.size(); ++i)
    query->SetParam(ANames[i], AValues[i]);
  return query;
}

// Returns the query already open and owned by the caller; when Open throws, the unique_ptr frees
// it on the way out.
std::unique_ptr<TDbQuery> TdmDatabase::OpenQuery(const QString& ASQL, const QStringList& ANames,
                                                 const QList<TDbValue>& AValues) {
  std::unique_ptr<TDbQuery> query = BoundQuery(ASQL, ANames, AValues);
  query->Open();
  return query;
}

int TdmDatabase::ExecSQL(const QString& ASQL, const QStringList& ANames, const QList<TDbValue>& AValues) {
  const qint64 rows = BoundQuery(ASQL, ANames, AValues)->ExecSQL();
  // The 64-bit row count is capped before it is narrowed: 3,000,000,000 rows come back as
  // 2,147,483,647 instead of a wrapped number.
  return int(std::min<qint64>(rows, std::numeric_limits<int>::max()));
}

TDbValue TdmDatabase::GetValue(const QString& ASQL, const QStringList& ANames,
                               const QList<TDbValue>& AValues) {
  const std::unique_ptr<TDbQuery> query = OpenQuery(ASQL, ANames, AValues);
  // Gives the first column of the first row and ignores the rest; a result without rows gives a
  // default TDbValue, so the caller needs no check of its own before reading.
  return query->Eof() ? TDbValue() : query->Field(0);
}
