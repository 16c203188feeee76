// Values a read of the register left null, in the editors: a flag is shown as
// not known (a partly checked box) and goes back only once the user sets it,
// the text beside it is never cleared for it, and a card mass is shown as not
// known, asked for where the step needs one and never sent untyped. The two
// revisions check an "ex" code alike.

#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKpoActionForm.h"
#include "uBdoKpoForm.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoQuestions.h"
#include "uBdoTransport.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoState.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"
#include "uSampleFullCards.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";
const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KeokApi = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";

// Every member of that name (ignoring case, at any depth) made null.
void MakeNull(TFakeJson& AValue, const std::string& AName) {
  if (AValue.is_object()) {
    for (auto& [name, value] : AValue.items())
      if (FakeLower(name) == FakeLower(AName))
        value = nullptr;
      else
        MakeNull(value, AName);
  } else if (AValue.is_array()) {
    for (TFakeJson& item : AValue)
      MakeNull(item, AName);
  }
}

// An editor opened on a read, with the box of the flag and its save.
struct TOpened {
  std::shared_ptr<TAppCodeForm> Form;
  QCheckBox* Box = nullptr;
  QPushButton* Save = nullptr;
};

class BdoNotKnown : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Api = std::make_unique<TBdoApi>(CompleteSettings(),
                                    std::make_shared<TBdoHttpTransport>(TBdoHttpTimeouts{2000, 1}));
    Local = std::make_unique<TBdoMunicipalApi>(Api.get());
  }

  TFakeRegisterState State() const { return TFakeRegisterState::Take(&Cards, &Municipal); }

  TFakeJson LastBody(const std::string& AMethod, const std::string& APath) const {
    const std::vector<TFakeHttpRequest> requests = Server.RequestsTo(AMethod, APath);
    return requests.empty() ? TFakeJson() : requests.back().Json();
  }

  TOpened OpenKpo(const std::string& AId, TBdoKpoFormMode AMode, TBdoCardStatus AStatus,
                  const std::function<QCheckBox*(TfrmBdoKpo&)>& ABox = {}) {
    const TBdoKpo kpo = Api->GetKpo(QString::fromStdString(AId), AStatus, bcrSender);
    auto form = std::make_shared<TfrmBdoKpo>(nullptr, Context(), Api.get(), kpo, AMode);
    return {form, ABox ? ABox(*form) : nullptr, form->FSaveButton};
  }

  TFakeBdoCards Cards{Server};
  std::unique_ptr<TBdoApi> Api;
  std::unique_ptr<TBdoMunicipalApi> Local;
};

} // namespace

TEST_F(BdoNotKnown, AFlagReadNullIsShownNotKnownAndGoesBackOnlyOnceTheUserSetsIt) {
  TFakeJson kpok = FullSenderKpo("PLANNED");
  kpok["CardSubtype"] = "RECEIVE";
  kpok.erase("WasteMass");
  const std::string kpokId = Municipal.AddKpok(kpok);
  const std::string keoId = AddFullKeo(Cards);
  const std::string keokId = AddFullKeok(Municipal);
  AddFullKeoGenerated(*Api, keoId, true);

  // A new card of the status, opened in the mode, with the box `ABox` picks.
  const auto kpoCase = [this](const char* AStatus, TBdoCardStatus AStatusValue, TBdoKpoFormMode AMode,
                              std::function<QCheckBox*(TfrmBdoKpo&)> ABox) {
    return [this, AStatus, AStatusValue, AMode, ABox] {
      TFakeJson card = FullSenderKpo(AStatus);
      // An approved card's update names its real start: this one has it.
      if (AStatusValue == bcsApproved)
        card["RealTransportTime"] = "2026-03-12T09:15:00.000+01:00";
      return OpenKpo(Cards.AddKpo(card), AMode, AStatusValue, ABox);
    };
  };
  const auto generating = [](TfrmBdoKpo& f) { return f.FGenerating; };
  const auto extended = [](TfrmBdoKpo& f) { return f.FDescriptions.Extended; };
  const auto reclassified = [](TfrmBdoKpo& f) { return f.FDescriptions.Reclassification; };
  const auto keoCard = [this, keoId](std::function<QCheckBox*(TfrmBdoKeoCard&)> ABox) {
    return [this, keoId, ABox] {
      const TBdoKeo keo = Api->GetKeo(QString::fromStdString(keoId));
      auto form = std::make_shared<TfrmBdoKeoCard>(nullptr, Context(), Api.get(), keo);
      QTest::keyClicks(form->FInstallation, QStringLiteral("Linia 2"));
      return TOpened{form, ABox(*form), form->FSaveButton};
    };
  };
  const auto keokCard = [this, keokId](std::function<QCheckBox*(TfrmBdoKeokCard&)> ABox) {
    return [this, keokId, ABox] {
      const TBdoKeok keok = Local->GetKeok(QString::fromStdString(keokId));
      auto form = std::make_shared<TfrmBdoKeokCard>(nullptr, Context(), Local.get(), keok);
      return TOpened{form, ABox(*form), form->FSaveButton};
    };
  };
  const struct {
    const char* Name;
    std::string Read; // method and path of the read the flag comes null in
    std::string ReadMethod;
    std::string Flag;
    std::string Update;
    std::function<TOpened()> Open;
    // The texts beside the flag, as the register keeps them.
    std::vector<std::pair<std::string, std::string>> Texts;
    // What the save itself changes (a status, a time the step sets).
    std::vector<std::string> Allowed = {};
    // What else the user gives once the flag is set.
    std::function<void(const TOpened&)> Give = {};
    // Another read that carries the flag, made null alike.
    std::string AlsoRead = {};
  } cases[] = {
      {"KPO place of generation",
       KpoApi + "/planned/card",
       "GET",
       "IsWasteGenerating",
       KpoApi + "/update/plannedcard",
       kpoCase("PLANNED", bcsPlanned, kfmPlanned, generating),
       {{"WasteGeneratedTerytPk", "1261011"}, {"WasteGeneratingAdditionalInfo", "Budowa drogi"}}},
      {"KPO approved place of generation",
       KpoApi + "/approved/card",
       "GET",
       "IsWasteGenerating",
       KpoApi + "/update/approvedcard",
       kpoCase("APPROVED", bcsApproved, kfmApproved, generating),
       {{"WasteGeneratedTerytPk", "1261011"}, {"WasteGeneratingAdditionalInfo", "Budowa drogi"}}},
      {"KPO revision ex code",
       KpoApi + "/rejected/card",
       "GET",
       "WasteCodeExtended",
       KpoApi + "/revise",
       kpoCase("REJECTED", bcsRejected, kfmRevise, extended),
       {{"WasteCodeExtendedDescription", "Folia z opakowań"}},
       {".CardStatusCodeName", ".CardStatus"}},
      {"KPO ex code",
       KpoApi + "/planned/card",
       "GET",
       "WasteCodeExtended",
       KpoApi + "/update/plannedcard",
       kpoCase("PLANNED", bcsPlanned, kfmPlanned, extended),
       {{"WasteCodeExtendedDescription", "Folia z opakowań"}}},
      {"KPO changed status",
       KpoApi + "/planned/card",
       "GET",
       "HazardousWasteReclassification",
       KpoApi + "/update/plannedcard",
       kpoCase("PLANNED", bcsPlanned, kfmPlanned, reclassified),
       {{"HazardousWasteReclassificationDescription", "Po badaniu"}}},
      {"KPOK ex code",
       KpokApi + "/planned/card",
       "GET",
       "WasteCodeExtended",
       KpokApi + "/update/planned" + KpokSubtypePath(bksReceive).toStdString() + "card",
       [this, kpokId] {
         const TBdoKpok card = Local->GetKpok(QString::fromStdString(kpokId), bcsPlanned, bcrSender);
         auto form = std::make_shared<TfrmBdoKpok>(nullptr, Context(), Local.get(), card, kkmPlanned);
         return TOpened{form, form->FDescriptions.Extended, form->FSaveButton};
       },
       {{"WasteCodeExtendedDescription", "Folia z opakowań"}}},
      {"KEO ex code",
       KeoApi + "/card",
       "GET",
       "WasteCodeExtended",
       KeoApi + "/update",
       keoCard([](TfrmBdoKeoCard& f) { return f.FExtended; }),
       {{"WasteCodeExtendedDescription", "Folia z opakowań"}}},
      {"KEO salvage",
       KeoApi + "/card",
       "GET",
       "IsSalvage",
       KeoApi + "/update",
       keoCard([](TfrmBdoKeoCard& f) { return f.ActivityCheck(bkeSalvage); }),
       {}},
      {"KEOK changed status",
       KeokApi,
       "GET",
       "HazardousWasteReclassification",
       KeokApi,
       keokCard([](TfrmBdoKeokCard& f) { return f.FDescriptions.Reclassification; }),
       {{"HazardousWasteReclassificationDescription", "Po badaniu"}}},
      {"KEOK neutralisation",
       KeokApi,
       "GET",
       "IsNeutralization",
       KeokApi,
       keokCard([](TfrmBdoKeokCard& f) { return f.ActivityCheck(bkkNeutralization); }),
       {}},
      {"KEO waste from services",
       KeoApi + "/KeoGenerated/search",
       "POST",
       "WasteFromServices",
       KeoApi + "/KeoGenerated/update",
       [this, keoId] {
         const TBdoKeo keo = Api->GetKeo(QString::fromStdString(keoId));
         const TBdoList<TBdoKeoGenerated> entries = Api->KeoGenerated(QString::fromStdString(keoId));
         auto form = std::make_shared<TfrmBdoKeoEntry>(nullptr, Context(), Api.get(), keo, kemGenerated,
                                                       entries.Items.value(0));
         return TOpened{form, form->FServices, form->FSaveButton};
       },
       // The entry lists carry no commune; the entry's read by id does, and
       // the commune goes back as it read.
       {{"CommuneId", "1261011"}},
       {},
       [](const TOpened& AOpened) {
         QLineEdit* commune = static_cast<TfrmBdoKeoEntry*>(AOpened.Form.get())->FCommune;
         if (commune->text().isEmpty())
           QTest::keyClicks(commune, QStringLiteral("1261011"));
       },
       KeoApi + "/KeoGenerated/card"},
  };
  for (TFakeUpdateMode mode : FakeUpdateModes)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " (" + FakeUpdateModeName(mode) + ")");
      Server.SetUpdateMode(mode);
      TestKit::TModalScript script; // no error window may open
      const std::string flag = c.Flag;
      const auto makeNull = [flag](TFakeHttpAnswer& AAnswer) {
        TFakeJson body = TFakeJson::parse(AAnswer.Body);
        MakeNull(body, flag);
        AAnswer.Body = body.dump();
      };
      Server.VaryAnswers(c.ReadMethod, c.Read, makeNull);
      if (!c.AlsoRead.empty())
        Server.VaryAnswers("GET", c.AlsoRead, makeNull);
      Server.ClearRequests();
      TFakeRegisterState before;
      {
        const TOpened opened = c.Open();
        before = State();
        ASSERT_TRUE(opened.Box);
        // Not known: partly checked.
        EXPECT_EQ(opened.Box->checkState(), Qt::PartiallyChecked);
        opened.Save->click();
        EXPECT_EQ(opened.Form->result(), mrOk) << opened.Form->StatusText().toStdString();
      }
      // Saved untouched: the flag is not sent, its texts go back as read, and
      // the register keeps what it held (a card name the user gave aside), or,
      // clearing what an update leaves out, loses the flag no read carried.
      const TFakeJson body = LastBody("PUT", c.Update);
      ASSERT_TRUE(body.is_object()) << "no update";
      EXPECT_FALSE(body.contains(c.Flag)) << body.dump();
      for (const auto& [member, text] : c.Texts)
        EXPECT_EQ(FakeStr(body, member.c_str()), text) << body.dump();
      std::vector<std::string> allowed = c.Allowed;
      allowed.push_back(".InstallationName");
      if (mode == TFakeUpdateMode::ClearsWhatItLeavesOut)
        allowed.push_back("." + c.Flag);
      EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(State(), allowed)), "");

      // Set by the user: sent.
      Server.ClearRequests();
      {
        const TOpened opened = c.Open();
        opened.Box->click();
        EXPECT_EQ(opened.Box->checkState(), Qt::Checked);
        if (c.Give)
          c.Give(opened);
        opened.Save->click();
        EXPECT_EQ(opened.Form->result(), mrOk) << opened.Form->StatusText().toStdString();
      }
      const TFakeJson set = LastBody("PUT", c.Update);
      ASSERT_TRUE(set.is_object()) << "no update";
      EXPECT_EQ(set.value(c.Flag, TFakeJson()), TFakeJson(true)) << set.dump();
      Server.StopVarying();
      EXPECT_EQ(script.Unexpected(), 0);
    }
}

TEST_F(BdoNotKnown, ACardMassTheRegisterDidNotSendIsAskedForAndSentOnlyTyped) {
  TFakeJson card = FullSenderKpo("PLANNED");
  card.erase("WasteMass");
  const std::string id = Cards.AddKpo(card);
  {
    TOpened opened = OpenKpo(id, kfmPlanned, bcsPlanned);
    auto* form = static_cast<TfrmBdoKpo*>(opened.Form.get());
    // Not known, not 0.
    EXPECT_FALSE(form->FMass->HasValue());
    EXPECT_TRUE(form->FMass->placeholderText().startsWith(u"nieznana"))
        << form->FMass->placeholderText().toStdString();
    opened.Save->click();
    EXPECT_EQ(form->StatusText(), u"Podaj masę odpadów w megagramach (Mg) - większą od zera.");
    EXPECT_EQ(Server.CountOf("PUT", KpoApi + "/update/plannedcard"), 0);
    QTest::keyClicks(form->FMass, QStringLiteral("3,25"));
    opened.Save->click();
    EXPECT_EQ(form->result(), mrOk) << form->StatusText().toStdString();
  }
  EXPECT_EQ(LastBody("PUT", KpoApi + "/update/plannedcard").value("WasteMass", TFakeJson()), TFakeJson(3.25));

  // The receipt of a card without its mass: asked for, not filled with 0,
  // and not called a municipal card without a mass.
  const std::string received = Cards.AddKpo({{"CardStatusCodeName", "CONFIRMATION_GENERATED"},
                                             {"CardNumber", "KPO/2026/8"},
                                             {"SenderCompanyId", ReceiverId},
                                             {"ReceiverCompanyId", OwnCompanyId},
                                             {"CarrierCompanyId", CarrierId},
                                             {"WasteCodeId", 150101}});
  const TBdoKpo kpo = Api->GetKpo(QString::fromStdString(received), bcsConfirmationGenerated, bcrReceiver);
  TfrmBdoKpoAction action(nullptr, Context(), Api.get(), kpo, bkaConfirmReceive);
  EXPECT_FALSE(action.FMass->HasValue());
  EXPECT_TRUE(action.FCardLabel->text().contains(u"masa nieznana - BDO jej nie podało"))
      << action.FCardLabel->text().toStdString();
  EXPECT_EQ(action.FNote->text(), u"BDO nie podało masy karty - podaj masę przejętych odpadów.");
  Server.ClearRequests();
  action.FSaveButton->click();
  EXPECT_EQ(action.StatusText(), ValidateConfirmReceive(0).Message);
  EXPECT_EQ(Server.CountOf("PUT", KpoApi + "/assign/receiveconfirmation"), 0);
}

// The card list says so too: its details line and its approval question
// call a mass the card's read did not carry not known, never "0,0000 Mg".
TEST_F(BdoNotKnown, TheCardListCallsAMassTheReadDidNotCarryNotKnown) {
  TFakeJson card = FullSenderKpo("PLANNED");
  card.erase("WasteMass");
  const std::string id = Cards.AddKpo(card);
  QStringList asked;
  TfrmBdoKpoList list(nullptr, Context(), Today, true);
  auto& core = list.Core();
  core.Confirm = BdoFixedConfirm(false, &asked);
  ASSERT_EQ(core.Items().size(), 1) << list.StatusText().toStdString();
  ASSERT_TRUE(core.SelectCard(QString::fromStdString(id)));
  const QString details = core.DetailsLabel()->text();
  EXPECT_TRUE(details.contains(u": masa nieznana - BDO jej nie podało")) << details.toStdString();
  EXPECT_FALSE(details.contains(u"0,0000")) << details.toStdString();
  core.ActionButton(bkaApprove)->click();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].endsWith(u"(masa nieznana - BDO jej nie podało, kod 15 01 01)."))
      << asked[0].toStdString();
  EXPECT_EQ(Server.CountOf("PUT", KpoApi + "/approve"), 0);
}

// The municipal card list tells its subtypes apart: the receiver gives the
// mass of a receive card, while a transfer card's mass is on the card, so
// one its read did not carry is not known.
TEST_F(BdoNotKnown, TheKpokListCallsATransferCardsMassTheReadDidNotCarryNotKnown) {
  const struct {
    const char* Subtype;
    const char* Details;
    const char* Question;
  } cases[] = {
      {"RECEIVE", ": masa - podaje przejmujący", "(masę poda przejmujący, kod 15 01 01)."},
      {"TRANSFER", ": masa nieznana - BDO jej nie podało",
       "(masa nieznana - BDO jej nie podało, kod 15 01 01)."},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    TFakeJson card = FullSenderKpo("PLANNED");
    card["CardSubtype"] = c.Subtype;
    card.erase("WasteMass");
    ids.push_back(Municipal.AddKpok(card));
  }
  QStringList asked;
  TfrmBdoKpokList list(nullptr, Context(), Today, true);
  auto& core = list.Core();
  core.Confirm = BdoFixedConfirm(false, &asked);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].Subtype);
    if (i > 0)
      QTest::keyClick(list.FSubtype, Qt::Key_Down);
    ASSERT_EQ(core.Items().size(), 1) << list.StatusText().toStdString();
    ASSERT_TRUE(core.SelectCard(QString::fromStdString(ids[i])));
    const QString details = core.DetailsLabel()->text();
    EXPECT_TRUE(details.contains(QString::fromUtf8(cases[i].Details))) << details.toStdString();
    EXPECT_FALSE(details.contains(u"0,0000")) << details.toStdString();
    core.ActionButton(bkaApprove)->click();
    ASSERT_EQ(asked.size(), static_cast<qsizetype>(i + 1));
    EXPECT_TRUE(asked.last().endsWith(QString::fromUtf8(cases[i].Question))) << asked.last().toStdString();
  }
  EXPECT_EQ(Server.CountOf("PUT", KpokApi + "/approve/card"), 0);
}

// So does the receipt of a municipal card: a receive card without a mass is
// one whose mass the receiver gives, a transfer card's is not known.
TEST_F(BdoNotKnown, TheReceiptOfAMunicipalCardTellsAMassToGiveFromOneNotSent) {
  const struct {
    const char* Subtype;
    const char* Line;
    const char* Note;
    bool NotKnown; // the edit is empty rather than 0
  } cases[] = {
      {"RECEIVE", ", karta bez masy",
       "Karta bez masy (odbiór odpadów komunalnych) - podaj masę przejętych odpadów.", false},
      {"TRANSFER", ", masa nieznana - BDO jej nie podało",
       "BDO nie podało masy karty - podaj masę przejętych odpadów.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Subtype);
    TFakeJson card = FullSenderKpo("CONFIRMATION_GENERATED");
    card["CardSubtype"] = c.Subtype;
    card["SenderCompanyId"] = ReceiverId;
    card["ReceiverCompanyId"] = OwnCompanyId;
    card.erase("WasteMass");
    const std::string id = Municipal.AddKpok(card);
    const TBdoKpok kpok = Local->GetKpok(QString::fromStdString(id), bcsConfirmationGenerated, bcrReceiver);
    TfrmBdoKpoAction action(nullptr, Context(), Api.get(), KpokToKpo(kpok), bkaConfirmReceive);
    EXPECT_EQ(action.FMass->HasValue(), !c.NotKnown);
    EXPECT_EQ(action.FMass->Value(), 0.0);
    EXPECT_TRUE(action.FCardLabel->text().endsWith(QString::fromUtf8(c.Line)))
        << action.FCardLabel->text().toStdString();
    EXPECT_EQ(action.FNote->text().toStdString(), c.Note);
  }
}

TEST_F(BdoNotKnown, BothRevisionsRefuseAnExCodeWithoutItsDescription) {
  TFakeJson kpo = FullSenderKpo("REJECTED");
  kpo["WasteCodeExtended"] = false;
  kpo.erase("WasteCodeExtendedDescription");
  TFakeJson kpok = kpo;
  kpok["CardSubtype"] = "TRANSFER";
  const std::string kpoId = Cards.AddKpo(kpo);
  const std::string kpokId = Municipal.AddKpok(kpok);
  const QString text = QStringLiteral("Opisz rodzaj odpadu dla kodu „ex”.");
  {
    TfrmBdoKpo form(nullptr, Context(), Api.get(),
                    Api->GetKpo(QString::fromStdString(kpoId), bcsRejected, bcrSender), kfmRevise);
    form.FDescriptions.Extended->click();
    form.FSaveButton->click();
    EXPECT_EQ(form.StatusText(), text);
  }
  {
    TfrmBdoKpok form(nullptr, Context(), Local.get(),
                     Local->GetKpok(QString::fromStdString(kpokId), bcsRejected, bcrSender), kkmRevise);
    form.FDescriptions.Extended->click();
    form.FSaveButton->click();
    EXPECT_EQ(form.StatusText(), text);
  }
  // The client holds to the same check.
  TBdoKpo card = Api->GetKpo(QString::fromStdString(kpoId), bcsRejected, bcrSender);
  card.WasteCodeExtended = true;
  try {
    Api->ReviseKpo(card);
    ADD_FAILURE() << "a revision of an ex code without its description was sent";
  } catch (const EBdoError& error) {
    EXPECT_EQ(error.Message(), text);
  }
  EXPECT_EQ(Server.CountOf("PUT", KpoApi + "/revise"), 0);
  EXPECT_EQ(Server.CountOf("PUT", KpokApi + "/revise"), 0);
}

} // namespace WASTRIX_TEST_UNIT
