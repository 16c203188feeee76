// The transfer-card lists of both kinds over every answer the contract allows
// on the routes of their load, their details and their editor. Each answer
// ends in a value shown as not known or a refusal in the operation's words
// on the status line, never an error window or a create where the card was
// edited; and the register's state judges the editor: a card opened and
// saved with nothing touched leaves the register as it was, and a card with
// one field changed changes that member alone.

#include "uBdoApi.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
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
  const struct {
    const char* Name;
    std::string Method, Path;
    std::string Api, Subtype, IdName, Id;
    std::function<TRun(bool, std::vector<std::string>&)> Walk;
  } routes[] = {
      {"KPO search", "POST", KpoApi + "/sender/search", KpoApi, "", "KpoId", kpoId, kpoWalk},
      {"KPO card", "GET", KpoApi + "/planned/card", KpoApi, "", "KpoId", kpoId, kpoWalk},
      {"KPOK search", "POST", KpokApi + "/sender/search", KpokApi, receive, "KpokId", kpokId, kpokWalk},
      {"KPOK card", "GET", KpokApi + "/planned/card", KpokApi, receive, "KpokId", kpokId, kpokWalk},
      {"KPOK commune", "GET", "/api/WasteRegister/v1/Search/getterytcommunebyid", KpokApi, receive, "KpokId",
       kpokId, kpokWalk},
  };
  int tried = 0;
  for (const auto& r : routes) {
    tried += FakeForEachVariant(Server, r.Name, r.Method, r.Path, [&](const TFakeAnswerVariant& variant) {
      TestKit::TModalScript script; // no error window may open
      const TFakeRegisterState before = State();
      std::vector<std::string> changed;
      const TRun run = r.Walk(false, changed);
      const TFakeRegisterState untouched = State();
      // Saved with nothing touched: the register is as it was.
      EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(untouched)), "")
          << variant.Name << ": " << run.Status.toStdString();
      // One field changed: that member alone.
      const TRun edited = r.Walk(true, changed);
      const TFakeRegisterState after = State();
      EXPECT_EQ(TFakeRegisterState::Describe(untouched.ChangesTo(after, changed)), "")
          << variant.Name << ": " << edited.Status.toStdString();
      if (edited.Saved) {
        EXPECT_FALSE(untouched.ChangesTo(after).empty()) << variant.Name;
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
        EXPECT_TRUE(run.Loaded == 1 || incomplete) << run.Loaded << " cards, " << run.Status.toStdString();
      } else if (!variant.OffContract) {
        // Normal work: the card listed, read and saved as an update.
        EXPECT_EQ(run.Loaded, 1) << run.Status.toStdString();
        EXPECT_TRUE(run.Edited) << run.Status.toStdString();
      }
    });
  }
  EXPECT_GT(tried, 20);
}

} // namespace WASTRIX_TEST_UNIT
