#include "uBdoKpokListForm.h"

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

const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";

class BdoKpokList : public TBdoWindowFixture {
protected:
  // A card of the own company in the role, of a subtype, in a status, transported in a year.
  std::string AddCard(TBdoCardRole ARole, TBdoKpokSubtype ASubtype, const char* AStatus, int AYear,
                      const char* ANumber = "", const TFakeJson& AMore = TFakeJson::object()) {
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
    if (ASubtype == bksTransfer)
      card["WasteMass"] = 1.5;
    card.update(AMore);
    return Municipal.AddKpok(card);
  }

  std::unique_ptr<TfrmBdoKpokList> List(const TBdoAccess& AAccess = FullAccess(), bool ALoad = true) {
    auto list = std::make_unique<TfrmBdoKpokList>(nullptr, Context(AAccess), Today, ALoad);
    list->FConfirm = BdoFixedConfirm(true, &Asked);
    return list;
  }

  static QStringList Shown(TfrmBdoKpokList& AList) {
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

  TFakeJson Stored(const std::string& AId) const { return Municipal.Kpok(AId); }
  QString Status(const std::string& AId) const { return QString::fromStdString(FakeStr(Stored(AId), "CardStatusCodeName")); }

  QStringList Asked;
};

QStringList Items(const QComboBox* ACombo) {
  QStringList items;
  for (int i = 0; i < ACombo->count(); ++i)
    items << ACombo->itemText(i);
  return items;
}

} // namespace

TEST_F(BdoKpokList, ListsTheCardsOfOneSubtypeRoleAndYear) {
  AddCard(bcrSender, bksReceive, "PLANNED", 2026);
  AddCard(bcrSender, bksTransfer, "APPROVED", 2026, "KPOK/2026/1");
  AddCard(bcrSender, bksReceive, "APPROVED", 2025, "KPOK/2025/4");
  AddCard(bcrReceiver, bksReceive, "CONFIRMATION_GENERATED", 2026, "KPOK/2026/9");
  AddCard(bcrCarrier, bksTransfer, "APPROVED", 2024, "KPOK/2024/3");
  auto list = List();
  EXPECT_EQ(Items(list->FSubtype).join(u','), u"Odbiór,Przekazanie");
  EXPECT_EQ(Items(list->Core().YearCombo()).join(u','), u"Wszystkie lata,2027,2026,2025,2024,2023,2022,2021,2020");
  EXPECT_EQ(list->Core().YearCombo()->currentText(), u"2026");
  EXPECT_EQ(list->Core().StatusCombo()->currentText(), u"Wszystkie statusy");
  ASSERT_EQ(list->Items().size(), 1);
  EXPECT_EQ(list->StatusText(), u"Kart: 1 (odbiór, przekazujący, 2026).");
  EXPECT_EQ(list->FDetailsLabel->text(), u"Karta planowana (odbiór): masa - podaje przejmujący.");
  const struct {
    TBdoKpokSubtype Subtype;
    TBdoCardRole Role;
    int Year;
    int Count;
    const char16_t* Text;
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
    list->SetFilter(c.Subtype, c.Role, c.Year, bcsUnknown);
    EXPECT_EQ(list->Items().size(), c.Count) << c.Year;
    EXPECT_EQ(list->StatusText(), QString::fromUtf16(c.Text));
    if (c.Buttons) {
      EXPECT_EQ(Shown(*list).join(u','), QString::fromUtf16(c.Buttons));
    }
    EXPECT_EQ(list->FNewButton->isHidden(), c.Role != bcrSender);
    if (c.Count == 0) {
      EXPECT_EQ(list->FDetailsLabel->text(), u"Brak kart dla wybranych filtrów.");
      EXPECT_FALSE(list->FOpenButton->isEnabled());
      EXPECT_FALSE(list->ActionButton(bkaPrint)->isEnabled());
    }
  }
  list->SetFilter(bksReceive, bcrSender, 0, bcsApproved);
  ASSERT_EQ(list->Items().size(), 1);
  EXPECT_EQ(list->Items()[0].CardNumber, u"KPOK/2025/4");
  // A change of the subtype combo reloads by itself.
  list->FSubtype->setCurrentIndex(1);
  ASSERT_EQ(list->Items().size(), 1);
  EXPECT_EQ(list->Items()[0].CardNumber, u"KPOK/2026/1");
  EXPECT_EQ(list->FDetailsLabel->text(), u"Karta KPOK/2026/1 (przekazanie): masa 1,5000 Mg.");
  EXPECT_FALSE(list->FRecordCardsButton->isHidden());
}

TEST_F(BdoKpokList, TheDetailsNameMassesCommuneAreaRemarksAndTheOwnTransportOnce) {
  const std::string confirmed =
      AddCard(bcrSender, bksTransfer, "RECEIVE_CONFIRMATION", 2026, "KPOK/2026/7",
              {{"CorrectedWasteMass", 1.25}, {"CommuneId", "9999999"}, {"CommuneArea", "Rejon A"},
               {"Remarks", "Brak uwag"}, {"CarrierCompanyId", OwnCompanyId}});
  const std::string known = AddCard(bcrSender, bksTransfer, "APPROVED", 2026, "KPOK/2026/8",
                                    {{"CommuneId", "1261011"}, {"CarrierCompanyId", CarrierId}});
  auto list = List();
  list->SetFilter(bksTransfer, bcrSender, 2026, bcsUnknown);
  ASSERT_EQ(list->Items().size(), 2);
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(confirmed)));
  // An unknown commune falls back to its TERYT id.
  EXPECT_EQ(list->FDetailsLabel->text(), u"Karta KPOK/2026/7 (przekazanie): masa 1,5000 Mg, masa po korekcie "
                                         u"przejmującego 1,2500 Mg, gmina 9999999, obszar Rejon A. Uwagi "
                                         u"przejmującego: Brak uwag.");
  EXPECT_EQ(list->CardDetails(list->SelectedIndex()).CarrierName, Company.Name + QStringLiteral(" (własny transport)"));
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(known)));
  EXPECT_TRUE(list->FDetailsLabel->text().contains(u", gmina Kraków (gmina miejska)"))
      << list->FDetailsLabel->text().toStdString();
  EXPECT_TRUE(list->CardDetails(list->SelectedIndex()).CarrierName.isEmpty());
  // Back and forth asks the register for each card once.
  const int reads = Server.CountOf("GET", KpokApi + "/approved/card");
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(confirmed)));
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(known)));
  EXPECT_EQ(Server.CountOf("GET", KpokApi + "/approved/card"), reads);
  // A refresh keeps the focused card.
  list->FRefreshButton->click();
  EXPECT_EQ(list->Items()[list->SelectedIndex()].KpokId.toStdString(), known);
}

TEST_F(BdoKpokList, RunsACardOfEachSubtypeThroughItsLifeFromTheList) {
  // The own company takes each part, so one list sees every step. The
  // receive card is confirmed by the sender and its transport in the editor;
  // the transfer card by the carrier in the editor and its transport after a question.
  const struct {
    TBdoKpokSubtype Subtype;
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
    Asked.clear();
    auto list = List();
    list->SetFilter(c.Subtype, bcrSender, 2026, bcsUnknown);
    const TBdoKpokEditorFunc standard = list->FEditor;
    list->FEditor = [&](TBdoKpok& AKpok, TBdoKpokFormMode AMode) {
      EXPECT_EQ(AMode, kkmPlanned);
      EXPECT_EQ(AKpok.Subtype, c.Subtype);
      EXPECT_EQ(AKpok.PlannedTransportTime, QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
      AKpok.ReceiverCompanyId = OwnCompanyId;
      AKpok.ReceiverEupId = EupId2;
      AKpok.CarrierCompanyId = OwnCompanyId;
      AKpok.CommuneId = QStringLiteral("1261011");
      AKpok.WasteCodeId = 200301;
      AKpok.WasteCode = QStringLiteral("20 03 01");
      AKpok.WasteMass = c.Subtype == bksTransfer ? 1.5 : 0;
      AKpok.KpokId = list->MunicipalApi().PlanKpok(AKpok);
      return true;
    };
    ASSERT_TRUE(list->NewCard()) << list->StatusText().toStdString();
    ASSERT_EQ(list->Items().size(), 1);
    const std::string id = list->Items()[0].KpokId.toStdString();
    // From here on the program's own editor and decision dialog.
    list->FEditor = standard;
    TestKit::TModalScript script;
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
      if (list->Core().SelectedRole() != s.Role)
        list->SetFilter(c.Subtype, s.Role, 2026, bcsUnknown);
      ASSERT_TRUE(list->SelectCard(QString::fromStdString(id))) << s.Status;
      ASSERT_TRUE(list->ActionButton(s.Action)->isEnabled()) << s.Status;
      if (s.Action == bkaConfirmReceive)
        script.Then([](QWidget* AModal) {
          auto* dialog = qobject_cast<TfrmBdoKpoAction*>(AModal);
          ASSERT_NE(dialog, nullptr);
          dialog->FMass->SetValue(1.2);
          EXPECT_TRUE(dialog->Save()) << dialog->StatusText().toStdString();
        });
      const bool editor = (s.Action == bkaGenerateConfirmation && s.Role == bcrCarrier) ||
                          (s.Action == bkaConfirmTransport && !c.TransportQuestion);
      if (editor)
        script.Then([&s](QWidget* AModal) {
          auto* form = qobject_cast<TfrmBdoKpok*>(AModal);
          ASSERT_NE(form, nullptr);
          EXPECT_EQ(form->Mode(), s.Action == bkaConfirmTransport ? kkmTransport : kkmCarrier);
          if (form->Mode() == kkmCarrier)
            form->TransportCheck(btkRoad)->setChecked(true);
          EXPECT_TRUE(form->Save()) << form->StatusText().toStdString();
        });
      list->ActionButton(s.Action)->click();
      EXPECT_EQ(list->StatusText(), QString::fromUtf16(s.Text));
      EXPECT_FALSE(list->StatusIsError());
      EXPECT_EQ(Status(id), QString::fromLatin1(s.Status));
      // The acted-on card stays focused with its new status.
      ASSERT_GE(list->SelectedIndex(), 0);
      EXPECT_EQ(list->Items()[list->SelectedIndex()].KpokId.toStdString(), id);
    }
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(Server.CountOf("PUT", KpokApi + c.ConfirmationPath), 1);
    EXPECT_EQ(Stored(id).value("CorrectedWasteMass", 0.0), 1.2);
    ASSERT_GE(Asked.size(), 1);
    EXPECT_EQ(Asked[0], QStringLiteral("Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer i będzie "
                                       "widoczna dla przejmującego i transportującego (%1, kod 20 03 01).")
                            .arg(QString::fromUtf16(c.ApproveMass)));
    const TFakeJson transport = Server.RequestsTo("PUT", KpokApi + "/status/transportconfirmation").back().Json();
    if (c.TransportQuestion) {
      EXPECT_TRUE(Asked.back().startsWith(QString::fromUtf16(c.TransportQuestion) + QStringLiteral("KPOK/2026/")));
      EXPECT_TRUE(transport.contains("ReceiptEndingTime") && transport["ReceiptEndingTime"].is_null())
          << transport.dump();
    } else {
      EXPECT_TRUE(Asked.back().startsWith(u"Wygenerować potwierdzenie dla karty KPOK/2026/"));
      EXPECT_FALSE(FakeStr(transport, "ReceiptEndingTime").empty()) << transport.dump();
    }
  }
}

TEST_F(BdoKpokList, DeletesWithdrawsRejectsAndPrintsUnderTheNameOfTheNumber) {
  const std::string approved = AddCard(bcrSender, bksReceive, "APPROVED", 2026);
  const std::string planned = AddCard(bcrSender, bksReceive, "PLANNED", 2026);
  const std::string received = AddCard(bcrReceiver, bksTransfer, "CONFIRMATION_GENERATED", 2026, "KPOK/2026/2");
  auto list = List();
  QStringList opened;
  const auto saved = ShellOpenHook;
  ShellOpenHook = [&](const QUrl& AUrl) {
    opened.append(AUrl.toLocalFile());
    return true;
  };
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(approved)));
  const bool printed = list->Execute(bkaPrint);
  ShellOpenHook = saved;
  ASSERT_TRUE(printed) << list->StatusText().toStdString();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith(u"KPOK planowana"));
  EXPECT_EQ(Server.CountOf("GET", "/api/WasteRegister/DocumentService/v1/kpok/receive/printingpage"), 1);
  // A printout leaves the list and its status line.
  EXPECT_EQ(list->StatusText(), u"Kart: 2 (odbiór, przekazujący, 2026).");

  ASSERT_TRUE(list->SelectCard(QString::fromStdString(planned)));
  // No on the question sends nothing and leaves the status line.
  list->FConfirm = BdoFixedConfirm(false);
  EXPECT_FALSE(list->Execute(bkaDelete));
  EXPECT_EQ(Server.CountOf("DELETE", KpokApi + "/delete"), 0);
  EXPECT_EQ(list->StatusText(), u"Kart: 2 (odbiór, przekazujący, 2026).");
  list->FConfirm = BdoFixedConfirm(true, &Asked);
  ASSERT_TRUE(list->Execute(bkaDelete));
  EXPECT_EQ(Asked, QStringList{QStringLiteral("Usunąć kartę planowaną z BDO?")});
  EXPECT_EQ(Municipal.KpokCount(), 2);
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Usuń kartę planowaną.");
  EXPECT_EQ(list->SelectedIndex(), 0);
  // An action the status does not allow is refused before anything is sent.
  EXPECT_FALSE(list->Execute(bkaApprove));
  EXPECT_EQ(list->StatusText(), u"Działanie „Zatwierdź” nie jest dostępne dla karty o statusie „Zatwierdzona”.");
  EXPECT_TRUE(list->StatusIsError());

  TestKit::TModalScript script;
  script.Then([](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmBdoKpoAction*>(AModal);
    ASSERT_NE(dialog, nullptr);
    dialog->WithdrawCheck(bwrMistake)->setChecked(true);
    EXPECT_TRUE(dialog->Save());
  });
  ASSERT_TRUE(list->Execute(bkaWithdraw)) << list->StatusText().toStdString();
  EXPECT_EQ(Status(approved), u"WITHDRAWN");
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Wycofaj.");

  list->SetFilter(bksTransfer, bcrReceiver, 2026, bcsUnknown);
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

TEST_F(BdoKpokList, TheRightsEnableAndRefuseTheActions) {
  AddCard(bcrSender, bksReceive, "PLANNED", 2026);
  AddCard(bcrSender, bksReceive, "CONFIRMATION_GENERATED", 2026, "KPOK/2026/4");
  const struct {
    const char* Name;
    TBdoAccess Access;
    // Enabled on the planned card, then on the card with its confirmation.
    bool Delete, Approve, Withdraw, Print;
    const QString DeleteRefusal, ApproveRefusal, PrintRefusal;
    TBdoKpokFormMode OpenMode; // of the planned card
  } cases[] = {
      {"view only", ViewReceiveAccess(), false, false, false, false, MissingPermissionMessage(upDelete),
       QStringLiteral("Nie masz uprawnień do zmian w BDO."), MissingPermissionMessage(upPrint), kkmView},
      {"edit without delete", Access({upView, upReceive, upAdd, upEdit, upSend, upPrint}), false, true, true, true,
       MissingPermissionMessage(upDelete), QString(), QString(), kkmPlanned},
      {"delete without send", Access({upView, upReceive, upAdd, upEdit, upDelete, upPrint}), false, false, false,
       true, MissingPermissionMessage(upSend), MissingPermissionMessage(upSend), QString(), kkmView},
      {"no print", Access({upView, upReceive, upAdd, upEdit, upDelete, upSend}), true, true, true, false, QString(),
       QString(), MissingPermissionMessage(upPrint), kkmPlanned},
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
    ASSERT_TRUE(list->SelectCard(list->Items()[1].KpokId));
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
    // Opening: the mode follows the rights; a closed viewer reloads nothing.
    std::optional<TBdoKpokFormMode> mode;
    list->FEditor = [&](TBdoKpok&, TBdoKpokFormMode AMode) {
      mode = AMode;
      return true;
    };
    const int searches = Server.CountOf("POST", KpokApi + "/sender/search");
    EXPECT_EQ(list->OpenCard(), c.OpenMode != kkmView) << c.Name;
    EXPECT_EQ(mode, c.OpenMode) << c.Name;
    EXPECT_EQ(Server.CountOf("POST", KpokApi + "/sender/search"), searches + (c.OpenMode == kkmView ? 0 : 1));
  }
  EXPECT_EQ(Server.CountOf("DELETE", KpokApi + "/delete"), 0);
  EXPECT_EQ(Server.CountOf("PUT", KpokApi + "/approve/card"), 0);
}

TEST_F(BdoKpokList, AFailedReloadIsSaidBesideTheSuccessAndACappedListWarns) {
  const std::string id = AddCard(bcrSender, bksReceive, "PLANNED", 2026);
  auto list = List();
  ASSERT_EQ(list->Items().size(), 1);
  Server.AddRoute("POST", KpokApi + "/sender/search", [](const TFakeHttpRequest&, TFakeBdoState&) {
    return TFakeHttpAnswer::Message(500, "Awaria wyszukiwania");
  });
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(id)));
  ASSERT_TRUE(list->Execute(bkaApprove));
  EXPECT_EQ(Status(id), u"APPROVED");
  EXPECT_TRUE(list->StatusText().startsWith(u"Wykonano w BDO: Zatwierdź. Nie udało się odświeżyć listy: "
                                            u"Wyszukiwanie kart przekazania odpadów komunalnych"))
      << list->StatusText().toStdString();
  EXPECT_TRUE(list->StatusIsError());
  // The rows from before stay.
  EXPECT_EQ(list->Items().size(), 1);

  Server.AddRoute("POST", KpokApi + "/sender/search", [](const TFakeHttpRequest& ARequest, TFakeBdoState&) {
    // Every page offers one more card and another page.
    const int page = FakePageOf(ARequest.Json()).first;
    return TFakeHttpAnswer::Json(200, FakePageAnswer(1000, page, 1, [page](int) {
      return TFakeJson{{"KpokId", FakeGuid(page, 7)}, {"CardStatusCodeName", "PLANNED"}, {"CardSubtype", "RECEIVE"}};
    }));
  });
  list->FRefreshButton->click();
  ASSERT_EQ(list->Items().size(), BdoMaxPages);
  EXPECT_EQ(list->StatusText(), QStringLiteral("Wyświetlono pierwsze %1 kart - zawęź filtr.").arg(BdoMaxPages));
  EXPECT_FALSE(list->StatusIsError());
  EXPECT_EQ(list->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
}

TEST_F(BdoKpokList, IncompleteSettingsOrNoReceiveRightReadNothingAndNewSettingsTakeANewClient) {
  AddCard(bcrSender, bksReceive, "PLANNED", 2026);
  TBdoAccess noReceive;
  noReceive.Bdo = TUserPermissions{upView};
  auto denied = List(noReceive);
  EXPECT_EQ(denied->StatusText(), MissingPermissionMessage(upReceive));
  EXPECT_TRUE(denied->Items().isEmpty());
  EXPECT_FALSE(denied->ActionButton(bkaPrint)->isEnabled());
  EXPECT_TRUE(denied->FSettingsButton->isHidden());

  auto list = List();
  ASSERT_EQ(list->Items().size(), 1);
  EXPECT_FALSE(list->FSettingsButton->isHidden());
  EXPECT_EQ(list->Core().Client().Made(), 1);
  list->FSettingsEditor = [] { return true; };
  ASSERT_TRUE(list->EditSettings());
  EXPECT_EQ(list->Core().Client().Made(), 2);
  EXPECT_EQ(list->Items().size(), 1);

  TBdoSettings settings = CompleteSettings();
  settings.ClientSecret.clear();
  StoreSettings(settings);
  const int searches = Server.CountOf("POST", KpokApi + "/sender/search");
  auto incomplete = List();
  EXPECT_EQ(incomplete->StatusText(), u"Uzupełnij ustawienia BDO: Podaj klucz API (Client Secret) z konta BDO firmy.");
  EXPECT_TRUE(incomplete->StatusIsError());
  EXPECT_EQ(Server.CountOf("POST", KpokApi + "/sender/search"), searches);
  EXPECT_FALSE(incomplete->FNewButton->isEnabled());
}

TEST_F(BdoKpokList, SettingsEmptiedElsewhereWhileTheListIsOpenStopEachActionOnTheStatusLine) {
  const std::string approved = AddCard(bcrSender, bksTransfer, "APPROVED", 2026, "KPOK/2026/1");
  auto list = List();
  list->SetFilter(bksTransfer, bcrSender, 2026, bcsUnknown);
  ASSERT_EQ(list->Items().size(), 1);
  // The card's details are read while the settings are complete.
  ASSERT_TRUE(list->SelectCard(QString::fromStdString(approved)));
  TBdoSettings settings = CompleteSettings();
  settings.ClientSecret.clear();
  StoreSettings(settings);
  TestKit::TModalScript script; // no editor, dialog or error window may open
  const auto expectRefused = [&](QPushButton* AButton) {
    list->SetStatus(QString(), false);
    ASSERT_TRUE(AButton->isEnabled()) << AButton->text().toStdString();
    AButton->click();
    EXPECT_EQ(list->StatusText(), u"Ustawienia BDO są niekompletne: Podaj klucz API (Client Secret) z konta BDO firmy.")
        << AButton->text().toStdString();
    EXPECT_TRUE(list->StatusIsError());
  };
  expectRefused(list->FOpenButton);
  expectRefused(list->ActionButton(bkaWithdraw));
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(Status(approved), u"APPROVED");
}
