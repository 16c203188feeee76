// The transfer-card editors of both kinds (KPO, KPOK) on what they share:
// the parties picked, the own transport, the rights, a create that may have
// reached the register, and the modes that hand back a new status.

#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKpoForm.h"
#include "uBdoKpokForm.h"
#include "uBdoQuestions.h"
#include "uBdoTransport.h"
#include "uBdoWindowFixture.h"
#include "uDoubtfulCreateKit.h"
#include "uFakeBdoCards.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <type_traits>

namespace WASTRIX_TEST_UNIT {

namespace {

// Compile-time description of one card kind. The typed tests reach what differs between the kinds
// through K: modes, paths, client and the access to the fake register. TKpokKind has to offer the
// same members with matching signatures, since a member missing there breaks the build of each
// test that uses it.
struct TKpoKind {
  using TForm = TfrmBdoKpo;
  using TCard = TBdoKpo;
  using TClient = TBdoApi;
  static constexpr TBdoKpoFormMode Planned = kfmPlanned;
  static constexpr TBdoKpoFormMode Approved = kfmApproved;
  static constexpr TBdoKpoFormMode Revise = kfmRevise;
  static constexpr TBdoKpoFormMode Carrier = kfmCarrier;
  // Static inline members are initialised in the order written, so Api has to stand before the
  // paths built from it. Moved below them, it would be read before it is constructed.
  static inline const std::string Api = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
  static inline const std::string CreatePath = Api + "/create/plannedcard";
  static inline const std::string UpdatePath = Api + "/update/plannedcard";
  static inline const std::string ApprovedPath = Api + "/update/approvedcard";
  static inline const std::string CarrierPath = Api + "/carrier/update/approved/generateconfirmation";
  // Both clients come in and one goes out, so the fixture makes the same call for both kinds and
  // the form still gets the client type of its own kind.
  static TBdoApi* Client(TBdoApi* AApi, TBdoMunicipalApi*) { return AApi; }
  // Gives the least a new card starts with here: the sender's role and a waste code as id and text
  // together. Ready() adds the parties, the mass and the time on top.
  static TBdoKpo New() {
    TBdoKpo kpo;
    NewKpo(kpo, bcrSender);
    kpo.WasteCodeId = 150101;
    kpo.WasteCode = QStringLiteral("15 01 01");
    return kpo;
  }
  static QString Id(const TBdoKpo& ACard) { return ACard.KpoId; }
  // The municipal register is not used for this kind. It stays in the signature so that the
  // fixture can call Add() without knowing the kind.
  static std::string Add(TFakeBdoCards& ACards, TFakeBdoMunicipal&, const TFakeJson& ACard) {
    return ACards.AddKpo(ACard);
  }
  static TFakeJson Stored(const TFakeBdoCards& ACards, const TFakeBdoMunicipal&, const std::string& AId) {
    return ACards.Kpo(AId);
  }
};

// The KPOK counterpart of TKpoKind. Its client is the municipal one, and its cards live in the
// municipal fake register instead of Cards.
struct TKpokKind {
  using TForm = TfrmBdoKpok;
  using TCard = TBdoKpok;
  using TClient = TBdoMunicipalApi;
  static constexpr TBdoKpokFormMode Planned = kkmPlanned;
  static constexpr TBdoKpokFormMode Approved = kkmApproved;
  static constexpr TBdoKpokFormMode Revise = kkmRevise;
  static constexpr TBdoKpokFormMode Carrier = kkmCarrier;
  static inline const std::string Api = "/api/WasteRegister/WasteTransferCard/v1/Kpok";
  // The subtype's part goes between "planned" and "card". The three subtype paths and New() all
  // use bksTransfer and have to change together, or the tests would count requests on a path that
  // belongs to another subtype.
  static inline const std::string CreatePath =
      Api + "/create/planned" + KpokSubtypePath(bksTransfer).toStdString() + "card";
  static inline const std::string UpdatePath =
      Api + "/update/planned" + KpokSubtypePath(bksTransfer).toStdString() + "card";
  static inline const std::string ApprovedPath =
      Api + "/update/approved" + KpokSubtypePath(bksTransfer).toStdString() + "card";
  static inline const std::string CarrierPath = Api + "/carrier/update/approved/generateconfirmation";
  static TBdoMunicipalApi* Client(TBdoApi*, TBdoMunicipalApi* AMunicipal) { return AMunicipal; }
  // A KPOK gets a commune besides its waste code, each as an id with its text. The subtype has to
  // stay the one the paths above are built with.
  static TBdoKpok New() {
    TBdoKpok kpok = NewKpok(bksTransfer, bcrSender);
    kpok.CommuneId = QStringLiteral("1261011");
    kpok.CommuneName = QStringLiteral("Kraków");
    kpok.WasteCodeId = 200301;
    kpok.WasteCode = QStringLiteral("20 03 01");
    return kpok;
  }
  static QString Id(const TBdoKpok& ACard) { return ACard.KpokId; }
  // Takes the card by value because it writes the subtype into it before storing, which leaves the
  // caller's JSON as it was.
  static std::string Add(TFakeBdoCards&, TFakeBdoMunicipal& AMunicipal, TFakeJson ACard) {
    ACard["CardSubtype"] = "TRANSFER";
    return AMunicipal.AddKpok(ACard);
  }
  static TFakeJson Stored(const TFakeBdoCards&, const TFakeBdoMunicipal& AMunicipal, const std::string& AId) {
    return AMunicipal.Kpok(AId);
  }
};

// The editors work through client objects against the fake HTTP server, so a test can check what
// the form says as well as what was sent. Ready() gives a card to create, Stored() one the fake
// register already holds, and LastBody() the JSON of the newest matching request.
template <typename K> class BdoTransferEditor : public TBdoWindowFixture {
protected:
  using TForm = typename K::TForm;
  using TCard = typename K::TCard;

  // The base is set up first, and Api before MunicipalClient, which is built on the raw pointer to
  // it.
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Api = std::make_unique<TBdoApi>(CompleteSettings(),
                                    std::make_shared<TBdoHttpTransport>(TBdoHttpTimeouts{2000, 1}));
    MunicipalClient = std::make_unique<TBdoMunicipalApi>(Api.get());
  }

  typename K::TClient* Client() const { return K::Client(Api.get(), MunicipalClient.get()); }

  // A card ready to be planned: receiver, carrier, code, mass, time, means.
  static TCard Ready() {
    TCard card = K::New();
    card.ReceiverCompanyId = Q(ReceiverId);
    card.ReceiverEupId = Q(ReceiverEupId);
    card.ReceiverName = QStringLiteral("Odzysk Recykling S.A. - Sortownia");
    card.CarrierCompanyId = Q(CarrierId);
    card.CarrierName = QStringLiteral("Odzysk Transport");
    card.WasteCodeDescription = QStringLiteral("Opis");
    card.WasteMass = 1.5;
    // A local time: the later checks expect it as 08:30 with +01:00, so they hold only where the
    // local zone is one hour ahead of UTC on 12 March, as in Poland before summer time starts.
    card.PlannedTransportTime = QDateTime(QDate(2026, 3, 12), QTime(8, 30), Qt::LocalTime);
    card.TransportKinds = {btkRoad};
    return card;
  }

  // A card of the fake register in a status, the own company in the role.
  TCard Stored(const char* AStatus, TBdoCardRole ARole) {
    // The card is put together by hand and not read back from the register. The mass 1.5, the time
    // 08:30 and the number therefore stand both here and in the stored JSON and have to be kept
    // equal. AStatus goes only into the register; the returned card keeps the status Ready() left
    // it with.
    TCard card = Ready();
    // The own company gets a single role. For a carrier's card the receiver's company also stands
    // as the sender, so nothing makes the own company look like the sender too.
    const std::string id = K::Add(Cards, Municipal,
                                  {{"CardStatusCodeName", AStatus},
                                   {"CardNumber", "KP/2026/1"},
                                   {"SenderCompanyId", ARole == bcrSender ? OwnCompanyId : ReceiverId},
                                   {"ReceiverCompanyId", ReceiverId},
                                   {"ReceiverEupId", ReceiverEupId},
                                   {"CarrierCompanyId", ARole == bcrCarrier ? OwnCompanyId : CarrierId},
                                   {"WasteCodeId", card.WasteCodeId},
                                   {"WasteMass", 1.5},
                                   {"PlannedTransportTime", "2026-03-12T08:30:00.000+01:00"}});
    // The id has a different member name in each kind. A plain if would not compile, because the
    // branch of the other kind names a member this card type does not have.
    if constexpr (std::is_same_v<TCard, TBdoKpo>)
      card.KpoId = QString::fromStdString(id);
    else
      card.KpokId = QString::fromStdString(id);
    card.CardNumber = QStringLiteral("KP/2026/1");
    card.Role = ARole;
    // Repeats the choice made in the stored JSON, so the form and the register agree on who
    // carries the waste.
    card.CarrierCompanyId = ARole == bcrCarrier ? Q(OwnCompanyId) : Q(CarrierId);
    return card;
  }

  // The newest request wins, so a test that saves twice to one path reads its second body. Without
  // a matching request the result is a null value, not an error.
  TFakeJson LastBody(const std::string& AMethod, const std::string& APath) const {
    const std::vector<TFakeHttpRequest> requests = Server.RequestsTo(AMethod, APath);
    return requests.empty() ? TFakeJson() : requests.back().Json();
  }

  // Built on the inherited Server, which exists before this member and outlives it.
  TFakeBdoCards Cards{Server};
  std::unique_ptr<TBdoApi> Api;
  // Declared after Api so that it is destroyed before the client it points to.
  std::unique_ptr<TBdoMunicipalApi> MunicipalClient;
};

using TKinds = ::testing::Types<TKpoKind, TKpokKind>;
// Each test below is built once per kind. The fixture is a dependent base there, which is why its
// members are reached with this-> or through TBdoWindowFixture::.
TYPED_TEST_SUITE(BdoTransferEditor, TKinds);

} // namespace

// Each case saves twice. After a doubtful outcome the second save asks, gets a no and sends
// nothing, so one POST is counted. A refusal is a definite answer, so the second save goes out
// without a question and two are counted.
TYPED_TEST(BdoTransferEditor, ACreateThatMayHaveReachedTheRegisterAsksBeforeItIsSentAgain) {
  using K = TypeParam;
  const QString question = BdoResendQuestion(BdoCreateMayExistNote());
  const struct {
    const char* Name;
    TFakeHttpAnswer Answer;
    bool Doubtful;
  } cases[] = {
      {"server error", TFakeHttpAnswer::Message(503, "Przerwa techniczna."), true},
      {"no id", TFakeHttpAnswer::Json(201, TFakeJson::object()), true},
      {"no answer", TFakeHttpAnswer::Stalled(), true},
      {"refusal", TFakeHttpAnswer::Message(400, "Nieprawidłowa masa."), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The server is shared by all four cases; without this the counts below would include the
    // POSTs of the cases before.
    this->Server.ClearRequests();
    // The answer serves one request only: the next POST gets the fake register's usual answer,
    // which is why a later save can succeed.
    this->Server.Expect("POST", K::CreatePath, c.Answer);
    typename K::TForm form(nullptr, this->Context(), this->Client(), this->Ready(), K::Planned);
    QStringList asked;
    // Answers no and notes the question in asked, so the test sees whether the form asked as well
    // as what it did with the answer.
    form.FConfirm = BdoFixedConfirm(false, &asked);
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.CreateMayExist(), c.Doubtful);
    EXPECT_EQ(form.StatusText().startsWith(BdoCreateMayExistNote()), c.Doubtful)
        << form.StatusText().toStdString();
    // The result is the reverse of the doubt: the declined question ends in false, while after the
    // refusal the card is sent again and accepted.
    EXPECT_EQ(form.Save(), !c.Doubtful);
    EXPECT_EQ(asked, c.Doubtful ? QStringList{question} : QStringList{});
    EXPECT_EQ(this->Server.CountOf("POST", K::CreatePath), c.Doubtful ? 1 : 2);
    if (c.Doubtful) {
      // With a yes the same form sends the card once more, which takes the count from 1 to 2.
      form.FConfirm = BdoFixedConfirm(true, &asked);
      EXPECT_TRUE(form.Save());
      EXPECT_EQ(this->Server.CountOf("POST", K::CreatePath), 2);
    }
    // Both ways end with a card created, so the id given by the register has to be in the form's
    // card by now.
    EXPECT_FALSE(K::Id(form.Card()).isEmpty());
  }
}

// "Anuluj" after a create that may have reached the register does not end
// the doubt: the next new card of the same list asks before it is sent.
TYPED_TEST(BdoTransferEditor, ACancelledEditorAfterADoubtfulCreateLeavesTheNextNewCardAsking) {
  using K = TypeParam;
  // The editors of one list share its context.
  const TBdoContext context = this->Context();
  // The doubtful answer is used up by the first editor and the refusal by the confirmed resend
  // further down.
  FailOnceThenRefuse(this->Server, K::CreatePath);
  {
    // This editor is gone at the end of the block, so the doubt the next one finds can only have
    // come through the shared context.
    typename K::TForm first(nullptr, context, this->Client(), this->Ready(), K::Planned);
    first.FSaveButton->click();
    EXPECT_TRUE(first.StatusText().startsWith(BdoCreateMayExistNote())) << first.StatusText().toStdString();
    first.FCancelButton->click();
    EXPECT_NE(first.result(), mrOk);
  }
  QStringList asked;
  typename K::TForm again(nullptr, context, this->Client(), this->Ready(), K::Planned);
  // The doubt is known as soon as the editor is built, before any save of its own.
  EXPECT_TRUE(again.CreateMayExist());
  again.FConfirm = BdoFixedConfirm(false, &asked);
  again.FSaveButton->click();
  EXPECT_EQ(asked, QStringList{BdoResendQuestion(BdoCreateMayExistNote())});
  // Still the one POST of the first editor: the declined question sent nothing.
  EXPECT_EQ(this->Server.CountOf("POST", K::CreatePath), 1);
  EXPECT_NE(again.result(), mrOk);

  // Answered yes, the card is sent again; once the register refuses it the
  // doubt stays, so a third editor asks too.
  again.FConfirm = BdoFixedConfirm(true, &asked);
  again.FSaveButton->click();
  EXPECT_EQ(this->Server.CountOf("POST", K::CreatePath), 2);
  typename K::TForm third(nullptr, context, this->Client(), this->Ready(), K::Planned);
  EXPECT_TRUE(third.CreateMayExist());
  // Another list's editors have no doubt.
  typename K::TForm elsewhere(nullptr, this->Context(), this->Client(), this->Ready(), K::Planned);
  // Client and server are the same as before and only the context is another one, so the doubt
  // must not be kept in the client.
  EXPECT_FALSE(elsewhere.CreateMayExist());
}

// Two modes that change a card's status are run one after the other. In both, the form's own card
// has to carry the new status after the save, because the code that opened the editor reads it
// from there.
TYPED_TEST(BdoTransferEditor, TheRevisionAndTheCarriersConfirmationHandBackTheNewStatus) {
  using K = TypeParam;
  auto rejected = this->Stored("REJECTED", bcrSender);
  typename K::TForm revise(nullptr, this->Context(), this->Client(), rejected, K::Revise);
  EXPECT_EQ(revise.InitialFocusControl(), revise.FMass);
  // The stored card holds 1.5, so a 2.0 in the body can only be the value entered here.
  revise.FMass->SetValue(2);
  ASSERT_TRUE(revise.Save()) << revise.StatusText().toStdString();
  EXPECT_EQ(revise.Card().Status, bcsConfirmationGenerated);
  // A body without the member would give the default 0.0 and fail the comparison.
  EXPECT_EQ(this->LastBody("PUT", K::Api + "/revise").value("WasteMass", 0.0), 2.0);

  auto approved = this->Stored("APPROVED", bcrCarrier);
  typename K::TForm carrier(nullptr, this->Context(), this->Client(), approved, K::Carrier);
  EXPECT_EQ(carrier.InitialFocusControl(), carrier.FTransport.RealTime);
  // The card holds no real start: the planned one is offered, not shown as one.
  EXPECT_FALSE(carrier.FTransport.RealTime->DateTime().isValid());
  ASSERT_FALSE(carrier.FTransport.TakePlanned->isHidden());
  carrier.FTransport.TakePlanned->click();
  EXPECT_EQ(carrier.FTransport.RealTime->DateTime(), approved.PlannedTransportTime);
  carrier.FTransport.Vehicle->setText(QStringLiteral("KR 777"));
  ASSERT_TRUE(carrier.Save()) << carrier.StatusText().toStdString();
  EXPECT_EQ(carrier.Card().Status, bcsConfirmationGenerated);
  // The status is checked in the register too, so a form that merely set it on its own card would
  // not pass.
  EXPECT_EQ(
      FakeStr(K::Stored(this->Cards, this->Municipal, K::Id(approved).toStdString()), "CardStatusCodeName"),
      "CONFIRMATION_GENERATED");
}

// A real start of transport the approved card does not hold is shown as not
// known, in both the sender's update and the carrier's confirmation: the
// planned start is offered beside it and sent only once the user takes it.
TYPED_TEST(BdoTransferEditor, ARealStartNotKnownIsOfferedFromThePlanAndSentOnlyOnceTaken) {
  using K = TypeParam;
  // The sender's update and the carrier's confirmation go through the same checks. The type of the
  // mode is taken from K::Approved because each kind has its own enum.
  const struct {
    TBdoCardRole Role;
    decltype(K::Approved) Mode;
    std::string Path;
  } steps[] = {{bcrSender, K::Approved, K::ApprovedPath}, {bcrCarrier, K::Carrier, K::CarrierPath}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Path);
    const auto approved = this->Stored("APPROVED", step.Role);
    typename K::TForm form(nullptr, this->Context(), this->Client(), approved, step.Mode);
    EXPECT_FALSE(form.FTransport.RealTime->DateTime().isValid());
    EXPECT_EQ(form.FTransport.RealTime->placeholderText(), u"nieznany - BDO go nie podało");
    ASSERT_FALSE(form.FTransport.TakePlanned->isHidden());
    // The save is refused in the form: the count of zero below shows that the missing start is
    // noticed before a request is made.
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), u"Podaj rzeczywistą datę i godzinę rozpoczęcia transportu.");
    // The two steps use different paths, so this count starts at zero in each round without
    // clearing the requests.
    EXPECT_EQ(this->Server.CountOf("PUT", step.Path), 0);
    QTest::mouseClick(form.FTransport.TakePlanned, Qt::LeftButton);
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    const TFakeJson body = this->LastBody("PUT", step.Path);
    // The two requests carry the same moment in different shapes. The sender sends one stamp,
    // 2026-03-12T08:30 with +01:00; the carrier sends "08:30" as the time and midnight of 12 March
    // as the date.
    if (step.Role == bcrSender) {
      EXPECT_EQ(FakeStr(body, "RealTransportTime"), "2026-03-12T08:30:00.000+01:00") << body.dump();
    } else {
      EXPECT_EQ(FakeStr(body, "RealTransportTime"), "08:30") << body.dump();
      EXPECT_EQ(FakeStr(body, "RealTransportDate"), "2026-03-12T00:00:00.000+01:00") << body.dump();
    }
  }
}

// An untouched save sends the vehicle number and a text beside a flag that is
// off as the card holds them; what the user types is normalised, and taking
// a flag off clears the text beside it.
TYPED_TEST(BdoTransferEditor, AnUntouchedSaveSendsTheVehicleAndATextBesideAFlagOffAsTheCardHoldsThem) {
  using K = TypeParam;
  auto read = this->Stored("PLANNED", bcrSender);
  // Lower case on purpose: typed numbers are put into upper case, so a number that arrives as "kr
  // 12ab" proves that the untouched field was not normalised. These values are set on the card
  // handed to the form, not in the fake register's entry.
  read.VehicleRegNumber = QStringLiteral("kr 12ab");
  // A flag that is off with a text beside it is the case to keep: the form must not clear the text
  // just because the flag is off.
  read.WasteCodeExtended = false;
  read.WasteCodeExtendedDescription = QStringLiteral("opis ex");
  read.HazardousWasteReclassification = true;
  read.HazardousWasteReclassificationDescription = QStringLiteral("opis zmiany");
  {
    // This form ends with the block, and read is not changed, so the second form starts from the
    // same card.
    typename K::TForm form(nullptr, this->Context(), this->Client(), read, K::Planned);
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    const TFakeJson body = this->LastBody("PUT", K::UpdatePath);
    EXPECT_EQ(FakeStr(body, "VehicleRegNumber"), "kr 12ab") << body.dump();
    EXPECT_EQ(body["WasteCodeExtended"], false) << body.dump();
    EXPECT_EQ(FakeStr(body, "WasteCodeExtendedDescription"), "opis ex") << body.dump();
    EXPECT_EQ(FakeStr(body, "HazardousWasteReclassificationDescription"), "opis zmiany") << body.dump();
  }
  typename K::TForm form(nullptr, this->Context(), this->Client(), read, K::Planned);
  // The whole number is selected so that the keys replace "kr 12ab" instead of adding to it.
  form.FTransport.Vehicle->selectAll();
  // Sent as key presses because a QLineEdit reports textEdited for a user's input but not for
  // setText().
  QTest::keyClicks(form.FTransport.Vehicle, QStringLiteral("kr 9"));
  QTest::mouseClick(form.FDescriptions.Reclassification, Qt::LeftButton);
  ASSERT_FALSE(form.FDescriptions.Reclassification->isChecked());
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  const TFakeJson body = this->LastBody("PUT", K::UpdatePath);
  // The typed "kr 9" arrives in upper case, unlike the untouched number of the first save.
  EXPECT_EQ(FakeStr(body, "VehicleRegNumber"), "KR 9") << body.dump();
  EXPECT_EQ(body["HazardousWasteReclassification"], false) << body.dump();
  // The cleared text is sent as a JSON null, not as an empty string.
  EXPECT_TRUE(body["HazardousWasteReclassificationDescription"].is_null()) << body.dump();
  // Only the other flag was clicked, so the text beside this one still goes out as the card held
  // it.
  EXPECT_EQ(FakeStr(body, "WasteCodeExtendedDescription"), "opis ex") << body.dump();
}

// Goes through the guards in turn: missing rights, no client, a cancelled pick and no own company
// id. Nothing in it may reach the server, which the last check confirms for the whole test.
TYPED_TEST(BdoTransferEditor, RightsTheMissingClientAndOwnTransportAreCheckedBeforeAnythingChanges) {
  using K = TypeParam;
  for (const TBdoAccess& access :
       {TBdoWindowFixture::ViewReceiveAccess(), TBdoWindowFixture::AddWithoutSendAccess()}) {
    typename K::TForm form(nullptr, this->Context(access), this->Client(), this->Ready(), K::Planned);
    EXPECT_FALSE(form.FSaveButton->isEnabled());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusText(), access.ReadOnlyReason());
    // Save() is called past the disabled button, so the right has to be checked in the method too.
    EXPECT_FALSE(form.Save());
  }
  EXPECT_EQ(this->Server.CountOf("POST", K::CreatePath), 0);
  EXPECT_THROW(typename K::TForm(nullptr, this->Context(), nullptr, this->Ready(), K::Planned),
               EArgumentNilException);

  typename K::TForm own(nullptr, this->Context(), this->Client(), this->Ready(), K::Planned);
  bool picked = false;
  // The parties are filled in even when the pick returns false, so a form that ignored the result
  // would take them over and fail below. AWithEup tells the two picks apart: it is true for the
  // receiver, who needs a place, and false for the carrier. picked is captured by reference, so
  // one handler serves both answers.
  own.FCompanyPick = [&](bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup) {
    ACompany.CompanyId =
        TBdoWindowFixture::Q(AWithEup ? TBdoWindowFixture::ReceiverId : TBdoWindowFixture::CarrierId);
    ACompany.Name = AWithEup ? QStringLiteral("Odzysk Recykling S.A.") : QStringLiteral("Przewóz");
    AEup.EupId = TBdoWindowFixture::Q(TBdoWindowFixture::ReceiverEupId2);
    return picked;
  };
  // The odd spaces and lower case would change if a pick normalised the field or filled the form
  // anew.
  own.FTransport.Vehicle->setText(QStringLiteral(" kr  12345 "));
  EXPECT_FALSE(own.PickReceiver());
  EXPECT_EQ(own.Card().ReceiverEupId, TBdoWindowFixture::Q(TBdoWindowFixture::ReceiverEupId))
      << "a cancelled pick changes nothing";
  picked = true;
  EXPECT_TRUE(own.PickReceiver());
  EXPECT_EQ(own.FTransport.Vehicle->text(), u" kr  12345 ") << "a pick keeps what was typed";
  EXPECT_EQ(own.Card().ReceiverEupId, TBdoWindowFixture::Q(TBdoWindowFixture::ReceiverEupId2));
  EXPECT_EQ(own.Card().ReceiverName, u"Odzysk Recykling S.A.") << "a place without a name adds nothing";
  EXPECT_TRUE(own.PickCarrier());
  EXPECT_EQ(own.Card().CarrierName, u"Przewóz");
  own.UseOwnTransport();
  EXPECT_EQ(own.Card().CarrierCompanyId, TBdoWindowFixture::Q(TBdoWindowFixture::OwnCompanyId));
  // The note about the own transport is part of the carrier's name in the card, not just of what
  // the form shows.
  EXPECT_EQ(own.Card().CarrierName, this->Company.Name + QStringLiteral(" (własny transport)"));

  TBdoSettings settings = this->CompleteSettings();
  // The forms above are not affected: the settings without the company id are stored first and a
  // new editor is then opened on a new context.
  settings.BdoCompanyId.clear();
  this->StoreSettings(settings);
  typename K::TForm without(nullptr, this->Context(), this->Client(), this->Ready(), K::Planned);
  EXPECT_FALSE(without.FOwnTransportButton->isEnabled());
  // Called directly although the button is disabled; the method has to refuse by itself and leave
  // the carrier as it was.
  without.UseOwnTransport();
  EXPECT_TRUE(without.StatusIsError());
  EXPECT_TRUE(without.StatusText().startsWith(u"Pobierz miejsca prowadzenia działalności"));
  EXPECT_EQ(without.Card().CarrierCompanyId, TBdoWindowFixture::Q(TBdoWindowFixture::CarrierId));
  EXPECT_TRUE(this->Server.Requests().empty());
}

// The register keeps no means of transport and no update names them: a card
// read from it shows them as not kept, its boxes read only, and its update
// sends none. Only a new card's plan names them.
TYPED_TEST(BdoTransferEditor, MeansOfTransportOnlyAPlanNamesAreNeitherTakenNorSentOnAnUpdate) {
  using K = TypeParam;
  auto read = this->Stored("PLANNED", bcrSender);
  // Ready() names road transport. It is taken out here because a card read from the register comes
  // without any means.
  read.TransportKinds = {};
  typename K::TForm form(nullptr, this->Context(), this->Client(), read, K::Planned);
  EXPECT_FALSE(form.FTransport.NotKept->isHidden());
  EXPECT_EQ(form.FTransport.NotKept->text(), u"BDO nie przechowuje środków transportu.");
  for (QCheckBox* box : form.FTransport.Kinds)
    EXPECT_TRUE(IsBdoReadOnly(box));
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  const TFakeJson body = this->LastBody("PUT", K::UpdatePath);
  // A null body contains no member at all, so without this check the loop below would pass even if
  // no update had been sent.
  ASSERT_FALSE(body.is_null());
  for (const char* member : {"IsRoadTransport", "IsRailTransport", "IsWaterTransport", "IsAirTransport",
                             "IsOtherTransport", "OtherTransportDescription"})
    EXPECT_FALSE(body.contains(member)) << member << " " << body.dump();
  // A new card's means are the user's own: no note, and the boxes take input.
  typename K::TForm fresh(nullptr, this->Context(), this->Client(), K::New(), K::Planned);
  EXPECT_TRUE(fresh.FTransport.NotKept->isHidden());
  // The rail box stands for the others: on a new card it takes input, where the read card above
  // had every box read only.
  EXPECT_FALSE(IsBdoReadOnly(fresh.TransportCheck(btkRail)));
}

} // namespace WASTRIX_TEST_UNIT
