// The transfer-card lists of both kinds over every answer the contract allows
// on the routes of their load, their details and their editor. Each answer
// ends in a value shown as not known or a refusal in the operation's words
// on the status line, never an error window or a create where the card was
// edited; and the register's state judges the editor, under both ways a
// register may apply an update: one that keeps what an update leaves out
// stays as it was after a card opened and saved with nothing touched, and
// changes in that member alone after one field changed; one that clears it
// loses at most what the varied read left without a value and no other read
// of the walk carried. The approved card's editor and the rejected card's
// revision are judged alike over their card's read.

#include "uBdoApi.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoWindowClient.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoState.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"
#include "uSampleFullCards.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";

// What a run of the list's paths left.
struct TRun {
  int Loaded = 0;
  QString Status;
  bool Error = false;
  bool Warning = false;
  QString Details;
  bool Edited = false;
  bool Saved = false;
  QString EditorStatus;
};

// What the walk does in the editor before it saves; nothing for a save
// untouched. It gives the members it changed.
template <typename TForm> using TChange = std::function<std::vector<std::string>(TForm&)>;

class BdoTransferAnswers : public TBdoWindowFixture {
protected:
  // The list loaded, its first card focused and opened in the editor, which
  // saves it as it stands.
  template <typename TList, typename TForm, typename TClient>
  TRun Walk(const std::function<TClient*(TBdoWindowClient&)>& AClient, const TChange<TForm>& AChange,
            std::vector<std::string>& AChanged) {
    TList list(nullptr, Context(), Today, true);
    auto& core = list.Core();
    TRun run;
    run.Loaded = static_cast<int>(core.Items().size());
    run.Details = core.DetailsLabel()->text();
    core.Editor = [&](auto& ACard, auto AMode) {
      run.Edited = true;
      TForm form(nullptr, Context(), AClient(core.Client()), ACard, AMode);
      if (AChange)
        AChanged = AChange(form);
      form.FSaveButton->click();
      run.Saved = form.result() == mrOk;
      return run.Saved;
    };
    if (run.Loaded > 0 && core.Buttons().Open->isEnabled())
      core.Buttons().Open->click();
    run.Status = list.StatusText();
    run.Error = list.StatusIsError();
    run.Warning = list.StatusIsWarning();
    return run;
  }

  // The card read as its editor opens it, changed by AChange and saved; a
  // read refused opens no editor.
  template <typename TForm, typename TCard, typename TClient, typename TMode>
  TRun Edit(TClient* AClient, const std::function<TCard()>& ARead, TMode AMode, const TChange<TForm>& AChange,
            std::vector<std::string>& AChanged) {
    TRun run;
    TCard card;
    try {
      card = ARead();
    } catch (const EBdoError& error) {
      run.Error = true;
      run.Status = error.Message();
      return run;
    }
    run.Edited = true;
    TForm form(nullptr, Context(), AClient, card, AMode);
    if (AChange)
      AChanged = AChange(form);
    form.FSaveButton->click();
    run.Saved = form.result() == mrOk;
    run.EditorStatus = form.StatusText();
    return run;
  }

  TFakeRegisterState State() const { return TFakeRegisterState::Take(&Cards, &Municipal); }

  TFakeBdoCards Cards{Server};
};

// One field changed as a user changes it: the additional information typed
// over, and the mass typed where the editor shows none (a mass not known is
// asked for). The register keeps its card from one variant to the next, so
// each walk types a text it cannot hold yet: a read that left the remark out
// shows an empty box whatever the register keeps.
template <typename TForm> std::vector<std::string> ChangeInfo(TForm& AForm) {
  static int walk = 0;
  std::vector<std::string> changed{".AdditionalInfo"};
  QTest::keyClick(AForm.FInfo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(AForm.FInfo, QStringLiteral("Zmiana %1").arg(++walk));
  if (!AForm.FMass->HasValue()) {
    QTest::keyClicks(AForm.FMass, QStringLiteral("3,25"));
    changed.push_back(".WasteMass");
  }
  return changed;
}

// The rejected card's revision changes its mass: typed over.
template <typename TForm> std::vector<std::string> ChangeMass(TForm& AForm) {
  static int walk = 0;
  QTest::keyClick(AForm.FMass, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(AForm.FMass, QStringLiteral("4,%1").arg(++walk));
  return {".WasteMass"};
}

} // namespace

TEST_F(BdoTransferAnswers, EveryAnswerOfTheLoadDetailsAndEditorRoutesEndsInWorkNotKnownOrARefusal) {
  TFakeJson kpok = FullSenderKpo();
  kpok["CardSubtype"] = "RECEIVE";
  kpok.erase("WasteMass");
  const std::string kpoId = Cards.AddKpo(FullSenderKpo());
  const std::string kpokId = Municipal.AddKpok(kpok);
  const auto kpoWalk = [this](bool AChange, std::vector<std::string>& AChanged) {
    return Walk<TfrmBdoKpoList, TfrmBdoKpo, TBdoApi>(
        [](TBdoWindowClient& AClient) { return &AClient.Api(); },
        AChange ? TChange<TfrmBdoKpo>(&ChangeInfo<TfrmBdoKpo>) : TChange<TfrmBdoKpo>(), AChanged);
  };
  const auto kpokWalk = [this](bool AChange, std::vector<std::string>& AChanged) {
    return Walk<TfrmBdoKpokList, TfrmBdoKpok, TBdoMunicipalApi>(
        [](TBdoWindowClient& AClient) { return &AClient.Municipal(); },
        AChange ? TChange<TfrmBdoKpok>(&ChangeInfo<TfrmBdoKpok>) : TChange<TfrmBdoKpok>(), AChanged);
  };
  const std::string receive = KpokSubtypePath(bksReceive).toStdString();
  using TReads = std::vector<std::pair<std::string, std::string>>;
  const TReads kpoSearch = {{"POST", KpoApi + "/sender/search"}},
               kpoCard = {{"GET", KpoApi + "/planned/card"}},
               kpokSearch = {{"POST", KpokApi + "/sender/search"}},
               kpokCard = {{"GET", KpokApi + "/planned/card"}};
  const struct {
    const char* Name;
    std::string Method, Path;
    std::string Api, Subtype, IdName, Id;
    std::function<TRun(bool, std::vector<std::string>&)> Walk;
    TReads Others; // the walk's other reads of the card
  } routes[] = {
      {"KPO search", "POST", KpoApi + "/sender/search", KpoApi, "", "KpoId", kpoId, kpoWalk, kpoCard},
      {"KPO card", "GET", KpoApi + "/planned/card", KpoApi, "", "KpoId", kpoId, kpoWalk, kpoSearch},
      {"KPOK search", "POST", KpokApi + "/sender/search", KpokApi, receive, "KpokId", kpokId, kpokWalk,
       kpokCard},
      {"KPOK card", "GET", KpokApi + "/planned/card", KpokApi, receive, "KpokId", kpokId, kpokWalk,
       kpokSearch},
      {"KPOK commune",
       "GET",
       "/api/WasteRegister/v1/Search/getterytcommunebyid",
       KpokApi,
       receive,
       "KpokId",
       kpokId,
       kpokWalk,
       {}},
  };
  // Each walk starts from the cards as they were added.
  const TFakeJson cards = Cards.Snapshot(), municipal = Municipal.Snapshot();
  int tried = 0;
  for (TFakeUpdateMode mode : FakeUpdateModes)
    for (const auto& r : routes) {
      tried +=
          FakeForEachVariant(Server, mode, r.Name, r.Method, r.Path, [&](const TFakeAnswerVariant& variant) {
            TestKit::TModalScript script; // no error window may open
            Cards.Restore(cards);
            Municipal.Restore(municipal);
            const std::vector<std::string> lost = FakeMayBeLost(mode, variant, r.Others);
            const TFakeRegisterState before = State();
            std::vector<std::string> changed;
            const TRun run = r.Walk(false, changed);
            const TFakeRegisterState untouched = State();
            // Saved with nothing touched: the register is as it was, but for what
            // no read carried where the register clears what an update leaves out.
            EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(untouched, lost)), "")
                << variant.Name << ": " << run.Status.toStdString();
            // One field changed: that member alone, where the register keeps what
            // an update leaves out.
            if (mode == TFakeUpdateMode::KeepsWhatItLeavesOut) {
              const TRun edited = r.Walk(true, changed);
              const TFakeRegisterState after = State();
              EXPECT_EQ(TFakeRegisterState::Describe(untouched.ChangesTo(after, changed)), "")
                  << variant.Name << ": " << edited.Status.toStdString();
              if (edited.Saved) {
                EXPECT_FALSE(untouched.ChangesTo(after).empty()) << variant.Name;
              }
            }
            EXPECT_EQ(script.Unexpected(), 0);
            // An edit is never a create.
            EXPECT_EQ(Server.CountOf("POST", r.Api + "/create/planned" + r.Subtype + "card"), 0);
            for (const TFakeHttpRequest& update :
                 Server.RequestsTo("PUT", r.Api + "/update/planned" + r.Subtype + "card"))
              EXPECT_EQ(FakeStr(update.Json(), r.IdName.c_str()), r.Id);
            if (run.Error) {
              // A refusal in the operation's words.
              EXPECT_TRUE(run.Status.contains(u"nieoczekiwanym formacie") ||
                          run.Status.contains(u"nieznany status karty") || run.Status.startsWith(u"Podaj") ||
                          run.Status.startsWith(u"Wybierz"))
                  << run.Status.toStdString();
            } else if (!variant.OffContract && (variant.ListShape || variant.Kind == TFakeVariantKind::Page ||
                                                variant.Member() == "Items")) {
              // A page the contract allows: the register's one card, or a list
              // that says, in the warning colour, that it is incomplete.
              const bool incomplete = run.Warning && run.Status.contains(u"Lista kart jest niepełna.");
              EXPECT_TRUE(run.Loaded == 1 || incomplete)
                  << run.Loaded << " cards, " << run.Status.toStdString();
            } else if (!variant.OffContract) {
              // Normal work: the card listed, read and saved as an update.
              EXPECT_EQ(run.Loaded, 1) << run.Status.toStdString();
              EXPECT_TRUE(run.Edited) << run.Status.toStdString();
            }
          });
    }
  EXPECT_GT(tried, 20);
}

// The approved card's editor and the rejected card's revision over every
// answer of the card's read: saved untouched, the register changes only in
// what the step itself changes; one field changed, in that member alone.
TEST_F(BdoTransferAnswers, TheApprovedAndRevisedCardsChangeOnlyByTheStepAndTheUser) {
  // The approved card has its real start: where the read did not carry it,
  // the editor asks for it (offering the planned one) and nothing is sent.
  TFakeJson approved = FullSenderKpo("APPROVED");
  approved["RealTransportTime"] = "2026-03-12T09:15:00+01:00";
  TFakeJson approvedKpok = approved;
  approvedKpok["CardSubtype"] = "TRANSFER";
  TFakeJson rejectedKpok = FullSenderKpo("REJECTED");
  rejectedKpok["CardSubtype"] = "RECEIVE";
  const std::string kpoId = Cards.AddKpo(approved);
  const std::string kpokId = Municipal.AddKpok(approvedKpok);
  TBdoApi api(CompleteSettings());
  TBdoMunicipalApi municipal(&api);
  using TWalk = std::function<TRun(bool, std::vector<std::string>&, const std::string&)>;
  // The approved card's editor changes its remark; the revision, its mass.
  const auto kpoWalk = [this, &api](TBdoCardStatus AStatus, TBdoKpoFormMode AMode) -> TWalk {
    return [this, &api, AStatus, AMode](bool AChange, std::vector<std::string>& AChanged,
                                        const std::string& AId) {
      return Edit<TfrmBdoKpo, TBdoKpo>(
          &api, [&] { return api.GetKpo(QString::fromStdString(AId), AStatus, bcrSender); }, AMode,
          !AChange             ? TChange<TfrmBdoKpo>()
          : AMode == kfmRevise ? TChange<TfrmBdoKpo>(&ChangeMass<TfrmBdoKpo>)
                               : TChange<TfrmBdoKpo>(&ChangeInfo<TfrmBdoKpo>),
          AChanged);
    };
  };
  // The subtype is the one of the list the card opens from: its read may
  // not say it.
  const auto kpokWalk = [this, &municipal](TBdoCardStatus AStatus, TBdoKpokFormMode AMode,
                                           TBdoKpokSubtype ASubtype) -> TWalk {
    return [this, &municipal, AStatus, AMode, ASubtype](bool AChange, std::vector<std::string>& AChanged,
                                                        const std::string& AId) {
      const auto read = [&] {
        TBdoKpok card = municipal.GetKpok(QString::fromStdString(AId), AStatus, bcrSender);
        card.Subtype = ASubtype;
        return card;
      };
      return Edit<TfrmBdoKpok, TBdoKpok>(&municipal, read, AMode,
                                         !AChange ? TChange<TfrmBdoKpok>()
                                         : AMode == kkmRevise
                                             ? TChange<TfrmBdoKpok>(&ChangeMass<TfrmBdoKpok>)
                                             : TChange<TfrmBdoKpok>(&ChangeInfo<TfrmBdoKpok>),
                                         AChanged);
    };
  };
  const std::vector<std::string> revised = {".CardStatusCodeName", ".CardStatus"};
  const struct {
    const char* Name;
    std::string Read, Update;
    const char* IdName;
    // The card walked: the approved one stays; a revision needs a rejected
    // card each time.
    std::function<std::string()> Card;
    TWalk Walk;
    // What the step itself changes.
    std::vector<std::string> Step;
  } routes[] = {
      {"KPO approved",
       KpoApi + "/approved/card",
       KpoApi + "/update/approvedcard",
       "KpoId",
       [&] { return kpoId; },
       kpoWalk(bcsApproved, kfmApproved),
       {}},
      {"KPO revision", KpoApi + "/rejected/card", KpoApi + "/revise", "KpoId",
       [this] { return Cards.AddKpo(FullSenderKpo("REJECTED")); }, kpoWalk(bcsRejected, kfmRevise), revised},
      {"KPOK approved",
       KpokApi + "/approved/card",
       KpokApi + "/update/approved" + KpokSubtypePath(bksTransfer).toStdString() + "card",
       "KpokId",
       [&] { return kpokId; },
       kpokWalk(bcsApproved, kkmApproved, bksTransfer),
       {}},
      {"KPOK revision", KpokApi + "/rejected/card", KpokApi + "/revise", "KpokId",
       [&] { return Municipal.AddKpok(rejectedKpok); }, kpokWalk(bcsRejected, kkmRevise, bksReceive),
       revised},
  };
  // Each walk starts from the cards as they were added.
  const TFakeJson storedCards = Cards.Snapshot(), storedMunicipal = Municipal.Snapshot();
  int tried = 0;
  for (TFakeUpdateMode mode : FakeUpdateModes)
    for (const auto& r : routes) {
      tried +=
          FakeForEachVariant(Server, mode, r.Name, "GET", r.Read, [&](const TFakeAnswerVariant& variant) {
            TestKit::TModalScript script; // no error window may open
            Cards.Restore(storedCards);
            Municipal.Restore(storedMunicipal);
            // What the step itself changes, and what the register may lose that
            // the card's read did not carry.
            std::vector<std::string> step = r.Step;
            for (const std::string& lost : FakeMayBeLost(mode, variant))
              step.push_back(lost);
            const std::string first = r.Card();
            const TFakeRegisterState before = State();
            std::vector<std::string> changed;
            const TRun run = r.Walk(false, changed, first);
            const TFakeRegisterState untouched = State();
            EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(untouched, step)), "")
                << variant.Name << ": " << run.EditorStatus.toStdString();
            EXPECT_EQ(script.Unexpected(), 0);
            // One field changed: that member alone, where the register keeps what
            // an update leaves out.
            if (mode == TFakeUpdateMode::ClearsWhatItLeavesOut)
              return;
            const std::string id = r.Card();
            const TFakeRegisterState fresh = State();
            const TRun edited = r.Walk(true, changed, id);
            const TFakeRegisterState after = State();
            changed.insert(changed.end(), step.begin(), step.end());
            EXPECT_EQ(TFakeRegisterState::Describe(fresh.ChangesTo(after, changed)), "")
                << variant.Name << ": " << edited.EditorStatus.toStdString();
            EXPECT_EQ(script.Unexpected(), 0);
            // An update names the card walked.
            for (const TFakeHttpRequest& update : Server.RequestsTo("PUT", r.Update)) {
              const std::string named = FakeStr(update.Json(), r.IdName);
              EXPECT_TRUE(named == first || named == id) << variant.Name << ": " << named;
            }
            if (variant.OffContract || run.Error || !run.Edited)
              return;
            // Within the contract the card opens; a save refused asks for what
            // the read did not carry, and one given saves.
            for (const TRun* walk : {&run, &edited})
              EXPECT_TRUE(walk->Saved || walk->EditorStatus.startsWith(u"Podaj") ||
                          walk->EditorStatus.startsWith(u"Wybierz") ||
                          walk->EditorStatus.startsWith(u"Opisz"))
                  << variant.Name << ": " << walk->EditorStatus.toStdString();
            if (edited.Saved) {
              EXPECT_FALSE(fresh.ChangesTo(after).empty()) << variant.Name;
            }
          });
    }
  EXPECT_GT(tried, 40);
}

} // namespace WASTRIX_TEST_UNIT
