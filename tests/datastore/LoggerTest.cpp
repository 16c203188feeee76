/*
 * Tests the logger against real files in a temporary folder and, for its table, against SQLite or
 * a database that only records statements. A clock fixed by the fixture makes times, names of
 * moved files and the rest after a failure predictable. An entry goes to the file within the call,
 * while its table row waits until the connection's thread runs events, the queue is flushed or the
 * connection is cleared. Settings and connection are shared by the whole process, so the fixture
 * resets the settings after a test, and a test that sets a connection clears it while the
 * connection object still exists.
 */
#include "uDbMigrations.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uFolderKit.h"
#include "uLogger.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::SqlValue;

namespace {

// UTF-8 byte order mark, three bytes. Expected file contents begin with it once, and tests that
// split a file into lines skip it by its length.
const QByteArray Bom = "\xEF\xBB\xBF";

// Runs the calling thread's events until `done` holds or a second has passed.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  // The steady clock runs in real time, so the limit holds although the tests' own clock stands
  // still.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!done()) {
    // The limit is looked at only after `done` has failed, so a condition that is already true
    // succeeds without running any events.
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return true;
}

// The table's connection for the life of the object.
class TLogConnectionScope {
public:
  // Holds no ownership. Declare the object after the connection, so that it is destroyed first and
  // the logger is not left with a dangling pointer.
  explicit TLogConnectionScope(TDbConnection* connection) { SetLogConnection(connection); }
  // Clearing also writes entries still waiting for the table, so statements may run on the
  // connection here, at the end of a test.
  ~TLogConnectionScope() { SetLogConnection(nullptr); }
  // A copy would clear the connection at its own end, while the first object is still meant to
  // hold it.
  TLogConnectionScope(const TLogConnectionScope&) = delete;
  TLogConnectionScope& operator=(const TLogConnectionScope&) = delete;
};

class LoggerTest : public ::testing::Test {
protected:
  // Only the folder differs from the defaults; a test that needs other settings changes them
  // through ChangeSettings.
  void SetUp() override {
    TLogSettings settings;
    settings.LogFolder = Dir.Path();
    SetLogSettings(settings);
  }
  // Runs before Dir is destroyed, so the logger no longer points into the temporary folder when
  // that goes away.
  void TearDown() override { SetLogSettings(TLogSettings{}); }
  QString LogFile() const { return Dir.File(QStringLiteral("Wastrix.log")); }
  // Builds the expected bytes of one entry from the clock's present time. Call it before the clock
  // moves on from the moment of the write. The level comes as UTF-8, since some level names have
  // Polish letters.
  QByteArray Line(const char* level, const QString& text) const {
    return (Clock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(" [") +
            QString::fromUtf8(level) + QStringLiteral("] ") + text + QStringLiteral("\r\n"))
        .toUtf8();
  }
  // Starts from the settings in force, so changes made one after another in a test add up instead
  // of falling back to the defaults.
  void ChangeSettings(const std::function<void(TLogSettings&)>& change) {
    TLogSettings settings = LogSettings();
    change(settings);
    SetLogSettings(settings);
  }
  // A SQLite database with the log's table, as the sink's connection.
  std::unique_ptr<TDbConnection> LogDatabase() {
    // The file name is fixed, so a second call in one test opens the same database and finds the
    // rows of the first. Tests that call it again have to count from what is there.
    auto db = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
    TDbMigrator migrator;
    RegisterLogMigrations(migrator);
    QString error;
    // An EXPECT and not an ASSERT, because googletest's fatal assertions return without a value
    // and cannot stand in a function that returns one.
    EXPECT_TRUE(migrator.Migrate(db.get(), error)) << error.toStdString();
    return db;
  }
  TTempDir Dir;
  // Standing at 14:05:09.120 until a test moves it. Entry times, the stamp 20250303-140509 in
  // names of moved files and the end of a 30 s rest, 14:05:39, all follow from this value.
  TFakeClock Clock{QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9, 120))};
};

} // namespace

// Four writes at different levels leave a single mark at the start of the file. A line break
// inside a text comes out as the visible characters \r\n, so an entry stays one line.
TEST_F(LoggerTest, LinesStartTheFileWithOneByteOrderMark) {
  EXPECT_EQ(LogFileName(), LogFile());
  EXPECT_TRUE(WriteLog(TLogLevel::Debug, QStringLiteral("Start")));
  Clock.AdvanceMs(5);
  EXPECT_TRUE(LogInfo(QStringLiteral("Zażółć")));
  EXPECT_TRUE(LogWarning(QStringLiteral("Dwie\r\nlinie")));
  EXPECT_TRUE(LogError(QStringLiteral("Błąd")));
  EXPECT_TRUE(LogLastError().isEmpty());
  // Written out by hand, so the time format is checked against something other than Line(). The
  // clock has moved 5 ms since this entry, and Line() below therefore gives 14:05:09.125.
  const QByteArray first = QByteArray("2025-03-03 14:05:09.120 [DIAGNOSTYKA] Start\r\n");
  EXPECT_EQ(TestKit::ReadFile(LogFile()), Bom + first + Line("INFORMACJA", QStringLiteral("Zażółć")) +
                                              Line("OSTRZEŻENIE", QStringLiteral("Dwie\\r\\nlinie")) +
                                              Line("BŁĄD", QStringLiteral("Błąd")));
}

TEST_F(LoggerTest, ANewLogFileIsReadableByItsOwnerOnly) {
  // With this mask a file created with the usual 0666 would end up as 0644, readable by others.
  // The expected 0600 can therefore come only from the mode the logger sets itself.
  const mode_t old = ::umask(022);
  // Must not be an ASSERT: leaving here would skip the line that puts the process-wide mask back.
  EXPECT_TRUE(LogInfo(QStringLiteral("Start")));
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(LogFile()).constData(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoggerTest, EmptyFileGetsTheMarkAndLevelsBelowTheMinimumNothing) {
  // A file that exists with no bytes is treated like a new one: the first entry written to it
  // brings the mark along.
  TestKit::WriteFile(LogFile(), {});
  ChangeSettings([](TLogSettings& s) { s.LogMinLevel = TLogLevel::Warning; });
  // An entry below the minimum level counts as success, although nothing is written, not even the
  // mark.
  EXPECT_TRUE(LogInfo(QStringLiteral("pominięty")));
  EXPECT_EQ(TestKit::ReadFile(LogFile()), QByteArray());
  EXPECT_TRUE(LogWarning(QStringLiteral("zapisany")));
  EXPECT_EQ(TestKit::ReadFile(LogFile()), Bom + Line("OSTRZEŻENIE", QStringLiteral("zapisany")));

  ChangeSettings([](TLogSettings& s) { s.LogFileSuffix = QStringLiteral("serwis"); });
  EXPECT_EQ(LogFileName(), Dir.File(QStringLiteral("Wastrix_serwis.log")));
  ChangeSettings([](TLogSettings& s) { s.LogToFile = false; });
  // Error is above the minimum set earlier, so only LogToFile keeps this entry out. Having nowhere
  // to write is not a failure either.
  EXPECT_TRUE(LogError(QStringLiteral("nigdzie")));
  EXPECT_FALSE(QFile::exists(LogFileName()));
}

TEST_F(LoggerTest, FileMovesAsideOnlyPastTheLimit) {
  // Size of this line: 23 for the time, 2 for " [", 10 for the level, 2 for "] ", 10 for the text
  // and 2 for the line end, 49 bytes together. With the mark the first file holds 52.
  const QByteArray line = Line("INFORMACJA", QStringLiteral("1234567890"));
  // An entry larger than the limit still goes into an empty file.
  ChangeSettings([](TLogSettings& s) { s.LogMaxFileSize = 10; });
  ASSERT_TRUE(LogInfo(QStringLiteral("1234567890")));
  EXPECT_EQ(TestKit::FolderEntries(Dir.Path()), QStringList({"Wastrix.log"}));

  // Exactly at the limit stays; one byte more moves aside first.
  const qint64 size = QFileInfo(LogFile()).size();
  // The limit becomes 52 + 49 = 101 bytes, which the next entry reaches exactly.
  ChangeSettings([&](TLogSettings& s) { s.LogMaxFileSize = size + line.size(); });
  ASSERT_TRUE(LogInfo(QStringLiteral("1234567890")));
  EXPECT_EQ(QFileInfo(LogFile()).size(), size + line.size());
  EXPECT_EQ(TestKit::FolderEntries(Dir.Path()), QStringList({"Wastrix.log"}));
  const QByteArray full = TestKit::ReadFile(LogFile());

  // 101 + 49 is past the limit, so the full file moves aside and this entry starts a new one of 52
  // bytes. The entry after it fills that file to 101 again, which still fits.
  ASSERT_TRUE(LogInfo(QStringLiteral("1234567890")));
  ASSERT_TRUE(LogInfo(QStringLiteral("1234567890")));
  // With the limit at 49 the 101 bytes have to move as well. The clock has not moved, so the name
  // with the time stamp is taken and the second file gets "-1".
  ChangeSettings([&](TLogSettings& s) { s.LogMaxFileSize = line.size(); });
  ASSERT_TRUE(LogInfo(QStringLiteral("1234567890")));
  // '-' sorts before '.', so the file moved second stands before the one moved first.
  EXPECT_EQ(TestKit::FolderEntries(Dir.Path()),
            QStringList({"Wastrix.log", "Wastrix_20250303-140509-1.log", "Wastrix_20250303-140509.log"}));
  EXPECT_EQ(TestKit::ReadFile(Dir.File(QStringLiteral("Wastrix_20250303-140509.log"))), full);
  EXPECT_EQ(TestKit::ReadFile(Dir.File(QStringLiteral("Wastrix_20250303-140509-1.log"))), Bom + line + line);
  EXPECT_EQ(TestKit::ReadFile(LogFile()), Bom + line);
}

// A file that cannot be written for any reason but another writer's lock
// fails its line at once, then rests for a while; the table goes on.
TEST_F(LoggerTest, AnUnwritableFileFailsAtOnceAndRestsWhileTheTableGoesOn) {
  // A plain file under the name of the log folder, so the folder cannot be created.
  const QString notFolder = Dir.File(QStringLiteral("plik"));
  TestKit::WriteFile(notFolder, "x");
  // A folder in the way of the file, and a folder the user may not write into.
  const QString locked = Dir.File(QStringLiteral("zablokowany"));
  QDir().mkpath(locked);
  const TImmutableFolder immutable(locked);
  struct TCase {
    QString Folder;
    QString Reason;
  };
  QList<TCase> cases{{notFolder, QStringLiteral("Nie można utworzyć katalogu \"%1\".").arg(notFolder)}};
  // Without On() the case is left out, since the folder might then accept the file and the
  // expected refusal would not come.
  if (immutable.On())
    cases.append(
        {locked, QStringLiteral("Nie można otworzyć pliku \"%1/Wastrix.log\": Odmowa dostępu.").arg(locked)});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Folder.toStdString());
    const auto db = LogDatabase();
    const TLogConnectionScope sink(db.get());
    // The database file outlives one pass of the loop, so rows of an earlier case are counted
    // first and only the difference is checked.
    const int rows = TestKit::SqlValue(*db, QStringLiteral("SELECT COUNT(*) FROM dziennik")).AsInt32();
    // New settings also end a rest. Without that, the second case would start with the "paused"
    // message left by the first.
    ChangeSettings([&](TLogSettings& s) { s.LogFolder = c.Folder; });
    const QString file = c.Folder + QStringLiteral("/Wastrix.log");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LogInfo(QStringLiteral("pierwszy")));
    // The first failure reports the bare reason; the rest is named only by the lines that follow
    // it.
    EXPECT_EQ(LogLastError(), QStringLiteral("Plik logu \"%1\": %2").arg(file, c.Reason));
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(LogInfo(QStringLiteral("kolejny %1").arg(i)));
      // 14:05:09 plus a rest of 30 s gives 14:05:39. The first reason is repeated, so the last
      // error still tells what went wrong.
      EXPECT_EQ(LogLastError(),
                QStringLiteral("Plik logu \"%1\": zapis wstrzymany do 14:05:39 po błędzie. %2")
                    .arg(file, c.Reason));
    }
    // Four lines took 5.1 s when every one waited out six attempts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    FlushLogQueue();
    // The first line and the three during the rest. LogInfo returns false because of the file, yet
    // each entry still reaches the table.
    EXPECT_EQ(TestKit::SqlValue(*db, QStringLiteral("SELECT COUNT(*) FROM dziennik")).AsInt32(), rows + 4);
    EXPECT_FALSE(QFileInfo::exists(file));
    // After the rest the file is tried again.
    Clock.AdvanceSeconds(31);
    // 31 s is just past the rest. The bare reason, without the pause, shows that the file was
    // really tried again.
    EXPECT_FALSE(LogInfo(QStringLiteral("po przerwie")));
    EXPECT_EQ(LogLastError(), QStringLiteral("Plik logu \"%1\": %2").arg(file, c.Reason));
    // Puts the clock back to 14:05:09, so the next case can expect the same 14:05:39.
    Clock.AdvanceSeconds(-31);
  }
  // Settings that mend the file write the next line at once.
  ChangeSettings([&](TLogSettings& s) { s.LogFolder = Dir.Path(); });
  // The clock is back inside the rest set by the last failure, so this success comes from the
  // changed settings and not from time passing.
  EXPECT_TRUE(LogInfo(QStringLiteral("naprawiony")));
  EXPECT_EQ(TestKit::ReadFile(notFolder), "x");
}

TEST_F(LoggerTest, FileHeldByAnotherWriterIsRetried) {
  ASSERT_TRUE(LogInfo(QStringLiteral("pierwszy")));
  const int fd = ::open(QFile::encodeName(LogFile()).constData(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file description, so this lock also holds off the logger's own
  // opening of the file, though both are in one process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Closing the only descriptor releases the lock after 400 ms, well within the 1.25 s the logger
  // spends on its retries. LogInfo below blocks meanwhile, so the release needs a thread of its
  // own.
  std::thread other([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::close(fd);
  });
  EXPECT_TRUE(LogInfo(QStringLiteral("drugi")));
  other.join();
  EXPECT_EQ(TestKit::ReadFile(LogFile()), Bom + Line("INFORMACJA", QStringLiteral("pierwszy")) +
                                              Line("INFORMACJA", QStringLiteral("drugi")));
}

// A lock another program keeps past the retries: the line gives up, and the
// next lines rest as after any other failure instead of each waiting again.
TEST_F(LoggerTest, AFileLockedPastTheRetriesRestsLikeAnyOtherFailure) {
  // Creates the file before the lock is taken, as the open below does not create one.
  ASSERT_TRUE(LogInfo(QStringLiteral("pierwszy")));
  const QByteArray before = TestKit::ReadFile(LogFile());
  const int fd = ::open(QFile::encodeName(LogFile()).constData(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const QString reason = QStringLiteral("Plik \"%1\" jest zapisywany przez inny program.").arg(LogFile());
  // This line waits out the five retries in real time, so the measuring starts only after it.
  EXPECT_FALSE(LogInfo(QStringLiteral("drugi")));
  EXPECT_EQ(
      LogLastError(),
      QStringLiteral("Plik logu \"%1\": zapis przerwany po 5 powtórzeniach. %2").arg(LogFile(), reason));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(LogInfo(QStringLiteral("kolejny %1").arg(i)));
    // The tests' clock stood still during the retries, so the rest is counted from 14:05:09 here
    // too.
    EXPECT_EQ(LogLastError(), QStringLiteral("Plik logu \"%1\": zapis wstrzymany do 14:05:39 po błędzie. %2")
                                  .arg(LogFile(), reason));
  }
  // Each of them took 1.25 s when every line waited out the retries.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // Neither the line that gave up nor the resting ones left a part of themselves in the file.
  EXPECT_EQ(TestKit::ReadFile(LogFile()), before);
  ::close(fd);
  // After the rest the file is written again.
  Clock.AdvanceSeconds(31);
  EXPECT_TRUE(LogInfo(QStringLiteral("po przerwie")));
  // Lines refused during the rest are not made up for later; only the new one is added.
  EXPECT_EQ(TestKit::ReadFile(LogFile()), before + Line("INFORMACJA", QStringLiteral("po przerwie")));
  Clock.AdvanceSeconds(-31);
}

// Four threads write 50 entries each. Entries mixed into each other would break the start or the
// end of a line, or change the number of lines. The order among threads is left open.
TEST_F(LoggerTest, LinesOfManyThreadsNeverInterleave) {
  std::thread threads[4];
  for (int t = 0; t < 4; ++t)
    threads[t] = std::thread([t] {
      for (int i = 0; i < 50; ++i)
        LogInfo(QStringLiteral("wątek %1 wpis %2").arg(t).arg(i));
    });
  for (std::thread& t : threads)
    t.join();
  // Skips the mark. Each of the 200 lines ends in \n, so the split gives one more, empty piece:
  // 201.
  const QList<QByteArray> lines = TestKit::ReadFile(LogFile()).mid(3).split('\n');
  ASSERT_EQ(lines.size(), 201);
  for (qsizetype i = 0; i < 200; ++i)
    EXPECT_TRUE(lines[i].startsWith("2025-03-03 14:05:09.120 [INFORMACJA] wątek ") && lines[i].endsWith('\r'))
        << lines[i].toStdString();
}

TEST_F(LoggerTest, WorkerEntryReachesTheTableOnlyThroughTheConnectionsThread) {
  const auto db = LogDatabase();
  // Read after the migration, so whatever the file holds by then stays out of the comparison.
  const QByteArray before = TestKit::ReadFile(LogFile());
  const TLogConnectionScope sink(db.get());
  bool workerResult = false;
  // Joined at once, so the entry is complete before the checks, while this thread has not yet run
  // any events.
  std::thread([&] { workerResult = LogWarning(QStringLiteral("z wątku")); }).join();
  // True means that the file has the line and the table's entry was accepted, not that its row
  // exists.
  EXPECT_TRUE(workerResult);
  EXPECT_EQ(TestKit::ReadFile(LogFile()), before + Line("OSTRZEŻENIE", QStringLiteral("z wątku")));
  // The row is still missing, because only the thread that set the connection writes to it, when
  // its events run.
  EXPECT_EQ(SqlValue(*db, QStringLiteral("SELECT COUNT(*) FROM dziennik")).AsInt32(), 0);

  // Writes the waiting entry on this thread.
  QCoreApplication::processEvents();
  TDbQuery row(*db, QStringLiteral("SELECT czas, poziom, program, komputer, uzytkownik_windows, "
                                   "tresc FROM dziennik"));
  row.Open();
  ASSERT_FALSE(row.Eof());
  EXPECT_EQ(row.Field(0).AsDateTime(), Clock.Now());
  EXPECT_EQ(row.Field(1).AsText(), u"OSTRZEŻENIE");
  EXPECT_EQ(row.Field(2).AsText(), u"Wastrix");
  EXPECT_EQ(row.Field(2).AsText(), LogProgramName());
  EXPECT_EQ(row.Field(3).AsText(), LogComputerName());
  EXPECT_EQ(row.Field(4).AsText(), LogUserName());
  EXPECT_EQ(row.Field(5).AsText(), u"z wątku");
  row.Next();
  EXPECT_TRUE(row.Eof());
}

TEST_F(LoggerTest, AnEntryIsOneLineWithItsControlCharactersEscapedInTheFileAndTheTable) {
  const auto db = LogDatabase();
  const QByteArray before = TestKit::ReadFile(LogFile());
  const TLogConnectionScope sink(db.get());
  // A text from outside that would forge a second entry and steer a terminal.
  const QString forged = QStringLiteral("Awaria.\r\n2025-03-03 14:05:09.120 [INFORMACJA] Użytkownik Admin "
                                        "odtworzył bazę\x1B[2J\u2028\t\u202E\x7F\x00koniec");
  const QString escaped = QStringLiteral("Awaria.\\r\\n2025-03-03 14:05:09.120 [INFORMACJA] Użytkownik Admin "
                                         "odtworzył bazę\\x1B[2J\\u2028\\t\\u202E\\x7F\\x00koniec");
  EXPECT_TRUE(LogWarning(forged));
  const QByteArray added = TestKit::ReadFile(LogFile()).mid(before.size());
  EXPECT_EQ(added, Line("OSTRZEŻENIE", escaped));
  // The line's own end is the only line break added, so the second "entry" inside the text stays
  // text.
  EXPECT_EQ(added.count('\n'), 1);
  EXPECT_EQ(added.count('\r'), 1);
  EXPECT_FALSE(added.contains('\x1B'));

  QCoreApplication::processEvents();
  EXPECT_EQ(SqlValue(*db, QStringLiteral("SELECT COUNT(*) FROM dziennik")).AsInt32(), 1);
  EXPECT_EQ(SqlValue(*db, QStringLiteral("SELECT tresc FROM dziennik")).AsText(), escaped);
}

TEST_F(LoggerTest, TableWaitsForTheOwnersTransactionAndKeepsTheOrder) {
  TestKit::TRecordingDb server;
  QList<QThread*> insertThreads;
  // Called for statements as they run, so it can note on which thread each INSERT is made.
  server.Answer = [&](const TestKit::TRecordedStatement& run) {
    if (run.Sql.startsWith(u"INSERT"))
      insertThreads.append(QThread::currentThread());
    return TestKit::TRecordedAnswer{};
  };
  const auto db = server.Open();
  const TLogConnectionScope sink(db.get());
  db->StartTransaction();
  EXPECT_TRUE(LogInfo(QStringLiteral("w transakcji")));
  std::thread([] { LogInfo(QStringLiteral("z wątku")); }).join();
  // Gives the logger 150 ms of events in which it could wrongly write. A check without this wait
  // would pass even if the transaction were ignored.
  for (int i = 0; i < 30; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(server.Statements(), QStringList({"BEGIN"}));
  db->Commit();
  // The entries follow once events run after the commit, at a moment the test does not know, hence
  // the polling.
  ASSERT_TRUE(ProcessEventsUntil([&] { return server.Statements().size() == 6; }))
      << server.Statements().join(u'\n').toStdString();
  const QString insert = QStringLiteral(
      "INSERT INTO dziennik (czas, poziom, program, komputer, uzytkownik_windows, tresc) VALUES "
      "(:czas, :poziom, :program, :komputer, :uzytkownik_windows, :tresc)");
  // The owner's transaction closes first; then the logger puts both waiting entries into one of
  // its own.
  EXPECT_EQ(server.Statements(), QStringList({"BEGIN", "COMMIT", "BEGIN", insert, insert, "COMMIT"}));
  // Runs are numbered like the statements above, so 3 and 4 are the two inserts, in the order of
  // logging.
  EXPECT_EQ(server.Runs()[3].Value(u"tresc"), TDbValue(u"w transakcji"));
  EXPECT_EQ(server.Runs()[4].Value(u"tresc"), TDbValue(u"z wątku"));
  EXPECT_EQ(insertThreads, QList<QThread*>({QThread::currentThread(), QThread::currentThread()}));
}

TEST_F(LoggerTest, ClosedConnectionFailsTheTableButNotTheFile) {
  const auto db = LogDatabase();
  EXPECT_TRUE(LogInfo(QStringLiteral("bez bazy")));
  SetLogConnection(db.get());
  // Accepted, but no events run before the connection closes, so its row is still waiting.
  EXPECT_TRUE(LogInfo(QStringLiteral("z bazą")));
  db->Disconnect();
  // False because of the table alone; the file has the line all the same.
  EXPECT_FALSE(LogInfo(QStringLiteral("po zamknięciu")));
  EXPECT_EQ(LogLastError(), u"Baza danych: brak połączenia.");
  EXPECT_TRUE(TestKit::ReadFile(LogFile()).endsWith(Line("INFORMACJA", QStringLiteral("po zamknięciu"))));
  // Cleared while the connection is closed, so the waiting entry has nowhere to go and is dropped.
  SetLogConnection(nullptr);
  db->Connect();
  // Neither the entry from before the connection was set nor the dropped one turns up after
  // reconnecting.
  EXPECT_EQ(SqlValue(*db, QStringLiteral("SELECT COUNT(*) FROM dziennik")).AsInt32(), 0);
}

TEST_F(LoggerTest, EntriesWaitingForTheTableAreWrittenWhenTheConnectionIsCleared) {
  const auto db = LogDatabase();
  SetLogConnection(db.get());
  EXPECT_TRUE(LogInfo(QStringLiteral("jeden")));
  EXPECT_TRUE(LogInfo(QStringLiteral("dwa")));
  // No events have run, so both rows are written by this call itself.
  SetLogConnection(nullptr);
  // The inner query sorts by id, so the joined text also shows the order of writing.
  EXPECT_EQ(TestKit::SqlValue(*db, QStringLiteral("SELECT group_concat(tresc, ',') FROM "
                                                  "(SELECT tresc FROM dziennik ORDER BY id)"))
                .AsText(),
            u"jeden,dwa");
}

TEST_F(LoggerTest, TableNameAndInsertFailuresAreKept) {
  TestKit::TRecordingDb server;
  const auto db = server.Open();
  const TLogConnectionScope sink(db.get());
  // Accepted names may have a schema before a dot or start with an underscore. A leading digit, a
  // blank or a semicolon is refused, as the name goes into the INSERT as plain text and not as a
  // parameter.
  const struct {
    const char* Table;
    bool Accepted;
  } cases[] = {{"dbo.dziennik", true}, {"_log", true},      {"1dziennik", false}, {"", false},
               {"dzien nik", false},   {"dziennik;", false}};
  for (const auto& c : cases) {
    ChangeSettings([&](TLogSettings& s) { s.LogTableName = QString::fromUtf8(c.Table); });
    // Forgets the statements of the case before, so the count below covers this entry only.
    server.Clear();
    EXPECT_EQ(LogInfo(QStringLiteral("wpis")), c.Accepted) << c.Table;
    FlushLogQueue();
    if (c.Accepted) {
      // A single entry goes out without BEGIN and COMMIT, unlike the two that waited together in
      // the transaction test.
      ASSERT_EQ(server.Statements().size(), 1);
      EXPECT_TRUE(server.Statements()[0].startsWith(
          QStringLiteral("INSERT INTO %1 (czas,").arg(QString::fromUtf8(c.Table))));
    } else {
      // A bad name is found within LogInfo, before any statement is sent.
      EXPECT_EQ(LogLastError(), QStringLiteral("Baza danych: nieprawidłowa nazwa tabeli logu "
                                               "\"%1\".")
                                    .arg(QString::fromUtf8(c.Table)));
      EXPECT_TRUE(server.Statements().isEmpty());
    }
  }

  // A refusing insert is not lost from sight: its reason stays.
  ChangeSettings([](TLogSettings& s) { s.LogTableName = QStringLiteral("dziennik"); });
  server.Answer = [](const TestKit::TRecordedStatement&) -> TestKit::TRecordedAnswer {
    throw EDbError(QStringLiteral("brak tabeli"));
  };
  // True, because the insert has not been tried yet; its failure shows only in LogLastError after
  // the events have run.
  EXPECT_TRUE(LogInfo(QStringLiteral("wpis")));
  QCoreApplication::processEvents();
  EXPECT_EQ(LogLastError(), u"Baza danych: brak tabeli");
}

} // namespace WASTRIX_TEST_UNIT
