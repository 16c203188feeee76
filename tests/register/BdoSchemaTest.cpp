/*
 * Checks the BDO database schema from three sides. The first two tests run the migrator on a real
 * SQLite file, once from empty and once from a database that stopped at step 1, and read the
 * result back through SQLite's own catalogue. The third compares the generated SQL text for SQL
 * Server and Compact with literal statements, without any database. The last runs the module
 * against a recording connection and inspects the statements and bound values sent. Table layouts
 * are spelled out for SQLite and again for the server, so a schema change has to be made in both
 * places.
 */
#include "uBdoPackaging.h"
#include "uBdoRepository.h"
#include "uCompanyRepository.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::SqlValue;

namespace {

// A migrator with the company module and the register module in the program's order.
void RegisterModules(TDbMigrator& migrator) {
  // The company module goes first because BDO tables carry foreign keys to firma (id), a table the
  // BDO steps do not create themselves.
  RegisterCompanyMigrations(migrator);
  RegisterBdoMigrations(migrator);
}

// Renders a table's columns as one line of text, so that a whole layout is compared in one check.
// The word order is fixed here and not taken from the CREATE statement: name, type, NOT NULL,
// DEFAULT, PK. A table that does not exist yields no rows and so an empty string, which matches
// none of the expected layouts.
QString ColumnsOf(TDbConnection& db, const QString& table) {
  QStringList columns;
  // The name notnull is quoted because NOTNULL is also an SQLite operator. Ordering by cid keeps
  // the declared column order, with columns added later by ALTER TABLE at the end, which is why
  // pkd is expected last in bdo_ustawienie.
  TDbQuery query(db,
                 QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(:t) "
                                "ORDER BY cid"));
  query.SetParam(u"t", table);
  for (query.Open(); !query.Eof(); query.Next()) {
    QString column = query.Field(0).AsText() + u' ' + query.Field(1).AsText();
    if (query.Field(2).AsInt32())
      column += QStringLiteral(" NOT NULL");
    // dflt_value holds the default as SQL text and is null when the column has none, so a default
    // of 0 still appears as "DEFAULT 0".
    if (!query.Field(3).IsNull())
      column += QStringLiteral(" DEFAULT ") + query.Field(3).AsText();
    // pk is the column's position in the primary key counted from 1, and 0 outside it. Testing for
    // non-zero marks both columns of a composite key: rok gives 1 and rodzaj gives 2 in
    // bdo_opakowanie_stawka.
    if (query.Field(4).AsInt32())
      column += QStringLiteral(" PK");
    columns.append(column);
  }
  return columns.join(QStringLiteral(", "));
}

QString TableSql(TDbConnection& db, const QString& table) {
  TDbQuery query(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :t"));
  query.SetParam(u"t", table);
  query.Open();
  return query.Eof() ? QString() : query.Field(0).AsText();
}

QStringList IndexesOf(TDbConnection& db, const QString& table) {
  QStringList names;
  // SQLite stores no SQL text for the indexes it builds itself for a key, so the IS NOT NULL
  // filter leaves those created by a CREATE INDEX statement. That is why bdo_opakowanie_stawka,
  // with its composite key, is expected to have none. Sorting by name makes the list comparable.
  TDbQuery query(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = :t "
                                    "AND sql IS NOT NULL ORDER BY name"));
  query.SetParam(u"t", table);
  for (query.Open(); !query.Eof(); query.Next())
    names.append(query.Field(0).AsText());
  return names;
}

int Count(TDbConnection& db, const QString& sql) { return SqlValue(db, sql).AsInt32(); }

} // namespace

// Covers the full path on SQLite: layout, recorded versions, seeded rates, enforced constraints
// and a second run that must change nothing.
TEST(BdoSchema, FiveStepsOnAnEmptySqliteFile) {
  TDbMigrator migrator;
  RegisterModules(migrator);
  // Declared before the connection, so the connection is destroyed first and no longer holds the
  // file when the directory object goes.
  TTempDir dir;
  const auto db = TestKit::OpenSqlite(dir.File(QStringLiteral("bdo.db")));
  QString error;
  // An assertion and not an expectation, because all the checks below read what this run creates.
  ASSERT_TRUE(migrator.Migrate(db.get(), error)) << error.toStdString();

  // Expected shape of one table. Columns must equal the output of ColumnsOf to the letter,
  // Constraints are fragments searched for in the stored CREATE text, and Indexes must match the
  // whole sorted list.
  struct TTable {
    const char16_t* Name;
    const char16_t* Columns;
    QStringList Constraints;
    QStringList Indexes;
  };
  // The layouts are those after all five steps, not after the step that created the table. Tables
  // whose id is generated list no primary key constraint, since their key is declared on the
  // column itself.
  const TTable tables[] = {
      {u"bdo_ustawienie",
       u"id_firma INTEGER NOT NULL PK, srodowisko SMALLINT NOT NULL DEFAULT 1, client_id VARCHAR(36), "
       u"client_secret VARCHAR(2000), id_eup VARCHAR(36), nazwa_eup VARCHAR(512), adres_eup VARCHAR(512), "
       u"id_podmiotu VARCHAR(36), zmienil VARCHAR(100), data_modyfikacji TIMESTAMP, pkd VARCHAR(200)",
       {u"CONSTRAINT pk_bdo_ustawienie PRIMARY KEY (id_firma)"_qs,
        u"CONSTRAINT fk_bdo_ustawienie_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs,
        u"CONSTRAINT ck_bdo_ustawienie_srodowisko CHECK (srodowisko IN (1, 2))"_qs},
       {}},
      {u"bdo_kod_odpadu",
       u"id INTEGER NOT NULL PK, kod VARCHAR(20) NOT NULL, opis VARCHAR(1000), "
       u"niebezpieczny SMALLINT NOT NULL DEFAULT 0, poziom SMALLINT NOT NULL DEFAULT 0, id_nadrzedny "
       u"INTEGER, "
       u"usuniety SMALLINT NOT NULL DEFAULT 0, data_pobrania TIMESTAMP",
       {u"CONSTRAINT pk_bdo_kod_odpadu PRIMARY KEY (id)"_qs},
       {}},
      {u"bdo_proces",
       u"id INTEGER NOT NULL PK, kod VARCHAR(20), nazwa VARCHAR(1000), id_nadrzedny INTEGER",
       {u"CONSTRAINT pk_bdo_proces PRIMARY KEY (id)"_qs},
       {}},
      {u"bdo_opakowanie_stawka",
       u"rok INTEGER NOT NULL PK, rodzaj SMALLINT NOT NULL PK, poziom DECIMAL(9,4), stawka DECIMAL(18,4), "
       u"zmienil VARCHAR(100), data_modyfikacji TIMESTAMP",
       {u"CONSTRAINT pk_bdo_opakowanie_stawka PRIMARY KEY (rok, rodzaj)"_qs,
        u"CONSTRAINT ck_bdo_opakowanie_stawka_rodzaj CHECK (rodzaj BETWEEN 0 AND 9)"_qs},
       {}},
      {u"bdo_opakowanie",
       u"id INTEGER NOT NULL PK, id_firma INTEGER NOT NULL, data_wpisu TIMESTAMP NOT NULL, "
       u"rodzaj SMALLINT NOT NULL, kierunek SMALLINT NOT NULL DEFAULT 1, wielokrotne SMALLINT NOT NULL "
       u"DEFAULT 0, "
       u"masa_kg DECIMAL(18,3) NOT NULL, opis VARCHAR(500), zmienil VARCHAR(100), data_modyfikacji TIMESTAMP",
       {u"CONSTRAINT fk_bdo_opakowanie_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs,
        u"CONSTRAINT ck_bdo_opakowanie_rodzaj CHECK (rodzaj BETWEEN 1 AND 9)"_qs,
        u"CONSTRAINT ck_bdo_opakowanie_kierunek CHECK (kierunek IN (1, 2))"_qs},
       {u"ix_bdo_opakowanie_firma_data"_qs}},
      {u"bdo_opakowanie_recykling",
       u"id INTEGER NOT NULL PK, id_firma INTEGER NOT NULL, data_dokumentu TIMESTAMP NOT NULL, "
       u"numer VARCHAR(100) NOT NULL, rodzaj SMALLINT NOT NULL, masa_kg DECIMAL(18,3) NOT NULL, "
       u"opis VARCHAR(500), zmienil VARCHAR(100), data_modyfikacji TIMESTAMP",
       {u"CONSTRAINT fk_bdo_opakowanie_recykling_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs,
        u"CONSTRAINT ck_bdo_opakowanie_recykling_rodzaj CHECK (rodzaj BETWEEN 1 AND 9)"_qs},
       {u"ix_bdo_opakowanie_recykling_firma"_qs}},
      {u"bdo_opakowanie_rok",
       u"id_firma INTEGER NOT NULL PK, rok INTEGER NOT NULL PK, zwolnienie SMALLINT NOT NULL DEFAULT 0, "
       u"organizacja VARCHAR(300), rodzaje_organizacji INTEGER NOT NULL DEFAULT 0, "
       u"kampanie_organizacji SMALLINT NOT NULL DEFAULT 0, wartosc_netto DECIMAL(18,2) NOT NULL DEFAULT 0, "
       u"kampanie_wlasne DECIMAL(18,2) NOT NULL DEFAULT 0, kampanie_marszalek DECIMAL(18,2) NOT NULL DEFAULT "
       u"0, "
       u"opis_kampanii VARCHAR(1000), zmienil VARCHAR(100), data_modyfikacji TIMESTAMP",
       {u"CONSTRAINT pk_bdo_opakowanie_rok PRIMARY KEY (id_firma, rok)"_qs,
        u"CONSTRAINT fk_bdo_opakowanie_rok_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs},
       {}},
      {u"bdo_torba",
       u"id INTEGER NOT NULL PK, id_firma INTEGER NOT NULL, data_wpisu TIMESTAMP NOT NULL, jednostka "
       u"VARCHAR(200), "
       u"rodzaj SMALLINT NOT NULL, ruch SMALLINT NOT NULL, liczba INTEGER NOT NULL, opis VARCHAR(500), "
       u"zmienil VARCHAR(100), data_modyfikacji TIMESTAMP",
       {u"CONSTRAINT fk_bdo_torba_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs,
        u"CONSTRAINT ck_bdo_torba_rodzaj CHECK (rodzaj BETWEEN 1 AND 3)"_qs,
        u"CONSTRAINT ck_bdo_torba_ruch CHECK (ruch IN (1, 2))"_qs},
       {u"ix_bdo_torba_firma_data"_qs}},
      {u"bdo_torba_stawka",
       u"rok INTEGER NOT NULL PK, stawka DECIMAL(18,4) NOT NULL, zmienil VARCHAR(100), data_modyfikacji "
       u"TIMESTAMP",
       {u"CONSTRAINT pk_bdo_torba_stawka PRIMARY KEY (rok)"_qs},
       {}},
      {u"bdo_keo_instalacja",
       u"id_firma INTEGER NOT NULL PK, id_keo VARCHAR(36) NOT NULL PK, nazwa_instalacji VARCHAR(500), "
       u"zmienil VARCHAR(100), data_modyfikacji TIMESTAMP",
       {u"CONSTRAINT pk_bdo_keo_instalacja PRIMARY KEY (id_firma, id_keo)"_qs,
        u"CONSTRAINT fk_bdo_keo_instalacja_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs},
       {}},
  };
  for (const TTable& table : tables) {
    const QString name = QString::fromUtf16(table.Name);
    // Adds the table name to any failure in this pass of the loop, since the checks are the same
    // for each table.
    SCOPED_TRACE(name.toStdString());
    // Both sides become std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(ColumnsOf(*db, name).toStdString(), QString::fromUtf16(table.Columns).toStdString());
    const QString sql = TableSql(*db, name);
    for (const QString& constraint : table.Constraints)
      EXPECT_TRUE(sql.contains(constraint)) << constraint.toStdString();
    EXPECT_EQ(IndexesOf(*db, name), table.Indexes);
  }
  // ColumnsOf shows id as a plain key column, so the generated key has to be checked in the stored
  // SQL.
  EXPECT_TRUE(TableSql(*db, u"bdo_opakowanie"_qs).contains(u"id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"));

  // One row is recorded per applied step. The filter on modul keeps steps of other modules out of
  // the count.
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'BDO'"_qs), 5);
  EXPECT_EQ(SqlValue(*db, u"SELECT opis FROM wersja_bazy WHERE modul = 'BDO' AND wersja = 3"_qs).AsText(),
            u"Opakowania i opłata produktowa (stawki, ewidencja)");

  // The statutory rows: levels on every row of kinds 0..6, rates from 2024.
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_opakowanie_stawka"_qs), 66);
  // Seeded rows are marked 'przepisy' and have no modification date. Together with the total of
  // 66, this shows that no seeded row lacks the mark.
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_opakowanie_stawka WHERE zmienil = 'przepisy' "
                       u"AND data_modyfikacji IS NULL"_qs),
            66);
  // Seven kinds (0 to 6) over nine years (2022 to 2030) make 63 rows. Rows for 2022 and 2023 must
  // have a level but no rate; from 2024 on both must be present.
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_opakowanie_stawka WHERE rodzaj BETWEEN 0 AND 6 "
                       u"AND rok BETWEEN 2022 AND 2030 AND poziom IS NOT NULL "
                       u"AND ((rok < 2024 AND stawka IS NULL) OR (rok >= 2024 AND stawka IS NOT NULL))"_qs),
            63);
  // Kinds 7, 8 and 9 have a rate but no level, and one row each for 2024. With the 63 rows above
  // they make up the 66.
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_opakowanie_stawka WHERE rodzaj IN (7, 8, 9) "
                       u"AND rok = 2024 AND poziom IS NULL AND stawka IS NOT NULL"_qs),
            3);
  // Stored as numbers, the same numbers as the built-in table.
  for (const TBdoPackagingRate& rate : StatutoryPackagingRates()) {
    // The year and kind form the primary key, so at most one row comes back for each built-in
    // rate.
    TDbQuery query(
        *db, u"SELECT poziom, stawka FROM bdo_opakowanie_stawka WHERE rok = :rok AND rodzaj = :rodzaj"_qs);
    query.SetParam(u"rok", rate.Year);
    query.SetParam(u"rodzaj", PackagingKindToDb(rate.Kind));
    query.Open();
    // Stops the test when the row is missing, since the fields read below need a current row.
    ASSERT_FALSE(query.Eof());
    // A value is compared only where the built-in table has one. That the absent ones are stored
    // as NULL is covered by the counts above.
    if (rate.HasLevel) {
      EXPECT_DOUBLE_EQ(query.Field(0).AsDouble(), rate.Level);
    }
    if (rate.HasRate) {
      EXPECT_DOUBLE_EQ(query.Field(1).AsDouble(), rate.Rate);
    }
  }
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_torba_stawka"_qs), 1);
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_torba_stawka WHERE rok = 2019 AND stawka = 0.2 "
                       u"AND zmienil = 'przepisy'"_qs),
            1);
  // SQLite types each stored value separately, so the column's DECIMAL declaration alone does not
  // prove that a number was stored. A rate kept as text would report "text" here.
  EXPECT_EQ(SqlValue(*db, u"SELECT typeof(stawka) FROM bdo_torba_stawka"_qs).AsText(), u"real");

  // The constraints hold.
  EXPECT_THROW(TestKit::ExecSql(*db, u"INSERT INTO bdo_opakowanie_stawka (rok, rodzaj) VALUES (2030, 10)"_qs),
               EDbError);
  // The other required column, srodowisko, has a default, so what refuses this row is the foreign
  // key to a company that does not exist. SQLite checks foreign keys only on connections where
  // they are switched on, so this depends on how the connection was opened.
  EXPECT_THROW(TestKit::ExecSql(*db, u"INSERT INTO bdo_ustawienie (id_firma) VALUES (99)"_qs), EDbError);

  QString again;
  // A second run on an up-to-date database must succeed without applying the steps again; the row
  // count shows that the rates were not seeded twice.
  ASSERT_TRUE(migrator.Migrate(db.get(), again)) << again.toStdString();
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_opakowanie_stawka"_qs), 66);
}

// Upgrades a database that already holds data, checking that step 1 is not repeated and that
// existing settings survive the later steps.
TEST(BdoSchema, StepOneDatabaseGetsOnlyTheLaterSteps) {
  TTempDir dir;
  const auto db = TestKit::OpenSqlite(dir.File(QStringLiteral("stara.db")));
  {
    // This migrator knows the BDO module only up to version 1, which leaves the file as a program
    // with just that step would. The block ends its life before the full migrator is created.
    TDbMigrator old;
    RegisterCompanyMigrations(old);
    // Runs the real code of step 1 under the same module name and version number, so the full
    // migrator recognises the step as done.
    old.AddProc(u"BDO"_qs, 1, u"Ustawienia BDO firm i słowniki BDO"_qs,
                [](TDbConnection& connection) { ApplyBdoSchemaStep(connection, 1); });
    QString error;
    ASSERT_TRUE(old.Migrate(db.get(), error)) << error.toStdString();
  }
  // The company row has to exist before the settings row, whose id_firma refers to it.
  TestKit::ExecSql(
      *db, u"INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'A', 'A', '1234563218')"_qs);
  // Takes the company's id from the table instead of assuming which number it was given.
  TestKit::ExecSql(*db, u"INSERT INTO bdo_ustawienie (id_firma, client_id) "
                        u"SELECT id, '2f6c1a4e-0b3d-4c5e-9f70-1a2b3c4d5e6f' FROM firma"_qs);

  TDbMigrator migrator;
  RegisterModules(migrator);
  QStringList pending;
  // Must be asked before migrating, while the steps are still outstanding. The company steps are
  // absent from the expected list because the first migrator already applied them, and each entry
  // reads as module, version and description.
  migrator.GetPending(*db, pending);
  EXPECT_EQ(pending, QStringList({u"BDO v2 - Kody PKD do sprawozdania o odpadach"_qs,
                                  u"BDO v3 - Opakowania i opłata produktowa (stawki, ewidencja)"_qs,
                                  u"BDO v4 - Torby na zakupy i opłata recyklingowa"_qs,
                                  u"BDO v5 - Nazwy instalacji kart ewidencji odpadów"_qs}));
  QString error;
  ASSERT_TRUE(migrator.Migrate(db.get(), error)) << error.toStdString();
  // The column comes from step 2, which alters the existing table instead of creating it anew.
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM pragma_table_info('bdo_ustawienie') WHERE name = 'pkd'"_qs), 1);
  // The value written before the upgrade must still be there after the table was altered.
  EXPECT_EQ(SqlValue(*db, u"SELECT client_id FROM bdo_ustawienie"_qs).AsText(),
            u"2f6c1a4e-0b3d-4c5e-9f70-1a2b3c4d5e6f");
  // The seed rows of step 3 must arrive on the upgrade path too, in the same number as on an empty
  // database.
  EXPECT_EQ(Count(*db, u"SELECT COUNT(*) FROM bdo_opakowanie_stawka"_qs), 66);
  EXPECT_EQ(migrator.CurrentVersion(*db, u"BDO"_qs), 5);
}

// Compares complete statements, so a change in spacing, column order, statement order or number of
// statements fails the test. No connection is involved.
TEST(BdoSchema, GoldenStatementsForSqlServerAndCompact) {
  // Adjacent literals join into one statement, and each _qs closes one. The server text puts
  // DEFAULT before NOT NULL, while the SQLite layouts above show the reverse because ColumnsOf
  // composes them in its own order.
  const QStringList server1 = {
      u"CREATE TABLE bdo_ustawienie (id_firma INTEGER NOT NULL, srodowisko SMALLINT DEFAULT 1 NOT NULL, "
      u"client_id NVARCHAR(36), client_secret NVARCHAR(2000), id_eup NVARCHAR(36), nazwa_eup NVARCHAR(512), "
      u"adres_eup NVARCHAR(512), id_podmiotu NVARCHAR(36), zmienil NVARCHAR(100), data_modyfikacji "
      u"DATETIME2, "
      u"CONSTRAINT pk_bdo_ustawienie PRIMARY KEY (id_firma), "
      u"CONSTRAINT fk_bdo_ustawienie_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
      u"CONSTRAINT ck_bdo_ustawienie_srodowisko CHECK (srodowisko IN (1, 2)))"_qs,
      u"CREATE TABLE bdo_kod_odpadu (id INTEGER NOT NULL, kod NVARCHAR(20) NOT NULL, opis NVARCHAR(1000), "
      u"niebezpieczny SMALLINT DEFAULT 0 NOT NULL, poziom SMALLINT DEFAULT 0 NOT NULL, id_nadrzedny INTEGER, "
      u"usuniety SMALLINT DEFAULT 0 NOT NULL, data_pobrania DATETIME2, "
      u"CONSTRAINT pk_bdo_kod_odpadu PRIMARY KEY (id))"_qs,
      u"CREATE TABLE bdo_proces (id INTEGER NOT NULL, kod NVARCHAR(20), nazwa NVARCHAR(1000), "
      u"id_nadrzedny INTEGER, CONSTRAINT pk_bdo_proces PRIMARY KEY (id))"_qs,
  };
  // Each CREATE INDEX follows the table it belongs to, since the index cannot be created earlier.
  // There are no INSERT statements in this list: the seed rates are not part of the schema text
  // and are checked in the recording test below.
  const QStringList server3 = {
      u"CREATE TABLE bdo_opakowanie_stawka (rok INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, "
      u"poziom DECIMAL(9,4), stawka DECIMAL(18,4), zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
      u"CONSTRAINT pk_bdo_opakowanie_stawka PRIMARY KEY (rok, rodzaj), "
      u"CONSTRAINT ck_bdo_opakowanie_stawka_rodzaj CHECK (rodzaj BETWEEN 0 AND 9))"_qs,
      u"CREATE TABLE bdo_opakowanie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
      u"data_wpisu DATETIME2 NOT NULL, rodzaj SMALLINT NOT NULL, kierunek SMALLINT DEFAULT 1 NOT NULL, "
      u"wielokrotne SMALLINT DEFAULT 0 NOT NULL, masa_kg DECIMAL(18,3) NOT NULL, opis NVARCHAR(500), "
      u"zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
      u"CONSTRAINT fk_bdo_opakowanie_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
      u"CONSTRAINT ck_bdo_opakowanie_rodzaj CHECK (rodzaj BETWEEN 1 AND 9), "
      u"CONSTRAINT ck_bdo_opakowanie_kierunek CHECK (kierunek IN (1, 2)))"_qs,
      u"CREATE INDEX ix_bdo_opakowanie_firma_data ON bdo_opakowanie (id_firma, data_wpisu)"_qs,
      u"CREATE TABLE bdo_opakowanie_recykling (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
      u"id_firma INTEGER NOT NULL, data_dokumentu DATETIME2 NOT NULL, numer NVARCHAR(100) NOT NULL, "
      u"rodzaj SMALLINT NOT NULL, masa_kg DECIMAL(18,3) NOT NULL, opis NVARCHAR(500), zmienil NVARCHAR(100), "
      u"data_modyfikacji DATETIME2, "
      u"CONSTRAINT fk_bdo_opakowanie_recykling_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
      u"CONSTRAINT ck_bdo_opakowanie_recykling_rodzaj CHECK (rodzaj BETWEEN 1 AND 9))"_qs,
      u"CREATE INDEX ix_bdo_opakowanie_recykling_firma ON bdo_opakowanie_recykling (id_firma, data_dokumentu)"_qs,
      u"CREATE TABLE bdo_opakowanie_rok (id_firma INTEGER NOT NULL, rok INTEGER NOT NULL, "
      u"zwolnienie SMALLINT DEFAULT 0 NOT NULL, organizacja NVARCHAR(300), "
      u"rodzaje_organizacji INTEGER DEFAULT 0 NOT NULL, kampanie_organizacji SMALLINT DEFAULT 0 NOT NULL, "
      u"wartosc_netto DECIMAL(18,2) DEFAULT 0 NOT NULL, kampanie_wlasne DECIMAL(18,2) DEFAULT 0 NOT NULL, "
      u"kampanie_marszalek DECIMAL(18,2) DEFAULT 0 NOT NULL, opis_kampanii NVARCHAR(1000), "
      u"zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
      u"CONSTRAINT pk_bdo_opakowanie_rok PRIMARY KEY (id_firma, rok), "
      u"CONSTRAINT fk_bdo_opakowanie_rok_firma FOREIGN KEY (id_firma) REFERENCES firma (id))"_qs,
  };
  const QStringList server4 = {
      u"CREATE TABLE bdo_torba (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
      u"data_wpisu DATETIME2 NOT NULL, jednostka NVARCHAR(200), rodzaj SMALLINT NOT NULL, ruch SMALLINT NOT "
      u"NULL, "
      u"liczba INTEGER NOT NULL, opis NVARCHAR(500), zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
      u"CONSTRAINT fk_bdo_torba_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
      u"CONSTRAINT ck_bdo_torba_rodzaj CHECK (rodzaj BETWEEN 1 AND 3), "
      u"CONSTRAINT ck_bdo_torba_ruch CHECK (ruch IN (1, 2)))"_qs,
      u"CREATE INDEX ix_bdo_torba_firma_data ON bdo_torba (id_firma, data_wpisu)"_qs,
      u"CREATE TABLE bdo_torba_stawka (rok INTEGER NOT NULL, stawka DECIMAL(18,4) NOT NULL, "
      u"zmienil NVARCHAR(100), data_modyfikacji DATETIME2, CONSTRAINT pk_bdo_torba_stawka PRIMARY KEY (rok))"_qs,
  };
  // The key joins company and id_keo, so two companies may each store a name for the same id_keo.
  const QStringList server5 = {
      u"CREATE TABLE bdo_keo_instalacja (id_firma INTEGER NOT NULL, id_keo NVARCHAR(36) NOT NULL, "
      u"nazwa_instalacji NVARCHAR(500), zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
      u"CONSTRAINT pk_bdo_keo_instalacja PRIMARY KEY (id_firma, id_keo), "
      u"CONSTRAINT fk_bdo_keo_instalacja_firma FOREIGN KEY (id_firma) REFERENCES firma (id))"_qs,
  };
  const TSqlDialect server(TDbDialect::SqlServer), compact(TDbDialect::SqlCompact),
      sqlite(TDbDialect::Sqlite);
  EXPECT_EQ(BdoSchemaSql(server, 1), server1);
  // SQL Server adds a column with plain ADD and rejects the word COLUMN there, unlike the other
  // two dialects checked below.
  EXPECT_EQ(BdoSchemaSql(server, 2), QStringList({u"ALTER TABLE bdo_ustawienie ADD pkd NVARCHAR(200)"_qs}));
  EXPECT_EQ(BdoSchemaSql(server, 3), server3);
  EXPECT_EQ(BdoSchemaSql(server, 4), server4);
  EXPECT_EQ(BdoSchemaSql(server, 5), server5);

  // Compact differs from the server only in its date-time type and the COLUMN word.
  const auto onCompact = [](QStringList statements) {
    for (QString& sql : statements)
      sql.replace(u"DATETIME2"_qs, u"DATETIME"_qs);
    return statements;
  };
  EXPECT_EQ(BdoSchemaSql(compact, 1), onCompact(server1));
  EXPECT_EQ(BdoSchemaSql(compact, 2),
            QStringList({u"ALTER TABLE bdo_ustawienie ADD COLUMN pkd NVARCHAR(200)"_qs}));
  EXPECT_EQ(BdoSchemaSql(compact, 3), onCompact(server3));
  EXPECT_EQ(BdoSchemaSql(compact, 4), onCompact(server4));
  EXPECT_EQ(BdoSchemaSql(compact, 5), onCompact(server5));
  // SQLite shares the COLUMN word with Compact but keeps VARCHAR where the other two use NVARCHAR.
  EXPECT_EQ(BdoSchemaSql(sqlite, 2),
            QStringList({u"ALTER TABLE bdo_ustawienie ADD COLUMN pkd VARCHAR(200)"_qs}));
  // A version past the last step gives an empty list and not an error. Adding a sixth step means
  // changing this line and the counts of 5 in the other tests.
  EXPECT_TRUE(BdoSchemaSql(server, 6).isEmpty());
}

// Runs the module as if on SQL Server, with a connection that records statements instead of
// executing them. The company module can therefore be left out although the BDO tables refer to
// firma.
TEST(BdoSchema, ServerRunSeedsTheRatesWithBoundValues) {
  TDbMigrator migrator;
  RegisterBdoMigrations(migrator);
  EXPECT_EQ(migrator.Count(), 5);
  TestKit::TRecordingDb server;
  // sp_getapplock reports success with 0 or more and failure with a negative number, so the
  // one-row answer of 0 lets the migration proceed. Other statements get an empty answer, so no
  // step appears as already applied and all five run.
  server.Answer = [](const TestKit::TRecordedStatement& run) -> TestKit::TRecordedAnswer {
    if (run.Sql.contains(u"sp_getapplock"))
      return {{QStringLiteral("wynik")}, {{0}}, 0};
    return {};
  };
  const auto connection = server.Open();
  QString error;
  ASSERT_TRUE(migrator.MigrateModule(connection.get(), u"BDO"_qs, error)) << error.toStdString();

  QList<TestKit::TRecordedStatement> rates, bags;
  // Picks out the seed inserts by the start of their text, keeping the order in which they were
  // sent; the index used below relies on that order.
  for (const TestKit::TRecordedStatement& run : server.Runs()) {
    if (run.Sql.startsWith(u"INSERT INTO bdo_opakowanie_stawka"))
      rates.append(run);
    if (run.Sql.startsWith(u"INSERT INTO bdo_torba_stawka"))
      bags.append(run);
  }
  // Guards the access to index 63 below.
  ASSERT_EQ(rates.size(), 66);
  // The 63 rows of kinds 0 to 6 take indexes 0 to 62, so index 63 is kind 7 for 2024. It must bind
  // a real NULL for the level.
  const TestKit::TRecordedStatement& multi = rates[63]; // the first kind without a level
  EXPECT_EQ(multi.Value(u"rok"), TDbValue(2024));
  EXPECT_EQ(multi.Value(u"rodzaj"), TDbValue(7));
  EXPECT_TRUE(multi.Value(u"poziom").IsNull());
  // Checks the bound type and not the amount: the rate must travel as a number, not as text in
  // some decimal format.
  EXPECT_EQ(multi.Value(u"stawka").Type(), TDbValueType::Double);
  EXPECT_EQ(multi.Value(u"zmienil"), TDbValue(u"przepisy"));
  ASSERT_EQ(bags.size(), 1);
  EXPECT_EQ(bags[0].Value(u"rok"), TDbValue(2019));
  EXPECT_EQ(bags[0].Value(u"stawka"), TDbValue(0.2));
  // Ties the generated text to what is really run: each statement of the five steps must have been
  // sent word for word. The order of sending is not checked here.
  for (int version = 1; version <= 5; ++version)
    for (const QString& sql : BdoSchemaSql(TSqlDialect(TDbDialect::SqlServer), version))
      EXPECT_TRUE(server.Statements().contains(sql)) << sql.toStdString();
}

} // namespace WASTRIX_TEST_UNIT
