/*
 * Tests the store of named program parameters on a SQLite file whose table is created by the
 * parameters' own migration. Most checks go through the parameters object, while direct SQL plants
 * raw texts and counts rows behind its back. Covered are the limits on names and values, the
 * reading of texts as numbers and flags, and the rewriting, deleting and rolling back of rows. The
 * last test needs no database and compares the table's SQL for three dialects.
 */
#include "uDbMigrations.h"
#include "uDbTestKit.h"
#include "uProgramParameters.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

// Each test gets a new folder and so an empty table. Parameters works on the connection held by Db
// and is declared after it, so it is destroyed first.
class ProgramParametersTest : public ::testing::Test {
protected:
  void SetUp() override {
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
    TDbMigrator migrator;
    RegisterProgramParameterMigrations(migrator);
    QString error;
    // A fatal failure in SetUp keeps googletest from running the test's body, which could not work
    // without the table.
    ASSERT_TRUE(migrator.Migrate(Db.get(), error)) << error.toStdString();
    Parameters = std::make_unique<TProgramParameters>(Db.get());
  }
  // Stores a raw text, as another program might have.
  void Store(const QString& name, const TDbValue& value) {
    // Empties the whole table and not just this name, so after Store exactly one row exists.
    TDbQuery(*Db, QStringLiteral("DELETE FROM parametr_programu")).ExecSQL();
    TDbQuery insert(*Db, QStringLiteral("INSERT INTO parametr_programu (nazwa, wartosc) VALUES "
                                        "(:nazwa, :wartosc)"));
    insert.SetParam(u"nazwa", name);
    insert.SetParam(u"wartosc", value);
    insert.ExecSQL();
  }
  int RowCount() { return SqlValue(*Db, QStringLiteral("SELECT COUNT(*) FROM parametr_programu")).AsInt32(); }
  TTempDir Dir;
  TFakeClock Clock{QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9, 120))};
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TProgramParameters> Parameters;
};

} // namespace

TEST_F(ProgramParametersTest, NameAndValueLimits) {
  // The missing connection is refused by the constructor, not at first use.
  EXPECT_EQ(RaisedMessage([] { TProgramParameters(nullptr); }),
            "Parametry programu: brak połączenia z bazą danych.");
  // 100 characters is the longest accepted name; one more is refused.
  const QString longest(100, u'n');
  // Run in this order on one table. A name made only of blanks is refused by reading, testing and
  // deleting alike. A value may have 4000 characters, and the message for 4001 names the
  // parameter. "<no error>" is what RaisedMessage gives for a call that throws nothing.
  const struct {
    std::function<void()> Call;
    const char* Message;
  } cases[] = {
      {[&] { Parameters->SetString(longest, QStringLiteral("x")); }, "<no error>"},
      {[&] { Parameters->SetString(longest + u'n', QStringLiteral("x")); },
       "Parametry programu: nazwa parametru dłuższa niż 100 znaków."},
      {[&] { Parameters->GetString(QStringLiteral(" \t "), {}); },
       "Parametry programu: podaj nazwę parametru."},
      {[&] { Parameters->Exists(QString()); }, "Parametry programu: podaj nazwę parametru."},
      {[&] { Parameters->Delete(QStringLiteral("  ")); }, "Parametry programu: podaj nazwę parametru."},
      {[&] { Parameters->SetString(QStringLiteral("kopia_katalog"), QString(4000, u'w')); }, "<no error>"},
      {[&] { Parameters->SetString(QStringLiteral("ceidg_token"), QString(4001, u'w')); },
       "Parametr ceidg_token: wartość dłuższa niż 4000 znaków."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RaisedMessage(c.Call), c.Message);
  // Only the two accepted writes left a row.
  EXPECT_EQ(RowCount(), 2);
  EXPECT_FALSE(Parameters->Exists(QStringLiteral("ceidg_token")));
}

TEST_F(ProgramParametersTest, BooleanAndIntegerReading) {
  // Blanks around a number are ignored. Text that is not wholly a number, such as "12a", gives the
  // default, and so does 2147483648, one past the largest qint32, instead of wrapping round. For
  // flags, "0" alone turns the default true into false; unreadable texts leave it as it was.
  const struct {
    TDbValue Stored;
    bool Boolean;   // read with the default true
    qint32 Integer; // read with the default -7
  } cases[] = {
      {u" 1 ", true, 1},
      {u"0", false, 0},
      {u"true", true, -7},
      {u"2", true, 2},
      {u"12 ", true, 12},
      {u"12a", true, -7},
      {u"", true, -7},
      {nullptr, true, -7},
      {u"-2147483648", true, std::numeric_limits<qint32>::min()},
      {u"2147483648", true, -7},
  };
  for (const auto& c : cases) {
    Store(QStringLiteral("p"), c.Stored);
    EXPECT_EQ(Parameters->GetBoolean(QStringLiteral("p"), true), c.Boolean)
        << c.Stored.AsText().toStdString();
    EXPECT_EQ(Parameters->GetInteger(QStringLiteral("p"), -7), c.Integer) << c.Stored.AsText().toStdString();
  }
  Store(QStringLiteral("p"), u"0");
  EXPECT_FALSE(Parameters->GetBoolean(QStringLiteral("p"), true));
  // With no row the default comes back whichever way it is set, so both are tried.
  EXPECT_FALSE(Parameters->GetBoolean(QStringLiteral("brak"), false));
  EXPECT_TRUE(Parameters->GetBoolean(QStringLiteral("brak"), true));
  EXPECT_EQ(Parameters->GetInteger(QStringLiteral("brak"), 5), 5);

  // A stored NULL is an empty text, not the default.
  Store(QStringLiteral("pusty"), nullptr);
  EXPECT_TRUE(Parameters->Exists(QStringLiteral("pusty")));
  // Here reading a text differs from reading a number: for the same NULL, GetInteger above gives
  // its default.
  EXPECT_EQ(Parameters->GetString(QStringLiteral("pusty"), QStringLiteral("domyślny")), u"");
  EXPECT_EQ(Parameters->GetString(QStringLiteral("brak"), QStringLiteral("domyślny")), u"domyślny");
}

// Writing a name again replaces its row: 30 takes the place of -15, and the time moves from
// 14:05:09 to 14:06:09. Together with the second name that makes two rows.
TEST_F(ProgramParametersTest, SettingKeepsOneRowPerNameAndRefreshesTheTime) {
  Parameters->SetInteger(QStringLiteral("kopia_liczba_zachowanych"), -15);
  Clock.AdvanceSeconds(60);
  Parameters->SetInteger(QStringLiteral("kopia_liczba_zachowanych"), 30);
  Parameters->SetBoolean(QStringLiteral(" kopia_automatyczna "), true);
  EXPECT_EQ(RowCount(), 2);
  EXPECT_EQ(Parameters->GetString(QStringLiteral("kopia_liczba_zachowanych")), u"30");
  EXPECT_EQ(SqlValue(*Db, QStringLiteral("SELECT data_modyfikacji FROM parametr_programu WHERE "
                                         "nazwa = 'kopia_liczba_zachowanych'"))
                .AsDateTime(),
            Clock.Now());
  // Blanks around a name are part of it.
  EXPECT_EQ(Parameters->GetString(QStringLiteral(" kopia_automatyczna ")), u"1");
  // The same name without its blanks is another parameter, and it was not set.
  EXPECT_FALSE(Parameters->Exists(QStringLiteral("kopia_automatyczna")));
  Parameters->SetBoolean(QStringLiteral(" kopia_automatyczna "), false);
  // Read with the default true, so the false can come only from the stored value.
  EXPECT_FALSE(Parameters->GetBoolean(QStringLiteral(" kopia_automatyczna "), true));

  Parameters->Delete(QStringLiteral("kopia_liczba_zachowanych"));
  // Deleting a name that is already gone raises nothing and leaves the other row alone.
  Parameters->Delete(QStringLiteral("kopia_liczba_zachowanych"));
  EXPECT_EQ(RowCount(), 1);

  // The writes join the caller's transaction.
  Db->StartTransaction();
  Parameters->SetString(QStringLiteral("ceidg_token"), QStringLiteral("x"));
  // The write goes away with the rollback, so SetString must not commit on its own.
  Db->Rollback();
  EXPECT_FALSE(Parameters->Exists(QStringLiteral("ceidg_token")));
}

// Whole statements are compared, so any change to the table's SQL shows here. The dialects differ
// in the time type (DATETIME2, DATETIME, TIMESTAMP) and in NVARCHAR against VARCHAR. The lengths
// 100 and 4000 match the limits checked in NameAndValueLimits, and the value may be NULL.
TEST(ProgramParametersTable, GoldenStatements) {
  EXPECT_EQ(ProgramParametersTableSql(TDbDialect::SqlServer),
            u"CREATE TABLE parametr_programu (nazwa NVARCHAR(100) NOT NULL, wartosc "
            u"NVARCHAR(4000), data_modyfikacji DATETIME2, CONSTRAINT pk_parametr_programu "
            u"PRIMARY KEY (nazwa))");
  EXPECT_EQ(ProgramParametersTableSql(TDbDialect::SqlCompact),
            u"CREATE TABLE parametr_programu (nazwa NVARCHAR(100) NOT NULL, wartosc "
            u"NVARCHAR(4000), data_modyfikacji DATETIME, CONSTRAINT pk_parametr_programu "
            u"PRIMARY KEY (nazwa))");
  EXPECT_EQ(ProgramParametersTableSql(TDbDialect::Sqlite),
            u"CREATE TABLE parametr_programu (nazwa VARCHAR(100) NOT NULL, wartosc "
            u"VARCHAR(4000), data_modyfikacji TIMESTAMP, CONSTRAINT pk_parametr_programu "
            u"PRIMARY KEY (nazwa))");
}

} // namespace WASTRIX_TEST_UNIT
