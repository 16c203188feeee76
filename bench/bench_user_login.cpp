// A password login among 1,000 users on SQLite (the login lookup and the
// password check) against the bare key derivation of the stored hash.

#include "uBenchKit.h"
#include "uDbConnection.h"
#include "uDbMigrations.h"
#include "uUserRepository.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <memory>

namespace {

const QString Password = QStringLiteral("Hasło-logowania-1");

// Members are destroyed in reverse order, so Repo goes before the Db whose raw pointer it was
// given. Keep Db declared first.
struct TLoginBench {
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TUserRepository> Repo;
  QString LastLogin;
  QString StoredHash;
};

// The database is filled once, on the first call, and both benchmarks and their repeated runs
// share it. Call it only from a running benchmark: BenchRoot() is empty until main has made the
// folder.
TLoginBench& Bench() {
  static TLoginBench bench = [] {
    TLoginBench b;
    const QString file = QDir(QString::fromStdString(BenchRoot())).filePath("uzytkownicy.db");
    QFile::remove(file);
    b.Db = std::make_unique<TDbConnection>();
    TDbConnectSettings settings;
    settings.Provider = QStringLiteral("SQLite");
    settings.Database = file;
    settings.Options = {QStringLiteral("SQLite.ForceCreateDatabase=True")};
    b.Db->SetSettings(settings);
    b.Db->Connect();
    TDbMigrator migrator;
    RegisterUserMigrations(migrator);
    QString error;
    if (!migrator.Migrate(b.Db.get(), error))
      throw EAppError(error);
    b.Repo = std::make_unique<TUserRepository>(b.Db.get());
    // One current hash serves every user: only the last one logs in.
    b.StoredHash = HashPassword(Password);
    // One transaction holds all 1000 saves; otherwise SQLite would commit them one by one and the
    // setup would be much slower.
    b.Db->StartTransaction();
    for (int i = 1; i <= 1000; ++i) {
      TUser user;
      InitUser(user);
      user.Login = QStringLiteral("uzytkownik%1").arg(i);
      user.FullName = QStringLiteral("Użytkownik numer %1").arg(i);
      user.PasswordHash = b.StoredHash;
      user.Permissions = {{QStringLiteral("BDO"), StandardPermissions}};
      b.Repo->Save(user);
      b.LastLogin = user.Login;
    }
    b.Db->Commit();
    return b;
  }();
  return bench;
}

void BM_UserLogin_FindByLoginAndAuthenticate(benchmark::State& state) {
  TLoginBench& b = Bench();
  // The login is asked for as "UZYTKOWNIK1000" though it was saved in lower case, so the lookup
  // has to match regardless of case for the run to succeed.
  const QString login = b.LastLogin.toUpper();
  for (auto _ : state) {
    TUser user;
    benchmark::DoNotOptimize(b.Repo->FindByLogin(login, user));
    if (b.Repo->Authenticate(login, Password, user) != lrSuccess)
      state.SkipWithError("login refused");
  }
}
// MinTime adds a "/min_time:" part to the run's name. The ratio below still finds it, because main
// also accepts a name followed by "/".
BENCHMARK(BM_UserLogin_FindByLoginAndAuthenticate)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BarePasswordDerivation(benchmark::State& state) {
  TLoginBench& b = Bench();
  TPasswordHashParts parts;
  // Salt and iteration count come from the hash the users hold, so the derivation does the same
  // work as a login's password check. Parsing stays outside the timed loop.
  ParsePasswordHash(b.StoredHash, parts);
  for (auto _ : state)
    benchmark::DoNotOptimize(DerivePasswordKey(Password, parts.Salt, parts.Iterations));
}
BENCHMARK(BM_BarePasswordDerivation)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The goal of 1.1 leaves the database part a tenth of the derivation: 108 ms against 100 ms gives
// 1.08, which is met.
const bool registered = (BenchRatio("BM_UserLogin_FindByLoginAndAuthenticate", "BM_BarePasswordDerivation",
                                    1.0, 1.1, "one derivation per login; the database part is small"),
                         true);

} // namespace
