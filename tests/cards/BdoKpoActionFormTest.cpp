/*
 * Drives the window that withdraws, confirms or rejects one waste transfer card: a test fills its
 * boxes, mass and remarks, calls Save and looks at what came of it. The API talks to a fake
 * register on the fixture's server, so a successful decision is checked twice, by the PUT request
 * it produced and by the card status left in the register. A refused one is checked by its status
 * message and an empty request log. The last test puts a send procedure in the register's place
 * and inspects the data handed to it.
 */
#include "uBdoKpoActionForm.h"

#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoKpoAction : public TBdoWindowFixture {
protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base one has to be called from here.
    TBdoWindowFixture::SetUp();
    Api = std::make_unique<TBdoApi>(CompleteSettings());
  }

  // A card of the fake register: withdrawn by the own company as sender, the
  // others decided by it as receiver.
  TBdoKpo Card(TBdoKpoAction AAction, double AMass = 2.5) {
    const bool sender = AAction == bkaWithdraw;
    TBdoKpo kpo;
    // The id is the one the register gave, so the PUT that carries it finds this card. Status and
    // parties are stored in the register only; the returned record does not set them.
    kpo.KpoId = QString::fromStdString(
        Cards.AddKpo({{"CardStatusCodeName", sender ? "APPROVED" : "CONFIRMATION_GENERATED"},
                      {"CardNumber", "KPO/2026/7"},
                      {"SenderCompanyId", sender ? OwnCompanyId : ReceiverId},
                      {"ReceiverCompanyId", sender ? ReceiverId : OwnCompanyId},
                      {"CarrierCompanyId", CarrierId},
                      {"WasteCodeId", 150101},
                      {"WasteMass", AMass}}));
    kpo.CardNumber = QStringLiteral("KPO/2026/7");
    kpo.WasteCode = QStringLiteral("15 01 01");
    kpo.WasteCodeDescription = QStringLiteral("Opakowania z papieru i tektury");
    kpo.WasteMass = AMass;
    return kpo;
  }

  // Destruction runs in reverse order, so Api goes first, then Cards, and the inherited Server
  // that Cards refers to outlives both.
  TFakeBdoCards Cards{Server};
  std::unique_ptr<TBdoApi> Api;
};

const std::string Kpo = "/api/WasteRegister/WasteTransferCard/v1/Kpo";

} // namespace

TEST_F(BdoKpoAction, EachDecisionIsSentWithItsBody) {
  // Members names only the body members to compare, so others in the request go unchecked. Status
  // is what the register must hold after the save.
  const struct {
    TBdoKpoAction Action;
    std::function<void(TfrmBdoKpoAction&)> Fill;
    std::string Path;
    TFakeJson Members;
    const char* Status;
  } cases[] = {
      {bkaWithdraw,
       [](TfrmBdoKpoAction& f) {
         // Two boxes are ticked to show the joining: the texts of both reasons arrive in the
         // single Remarks member, separated by "; ".
         f.WithdrawCheck(bwrMistake)->setChecked(true);
         f.WithdrawCheck(bwrCancellation)->setChecked(true);
       },
       "/withdrawn",
       {{"Remarks", "Błąd w karcie; Rezygnacja z przekazania"}},
       "WITHDRAWN"},
      {bkaConfirmReceive,
       [](TfrmBdoKpoAction& f) {
         f.FMass->SetValue(2.4);
         f.FRemarks->setText(QStringLiteral("  mniej  "));
       },
       "/assign/receiveconfirmation",
       {{"CorrectedWasteMass", 2.4}, {"Remarks", "mniej"}},
       "RECEIVE_CONFIRMATION"},
      {bkaReject,
       [](TfrmBdoKpoAction& f) {
         f.RejectCheck(brrVehicle)->setChecked(true);
         f.RejectCheck(brrWasteCode)->setChecked(true);
         // The stub stands in for the code picker and must be set before PickRejectCode runs;
         // returning true means a code was chosen.
         f.FWasteCodePick = [](TBdoWasteCode& ACode) {
           ACode = TBdoWasteCode{150102,
                                 QStringLiteral("15 01 02"),
                                 QStringLiteral("Opakowania z tworzyw sztucznych"),
                                 false,
                                 3,
                                 1501,
                                 false};
           return true;
         };
         // ASSERT_TRUE leaves only this lambda, not the test, so after a failed pick the loop
         // still goes on to Save.
         ASSERT_TRUE(f.PickRejectCode());
       },
       "/reject",
       // The correct code goes into the remarks, the one member of the contract's body.
       {{"RejectionReasonWasteCodeId", 150102},
        {"Remarks", "Niezgodny środek transportu; Niezgodny kod odpadu (właściwy kod odpadu: 15 01 02)"}},
       "REJECTED"},
  };
  for (const auto& c : cases) {
    const TBdoKpo kpo = Card(c.Action);
    TfrmBdoKpoAction form(nullptr, Context(), Api.get(), kpo, c.Action);
    EXPECT_EQ(form.TitleText()->text(), KpoActionCaption(c.Action) + QStringLiteral(" - KPO/2026/7"));
    EXPECT_EQ(form.FCardLabel->text(),
              u"KPO/2026/7, 15 01 01 - Opakowania z papieru i tektury, masa 2,5000 Mg");
    c.Fill(form);
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    EXPECT_EQ(form.result(), mrOk);
    // The log is not cleared between cases; one request is still right because each action has its
    // own path suffix.
    const std::vector<TFakeHttpRequest> sent = Server.RequestsTo("PUT", Kpo + c.Path);
    ASSERT_EQ(sent.size(), 1u) << c.Path;
    const TFakeJson body = sent[0].Json();
    EXPECT_EQ(body.value("KpoId", ""), kpo.KpoId.toStdString());
    for (const auto& [name, value] : c.Members.items())
      EXPECT_EQ(body[name], value) << c.Path << " " << name;
    EXPECT_EQ(Cards.Kpo(kpo.KpoId.toStdString()).value("CardStatusCodeName", ""), c.Status);
  }
  // The rejection without a wrong mass sends no mass.
  const TFakeJson reject = Server.RequestsTo("PUT", Kpo + "/reject")[0].Json();
  // A member that is missing, null or 0 passes as no mass. The number is read only when the value
  // is not null.
  EXPECT_TRUE(reject.value("RejectionReasonMass", TFakeJson()).is_null() ||
              reject.value("RejectionReasonMass", 0.0) == 0.0);
}

TEST_F(BdoKpoAction, ADecisionWithoutItsRequiredDataIsRefusedAndNothingIsSent) {
  // The mass 0.00004 is above zero as entered, but at four decimals it becomes 0.0000, so it is
  // refused like an empty one.
  const struct {
    TBdoKpoAction Action;
    std::function<void(TfrmBdoKpoAction&)> Fill;
    const char16_t* Message;
  } cases[] = {
      {bkaWithdraw, [](TfrmBdoKpoAction&) {}, u"Zaznacz powód wycofania karty."},
      {bkaConfirmReceive, [](TfrmBdoKpoAction& f) { f.FMass->SetValue(0.00004); },
       u"Podaj masę przejętych odpadów w megagramach (Mg) - większą od zera."},
      {bkaReject, [](TfrmBdoKpoAction& f) { f.RejectCheck(brrWasteCode)->setChecked(true); },
       u"Wybierz właściwy kod odpadu."},
  };
  TBdoKpo kpo;
  kpo.KpoId = QStringLiteral("6b700000-0000-4000-8000-000000000001");
  kpo.CardNumber = QStringLiteral("KPO/2026/7");
  for (const auto& c : cases) {
    TfrmBdoKpoAction form(nullptr, Context(), Api.get(), kpo, c.Action);
    c.Fill(form);
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), QString::fromUtf16(c.Message));
    EXPECT_TRUE(form.StatusIsError());
  }
  // Checked once after the loop, so it covers the refused saves of all three cases.
  EXPECT_TRUE(Server.Requests().empty());
  // Both throw from the constructor: bkaApprove is an action this window does not take, and a
  // missing API is refused even with a valid action.
  EXPECT_THROW(TfrmBdoKpoAction(nullptr, Context(), Api.get(), kpo, bkaApprove), EArgumentException);
  EXPECT_THROW(TfrmBdoKpoAction(nullptr, Context(), nullptr, kpo, bkaWithdraw), EArgumentNilException);
}

TEST_F(BdoKpoAction, TheReceiptNoteAndTheRejectRuleFollowTheCardAndTheBoxes) {
  TBdoKpo kpo;
  kpo.KpoId = QStringLiteral("6b700000-0000-4000-8000-000000000001");
  kpo.WasteMass = 2.5;
  TfrmBdoKpoAction receive(nullptr, Context(), Api.get(), kpo, bkaConfirmReceive);
  EXPECT_EQ(receive.FMass->Value(), 2.5);
  // The card's own mass needs no note; another one is saved as corrected.
  EXPECT_TRUE(receive.FNote->isHidden()) << receive.FNote->text().toStdString();
  // The comparison with the card's 2.5 is made at four decimals: 2,50004 rounds to 2.5000 and
  // brings no note, while 2,5001 differs in the last kept place and does.
  const struct {
    const char16_t* Typed;
    bool Note;
  } masses[] = {{u"2,4", true}, {u"2,5", false}, {u"2,50004", false}, {u"2,5001", true}, {u"0", true}};
  for (const auto& m : masses) {
    // Selecting everything makes the typed text replace the former value; Commit then turns it
    // into the mass before the note is read.
    receive.FMass->selectAll();
    QTest::keyClicks(receive.FMass, QString::fromUtf16(m.Typed));
    ASSERT_TRUE(receive.FMass->Commit());
    // The window is never shown, so isVisible would be false for any child; isHidden tells whether
    // the note itself was hidden.
    EXPECT_EQ(!receive.FNote->isHidden(), m.Note) << QString::fromUtf16(m.Typed).toStdString();
    EXPECT_EQ(receive.FNote->text(),
              m.Note ? QStringLiteral("Masa inna niż na karcie - BDO zapisze ją jako masę po "
                                      "korekcie przejmującego.")
                     : QString());
  }
  EXPECT_EQ(receive.InitialFocusControl(), receive.FMass);
  kpo.WasteMass = 0;
  TfrmBdoKpoAction municipal(nullptr, Context(), Api.get(), kpo, bkaConfirmReceive);
  EXPECT_EQ(municipal.FNote->text(),
            u"Karta bez masy (odbiór odpadów komunalnych) - podaj masę przejętych odpadów.");
  EXPECT_TRUE(municipal.FCardLabel->text().endsWith(u", karta bez masy"));

  TfrmBdoKpoAction reject(nullptr, Context(), Api.get(), kpo, bkaReject);
  EXPECT_FALSE(reject.FRejectCodeButton->isEnabled());
  EXPECT_FALSE(reject.FMass->isEnabled());
  reject.RejectCheck(brrWasteCode)->setChecked(true);
  reject.RejectCheck(brrMass)->setChecked(true);
  EXPECT_TRUE(reject.FRejectCodeButton->isEnabled());
  EXPECT_TRUE(reject.FMass->isEnabled());
  reject.FWasteCodePick = [](TBdoWasteCode& ACode) {
    ACode = TBdoWasteCode{
        150102, QStringLiteral("15 01 02"), QStringLiteral("Opakowania z tworzyw sztucznych"), false, 3, 1501,
        false};
    return true;
  };
  ASSERT_TRUE(reject.PickRejectCode());
  // Unticking the reason disables the button but leaves the picked code in the label.
  reject.RejectCheck(brrWasteCode)->setChecked(false);
  EXPECT_FALSE(reject.FRejectCodeButton->isEnabled());
  EXPECT_TRUE(reject.FRejectCodeLabel->text().startsWith(u"Właściwy kod odpadu: 15 01 02"));
  EXPECT_TRUE(reject.WithdrawReasons().IsEmpty());

  // With view-only access the window still opens; the save button is disabled and the status gives
  // the reason at once.
  TfrmBdoKpoAction readOnly(nullptr, Context(ViewReceiveAccess()), Api.get(), kpo, bkaWithdraw);
  EXPECT_FALSE(readOnly.FSaveButton->isEnabled());
  EXPECT_EQ(readOnly.StatusText(), ViewReceiveAccess().ReadOnlyReason());
}

TEST_F(BdoKpoAction, ASendProcedureGetsTheDataInsteadOfTheRegister) {
  TBdoKpo kpo;
  kpo.KpoId = QStringLiteral("6b700000-0000-4000-8000-000000000001");
  kpo.WasteMass = 2.5;
  TfrmBdoKpoAction form(nullptr, Context(), Api.get(), kpo, bkaConfirmReceive);
  std::vector<std::pair<TBdoKpoAction, TBdoKpoActionData>> received;
  form.FSendProc = [&](TBdoKpoAction AAction, const TBdoKpoActionData& AData) {
    received.emplace_back(AAction, AData);
    // The data is recorded before the throw, so the refused attempt counts too: the second call
    // finds a size of 2 and returns normally.
    if (received.size() == 1)
      throw EBdoError(QStringLiteral("Odmowa pośrednika."));
  };
  form.FMass->SetValue(1.23456);
  form.FRemarks->setText(QStringLiteral("  z uwagą "));
  // The exception does not leave Save: its message becomes the status text, and the same window
  // can be saved again.
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Odmowa pośrednika.");
  EXPECT_TRUE(form.Save());
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].first, bkaConfirmReceive);
  EXPECT_EQ(received[1].second.CardId, kpo.KpoId);
  // The mass is already rounded here, 1.23456 to 1.2346, but the remarks keep their spaces. On the
  // way to the register they are trimmed later, as "mniej" in the first test shows.
  EXPECT_EQ(received[1].second.Mass, 1.2346);
  EXPECT_EQ(received[1].second.Remarks, u"  z uwagą ");
  EXPECT_TRUE(Server.Requests().empty());
}

} // namespace WASTRIX_TEST_UNIT
