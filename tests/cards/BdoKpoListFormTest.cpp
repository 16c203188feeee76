/*
 * Drives the card list form against a fake card register and checks what a user would see: rows,
 * year choices, buttons, status line and details text. Two tests fill the register before opening
 * a list that reads it; the third plans its card through the list and walks it through four
 * actions by clicking their buttons. Questions the form asks are answered yes and kept in order,
 * so a test can read them afterwards. After each action the list is compared with the register,
 * since either could lag behind the other.
 */
#include "uBdoKpoListForm.h"
#include "uBdoQuestions.h"

#include "uBdoApi.h"
#include "uBdoKpoActionForm.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoFlow.h"

#include <QComboBox>
#include <QPushButton>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoKpoList : public TBdoWindowFixture {
protected:
  // A card of the own company in the role, in a status, transported in a year.
  std::string AddCard(TBdoCardRole ARole, const char* AStatus, int AYear, const char* ANumber = "",
                      const TFakeJson& AMore = TFakeJson::object()) {
    const char* own = OwnCompanyId;
    // The own company takes only the part named by ARole, so the card turns up under one role
    // filter and not the others. For bcrCarrier, sender and receiver are both ReceiverId and just
    // the carrier is own. AYear goes into the planned transport time alone, so that is the date
    // the year filter is tried on.
    TFakeJson card = {{"CardStatusCodeName", AStatus},
                      {"CardNumber", ANumber},
                      {"SenderCompanyId", ARole == bcrSender ? own : ReceiverId},
                      {"ReceiverCompanyId", ARole == bcrReceiver ? own : ReceiverId},
                      {"CarrierCompanyId", ARole == bcrCarrier ? own : CarrierId},
                      {"SenderName", ARole == bcrSender ? "Alfa" : "Odbiorca"},
                      {"WasteCodeId", 150101},
                      {"WasteCode", "15 01 01"},
                      {"WasteCodeDescription", "Opakowania z papieru i tektury"},
                      {"WasteMass", 2.5},
                      {"PlannedTransportTime", std::to_string(AYear) + "-03-01T08:00:00+01:00"}};
    // Merged last, so a key in AMore replaces the default of the same name or adds a new one, such
    // as Remarks.
    card.update(AMore);
    return Cards.AddKpo(card);
  }

  // With ALoad left true the rows are there as soon as this returns, so cards must be added before
  // the call. Today is passed in to keep the default year and planned times independent of the
  // clock. The confirmation is set after construction and writes to Asked through a pointer, so
  // the list must not outlive the fixture.
  std::unique_ptr<TfrmBdoKpoList> List(const TBdoAccess& AAccess = FullAccess(), bool ALoad = true) {
    auto list = std::make_unique<TfrmBdoKpoList>(nullptr, Context(AAccess), Today, ALoad);
    list->Core().Confirm = BdoFixedConfirm(true, &Asked);
    return list;
  }

  // Captions come in the order of the action enum, which the expected strings must follow. The
  // form is never shown here, so isVisible() would be false for every button; isHidden() tells
  // only what the form itself has hidden. A disabled button still counts as shown.
  static QStringList Shown(TfrmBdoKpoList& AList) {
    QStringList captions;
    for (int a = 0; a <= bkaPrintConfirmation; ++a)
      if (QPushButton* button = AList.Core().ActionButton(static_cast<TBdoKpoAction>(a));
          button && !button->isHidden())
        captions << button->text();
    return captions;
  }

  // Reads the register and not the form, so a test can tell a change that was stored from one that
  // is merely displayed.
  QString Status(const std::string& AId) const {
    return QString::fromStdString(Cards.Kpo(AId).value("CardStatusCodeName", ""));
  }

  TFakeBdoCards Cards{Server};
  QStringList Asked;
};

} // namespace

TEST_F(BdoKpoList, ListsTheCardsOfEachRoleAndYear) {
  AddCard(bcrSender, "PLANNED", 2026);
  AddCard(bcrSender, "APPROVED", 2025, "KPO/2025/1");
  AddCard(bcrReceiver, "CONFIRMATION_GENERATED", 2026, "KPO/2026/9");
  AddCard(bcrCarrier, "APPROVED", 2024, "KPO/2024/3");
  auto list = List();
  QStringList years;
  for (int i = 0; i < list->Core().YearCombo()->count(); ++i)
    years << list->Core().YearCombo()->itemText(i);
  // Joining checks content and order at once: the entry for all years, then next year down to
  // 2020.
  EXPECT_EQ(years.join(u','), u"Wszystkie lata,2027,2026,2025,2024,2023,2022,2021,2020");
  EXPECT_EQ(list->Core().YearCombo()->currentText(), u"2026");
  // Of the four cards only the planned one has both the sender role and the year 2026, which are
  // the filters a new list starts with.
  ASSERT_EQ(list->Core().Items().size(), 1);
  EXPECT_EQ(list->StatusText(), u"Kart: 1 (przekazujący, 2026).");
  EXPECT_EQ(list->Core().DetailsLabel()->text(), u"Karta planowana: masa 2,5000 Mg.");
  // Year 0 stands for all years, and null Buttons skips the caption check. The buttons follow the
  // role and not the status of the cards: the carrier's single card is APPROVED, yet the button
  // confirming the transport is expected too.
  const struct {
    TBdoCardRole Role;
    int Year;
    int Count;
    const char16_t* Text;
    const char16_t* Buttons;
  } cases[] = {
      {bcrSender, 0, 2, u"Kart: 2 (przekazujący, wszystkie lata).",
       u"Usuń,Zatwierdź,Wygeneruj potwierdzenie,Wycofaj,Korekta,Drukuj kartę,Drukuj potwierdzenie"},
      {bcrSender, 2025, 1, u"Kart: 1 (przekazujący, 2025).", nullptr},
      {bcrReceiver, 2026, 1, u"Kart: 1 (przejmujący, 2026).",
       u"Potwierdź przejęcie,Odrzuć,Drukuj kartę,Drukuj potwierdzenie"},
      {bcrCarrier, 0, 1, u"Kart: 1 (transportujący, wszystkie lata).",
       u"Wygeneruj potwierdzenie,Potwierdź transport,Drukuj kartę,Drukuj potwierdzenie"},
      {bcrCarrier, 2026, 0, u"Kart: 0 (transportujący, 2026).", nullptr},
      // A year that is not listed chooses none and reads all years.
      {bcrSender, 1999, 2, u"Kart: 2 (przekazujący, wszystkie lata).", nullptr},
  };
  for (const auto& c : cases) {
    // The rows are checked right after the call, so the filter has to be applied before it
    // returns. bcsUnknown filters by no status: the sender's planned and approved cards both
    // count.
    list->SetFilter(c.Role, c.Year, bcsUnknown);
    EXPECT_EQ(list->Core().Items().size(), c.Count) << c.Year;
    EXPECT_EQ(list->StatusText(), QString::fromUtf16(c.Text));
    if (c.Buttons) {
      EXPECT_EQ(Shown(*list).join(u','), QString::fromUtf16(c.Buttons));
    }
    EXPECT_EQ(list->Core().Buttons().New->isHidden(), c.Role != bcrSender);
    if (c.Count == 0) {
      EXPECT_EQ(list->Core().DetailsLabel()->text(), u"Brak kart dla wybranych filtrów.");
      EXPECT_FALSE(list->Core().Buttons().Open->isEnabled());
    }
  }
  // One status only.
  list->SetFilter(bcrSender, 0, bcsApproved);
  ASSERT_EQ(list->Core().Items().size(), 1);
  EXPECT_EQ(list->Core().Items()[0].CardNumber, u"KPO/2025/1");
  EXPECT_FALSE(list->Core().Buttons().Other->isHidden());
}

TEST_F(BdoKpoList, RunsTheWholeLifeOfOneCardWithEachSuccessText) {
  auto list = List();
  // Stands in for the card window. The list hands over a card with its planned time already filled
  // in, and the callback plans it through the list's own API and returns true, as a saved window
  // would.
  list->Core().Editor = [&](TBdoKpo& AKpo, TBdoKpoFormMode AMode) {
    EXPECT_EQ(AMode, kfmPlanned);
    EXPECT_EQ(AKpo.PlannedTransportTime, QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
    // The own company takes each part, so one list sees every step.
    AKpo.ReceiverCompanyId = OwnCompanyId;
    AKpo.ReceiverEupId = EupId2;
    AKpo.CarrierCompanyId = OwnCompanyId;
    AKpo.WasteCodeId = 150101;
    AKpo.WasteMass = 1.25;
    AKpo.KpoId = list->Core().Api().PlanKpo(AKpo);
    return true;
  };
  // The real action dialog runs without being shown. It supplies the received mass of 1.2, which
  // differs from the planned 1.25 so that the two can be told apart in the register.
  list->Core().ActionEditor = [&](const TBdoKpo& AKpo, TBdoKpoAction AAction) {
    TfrmBdoKpoAction dialog(nullptr, Context(), &list->Core().Api(), AKpo, AAction);
    dialog.FMass->SetValue(1.2);
    return dialog.Save();
  };
  ASSERT_TRUE(list->Core().NewCard()) << list->StatusText().toStdString();
  ASSERT_EQ(list->Core().Items().size(), 1);
  const std::string id = list->Core().Items()[0].KpoId.toStdString();
  EXPECT_EQ(list->Core().SelectedIndex(), 0);
  // The order of the rows matters: each action needs the status the row before it left behind.
  const struct {
    TBdoCardRole Role;
    TBdoKpoAction Action;
    const char* Status;
    const char16_t* Text;
  } steps[] = {
      {bcrSender, bkaApprove, "APPROVED", u"Wykonano w BDO: Zatwierdź."},
      {bcrSender, bkaGenerateConfirmation, "CONFIRMATION_GENERATED",
       u"Wykonano w BDO: Wygeneruj potwierdzenie."},
      {bcrReceiver, bkaConfirmReceive, "RECEIVE_CONFIRMATION", u"Wykonano w BDO: Potwierdź przejęcie."},
      {bcrCarrier, bkaConfirmTransport, "TRANSPORT_CONFIRMATION", u"Wykonano w BDO: Potwierdź transport."},
  };
  for (const auto& s : steps) {
    // The filter is set only when the role changes. The second step therefore works on the list as
    // the first one left it, which shows that an action refreshes the rows by itself.
    if (list->Core().SelectedRole() != s.Role)
      list->SetFilter(s.Role, 2026, bcsUnknown);
    ASSERT_TRUE(list->Core().SelectCard(QString::fromStdString(id)));
    ASSERT_TRUE(list->Core().ActionButton(s.Action)->isEnabled()) << s.Status;
    list->Core().ActionButton(s.Action)->click();
    EXPECT_EQ(list->StatusText(), QString::fromUtf16(s.Text));
    EXPECT_FALSE(list->StatusIsError());
    EXPECT_EQ(Status(id), QString::fromLatin1(s.Status));
    // The acted-on card stays focused with its new status.
    ASSERT_GE(list->Core().SelectedIndex(), 0);
    EXPECT_EQ(list->Core().Items()[list->Core().SelectedIndex()].KpoId.toStdString(), id);
    EXPECT_EQ(list->Core().Items()[list->Core().SelectedIndex()].Status,
              CardStatusFromCode(QString::fromLatin1(s.Status)));
  }
  // Four steps but three questions: confirming the receipt goes through the action dialog and asks
  // nothing more.
  ASSERT_EQ(Asked.size(), 3);
  // The fake's plan keeps no waste code text; the question's code is tried with a listed card below.
  EXPECT_TRUE(Asked[0].startsWith(u"Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer i będzie "
                                  u"widoczna dla przejmującego i transportującego (masa 1,2500 Mg, kod "))
      << Asked[0].toStdString();
  EXPECT_TRUE(Asked[1].startsWith(u"Wygenerować potwierdzenie dla karty KPO/2026/"));
  EXPECT_TRUE(Asked[2].startsWith(u"Potwierdzić transport odpadów z karty KPO/2026/"));
  EXPECT_EQ(Cards.Kpo(id).value("CorrectedWasteMass", 0.0), 1.2);
}

// A page the contract allows without its items is the list's last page; one
// whose items are of another type leaves the list incomplete.
TEST_F(BdoKpoList, TheDetailsCaptionTheRemarksByWhoWroteThem) {
  const struct {
    TBdoCardRole Role;
    const char* Status;
    const char16_t* Details;
  } cases[] = {
      // The sender's reasons of a withdrawal.
      {bcrSender, "WITHDRAWN", u"Karta KPO/2026/1: masa 2,5000 Mg. Uwagi przekazującego: Notatka."},
      // The receiver's words of a rejection or of the receipt.
      {bcrSender, "REJECTED", u"Karta KPO/2026/2: masa 2,5000 Mg. Uwagi przejmującego: Notatka."},
      {bcrReceiver, "RECEIVE_CONFIRMATION",
       u"Karta KPO/2026/3: masa 2,5000 Mg. Uwagi przejmującego: Notatka."},
      // Where the status does not tell who wrote them.
      {bcrSender, "CONFIRMATION_GENERATED", u"Karta KPO/2026/4: masa 2,5000 Mg. Uwagi: Notatka."},
  };
  // Numbers the cards KPO/2026/1 to KPO/2026/4 in row order, so the rows of the table cannot be
  // moved without changing the numbers in their texts.
  int number = 0;
  for (const auto& c : cases) {
    const std::string text = "KPO/2026/" + std::to_string(++number);
    AddCard(c.Role, c.Status, 2026, text.c_str(), {{"Remarks", "Notatka"}});
  }
  auto list = List();
  number = 0;
  for (const auto& c : cases) {
    list->SetFilter(c.Role, 2026, bcsUnknown);
    const QString text = QStringLiteral("KPO/2026/%1").arg(++number);
    // Three of the four cards share the sender filter, so the card is looked up by number and no
    // row order is assumed. A missing card gives -1, and the assertion below ends the test before
    // that is used as an index.
    const int index = [&] {
      for (int i = 0; i < list->Core().Items().size(); ++i)
        if (list->Core().Items()[i].CardNumber == text)
          return i;
      return -1;
    }();
    ASSERT_GE(index, 0) << c.Status;
    ASSERT_TRUE(list->Core().SelectCard(list->Core().Items()[index].KpoId));
    EXPECT_EQ(list->Core().DetailsLabel()->text(), QString::fromUtf16(c.Details)) << c.Status;
  }
}

} // namespace WASTRIX_TEST_UNIT
