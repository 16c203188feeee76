// The database naming rules that need no server.

#include "uDbMaintenance.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

class DbMaintenanceNames : public ::testing::Test {
protected:
  // The title is static state shared by the whole test program; clearing it here keeps a title
  // from reaching later tests, even after a failed check.
  ~DbMaintenanceNames() override { TDbMaintenance::SetProgramTitle(QString()); }
};

// A title loses its spaces and punctuation and its Polish letters become plain ones, while in a
// file name each unsuitable character becomes an underscore. A result that doesn't start with a
// letter gets the prefix VYX_: Łódź.exe gives __d_ and so VYX___d_. If nothing is left of the
// title, VYX stands alone.
TEST_F(DbMaintenanceNames, DefaultNameFromTitleOrFile) {
  struct TCase {
    QString Title, File, Expected;
  };
  // 200 letters must be cut to 128, the longest database name SQL Server takes.
  const QString longTitle(200, u'a');
  const TCase cases[] = {
      {QStringLiteral("Wastrix - ewidencja odpadów"), {}, QStringLiteral("Wastrixewidencjaodpadow")},
      {longTitle, {}, longTitle.left(128)},
      {QStringLiteral("2024 Łódź"), {}, QStringLiteral("VYX_2024Lodz")},
      {QStringLiteral("- - -"), {}, QStringLiteral("VYX")},
      {QStringLiteral("   "), QStringLiteral("C:\\Programy\\Ewidencja 2.exe"), QStringLiteral("Ewidencja_2")},
      {{}, QStringLiteral("/opt/x/2024.exe"), QStringLiteral("VYX_2024")},
      {{}, QStringLiteral("/opt/x/Łódź.exe"), QStringLiteral("VYX___d_")},
      // A file name given wins over the title.
      {QStringLiteral("Tytuł"), QStringLiteral("Baza.exe"), QStringLiteral("Baza")},
  };
  for (const TCase& c : cases) {
    TDbMaintenance::SetProgramTitle(c.Title);
    EXPECT_EQ(TDbMaintenance::DefaultDatabaseName(c.File), c.Expected) << c.Title.toStdString();
  }
  // Without a title, the program's own file.
  TDbMaintenance::SetProgramTitle(QString());
  // The name of the test program depends on the build, so only the general rules are checked: not
  // empty, and a letter first.
  const QString own = TDbMaintenance::DefaultDatabaseName();
  EXPECT_FALSE(own.isEmpty());
  EXPECT_TRUE(own.front().isLetter());
}

TEST(DbMaintenanceRules, ValidateDatabaseName) {
  struct TCase {
    QString Name, Message;
  };
  const QString first = QStringLiteral("Nazwa bazy musi zaczynać się literą (A-Z).");
  // The second name has 129 characters and also starts with a digit; its expected message shows
  // that the length is checked before the first character. The name with a leading space is
  // refused, not trimmed.
  const TCase cases[] = {
      {{}, QStringLiteral("Podaj nazwę bazy danych.")},
      {u'1' + QString(128, u'a'), QStringLiteral("Nazwa bazy może mieć najwyżej 128 znaków.")},
      {QStringLiteral("1baza"), first},
      {QStringLiteral(" baza"), first},
      {QStringLiteral("baza-1"),
       QStringLiteral("Nazwa bazy może zawierać tylko litery A-Z (bez polskich znaków), cyfry i znak _.")},
      {QStringLiteral("TempDB"), QStringLiteral("TempDB to baza systemowa SQL Server - podaj inną nazwę.")},
      {QStringLiteral("Baza_1"), {}},
      {QString(128, u'a'), {}},
  };
  for (const TCase& c : cases) {
    // The old text must be gone after a valid name too: success leaves the message empty.
    QString message = QStringLiteral("stare");
    EXPECT_EQ(TDbMaintenance::ValidateDatabaseName(c.Name, message), c.Message.isEmpty());
    EXPECT_EQ(message, c.Message) << c.Name.toStdString();
  }
}

TEST(DbMaintenanceRules, QuotingProviderAndBackupName) {
  // Only the closing bracket is doubled, as it alone would end a quoted name early.
  EXPECT_EQ(TDbMaintenance::QuoteName(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
  EXPECT_TRUE(TDbMaintenance::IsSqlServer(QStringLiteral("sql server")));
  EXPECT_FALSE(TDbMaintenance::IsSqlServer(QStringLiteral("SQLite")));
  const QDateTime time(QDate(2025, 3, 3), QTime(14, 5, 9));
  struct TCase {
    QString Folder, Tag, Expected;
  };
  // The separator follows the folder's own style and isn't doubled after a trailing one. An empty
  // folder yields a name that starts with a backslash, which Backup refuses. An empty tag adds no
  // underscore.
  const TCase cases[] = {
      {QStringLiteral("D:\\Kopie"), QStringLiteral("auto"),
       QStringLiteral("D:\\Kopie\\Firma_20250303_140509_auto.bak")},
      {QStringLiteral("D:\\Kopie\\"), {}, QStringLiteral("D:\\Kopie\\Firma_20250303_140509.bak")},
      {{}, {}, QStringLiteral("\\Firma_20250303_140509.bak")},
      {QStringLiteral("/var/opt/mssql/backup"), QStringLiteral("przed_odtworzeniem"),
       QStringLiteral("/var/opt/mssql/backup/Firma_20250303_140509_przed_odtworzeniem.bak")},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TDbMaintenance::BackupFileName(c.Folder, QStringLiteral("Firma"), time, c.Tag), c.Expected);
  // A database name never leads the file out of the folder or splits its name.
  EXPECT_EQ(TDbMaintenance::BackupFileName(QStringLiteral("D:\\Kopie"), QStringLiteral("a\\..\\..\\b"), time),
            QStringLiteral("D:\\Kopie\\a_.._.._b_20250303_140509.bak"));
  // The eight characters after y, the tab included, each become an underscore; the ninth
  // underscore is the one before the date. The dots stay, since without separators they can't lead
  // to another folder.
  EXPECT_EQ(TDbMaintenance::BackupFileName(QStringLiteral("/kopie"), QStringLiteral("x/../y:*?\"<>|\t"), time,
                                           QStringLiteral("auto")),
            QStringLiteral("/kopie/x_.._y_________20250303_140509_auto.bak"));
}

TEST(DbMaintenanceRules, NaiveDaysIgnoreDaylightSaving) {
  // Warsaw skips 02:00-03:00 on 30 March 2025: a naive week is still 7 x 24 hours.
  const QDateTime before(QDate(2025, 3, 27), QTime(12, 0));
  // Counted in real time this week in Warsaw lasts 167 hours, and the 01:30 to 03:30 below only
  // one hour. The naive difference goes by the clock face: 168 hours and 2 hours.
  EXPECT_EQ(DbNaiveMsecsBetween(before, QDateTime(QDate(2025, 4, 3), QTime(12, 0))), 7 * DbMsecsPerDay);
  EXPECT_EQ(DbNaiveMsecsBetween(QDateTime(QDate(2025, 3, 30), QTime(1, 30)),
                                QDateTime(QDate(2025, 3, 30), QTime(3, 30))),
            2 * 3600 * 1000);
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
