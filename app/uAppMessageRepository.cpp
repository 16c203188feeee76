/*
 * Keeps one product's messages in the program's database with their read marks and the feed's
 * state, and answers the window's and the notifier's questions about them. A download comes in
 * through Apply, which writes its rows and its new revision in one transaction, so the revision
 * can't get ahead of the stored messages. Reading lists and single messages goes through Select,
 * which builds the query, and ReadRow, which turns a row into a message. CreateSchema has to run
 * before the first query.
 */
#include "uAppMessageRepository.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uDbConnection.h"
#include "uDbQuery.h"

#include <QLocale>

#include <algorithm>

namespace {

QString UnsupportedProviderMessage(const QString& AProvider) {
  return QStringLiteral("Wiadomości są obsługiwane w bazach SQL Server i SQLite (wybrano: %1).")
      .arg(AProvider);
}

QDateTime StartOf(const QDate& ADate) { return ADate.startOfDay(); }

// AContent has to match the value Select built its query with, as the text column is in the result
// just when it was asked for. Withdrawn is not stored and keeps its default.
TAppMessage ReadRow(const TDbQuery& AQuery, bool AContent) {
  TAppMessage m;
  m.Id = AQuery.FieldByName(u"id_wiadomosci").AsInt32();
  m.Revision = AQuery.FieldByName(u"rewizja").AsInt64();
  m.Title = AQuery.FieldByName(u"tytul").AsText();
  m.Category = AQuery.FieldByName(u"kategoria").AsText();
  m.Important = AQuery.FieldByName(u"wazna").AsInt32() == 1;
  m.PublishedAt = AQuery.FieldByName(u"opublikowano").AsDateTime();
  m.Read = AQuery.FieldByName(u"przeczytana").AsInt32() > 0;
  if (AContent)
    m.Content = AQuery.FieldByName(u"tresc").AsText();
  return m;
}

} // namespace

// The statements stand in the order they have to run, as the index needs its table. One row per
// product and message number backs Apply's choice between insert and update; one mark per message
// and user keeps Select's count at 0 or 1. The queries below repeat these column names.
TSqlStatements MessageSchemaSql(const TSqlDialect& dialect) {
  const QString id = QStringLiteral("id ") + SqlIdentityColumn(dialect, false);
  const QString time = SqlDateTimeType(dialect);
  const QString memo = SqlLongTextType(dialect);
  return {
      QStringLiteral("CREATE TABLE wiadomosc (") + id + QStringLiteral(", produkt ") +
          SqlTextType(dialect, 50) +
          QStringLiteral(" NOT NULL, id_wiadomosci INTEGER NOT NULL, rewizja BIGINT NOT NULL, tytul ") +
          SqlTextType(dialect, 200) + QStringLiteral(" NOT NULL, kategoria ") + SqlTextType(dialect, 50) +
          QStringLiteral(" NOT NULL, wazna SMALLINT NOT NULL, opublikowano ") + time +
          QStringLiteral(" NOT NULL, tresc ") + memo + QStringLiteral(" NOT NULL, szukaj ") + memo +
          QStringLiteral(" NOT NULL, pobrano ") + time +
          QStringLiteral(" NOT NULL, CONSTRAINT uq_wiadomosc_produkt UNIQUE (produkt, id_wiadomosci), "
                         "CONSTRAINT ck_wiadomosc_wazna CHECK (wazna BETWEEN 0 AND 1))"),
      QStringLiteral("CREATE INDEX ix_wiadomosc_opublikowano ON wiadomosc (produkt, opublikowano)"),
      QStringLiteral("CREATE TABLE wiadomosc_przeczytana (") + id +
          QStringLiteral(", id_wiadomosci INTEGER NOT NULL, id_uzytkownik INTEGER NOT NULL, przeczytano ") +
          time +
          QStringLiteral(" NOT NULL, CONSTRAINT uq_wiadomosc_przeczytana UNIQUE (id_wiadomosci, "
                         "id_uzytkownik))"),
      QStringLiteral("CREATE TABLE wiadomosc_stan (produkt ") + SqlTextType(dialect, 50) +
          QStringLiteral(" NOT NULL PRIMARY KEY, rewizja BIGINT NOT NULL, sprawdzono ") + time +
          QStringLiteral(")"),
  };
}

void RegisterMessageMigrations(TDbMigrator& migrator) {
  migrator.AddProc(QString::fromUtf16(MessageMigrationModule), 1,
                   QStringLiteral("Wiadomości z serwera Vyx (poradniki, komunikaty)"),
                   [](TDbConnection& connection) {
                     // Checked before the first statement, so an unsupported database gets a clear
                     // message and no half-made tables.
                     if (!TAppMessageRepository::IsSupportedProvider(connection.ProviderName()))
                       throw EAppMessageError(UnsupportedProviderMessage(connection.ProviderName()));
                     for (const QString& sql : MessageSchemaSql(connection)) {
                       TDbQuery query(connection, sql);
                       query.ExecSQL();
                     }
                   });
  // The marks of users deleted before the marks went with them: no later
  // user is to find them under his id.
  migrator.AddProc(
      QString::fromUtf16(MessageMigrationModule), 2,
      QStringLiteral("Znaczniki przeczytania usuniętych użytkowników"), [](TDbConnection& connection) {
        // A database without the users' table has nothing to compare with, so its marks stay as
        // they are.
        if (TableExists(connection, QStringLiteral("uzytkownik")))
          TDbQuery(connection, QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE NOT EXISTS "
                                              "(SELECT 1 FROM uzytkownik u WHERE u.id = "
                                              "wiadomosc_przeczytana.id_uzytkownik)"))
              .ExecSQL();
      });
}

bool TAppMessageRepository::IsSupportedProvider(const QString& AProvider) {
  return SameText(AProvider, u"SQL Server") || SameText(AProvider, u"SQLite");
}

// The connection is borrowed and has to outlive this object. Null is tested first, as the next
// check already reads from it.
TAppMessageRepository::TAppMessageRepository(TDbConnection* AConnection, const QString& AProduct)
    : FConnection(AConnection) {
  if (!FConnection)
    throw EArgumentNilException(QStringLiteral("Wiadomości wymagają połączenia z bazą danych."));
  if (!IsSupportedProvider(FConnection->ProviderName()))
    throw EAppMessageError(UnsupportedProviderMessage(FConnection->ProviderName()));
  // Trimmed and upper-cased, so " abc" and "ABC" reach the same rows. The service has to be asked
  // with this form too.
  FProduct = QLocale().toUpper(TrimText(AProduct));
  if (FProduct.isEmpty())
    throw EArgumentException(QStringLiteral("Wiadomości wymagają kodu programu."));
}

void TAppMessageRepository::CreateSchema() {
  QString error;
  if (!TDbMigrator::Global().MigrateModule(FConnection, QString::fromUtf16(MessageMigrationModule), error))
    throw EAppMessageError(error);
}

// 0 when the product has no state row yet, which makes the next download start from the beginning
// of the feed.
qint64 TAppMessageRepository::Revision() {
  TDbQuery query(*FConnection, QStringLiteral("SELECT rewizja FROM wiadomosc_stan WHERE produkt = :produkt"));
  query.SetParam(u"produkt", FProduct);
  query.Open();
  return query.Eof() ? 0 : query.Field(0).AsInt64();
}

QDateTime TAppMessageRepository::LastCheck() {
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT sprawdzono FROM wiadomosc_stan WHERE produkt = :produkt"));
  query.SetParam(u"produkt", FProduct);
  query.Open();
  return query.Eof() ? QDateTime() : query.Field(0).AsDateTime();
}

void TAppMessageRepository::MarkChecked() { WriteState(Revision()); }

// Counts first to choose between insert and update, so plain SQL serves both providers. The check
// time is renewed on each call, so storing a revision also counts as a check.
void TAppMessageRepository::WriteState(qint64 ARevision) {
  TDbQuery count(*FConnection,
                 QStringLiteral("SELECT COUNT(*) FROM wiadomosc_stan WHERE produkt = :produkt"));
  count.SetParam(u"produkt", FProduct);
  count.Open();
  const bool missing = count.Field(0).AsInt32() < 1;
  TDbQuery write(*FConnection,
                 missing ? QStringLiteral("INSERT INTO wiadomosc_stan (produkt, rewizja, sprawdzono) "
                                          "VALUES (:produkt, :rewizja, :sprawdzono)")
                         : QStringLiteral("UPDATE wiadomosc_stan SET rewizja = :rewizja, sprawdzono = "
                                          ":sprawdzono WHERE produkt = :produkt"));
  write.SetParam(u"produkt", FProduct);
  write.SetParam(u"rewizja", TDbValue(ARevision));
  write.SetParam(u"sprawdzono", AppClock::Now());
  write.ExecSQL();
}

bool TAppMessageRepository::Exists(int AId) {
  TDbQuery query(*FConnection, QStringLiteral("SELECT COUNT(*) FROM wiadomosc WHERE produkt = "
                                              ":produkt AND id_wiadomosci = :id"));
  query.SetParam(u"produkt", FProduct);
  query.SetParam(u"id", AId);
  query.Open();
  return query.Field(0).AsInt32() > 0;
}

// The message has to go first: the second statement spares the marks while a row with this number
// is left, so in the other order it would find the message itself and remove nothing.
void TAppMessageRepository::Delete(int AId) {
  TDbQuery messages(*FConnection,
                    QStringLiteral("DELETE FROM wiadomosc WHERE produkt = :produkt AND id_wiadomosci = :id"));
  messages.SetParam(u"produkt", FProduct);
  messages.SetParam(u"id", AId);
  messages.ExecSQL();
  // A read mark covers the number in every product: it goes with the last one.
  TDbQuery marks(*FConnection, QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE id_wiadomosci = "
                                              ":id AND NOT EXISTS (SELECT 1 FROM wiadomosc WHERE "
                                              "id_wiadomosci = :id2)"));
  marks.SetParam(u"id", AId);
  marks.SetParam(u"id2", AId);
  marks.ExecSQL();
}

// A failure at one message undoes those before it and the revision, so the next download asks for
// the same range again. An update leaves the read marks alone, so a changed message stays read. A
// number that comes twice is inserted, then updated, and counts once in Added and once in Updated.
TAppMessageApplyResult TAppMessageRepository::Apply(const TAppMessages& AMessages, qint64 ARevision) {
  return FConnection->RunInTransaction([&] {
    TAppMessageApplyResult result;
    for (const TAppMessage& message : AMessages) {
      const bool exists = Exists(message.Id);
      // A withdrawn message that is not in the store is passed over without counting, so Removed
      // gives the rows that really went.
      if (message.Withdrawn) {
        if (exists) {
          Delete(message.Id);
          ++result.Removed;
        }
        continue;
      }
      // An untitled message ends the whole batch: skipping it and still storing ARevision would
      // lose it, since later downloads start after that revision.
      if (TrimText(message.Title).isEmpty())
        throw EAppMessageError(QStringLiteral("Wiadomość %1 z serwera nie ma tytułu.").arg(message.Id));
      TDbQuery write(
          *FConnection,
          exists ? QStringLiteral("UPDATE wiadomosc SET rewizja = :rewizja, tytul = :tytul, kategoria = "
                                  ":kategoria, wazna = :wazna, opublikowano = :opublikowano, tresc = "
                                  ":tresc, szukaj = :szukaj, pobrano = :pobrano WHERE produkt = :produkt "
                                  "AND id_wiadomosci = :id")
                 : QStringLiteral("INSERT INTO wiadomosc (produkt, id_wiadomosci, rewizja, tytul, "
                                  "kategoria, wazna, opublikowano, tresc, szukaj, pobrano) VALUES "
                                  "(:produkt, :id, :rewizja, :tytul, :kategoria, :wazna, :opublikowano, "
                                  ":tresc, :szukaj, :pobrano)"));
      write.SetParam(u"produkt", FProduct);
      write.SetParam(u"id", message.Id);
      write.SetParam(u"rewizja", TDbValue(message.Revision));
      write.SetParam(u"tytul", message.Title);
      write.SetParam(u"kategoria", message.Category);
      write.SetParam(u"wazna", message.Important ? 1 : 0);
      write.SetParam(u"opublikowano", message.PublishedAt);
      write.SetParam(u"tresc", message.Content);
      // List matches its words against this column and not against title or content, so it is
      // rewritten on update as well.
      write.SetParam(u"szukaj", TAppMessageText::MessageSearchText(message));
      write.SetParam(u"pobrano", AppClock::Now());
      write.ExecSQL();
      ++(exists ? result.Updated : result.Added);
    }
    WriteState(ARevision);
    return result;
  });
}

// ACondition goes into the SQL as it stands, so it must be fixed text with placeholders, and its
// values go through ABind. It comes last in the statement, which is why List can end it with ORDER
// BY.
TAppMessages TAppMessageRepository::Select(bool AContent, const QString& ACondition, int AUserId,
                                           const TBinder& ABind) {
  QString sql =
      QStringLiteral("SELECT w.id_wiadomosci, w.rewizja, w.tytul, w.kategoria, w.wazna, w.opublikowano");
  if (AContent)
    sql += QStringLiteral(", w.tresc");
  sql += QStringLiteral(", (SELECT COUNT(*) FROM wiadomosc_przeczytana p WHERE p.id_wiadomosci = "
                        "w.id_wiadomosci AND p.id_uzytkownik = :uzytkownik) AS przeczytana FROM "
                        "wiadomosc w WHERE w.produkt = :produkt");
  if (!ACondition.isEmpty())
    sql += QStringLiteral(" AND ") + ACondition;
  TDbQuery query(*FConnection, sql);
  query.SetParam(u"produkt", FProduct);
  query.SetParam(u"uzytkownik", AUserId);
  if (ABind)
    ABind(query);
  TAppMessages rows;
  for (query.Open(); !query.Eof(); query.Next())
    rows.append(ReadRow(query, AContent));
  return rows;
}

// The placeholders are put in here and bound in the callback under the same tests, so the two
// halves have to stay alike. Two words give "1 = 1 AND w.szukaj LIKE :s0 AND w.szukaj LIKE :s1",
// so a message has to contain both. The number as second sort key fixes the order of messages
// published at the same time.
TAppMessages TAppMessageRepository::List(const TAppMessageFilter& AFilter, int AUserId) {
  const QStringList words = TAppMessageText::SearchWords(AFilter.Query);
  QString condition = QStringLiteral("1 = 1");
  for (int i = 0; i < words.size(); ++i)
    condition += QStringLiteral(" AND w.szukaj LIKE :s%1").arg(i);
  if (AFilter.DateFrom.isValid())
    condition += QStringLiteral(" AND w.opublikowano >= :od");
  if (AFilter.DateTo.isValid())
    condition += QStringLiteral(" AND w.opublikowano < :do");
  if (AFilter.UnreadOnly)
    condition += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM wiadomosc_przeczytana r WHERE "
                                "r.id_wiadomosci = w.id_wiadomosci AND r.id_uzytkownik = :czytelnik)");
  condition += QStringLiteral(" ORDER BY w.opublikowano DESC, w.id_wiadomosci DESC");
  return Select(false, condition, AUserId, [&](TDbQuery& AQuery) {
    for (int i = 0; i < words.size(); ++i)
      AQuery.SetParam(QStringLiteral("s%1").arg(i), u'%' + words.at(i) + u'%');
    if (AFilter.DateFrom.isValid())
      AQuery.SetParam(u"od", StartOf(AFilter.DateFrom));
    // The last day counts in full: with DateTo on the 10th the limit is the start of the 11th and
    // the test is "less than", so a message from 23:59 on the 10th is found.
    if (AFilter.DateTo.isValid())
      AQuery.SetParam(u"do", StartOf(AFilter.DateTo.addDays(1)));
    if (AFilter.UnreadOnly)
      AQuery.SetParam(u"czytelnik", AUserId);
  });
}

// AMessage is emptied when the number is not found for this product, so no earlier content is left
// in it.
bool TAppMessageRepository::Find(int AId, int AUserId, TAppMessage& AMessage) {
  const TAppMessages rows = Select(true, QStringLiteral("w.id_wiadomosci = :id"), AUserId,
                                   [AId](TDbQuery& AQuery) { AQuery.SetParam(u"id", AId); });
  AMessage = rows.isEmpty() ? TAppMessage() : rows.first();
  return !rows.isEmpty();
}

// List gives the newest first, so the rows are turned round and the oldest important message
// leads, which is the one the notifier shows first. The rows carry no content.
TAppMessages TAppMessageRepository::UnreadImportant(int AUserId) {
  TAppMessageFilter filter;
  filter.UnreadOnly = true;
  TAppMessages rows = List(filter, AUserId);
  std::reverse(rows.begin(), rows.end());
  rows.removeIf([](const TAppMessage& AMessage) { return !AMessage.Important; });
  return rows;
}

// The same test for a missing mark as the unread filter in List; if they differed, the number
// shown would not fit the rows.
int TAppMessageRepository::UnreadCount(int AUserId) {
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT COUNT(*) FROM wiadomosc w WHERE w.produkt = :produkt AND NOT "
                                "EXISTS (SELECT 1 FROM wiadomosc_przeczytana r WHERE r.id_wiadomosci = "
                                "w.id_wiadomosci AND r.id_uzytkownik = :uzytkownik)"));
  query.SetParam(u"produkt", FProduct);
  query.SetParam(u"uzytkownik", AUserId);
  query.Open();
  return query.Field(0).AsInt32();
}

int TAppMessageRepository::Count() {
  TDbQuery query(*FConnection, QStringLiteral("SELECT COUNT(*) FROM wiadomosc WHERE produkt = :produkt"));
  query.SetParam(u"produkt", FProduct);
  query.Open();
  return query.Field(0).AsInt32();
}

// The old mark goes first because message and user form a unique pair: without that, marking a
// read message again would fail on the insert. Doing so renews the time.
void TAppMessageRepository::SetRead(int AId, int AUserId, bool ARead) {
  // The old mark and the new one go together: a failed insert keeps the old.
  FConnection->RunInTransaction([&] {
    TDbQuery clear(*FConnection, QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE id_wiadomosci "
                                                "= :id AND id_uzytkownik = :uzytkownik"));
    clear.SetParam(u"id", AId);
    clear.SetParam(u"uzytkownik", AUserId);
    clear.ExecSQL();
    if (ARead) {
      TDbQuery mark(*FConnection, QStringLiteral("INSERT INTO wiadomosc_przeczytana (id_wiadomosci, "
                                                 "id_uzytkownik, przeczytano) VALUES (:id, :uzytkownik, "
                                                 ":przeczytano)"));
      mark.SetParam(u"id", AId);
      mark.SetParam(u"uzytkownik", AUserId);
      mark.SetParam(u"przeczytano", AppClock::Now());
      mark.ExecSQL();
    }
    return true;
  });
}
