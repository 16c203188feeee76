// Entries the register lists without a way, a kind of treatment or a PCB
// content: the tabs show them as not known ("Nie wybrano", empty), never as
// the first choice of the editor.

#include "uBdoKeoListForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoVariants.h"
#include "uSampleRecordCards.h"

#include <QAbstractItemModel>

#include <string>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KeokApi = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";

// The text of the first row under the column of that caption.
QString Cell(TAppGridView* AView, const char16_t* ACaption) {
  // Finds the column by its caption rather than a fixed index, so a reordered grid does not break
  // the tests; the first column of that caption wins. Row 0 is read unchecked, which is why the
  // callers first assert that the list holds one entry or card.
  const QAbstractItemModel* model = AView->model();
  for (int column = 0; column < model->columnCount(); ++column)
    if (model->headerData(column, Qt::Horizontal).toString() == QString::fromUtf16(ACaption))
      return TAppCodeForm::GetGridValue(AView, 0, column).toString();
  // The empty text returned next would pass for an empty cell, which the Karta check expects; the
  // failure recorded here tells a missing column apart.
  ADD_FAILURE() << "no column " << QString::fromUtf16(ACaption).toStdString();
  return {};
}

// Adds to the window fixture a way to script one register entry as the sole content of an entry
// list, so a test decides what that entry leaves out.
class BdoNotKnownEntries : public TBdoWindowFixture {
protected:
  // The route answers one page of the one entry, beside the card.
  void AnswerEntry(const std::string& APath, const char* AContainer, const char* ACardMember,
                   const char* AIdMember, const std::string& ACardId, const TFakeJson& AEntry) {
    TFakeJson body{{AContainer, {{"Items", {AEntry}}, {"HasNextPage", false}, {"TotalResultNumber", 1}}}};
    // The municipal card beside the page carries no id.
    if (AIdMember)
      body[ACardMember] = {{AIdMember, ACardId}};
    // Built once here and captured by value: the handler runs later, when a list window asks,
    // after this method's locals are gone.
    const TFakeJson answer = FakeWithRequired("POST", APath, body);
    Server.AddRoute("POST", APath, [answer](const TFakeHttpRequest&, TFakeBdoState&) {
      return TFakeHttpAnswer::Json(200, answer);
    });
  }

  TFakeBdoCards Cards{Server};
};

// Every kind flag of a treated entry, null.
TFakeJson NoKind(TFakeJson AEntry, const char* APreparation) {
  // The preparation flag comes as a parameter because the two registers spell it differently:
  // IsPreparationForReUse for the waste record card, IsPreparationForReuse for the municipal one.
  // The other four names are shared.
  for (const char* flag : {"IsRecycle", "IsFillingUpDisadvantagedAreas", APreparation,
                           "IsAnotherRecoveryProcess", "IsNeutralization"})
    AEntry[flag] = nullptr;
  return AEntry;
}

} // namespace

// The routes come first, since the list window has read its entries by the time its constructor
// returns. Each tab is then checked twice, in the parsed entry and in the grid's text, because a
// right enum value could still be drawn as the first choice.
TEST_F(BdoNotKnownEntries, AWasteRecordCardsEntriesWithoutWayKindOrPcbShowThemAsNotKnown) {
  const std::string keoId = AddSampleKeo(Cards);
  AnswerEntry(KeoApi + "/KeoForwarded/search", "ForwardedForwardedKeos", "KeoDto", "KeoId", keoId,
              {{"KeoForwardedId", FakeGuid(1, 0x66)}, {"WasteMass", 0.5}});
  // Here the flags and the PCB content are explicit nulls, while the forwarded entry above simply
  // names no way.
  AnswerEntry(
      KeoApi + "/KeoTreated/search", "TreatedKeos", "KeoDto", "KeoId", keoId,
      NoKind({{"KeoTreatedId", FakeGuid(2, 0x66)}, {"TreatedWasteMass", 0.5}, {"PcbContent", nullptr}},
             "IsPreparationForReUse"));
  TfrmBdoKeoList list(nullptr, Context(), Today, true);
  ASSERT_EQ(list.ForwardedEntries().size(), 1) << list.StatusText().toStdString();
  ASSERT_EQ(list.TreatedEntries().size(), 1) << list.StatusText().toStdString();
  EXPECT_EQ(list.ForwardedEntries()[0].TransferWay, btwNotSelected);
  EXPECT_EQ(Cell(list.FEntryViews[kpForwarded], u"Sposób przekazania"), u"Nie wybrano");
  EXPECT_EQ(list.TreatedEntries()[0].Kind, btrNotSelected);
  EXPECT_EQ(Cell(list.FEntryViews[kpTreated], u"Rodzaj przetwarzania"), u"Nie wybrano");
  // Null must stay without a value; a 0 would read as a measured content.
  EXPECT_FALSE(list.TreatedEntries()[0].PcbContent.has_value());
}

TEST_F(BdoNotKnownEntries, AMunicipalRecordCardsEntriesWithoutWayKindOrPcbShowThemAsNotKnown) {
  const std::string keokId = AddSampleKeok(Municipal);
  // The null id member makes AnswerEntry add no card, so the card member and keokId go unused. The
  // entry does hold a card number, KPOK/1, without a way: that gives the empty Karta cell below
  // something to prove.
  AnswerEntry(
      KeokApi + "/received/search", "KeoksReceived", "KeokCardInfo", nullptr, keokId,
      {{"KeokReceivedId", FakeGuid(3, 0x66)}, {"ReceivedWasteMass", 0.5}, {"KpokCardNumber", "KPOK/1"}});
  AnswerEntry(KeokApi + "/transferred/search", "KeoksTransferred", "KeokCardInfo", nullptr, keokId,
              {{"KeokTransferredId", FakeGuid(5, 0x66)}, {"WasteMass", 0.5}});
  AnswerEntry(
      KeokApi + "/processed/search", "KeoksProcessed", "KeokCardInfo", nullptr, keokId,
      NoKind({{"KeokProcessedId", FakeGuid(4, 0x66)}, {"ProcessedWasteMass", 0.5}, {"PcbContent", nullptr}},
             "IsPreparationForReuse"));
  TfrmBdoKeokList list(nullptr, Context(), Today, true);
  ASSERT_EQ(list.ReceivedEntries().size(), 1) << list.StatusText().toStdString();
  ASSERT_EQ(list.ProcessedEntries().size(), 1) << list.StatusText().toStdString();
  EXPECT_EQ(list.ReceivedEntries()[0].Way, bkrNotSelected);
  EXPECT_EQ(Cell(list.FEntryViews[ktReceived], u"Sposób przyjęcia"), u"Nie wybrano");
  // No card number is taken for a way not known.
  EXPECT_EQ(Cell(list.FEntryViews[ktReceived], u"Karta"), u"");
  EXPECT_EQ(list.ProcessedEntries()[0].Kind, btrNotSelected);
  EXPECT_EQ(Cell(list.FEntryViews[ktProcessed], u"Rodzaj przetwarzania"), u"Nie wybrano");
  EXPECT_FALSE(list.ProcessedEntries()[0].PcbContent.has_value());
  // A transfer without a way, nor a card to tell it by, is no card's.
  ASSERT_EQ(list.TransferredEntries().size(), 1) << list.StatusText().toStdString();
  EXPECT_EQ(list.TransferredEntries()[0].Way, bktNotSelected);
  EXPECT_EQ(Cell(list.FEntryViews[ktTransferred], u"Sposób przekazania"), u"Nie wybrano");
}

// A flag the register left null in a list, the card's read or an entry's,
// is not known there as in the editors: never blank, as a flag not set.
TEST_F(BdoNotKnownEntries, TheListsShowAFlagTheReadLeftNullAsNotKnown) {
  const std::string keoId = AddSampleKeo(Cards);
  AddSampleKeok(Municipal);
  // VaryAnswers edits the answer the fake has already made, so the rest of the sample card stays
  // as it was; the body is text and has to be parsed and dumped again.
  Server.VaryAnswers("POST", KeoApi + "/search", [](TFakeHttpAnswer& AAnswer) {
    TFakeJson body = TFakeJson::parse(AAnswer.Body);
    for (TFakeJson& item : body["Items"])
      item["WasteCodeExtended"] = nullptr;
    AAnswer.Body = body.dump();
  });
  // The first tab's read carries the card beside its entries.
  const TFakeJson keo{{"KeoId", keoId},
                      {"IsWasteGenerating", true},
                      {"IsWasteCollecting", false},
                      {"IsSalvage", nullptr},
                      {"IsNeutralization", false},
                      {"WasteCodeExtended", nullptr},
                      {"WasteCodeId", 150101},
                      {"Year", 2026}};
  // The "ex" flag is null in this read as well as in the card search, so the card's row shows it
  // as not known whichever of the two filled it.
  const TFakeJson answer = FakeWithRequired("POST", KeoApi + "/KeoGenerated/search",
                                            {{"KeoDto", keo},
                                             {"GeneratedKeos",
                                              {{"Items",
                                                {{{"KeoGeneratedId", FakeGuid(6, 0x66)},
                                                  {"WasteMassInstallation", 0.5},
                                                  {"WasteFromServices", nullptr}}}},
                                               {"HasNextPage", false},
                                               {"TotalResultNumber", 1}}}});
  Server.AddRoute("POST", KeoApi + "/KeoGenerated/search", [answer](const TFakeHttpRequest&, TFakeBdoState&) {
    return TFakeHttpAnswer::Json(200, answer);
  });
  // Three flags are overwritten: receiving and neutralization become false, salvage null. What the
  // lambda leaves alone gives the "zbieranie" in the expected text, and the null gives "nie
  // wiadomo: odzysk".
  Server.VaryAnswers("POST", KeokApi + "/collectedFromRealEstateOwner/search", [](TFakeHttpAnswer& AAnswer) {
    TFakeJson body = TFakeJson::parse(AAnswer.Body);
    body["KeokCardInfo"]["IsWasteReceive"] = false;
    body["KeokCardInfo"]["IsSalvage"] = nullptr;
    body["KeokCardInfo"]["IsNeutralization"] = false;
    AAnswer.Body = body.dump();
  });
  {
    TfrmBdoKeoList list(nullptr, Context(), Today, true);
    ASSERT_EQ(list.Cards().size(), 1) << list.StatusText().toStdString();
    EXPECT_EQ(Cell(list.FCardView, u"Kod „ex”"), u"nie wiadomo");
    // From the flags above: generating true gives W, collecting and neutralization false give
    // nothing, salvage null gives "nie wiadomo: Od". A null is thus listed after the set flags
    // instead of being dropped like a false.
    EXPECT_EQ(Cell(list.FCardView, u"Działalność"), u"W, nie wiadomo: Od");
    ASSERT_EQ(list.GeneratedEntries().size(), 1) << list.StatusText().toStdString();
    EXPECT_EQ(Cell(list.FEntryViews[kpGenerated], u"Z usług"), u"nie wiadomo");
  }
  TfrmBdoKeokList list(nullptr, Context(), Today, true);
  ASSERT_EQ(list.Cards().size(), 1) << list.StatusText().toStdString();
  EXPECT_EQ(Cell(list.FCardView, u"Działalność"), u"zbieranie, nie wiadomo: odzysk");
}

} // namespace WASTRIX_TEST_UNIT
