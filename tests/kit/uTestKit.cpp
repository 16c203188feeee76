/*
 * Keeps the temporary root of the run, reads and writes files for the tests, and swaps the
 * program's iteration counts and clock for the life of an object. The root is one string for the
 * whole process and starts empty, so SetRoot has to run before any path or TTempDir is built from
 * it. TRealIterations and TFakeClock put back what they found when built, so nested ones must end
 * in reverse order.
 */
#include "uTestKit.h"

#include "uAppClock.h"
#include "uFileEncryption.h"
#if __has_include("uUser.h")
#include "uUser.h"
#define WASTRIX_TEST_HAS_ACCOUNTS 1
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>

namespace {
QString gRoot;
}

namespace TestKit {

QString Root() { return gRoot; }
void SetRoot(const QString& root) { gRoot = root; }
QString ProgramFolder() { return gRoot + QStringLiteral("/program"); }

void WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // An ASSERT returns from this function alone: the test is marked as failed, but the caller goes
  // on with its next line.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(data), data.size());
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return f.readAll();
}

int FileMode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return static_cast<int>(st.st_mode & 07777);
}

QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace TestKit

TTempDir::TTempDir() : FDir(std::make_unique<QTemporaryDir>(gRoot + QStringLiteral("/tmp/dir-XXXXXX"))) {
  EXPECT_TRUE(FDir->isValid());
}

TRealIterations::TRealIterations() : FContainer(TFileEncryption::WriteIterations()), FPassword(0) {
  TFileEncryption::SetWriteIterations(TFileEncryption::DefaultWriteIterations);
#ifdef WASTRIX_TEST_HAS_ACCOUNTS
  FPassword = PasswordIterations();
  SetPasswordIterations(DefaultPasswordIterations);
#endif
}

TRealIterations::~TRealIterations() {
  TFileEncryption::SetWriteIterations(FContainer);
#ifdef WASTRIX_TEST_HAS_ACCOUNTS
  SetPasswordIterations(FPassword);
#endif
}

struct TFakeClock::TState {
  explicit TState(const QDateTime& ANow) : Now(ANow) {}
  QMutex Mutex;
  QDateTime Now;
};

// FState is declared before FSource, so it exists when the lambda takes its weak pointer, and it
// is still there when FSource puts the old clock back.
TFakeClock::TFakeClock(const QDateTime& start)
    : FState(std::make_shared<TState>(start)),
      FSource(AppClock::Source, AppClock::SetSource, [weak = std::weak_ptr<TState>(FState)]() {
        // A copy of this source may be called after the fake clock is gone. The weak pointer then
        // gives nothing and the system's time is returned.
        if (auto s = weak.lock()) {
          QMutexLocker lock(&s->Mutex);
          return s->Now;
        }
        return QDateTime::currentDateTimeUtc();
      }) {}

QDateTime TFakeClock::Now() const {
  QMutexLocker lock(&FState->Mutex);
  return FState->Now;
}

void TFakeClock::Set(const QDateTime& value) {
  QMutexLocker lock(&FState->Mutex);
  FState->Now = value;
}

void TFakeClock::AdvanceMs(qint64 ms) {
  QMutexLocker lock(&FState->Mutex);
  FState->Now = FState->Now.addMSecs(ms);
}
