#include "uAppPaths.h"
#include "uFolderKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace WASTRIX_TEST_UNIT {

namespace {

struct TBesideCase {
  const char* Name;
  QString Folder; // where the program file lies
  bool OwnFolder; // its files go there, not to the fallback folder
};

// Whoever runs it, root included, a program under /usr keeps its files in the
// user's fallback folder; a writable folder elsewhere keeps them itself, even
// one that looks like /usr inside a staging folder.
TEST(AppPaths, ASystemProgramFolderIsNeverBesideTheProgram) {
  TTempDir dir;
  const QString own = dir.File(QStringLiteral("program"));
  const QString staged = dir.File(QStringLiteral("stage/usr/bin"));
  const QString link = dir.File(QStringLiteral("link-to-usr-bin"));
  ASSERT_TRUE(QDir().mkpath(own));
  ASSERT_TRUE(QDir().mkpath(staged));
  ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin"), link));
  const QString fallback = AppPaths::UserConfigFolder() + QStringLiteral("/Wastrix");
  const TBesideCase cases[] = {
      {"/usr/bin", QStringLiteral("/usr/bin"), false},
      {"/usr/local/bin", QStringLiteral("/usr/local/bin"), false},
      {"a folder under /usr that does not exist", QStringLiteral("/usr/lib/wastrix"), false},
      {"/usr itself", QStringLiteral("/usr"), false},
      {"a link to /usr/bin", link, false},
      {"a writable folder", own, true},
      {"a staging folder's usr/bin", staged, true},
  };
  for (const TBesideCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgramFileScope program(c.Folder + QStringLiteral("/Wastrix"));
    const QString expected = c.OwnFolder ? c.Folder : fallback;
    EXPECT_EQ(AppPaths::BesideProgramFolder(), expected);
    EXPECT_EQ(AppPaths::BesideProgram(QStringLiteral("Wastrix.log")),
              expected + QStringLiteral("/Wastrix.log"));
    // Nothing lies beside the system's program, so the kept file is the fallback's too.
    EXPECT_EQ(AppPaths::KeptBesideProgram(QStringLiteral("Wastrix_Instalacja.ini")),
              expected + QStringLiteral("/Wastrix_Instalacja.ini"));
  }
  EXPECT_TRUE(QFileInfo(fallback).isDir());
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
