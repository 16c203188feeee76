/*
 * Builds the SQLite files and zip archives that the backup and restore tests work on, reads them
 * back as plain lists to compare, and puts itself between the program and its file operations. The
 * three file operation classes install themselves through SetDbFileOps when constructed and set it
 * back to nullptr when destroyed. That setting is shared by the whole process, so only one of them
 * should be alive at a time: the end of an inner one would switch off an outer one as well. Each
 * override does its extra work first and then calls the real operation.
 */
#include "uDbAdminTestKit.h"

#include "uDbMigrations.h"
#include "uDbTestKit.h"
#include "uLogger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <zip.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace DbAdminKit {

TDbConnectionParams SqliteParams(const QString& file) {
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQLite");
  params.Database = file;
  return params;
}

// Makes a database that the program recognises as its own: the sample table plus the tables of the
// log module. MakeForeignDatabase alone gives a file without the latter.
void MakeDatabase(const QString& file, int rows, const QString& tag) {
  MakeForeignDatabase(file, rows, tag);
  // The program knows the log's module as every start registers it.
  if (!TDbMigrator::Global().HasModule(QStringLiteral("Log")))
    RegisterLogMigrations(TDbMigrator::Global());
  // A separate migrator with just the log module, so the file doesn't depend on what else has been
  // registered in the global one.
  TDbMigrator migrator;
  RegisterLogMigrations(migrator);
  auto connection = TestKit::OpenSqlite(file);
  QString error;
  // A failed ASSERT leaves only this function; the calling test goes on unless it checks for fatal
  // failures.
  ASSERT_TRUE(migrator.Migrate(connection.get(), error)) << error.toStdString();
}

// Expects a file without the table, since CREATE TABLE fails if it is already there. Ids are given
// out from 1, so with the tag "A" row 2 holds "A 2 zażółć" and 2.5; the Polish letters show damage
// to the encoding. Zero rows leave an empty table.
void MakeForeignDatabase(const QString& file, int rows, const QString& tag) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  auto connection = TestKit::OpenSqlite(file, {QStringLiteral("SQLite.ForceCreateDatabase=True")});
  TestKit::ExecSql(*connection, QStringLiteral("CREATE TABLE pozycja (id INTEGER PRIMARY KEY, "
                                               "nazwa TEXT NOT NULL, ilosc REAL)"));
  // One transaction for all rows, as SQLite would otherwise commit and flush each insert
  // separately.
  connection->StartTransaction();
  TDbQuery insert(*connection, QStringLiteral("INSERT INTO pozycja (nazwa, ilosc) VALUES (:n, :i)"));
  for (int i = 1; i <= rows; ++i) {
    insert.SetParam(u"n", TDbValue(tag + QStringLiteral(" %1 zażółć").arg(i)));
    insert.SetParam(u"i", TDbValue(i * 1.25));
    insert.ExecSQL();
  }
  connection->Commit();
}

// One "id|nazwa|ilosc" string per row, ordered by id so that two files can be compared list
// against list.
QStringList Rows(const QString& file) {
  auto connection = TestKit::OpenSqlite(file);
  TDbQuery query(*connection, QStringLiteral("SELECT id, nazwa, ilosc FROM pozycja ORDER BY id"));
  QStringList rows;
  for (query.Open(); !query.Eof(); query.Next())
    rows.append(query.Field(0).AsText() + u'|' + query.Field(1).AsText() + u'|' + query.Field(2).AsText());
  return rows;
}

// Replaces an existing archive. A name given twice stops at the index check, because libzip
// refuses a duplicate unless told to overwrite. With store the content lies in the archive
// unchanged, otherwise it is deflated.
void MakeZip(const QString& archive, const QList<QPair<QString, QByteArray>>& entries, bool store) {
  QDir().mkpath(QFileInfo(archive).absolutePath());
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  // The buffers must live until the archive is closed.
  QList<QByteArray> data;
  for (const auto& [name, content] : entries)
    data.append(content);
  for (qsizetype i = 0; i < entries.size(); ++i) {
    zip_source_t* source = zip_source_buffer(zip, data[i].constData(), data[i].size(), 0);
    const zip_int64_t index = zip_file_add(zip, entries[i].first.toUtf8().constData(), source, 0);
    ASSERT_GE(index, 0);
    zip_set_file_compression(zip, index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // The entries are read and written only here. After a failed close the handle is still open and
  // has to be discarded.
  if (zip_close(zip) != 0) {
    ADD_FAILURE() << zip_strerror(zip);
    zip_discard(zip);
  }
}

QStringList ZipEntries(const QString& archive) {
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
  // A marker instead of an empty list, so that an unreadable archive can't pass for one without
  // entries.
  if (!zip)
    return {QStringLiteral("<no zip>")};
  QStringList names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
    names.append(QString::fromUtf8(zip_get_name(zip, i, 0)));
  zip_discard(zip);
  return names;
}

// Hidden and system files are listed too, so leftovers under such names show up in a comparison.
QStringList Files(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.sort();
  return names;
}

// AStart is a byte position, normally the size of the log before the step under test. A log that
// can't be opened gives an empty text.
QString LogSince(qint64 AStart) {
  QFile file(LogFileName());
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  file.seek(AStart);
  return QString::fromUtf8(file.readAll());
}

// Runs sqlite3 as a process of its own, so its locks meet the program's as those of another
// program would. Errors come in the same stream as results and appear in the failure message.
TSqliteShell::TSqliteShell(const QString& file) : FProcess(std::make_unique<QProcess>()) {
  FProcess->setProcessChannelMode(QProcess::MergedChannels);
  FProcess->start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
  EXPECT_TRUE(FProcess->waitForStarted(10000));
}

// Closing the input ends the shell, and SQLite then rolls back a transaction left open. The kill
// is for a shell that doesn't end within ten seconds.
TSqliteShell::~TSqliteShell() {
  FProcess->closeWriteChannel();
  if (!FProcess->waitForFinished(10000)) {
    FProcess->kill();
    FProcess->waitForFinished(10000);
  }
}

// Waits until the marker row comes back, which means the statements before it have been processed.
// They must end with a semicolon, or the marker's SELECT would become part of the last one. Output
// may arrive in pieces, so the search covers all of it.
void TSqliteShell::Run(const QString& statements) {
  FProcess->write((statements + QStringLiteral("\nSELECT 'gotowe';\n")).toUtf8());
  QByteArray output;
  while (!output.contains("gotowe")) {
    if (!FProcess->waitForReadyRead(10000)) {
      ADD_FAILURE() << "sqlite3 did not answer: " << output.constData();
      return;
    }
    output += FProcess->readAll();
  }
}

} // namespace DbAdminKit

TFailingFileOps::TFailingFileOps(QString AOp, QString ASuffix)
    : FOp(std::move(AOp)), FSuffix(std::move(ASuffix)) {
  SetDbFileOps(this);
}

TFailingFileOps::~TFailingFileOps() { SetDbFileOps(nullptr); }

// Throws once, at the first operation with the given name on a file with the given ending, and
// before the real operation has touched anything. Later calls pass, so the clean-up or rollback
// after the error can use the same operations. An empty ending matches any file.
void TFailingFileOps::Check(const QString& AOp, const QString& AFile) {
  if (!FFired && AOp == FOp && AFile.endsWith(FSuffix)) {
    FFired = true;
    throw EDbFileError(QStringLiteral("błąd próbny przy %1").arg(AFile));
  }
}

// Operations with two paths are matched by the source, not by the target.
void TFailingFileOps::Move(const QString& AFrom, const QString& ATo) {
  Check(QStringLiteral("Move"), AFrom);
  TDbFileOps::Move(AFrom, ATo);
}

void TFailingFileOps::Replace(const QString& AFrom, const QString& ATo) {
  Check(QStringLiteral("Replace"), AFrom);
  TDbFileOps::Replace(AFrom, ATo);
}

void TFailingFileOps::Remove(const QString& AFile) {
  Check(QStringLiteral("Remove"), AFile);
  TDbFileOps::Remove(AFile);
}

void TFailingFileOps::SyncFile(const QString& AFile) {
  Check(QStringLiteral("SyncFile"), AFile);
  TDbFileOps::SyncFile(AFile);
}

void TFailingFileOps::Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) {
  Check(QStringLiteral("Write"), AFile);
  TDbFileOps::Write(AHandle, AFile, AData, ASize);
}

void TFailingFileOps::Link(const QString& AFrom, const QString& ATo) {
  Check(QStringLiteral("Link"), AFrom);
  TDbFileOps::Link(AFrom, ATo);
}

TSnapshotFileOps::TSnapshotFileOps(QString AFolder, QString ASnapshots)
    : FFolder(std::move(AFolder)), FRoot(std::move(ASnapshots)) {
  SetDbFileOps(this);
}

TSnapshotFileOps::~TSnapshotFileOps() { SetDbFileOps(nullptr); }

// Copies the folder as it stands before a step, the state a crash at that point would leave. The
// number in front keeps the order: the first step could give "00 Move base.db".
QString TSnapshotFileOps::Take(const QString& AStep) {
  const QString target =
      FRoot + QStringLiteral("/%1 %2").arg(FSnapshots.size(), 2, 10, QLatin1Char('0')).arg(AStep);
  QDir().mkpath(target);
  // Keyed by device and inode to recognise two names of one file. Such names become hard links in
  // the snapshot too; separate copies would lose the link that the folder had.
  std::map<std::pair<dev_t, ino_t>, QString> copied;
  for (const QString& name : DbAdminKit::Files(FFolder)) {
    const QString source = FFolder + u'/' + name;
    struct stat info {};
    // lstat doesn't follow symbolic links, so these and anything else that isn't a regular file
    // are left out.
    if (::lstat(QFile::encodeName(source).constData(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    const auto key = std::make_pair(info.st_dev, info.st_ino);
    const QString copy = target + u'/' + name;
    if (const auto found = copied.find(key); found != copied.end())
      EXPECT_EQ(::link(QFile::encodeName(found->second).constData(), QFile::encodeName(copy).constData()), 0);
    else
      EXPECT_TRUE(QFile::copy(source, copy)) << source.toStdString();
    copied.emplace(key, copy);
  }
  FSnapshots.append(target);
  return target;
}

void TSnapshotFileOps::Move(const QString& AFrom, const QString& ATo) {
  Take(QStringLiteral("Move ") + QFileInfo(AFrom).fileName());
  TDbFileOps::Move(AFrom, ATo);
}

void TSnapshotFileOps::Replace(const QString& AFrom, const QString& ATo) {
  Take(QStringLiteral("Replace ") + QFileInfo(AFrom).fileName());
  TDbFileOps::Replace(AFrom, ATo);
}

void TSnapshotFileOps::Remove(const QString& AFile) {
  Take(QStringLiteral("Remove ") + QFileInfo(AFile).fileName());
  TDbFileOps::Remove(AFile);
}

void TSnapshotFileOps::SyncFile(const QString& AFile) {
  Take(QStringLiteral("SyncFile ") + QFileInfo(AFile).fileName());
  TDbFileOps::SyncFile(AFile);
}

void TSnapshotFileOps::Link(const QString& AFrom, const QString& ATo) {
  Take(QStringLiteral("Link ") + QFileInfo(AFrom).fileName());
  TDbFileOps::Link(AFrom, ATo);
}

TFreeSpaceFileOps::TFreeSpaceFileOps(qint64 AFree) : FFree(AFree) { SetDbFileOps(this); }

TFreeSpaceFileOps::~TFreeSpaceFileOps() { SetDbFileOps(nullptr); }

// Counts the size asked for before writing, so a write that then fails is included.
void TFreeSpaceFileOps::Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) {
  FWritten += ASize;
  TDbFileOps::Write(AHandle, AFile, AData, ASize);
}
