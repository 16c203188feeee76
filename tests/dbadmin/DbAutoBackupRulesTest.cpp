// The rules of the automatic backup: settings, schedule, reminder, texts, retention.

#include "uDbAdminTestKit.h"
#include "uDbAutoBackup.h"
#include "uDbFileBackup.h"
#include "uDbMigrations.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

namespace {

// The result is in local time, which the cases around the change of clocks rely on; seconds are
// zero.
QDateTime At(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// The folder and the number of kept copies stay at their defaults, since neither the schedule nor
// the reminder cases set them.
TDbAutoBackupSettings With(TDbBackupFrequency frequency, bool enabled = true, int reminder = 7) {
  TDbAutoBackupSettings settings;
  settings.Frequency = frequency;
  settings.Enabled = enabled;
  settings.ReminderDays = reminder;
  return settings;
}

// Gives each test program parameters stored in a new SQLite file. The migrations must run before
// the parameters are used, because they prepare the storage for them.
class DbAutoBackupParameters : public ::testing::Test {
protected:
  void SetUp() override {
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
    TDbMigrator migrator;
    RegisterProgramParameterMigrations(migrator);
    QString error;
    // A failed assertion in SetUp makes the test framework skip the test body, so no test runs on
    // a half-prepared database.
    ASSERT_TRUE(migrator.Migrate(Db.get(), error)) << error.toStdString();
    Parameters = std::make_unique<TProgramParameters>(Db.get());
  }
  // Members are destroyed in reverse order: the parameters first, then the connection they use,
  // and the folder last, when its database file is no longer open.
  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TProgramParameters> Parameters;
};

} // namespace

TEST(DbAutoBackupRules, FolderCheckByProvider) {
  const QString full = QStringLiteral("Katalog kopii: podaj pełną ścieżkę (baza SQL Server - na "
                                      "komputerze z serwerem), np. C:\\Kopie lub \\\\serwer\\kopie.");
  const QString local = QStringLiteral("Katalog kopii: podaj pełną ścieżkę katalogu na tym komputerze, np. "
                                       "%1/Kopie.")
                            .arg(QDir::homePath());
  // An empty Message means that the folder is accepted.
  struct TCase {
    QString Folder, Provider, Message;
  };
  // A server's folder is judged by its form alone, as it may be on another computer: a drive
  // letter with a backslash, a network path or a path from the root. "C:Kopie" is relative to the
  // drive's current folder and is refused. For SQLite the path must be a full one on this
  // computer, which ":/kopie", the form of Qt's built-in resources, is not. A blank folder passes.
  // The limit of 260 counts the slash: 1 + 259 characters pass, 1 + 260 do not.
  const TCase cases[] = {
      {QStringLiteral("C:\\Kopie"), QStringLiteral("SQL Server"), {}},
      {QStringLiteral("d:\\x"), QStringLiteral("SQL Server"), {}},
      {QStringLiteral("\\\\serwer\\kopie"), QStringLiteral("SQL Server"), {}},
      {QStringLiteral("/var/opt/mssql/kopie"), QStringLiteral("SQL Server"), {}},
      {QStringLiteral("  "), QStringLiteral("SQL Server"), {}},
      {QStringLiteral("C:Kopie"), QStringLiteral("SQL Server"), full},
      {QStringLiteral("C:/Kopie"), QStringLiteral("SQL Server"), full},
      {QStringLiteral("Kopie"), QStringLiteral("SQL Server"), full},
      {QStringLiteral("1:\\x"), QStringLiteral("SQL Server"), full},
      {QStringLiteral("/home/ania/Kopie"), QStringLiteral("SQLite"), {}},
      {QStringLiteral(" /home/ania/Kopie "), QStringLiteral("sqlite"), {}},
      // A file database's folder is on this computer, and so is the example.
      {QStringLiteral("Kopie"), QStringLiteral("SQLite"), local},
      {QStringLiteral(":/kopie"), QStringLiteral("SQLite"), local},
      {QStringLiteral("C:\\Kopie"), QStringLiteral("SQLite"), local},
      {QStringLiteral("/") + QString(259, u'k'), QStringLiteral("SQLite"), {}},
      {QStringLiteral("/") + QString(260, u'k'), QStringLiteral("SQLite"),
       QStringLiteral("Katalog kopii: najwyżej 260 znaków.")},
  };
  for (const TCase& c : cases) {
    TDbAutoBackupSettings settings;
    settings.Directory = c.Folder;
    // The old text must be emptied on success too, so a caller can show the message without
    // looking at the result first.
    QString message = QStringLiteral("stare");
    EXPECT_EQ(TDbAutoBackup::Validate(settings, message, c.Provider), c.Message.isEmpty());
    EXPECT_EQ(message, c.Message) << c.Folder.toStdString() << " / " << c.Provider.toStdString();
  }
}

TEST(DbAutoBackupRules, CountsAndCaptions) {
  struct TCase {
    int Keep, Reminder;
    QString Message;
  };
  // Both limits belong to the range, so 0 and 365 pass while -1 and 366 fail. Each message names
  // the number that is wrong.
  const TCase cases[] = {
      {0, 0, {}},
      {365, 365, {}},
      {366, 7, QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii).")},
      {-1, 7, QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii).")},
      {14, 366, QStringLiteral("Przypomnienie o kopii: od 0 do 365 dni (0 - bez przypomnienia).")},
  };
  for (const TCase& c : cases) {
    TDbAutoBackupSettings settings;
    settings.KeepCount = c.Keep;
    settings.ReminderDays = c.Reminder;
    QString message;
    EXPECT_EQ(TDbAutoBackup::Validate(settings, message), c.Message.isEmpty());
    EXPECT_EQ(message, c.Message);
  }
  EXPECT_EQ(TDbAutoBackup::FrequencyCaption(TDbBackupFrequency::bfWeekly),
            QStringLiteral("Raz w tygodniu (przy zamknięciu programu)"));
  // A number outside the enumeration gives an empty caption, not an error.
  EXPECT_EQ(TDbAutoBackup::FrequencyCaption(static_cast<TDbBackupFrequency>(3)), QString());
  EXPECT_TRUE(TDbAutoBackup::IsSupported(QStringLiteral("sqlite")));
  EXPECT_FALSE(TDbAutoBackup::IsSupported(QStringLiteral("SQL Server Compact")));
}

TEST_F(DbAutoBackupParameters, LoadFallsBackAndSaveWritesOrRefuses) {
  // Written straight to the parameters, past the checks of SaveSettings, as a hand-edited or
  // damaged value would be.
  Parameters->SetString(QStringLiteral("kopia_automatyczna"), QStringLiteral("tak"));
  Parameters->SetString(QStringLiteral("kopia_czestotliwosc"), QStringLiteral("5"));
  Parameters->SetString(QStringLiteral("kopia_katalog"), QStringLiteral("  /srv/kopie  "));
  Parameters->SetString(QStringLiteral("kopia_liczba_zachowanych"), QStringLiteral("-1"));
  Parameters->SetString(QStringLiteral("kopia_przypomnienie_dni"), QStringLiteral("abc"));
  TDbAutoBackupSettings loaded = TDbAutoBackup::LoadSettings(*Parameters);
  EXPECT_TRUE(loaded.Enabled);
  // Each bad value falls back alone: 5 is not a known frequency, -1 copies is below the range and
  // "abc" is no number, so they become daily, 14 and 7. The good folder beside them is kept, with
  // its spaces trimmed.
  EXPECT_EQ(loaded.Frequency, TDbBackupFrequency::bfDaily);
  EXPECT_EQ(loaded.Directory, QStringLiteral("/srv/kopie"));
  EXPECT_EQ(loaded.KeepCount, 14);
  EXPECT_EQ(loaded.ReminderDays, 7);

  TDbAutoBackupSettings settings;
  settings.Enabled = false;
  settings.Frequency = TDbBackupFrequency::bfWeekly;
  settings.Directory = QStringLiteral(" /srv/inne ");
  settings.KeepCount = 3;
  settings.ReminderDays = 0;
  TDbAutoBackup::SaveSettings(*Parameters, settings, QStringLiteral("SQLite"));
  EXPECT_EQ(Parameters->GetString(QStringLiteral("kopia_automatyczna")), QStringLiteral("0"));
  EXPECT_EQ(Parameters->GetString(QStringLiteral("kopia_katalog")), QStringLiteral("/srv/inne"));
  loaded = TDbAutoBackup::LoadSettings(*Parameters);
  EXPECT_FALSE(loaded.Enabled);
  EXPECT_EQ(loaded.Frequency, TDbBackupFrequency::bfWeekly);
  EXPECT_EQ(loaded.KeepCount, 3);
  // Zero is a real setting that turns the reminder off and must not be taken for a missing value,
  // which would bring back 7.
  EXPECT_EQ(loaded.ReminderDays, 0);

  // Only the count is wrong; the new folder is valid. That it is not stored either shows that
  // everything is checked before the first write, so a refusal leaves no mixture of old and new
  // settings.
  settings.KeepCount = 366;
  settings.Directory = QStringLiteral("/srv/zmienione");
  EXPECT_EQ(RaisedMessage([&] { TDbAutoBackup::SaveSettings(*Parameters, settings); }),
            "Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii).");
  EXPECT_EQ(Parameters->GetString(QStringLiteral("kopia_katalog")), QStringLiteral("/srv/inne"));
}

TEST(DbAutoBackupRules, DueAtClose) {
  using F = TDbBackupFrequency;
  struct TCase {
    TDbAutoBackupSettings Settings;
    QDateTime Last, Now;
    bool Due;
  };
  // Daily goes by the calendar date: 00:01 to 23:59 on one day is not due, yet two minutes across
  // midnight are. Weekly needs seven full days, so an hour short is too early. Where the clocks go
  // forward on 30 March 2025, the week from 27 March 12:00 lasts only 167 hours but still ends at
  // 12:00. With no earlier backup each frequency is due, unless the backup is switched off. The
  // unknown frequency 7 is due after a minute, just as every close is.
  const TCase cases[] = {
      {With(F::bfDaily), At(2025, 3, 3, 0, 1), At(2025, 3, 3, 23, 59), false},
      {With(F::bfDaily), At(2025, 3, 2, 23, 59), At(2025, 3, 3, 0, 1), true},
      {With(F::bfWeekly), At(2025, 3, 1, 12, 0), At(2025, 3, 8, 11, 0), false},
      {With(F::bfWeekly), At(2025, 3, 1, 12, 0), At(2025, 3, 8, 12, 0), true},
      // Across the spring change of clocks a week is still counted by the clock's readings.
      {With(F::bfWeekly), At(2025, 3, 27, 12, 0), At(2025, 4, 3, 11, 30), false},
      {With(F::bfWeekly), At(2025, 3, 27, 12, 0), At(2025, 4, 3, 12, 0), true},
      {With(F::bfEveryClose), At(2025, 3, 3, 12, 0), At(2025, 3, 3, 12, 1), true},
      {With(F::bfEveryClose), {}, At(2025, 3, 3, 12, 0), true},
      {With(F::bfDaily), {}, At(2025, 3, 3, 12, 0), true},
      {With(F::bfWeekly), {}, At(2025, 3, 3, 12, 0), true},
      {With(F::bfEveryClose, false), {}, At(2025, 3, 3, 12, 0), false},
      {With(static_cast<F>(7)), At(2025, 3, 3, 12, 0), At(2025, 3, 3, 12, 1), true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TDbAutoBackup::IsDue(c.Settings, c.Last, c.Now), c.Due)
        << c.Last.toString().toStdString() << " -> " << c.Now.toString().toStdString();
}

TEST(DbAutoBackupRules, ReminderAndLastBackupText) {
  using F = TDbBackupFrequency;
  struct TCase {
    TDbAutoBackupSettings Settings;
    QDateTime Last, Now;
    bool Due;
  };
  // The reminder counts full days, so one minute short of seven is not yet due. It works even with
  // the automatic backup switched off, because backups may then be forgotten altogether. Never
  // having made one counts as overdue, but a limit of 0 silences the reminder even then.
  const TCase cases[] = {
      {With(F::bfDaily, true, 7), At(2025, 3, 1, 12, 0), At(2025, 3, 8, 11, 59), false},
      {With(F::bfDaily, true, 7), At(2025, 3, 1, 12, 0), At(2025, 3, 8, 12, 0), true},
      {With(F::bfDaily, false, 1), At(2025, 3, 1, 12, 0), At(2025, 3, 2, 12, 0), true},
      {With(F::bfDaily, true, 1), {}, At(2025, 3, 2, 12, 0), true},
      {With(F::bfDaily, true, 0), {}, At(2025, 3, 2, 12, 0), false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TDbAutoBackup::IsReminderDue(c.Settings, c.Last, c.Now), c.Due);

  // The age in the text counts dates and not hours: 23:59 the evening before is one day ago at
  // 08:00, and 1 March 09:00 is two days ago although only 47 hours have passed.
  const QDateTime now = At(2025, 3, 3, 8, 0);
  EXPECT_EQ(TDbAutoBackup::LastBackupText({}, now),
            QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych."));
  EXPECT_EQ(TDbAutoBackup::LastBackupText(At(2025, 3, 2, 23, 59), now),
            QStringLiteral("Ostatnia kopia bazy danych: 2025-03-02 23:59 (1 dzień temu)."));
  EXPECT_EQ(TDbAutoBackup::LastBackupText(At(2025, 3, 3, 7, 5), now),
            QStringLiteral("Ostatnia kopia bazy danych: 2025-03-03 07:05 (0 dni temu)."));
  EXPECT_EQ(TDbAutoBackup::LastBackupText(At(2025, 3, 1, 9, 0), now),
            QStringLiteral("Ostatnia kopia bazy danych: 2025-03-01 09:00 (2 dni temu)."));
}

TEST(DbAutoBackupRules, AutomaticFilesAndRetention) {
  struct TCase {
    QString File;
    bool Automatic;
  };
  // Case is ignored and a Windows folder in front of the name is skipped. The ending must be
  // exactly _auto and the extension, so numbered, manual and pre-restore archives do not match and
  // retention never deletes them. The base name must match whole: Firma2 is another database.
  const TCase cases[] = {
      {QStringLiteral("Firma_20250101_120000_AUTO.BAK"), true},
      {QStringLiteral("D:\\Kopie\\Firma_20250101_120000_auto.bak"), true},
      {QStringLiteral("Firma_20250101_120000_auto_1.bak"), false},
      {QStringLiteral("Firma_20250101_120000.bak"), false},
      {QStringLiteral("Firma_20250101_120000_przed_odtworzeniem.bak"), false},
      {QStringLiteral("Firma2_20250101_120000_auto.bak"), false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TDbAutoBackup::IsAutoBackupFile(c.File, QStringLiteral("firma"), QStringLiteral(".bak")),
              c.Automatic)
        << c.File.toStdString();
  // The file would fit a pattern with nothing before the date, but an empty base name must match
  // no file at all.
  EXPECT_FALSE(TDbAutoBackup::IsAutoBackupFile(QStringLiteral("_20250101_120000_auto.bak"), QString(),
                                               QStringLiteral(".bak")));

  // Deliberately out of order, so the age has to come from the date in the name and not from the
  // position in the list.
  const QStringList files = {QStringLiteral("Firma_20250103_080000_auto.bak"),
                             QStringLiteral("Firma_20250105_080000_auto.bak"),
                             QStringLiteral("Firma_20250101_080000_auto.bak"),
                             QStringLiteral("Firma_20250104_080000_AUTO.bak"),
                             QStringLiteral("Firma_20250102_080000_auto.bak"),
                             QStringLiteral("Firma_20250101_000000.bak"),
                             QStringLiteral("Firma_20241231_000000_przed_odtworzeniem.bak")};
  // Keeping 2 spares the archives of 5 and 4 January, the second despite its capitals. The rest
  // come newest first. The two archives without _auto neither use up a place nor get deleted.
  EXPECT_EQ(TDbAutoBackup::FilesToDelete(files, QStringLiteral("Firma"), 2, QStringLiteral(".bak")),
            (QStringList{QStringLiteral("Firma_20250103_080000_auto.bak"),
                         QStringLiteral("Firma_20250102_080000_auto.bak"),
                         QStringLiteral("Firma_20250101_080000_auto.bak")}));
  EXPECT_TRUE(
      TDbAutoBackup::FilesToDelete(files, QStringLiteral("Firma"), 0, QStringLiteral(".bak")).isEmpty());
  // A name dated later than the run's own archive never pushes it out.
  const QStringList withFuture = {QStringLiteral("Firma_20990101_080000_auto.bak"),
                                  QStringLiteral("Firma_20250105_080000_auto.bak"),
                                  QStringLiteral("Firma_20250106_080000_auto.bak")};
  // Given with its folder while the list holds bare names, so the two have to be matched by file
  // name.
  const QString own = QStringLiteral("D:\\Kopie\\Firma_20250106_080000_auto.bak");
  // With one place, the run's own archive takes it, and even the one dated 2099 goes.
  EXPECT_EQ(TDbAutoBackup::FilesToDelete(withFuture, QStringLiteral("Firma"), 1, QStringLiteral(".bak"), own),
            (QStringList{QStringLiteral("Firma_20990101_080000_auto.bak"),
                         QStringLiteral("Firma_20250105_080000_auto.bak")}));
  // With two places, the second goes to the newest of the others, the one dated 2099.
  EXPECT_EQ(TDbAutoBackup::FilesToDelete(withFuture, QStringLiteral("Firma"), 2, QStringLiteral(".bak"), own),
            QStringList{QStringLiteral("Firma_20250105_080000_auto.bak")});
}

TEST(DbAutoBackupRules, RetentionLeavesArchivesOfAnotherDatabaseAlone) {
  TTempDir dir;
  const QString folder = dir.File(QStringLiteral("Kopie"));
  QDir().mkpath(folder);
  // The length is given because the text holds a zero byte, where the constructor would otherwise
  // stop and cut the SQLite header short.
  const QByteArray image("SQLite format 3\0 reszta", 24);
  for (const char* day : {"01", "02", "03"})
    DbAdminKit::MakeZip(folder + QStringLiteral("/Firma_202501%1_080000_auto.zip").arg(QLatin1String(day)),
                        {{QStringLiteral("Firma.db"), image}});
  // Firma.sqlite shares the base name and the folder: its backups are not ours.
  DbAdminKit::MakeZip(folder + QStringLiteral("/Firma_20240101_080000_auto.zip"),
                      {{QStringLiteral("Firma.sqlite"), image}});
  // By name the 2024 archive is the oldest and would go first. It is spared because the file
  // inside it is Firma.sqlite, so retention has to look into the archives and cannot go by their
  // names alone. Of the other three, the newest stays.
  EXPECT_EQ(TDbAutoBackup::SqliteFilesToDelete(folder, dir.File(QStringLiteral("Firma.db")), 1),
            (QStringList{folder + QStringLiteral("/Firma_20250102_080000_auto.zip"),
                         folder + QStringLiteral("/Firma_20250101_080000_auto.zip")}));
}

// ".db" is all extension: its backups still carry a name of their own, so
// they are listed, retained and count as the last backup.
TEST(DbAutoBackupRules, ADatabaseNamedDotDbGetsBackupsItCanFindAgain) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("dane/.db"));
  DbAdminKit::MakeDatabase(database, 5, QStringLiteral("a"));
  // The file name and the time of the last backup are both checked against this clock, so the test
  // does not depend on the real date.
  TFakeClock clock(QDateTime(QDate(2025, 3, 3), QTime(8, 0)));
  TDbAutoBackupSettings settings;
  settings.KeepCount = 1;
  // Two runs with one copy kept: the second must recognise the archive of the first as its own and
  // delete it.
  for (int day : {3, 4}) {
    clock.Set(QDateTime(QDate(2025, 3, day), QTime(8, 0)));
    const TDbAutoBackupResult result = TDbAutoBackup::Run(DbAdminKit::SqliteParams(database), settings);
    ASSERT_TRUE(result.Success) << result.Message.toStdString();
    // With no folder set, the archive goes to Kopie beside the database. Taking away the extension
    // would leave no name, so "db" is used, as in db_20250303_080000_auto.zip.
    EXPECT_EQ(
        result.FileName,
        dir.File(QStringLiteral("dane/Kopie/db_202503%1_080000_auto.zip").arg(day, 2, 10, QChar(u'0'))));
  }
  EXPECT_EQ(DbAdminKit::Files(dir.File(QStringLiteral("dane/Kopie"))),
            QStringList{QStringLiteral("db_20250304_080000_auto.zip")});
  QDateTime last;
  QString message;
  ASSERT_TRUE(TDbAutoBackup::LastBackupTime(DbAdminKit::SqliteParams(database), last, message, QString()));
  // The time is that of the second run, so the archive is found again under the replacement name.
  // Were it missed, a backup would look due at each close, and the last check guards against that.
  EXPECT_EQ(last, QDateTime(QDate(2025, 3, 4), QTime(8, 0)));
  EXPECT_FALSE(TDbAutoBackup::IsDue(settings, last, QDateTime(QDate(2025, 3, 4), QTime(18, 0))));
}

} // namespace WASTRIX_TEST_UNIT
