// The record card lists of both kinds over every answer the contract allows
// on the routes of their load, their details and their editors: each answer
// ends in a value shown as not known or a refusal in the operation's words on
// the status line; never an error window, a create where the card or the
// entry was edited, or a mass the register did not send shown or sent back as
// 0. The register's state judges the editors, under both ways a register may
// apply an update: a card and an entry saved with only what the user had to
// give (a name no read carries) change only that, but for what the varied
// read left without a value and no other read carried where the register
// clears what an update leaves out; and, where it keeps it, one field changed
// changes that member alone.

#include "uBdoApi.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoState.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"
#include "uSampleFullCards.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KeokApi = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";

// What a run of a list's paths left.
struct TRun {
  int Loaded = 0;
  QString Status;
  bool Error = false;
  bool Warning = false;
  bool Edited = false;
  // The first entry of the tab the route fills: its mass cell and the tab's sum.
  bool HasEntry = false;
  QVariant EntryMass;
  QString Sum;
  // Whether the entry editor shows the entry's mass at the installation.
  bool EditorMass = false;
  // The members the user gave (path ends: ".InstallationName").
  std::vector<std::string> Typed;
};

// Types AText into an edit as a user does, when it is empty; the member is
// then one the user gave.
void TypeIfEmpty(QLineEdit* AEdit, const QString& AText, TRun& ARun, const char* AMember) {
  if (AEdit->text().isEmpty()) {
    QTest::keyClicks(AEdit, AText);
    ARun.Typed.push_back(AMember);
  }
}

// One field changed as a user changes it: a word typed at the end.
void Append(QLineEdit* AEdit, TRun& ARun, const char* AMember) {
  AEdit->end(false);
  QTest::keyClicks(AEdit, QStringLiteral(" B"));
  ARun.Typed.push_back(AMember);
}

class BdoRecordCardAnswers : public TBdoWindowFixture {
protected:
  // The waste record card list loaded, its card changed through the card
  // editor and its generated entry through the entry editor, each saved as
  // a user saves it.
  TRun WalkKeo(bool AChange) {
    const std::unique_ptr<TBdoApi> api = Context().CreateApi();
    TfrmBdoKeoList list(nullptr, Context(), Today, true);
    TRun run;
    Loaded(run, list, list.GeneratedEntries().size(), kpGenerated, 2);
    list.FCardEditor = [&](TBdoKeo& ACard) {
      run.Edited = true;
      TfrmBdoKeoCard form(nullptr, Context(), api.get(), ACard);
      // The register keeps no installation name of a card: the user gives it.
      TypeIfEmpty(form.FInstallation, QStringLiteral("Linia 2"), run, ".InstallationName");
      if (AChange)
        Append(form.FInstallation, run, ".InstallationName");
      form.FSaveButton->click();
      if (form.result() == mrOk)
        ACard = form.Keo();
      return form.result() == mrOk;
    };
    list.FGeneratedEditor = [&](const TBdoKeo& ACard, TBdoKeoGenerated& AEntry) {
      TfrmBdoKeoEntry form(nullptr, Context(), api.get(), ACard, kemGenerated, AEntry);
      // What the list left out, the entry's read by id carries.
      run.EditorMass = form.FMassInstallation->HasValue();
      TypeIfEmpty(form.FInstallation, QStringLiteral("Linia 1"), run, ".InstallationName");
      if (AChange)
        Append(form.FInstallation, run, ".InstallationName");
      form.FSaveButton->click();
      return form.result() == mrOk;
    };
    if (list.FEditCardButton->isEnabled())
      list.FEditCardButton->click();
    if (list.FEditGeneratedButton->isEnabled())
      list.FEditGeneratedButton->click();
    Ended(run, list);
    return run;
  }

  // The municipal record card list loaded and its card changed through the
  // card editor.
  TRun WalkKeok(bool AChange) {
    const std::unique_ptr<TBdoApi> api = Context().CreateApi();
    TBdoMunicipalApi municipal(api.get());
    TfrmBdoKeokList list(nullptr, Context(), Today, true);
    TRun run;
    Loaded(run, list, list.ReceivedEntries().size(), ktReceived, 3);
    list.FCardEditor = [&](TBdoKeok& ACard) {
      run.Edited = true;
      TfrmBdoKeokCard form(nullptr, Context(), &municipal, ACard);
      // A mass not known is left out of the update: nothing to give.
      if (AChange) {
        form.FInitialMass->selectAll();
        QTest::keyClicks(form.FInitialMass, QStringLiteral("2,5"));
        run.Typed.push_back(".InitialWasteMass");
      }
      form.FSaveButton->click();
      if (form.result() == mrOk)
        ACard = form.Keok();
      return form.result() == mrOk;
    };
    if (list.FEditCardButton->isEnabled())
      list.FEditCardButton->click();
    Ended(run, list);
    return run;
  }

  template <typename TList>
  static void Loaded(TRun& ARun, TList& AList, qsizetype AEntries, int ATab, int AMassColumn) {
    ARun.Loaded = static_cast<int>(AList.Cards().size());
    ARun.HasEntry = AEntries > 0;
    if (ARun.HasEntry)
      ARun.EntryMass = TAppCodeForm::GetGridValue(AList.FEntryViews[ATab], 0, AMassColumn);
    ARun.Sum = AList.FSums[ATab]->text();
  }
  template <typename TList> static void Ended(TRun& ARun, TList& AList) {
    ARun.Status = AList.StatusText();
    ARun.Error = AList.StatusIsError();
    ARun.Warning = AList.StatusIsWarning();
  }

  TFakeRegisterState State() const { return TFakeRegisterState::Take(&Cards, &Municipal); }

  TFakeBdoCards Cards{Server};
};

} // namespace

TEST_F(BdoRecordCardAnswers, EveryAnswerOfTheLoadDetailsAndEditorRoutesEndsInWorkNotKnownOrARefusal) {
  const std::string keoId = AddFullKeo(Cards);
  const std::string keokId = AddFullKeok(Municipal);
  const std::unique_ptr<TBdoApi> api = Context().CreateApi();
  AddFullKeoGenerated(*api, keoId, false);
  TBdoKeokReceived received;
  received.KeokId = QString::fromStdString(keokId);
  received.Way = bkrNotObligated;
  received.WasteMass = 0.4;
  received.ReceiveDate = QDateTime(QDate(2026, 2, 2), QTime(0, 0));
  TBdoMunicipalApi(api.get()).CreateKeokReceived(received);

  const auto keo = [this](bool AChange) { return WalkKeo(AChange); };
  const auto keok = [this](bool AChange) { return WalkKeok(AChange); };
  using TReads = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* Name;
    std::string Method, Path;
    std::function<TRun(bool)> Walk;
    // The route lists the cards.
    bool Cards;
    // The mass member of the entry the route carries; empty for none. With
    // AEdited, the walk changes the entry.
    std::string EntryMass;
    bool Edited;
    TReads Others; // the walk's other reads of the record
  } routes[] = {
      {"KEO search", "POST", KeoApi + "/search", keo, true, "", false, {{"GET", KeoApi + "/card"}}},
      {"KEO card", "GET", KeoApi + "/card", keo, false, "", false, {{"POST", KeoApi + "/search"}}},
      {"KEO generated",
       "POST",
       KeoApi + "/KeoGenerated/search",
       keo,
       false,
       "WasteMassInstallation",
       true,
       {{"GET", KeoApi + "/KeoGenerated/card"}}},
      {"KEOK search", "POST", KeokApi + "/search", keok, true, "", false, {{"GET", KeokApi}}},
      {"KEOK card", "GET", KeokApi, keok, false, "", false, {{"POST", KeokApi + "/search"}}},
      {"KEOK received", "POST", KeokApi + "/received/search", keok, false, "ReceivedWasteMass", false, {}},
  };
  // The register keeps its cards from one walk to the next, as the program
  // keeps the installation name it sent last.
  int tried = 0;
  for (TFakeUpdateMode mode : FakeUpdateModes)
    for (const auto& r : routes) {
      tried +=
          FakeForEachVariant(Server, mode, r.Name, r.Method, r.Path, [&](const TFakeAnswerVariant& variant) {
            TestKit::TModalScript script; // no error window may open
            const TFakeRegisterState before = State();
            const TRun run = r.Walk(false);
            const TFakeRegisterState saved = State();
            // Saved with only what the user had to give: the rest is as it was,
            // but for what no read carried where the register clears it.
            std::vector<std::string> given = run.Typed;
            for (const std::string& lost : FakeMayBeLost(mode, variant, r.Others))
              given.push_back(lost);
            EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(saved, given)), "")
                << variant.Name << ": " << run.Status.toStdString();
            EXPECT_EQ(script.Unexpected(), 0);
            // An edit is never a create.
            for (const std::string& create : {KeoApi + "/create", KeoApi + "/KeoGenerated/create"})
              EXPECT_EQ(Server.CountOf("POST", create), 0) << create;
            EXPECT_EQ(Server.CountOf("POST", KeokApi), 0);
            for (const TFakeHttpRequest& update : Server.RequestsTo("PUT", KeoApi + "/update"))
              EXPECT_EQ(FakeStr(update.Json(), "KeoId"), keoId);
            for (const TFakeHttpRequest& update : Server.RequestsTo("PUT", KeokApi))
              EXPECT_EQ(FakeStr(update.Json(), "KeokId"), keokId);
            const std::vector<TFakeHttpRequest> entryUpdates =
                Server.RequestsTo("PUT", KeoApi + "/KeoGenerated/update");
            for (const TFakeHttpRequest& update : entryUpdates)
              EXPECT_FALSE(FakeStr(update.Json(), "KeoGeneratedId").empty());
            if (!r.EntryMass.empty() && variant.Clears(r.EntryMass) && run.HasEntry) {
              // A mass the list did not send: not known in the grid, left out of
              // the sum, never sent as 0; the editor takes it from the entry's
              // read by id, and a change sends it as that read carried it.
              EXPECT_TRUE(run.EntryMass.isNull()) << run.EntryMass.toString().toStdString();
              EXPECT_TRUE(run.Sum.contains(u"nie wliczono wpisów o nieznanej masie: 1"))
                  << run.Sum.toStdString();
              if (r.Edited) {
                EXPECT_TRUE(run.EditorMass);
                ASSERT_EQ(entryUpdates.size(), 1u) << run.Status.toStdString();
                EXPECT_NE(entryUpdates[0].Json()[r.EntryMass].dump(), "0.0") << entryUpdates[0].Body;
              }
            } else if (!r.EntryMass.empty() && run.HasEntry && !variant.OffContract) {
              EXPECT_FALSE(run.EntryMass.isNull());
            }
            if (run.Error) {
              // A refusal in the operation's words.
              EXPECT_TRUE(run.Status.contains(u"nieoczekiwanym formacie") ||
                          run.Status.startsWith(u"Podaj") || run.Status.startsWith(u"Wybierz"))
                  << run.Status.toStdString();
            } else if (!variant.OffContract && (variant.ListShape || variant.Kind == TFakeVariantKind::Page ||
                                                variant.Member() == "Items")) {
              // A page the contract allows: the register's card and entry, or a
              // list that says, in the warning colour, that it is incomplete.
              const bool incomplete = run.Warning && run.Status.contains(u"niepełna");
              if (r.Cards) {
                EXPECT_TRUE(run.Loaded == 1 || incomplete)
                    << run.Loaded << " cards, " << run.Status.toStdString();
              } else if (!r.EntryMass.empty()) {
                EXPECT_TRUE(run.HasEntry || incomplete) << run.Status.toStdString();
              }
            } else if (!variant.OffContract) {
              // Normal work: the card listed, read and saved as an update.
              EXPECT_EQ(run.Loaded, 1) << run.Status.toStdString();
              EXPECT_TRUE(run.Edited) << run.Status.toStdString();
            }
            // One field changed: that member alone, where the register keeps what
            // an update leaves out.
            if (mode == TFakeUpdateMode::ClearsWhatItLeavesOut)
              return;
            const TRun edited = r.Walk(true);
            EXPECT_EQ(TFakeRegisterState::Describe(saved.ChangesTo(State(), edited.Typed)), "")
                << variant.Name << ": " << edited.Status.toStdString();
          });
    }
  EXPECT_GT(tried, 20);
}

} // namespace WASTRIX_TEST_UNIT
