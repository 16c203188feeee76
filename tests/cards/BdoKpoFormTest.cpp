/*
 * Drives the window that edits one waste transfer card in its five modes: planned, approved,
 * revision, carrier confirmation and view. A test builds a card record, by hand or from one stored
 * in the fake register, gives it to the form, changes fields directly or with simulated keys and
 * clicks, and saves. Results are read from the server's request log, from the register, and from
 * the form's own status text, selected page and focus. The mode and the presence of a card id
 * together decide which fields are open and which request a save sends.
 */
#include "uBdoKpoForm.h"

#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoTransport.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uModalKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoKpoForm : public TBdoWindowFixture {
protected:
  static constexpr const char* CreatePath = "/api/WasteRegister/WasteTransferCard/v1/Kpo/create/plannedcard";

  void SetUp() override {
    TBdoWindowFixture::SetUp();
    // The transport is passed in explicitly so that its timeouts are set here and not left to the
    // default.
    Api = std::make_unique<TBdoApi>(CompleteSettings(),
                                    std::make_shared<TBdoHttpTransport>(TBdoHttpTimeouts{2000, 1}));
  }

  // A card ready to be planned: receiver, carrier, code, mass, time, means.
  TBdoKpo Ready() const {
    TBdoKpo kpo;
    // NewKpo runs first and the fields below are laid over its result. No KpoId is set, so saving
    // this card in kfmPlanned creates one by POST; a test that needs an existing card sets the id
    // itself.
    NewKpo(kpo, bcrSender);
    kpo.ReceiverCompanyId = Q(ReceiverId);
    kpo.ReceiverEupId = Q(ReceiverEupId);
    kpo.ReceiverName = QStringLiteral("Odzysk Recykling S.A. - Sortownia");
    kpo.CarrierCompanyId = Q(CarrierId);
    kpo.CarrierName = QStringLiteral("Odzysk Transport");
    kpo.WasteCodeId = 150101;
    kpo.WasteCode = QStringLiteral("15 01 01");
    kpo.WasteCodeDescription = QStringLiteral("Opakowania z papieru i tektury");
    kpo.WasteMass = 1.5;
    // This is local time, and the request bodies are expected to carry it with +01:00. The tests
    // therefore need a local zone with that offset on this date; 8:30 becomes
    // "2026-03-12T08:30:00.000+01:00".
    kpo.PlannedTransportTime = QDateTime(QDate(2026, 3, 12), QTime(8, 30), Qt::LocalTime);
    // A new card is refused without a means of transport, so one is set here.
    kpo.TransportKinds = {btkRoad};
    return kpo;
  }

  // A card of the fake register in a status, the own company in the role.
  TBdoKpo Stored(const char* AStatus, TBdoCardRole ARole, int AProcessId = 0) {
    // The card exists twice, as JSON in the register and as the returned record, so a field
    // changed on one side has to be changed on the other. In any role but sender, the sending
    // company is ReceiverId, the same as the receiving one.
    TBdoKpo kpo = Ready();
    TFakeJson card{{"CardStatusCodeName", AStatus},
                   {"CardNumber", "KPO/2026/1"},
                   {"SenderCompanyId", ARole == bcrSender ? OwnCompanyId : ReceiverId},
                   {"ReceiverCompanyId", ReceiverId},
                   {"ReceiverEupId", ReceiverEupId},
                   {"CarrierCompanyId", ARole == bcrCarrier ? OwnCompanyId : CarrierId},
                   {"WasteCodeId", 150101},
                   {"WasteMass", 1.5},
                   {"PlannedTransportTime", "2026-03-12T08:30:00.000+01:00"}};
    // Zero stands for no process, and the member is then left out of the stored card altogether.
    if (AProcessId)
      card["WasteProcessId"] = AProcessId;
    // An approved card has its real start of transport.
    if (std::string(AStatus) != "PLANNED") {
      card["RealTransportTime"] = "2026-03-12T09:00:00.000+01:00";
      kpo.RealTransportTime = QDateTime(QDate(2026, 3, 12), QTime(9, 0), Qt::LocalTime);
    }
    kpo.KpoId = QString::fromStdString(Cards.AddKpo(card));
    kpo.CardNumber = QStringLiteral("KPO/2026/1");
    kpo.Role = ARole;
    kpo.WasteProcessId = AProcessId;
    kpo.CarrierCompanyId = ARole == bcrCarrier ? Q(OwnCompanyId) : Q(CarrierId);
    // The record still has the road transport set by Ready, which the stored JSON does not. A test
    // that needs the card as the register gives it reads it back with GetKpo.
    return kpo;
  }

  TFakeJson LastBody(const std::string& AMethod, const std::string& APath) const {
    // Without a matching request the result is a null JSON, because calling back() on an empty
    // vector is undefined.
    const std::vector<TFakeHttpRequest> requests = Server.RequestsTo(AMethod, APath);
    return requests.empty() ? TFakeJson() : requests.back().Json();
  }

  TFakeBdoCards Cards{Server};
  std::unique_ptr<TBdoApi> Api;
};

} // namespace

TEST_F(BdoKpoForm, ANewCardIsPlannedWithThePickedPartiesAndGetsTheRegistersId) {
  TBdoKpo kpo;
  NewKpo(kpo, bcrSender);
  TfrmBdoKpo form(nullptr, Context(), Api.get(), kpo, kfmPlanned);
  EXPECT_EQ(form.TitleText()->text(), u"Nowa karta przekazania odpadów");
  EXPECT_EQ(form.InitialFocusControl(), form.FReceiverButton);
  EXPECT_EQ(form.FReceiver.Label->text(), u"Przejmujący: nie wybrano");

  // One stub serves both pickers: AWithEup is true when the receiver is picked, which also needs a
  // place of business, and false for the carrier. It must be set before the Pick calls.
  form.FCompanyPick = [](bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup) {
    ACompany.CompanyId = Q(AWithEup ? ReceiverId : CarrierId);
    ACompany.Name = AWithEup ? QStringLiteral("Odzysk Recykling S.A.") : QStringLiteral("Odzysk Transport");
    if (AWithEup) {
      AEup.EupId = Q(ReceiverEupId);
      AEup.Name = QStringLiteral("Sortownia");
    }
    return true;
  };
  form.FWasteCodePick = [](TBdoWasteCode& ACode) {
    ACode = TBdoWasteCode{
        150101, QStringLiteral("15 01 01"), QStringLiteral("Opakowania z papieru i tektury"), false, 3, 1501,
        false};
    return true;
  };
  // Set before the picks, to show that filling in a party or a code does not reset the other
  // fields. The field keeps all five decimals; only the request has 1.2346.
  form.FMass->SetValue(1.23456);
  form.PickReceiver();
  form.PickCarrier();
  form.PickWasteCode();
  EXPECT_EQ(form.FMass->Value(), 1.23456) << "a pick keeps what was typed";
  // The label, and later the saved ReceiverName, joins the company and its place of business with
  // " - ".
  EXPECT_EQ(form.FReceiver.Label->text(), u"Przejmujący: Odzysk Recykling S.A. - Sortownia");
  EXPECT_EQ(form.FCarrier.Label->text(), u"Transportujący: Odzysk Transport");
  EXPECT_EQ(form.FWasteCode.Label->text(), u"Kod odpadu: 15 01 01 Opakowania z papieru i tektury");
  form.FTransport.PlannedTime->SetDateTime(QDateTime(QDate(2026, 3, 12), QTime(8, 30), Qt::LocalTime));
  // The stray spaces and small letters are there to be normalised: the body must have "KR 12345",
  // trimmed, with single spaces and in capitals.
  form.FTransport.Vehicle->setText(QStringLiteral(" kr  12345 "));
  form.FTransport.Kinds[btkRoad]->setChecked(true);
  form.FDescriptions.Extended->setChecked(true);
  form.FDescriptions.ExtendedText->setText(QStringLiteral("makulatura"));
  // Entry 0 is the choice of no process, so entry 1 is the first real one; it has the id 3 seen in
  // the body.
  form.FProcess->setCurrentIndex(1);
  form.FInfo->setPlainText(QStringLiteral("Odbiór od rampy"));

  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  EXPECT_EQ(form.result(), mrOk);
  ASSERT_EQ(Server.CountOf("POST", CreatePath), 1);
  // The body is compared as raw text, not as parsed JSON, so the order of members, the nulls for
  // empty texts, the false flags and the escaped letter all count. Adding or moving a member in
  // the request means changing this string.
  EXPECT_EQ(
      Server.RequestsTo("POST", CreatePath)[0].Body,
      std::string(R"({"CarrierCompanyId":")") + CarrierId + R"(","ReceiverCompanyId":")" + ReceiverId +
          R"(","ReceiverEupId":")" + ReceiverEupId +
          R"(","WasteCodeId":150101,"VehicleRegNumber":"KR 12345","WasteMass":1.2346,)"
          R"("PlannedTransportTime":"2026-03-12T08:30:00.000+01:00","WasteProcessId":3,)"
          R"("CertificateNumberAndBoxNumbers":null,"AdditionalInfo":"Odbi\u00F3r od rampy",)"
          R"("WasteCodeExtended":true,"WasteCodeExtendedDescription":"makulatura",)"
          R"("HazardousWasteReclassification":false,"HazardousWasteReclassificationDescription":null,)"
          R"("IsWasteGenerating":false,"WasteGeneratedTerytPk":null,"WasteGeneratingAdditionalInfo":null,)"
          R"("IsRoadTransport":true,"IsRailTransport":false,"IsWaterTransport":false,"IsAirTransport":false,)"
          R"("IsOtherTransport":false,"OtherTransportDescription":null})");
  EXPECT_EQ(Cards.KpoCount(), 1);
  // After the save the form's own record has the id from the register, which is how the caller
  // learns it.
  EXPECT_FALSE(form.Kpo().KpoId.isEmpty());
  EXPECT_EQ(Cards.Kpo(form.Kpo().KpoId.toStdString()).value("CardStatusCodeName", ""), "PLANNED");
  EXPECT_EQ(form.Kpo().ReceiverName, u"Odzysk Recykling S.A. - Sortownia");
}

TEST_F(BdoKpoForm, EachModeShowsAndLetsChangeItsOwnFields) {
  // e: editable or enabled, r: read only or disabled, h: hidden. In order:
  // receiver, carrier, own transport, waste code, mass, "ex" box, planned,
  // real, vehicle, road box, process, certificate, memo, generating, save.
  // The means of transport are the plan's of a new card alone: no update
  // names them.
  const struct {
    // Each letter of Controls belongs to the control at the same position in the list inside the
    // loop. In kfmPlanned, for example, the eighth is h, as the real time is hidden, and the tenth
    // is r, as the road box is closed for a card that has an id.
    TBdoKpoFormMode Mode;
    const char* Controls;
    const char16_t* Title;
    int Tab;
    const char16_t* Cancel;
  } cases[] = {
      {kfmPlanned, "eeeeeeehereeeee", u"Karta planowana", 0, u"Anuluj"},
      {kfmApproved, "rrreeereereeeee", u"Karta zatwierdzona KPO/2026/1", 0, u"Anuluj"},
      {kfmRevise, "rrreeerhrrrrrre", u"Korekta karty odrzuconej KPO/2026/1", 0, u"Anuluj"},
      {kfmCarrier, "rrrrrrreerrrrre", u"Potwierdzenie transportującego KPO/2026/1", 1, u"Anuluj"},
      {kfmView, "rrrrrrrrrrrrrrh", u"Karta przekazania odpadów KPO/2026/1", 0, u"Zamknij"},
  };
  TBdoKpo kpo = Ready();
  kpo.KpoId = QStringLiteral("6b700000-0000-4000-8000-000000000001");
  kpo.CardNumber = QStringLiteral("KPO/2026/1");
  for (const auto& c : cases) {
    // The view gets no API at all, which must be accepted; the last check of this test shows the
    // same null refused in kfmPlanned.
    TfrmBdoKpo form(nullptr, Context(), c.Mode == kfmView ? nullptr : Api.get(), kpo, c.Mode);
    const std::vector<QWidget*> controls{form.FReceiverButton,
                                         form.FCarrierButton,
                                         form.FOwnTransportButton,
                                         form.FWasteCodeButton,
                                         form.FMass,
                                         form.FDescriptions.Extended,
                                         form.FTransport.PlannedTime,
                                         form.FTransport.RealTime,
                                         form.FTransport.Vehicle,
                                         form.FTransport.Kinds[btkRoad],
                                         form.FProcess,
                                         form.FCertificate,
                                         form.FInfo,
                                         form.FGenerating,
                                         form.FSaveButton};
    std::string shown;
    // Hidden is tested first, so a control that is both hidden and read only counts as h. isHidden
    // reports only explicit hiding, so it works in a window never shown and for controls on a page
    // that is not selected.
    for (QWidget* control : controls)
      shown += control->isHidden() ? 'h' : IsBdoReadOnly(control) ? 'r' : 'e';
    EXPECT_EQ(shown, c.Controls) << c.Mode;
    EXPECT_EQ(form.TitleText()->text(), QString::fromUtf16(c.Title));
    EXPECT_EQ(form.FTabs->SelectedPage(), c.Tab);
    EXPECT_EQ(form.FCancelButton->text(), QString::fromUtf16(c.Cancel));
    EXPECT_EQ(form.FSaveButton->text(), c.Mode == kfmCarrier ? u"Wygeneruj potwierdzenie" : u"Zapisz w BDO");
    EXPECT_EQ(form.InitialFocusControl(), c.Mode == kfmCarrier
                                              ? static_cast<QWidget*>(form.FTransport.RealTime)
                                              : static_cast<QWidget*>(form.FMass));
  }
  // Same mode as the first case, but the card has no id, and that alone opens the road box.
  TfrmBdoKpo fresh(nullptr, Context(), Api.get(), Ready(), kfmPlanned);
  EXPECT_FALSE(IsBdoReadOnly(fresh.FTransport.Kinds[btkRoad]));
  EXPECT_THROW(TfrmBdoKpo(nullptr, Context(), nullptr, kpo, kfmPlanned), EArgumentNilException);
}

TEST_F(BdoKpoForm, DependentTextsFollowTheirBoxesAndAnUncheckedTextIsNotSaved) {
  TfrmBdoKpo form(nullptr, Context(), Api.get(), Ready(), kfmPlanned);
  EXPECT_FALSE(form.FDescriptions.ExtendedText->isEnabled());
  EXPECT_FALSE(form.FTransport.OtherTransport->isEnabled());
  EXPECT_FALSE(form.FTeryt->isEnabled());
  form.FDescriptions.Extended->setChecked(true);
  form.FTransport.Kinds[btkOther]->setChecked(true);
  form.FGenerating->setChecked(true);
  EXPECT_TRUE(form.FDescriptions.ExtendedText->isEnabled());
  EXPECT_TRUE(form.FTransport.OtherTransport->isEnabled());
  EXPECT_TRUE(form.FTeryt->isEnabled());
  EXPECT_TRUE(form.FGeneratingInfo->isEnabled());
  form.FDescriptions.ExtendedText->setText(QStringLiteral("makulatura"));
  form.FDescriptions.Extended->setChecked(false);
  EXPECT_FALSE(form.FDescriptions.ExtendedText->isEnabled());
  // The test never clears the text, so the empty description comes from EditedKpo, which drops a
  // text whose box is not ticked.
  EXPECT_TRUE(form.EditedKpo().WasteCodeExtendedDescription.isEmpty());
}

TEST_F(BdoKpoForm, AFailingCheckFocusesItsFieldOnItsTabAndSendsNothing) {
  // Change breaks one rule in a card that is otherwise complete, so the message can come from that
  // rule alone. Field returns the widget that must get the focus, or null where the focus is not
  // checked. The 1001 characters of the last case are one above the limit.
  const struct {
    TBdoKpoFormMode Mode;
    std::function<void(TfrmBdoKpo&)> Change;
    const char16_t* Message;
    int Tab;
    std::function<QWidget*(TfrmBdoKpo&)> Field;
  } cases[] = {
      {kfmPlanned, [](TfrmBdoKpo& f) { f.FMass->SetValue(0); },
       u"Podaj masę odpadów w megagramach (Mg) - większą od zera.", 0, [](TfrmBdoKpo& f) { return f.FMass; }},
      {kfmPlanned, [](TfrmBdoKpo& f) { f.FTransport.PlannedTime->Clear(); },
       u"Podaj planowaną datę i godzinę rozpoczęcia transportu.", 1,
       [](TfrmBdoKpo& f) { return f.FTransport.PlannedTime; }},
      {kfmPlanned, [](TfrmBdoKpo& f) { f.FDescriptions.Reclassification->setChecked(true); },
       u"Opisz rodzaj odpadu po zmianie statusu odpadu niebezpiecznego.", 0,
       [](TfrmBdoKpo& f) { return f.FDescriptions.ReclassificationText; }},
      {kfmRevise, [](TfrmBdoKpo& f) { f.FMass->SetValue(0); },
       u"Podaj masę odpadów w megagramach (Mg) - większą od zera.", 0, [](TfrmBdoKpo& f) { return f.FMass; }},
      {kfmCarrier, [](TfrmBdoKpo& f) { f.FTransport.RealTime->Clear(); },
       u"Podaj rzeczywistą datę i godzinę rozpoczęcia transportu.", 1,
       [](TfrmBdoKpo& f) { return f.FTransport.RealTime; }},
      {kfmPlanned, [](TfrmBdoKpo& f) { f.FInfo->setPlainText(QString(1001, QLatin1Char('x'))); },
       u"Informacje dodatkowe mogą mieć najwyżej 1000 znaków.", 0, [](TfrmBdoKpo&) { return nullptr; }},
  };
  TBdoKpo kpo = Ready();
  // One id serves all modes, since a revision or a carrier's confirmation concerns a card that
  // already exists. It is not in the register, which does not matter as no request may go out.
  kpo.KpoId = QStringLiteral("6b700000-0000-4000-8000-000000000001");
  for (const auto& c : cases) {
    const QString message = QString::fromUtf16(c.Message);
    TfrmBdoKpo form(nullptr, Context(), Api.get(), kpo, c.Mode);
    form.show();
    // No case expects page 2, so finding the expected page afterwards proves that the failed save
    // switched to it.
    form.FTabs->SelectPage(2);
    c.Change(form);
    EXPECT_FALSE(form.Save()) << message.toStdString();
    EXPECT_EQ(form.StatusText(), message);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.FTabs->SelectedPage(), c.Tab) << message.toStdString();
    if (QWidget* field = c.Field(form)) {
      // focusWidget gives the window's own focus child even when the window is not the active one,
      // so no wait for activation is needed here.
      EXPECT_EQ(form.focusWidget(), field) << message.toStdString();
    }
  }
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(BdoKpoForm, OnlyANewCardAsksForTheMeansOfTransport) {
  // The register keeps no means of transport: a card read from it has none
  // ticked, and its save and the carrier's confirmation go without one.
  const std::string kpo = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
  const struct {
    const char* Status;
    TBdoCardRole Role;
    TBdoCardStatus Read;
    TBdoKpoFormMode Mode;
    std::string Path;
  } cases[] = {
      {"APPROVED", bcrSender, bcsApproved, kfmApproved, kpo + "/update/approvedcard"},
      {"PLANNED", bcrSender, bcsPlanned, kfmPlanned, kpo + "/update/plannedcard"},
      {"APPROVED", bcrCarrier, bcsApproved, kfmCarrier,
       kpo + "/carrier/update/approved/generateconfirmation"},
  };
  for (const auto& c : cases) {
    const TBdoKpo stored = Stored(c.Status, c.Role);
    // The form gets the card as read, not the record from Stored: that one has road transport set
    // and would hide what is tested here.
    const TBdoKpo read = Api->GetKpo(stored.KpoId, c.Read, c.Role);
    ASSERT_TRUE(read.TransportKinds.IsEmpty());
    TfrmBdoKpo form(nullptr, Context(), Api.get(), read, c.Mode);
    for (QCheckBox* kind : form.FTransport.Kinds)
      EXPECT_FALSE(kind->isChecked()) << c.Path;
    // The save succeeds with no box ticked in all three cases, including kfmPlanned, because the
    // card read from the register has an id.
    EXPECT_TRUE(form.Save()) << c.Path << ": " << form.StatusText().toStdString();
    EXPECT_EQ(Server.CountOf("PUT", c.Path), 1) << c.Path;
  }

  // A new card keeps the check.
  Server.ClearRequests();
  // This card has no id and comes with road transport ticked, so unticking it is what makes the
  // save fail.
  TfrmBdoKpo planned(nullptr, Context(), Api.get(), Ready(), kfmPlanned);
  planned.show();
  planned.FTransport.Kinds[btkRoad]->setChecked(false);
  EXPECT_FALSE(planned.Save());
  EXPECT_EQ(planned.StatusText(), u"Zaznacz rodzaj środka transportu.");
  EXPECT_EQ(planned.FTabs->SelectedPage(), 1);
  // The focus goes to the vehicle field on the transport page, not to one of the boxes.
  EXPECT_EQ(planned.focusWidget(), planned.FTransport.Vehicle);
  EXPECT_TRUE(Server.Requests().empty());
}

// A card read without its waste code shows the code as not known, not as
// one the user has yet to choose.
TEST_F(BdoKpoForm, ACardReadWithoutItsWasteCodeShowsItNotKnown) {
  // Added to the register directly, because Stored always writes a WasteCodeId and this card must
  // lack one.
  const std::string id = Cards.AddKpo({{"CardStatusCodeName", "PLANNED"},
                                       {"SenderCompanyId", OwnCompanyId},
                                       {"ReceiverCompanyId", ReceiverId},
                                       {"ReceiverEupId", ReceiverEupId},
                                       {"CarrierCompanyId", CarrierId},
                                       {"WasteMass", 1.5},
                                       {"PlannedTransportTime", "2026-03-12T08:30:00.000+01:00"}});
  const TBdoKpo read = Api->GetKpo(QString::fromStdString(id), bcsPlanned, bcrSender);
  TfrmBdoKpo form(nullptr, Context(), Api.get(), read, kfmPlanned);
  EXPECT_EQ(form.FWasteCode.Label->text(), u"Kod odpadu: nieznany - BDO go nie podało");
}

TEST_F(BdoKpoForm, ACardWhoseProcessTheLocalListLacksKeepsItOnSave) {
  // The local list has no process 99. The form must still show it, since dropping it would wipe
  // the process from the card at the next save.
  TBdoKpo kpo = Stored("APPROVED", bcrSender, 99);
  TfrmBdoKpo form(nullptr, Context(), Api.get(), kpo, kfmApproved);
  EXPECT_EQ(form.FProcess->currentText(), u"Proces spoza słownika (id 99)");
  // The three entries are the choice of no process, the one local process with id 3, and the entry
  // added for id 99.
  EXPECT_EQ(form.FProcess->count(), 3);
  EXPECT_EQ(form.FTransport.RealTime->DateTime(), kpo.RealTransportTime);
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  const TFakeJson body = LastBody("PUT", "/api/WasteRegister/WasteTransferCard/v1/Kpo/update/approvedcard");
  EXPECT_EQ(body.value("WasteProcessId", 0), 99);
  EXPECT_EQ(body.value("RealTransportTime", ""), "2026-03-12T09:00:00.000+01:00");

  // Another choice replaces it; "(bez procesu)" sends none.
  TfrmBdoKpo other(nullptr, Context(), Api.get(), kpo, kfmApproved);
  other.FProcess->setCurrentIndex(1);
  EXPECT_EQ(other.EditedKpo().WasteProcessId, 3);
  other.FProcess->setCurrentIndex(0);
  // Choosing entry 0 gives 0, the value that stands for no process in the record.
  EXPECT_EQ(other.EditedKpo().WasteProcessId, 0);
}

TEST_F(BdoKpoForm, APlannedCardInTheRegisterIsUpdatedAndAViewNeverSaves) {
  // A planned card already in the register is updated, not planned again.
  TBdoKpo planned = Stored("PLANNED", bcrSender);
  TfrmBdoKpo edit(nullptr, Context(), Api.get(), planned, kfmPlanned);
  EXPECT_EQ(edit.TitleText()->text(), u"Karta planowana");
  // The mode is the same as for a new card; the id in the record turns the save into a PUT to the
  // update path instead of a POST.
  ASSERT_TRUE(edit.Save()) << edit.StatusText().toStdString();
  EXPECT_EQ(Server.CountOf("PUT", "/api/WasteRegister/WasteTransferCard/v1/Kpo/update/plannedcard"), 1);
  EXPECT_EQ(Server.CountOf("POST", CreatePath), 0);

  // A view never saves.
  TfrmBdoKpo view(nullptr, Context(), nullptr, planned, kfmView);
  // There is no API behind this form, so Save has to return false before it would use one.
  EXPECT_FALSE(view.Save());
}

TEST_F(BdoKpoForm, TextTheMassOrTimeRefusesStopsTheSaveWithTheFieldsMessage) {
  // Typed over 1,5 Mg and the planned time, then "Zapisz w BDO": nothing is
  // sent and the window stays with the refusing field focused.
  struct TCase {
    const char* Name;
    bool Mass; // else the planned time
    QString Typed;
    QString Message;
  };
  // The refused masses show what the field does not accept: a unit after the number, and a point
  // between thousands. The decimal comma is fine, as the "3,25" typed later shows. The date has
  // the right shape but February has no 31st day.
  const TCase cases[] = {
      {"mass with its unit", true, QStringLiteral("3,25 Mg"), QStringLiteral("Niepoprawna liczba")},
      {"mass with a point grouping", true, QStringLiteral("1.250,5"), QStringLiteral("Niepoprawna liczba")},
      {"no such day", false, QStringLiteral("31.02.2026 08:30"), QStringLiteral("Niepoprawna data")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clearing the log lets each case count its own requests: none after the refusal, one after
    // the correction.
    Server.ClearRequests();
    TfrmBdoKpo form(nullptr, Context(), Api.get(), Ready(), kfmPlanned);
    form.show();
    form.activateWindow();
    // Qt delivers focus events only in an active window, and here the typed text is followed
    // through a real change of focus, so the test waits for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QLineEdit* edit = c.Mass ? static_cast<QLineEdit*>(form.FMass) : form.FTransport.PlannedTime;
    // The field's page has to be selected before setFocus, as a widget on a hidden page cannot
    // receive the focus.
    form.FTabs->SelectPage(c.Mass ? 0 : 1);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, c.Typed);
    // The button is clicked instead of calling Save, so the text goes the user's way, uncommitted
    // until the click.
    QTest::mouseClick(form.FSaveButton, Qt::LeftButton);
    EXPECT_EQ(Server.CountOf("POST", CreatePath), 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.StatusIsError());
    // Only the end is compared, because the status may put other words before the field's own
    // message.
    EXPECT_TRUE(form.StatusText().endsWith(c.Message)) << form.StatusText().toStdString();
    EXPECT_EQ(form.focusWidget(), edit);

    // Mended, the card goes with the typed value.
    edit->selectAll();
    // The same window is used again, which shows that a refusal leaves it able to save.
    QTest::keyClicks(edit, c.Mass ? QStringLiteral("3,25") : QStringLiteral("13.03.2026 09:15"));
    QTest::mouseClick(form.FSaveButton, Qt::LeftButton);
    ASSERT_EQ(Server.CountOf("POST", CreatePath), 1) << form.StatusText().toStdString();
    const TFakeJson body = LastBody("POST", CreatePath);
    if (c.Mass)
      EXPECT_DOUBLE_EQ(body.value("WasteMass", 0.0), 3.25);
    else
      EXPECT_EQ(body.value("PlannedTransportTime", ""), "2026-03-13T09:15:00.000+01:00");
  }
}

TEST_F(BdoKpoForm, EscAsksBeforeTheTypedCardIsDropped) {
  TfrmBdoKpo form(nullptr, Context(), Api.get(), Ready(), kfmPlanned);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QCoreApplication::processEvents();
  form.FMass->setFocus();
  form.FMass->selectAll();
  QTest::keyClicks(form.FMass, QStringLiteral("2,75"));
  // The script must exist before Escape is pressed: the question is modal, and the key press does
  // not return until something answers it.
  TestKit::TModalScript script;
  script.Answer(dbNo);
  QTest::keyClick(form.FMass, Qt::Key_Escape);
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Message, DiscardChangesQuestion());
  EXPECT_TRUE(form.isVisible());
  // The typed text was not yet committed when Escape came. After the answer No it must still be in
  // the field, so committing it now gives 2.75.
  form.FMass->Commit();
  EXPECT_DOUBLE_EQ(form.FMass->Value(), 2.75) << "nothing typed is lost";
  // No dialog other than the scripted question may have appeared.
  EXPECT_EQ(script.Unexpected(), 0);
}

} // namespace WASTRIX_TEST_UNIT
