#include "uBdoKpoListForm.h"

#include "uAppGridSearch.h"
#include "uAppShell.h"
#include "uAppTheme.h"
#include "uBdoApi.h"
#include "uBdoKpoActionForm.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoFlow.h"
#include "uModalKit.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

namespace {

const std::string Kpo = "/api/WasteRegister/WasteTransferCard/v1/Kpo";

class BdoKpoList : public TBdoWindowFixture {
protected:
  // A card of the own company in the role, in a status, transported in a year.
  std::string AddCard(TBdoCardRole ARole, const char* AStatus, int AYear, const char* ANumber = "",
                      const TFakeJson& AMore = TFakeJson::object()) {
    const char* own = OwnCompanyId;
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
    card.update(AMore);
    return Cards.AddKpo(card);
  }

  std::unique_ptr<TfrmBdoKpoList> List(const TBdoAccess& AAccess = FullAccess(), bool ALoad = true) {
    auto list = std::make_unique<TfrmBdoKpoList>(nullptr, Context(AAccess), Today, ALoad);
    list->FConfirm = BdoFixedConfirm(true, &Asked);
    return list;
  }

  static QStringList Shown(TfrmBdoKpoList& AList) {
    QStringList captions;
    for (int a = 0; a <= bkaPrintConfirmation; ++a)
      if (QPushButton* button = AList.ActionButton(static_cast<TBdoKpoAction>(a)); button && !button->isHidden())
        captions << button->text();
    return captions;
  }

  static TBdoAccess Access(TUserPermissions ABdo) {
    TBdoAccess access;
    access.Bdo = ABdo;
    access.Settings = TUserPermissions{upView, upReceive};
    return access;
  }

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
  EXPECT_EQ(years.join(u','), u"Wszystkie lata,2027,2026,2025,2024,2023,2022,2021,2020");
  EXPECT_EQ(list->Core().YearCombo()->currentText(), u"2026");
  ASSERT_EQ(list->Items().size(), 1);
  EXPECT_EQ(list->StatusText(), u"Kart: 1 (przekazujący, 2026).");
  EXPECT_EQ(list->FDetailsLabel->text(), u"Karta planowana: masa 2,5000 Mg.");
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
    list->SetFilter(c.Role, c.Year, bcsUnknown);
    EXPECT_EQ(list->Items().size(), c.Count) << c.Year;
    EXPECT_EQ(list->StatusText(), QString::fromUtf16(c.Text));
    if (c.Buttons) {
      EXPECT_EQ(Shown(*list).join(u','), QString::fromUtf16(c.Buttons));
    }
    EXPECT_EQ(list->FNewButton->isHidden(), c.Role != bcrSender);
    if (c.Count == 0) {
      EXPECT_EQ(list->FDetailsLabel->text(), u"Brak kart dla wybranych filtrów.");
      EXPECT_FALSE(list->FOpenButton->isEnabled());
    }
  }
  // One status only.
  list->SetFilter(bcrSender, 0, bcsApproved);
  ASSERT_EQ(list->Items().size(), 1);
  EXPECT_EQ(list->Items()[0].CardNumber, u"KPO/2025/1");
  EXPECT_FALSE(list->FMunicipalButton->isHidden());
}

TEST_F(BdoKpoList, RunsTheWholeLifeOfOneCardWithEachSuccessText) {
  auto list = List();
  list->FEditor = [&](TBdoKpo& AKpo, TBdoKpoFormMode AMode) {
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
  list->FActionEditor = [&](const TBdoKpo& AKpo, TBdoKpoAction AAction) {
    TfrmBdoKpoAction dialog(nullptr, Context(), &list->Core().Api(), AKpo, AAction);
    dialog.FMass->SetValue(1.2);
    return dialog.Save();
  };
  ASSERT_TRUE(list->NewCard()) << list->StatusText().toStdString();
  ASSERT_EQ(list->Items().size(), 1);
  const std::string id = list->Items()[0].KpoId.toStdString();
  EXPECT_EQ(list->SelectedIndex(), 0);
  const struct {
    TBdoCardRole Role;
    TBdoKpoAction Action;
    const char* Status;
    const char16_t* Text;
  } steps[] = {
      {bcrSender, bkaApprove, "APPROVED", u"Wykonano w BDO: Zatwierdź."},
      {bcrSender, bkaGenerateConfirmation, "CONFIRMATION_GENERATED", u"Wykonano w BDO: Wygeneruj potwierdzenie."},
      {bcrReceiver, bkaConfirmReceive, "RECEIVE_CONFIRMATION", u"Wykonano w BDO: Potwierdź przejęcie."},
      {bcrCarrier, bkaConfirmTransport, "TRANSPORT_CONFIRMATION", u"Wykonano w BDO: Potwierdź transport."},
  };
  for (const auto& s : steps) {
    if (list->Core().SelectedRole() != s.Role)
      list->SetFilter(s.Role, 2026, bcsUnknown);
    ASSERT_TRUE(list->SelectCard(QString::fromStdString(id)));
    ASSERT_TRUE(list->ActionButton(s.Action)->isEnabled()) << s.Status;
    list->ActionButton(s.Action)->click();
    EXPECT_EQ(list->StatusText(), QString::fromUtf16(s.Text));
    EXPECT_FALSE(list->StatusIsError());
    EXPECT_EQ(Status(id), QString::fromLatin1(s.Status));
    // The acted-on card stays focused with its new status.
    ASSERT_GE(list->SelectedIndex(), 0);
    EXPECT_EQ(list->Items()[list->SelectedIndex()].KpoId.toStdString(), id);
    EXPECT_EQ(list->Items()[list->SelectedIndex()].Status, CardStatusFromCode(QString::fromLatin1(s.Status)));
  }
  ASSERT_EQ(Asked.size(), 3);
  // The fake's plan keeps no waste code text; the question's code is tried with a listed card below.
  EXPECT_TRUE(Asked[0].startsWith(u"Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer i będzie "
                                  u"widoczna dla przejmującego i transportującego (masa 1,2500 Mg, kod "))
      << Asked[0].toStdString();
  EXPECT_TRUE(Asked[1].startsWith(u"Wygenerować potwierdzenie dla karty KPO/2026/"));
  EXPECT_TRUE(Asked[2].startsWith(u"Potwierdzić transport odpadów z karty KPO/2026/"));
  EXPECT_EQ(Cards.Kpo(id).value("CorrectedWasteMass", 0.0), 1.2);
}

TEST_F(BdoKpoList, DeletesAPlannedCardAndPrintsUnderTheNameOfItsNumber) {
  // An approved card that has no number yet.
  const std::string approved = AddCard(bcrSender, "APPROVED", 2026);
  const std::string planned = AddCard(bcrSender, "PLANNED", 2026);
  auto list = List();
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(approved)));
  QStringList opened;
  const auto saved = ShellOpenHook;
  ShellOpenHook = [&](const QUrl& AUrl) {
    opened.append(AUrl.toLocalFile());
    return true;
  };
  const bool printed = list->Execute(bkaPrint);
  ShellOpenHook = saved;
  ASSERT_TRUE(printed) << list->StatusText().toStdString();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith(u"KPO planowana"));
  // A printout leaves the list and its status line.
  EXPECT_EQ(list->StatusText(), u"Kart: 2 (przekazujący, 2026).");
  // A printout that could not be opened says so until the next one opens.
  ShellOpenHook = [](const QUrl&) { return false; };
  EXPECT_FALSE(list->Execute(bkaPrint));
  EXPECT_TRUE(list->StatusIsError());
  EXPECT_TRUE(list->StatusText().endsWith(u"ale nie udało się go otworzyć.")) << list->StatusText().toStdString();
  ShellOpenHook = [](const QUrl&) { return true; };
  EXPECT_TRUE(list->Execute(bkaPrint));
  ShellOpenHook = saved;
  EXPECT_FALSE(list->StatusIsError());
  EXPECT_TRUE(list->StatusText().isEmpty()) << list->StatusText().toStdString();
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(planned)));
  // No on the question sends nothing.
  list->FConfirm = BdoFixedConfirm(false);
  EXPECT_FALSE(list->Execute(bkaDelete));
  EXPECT_EQ(Sent("DELETE", "/WasteTransferCard/v1/Kpo/delete"), 0);
  list->FConfirm = BdoFixedConfirm(true, &Asked);
  ASSERT_TRUE(list->Execute(bkaDelete));
  EXPECT_EQ(Asked, QStringList{QStringLiteral("Usunąć kartę planowaną z BDO?")});
  EXPECT_EQ(Cards.KpoCount(), 1);
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Usuń kartę planowaną.");
  EXPECT_EQ(list->SelectedIndex(), 0);
  // An action the status does not allow is refused before anything is sent.
  EXPECT_FALSE(list->Execute(bkaApprove));
  EXPECT_EQ(list->StatusText(), u"Działanie „Zatwierdź” nie jest dostępne dla karty o statusie „Zatwierdzona”.");
  EXPECT_TRUE(list->StatusIsError());
}

TEST_F(BdoKpoList, WithdrawsAndRejectsThroughTheDecisionDialog) {
  const std::string sent = AddCard(bcrSender, "APPROVED", 2026, "KPO/2026/1");
  const std::string received = AddCard(bcrReceiver, "CONFIRMATION_GENERATED", 2026, "KPO/2026/2");
  auto list = List();
  TestKit::TModalScript script;
  script.Then([](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmBdoKpoAction*>(AModal);
    ASSERT_NE(dialog, nullptr);
    dialog->WithdrawCheck(bwrMistake)->setChecked(true);
    EXPECT_TRUE(dialog->Save());
  });
  ASSERT_TRUE(list->Execute(bkaWithdraw)) << list->StatusText().toStdString();
  EXPECT_EQ(Status(sent), u"WITHDRAWN");
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Wycofaj.");

  list->SetFilter(bcrReceiver, 2026, bcsUnknown);
  script.Then([](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmBdoKpoAction*>(AModal);
    ASSERT_NE(dialog, nullptr);
    dialog->RejectCheck(brrVehicle)->setChecked(true);
    EXPECT_TRUE(dialog->Save());
  });
  ASSERT_TRUE(list->Execute(bkaReject)) << list->StatusText().toStdString();
  EXPECT_EQ(Status(received), u"REJECTED");
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Odrzuć.");
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(BdoKpoList, TheRightsEnableAndRefuseTheActions) {
  AddCard(bcrSender, "PLANNED", 2026);
  AddCard(bcrSender, "CONFIRMATION_GENERATED", 2026, "KPO/2026/4");
  const struct {
    const char* Name;
    TBdoAccess Access;
    // Enabled on the planned card, then on the card with its confirmation.
    bool Delete, Approve, Withdraw, Print;
    const QString DeleteRefusal, ApproveRefusal, PrintRefusal;
  } cases[] = {
      {"view only", ViewReceiveAccess(), false, false, false, false, MissingPermissionMessage(upDelete),
       QStringLiteral("Nie masz uprawnień do zmian w BDO."), MissingPermissionMessage(upPrint)},
      {"edit without delete", Access({upView, upReceive, upAdd, upEdit, upSend, upPrint}), false, true, true, true,
       MissingPermissionMessage(upDelete), QString(), QString()},
      {"delete without send", Access({upView, upReceive, upAdd, upEdit, upDelete, upPrint}), false, false, false,
       true, MissingPermissionMessage(upSend), MissingPermissionMessage(upSend), QString()},
      {"no print", Access({upView, upReceive, upAdd, upEdit, upDelete, upSend}), true, true, true, false, QString(),
       QString(), MissingPermissionMessage(upPrint)},
  };
  for (const auto& c : cases) {
    auto list = List(c.Access);
    list->FConfirm = BdoFixedConfirm(false);
    ASSERT_EQ(list->Items().size(), 2) << c.Name;
    ASSERT_EQ(list->Items()[0].Status, bcsConfirmationGenerated);
    EXPECT_EQ(list->ActionButton(bkaWithdraw)->isEnabled(), c.Withdraw) << c.Name;
    EXPECT_EQ(list->ActionButton(bkaPrintConfirmation)->isEnabled(), c.Print) << c.Name;
    if (!c.PrintRefusal.isEmpty()) {
      EXPECT_FALSE(list->Execute(bkaPrint)) << c.Name;
      EXPECT_EQ(list->StatusText(), c.PrintRefusal) << c.Name;
    }
    ASSERT_TRUE(list->SelectCard(list->Items()[1].KpoId));
    EXPECT_EQ(list->ActionButton(bkaDelete)->isEnabled(), c.Delete) << c.Name;
    EXPECT_EQ(list->ActionButton(bkaApprove)->isEnabled(), c.Approve) << c.Name;
    const struct {
      TBdoKpoAction Action;
      const QString& Refusal;
    } runs[] = {{bkaDelete, c.DeleteRefusal}, {bkaApprove, c.ApproveRefusal}};
    for (const auto& r : runs) {
      if (r.Refusal.isEmpty())
        continue;
      list->SetStatus(QString(), false);
      EXPECT_FALSE(list->Execute(r.Action)) << c.Name;
      EXPECT_EQ(list->StatusText(), r.Refusal) << c.Name;
      EXPECT_TRUE(list->StatusIsError());
    }
  }
  EXPECT_EQ(Server.RequestsTo("DELETE", Kpo + "/delete").size(), 0u);
  EXPECT_EQ(Server.RequestsTo("PUT", Kpo + "/approve").size(), 0u);
  EXPECT_EQ(Server.RequestsTo("GET", "/api/WasteRegister/DocumentService/v1/kpo/printingpage").size(), 0u);
}

TEST_F(BdoKpoList, AListStoppedAtThePageCapSaysSoInTheWarningColour) {
  AddCard(bcrSender, "PLANNED", 2026);
  Cards.OnSearchPage([](int APage, TFakeBdoState&) -> std::optional<TFakeHttpAnswer> {
    // Every page offers one more card and another page.
    return TFakeHttpAnswer::Json(200, FakePageAnswer(1000, APage, 1, [APage](int) {
      return TFakeJson{{"KpoId", FakeGuid(APage, 7)}, {"CardStatusCodeName", "PLANNED"}};
    }));
  });
  auto list = List();
  ASSERT_EQ(list->Items().size(), BdoMaxPages);
  EXPECT_EQ(list->StatusText(), QStringLiteral("Wyświetlono pierwsze %1 kart - zawęź filtr.").arg(BdoMaxPages));
  EXPECT_FALSE(list->StatusIsError());
  EXPECT_EQ(list->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  // A change of appearance keeps the warning's colour.
  list->ThemeChanged();
  EXPECT_EQ(list->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
}

// A page the contract allows without its items is the list's last page; one
// whose items are of another type leaves the list incomplete.
TEST_F(BdoKpoList, APageWithoutItsItemsEndsTheListAndOneOfAnotherTypeLeavesItIncomplete) {
  for (const bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "items of another type" : "no items");
    Cards.OnSearchPage([odd](int APage, TFakeBdoState&) -> std::optional<TFakeHttpAnswer> {
      if (APage > 1)
        return odd ? TFakeHttpAnswer::Json(200, TFakeJson{{"Items", "x"}, {"HasNextPage", false}}).Odd()
                   : TFakeHttpAnswer::Json(200, TFakeJson{{"HasNextPage", false}});
      return TFakeHttpAnswer::Json(200, FakePageAnswer(2, APage, 1, [](int) {
        return TFakeJson{{"KpoId", FakeGuid(1, 7)}, {"CardStatusCodeName", "PLANNED"}};
      }));
    });
    auto list = List();
    ASSERT_EQ(list->Items().size(), 1);
    EXPECT_EQ(list->StatusText().contains(u"nieoczekiwanym formacie"), odd) << list->StatusText().toStdString();
    EXPECT_EQ(list->StatusText().contains(u"Lista kart jest niepełna."), odd) << list->StatusText().toStdString();
    EXPECT_FALSE(list->StatusIsError());
    EXPECT_EQ(list->StatusLabel()->palette().color(QPalette::WindowText) == WarningTextColor(), odd);
  }
}

TEST_F(BdoKpoList, AFailedReloadAfterAnActionIsSaidBesideTheSuccess) {
  const std::string id = AddCard(bcrSender, "PLANNED", 2026);
  auto list = List();
  ASSERT_EQ(list->Items().size(), 1);
  Cards.OnSearchPage([](int, TFakeBdoState&) -> std::optional<TFakeHttpAnswer> {
    return TFakeHttpAnswer::Message(500, "Awaria wyszukiwania");
  });
  ASSERT_TRUE(list->Execute(bkaApprove));
  EXPECT_EQ(Asked, QStringList{QStringLiteral("Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer i "
                                              "będzie widoczna dla przejmującego i transportującego (masa 2,5000 "
                                              "Mg, kod 15 01 01).")});
  EXPECT_EQ(Status(id), u"APPROVED");
  EXPECT_TRUE(list->StatusText().startsWith(u"Wykonano w BDO: Zatwierdź. Nie udało się odświeżyć listy: "
                                            u"Wyszukiwanie kart przekazania odpadów"))
      << list->StatusText().toStdString();
  EXPECT_TRUE(list->StatusIsError());
}

TEST_F(BdoKpoList, IncompleteSettingsOrNoReceiveRightReadNothing) {
  AddCard(bcrSender, "PLANNED", 2026);
  TBdoAccess noReceive;
  noReceive.Bdo = TUserPermissions{upView};
  auto denied = List(noReceive);
  EXPECT_EQ(denied->StatusText(), MissingPermissionMessage(upReceive));
  EXPECT_TRUE(denied->Items().isEmpty());
  TBdoSettings settings = CompleteSettings();
  settings.ClientSecret.clear();
  StoreSettings(settings);
  auto list = List();
  EXPECT_TRUE(list->StatusText().startsWith(u"Uzupełnij ustawienia BDO: ")) << list->StatusText().toStdString();
  EXPECT_TRUE(list->StatusIsError());
  EXPECT_TRUE(Server.RequestsTo("POST", Kpo + "/sender/search").empty());
  EXPECT_FALSE(list->FNewButton->isEnabled());
}

TEST_F(BdoKpoList, SettingsEmptiedElsewhereWhileTheListIsOpenStopEachActionOnTheStatusLine) {
  const std::string approved = AddCard(bcrSender, "APPROVED", 2026, "KPO/2026/1");
  const std::string rejected = AddCard(bcrSender, "REJECTED", 2026, "KPO/2026/2");
  auto list = List();
  ASSERT_EQ(list->Items().size(), 2);
  // Each card's details are read while the settings are complete.
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(rejected)));
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(approved)));
  TBdoSettings settings = CompleteSettings();
  settings.ClientSecret.clear();
  StoreSettings(settings);
  TestKit::TModalScript script; // no editor, dialog or error window may open
  const struct {
    const std::string& Card;
    std::function<QPushButton*(TfrmBdoKpoList&)> Button;
  } cases[] = {
      {approved, [](TfrmBdoKpoList& AList) { return AList.FOpenButton; }},
      {approved, [](TfrmBdoKpoList& AList) { return AList.ActionButton(bkaWithdraw); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(list->SelectCard(QString::fromStdString(c.Card)));
    QPushButton* button = c.Button(*list);
    list->SetStatus(QString(), false);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    button->click();
    EXPECT_EQ(list->StatusText(), u"Ustawienia BDO są niekompletne: Podaj klucz API (Client Secret) z konta BDO firmy.")
        << button->text().toStdString();
    EXPECT_TRUE(list->StatusIsError());
  }
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(Status(approved), u"APPROVED");
}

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
      {bcrReceiver, "RECEIVE_CONFIRMATION", u"Karta KPO/2026/3: masa 2,5000 Mg. Uwagi przejmującego: Notatka."},
      // Where the status does not tell who wrote them.
      {bcrSender, "CONFIRMATION_GENERATED", u"Karta KPO/2026/4: masa 2,5000 Mg. Uwagi: Notatka."},
  };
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
    const int index = [&] {
      for (int i = 0; i < list->Items().size(); ++i)
        if (list->Items()[i].CardNumber == text)
          return i;
      return -1;
    }();
    ASSERT_GE(index, 0) << c.Status;
    ASSERT_TRUE(list->SelectCard(list->Items()[index].KpoId));
    EXPECT_EQ(list->FDetailsLabel->text(), QString::fromUtf16(c.Details)) << c.Status;
  }
}
