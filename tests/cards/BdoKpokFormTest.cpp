/*
 * Exercises the municipal card form in its modes and checks which fields can be changed, which
 * input a save refuses and what is sent to the server. The form talks through a real API client to
 * the fake server, so a test can look at the form, at the request body and at the register in
 * turn. Cards come either fresh and ready to plan, or stored in the register with a local copy
 * that carries the same id. A refused save leaves the form usable: two tests correct the mass and
 * save the same form again.
 */
#include "uBdoKpokForm.h"

#include "uAppEditors.h"
#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoTransport.h"
#include "uBdoWindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";

class BdoKpokForm : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    // Client is built on a raw pointer to Api, so Api has to exist first.
    Api = std::make_unique<TBdoApi>(CompleteSettings(),
                                    std::make_shared<TBdoHttpTransport>(TBdoHttpTimeouts{2000, 1}));
    Client = std::make_unique<TBdoMunicipalApi>(Api.get());
  }

  // Each subtype is planned at its own address, so finding a request here also proves that the
  // form chose the right subtype.
  static std::string PlanPath(TBdoKpokSubtype ASubtype) {
    return KpokApi + "/create/planned" + KpokSubtypePath(ASubtype).toStdString() + "card";
  }

  // A card ready to be planned: parties, commune, code, mass, time, means.
  static TBdoKpok Ready(TBdoKpokSubtype ASubtype) {
    TBdoKpok kpok = NewKpok(ASubtype, bcrSender);
    kpok.ReceiverCompanyId = Q(ReceiverId);
    kpok.ReceiverEupId = Q(ReceiverEupId);
    kpok.ReceiverName = QStringLiteral("Odzysk Recykling S.A. - Sortownia");
    kpok.CarrierCompanyId = Q(CarrierId);
    kpok.CarrierName = QStringLiteral("Odzysk Transport");
    kpok.CommuneId = QStringLiteral("1261011");
    kpok.CommuneName = QStringLiteral("Kraków");
    kpok.WasteCodeId = 200301;
    kpok.WasteCode = QStringLiteral("20 03 01");
    kpok.WasteCodeDescription = QStringLiteral("Niesegregowane odpady komunalne");
    // Only a transfer card starts with a mass. A receive card is planned without one, and the zero
    // here is what the correction test later has to replace.
    kpok.WasteMass = ASubtype == bksTransfer ? 2.5 : 0;
    kpok.PlannedTransportTime = QDateTime(QDate(2026, 3, 12), QTime(8, 30), Qt::LocalTime);
    kpok.TransportKinds = {btkRoad};
    return kpok;
  }

  // A card of the fake register in a status, the own company in the role.
  TBdoKpok Stored(const char* AStatus, TBdoCardRole ARole, TBdoKpokSubtype ASubtype) {
    // The card is written twice, to the register and to the local copy, and the two must agree on
    // id, number and parties for a save to find its card. AStatus goes to the register only; the
    // form learns the stage from the mode it is opened in.
    TBdoKpok kpok = Ready(ASubtype);
    kpok.KpokId = QString::fromStdString(
        Municipal.AddKpok({{"CardStatusCodeName", AStatus},
                           {"CardSubtype", KpokSubtypeCode(ASubtype).toStdString()},
                           {"CardNumber", "KPOK/2026/1"},
                           {"SenderCompanyId", ARole == bcrSender ? OwnCompanyId : ReceiverId},
                           {"ReceiverCompanyId", ARole == bcrReceiver ? OwnCompanyId : ReceiverId},
                           {"ReceiverEupId", ReceiverEupId},
                           {"CarrierCompanyId", ARole == bcrCarrier ? OwnCompanyId : CarrierId},
                           {"WasteCodeId", 200301},
                           {"PlannedTransportTime", "2026-03-12T08:30:00.000+01:00"}}));
    kpok.CardNumber = QStringLiteral("KPOK/2026/1");
    kpok.Role = ARole;
    if (ARole == bcrCarrier)
      kpok.CarrierCompanyId = Q(OwnCompanyId);
    return kpok;
  }

  // Takes the latest request because a test may send several to one path, as the transport
  // confirmation does in its two rounds. Without any request it returns a default value, since
  // back() must not be called on an empty vector.
  TFakeJson LastBody(const std::string& AMethod, const std::string& APath) const {
    const std::vector<TFakeHttpRequest> requests = Server.RequestsTo(AMethod, APath);
    return requests.empty() ? TFakeJson() : requests.back().Json();
  }

  // Declared before Client so that it is destroyed after it, as Client keeps a pointer to it.
  std::unique_ptr<TBdoApi> Api;
  std::unique_ptr<TBdoMunicipalApi> Client;
};

// A control can be locked in two ways, disabled or read-only, and a read-only one may still report
// itself enabled, so both are asked.
bool Editable(const QWidget* AControl) { return AControl->isEnabled() && !IsBdoReadOnly(AControl); }

} // namespace

TEST_F(BdoKpokForm, EachModeShowsAndLetsChangeItsOwnFields) {
  // "1" changeable, "r" shown fixed, "-" hidden. Columns: receiver and carrier
  // buttons, commune button, area, code button, mass, planned, real, end,
  // vehicle, info, send button.
  const struct {
    // For example "r11 11r1- 1 1 1" reads: partner buttons fixed, commune and area open; code and
    // mass open, planned time fixed, real time open, end time hidden; vehicle, info and send
    // button open. A null Status means a fresh card that is not in the register. Tab is the page
    // the form opens on, 1 for the two carrier modes.
    TBdoKpokFormMode Mode;
    TBdoKpokSubtype Subtype;
    const char* Status;
    const char* Fields;
    const char* Title;
    const char* Save;
    int Tab;
  } cases[] = {
      {kkmPlanned, bksReceive, nullptr, "111 1-1-- 1 1 1",
       "Nowa karta przekazania odpadów komunalnych - Odbiór", "Zapisz w BDO", 0},
      {kkmPlanned, bksTransfer, "PLANNED", "111 111-- 1 1 1", "Karta planowana - Przekazanie", "Zapisz w BDO",
       0},
      {kkmApproved, bksTransfer, "APPROVED", "r11 11r1- 1 1 1", "Karta zatwierdzona KPOK/2026/1",
       "Zapisz w BDO", 0},
      {kkmRevise, bksReceive, "REJECTED", "rrr 11r-- r r 1", "Korekta karty odrzuconej KPOK/2026/1",
       "Zapisz w BDO", 0},
      {kkmCarrier, bksTransfer, "APPROVED", "rrr rrr1- 1 r 1", "Potwierdzenie transportującego KPOK/2026/1",
       "Wygeneruj potwierdzenie", 1},
      {kkmTransport, bksReceive, "RECEIVE_CONFIRMATION", "rrr r-rr1 r r 1",
       "Potwierdzenie transportu KPOK/2026/1", "Potwierdź transport", 1},
      {kkmView, bksTransfer, "APPROVED", "rrr rrrr- r r -",
       "Karta przekazania odpadów komunalnych KPOK/2026/1", "Zapisz w BDO", 0},
  };
  for (const auto& c : cases) {
    // The carrier modes get a card on which the own company is the carrier; in the others it is
    // the sender.
    const TBdoKpok kpok =
        c.Status ? Stored(c.Status, c.Mode == kkmCarrier || c.Mode == kkmTransport ? bcrCarrier : bcrSender,
                          c.Subtype)
                 : Ready(c.Subtype);
    // View mode gets no client, so the form must open without one.
    TfrmBdoKpok form(nullptr, Context(), c.Mode == kkmView ? nullptr : Client.get(), kpok, c.Mode);
    // isHidden() is true only for a control hidden itself, so those on the tab page that is not
    // selected are still judged by their own state, even though the form is never shown.
    const auto code = [](const QWidget* AControl) {
      if (AControl->isHidden())
        return '-';
      return Editable(AControl) ? '1' : 'r';
    };
    // One character covers two buttons: "1" needs both enabled, so a single locked one already
    // gives "r".
    const QString receiverButtons = form.FReceiverButton->isEnabled() && form.FCarrierButton->isEnabled()
                                        ? QStringLiteral("1")
                                        : QStringLiteral("r");
    const QString fields =
        receiverButtons + QChar(code(form.FCommuneButton)) + QChar(code(form.FCommuneArea)) +
        QLatin1Char(' ') + QChar(code(form.FWasteCodeButton)) + QChar(code(form.FMass)) +
        QChar(code(form.FTransport.PlannedTime)) + QChar(code(form.FTransport.RealTime)) +
        QChar(code(form.FReceiptEndingTime)) + QLatin1Char(' ') + QChar(code(form.FTransport.Vehicle)) +
        QLatin1Char(' ') + QChar(code(form.FInfo)) + QLatin1Char(' ') + QChar(code(form.FSaveButton));
    EXPECT_EQ(fields.toStdString(), c.Fields) << c.Title;
    EXPECT_EQ(form.TitleText()->text(), QString::fromUtf8(c.Title));
    EXPECT_EQ(form.FSaveButton->text(), QString::fromUtf8(c.Save));
    EXPECT_EQ(form.FCancelButton->text(), c.Mode == kkmView ? u"Zamknij" : u"Anuluj");
    EXPECT_EQ(form.FTabs->SelectedPage(), c.Tab) << c.Title;
  }
}

TEST_F(BdoKpokForm, EachSubtypeIsPlannedWithItsOwnMassRule) {
  // A blank card starts at the receiver, the first thing to choose.
  TfrmBdoKpok receive(nullptr, Context(), Client.get(), NewKpok(bksReceive, bcrSender), kkmPlanned);
  EXPECT_EQ(receive.InitialFocusControl(), receive.FReceiverButton);
  EXPECT_EQ(receive.FSubtypeLabel->text(), QStringLiteral("Podtyp karty: ") + KpokSubtypeHint(bksReceive));
  receive.FCommunePick = [](TBdoCommune& ACommune) {
    ACommune.Id = QStringLiteral("1261011");
    ACommune.Name = QStringLiteral("Kraków");
    return true;
  };
  // Typed before the pick and left untidy on purpose: picking a commune must not rewrite the
  // fields, and tidying waits until the save.
  receive.FTransport.Vehicle->setText(QStringLiteral(" kr  12345 "));
  ASSERT_TRUE(receive.PickCommune());
  EXPECT_EQ(receive.FTransport.Vehicle->text(), u" kr  12345 ") << "a pick keeps what was typed";
  EXPECT_TRUE(receive.FCommune.Label->text().startsWith(u"Gmina: "))
      << receive.FCommune.Label->text().toStdString();

  TBdoKpok ready = Ready(bksReceive);
  // The receiver company is still set and only its place is missing, which must be enough to
  // refuse the save and lead back to the receiver button on the first page.
  ready.ReceiverEupId.clear();
  TfrmBdoKpok noPlace(nullptr, Context(), Client.get(), ready, kkmPlanned);
  noPlace.show();
  EXPECT_FALSE(noPlace.Save());
  EXPECT_EQ(noPlace.FTabs->SelectedPage(), 0);
  EXPECT_EQ(noPlace.focusWidget(), noPlace.FReceiverButton);

  TfrmBdoKpok plan(nullptr, Context(), Client.get(), Ready(bksReceive), kkmPlanned);
  plan.FTransport.Vehicle->setText(QStringLiteral(" kr  12345 "));
  // Text for another means of transport is left in place while its box is clear, and the save must
  // still go through.
  plan.TransportCheck(btkOther)->setChecked(false);
  plan.FTransport.OtherTransport->setText(QStringLiteral("taczka"));
  ASSERT_TRUE(plan.Save()) << plan.StatusText().toStdString();
  const TFakeJson body = LastBody("POST", PlanPath(bksReceive));
  // A receive card leaves the mass out of the request altogether instead of sending 0. The vehicle
  // number is trimmed, its inner spaces joined and its letters raised, so " kr  12345 " arrives as
  // "KR 12345".
  EXPECT_FALSE(body.contains("WasteMass")) << body.dump();
  EXPECT_EQ(body.value("VehicleRegNumber", ""), "KR 12345");
  EXPECT_FALSE(plan.Kpok().KpokId.isEmpty());
  EXPECT_EQ(FakeStr(Municipal.Kpok(plan.Kpok().KpokId.toStdString()), "CardSubtype"), "RECEIVE");

  // The opposite rule to the receive card above: a transfer without a mass is refused and the
  // focus goes to the mass field.
  TBdoKpok transfer = Ready(bksTransfer);
  transfer.WasteMass = 0;
  TfrmBdoKpok massless(nullptr, Context(), Client.get(), transfer, kkmPlanned);
  massless.show();
  EXPECT_FALSE(massless.Save());
  EXPECT_EQ(massless.focusWidget(), massless.FMass);
  // The same form is saved again once corrected. The mass travels with four decimals, so 3.123456
  // is sent as 3.1235.
  massless.FMass->SetValue(3.123456);
  ASSERT_TRUE(massless.Save()) << massless.StatusText().toStdString();
  EXPECT_EQ(LastBody("POST", PlanPath(bksTransfer)).value("WasteMass", 0.0), 3.1235);
}

TEST_F(BdoKpokForm, TheTransportConfirmationSendsTheEndTimeOrNull) {
  const std::string path = KpokApi + "/status/transportconfirmation";
  // Each round stores a card of its own, because the first round's card has already left the
  // status this step starts from.
  for (const bool withEnd : {true, false}) {
    const TBdoKpok kpok = Stored("RECEIVE_CONFIRMATION", bcrCarrier, bksReceive);
    TfrmBdoKpok form(nullptr, Context(), Client.get(), kpok, kkmTransport);
    EXPECT_EQ(form.InitialFocusControl(), form.FReceiptEndingTime);
    // The form proposes an end time by itself, in whole minutes. Both rounds then overwrite it, so
    // the proposal does not decide what is sent.
    const QDateTime shown = form.FReceiptEndingTime->DateTime();
    EXPECT_TRUE(shown.isValid());
    EXPECT_EQ(shown.time().second(), 0);
    if (withEnd)
      form.FReceiptEndingTime->SetDateTime(QDateTime(QDate(2026, 3, 12), QTime(15, 45), Qt::LocalTime));
    else
      form.FReceiptEndingTime->SetDateTime(QDateTime());
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    EXPECT_EQ(form.Kpok().Status, bcsTransportConfirmation);
    const TFakeJson body = LastBody("PUT", path);
    // A cleared time must be sent as an explicit null. Checking contains() as well tells that
    // apart from a key that was left out.
    if (withEnd)
      EXPECT_EQ(body.value("ReceiptEndingTime", ""), "2026-03-12T15:45:00.000+01:00") << body.dump();
    else
      EXPECT_TRUE(body.contains("ReceiptEndingTime") && body["ReceiptEndingTime"].is_null()) << body.dump();
    EXPECT_EQ(FakeStr(Municipal.Kpok(kpok.KpokId.toStdString()), "CardStatusCodeName"),
              "TRANSPORT_CONFIRMATION");
  }
}

TEST_F(BdoKpokForm, AReceiveCardNeedsAMassWhenCorrected) {
  // The receive card from Ready has a mass of 0, which is fine for planning but not for a
  // correction, so the first save must fail.
  TBdoKpok rejected = Stored("REJECTED", bcrSender, bksReceive);
  TfrmBdoKpok revise(nullptr, Context(), Client.get(), rejected, kkmRevise);
  EXPECT_EQ(revise.InitialFocusControl(), revise.FMass);
  EXPECT_FALSE(revise.Save()) << "a receive card needs a mass when corrected";
  revise.FMass->SetValue(1.75);
  ASSERT_TRUE(revise.Save()) << revise.StatusText().toStdString();
  // A corrected card goes from rejected straight to a generated confirmation, and this time the
  // receive card does send its mass.
  EXPECT_EQ(revise.Kpok().Status, bcsConfirmationGenerated);
  EXPECT_EQ(LastBody("PUT", KpokApi + "/revise").value("WasteMass", 0.0), 1.75);
}

} // namespace WASTRIX_TEST_UNIT
