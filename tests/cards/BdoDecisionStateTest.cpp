// The decision dialog over every answer the contract allows on the read it
// opens on, judged by the register's state under both ways a register may
// apply an update: a decision taken with only what the user must give
// changes only what the step itself changes (the status, its time, the
// receiver's mass and remarks), and one refused leaves the register as it
// was. A decision's body names every member of its schema, so a register
// that clears what a body leaves out loses nothing either. A mass the read
// did not carry is asked for, never 0.

#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoKpoActionForm.h"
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

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";

class BdoDecisionState : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Api = std::make_unique<TBdoApi>(CompleteSettings());
  }

  TFakeRegisterState State() const { return TFakeRegisterState::Take(&Cards); }

  TFakeBdoCards Cards{Server};
  std::unique_ptr<TBdoApi> Api;
};

} // namespace

TEST_F(BdoDecisionState, EveryReadOfTheDecidedCardEndsInTheStepsOwnChangesOrNone) {
  const struct {
    const char* Name;
    TBdoKpoAction Action;
    const char* Status;
    TBdoCardStatus StatusValue;
    TBdoCardRole Role;
    std::string Read;
    // What the user gives; the members it changes beside the step's own.
    std::function<void(TfrmBdoKpoAction&)> Give;
  } cases[] = {
      {"receipt", bkaConfirmReceive, "CONFIRMATION_GENERATED", bcsConfirmationGenerated, bcrReceiver,
       KpoApi + "/confirmationgenerated/card", [](TfrmBdoKpoAction&) {}},
      {"withdrawal", bkaWithdraw, "APPROVED", bcsApproved, bcrSender, KpoApi + "/approved/card",
       [](TfrmBdoKpoAction& f) { f.WithdrawCheck(bwrMistake)->click(); }},
      {"rejection", bkaReject, "CONFIRMATION_GENERATED", bcsConfirmationGenerated, bcrReceiver,
       KpoApi + "/confirmationgenerated/card",
       [](TfrmBdoKpoAction& f) { f.RejectCheck(brrVehicle)->click(); }},
  };
  // What the steps themselves change.
  const std::vector<std::string> steps = {".CardStatusCodeName", ".CardStatus", ".ReceiveConfirmationTime",
                                          ".CorrectedWasteMass", ".Remarks"};
  for (TFakeUpdateMode mode : FakeUpdateModes)
    for (const auto& c : cases) {
      FakeForEachVariant(Server, mode, c.Name, "GET", c.Read, [&](const TFakeAnswerVariant& variant) {
        TestKit::TModalScript script; // no error window may open
        TFakeJson stored = FullSenderKpo(c.Status);
        if (c.Role == bcrReceiver) {
          stored["SenderCompanyId"] = ReceiverId;
          stored["ReceiverCompanyId"] = OwnCompanyId;
        }
        const std::string id = Cards.AddKpo(stored);
        TBdoKpo kpo;
        try {
          kpo = Api->GetKpo(QString::fromStdString(id), c.StatusValue, c.Role);
        } catch (const EBdoError&) {
          return; // a read refused in its words opens no dialog
        }
        const TFakeRegisterState before = State();
        TfrmBdoKpoAction form(nullptr, Context(), Api.get(), kpo, c.Action);
        const bool massKnown = !variant.Clears("WasteMass");
        if (c.Action == bkaConfirmReceive) {
          // The mass the register sent, or none to be asked for.
          EXPECT_EQ(form.FMass->HasValue(), massKnown) << variant.Name;
          if (!massKnown) {
            EXPECT_EQ(form.FNote->text(), u"BDO nie podało masy karty - podaj masę przejętych odpadów.");
          }
        }
        c.Give(form);
        form.FSaveButton->click();
        const TFakeRegisterState after = State();
        if (form.result() == mrOk) {
          EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(after, steps)), "") << variant.Name;
          if (c.Action == bkaConfirmReceive) {
            EXPECT_EQ(Cards.Kpo(id).value("CorrectedWasteMass", TFakeJson()), TFakeJson(2.5)) << variant.Name;
          }
        } else {
          EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(after)), "") << variant.Name;
          EXPECT_TRUE(form.StatusIsError());
          EXPECT_FALSE(massKnown && c.Action == bkaConfirmReceive)
              << variant.Name << ": " << form.StatusText().toStdString();
        }
        EXPECT_EQ(script.Unexpected(), 0);
      });
    }
}

} // namespace WASTRIX_TEST_UNIT
