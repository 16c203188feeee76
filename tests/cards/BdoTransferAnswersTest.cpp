// The transfer-card lists of both kinds over every answer the contract allows
// on the routes of their load, their details and their editor: each answer
// ends in the list's normal work, a value shown as not known, or a refusal
// in the operation's words on the status line; never an error window, and
// never a create where the card was edited.

#include "uBdoApi.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoWindowClient.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"

#include <QPushButton>

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";

// A planned card of the own company as the sender, complete for a save.
TFakeJson PlannedCard() {
  return {{"CardStatusCodeName", "PLANNED"},
          {"SenderCompanyId", TBdoWindowFixture::OwnCompanyId},
          {"ReceiverCompanyId", TBdoWindowFixture::ReceiverId},
          {"ReceiverEupId", TBdoWindowFixture::ReceiverEupId},
          {"CarrierCompanyId", TBdoWindowFixture::CarrierId},
          {"SenderName", "Alfa"},
          {"WasteCodeId", 150101},
          {"WasteCode", "15 01 01"},
          {"WasteMass", 2.5},
          {"CommuneId", "1261011"},
          {"Year", 2026},
          {"PlannedTransportTime", "2026-03-12T08:30:00+01:00"}};
}

// What a run of the list's paths left.
struct TRun {
  int Loaded = 0;
  QString Status;
  bool Error = false;
  QString Details;
  bool Edited = false;
};

class BdoTransferAnswers : public TBdoWindowFixture {
protected:
  // The list loaded, its first card focused and opened in the editor, which
  // saves it as it stands.
  template <typename TList, typename TForm, typename TClient>
  TRun Walk(const std::function<TClient*(TBdoWindowClient&)>& AClient) {
    TList list(nullptr, Context(), Today, true);
    auto& core = list.Core();
    TRun run;
    run.Loaded = static_cast<int>(core.Items().size());
    run.Details = core.DetailsLabel()->text();
    core.Editor = [&](auto& ACard, auto AMode) {
      run.Edited = true;
      TForm form(nullptr, Context(), AClient(core.Client()), ACard, AMode);
      return form.Save();
    };
    if (run.Loaded > 0 && core.Buttons().Open->isEnabled())
      core.Buttons().Open->click();
    run.Status = list.StatusText();
    run.Error = list.StatusIsError();
    return run;
  }

  TFakeBdoCards Cards{Server};
};

} // namespace

TEST_F(BdoTransferAnswers, EveryAnswerOfTheLoadDetailsAndEditorRoutesEndsInWorkNotKnownOrARefusal) {
  TFakeJson kpok = PlannedCard();
  kpok["CardSubtype"] = "RECEIVE";
  kpok.erase("WasteMass");
  const std::string kpoId = Cards.AddKpo(PlannedCard());
  const std::string kpokId = Municipal.AddKpok(kpok);
  const auto kpoWalk = [this] {
    return Walk<TfrmBdoKpoList, TfrmBdoKpo, TBdoApi>(
        [](TBdoWindowClient& AClient) { return &AClient.Api(); });
  };
  const auto kpokWalk = [this] {
    return Walk<TfrmBdoKpokList, TfrmBdoKpok, TBdoMunicipalApi>(
        [](TBdoWindowClient& AClient) { return &AClient.Municipal(); });
  };
  const std::string receive = KpokSubtypePath(bksReceive).toStdString();
  const struct {
    const char* Name;
    std::string Method, Path;
    std::string Api, Subtype, IdName, Id;
    std::function<TRun()> Walk;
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
      const TRun run = r.Walk();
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
      } else if (!variant.OffContract && !variant.ListShape) {
        if ((variant.Kind == TFakeVariantKind::Page && variant.Items != TFakeSlot::Keep) ||
            variant.Member() == "Items") {
          // A page the contract lets carry no cards: a list of none.
          EXPECT_EQ(run.Loaded, 0);
          EXPECT_TRUE(run.Status.startsWith(u"Kart: 0 (")) << run.Status.toStdString();
        } else {
          // Normal work: the card listed, read and saved as an update.
          EXPECT_EQ(run.Loaded, 1) << run.Status.toStdString();
          EXPECT_TRUE(run.Edited) << run.Status.toStdString();
        }
      }
    });
  }
  EXPECT_GT(tried, 20);
}

} // namespace WASTRIX_TEST_UNIT
