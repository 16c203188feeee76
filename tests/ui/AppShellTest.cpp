// Opening a file with the desktop's program: the answer of xdg-open, found on
// PATH, decides; here a stand-in xdg-open answers as the test tells it.

#include "uAppShell.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace WASTRIX_TEST_UNIT {

namespace {

// PATH holding only the folder given, for the life of the object.
class TOnlyPath {
public:
  explicit TOnlyPath(const QString& AFolder) : FOld(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(AFolder));
  }
  ~TOnlyPath() { qputenv("PATH", FOld); }
  TOnlyPath(const TOnlyPath&) = delete;
  TOnlyPath& operator=(const TOnlyPath&) = delete;

private:
  QByteArray FOld;
};

// A stand-in xdg-open in the folder: it notes its arguments, then ends with
// the code in the file "answer" once the file "go" exists (at once where the
// test made it before).
void WriteOpener(const TTempDir& AFolder) {
  const QString script = AFolder.File(QStringLiteral("xdg-open"));
  TestKit::WriteFile(script, "#!/bin/sh\n"
                             "dir=$(/usr/bin/dirname \"$0\")\n"
                             "printf '%s\\n' \"$@\" > \"$dir/arguments\"\n"
                             "while [ ! -e \"$dir/go\" ]; do /bin/sleep 0.05; done\n"
                             "exit $(/bin/cat \"$dir/answer\")\n");
  ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

TEST(AppShell, ALocalFileIsOpenedAsXdgOpenAnswers) {
  TTempDir bin;
  WriteOpener(bin);
  TTempDir files;
  const QString file = files.File(QStringLiteral("KPO 7 wydruk.pdf"));
  TestKit::WriteFile(file, "%PDF");
  const TOnlyPath path(bin.Path());

  // 3: no program for the file's type; 4: the desktop's opener failed.
  const struct {
    const char* Answer;
    bool Opened;
  } cases[] = {{"0", true}, {"3", false}, {"4", false}, {"1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    TestKit::WriteFile(bin.File(QStringLiteral("answer")), c.Answer);
    TestKit::WriteFile(bin.File(QStringLiteral("go")), "");
    EXPECT_EQ(ShellOpenFile(file), c.Opened);
    EXPECT_EQ(TestKit::ReadFile(bin.File(QStringLiteral("arguments"))), QFile::encodeName(file) + '\n');
    QFile::remove(bin.File(QStringLiteral("arguments")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
  }

  // An opener still at work after a while has started the viewer: opened,
  // and its end later is heard without a word.
  QFile::remove(bin.File(QStringLiteral("go")));
  TestKit::WriteFile(bin.File(QStringLiteral("answer")), "3");
  EXPECT_TRUE(ShellOpenFile(file));
  EXPECT_EQ(TestKit::ReadFile(bin.File(QStringLiteral("arguments"))), QFile::encodeName(file) + '\n');
  TestKit::WriteFile(bin.File(QStringLiteral("go")), "");
  const QList<QProcess*> running = QCoreApplication::instance()->findChildren<QProcess*>();
  ASSERT_EQ(running.size(), 1);
  EXPECT_TRUE(running[0]->waitForFinished(30000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
}

TEST(AppShell, NoOpenerOnThePathOpensNothing) {
  TTempDir bin;
  TTempDir files;
  const QString file = files.File(QStringLiteral("wydruk.html"));
  TestKit::WriteFile(file, "<html></html>");
  const TOnlyPath path(bin.Path());
  EXPECT_FALSE(ShellOpenFile(file));
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
