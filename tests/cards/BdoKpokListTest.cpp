/*
 * Drives the KPOK list window against the fixture's fake register and compares what it shows with
 * literal Polish texts. Cards are seeded first, then List() opens a window that by default loads
 * as it is built, and SetFilter(), SelectCard() or a button click moves it on. Questions the
 * window would ask are answered yes and collected in Asked, while dialogs that need input are
 * worked by a modal script. The last test also reads cards and requests back from the register, so
 * a step counts as done when the stored status has changed as well as the status line.
 */
#include "uBdoKpokListForm.h"
#include "uBdoQuestions.h"

#include "uBdoApi.h"
#include "uBdoKpoActionForm.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoFlow.h"
#include "uModalKit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

// Common start of the card routes; the tests append the rest to count requests or read their
// bodies back.
const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";

class BdoKpokList : public TBdoWindowFixture {
protected:
  // A card of the own company in the role, of a subtype, in a status, transported in a year.
  std::string AddCard(TBdoCardRole ARole, TBdoKpokSubtype ASubtype, const char* AStatus, int AYear,
                      const char* ANumber = "", const TFakeJson& AMore = TFakeJson::object()) {
    // The own company fills just the slot of ARole, so a card turns up under one role alone. The
    // other slots take the fixture's partners: for bcrCarrier both sender and receiver are
    // ReceiverId.
    const char* own = OwnCompanyId;
    TFakeJson card = {{"CardStatusCodeName", AStatus},
                      {"CardSubtype", KpokSubtypeCode(ASubtype).toStdString()},
                      {"CardNumber", ANumber},
                      {"SenderCompanyId", ARole == bcrSender ? own : ReceiverId},
                      {"ReceiverCompanyId", ARole == bcrReceiver ? own : ReceiverId},
                      {"ReceiverEupId", ReceiverEupId},
                      {"CarrierCompanyId", ARole == bcrCarrier ? own : CarrierId},
                      {"SenderName", ARole == bcrSender ? "Alfa" : "Gmina"},
                      {"WasteCodeId", 200301},
                      {"WasteCode", "20 03 01"},
                      {"WasteCodeDescription", "Niesegregowane odpady komunalne"},
                      {"Year", AYear},
                      {"PlannedTransportTime", std::to_string(AYear) + "-03-01T08:00:00+01:00"}};
    // A receive card is left without a mass, which is why its details say that the receiver gives
    // it.
    if (ASubtype == bksTransfer)
      card["WasteMass"] = 1.5;
    // Merged last so that a test's own values win: a CarrierCompanyId in AMore replaces the one
    // chosen from ARole above.
    card.update(AMore);
    return Municipal.AddKpok(card);
  }

  std::unique_ptr<TfrmBdoKpokList> List(const TBdoAccess& AAccess = FullAccess(), bool ALoad = true) {
    auto list = std::make_unique<TfrmBdoKpokList>(nullptr, Context(AAccess), Today, ALoad);
    // Stands in for the question box, which would block a button click. The window keeps a pointer
    // to Asked, so it must not outlive the fixture.
    list->Core().Confirm = BdoFixedConfirm(true, &Asked);
    return list;
  }

  // Asks isHidden() because isVisible() is false for each child of a window that was never shown,
  // as here. A hidden button is left out, a disabled one is still listed.
  static QStringList Shown(TfrmBdoKpokList& AList) {
    QStringList captions;
    // Relies on the actions being numbered from 0 with bkaPrintConfirmation last; an action added
    // after it would go unseen. Captions come in enum order, which the expected strings follow,
    // and an action without a button is skipped.
    for (int a = 0; a <= bkaPrintConfirmation; ++a)
      if (QPushButton* button = AList.Core().ActionButton(static_cast<TBdoKpoAction>(a));
          button && !button->isHidden())
        captions << button->text();
    return captions;
  }

  // Reads the register's copy and not the window's, so a test can tell that an action really
  // arrived there.
  TFakeJson Stored(const std::string& AId) const { return Municipal.Kpok(AId); }
  QString Status(const std::string& AId) const {
    return QString::fromStdString(FakeStr(Stored(AId), "CardStatusCodeName"));
  }

  QStringList Asked;
};

QStringList Items(const QComboBox* ACombo) {
  QStringList items;
  for (int i = 0; i < ACombo->count(); ++i)
    items << ACombo->itemText(i);
  return items;
}

} // namespace

// The five cards differ in subtype, role, year and status, so that each filter has something to
// leave out. The opening filter of receive, sender and 2026 lets one of the five through.
TEST_F(BdoKpokList, ListsTheCardsOfOneSubtypeRoleAndYear) {
  AddCard(bcrSender, bksReceive, "PLANNED", 2026);
  AddCard(bcrSender, bksTransfer, "APPROVED", 2026, "KPOK/2026/1");
  AddCard(bcrSender, bksReceive, "APPROVED", 2025, "KPOK/2025/4");
  AddCard(bcrReceiver, bksReceive, "CONFIRMATION_GENERATED", 2026, "KPOK/2026/9");
  AddCard(bcrCarrier, bksTransfer, "APPROVED", 2024, "KPOK/2024/3");
  auto list = List();
  EXPECT_EQ(Items(list->FSubtype).join(u','), u"Odbiór,Przekazanie");
  // All years come first, then the year after the current one down to 2020.
  EXPECT_EQ(Items(list->Core().YearCombo()).join(u','),
            u"Wszystkie lata,2027,2026,2025,2024,2023,2022,2021,2020");
  EXPECT_EQ(list->Core().YearCombo()->currentText(), u"2026");
  EXPECT_EQ(list->Core().StatusCombo()->currentText(), u"Wszystkie statusy");
  ASSERT_EQ(list->Core().Items().size(), 1);
  EXPECT_EQ(list->StatusText(), u"Kart: 1 (odbiór, przekazujący, 2026).");
  EXPECT_EQ(list->Core().DetailsLabel()->text(), u"Karta planowana (odbiór): masa - podaje przejmujący.");
  const struct {
    TBdoKpokSubtype Subtype;
    TBdoCardRole Role;
    // 0 asks for all years. The first case then counts the planned card of 2026 and the approved
    // one of 2025, which gives 2.
    int Year;
    int Count;
    const char16_t* Text;
    // Captions of the buttons not hidden, in the order of Shown(); null leaves them unchecked for
    // that case.
    const char16_t* Buttons;
  } cases[] = {
      {bksReceive, bcrSender, 0, 2, u"Kart: 2 (odbiór, przekazujący, wszystkie lata).",
       u"Usuń,Zatwierdź,Wygeneruj potwierdzenie,Wycofaj,Korekta,Drukuj kartę,Drukuj potwierdzenie"},
      {bksTransfer, bcrSender, 2026, 1, u"Kart: 1 (przekazanie, przekazujący, 2026).", nullptr},
      {bksReceive, bcrReceiver, 2026, 1, u"Kart: 1 (odbiór, przejmujący, 2026).",
       u"Potwierdź przejęcie,Odrzuć,Drukuj kartę,Drukuj potwierdzenie"},
      {bksTransfer, bcrCarrier, 0, 1, u"Kart: 1 (przekazanie, transportujący, wszystkie lata).",
       u"Wygeneruj potwierdzenie,Potwierdź transport,Drukuj kartę,Drukuj potwierdzenie"},
      {bksReceive, bcrCarrier, 0, 0, u"Kart: 0 (odbiór, transportujący, wszystkie lata).", nullptr},
      // A year that is not listed chooses none and reads all years.
      {bksReceive, bcrSender, 1999, 2, u"Kart: 2 (odbiór, przekazujący, wszystkie lata).", nullptr},
  };
  for (const auto& c : cases) {
    // bcsUnknown sets no status filter, so planned and approved cards are counted together.
    list->SetFilter(c.Subtype, c.Role, c.Year, bcsUnknown);
    EXPECT_EQ(list->Core().Items().size(), c.Count) << c.Year;
    EXPECT_EQ(list->StatusText(), QString::fromUtf16(c.Text));
    if (c.Buttons) {
      EXPECT_EQ(Shown(*list).join(u','), QString::fromUtf16(c.Buttons));
    }
    // New cards are planned by the sender, so the other roles do not get the button.
    EXPECT_EQ(list->Core().Buttons().New->isHidden(), c.Role != bcrSender);
    // With no card to act on, the details label explains the empty list and the buttons that need
    // a card are disabled.
    if (c.Count == 0) {
      EXPECT_EQ(list->Core().DetailsLabel()->text(), u"Brak kart dla wybranych filtrów.");
      EXPECT_FALSE(list->Core().Buttons().Open->isEnabled());
      EXPECT_FALSE(list->Core().ActionButton(bkaPrint)->isEnabled());
    }
  }
  // Of the two receive cards of all years the status leaves the approved one from 2025.
  list->SetFilter(bksReceive, bcrSender, 0, bcsApproved);
  ASSERT_EQ(list->Core().Items().size(), 1);
  EXPECT_EQ(list->Core().Items()[0].CardNumber, u"KPOK/2025/4");
  // A change of the subtype combo reloads by itself.
  list->FSubtype->setCurrentIndex(1);
  // The role, all years and the approved status stay as set; only the subtype changed, so the
  // transfer card of 2026 replaces the receive card of 2025.
  ASSERT_EQ(list->Core().Items().size(), 1);
  EXPECT_EQ(list->Core().Items()[0].CardNumber, u"KPOK/2026/1");
  EXPECT_EQ(list->Core().DetailsLabel()->text(), u"Karta KPOK/2026/1 (przekazanie): masa 1,5000 Mg.");
  EXPECT_FALSE(list->Core().Buttons().Other->isHidden());
}

TEST_F(BdoKpokList, TheDetailsNameMassesCommuneAreaRemarksAndTheOwnTransportOnce) {
  const std::string confirmed = AddCard(bcrSender, bksTransfer, "RECEIVE_CONFIRMATION", 2026, "KPOK/2026/7",
                                        {{"CorrectedWasteMass", 1.25},
                                         {"CommuneId", "9999999"},
                                         {"CommuneArea", "Rejon A"},
                                         {"Remarks", "Brak uwag"},
                                         {"CarrierCompanyId", OwnCompanyId}});
  // Counterpart of the first card: a commune that can be named and a foreign carrier.
  const std::string known = AddCard(bcrSender, bksTransfer, "APPROVED", 2026, "KPOK/2026/8",
                                    {{"CommuneId", "1261011"}, {"CarrierCompanyId", CarrierId}});
  auto list = List();
  list->SetFilter(bksTransfer, bcrSender, 2026, bcsUnknown);
  ASSERT_EQ(list->Core().Items().size(), 2);
  ASSERT_TRUE(list->Core().SelectCard(QString::fromStdString(confirmed)));
  // An unknown commune falls back to its TERYT id.
  EXPECT_EQ(list->Core().DetailsLabel()->text(),
            u"Karta KPOK/2026/7 (przekazanie): masa 1,5000 Mg, masa po korekcie "
            u"przejmującego 1,2500 Mg, gmina 9999999, obszar Rejon A. Uwagi "
            u"przejmującego: Brak uwag.");
  // The carrier's name is filled in from the own company when the carrier ids match; for the
  // foreign carrier below it stays empty.
  EXPECT_EQ(list->Core().CardDetails(list->Core().SelectedIndex()).CarrierName,
            Company.Name + QStringLiteral(" (własny transport)"));
  ASSERT_TRUE(list->Core().SelectCard(QString::fromStdString(known)));
  EXPECT_TRUE(list->Core().DetailsLabel()->text().contains(u", gmina Kraków (gmina miejska)"))
      << list->Core().DetailsLabel()->text().toStdString();
  EXPECT_TRUE(list->Core().CardDetails(list->Core().SelectedIndex()).CarrierName.isEmpty());
  // Back and forth asks the register for each card once.
  const int reads = Server.CountOf("GET", KpokApi + "/approved/card");
  ASSERT_TRUE(list->Core().SelectCard(QString::fromStdString(confirmed)));
  ASSERT_TRUE(list->Core().SelectCard(QString::fromStdString(known)));
  EXPECT_EQ(Server.CountOf("GET", KpokApi + "/approved/card"), reads);
  // A refresh keeps the focused card.
  list->Core().Buttons().Refresh->click();
  // The focus is compared by card id, because a reload builds the rows anew and an index alone
  // would not prove that it is the same card.
  EXPECT_EQ(list->Core().Items()[list->Core().SelectedIndex()].KpokId.toStdString(), known);
}

TEST_F(BdoKpokList, RunsACardOfEachSubtypeThroughItsLifeFromTheList) {
  // The own company takes each part, so one list sees every step. The
  // receive card is confirmed by the sender and its transport in the editor;
  // the transfer card by the carrier in the editor and its transport after a question.
  const struct {
    TBdoKpokSubtype Subtype;
    // The part of the approval question that speaks of the mass; it takes the place of %1 in the
    // text expected below.
    const char16_t* ApproveMass;
    const char* ConfirmationPath;
    const char16_t* TransportQuestion; // null: the editor
  } cases[] = {
      {bksReceive, u"masę poda przejmujący", "/promote/confirmationgenerated", nullptr},
      {bksTransfer, u"masa 1,5000 Mg", "/carrier/update/approved/generateconfirmation",
       u"Potwierdzić transport odpadów z karty "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KpokSubtypeName(c.Subtype).toStdString());
    // Asked is shared by both cases, and the checks below look at its first and last entry.
    Asked.clear();
    auto list = List();
    list->SetFilter(c.Subtype, bcrSender, 2026, bcsUnknown);
    const TfrmBdoKpokList::TCore::TEditorFunc standard = list->Core().Editor;
    // Plans the card straight through the API in place of the editor dialog. The checks inside it
    // cover what the list prefills: the mode, the chosen subtype and a planned time.
    list->Core().Editor = [&](TBdoKpok& AKpok, TBdoKpokFormMode AMode) {
      EXPECT_EQ(AMode, kkmPlanned);
      EXPECT_EQ(AKpok.Subtype, c.Subtype);
      EXPECT_EQ(AKpok.PlannedTransportTime, QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
      AKpok.ReceiverCompanyId = OwnCompanyId;
      AKpok.ReceiverEupId = EupId2;
      AKpok.CarrierCompanyId = OwnCompanyId;
      AKpok.CommuneId = QStringLiteral("1261011");
      AKpok.WasteCodeId = 200301;
      AKpok.WasteCode = QStringLiteral("20 03 01");
      // The receive card goes in with 0, and its approval question then says that the receiver
      // will give the mass.
      AKpok.WasteMass = c.Subtype == bksTransfer ? 1.5 : 0;
      // The id goes back through the reference, and true tells the list that a card was saved.
      AKpok.KpokId = list->MunicipalApi().PlanKpok(AKpok);
      return true;
    };
    ASSERT_TRUE(list->Core().NewCard()) << list->StatusText().toStdString();
    // In the second case the first case's card is still in the register; the subtype filter keeps
    // it out of the count.
    ASSERT_EQ(list->Core().Items().size(), 1);
    const std::string id = list->Core().Items()[0].KpokId.toStdString();
    // From here on the program's own editor and decision dialog.
    list->Core().Editor = standard;
    TestKit::TModalScript script;
    // The order is binding, as each step starts from the status the one before it left. The role
    // is the one whose list offers the action.
    const struct {
      TBdoCardRole Role;
      TBdoKpoAction Action;
      const char* Status;
      const char16_t* Text;
    } steps[] = {
        {bcrSender, bkaApprove, "APPROVED", u"Wykonano w BDO: Zatwierdź."},
        {c.Subtype == bksReceive ? bcrSender : bcrCarrier, bkaGenerateConfirmation, "CONFIRMATION_GENERATED",
         u"Wykonano w BDO: Wygeneruj potwierdzenie."},
        {bcrReceiver, bkaConfirmReceive, "RECEIVE_CONFIRMATION", u"Wykonano w BDO: Potwierdź przejęcie."},
        {bcrCarrier, bkaConfirmTransport, "TRANSPORT_CONFIRMATION", u"Wykonano w BDO: Potwierdź transport."},
    };
    for (const auto& s : steps) {
      // The filter changes only when the role does: twice for the receive card (sender, sender,
      // receiver, carrier) and three times for the transfer card (sender, carrier, receiver,
      // carrier).
      if (list->Core().SelectedRole() != s.Role)
        list->SetFilter(c.Subtype, s.Role, 2026, bcsUnknown);
      ASSERT_TRUE(list->Core().SelectCard(QString::fromStdString(id))) << s.Status;
      // click() does nothing on a disabled button, so this is checked first to make a failure
      // point at its cause.
      ASSERT_TRUE(list->Core().ActionButton(s.Action)->isEnabled()) << s.Status;
      // The handler has to be queued before the click, which does not return until the dialog is
      // closed.
      if (s.Action == bkaConfirmReceive)
        script.Then([](QWidget* AModal) {
          auto* dialog = qobject_cast<TfrmBdoKpoAction*>(AModal);
          ASSERT_NE(dialog, nullptr);
          // Differs from the planned 1.5, so that the 1.2 found in the register at the end can
          // have come from this dialog alone.
          dialog->FMass->SetValue(1.2);
          EXPECT_TRUE(dialog->Save()) << dialog->StatusText().toStdString();
        });
      // True once in each case: for the transfer card when the carrier generates the confirmation,
      // for the receive card when its transport is confirmed.
      const bool editor = (s.Action == bkaGenerateConfirmation && s.Role == bcrCarrier) ||
                          (s.Action == bkaConfirmTransport && !c.TransportQuestion);
      if (editor)
        script.Then([&s](QWidget* AModal) {
          auto* form = qobject_cast<TfrmBdoKpok*>(AModal);
          ASSERT_NE(form, nullptr);
          EXPECT_EQ(form->Mode(), s.Action == bkaConfirmTransport ? kkmTransport : kkmCarrier);
          if (form->Mode() == kkmCarrier) {
            form->TransportCheck(btkRoad)->setChecked(true);
            // The register gives no real start of an approved card: the
            // carrier takes the planned one.
            EXPECT_FALSE(form->FTransport.TakePlanned->isHidden());
            QTest::mouseClick(form->FTransport.TakePlanned, Qt::LeftButton);
          }
          const bool saved = form->Save();
          EXPECT_TRUE(saved) << form->StatusText().toStdString();
          // A form that was not saved stays open and would hold the click for good, so it is
          // closed and the test can go on to report the failure.
          if (!saved)
            form->reject();
        });
      list->Core().ActionButton(s.Action)->click();
      EXPECT_EQ(list->StatusText(), QString::fromUtf16(s.Text));
      EXPECT_FALSE(list->StatusIsError());
      EXPECT_EQ(Status(id), QString::fromLatin1(s.Status));
      // The acted-on card stays focused with its new status.
      ASSERT_GE(list->Core().SelectedIndex(), 0);
      EXPECT_EQ(list->Core().Items()[list->Core().SelectedIndex()].KpokId.toStdString(), id);
    }
    // Pending() at 0 means that each queued dialog did open, Unexpected() at 0 that no other one
    // did.
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(script.Unexpected(), 0);
    // The request log spans both cases, but each path belongs to one of them, so the count is 1
    // both times.
    EXPECT_EQ(Server.CountOf("PUT", KpokApi + c.ConfirmationPath), 1);
    EXPECT_EQ(Stored(id).value("CorrectedWasteMass", 0.0), 1.2);
    ASSERT_GE(Asked.size(), 1);
    EXPECT_EQ(Asked[0],
              QStringLiteral("Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer i będzie "
                             "widoczna dla przejmującego i transportującego (%1, kod 20 03 01).")
                  .arg(QString::fromUtf16(c.ApproveMass)));
    // The last such request is this case's own; in the second case the log still holds the first
    // one's.
    const TFakeJson transport =
        Server.RequestsTo("PUT", KpokApi + "/status/transportconfirmation").back().Json();
    // Confirmed by a question, the transport is sent with an end time that is present but null;
    // confirmed in the editor, it carries a time. In the latter case the last question is still
    // the one about generating the confirmation.
    if (c.TransportQuestion) {
      EXPECT_TRUE(
          Asked.back().startsWith(QString::fromUtf16(c.TransportQuestion) + QStringLiteral("KPOK/2026/")));
      EXPECT_TRUE(transport.contains("ReceiptEndingTime") && transport["ReceiptEndingTime"].is_null())
          << transport.dump();
    } else {
      EXPECT_TRUE(Asked.back().startsWith(u"Wygenerować potwierdzenie dla karty KPOK/2026/"));
      EXPECT_FALSE(FakeStr(transport, "ReceiptEndingTime").empty()) << transport.dump();
    }
  }
}

} // namespace WASTRIX_TEST_UNIT
