/*
 * Exercises the client for waste record cards and their five kinds of entry. The first tests queue
 * an answer on the fake server, make one call, and compare the exact body sent and the record
 * given back; others check refusals raised before sending, error texts, and how paged lists end.
 * The reader tests feed JSON straight to the conversion functions with no server. The last part
 * runs against a register that keeps state, where each step depends on what the earlier ones
 * stored. An expectation has to be queued before the call that meets it.
 */
#include "BdoServerFixture.h"

#include "uBdoReaders.h"
#include "uFakeBdoCards.h"

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string Keo = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const char* const CardId = "6b656f00-1111-4222-8333-444455556666";
// The same id as CardId, in upper case with braces and blanks. Tests pass this form in and expect
// the plain one in the body or query, which shows that ids are normalised on the way out.
const char* const CardIdBraced = " {6B656F00-1111-4222-8333-444455556666} ";
const char* const KpoId = "0a0b0c0d-1111-4222-8333-444455556666";
const char* const KpokId = "0b0c0d0e-1111-4222-8333-444455556666";
const char* const EntryId = "77706973-0000-4000-8000-000000000009";
// The first page of 50, newest order not ascending. It has no braces of its own, since each search
// body puts other members before it.
const std::string Pagination =
    R"("PaginationParameters":{"Page":{"Index":1,"Size":50},"Order":{"IsAscending":false}})";

// A card full of values that change on the way out: a fifth decimal in the mass, a description
// whose flag is off, a description with outer blanks and an installation name of blanks only.
TBdoKeo Card() {
  TBdoKeo keo;
  NewKeo(keo, 2024);
  keo.WasteCodeId = 150101;
  keo.WasteCode = QStringLiteral("15 01 01");
  keo.WasteCodeDescription = QStringLiteral("Opakowania z papieru i tektury");
  keo.Activities = {bkeGenerating, bkeSalvage};
  keo.WasteMass = 0.12345;
  // The flag beside it stays off, so a create sends null for this text while an update sends the
  // text itself.
  keo.WasteCodeExtendedDescription = QStringLiteral("bez flagi");
  keo.HazardousWasteReclassification = true;
  keo.HazardousWasteReclassificationDescription = QStringLiteral(" zmiana ");
  keo.InstallationName = QStringLiteral("  ");
  return keo;
}

// The commune is set although the waste is not marked as coming from services, so the create body
// shows whether it is left out.
TBdoKeoGenerated Generated() {
  TBdoKeoGenerated entry;
  entry.KeoId = QString::fromLatin1(CardIdBraced);
  entry.ManufactureDate = Local(2024, 2, 1);
  entry.MassInstallation = 1.5;
  entry.MassExcludingInstallation = 0.25;
  entry.InstallationName = QStringLiteral(" Piec ");
  entry.CommuneId = QStringLiteral("1261011");
  return entry;
}

TBdoKeoExcavated Excavated() {
  TBdoKeoExcavated entry;
  entry.KeoId = QString::fromLatin1(CardId);
  // A summer date, so its body must carry +02:00 where the winter dates of the other entries carry
  // +01:00.
  entry.ExcavatedDate = Local(2024, 7, 1, 12, 0);
  entry.WasteMass = 3;
  return entry;
}

// Both transfer card ids are filled whatever the way. The bodies then show that only the id
// belonging to the chosen way is sent and the other goes as null.
TBdoKeoForwarded Forwarded(TBdoTransferWay way) {
  TBdoKeoForwarded entry;
  entry.KeoId = QString::fromLatin1(CardId);
  entry.TransferWay = way;
  entry.KpoId = QStringLiteral("{0A0B0C0D-1111-4222-8333-444455556666}");
  entry.KpokId = QStringLiteral("{0B0C0D0E-1111-4222-8333-444455556666}");
  entry.WasteMass = 0.5;
  entry.TransportDate = Local(2024, 3, 5, 14, 30);
  entry.AdditionalInfo = QStringLiteral(" uwagi ");
  return entry;
}

// Like the forwarded entry it carries both card ids; with bcwNotObligated neither may be sent.
TBdoKeoCollected Collected(TBdoCollectionWay way) {
  TBdoKeoCollected entry;
  entry.KeoId = QString::fromLatin1(CardId);
  entry.CollectionWay = way;
  entry.KpoId = QString::fromLatin1(KpoId);
  entry.KpokId = QString::fromLatin1(KpokId);
  entry.WasteMass = 2;
  entry.CollectedDate = Local(2024, 3, 6);
  entry.InstallationName = QStringLiteral("Sortownia");
  return entry;
}

// The kind alone decides the flags of the body, including whether the process counts as R or D. A
// PCB content of 0 stands for none and is sent as null.
TBdoKeoTreated Treated(TBdoTreatmentKind kind, double pcb) {
  TBdoKeoTreated entry;
  entry.KeoId = QString::fromLatin1(CardId);
  entry.Kind = kind;
  entry.WasteProcessId = 7;
  entry.WasteMass = 1;
  entry.TreatedDate = Local(2024, 4, 1);
  entry.PcbContent = pcb;
  return entry;
}

} // namespace

class TBdoKeoTest : public TBdoServerTest {
protected:
  // Initialised after the server fixture's own constructor has run, so Settings() can already
  // describe the fake server. The test framework makes a new fixture for each test, so no sign-in
  // carries over.
  TBdoApi Api{Settings()};
};

TEST_F(TBdoKeoTest, CardBodiesAndTheSearchBodyFollowTheirOrder) {
  // Starts without a brace so that it can serve twice: the create puts "{" before it, the update
  // an opening with the card id.
  const std::string card =
      R"("WasteMass":0.1234,"WasteCodeId":150101,"IsWasteGenerating":true,"IsWasteCollecting":false,)"
      R"("IsSalvage":true,"IsNeutralization":false,"WasteCodeExtended":false,"WasteCodeExtendedDescription":null,)"
      R"("HazardousWasteReclassification":true,"HazardousWasteReclassificationDescription":"zmiana",)"
      R"("InstallationName":null})";
  ExpectBody("POST", Keo + "/create", "{" + card,
             // Odd on purpose: an id in braces and spaces.
             TFakeHttpAnswer::Json(200, {{"KeoId", CardIdBraced},
                                         {"Year", 2024},
                                         {"CardNumber", "KEO/1"},
                                         {"WasteCodeId", 150101},
                                         {"IsSalvage", true},
                                         {"WasteMass", 0.12345},
                                         {"CanBeDeleted", true}})
                 .Odd());
  // The record given back mixes two sources: members present in the answer replace what was sent,
  // and those it lacks are kept from the card sent.
  const TBdoKeo created = Api.CreateKeo(Card());
  EXPECT_EQ(created.KeoId, QString::fromLatin1(CardId));
  EXPECT_EQ(created.CardNumber, QStringLiteral("KEO/1"));
  EXPECT_EQ(created.Year, 2024);
  // Generating and salvage were sent, but the answer has only IsSalvage, so the activities are
  // read afresh from the answer and not merged.
  EXPECT_EQ(created.Activities, TBdoKeoActivities({bkeSalvage}));
  // The answer says 0.12345; masses read are brought to four decimals just like masses written.
  EXPECT_EQ(created.WasteMass, 0.1234);
  EXPECT_TRUE(created.CanBeDeleted);
  // The answer carries no code text and no description, so both come from the card that was sent.
  EXPECT_EQ(created.WasteCode, QStringLiteral("15 01 01"));
  EXPECT_EQ(created.WasteCodeDescription, QStringLiteral("Opakowania z papieru i tektury"));

  // An update sends the card as it holds it: a description beside a flag
  // that is off goes back, for the register may hold it so.
  TBdoKeo saved = Card();
  saved.KeoId = QString::fromLatin1(CardIdBraced);
  std::string held = card;
  // 35 is the length of the member text with its null: 30 for the quoted name, 1 for the colon and
  // 4 for null. A changed name needs this number changed with it.
  held.replace(held.find(R"("WasteCodeExtendedDescription":null)"), 35,
               R"("WasteCodeExtendedDescription":"bez flagi")");
  ExpectBody("PUT", Keo + "/update", std::string(R"({"KeoId":")") + CardId + "\"," + held);
  Api.UpdateKeo(saved);
  ExpectBody("DELETE", Keo + "/delete", std::string(R"({"KeoId":")") + CardId + "\"}");
  Api.DeleteKeo(QString::fromLatin1(CardIdBraced));

  const TFakeJson empty{{"Items", TFakeJson::array()}, {"HasNextPage", false}};
  // Year 0 means all years, and the member is then left out of the body altogether; 2024 below
  // puts it ahead of the paging.
  ExpectBody("POST", Keo + "/search", "{" + Pagination + "}",
             FakeContractAnswer("POST", Keo + "/search", empty));
  EXPECT_TRUE(Api.SearchKeo(0).Items.isEmpty());
  ExpectBody("POST", Keo + "/search", R"({"Year":2024,)" + Pagination + "}",
             FakeContractAnswer("POST", Keo + "/search", empty));
  EXPECT_TRUE(Api.SearchKeo(2024).Items.isEmpty());
}

TEST_F(TBdoKeoTest, ACreatedCardKeepsTheInstallationNameSentForTheAnswerHasNone) {
  TBdoKeo card = Card();
  card.InstallationName = QStringLiteral(" Linia 2 ");
  Server.Expect("POST", Keo + "/create",
                TFakeHttpAnswer::Json(200, {{"KeoId", CardId}, {"Year", 2024}, {"WasteCodeId", 150101}}));
  // The name comes back trimmed, so it is the form sent to the register that is kept, not the
  // caller's " Linia 2 ".
  EXPECT_EQ(Api.CreateKeo(card).InstallationName, u"Linia 2");
}

TEST_F(TBdoKeoTest, EntryBodiesFollowTheirKind) {
  // The opening of the create and search bodies, with the card id first. Updates do not use it:
  // they name the entry by its own id in place of the card's.
  const std::string keo = std::string(R"({"KeoId":")") + CardId + "\",";
  // The answer holds nothing but the new id, under a member name that differs by entry kind.
  const auto answer = [](const char* member) { return TFakeHttpAnswer::Json(200, {{member, EntryId}}); };

  const std::string generated =
      R"("WasteMassInstallation":1.5000,"WasteMassExcludingInstallation":0.2500,"InstallationName":"Piec",)"
      R"("WasteFromServices":false,"CommuneId":null,"ManufactureDate":"2024-02-01T00:00:00.000+01:00"})";
  ExpectBody("POST", Keo + "/KeoGenerated/create", keo + generated, answer("KeoGeneratedId"));
  TBdoKeoGenerated entry = Api.CreateKeoGenerated(Generated());
  EXPECT_EQ(entry.Id, QString::fromLatin1(EntryId));
  // The id is put in braces and blanks again, so the update body shows that it is normalised like
  // the card's.
  entry.Id = QStringLiteral(" {77706973-0000-4000-8000-000000000009} ");
  // The create left out the commune of waste not from services; an update
  // sends the entry as it holds it.
  ExpectBody("PUT", Keo + "/KeoGenerated/update",
             std::string(R"({"KeoGeneratedId":")") + EntryId +
                 R"(","WasteMassInstallation":1.5000,"WasteMassExcludingInstallation":0.2500,)" +
                 R"("InstallationName":"Piec","WasteFromServices":false,"CommuneId":"1261011",)" +
                 R"("ManufactureDate":"2024-02-01T00:00:00.000+01:00"})");
  Api.UpdateKeoGenerated(entry);
  // With the flag on, the commune is sent by either operation, and its outer blanks are dropped.
  entry.WasteFromServices = true;
  entry.CommuneId = QStringLiteral(" 1261011 ");
  ExpectBody(
      "PUT", Keo + "/KeoGenerated/update",
      std::string(R"({"KeoGeneratedId":")") + EntryId +
          R"(","WasteMassInstallation":1.5000,"WasteMassExcludingInstallation":0.2500,"InstallationName":"Piec",)" +
          R"("WasteFromServices":true,"CommuneId":"1261011","ManufactureDate":"2024-02-01T00:00:00.000+01:00"})");
  Api.UpdateKeoGenerated(entry);

  // Shared by create and update, which differ only in the id member put in front.
  const std::string excavated =
      R"("WasteMassExcavated":3.0000,"InstallationName":null,"ExcavatedDate":"2024-07-01T12:00:00.000+02:00"})";
  ExpectBody("POST", Keo + "/KeoExcavated/create", keo + excavated, answer("KeoExcavatedId"));
  TBdoKeoExcavated dug = Api.CreateKeoExcavated(Excavated());
  ExpectBody("PUT", Keo + "/KeoExcavated/update",
             std::string(R"({"KeoExcavatedId":")") + EntryId + "\"," + excavated);
  Api.UpdateKeoExcavated(dug);

  struct Case {
    // A closure and not a direct call, because the loop has to queue the expected body before the
    // request is made.
    std::function<void()> Create;
    std::string Segment;
    std::string Body;
    const char* IdMember;
  };
  // Each way is paired with the id it may send. The forwarded entry made from a general card has a
  // KpoId and a null KpokId, the one from a municipal card the reverse, though both ids are set in
  // the record.
  const std::vector<Case> cases = {
      {[&] { Api.CreateKeoForwarded(Forwarded(btwKpo)); }, "KeoForwarded",
       std::string(R"("WasteMass":0.5000,"TransferWay":"BASED_ON_KPO_CARD","KpoId":")") + KpoId +
           R"(","KpokId":null,"TransportDate":"2024-03-05T14:30:00.000+01:00","AdditionalInfo":"uwagi"})",
       "KeoForwardedId"},
      {[&] { Api.CreateKeoForwarded(Forwarded(btwKpok)); }, "KeoForwarded",
       std::string(R"("WasteMass":0.5000,"TransferWay":"BASED_ON_KPOK_CARD","KpoId":null,"KpokId":")") +
           KpokId + R"(","TransportDate":"2024-03-05T14:30:00.000+01:00","AdditionalInfo":"uwagi"})",
       "KeoForwardedId"},
      {[&] { Api.CreateKeoCollected(Collected(bcwKpo)); }, "KeoCollected",
       std::string(R"("CollectedMass":2.0000,"CollectionWay":"BASED_ON_KPO_CARD","KpoId":")") + KpoId +
           R"(","KpokId":null,"CollectedDate":"2024-03-06T00:00:00.000+01:00","InstallationName":"Sortownia","AdditionalInfo":null})",
       "KeoCollectedId"},
      {[&] { Api.CreateKeoCollected(Collected(bcwNotObligated)); }, "KeoCollected",
       R"("CollectedMass":2.0000,"CollectionWay":"NOT_OBLIGATED_WASTE_HOLDER","KpoId":null,"KpokId":null,"CollectedDate":"2024-03-06T00:00:00.000+01:00","InstallationName":"Sortownia","AdditionalInfo":null})",
       "KeoCollectedId"},
      {[&] { Api.CreateKeoCollected(Collected(bcwKpok)); }, "KeoCollected",
       std::string(R"("CollectedMass":2.0000,"CollectionWay":"BASED_ON_KPOK_CARD","KpoId":null,"KpokId":")") +
           KpokId +
           R"(","CollectedDate":"2024-03-06T00:00:00.000+01:00","InstallationName":"Sortownia","AdditionalInfo":null})",
       "KeoCollectedId"},
      {[&] { Api.CreateKeoTreated(Treated(btrNeutralization, 0)); }, "KeoTreated",
       R"("TreatedWasteMass":1.0000,"ProcessR":false,"ProcessD":true,"WasteProcessId":7,"IsRecycle":false,)"
       R"("IsFillingUpDisadvantagedAreas":false,"IsPreparationForReUse":false,"IsAnotherRecoveryProcess":false,)"
       R"("IsNeutralization":true,"InstallationName":null,"WasteRecycleTime":"2024-04-01T00:00:00.000+02:00","PcbContent":null})",
       "KeoTreatedId"},
      {[&] { Api.CreateKeoTreated(Treated(btrFillingUp, 12.5)); }, "KeoTreated",
       R"("TreatedWasteMass":1.0000,"ProcessR":true,"ProcessD":false,"WasteProcessId":7,"IsRecycle":false,)"
       R"("IsFillingUpDisadvantagedAreas":true,"IsPreparationForReUse":false,"IsAnotherRecoveryProcess":false,)"
       R"("IsNeutralization":false,"InstallationName":null,"WasteRecycleTime":"2024-04-01T00:00:00.000+02:00","PcbContent":12.5})",
       "KeoTreatedId"},
  };
  for (const Case& c : cases) {
    ExpectBody("POST", Keo + "/" + c.Segment + "/create", keo + c.Body, answer(c.IdMember));
    c.Create();
  }

  // Deletes carry the kind's id member, lists the card id and the paging.
  struct Kind {
    const char* Segment;
    const char* IdMember;
    // The entry lists wrap their page in a member named by kind, unlike the card search, which has
    // Items at the top level. The names must match the register's to the letter,
    // ForwardedForwardedKeos included.
    const char* Container;
    std::function<void(const QString&)> Delete;
    // Returns just the count, so lists of five different record types fit one signature.
    std::function<int(const QString&)> List;
  };
  const Kind kinds[] = {
      {"KeoGenerated", "KeoGeneratedId", "GeneratedKeos",
       [&](const QString& id) { Api.DeleteKeoGenerated(id); },
       [&](const QString& id) { return int(Api.KeoGenerated(id).Items.size()); }},
      {"KeoExcavated", "KeoExcavatedId", "ExcavatedKeos",
       [&](const QString& id) { Api.DeleteKeoExcavated(id); },
       [&](const QString& id) { return int(Api.KeoExcavated(id).Items.size()); }},
      {"KeoForwarded", "KeoForwardedId", "ForwardedForwardedKeos",
       [&](const QString& id) { Api.DeleteKeoForwarded(id); },
       [&](const QString& id) { return int(Api.KeoForwarded(id).Items.size()); }},
      {"KeoCollected", "KeoCollectedId", "CollectedKeos",
       [&](const QString& id) { Api.DeleteKeoCollected(id); },
       [&](const QString& id) { return int(Api.KeoCollected(id).Items.size()); }},
      {"KeoTreated", "KeoTreatedId", "TreatedKeos", [&](const QString& id) { Api.DeleteKeoTreated(id); },
       [&](const QString& id) { return int(Api.KeoTreated(id).Items.size()); }},
  };
  for (const Kind& kind : kinds) {
    const std::string base = Keo + "/" + kind.Segment;
    ExpectBody("DELETE", base + "/delete", std::string("{\"") + kind.IdMember + "\":\"" + EntryId + "\"}");
    kind.Delete(QStringLiteral(" {77706973-0000-4000-8000-000000000009} "));
    // Odd on purpose: an item that is no object is passed over.
    const TFakeJson page{{"Items", {{{kind.IdMember, EntryId}}, 7}}, {"HasNextPage", false}};
    // The card id goes in with braces and the expected body has it plain. The page holds two
    // items, one of them the number 7, so a count of 1 shows that the number was skipped and did
    // not end the list.
    ExpectBody("POST", base + "/search", keo + Pagination + "}",
               TFakeHttpAnswer::Json(200, {{kind.Container, page}}).Odd());
    EXPECT_EQ(kind.List(QString::fromLatin1(CardIdBraced)), 1) << kind.Segment;
  }
}

TEST_F(TBdoKeoTest, CreatesAnsweredWithoutAnIdRaiseWithStatusZero) {
  struct Case {
    std::string Path;
    std::function<void()> Create;
    // The card's text ends in "karty" and the entries' texts in "wpisu", each after the name of
    // the operation that failed.
    const char16_t* Message;
  };
  const std::vector<Case> cases = {
      {Keo + "/create", [&] { Api.CreateKeo(Card()); },
       u"Zapis karty ewidencji odpadów: BDO nie zwróciło identyfikatora karty."},
      {Keo + "/KeoGenerated/create", [&] { Api.CreateKeoGenerated(Generated()); },
       u"Zapis wpisu „Wytworzone odpady”: BDO nie zwróciło identyfikatora wpisu."},
      {Keo + "/KeoExcavated/create", [&] { Api.CreateKeoExcavated(Excavated()); },
       u"Zapis wpisu „Wydobyte odpady”: BDO nie zwróciło identyfikatora wpisu."},
      {Keo + "/KeoForwarded/create", [&] { Api.CreateKeoForwarded(Forwarded(btwPhysicalPersons)); },
       u"Zapis wpisu „Przekazane odpady”: BDO nie zwróciło identyfikatora wpisu."},
      {Keo + "/KeoCollected/create", [&] { Api.CreateKeoCollected(Collected(bcwNotObligated)); },
       u"Zapis wpisu „Przyjęte odpady”: BDO nie zwróciło identyfikatora wpisu."},
      {Keo + "/KeoTreated/create", [&] { Api.CreateKeoTreated(Treated(btrRecycle, 0)); },
       u"Zapis wpisu „Przetwarzane odpady”: BDO nie zwróciło identyfikatora wpisu."},
  };
  // Three ways of having no usable id: one under a member name no create looks for, one that is
  // blank, and one in an array where an object is due. Each is tried with all six creates.
  for (const Case& c : cases)
    for (const TFakeJson& answer : {TFakeJson{{"Id", EntryId}, {"CardNumber", "KEO/1"}},
                                    TFakeJson{{"KeoId", " "}}, TFakeJson::array({EntryId})}) {
      Server.Expect("POST", c.Path, TFakeHttpAnswer::Json(200, answer).Odd());
      const EBdoApiError error = Raised<EBdoApiError>(c.Create);
      // The server did answer 200, yet the error carries 0, which marks a failure found in the
      // answer's content and not an HTTP refusal.
      EXPECT_EQ(error.StatusCode(), 0) << c.Path << ' ' << answer.dump();
      EXPECT_EQ(error.Message(), QString::fromUtf16(c.Message));
    }
}

TEST_F(TBdoKeoTest, WritesAreCheckedBeforeAnythingIsSent) {
  TBdoKeo noCode = Card();
  noCode.WasteCodeId = 0;
  TBdoKeoGenerated noDate = Generated();
  noDate.ManufactureDate = {};
  TBdoKeoExcavated noMass = Excavated();
  // Rounds to 0.0000 at four decimals, so it counts as no mass although it is above zero.
  noMass.WasteMass = 0.00004;
  TBdoKeoForwarded noCard = Forwarded(btwKpo);
  // Not an empty string, but nothing is left once the blanks and braces are dropped, so the card
  // counts as not chosen.
  noCard.KpoId = QStringLiteral(" {} ");
  TBdoKeoForwarded noKpok = Forwarded(btwKpok);
  noKpok.KpokId = QStringLiteral(" {} ");
  TBdoKeoCollected noCollectedKpok = Collected(bcwKpok);
  noCollectedKpok.KpokId.clear();
  TBdoKeoCollected noCollectedDate = Collected(bcwNotObligated);
  noCollectedDate.CollectedDate = {};
  // A way not selected is never sent.
  const TBdoKeoCollected noWay = Collected(bcwNotSelected);
  TBdoKeoTreated wrongProcess = Treated(btrRecycle, 0);
  // A D process beside a recovery kind, which asks for an R one. The small letter and the blanks
  // show that the text is tidied before it is judged.
  wrongProcess.WasteProcessText = QStringLiteral(" d10 ");
  // Most expected texts come from the validators themselves, so these rows check that the client
  // raises that very message. The entries passed to the updates have no id of their own either, so
  // the validator's text also shows that fields are checked ahead of the id.
  const std::vector<std::pair<std::function<void()>, QString>> cases = {
      {[&] { Api.CreateKeo(noCode); }, ValidateKeo(noCode)},
      {[&] { Api.UpdateKeo(noCode); }, ValidateKeo(noCode)},
      {[&] { Api.CreateKeoGenerated(noDate); }, ValidateKeoGenerated(noDate)},
      {[&] { Api.UpdateKeoGenerated(noDate); }, ValidateKeoGenerated(noDate)},
      {[&] { Api.CreateKeoExcavated(noMass); }, ValidateKeoExcavated(noMass)},
      {[&] { Api.UpdateKeoExcavated(noMass); }, ValidateKeoExcavated(noMass)},
      {[&] { Api.CreateKeoForwarded(noCard); }, ValidateKeoForwarded(noCard)},
      {[&] { Api.CreateKeoForwarded(noKpok); }, ValidateKeoForwarded(noKpok)},
      {[&] { Api.CreateKeoCollected(noCollectedKpok); }, ValidateKeoCollected(noCollectedKpok)},
      {[&] { Api.CreateKeoCollected(noCollectedDate); }, ValidateKeoCollected(noCollectedDate)},
      {[&] { Api.CreateKeoCollected(noWay); }, QStringLiteral("Wybierz sposób przyjęcia odpadów.")},
      {[&] { Api.CreateKeoTreated(wrongProcess); }, QStringLiteral("Do odzysku wybierz proces R.")},
  };
  for (const auto& [call, message] : cases) {
    // An empty text from a validator means it found nothing wrong; the case would then test
    // nothing.
    ASSERT_FALSE(message.isEmpty());
    // Caught by hand because the kind of error matters: a refusal made here must be a plain
    // EBdoError. The register's kind is caught first, since the handler for the general kind would
    // take it as well.
    try {
      call();
      ADD_FAILURE() << "nothing was raised: " << S(message);
    } catch (const EBdoApiError&) {
      ADD_FAILURE() << "a register error: " << S(message);
    } catch (const EBdoError& error) {
      EXPECT_EQ(error.Message(), message);
    }
  }
  // The server has seen no request at all after every case, so none of the refusals came after a
  // partial exchange.
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(TBdoKeoTest, EveryOperationNamesItselfInItsErrors) {
  struct Case {
    const char* Method;
    std::string Target;
    const char16_t* Operation;
    std::function<void()> Call;
  };
  const QString id = QString::fromLatin1(CardIdBraced);
  TBdoKeo saved = Card();
  saved.KeoId = id;
  // A save names the entry it saves.
  TBdoKeoGenerated generated = Generated();
  generated.Id = id;
  // The paging of the completed card lists goes in the query with dotted names, where the searches
  // send it as a nested object in the body.
  const std::string completed = "?PaginationParameters.Page.Index=1&PaginationParameters.Page.Size=50"
                                "&PaginationParameters.Order.IsAscending=false";
  // Asking for unused cards only adds IsUsed=false to the query; the receiver row passes false and
  // its query has no such parameter. Create and update of a card share one operation text, as they
  // do for an entry.
  const std::vector<Case> cases = {
      {"POST", Keo + "/search", u"Wyszukiwanie kart ewidencji odpadów", [&] { Api.SearchKeo(2024); }},
      {"GET", Keo + "/card?KeoId=" + CardId, u"Pobieranie karty ewidencji odpadów", [&] { Api.GetKeo(id); }},
      {"POST", Keo + "/create", u"Zapis karty ewidencji odpadów", [&] { Api.CreateKeo(Card()); }},
      {"PUT", Keo + "/update", u"Zapis karty ewidencji odpadów", [&] { Api.UpdateKeo(saved); }},
      {"DELETE", Keo + "/delete", u"Usunięcie karty ewidencji odpadów", [&] { Api.DeleteKeo(id); }},
      {"GET", "/api/WasteRegister/DocumentService/v1/keo/printingpage?KeoId=" + std::string(CardId),
       u"Wydruk karty ewidencji odpadów", [&] { Api.PrintKeo(id); }},
      {"POST", Keo + "/KeoGenerated/search", u"Pobieranie wpisów „Wytworzone odpady”",
       [&] { Api.KeoGenerated(id); }},
      {"POST", Keo + "/KeoExcavated/create", u"Zapis wpisu „Wydobyte odpady”",
       [&] { Api.CreateKeoExcavated(Excavated()); }},
      {"PUT", Keo + "/KeoGenerated/update", u"Zapis wpisu „Wytworzone odpady”",
       [&] { Api.UpdateKeoGenerated(generated); }},
      {"DELETE", Keo + "/KeoForwarded/delete", u"Usunięcie wpisu „Przekazane odpady”",
       [&] { Api.DeleteKeoForwarded(id); }},
      {"POST", Keo + "/KeoCollected/search", u"Pobieranie wpisów „Przyjęte odpady”",
       [&] { Api.KeoCollected(id); }},
      {"DELETE", Keo + "/KeoTreated/delete", u"Usunięcie wpisu „Przetwarzane odpady”",
       [&] { Api.DeleteKeoTreated(id); }},
      {"GET", KpoApi + "/receivercards/sender" + completed + "&IsUsed=false",
       u"Pobieranie zrealizowanych kart przekazania odpadów", [&] { Api.KpoForKeo(2024, true); }},
      {"GET", KpoApi + "/sendercards/receiver" + completed, u"Pobieranie przejętych kart przekazania odpadów",
       [&] { Api.KpoForKeoAsReceiver(0, false); }},
  };
  // Signing in beforehand leaves the refused call as the only request each row is about.
  Api.Authenticate();
  for (const Case& c : cases) {
    const EBdoApiError error = RefuseOnly(c.Method, c.Target, TFakeHttpAnswer::Message(404, "Brak."), c.Call);
    EXPECT_EQ(error.StatusCode(), 404) << c.Target;
    // The text is built in a fixed order: the operation, the client's own explanation of a 404,
    // the register's words and the HTTP code.
    EXPECT_EQ(error.Message(), QString::fromUtf16(c.Operation) +
                                   QStringLiteral(": BDO nie znalazło danych (karta lub wpis mogły zostać "
                                                  "usunięte). Komunikat BDO: Brak. (HTTP 404)"));
  }
}

TEST_F(TBdoKeoTest, ListsStopByTheirRulesAndSayWhenTheyWereCut) {
  const std::string search = Keo + "/search";
  const TFakeJson card{{"KeoId", CardId}};
  // A page that claims more but brings nothing ends the list.
  Server.Expect("POST", search,
                TFakeHttpAnswer::Json(200, {{"Items", {card, "x"}}, {"HasNextPage", true}}).Odd());
  // Says that more pages follow but holds no item. The client has to stop here; trusting the flag
  // alone would keep it asking.
  Server.Expect("POST", search,
                FakeContractAnswer("POST", search, {{"Items", TFakeJson::array()}, {"HasNextPage", true}}));
  TBdoList<TBdoKeo> cards = Api.SearchKeo(0);
  // One of the first page's two items is a plain string and is passed over.
  EXPECT_EQ(cards.Items.size(), 1);
  // Running dry is a normal end, so the list is not marked as cut.
  EXPECT_FALSE(cards.Capped);
  EXPECT_EQ(Server.CountOf("POST", search), 2);

  // An answer that is not an object, or a missing container, ends a list with what was read.
  Server.ClearRequests();
  Server.Expect("POST", search,
                FakeContractAnswer("POST", search, {{"Items", {card}}, {"HasNextPage", true}}));
  Server.Expect("POST", search, TFakeHttpAnswer::Json(200, TFakeJson::array({card})).Odd());
  // The second answer is an array and not an object. The list ends quietly with the card of the
  // first page, and no error is raised.
  EXPECT_EQ(Api.SearchKeo(0).Items.size(), 1);
  const std::string generated = Keo + "/KeoGenerated/search";
  // The page sits at the top level where this list expects it inside GeneratedKeos, so no entry is
  // read although HasNextPage is true.
  Server.Expect("POST", generated,
                TFakeHttpAnswer::Json(200, {{"Items", {card}}, {"HasNextPage", true}}).Odd());
  EXPECT_TRUE(Api.KeoGenerated(QString::fromLatin1(CardId)).Items.isEmpty());

  // A register that never ends: exactly 200 pages, and the list says it was cut.
  Server.ClearRequests();
  for (int page = 1; page <= 200; ++page)
    Server.Expect(
        "POST", Keo + "/KeoTreated/search",
        FakeContractAnswer("POST", Keo + "/KeoTreated/search",
                           {{"TreatedKeos",
                             {{"Items", TFakeJson::array({TFakeJson{{"KeoTreatedId", FakeGuid(page)}}})},
                              {"HasNextPage", true}}}}));
  // One call makes all 200 requests, each page bringing one entry and claiming another.
  const TBdoList<TBdoKeoTreated> treated = Api.KeoTreated(QString::fromLatin1(CardId));
  EXPECT_EQ(treated.Items.size(), 200);
  EXPECT_TRUE(treated.Capped);
  // No request for page 201 is made: the limit is tested before asking. The count is exact because
  // the requests were cleared above.
  EXPECT_EQ(Server.CountOf("POST", Keo + "/KeoTreated/search"), 200);
  // Pages are numbered from 1, so the last one asked for is 200 and not 199.
  EXPECT_EQ(Server.RequestsTo("POST", Keo + "/KeoTreated/search")
                .back()
                .Json()["PaginationParameters"]["Page"]["Index"],
            200);

  // Completed cards: used ones are dropped when only unused are asked for.
  const std::string sender = KpoApi + "/receivercards/sender";
  const TFakeJson used{{"KpoId", KpoId}, {"IsUsed", true}};
  const TFakeJson unusedCard{{"KpoId", FakeGuid(1)}, {"IsUsed", false}};
  // The server hands over a used card although unused ones were asked for, so the client has to
  // filter by itself and not rely on the query.
  Server.Expect("GET", sender,
                FakeContractAnswer("GET", sender, {{"Items", {used, unusedCard}}, {"HasNextPage", true}}));
  Server.Expect("GET", sender,
                FakeContractAnswer("GET", sender, {{"Items", {used}}, {"HasNextPage", false}}));
  const TBdoList<TBdoKpoForKeo> unused = Api.KpoForKeo(0, true);
  ASSERT_EQ(unused.Items.size(), 1);
  EXPECT_EQ(unused.Items[0].KpoId, Q(FakeGuid(1)));
  // The second page holds only a used card and leaves nothing after filtering, yet it is still
  // fetched, because the first page said more would follow.
  EXPECT_EQ(Server.CountOf("GET", sender), 2);
  const std::vector<TFakeHttpRequest> pages = Server.RequestsTo("GET", sender);
  EXPECT_EQ(pages[1].Param("PaginationParameters.Page.Index"), "2");
  Server.Expect("GET", sender,
                FakeContractAnswer("GET", sender, {{"Items", {used}}, {"HasNextPage", false}}));
  // With the filter off the same used card is kept.
  EXPECT_EQ(Api.KpoForKeo(0, false).Items.size(), 1);
}

TEST(KeoReaders, ReadEntriesOfEachKindFromTheirMembers) {
  const QString keoId = QString::fromLatin1(CardIdBraced);
  // Member names start with a small letter here and the way is " export " with blanks, yet both
  // are recognised. The empty general card number gives way to the municipal one.
  const TBdoKeoForwarded forwarded = KeoForwardedFromJson(
      TBdoJson::parse(R"({"keoForwardedId":"{77706973-0000-4000-8000-000000000009}","transferWay":" export ",
                          "cardNumberKpo":"","cardNumberKpok":"KPOK/7","wasteMass":1.23456,"kpoId":"x",
                          "transportDate":"2024-03-05","additionalInfo":"a"})"),
      keoId);
  EXPECT_EQ(forwarded.Id, QString::fromLatin1(EntryId));
  EXPECT_EQ(forwarded.KeoId, QString::fromLatin1(CardId));
  EXPECT_EQ(forwarded.TransferWay, btwExport);
  EXPECT_EQ(forwarded.KpoCardNumber, QStringLiteral("KPOK/7"));
  EXPECT_EQ(forwarded.WasteMass, 1.2346);
  EXPECT_EQ(forwarded.TransportDate, Local(2024, 3, 5));
  // The JSON does have "kpoId" and "additionalInfo", but the reader leaves both fields empty; a
  // list entry does not give them.
  EXPECT_TRUE(forwarded.KpoId.isEmpty());
  EXPECT_TRUE(forwarded.AdditionalInfo.isEmpty());

  const TBdoKeoCollected collected = KeoCollectedFromJson(
      TBdoJson::parse(
          R"({"KeoCollectedId":"1","CollectionWay":"odd","KpokCardNumber":"KPOK/8","CollectedMass":2})"),
      keoId);
  // A way that is not known becomes "not selected" and raises nothing, so one odd entry does not
  // spoil a list.
  EXPECT_EQ(collected.CollectionWay, bcwNotSelected);
  EXPECT_EQ(collected.KpoCardNumber, QStringLiteral("KPOK/8"));
  EXPECT_EQ(collected.WasteMass, 2.0);

  struct Case {
    const char* Flag;
    TBdoTreatmentKind Kind;
  };
  const Case kinds[] = {{"IsNeutralization", btrNeutralization},
                        {"IsPreparationForReUse", btrPreparationForReUse},
                        {"IsFillingUpDisadvantagedAreas", btrFillingUp},
                        {"IsAnotherRecoveryProcess", btrAnotherRecovery},
                        {"IsRecycle", btrRecycle}};
  for (const Case& c : kinds) {
    TBdoJson item =
        TBdoJson::parse(R"({"KeoTreatedId":"2","TreatedWasteMass":0.5,"WasteRecycleTime":"2024-04-01",
                                        "PcbContent":"12.345","WasteProcess":" R3 ","WasteProcessName":"Recykling ",
                                        "WasteProcessId":9})");
    // One flag is set on each pass and the rest are absent, which reads as false, so the kind can
    // only come from this flag.
    item[c.Flag] = true;
    const TBdoKeoTreated treated = KeoTreatedFromJson(item, keoId);
    EXPECT_EQ(treated.Kind, c.Kind) << c.Flag;
    // Code and name are joined by a blank and only the whole is trimmed: " R3 " and "Recykling "
    // give two blanks in the middle, since the blank after R3 survives.
    EXPECT_EQ(treated.WasteProcessText, QStringLiteral("R3  Recykling"));
    EXPECT_EQ(treated.PcbContent, 12.345);
    // The item says 9, but the reader does not take the process id over. An entry read from a list
    // therefore names its process by text alone.
    EXPECT_EQ(treated.WasteProcessId, 0);
  }

  // The last argument tells whether the company is the receiver. With false only the other side's
  // name, the receiver's, is filled, although the JSON has both names; with true it is the
  // sender's.
  const TBdoKpoForKeo asSender = KpoForKeoFromJson(
      TBdoJson::parse(
          R"({"KpoId":"A","ReceiverCompanyName":"Odbiorca","NameOrFirstNameAndLastName":"Nadawca","IsUsed":true})"),
      false);
  EXPECT_EQ(asSender.KpoId, QStringLiteral("a"));
  EXPECT_EQ(asSender.ReceiverName, QStringLiteral("Odbiorca"));
  EXPECT_TRUE(asSender.SenderName.isEmpty());
  EXPECT_TRUE(asSender.IsUsed);
  const TBdoKpoForKeo asReceiver = KpoForKeoFromJson(
      TBdoJson::parse(R"({"ReceiverCompanyName":"Odbiorca","NameOrFirstNameAndLastName":"Nadawca"})"), true);
  EXPECT_EQ(asReceiver.SenderName, QStringLiteral("Nadawca"));
  EXPECT_TRUE(asReceiver.ReceiverName.isEmpty());
}

// ---------------------------------------------------------------------------
// Against the stateful register

class TBdoKeoRegisterTest : public TBdoKeoTest {
protected:
  // The base prepares the server first. The business place, waste code 150101 and process 7 are
  // then stored because the cards and entries below refer to them by those ids.
  void SetUp() override {
    TBdoKeoTest::SetUp();
    Server.AddEup({{"EupId", EupId}, {"CompanyId", CompanyId}, {"Name", "Zakład"}});
    Server.Edit([](TFakeBdoState& state) {
      state.WasteCodes = TFakeJson::array({{{"WasteCodeId", 150101}, {"Code", "15 01 01"}}});
      state.WasteProcesses =
          TFakeJson::array({{{"WasteProcessId", 7}, {"CodeName", "R3"}, {"Name", "Recykling"}}});
    });
  }

  // A completed transfer card of the company on the side given.
  std::string CompletedKpo(bool asSender, const std::string& number) {
    TFakeJson card{{"CardNumber", number}, {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                   {"Year", 2024},         {"WasteCode", "15 01 01"},
                   {"WasteMass", 0.5},     {"ReceiveConfirmationTime", "2024-03-07T09:00:00.000+01:00"}};
    // The company goes on the side asked for and the partner's name on the opposite one, so the
    // card shows up in just one of the two lists of completed cards.
    card[asSender ? "SenderCompanyId" : "ReceiverCompanyId"] = CompanyId;
    card[asSender ? "ReceiverName" : "SenderName"] = "Kontrahent " + number;
    return Cards.AddKpo(card);
  }

  // Holds the fake register's cards on top of Server. Server belongs to the base class, so it is
  // built earlier and destroyed later than this.
  TFakeBdoCards Cards{Server};
};

TEST_F(TBdoKeoRegisterTest, ACardAndItsEntriesAreKeptThroughEveryOperation) {
  const TBdoKeo card = Api.CreateKeo(Card());
  ASSERT_FALSE(card.KeoId.isEmpty());
  EXPECT_EQ(card.Year, 2024);
  EXPECT_EQ(card.WasteCode, QStringLiteral("15 01 01"));
  EXPECT_TRUE(card.CanBeDeleted);
  TBdoKeo changed = card;
  changed.InstallationName = QStringLiteral(" Linia 2 ");
  Api.UpdateKeo(changed);
  const std::vector<TFakeHttpRequest> updates =
      Server.RequestsTo("PUT", ApiPath("/WasteRegister/WasteRecordCard/v1/Keo/update"));
  ASSERT_EQ(updates.size(), 1u);
  // The saved name is looked up in the request, because the card read from the register would not
  // show it.
  EXPECT_EQ(updates[0].Json()["InstallationName"], "Linia 2");
  // The register's card read has no installation name.
  EXPECT_TRUE(Api.GetKeo(card.KeoId).InstallationName.isEmpty());
  // A second card, so that the search by year has two to find and one is still there when the
  // first is deleted at the end.
  Api.CreateKeo(Card());
  EXPECT_EQ(Api.SearchKeo(2024).Items.size(), 2);
  EXPECT_TRUE(Api.SearchKeo(2023).Items.isEmpty());
  EXPECT_TRUE(Api.PrintKeo(card.KeoId).startsWith("<html>"));

  // Entries based on completed transfer cards; a used card drops out of the unused list.
  const std::string sent = CompletedKpo(true, "KPO/1");
  CompletedKpo(true, "KPO/2");
  const std::string received = CompletedKpo(false, "KPO/3");
  TBdoList<TBdoKpoForKeo> offered = Api.KpoForKeo(2024, true);
  ASSERT_EQ(offered.Items.size(), 2);
  // The card added last is listed first, so index 1 is KPO/1. The steps below take its id from
  // this position.
  EXPECT_EQ(offered.Items[1].ReceiverName, QStringLiteral("Kontrahent KPO/1"));
  EXPECT_EQ(offered.Items[1].WasteMass, 0.5);
  TBdoKeoForwarded forwarded = Forwarded(btwKpo);
  forwarded.KeoId = card.KeoId;
  forwarded.KpoId = offered.Items[1].KpoId;
  // Cleared so that the number expected after the create cannot come from the entry the caller
  // passed in.
  forwarded.KpoCardNumber.clear();
  forwarded = Api.CreateKeoForwarded(forwarded);
  EXPECT_FALSE(forwarded.Id.isEmpty());
  EXPECT_EQ(forwarded.KpoCardNumber, QStringLiteral("KPO/1"));
  offered = Api.KpoForKeo(2024, true);
  // The entry just made has marked KPO/1 as used, which takes it out of the unused list; the full
  // list below still has both.
  ASSERT_EQ(offered.Items.size(), 1);
  EXPECT_EQ(offered.Items[0].CardNumber, QStringLiteral("KPO/2"));
  EXPECT_EQ(Api.KpoForKeo(2024, false).Items.size(), 2);
  const TBdoList<TBdoKpoForKeo> taken = Api.KpoForKeoAsReceiver(2024, true);
  ASSERT_EQ(taken.Items.size(), 1);
  EXPECT_EQ(taken.Items[0].KpoId, Q(received));
  EXPECT_EQ(taken.Items[0].SenderName, QStringLiteral("Kontrahent KPO/3"));

  TBdoKeoCollected collected = Collected(bcwKpo);
  collected.KeoId = card.KeoId;
  collected.KpoId = Q(received);
  Api.CreateKeoCollected(collected);
  EXPECT_TRUE(Api.KpoForKeoAsReceiver(2024, true).Items.isEmpty());

  TBdoKeoGenerated generated = Generated();
  generated.KeoId = card.KeoId;
  generated = Api.CreateKeoGenerated(generated);
  // One mass may go to zero because the other is still 1.5. The list further down shows that the
  // zero was stored and did not leave the old 0.25 in place.
  generated.MassExcludingInstallation = 0;
  Api.UpdateKeoGenerated(generated);
  TBdoKeoExcavated excavated = Excavated();
  excavated.KeoId = card.KeoId;
  excavated = Api.CreateKeoExcavated(excavated);
  excavated.InstallationName = QStringLiteral("Kwatera 3");
  Api.UpdateKeoExcavated(excavated);
  TBdoKeoTreated treated = Treated(btrRecycle, 0);
  treated.KeoId = card.KeoId;
  // The result is not kept; the delete below takes this entry's id from the list instead, as it
  // does for the collected entry.
  Api.CreateKeoTreated(treated);

  const TBdoList<TBdoKeoGenerated> generatedList = Api.KeoGenerated(card.KeoId);
  ASSERT_EQ(generatedList.Items.size(), 1);
  EXPECT_EQ(generatedList.Items[0].Id, generated.Id);
  EXPECT_EQ(generatedList.Items[0].KeoId, card.KeoId);
  EXPECT_EQ(generatedList.Items[0].MassInstallation, 1.5);
  EXPECT_EQ(generatedList.Items[0].MassExcludingInstallation, 0.0);
  EXPECT_EQ(generatedList.Items[0].InstallationName, QStringLiteral("Piec"));
  EXPECT_EQ(generatedList.Items[0].ManufactureDate, Local(2024, 2, 1));
  const TBdoList<TBdoKeoExcavated> excavatedList = Api.KeoExcavated(card.KeoId);
  ASSERT_EQ(excavatedList.Items.size(), 1);
  EXPECT_EQ(excavatedList.Items[0].InstallationName, QStringLiteral("Kwatera 3"));
  EXPECT_EQ(excavatedList.Items[0].WasteMass, 3.0);
  const TBdoList<TBdoKeoForwarded> forwardedList = Api.KeoForwarded(card.KeoId);
  ASSERT_EQ(forwardedList.Items.size(), 1);
  EXPECT_EQ(forwardedList.Items[0].KpoCardNumber, QStringLiteral("KPO/1"));
  EXPECT_EQ(forwardedList.Items[0].TransferWay, btwKpo);
  const TBdoList<TBdoKeoCollected> collectedList = Api.KeoCollected(card.KeoId);
  ASSERT_EQ(collectedList.Items.size(), 1);
  EXPECT_EQ(collectedList.Items[0].KpoCardNumber, QStringLiteral("KPO/3"));
  EXPECT_EQ(collectedList.Items[0].WasteMass, 2.0);
  const TBdoList<TBdoKeoTreated> treatedList = Api.KeoTreated(card.KeoId);
  ASSERT_EQ(treatedList.Items.size(), 1);
  // The entry was sent with process id 7 alone, so the text comes from the process stored in
  // SetUp.
  EXPECT_EQ(treatedList.Items[0].WasteProcessText, QStringLiteral("R3 Recykling"));
  EXPECT_EQ(treatedList.Items[0].Kind, btrRecycle);
  // The card could be deleted when it was new; its entries have turned the flag off.
  EXPECT_FALSE(Api.GetKeo(card.KeoId).CanBeDeleted);

  // A card with entries is refused; without them it goes.
  EXPECT_EQ(Raised<EBdoApiError>([&] { Api.DeleteKeo(card.KeoId); }).StatusCode(), 400);
  // All five kinds have to go before the card can. While any remain, the delete is refused with
  // 400, as shown just above.
  Api.DeleteKeoGenerated(generated.Id);
  Api.DeleteKeoExcavated(excavated.Id);
  Api.DeleteKeoForwarded(forwarded.Id);
  Api.DeleteKeoCollected(collectedList.Items[0].Id);
  Api.DeleteKeoTreated(treatedList.Items[0].Id);
  // Deleting the same entry again gives 404, so the first delete did remove it.
  EXPECT_EQ(Raised<EBdoApiError>([&] { Api.DeleteKeoTreated(treatedList.Items[0].Id); }).StatusCode(), 404);
  // Removing the forwarded entry has released KPO/1, so both sent cards are on offer again.
  EXPECT_EQ(Api.KpoForKeo(2024, true).Items.size(), 2);
  Api.DeleteKeo(card.KeoId);
  // Only the second card is left, which shows that the delete took the card named and no other.
  EXPECT_EQ(Cards.KeoCount(), 1);
  EXPECT_EQ(Raised<EBdoApiError>([&] { Api.GetKeo(card.KeoId); }).StatusCode(), 404);
}

} // namespace WASTRIX_TEST_UNIT
