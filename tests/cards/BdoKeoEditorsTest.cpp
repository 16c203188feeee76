#include "uAppEditors.h"
#include "uAppGrid.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uDbQuery.h"
#include "uDoubtfulCreateKit.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoVariants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";

// Types over what the edit holds; a number edit takes it as leaving the field does.
void Type(QLineEdit* AEdit, const QString& AText) {
  AEdit->selectAll();
  QTest::keyClicks(AEdit, AText);
  if (auto* number = qobject_cast<TAppNumberEdit*>(AEdit))
    number->Commit();
}

QColor StatusColour(const TAppCodeForm& AForm) {
  return AForm.StatusLabel()->palette().color(QPalette::WindowText);
}

class BdoKeoEditors : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Api = Context().CreateApi();
    Card.KeoId = QString::fromStdString(Cards.AddKeo(
        {{"Year", 2024}, {"CardNumber", "KEO/2024/7"}, {"WasteCodeId", 150110}, {"WasteCode", "15 01 10*"}},
        EupId));
    Card.Year = 2024;
    Card.CardNumber = QStringLiteral("KEO/2024/7");
    Card.WasteCodeId = 150110;
    Card.WasteCode = QStringLiteral("15 01 10*");
    Card.WasteCodeDescription = QStringLiteral("Opakowania zawierające pozostałości");
    Card.InstallationName = QStringLiteral("Linia 1");
    Card.Activities = {bkeGenerating};
  }

  std::string CompletedKpo(bool AAsSender, const std::string& ANumber, const std::string& ACode,
                           const std::string& AReceived) {
    TFakeJson card{{"CardNumber", ANumber},
                   {"CardStatusCodeName", "TRANSPORT_CONFIRMATION"},
                   {"WasteCode", ACode},
                   {"WasteMass", 0.4},
                   {"ReceiveConfirmationTime", AReceived}};
    card[AAsSender ? "SenderCompanyId" : "ReceiverCompanyId"] = OwnCompanyId;
    card[AAsSender ? "ReceiverName" : "SenderName"] = "Kontrahent " + ANumber;
    return Cards.AddKpo(card);
  }

  std::string LastBody(const std::string& ATail) const {
    const auto sent = Server.RequestsTo("POST", KeoApi + ATail);
    return sent.empty() ? std::string("<none>") : sent.back().Body;
  }

  // The card as the register's read answers it (no installation name), with
  // the code text the list keeps.
  TBdoKeo ReadCard() {
    Server.Expect("GET", KeoApi + "/card",
                  TFakeHttpAnswer::Json(200, {{"WasteMass", 0.0},
                                              {"KeoId", Card.KeoId.toStdString()},
                                              {"WasteCodeId", 150110},
                                              {"CardNumber", "KEO/2024/7"},
                                              {"IsWasteGenerating", true},
                                              {"IsWasteCollecting", false},
                                              {"IsSalvage", false},
                                              {"IsNeutralization", false},
                                              {"Year", 2024},
                                              {"CanBeDeleted", true}}));
    TBdoKeo read = Api->GetKeo(Card.KeoId);
    read.WasteCode = Card.WasteCode;
    return read;
  }

  TFakeBdoCards Cards{Server};
  std::unique_ptr<TBdoApi> Api;
  TBdoKeo Card;
};

} // namespace

TEST_F(BdoKeoEditors, EveryEditorNeedsAClient) {
  EXPECT_THROW(TfrmBdoKeoCard(nullptr, Context(), nullptr, Card), EArgumentNilException);
  EXPECT_THROW(TfrmBdoKeoEntry(nullptr, Context(), nullptr, Card, kemGenerated, TBdoKeoGenerated()),
               EArgumentNilException);
  EXPECT_THROW(TfrmBdoKeoEntry(nullptr, Context(), nullptr, Card, TBdoKeoExcavated()), EArgumentNilException);
  EXPECT_THROW(TfrmBdoKeoReceive(nullptr, Context(), nullptr, Card, krmTreated), EArgumentNilException);
  try {
    TfrmBdoKeoReceive(nullptr, Context(), nullptr, Card, krmCollected);
  } catch (const EArgumentNilException& e) {
    EXPECT_EQ(ExceptionMessage(e), u"Wpis karty ewidencji odpadów wymaga klienta API BDO.");
  }
}

TEST_F(BdoKeoEditors, TheCardEditorChecksInOrderAndSendsDescriptionsOnlyWhileTicked) {
  TBdoKeo fresh;
  NewKeo(fresh, 2024);
  TfrmBdoKeoCard form(nullptr, Context(), Api.get(), fresh);
  EXPECT_EQ(form.FWasteCode->text(), u"Kod odpadu: nie wybrano");
  EXPECT_TRUE(form.ActivityCheck(bkeGenerating)->isChecked());
  EXPECT_FALSE(form.FExtendedText->isEnabled());
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Wybierz kod odpadu karty ewidencji.");

  form.FWasteCodePick = [](TBdoWasteCode& ACode) {
    ACode = {150101, QStringLiteral("15 01 01"), QStringLiteral("Opakowania z papieru"), false, 3, 1501,
             false};
    return true;
  };
  form.FInstallation->setText(QStringLiteral("Piec"));
  form.ActivityCheck(bkeGenerating)->setChecked(false);
  ASSERT_TRUE(form.PickWasteCode());
  // What was typed and ticked before the choice stays.
  EXPECT_EQ(form.FInstallation->text(), u"Piec");
  EXPECT_EQ(form.FWasteCode->text(), u"Kod odpadu: 15 01 01 Opakowania z papieru");
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(),
            u"Zaznacz rodzaj działalności (wytwarzanie, zbieranie, odzysk lub unieszkodliwianie).");
  form.ActivityCheck(bkeSalvage)->setChecked(true);
  form.FExtended->setChecked(true);
  EXPECT_TRUE(form.FExtendedText->isEnabled());
  form.FExtendedText->setText(QStringLiteral("   "));
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Opisz rodzaj odpadu dla kodu „ex”.");
  form.FExtendedText->setText(QStringLiteral("folia"));
  form.FExtended->setChecked(false);
  EXPECT_FALSE(form.FExtendedText->isEnabled());
  EXPECT_EQ(form.FExtendedText->text(), u"folia");
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(form.result(), mrOk);
  EXPECT_NE(LastBody("/create").find(R"("IsSalvage":true,"IsNeutralization":false,"WasteCodeExtended":false,)"
                                     R"("WasteCodeExtendedDescription":null)"),
            std::string::npos)
      << LastBody("/create");
  // The register's answer carries no description: the chosen one stays.
  EXPECT_EQ(form.Keo().WasteCodeDescription, u"Opakowania z papieru");
  EXPECT_FALSE(form.Keo().KeoId.isEmpty());
}

TEST_F(BdoKeoEditors, WithoutTheSendRightNoEditorSaves) {
  const TBdoAccess access = AddWithoutSendAccess();
  TfrmBdoKeoCard card(nullptr, Context(access), Api.get(), Card);
  TfrmBdoKeoEntry generated(nullptr, Context(access), Api.get(), Card, kemGenerated, TBdoKeoGenerated());
  TfrmBdoKeoReceive treated(nullptr, Context(access), Api.get(), Card, krmTreated);
  for (TAppCodeForm* form : std::initializer_list<TAppCodeForm*>{&card, &generated, &treated}) {
    EXPECT_EQ(form->StatusText(), access.ReadOnlyReason());
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
      if (button->text() == u"Zapisz w BDO") {
        EXPECT_FALSE(button->isEnabled());
      }
    }
  }
  EXPECT_FALSE(card.Save());
  EXPECT_FALSE(generated.Save());
  EXPECT_FALSE(treated.Save());
  EXPECT_EQ(Server.Requests().size(), 0u);
}

TEST_F(BdoKeoEditors, AGeneratedEntryIsCheckedThenCreatedAndOpensAgainAsAChange) {
  TfrmBdoKeoEntry form(nullptr, Context(), Api.get(), Card, kemGenerated, TBdoKeoGenerated());
  EXPECT_EQ(form.windowTitle(), u"Wytworzone odpady");
  EXPECT_EQ(form.FDate->Date(), QDate::currentDate());
  EXPECT_EQ(form.FInstallation->text(), u"Linia 1");
  EXPECT_FALSE(form.FCommune->isEnabled());
  const struct {
    std::function<void()> Change;
    const char16_t* Message;
  } cases[] = {
      {[&] { form.FDate->Clear(); }, u"Podaj datę wytworzenia odpadów."},
      {[&] { form.FDate->SetDate(QDate(2024, 2, 1)); },
       u"Podaj masę wytworzonych odpadów (Mg) - w związku z eksploatacją instalacji lub poza instalacją."},
      {[&] {
         form.FMassInstallation->SetValue(0.5);
         form.FInstallation->clear();
       },
       u"Podaj nazwę instalacji, w której wytworzono odpady."},
      {[&] {
         form.FInstallation->setText(QStringLiteral("Piec"));
         form.FServices->setChecked(true);
       },
       u"Podaj gminę pochodzenia odpadów z usług (TERYT)."},
  };
  for (const auto& c : cases) {
    c.Change();
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), QString::fromUtf16(c.Message));
    EXPECT_TRUE(form.StatusIsError());
  }
  EXPECT_TRUE(form.FCommune->isEnabled());
  form.FCommune->setText(QStringLiteral("1261011"));
  form.FServices->setChecked(false);
  EXPECT_FALSE(form.FCommune->isEnabled());
  EXPECT_TRUE(form.EditedGenerated().CommuneId.isEmpty());
  ASSERT_TRUE(form.Save());
  EXPECT_NE(LastBody("/KeoGenerated/create").find(R"("WasteFromServices":false,"CommuneId":null)"),
            std::string::npos);
  const TBdoKeoGenerated saved = form.Generated();
  ASSERT_FALSE(saved.Id.isEmpty());

  TfrmBdoKeoEntry again(nullptr, Context(), Api.get(), Card, kemGenerated, saved);
  EXPECT_EQ(again.FDate->Date(), QDate(2024, 2, 1));
  again.FMassOther->SetValue(0.25);
  ASSERT_TRUE(again.Save());
  EXPECT_EQ(Server.CountOf("POST", KeoApi + "/KeoGenerated/create"), 1);
  EXPECT_EQ(Server.CountOf("PUT", KeoApi + "/KeoGenerated/update"), 1);
}

// The list of generated entries does not carry the commune of waste from
// services; the entry's read by id does. The editor reads it there before it
// asks, and asks, saying the register did not give it, only where neither
// read carries it.
TEST_F(BdoKeoEditors, AGeneratedEntryTakesTheCommuneTheListLeavesOutFromItsReadByIdBeforeAsking) {
  TBdoKeoGenerated entry;
  entry.KeoId = Card.KeoId;
  entry.ManufactureDate = QDateTime(QDate(2024, 2, 1), QTime());
  entry.MassInstallation.reset(); // the register holds none
  entry.MassExcludingInstallation = 0.5;
  entry.WasteFromServices = true;
  entry.CommuneId = QStringLiteral("1261011");
  Api->CreateKeoGenerated(entry);
  const TBdoList<TBdoKeoGenerated> listed = Api->KeoGenerated(Card.KeoId);
  ASSERT_EQ(listed.Items.size(), 1);
  ASSERT_TRUE(listed.Items[0].CommuneId.isEmpty());
  const std::string read = KeoApi + "/KeoGenerated/card";

  {
    TfrmBdoKeoEntry form(nullptr, Context(), Api.get(), Card, kemGenerated, listed.Items[0]);
    EXPECT_EQ(Server.CountOf("GET", read), 1);
    EXPECT_EQ(form.FCommune->text(), u"1261011");
    // One mass of the two known: the entry changes without typing the other,
    // which is not sent.
    EXPECT_FALSE(form.FMassInstallation->HasValue());
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    const auto updates = Server.RequestsTo("PUT", KeoApi + "/KeoGenerated/update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Json()["CommuneId"], "1261011");
    EXPECT_FALSE(updates[0].Json().contains("WasteMassInstallation")) << updates[0].Body;
    EXPECT_EQ(updates[0].Json()["WasteMassExcludingInstallation"], 0.5) << updates[0].Body;
  }

  // Neither read carries it: not known, and asked for.
  Server.ClearRequests();
  TFakeAnswerVariant noCommune;
  noCommune.Name = "$.CommuneId: null";
  noCommune.Kind = TFakeVariantKind::Null;
  noCommune.Path = {"CommuneId"};
  FakeVaryAnswers(Server, "GET", read, noCommune);
  TfrmBdoKeoEntry form(nullptr, Context(), Api.get(), Card, kemGenerated, listed.Items[0]);
  EXPECT_TRUE(form.FCommune->text().isEmpty());
  EXPECT_TRUE(form.FCommune->placeholderText().startsWith(u"nieznana"))
      << form.FCommune->placeholderText().toStdString();
  EXPECT_FALSE(form.Save());
  EXPECT_TRUE(form.StatusText().startsWith(u"Podaj gminę pochodzenia odpadów"))
      << form.StatusText().toStdString();
  EXPECT_EQ(Server.CountOf("PUT", KeoApi + "/KeoGenerated/update"), 0);
  QTest::keyClicks(form.FCommune, QStringLiteral("1261011"));
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  const auto updates = Server.RequestsTo("PUT", KeoApi + "/KeoGenerated/update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].Json()["CommuneId"], "1261011");
  Server.StopVarying();
}

TEST_F(BdoKeoEditors, TheForwardedEntryOffersTheCardsOfTheSameCodeDigitsAndAnotherWayGoesWithoutOne) {
  CompletedKpo(true, "KPO/1", "150110", "2024-05-01T08:00:00.000+02:00");
  CompletedKpo(true, "KPO/2", "15 01 01", "2024-05-02T08:00:00.000+02:00");
  CompletedKpo(true, "KPO/3", "15 01 10*", "2023-12-30T08:00:00.000+01:00");
  TfrmBdoKeoEntry form(nullptr, Context(), Api.get(), Card, kemForwarded, TBdoKeoGenerated());
  ASSERT_EQ(form.Cards().size(), 1);
  EXPECT_EQ(form.Cards()[0].CardNumber, u"KPO/1");
  EXPECT_EQ(TAppCodeForm::GetGridValue(form.FView, 0, 2).toString(), u"Kontrahent KPO/1");
  EXPECT_EQ(form.FMass->Value(), 0.4);
  EXPECT_EQ(form.FDate->Date(), QDate(2024, 5, 1));
  EXPECT_TRUE(form.FGrid->isEnabled());

  form.FWay->setCurrentIndex(3); // "Osobom fizycznym"
  EXPECT_FALSE(form.FGrid->isEnabled());
  const TBdoKeoForwarded entry = form.EditedForwarded();
  EXPECT_EQ(entry.TransferWay, btwPhysicalPersons);
  EXPECT_TRUE(entry.KpoId.isEmpty());
  ASSERT_TRUE(form.Save());
  EXPECT_NE(LastBody("/KeoForwarded/create").find(R"("TransferWay":"TO_PHISICAL_PERSONS","KpoId":null)"),
            std::string::npos)
      << LastBody("/KeoForwarded/create");

  // Nothing left of the code in that year: the way on a card cannot be saved.
  TBdoKeo other = Card;
  other.WasteCode = QStringLiteral("20 03 01");
  TfrmBdoKeoEntry none(nullptr, Context(), Api.get(), other, kemForwarded, TBdoKeoGenerated());
  EXPECT_TRUE(none.Cards().isEmpty());
  EXPECT_EQ(none.StatusText(),
            u"Brak zrealizowanych, nieużytych kart przekazania odpadów z kodem 20 03 01 w 2024 r.");
  EXPECT_FALSE(none.StatusIsError());
  none.FMass->SetValue(1);
  EXPECT_FALSE(none.Save());
  EXPECT_EQ(none.StatusText(),
            u"Wybierz kartę przekazania odpadów (KPO), na podstawie której przekazano odpady.");
}

TEST_F(BdoKeoEditors, TheReceiveEditorOffersTheCompletedCardsTakenOverInTheCardsYear) {
  const std::string taken = CompletedKpo(false, "KPO/10", "15 01 10*", "2024-06-01T08:00:00.000+02:00");
  CompletedKpo(false, "KPO/11", "15 01 10*", "2025-01-02T08:00:00.000+01:00");
  CompletedKpo(false, "KPO/12", "15 01 01", "2024-06-03T08:00:00.000+02:00");
  CompletedKpo(true, "KPO/13", "15 01 10*", "2024-06-04T08:00:00.000+02:00");
  TfrmBdoKeoReceive form(nullptr, Context(), Api.get(), Card, krmCollected);
  EXPECT_EQ(form.windowTitle(), u"Przyjęte odpady");
  ASSERT_EQ(form.Cards().size(), 1);
  EXPECT_EQ(form.Cards()[0].KpoId, QString::fromStdString(taken));
  EXPECT_EQ(TAppCodeForm::GetGridValue(form.FView, 0, 2).toString(), u"Kontrahent KPO/10");
  EXPECT_EQ(form.FDate->Date(), QDate(2024, 6, 1));
  form.FMass->SetValue(0);
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Podaj masę przyjętych odpadów (Mg) - większą od zera.");
  form.FMass->SetValue(0.3);
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(form.Collected().KpoId, QString::fromStdString(taken));
  EXPECT_FALSE(form.Collected().Id.isEmpty());

  // Once used, the card is no longer offered.
  TfrmBdoKeoReceive after(nullptr, Context(), Api.get(), Card, krmCollected);
  EXPECT_TRUE(after.Cards().isEmpty());
  EXPECT_EQ(
      after.StatusText(),
      u"Brak zrealizowanych, nieużytych kart przekazania odpadów z kodem 15 01 10* przejętych w 2024 r.");
  after.FWay->setCurrentIndex(2); // "Przywóz z zagranicy"
  EXPECT_FALSE(after.FGrid->isEnabled());
  EXPECT_TRUE(after.EditedCollected().KpoId.isEmpty());
}

TEST_F(BdoKeoEditors, TheTreatedEntryOffersTheProcessesOfItsKind) {
  Repo->SaveWasteProcesses({TBdoWasteProcess{3, QStringLiteral("R3"), QStringLiteral("Recykling"), 0},
                            TBdoWasteProcess{5, QStringLiteral("R5"), QStringLiteral("Recykling innych"), 0},
                            TBdoWasteProcess{10, QStringLiteral("D10"), QStringLiteral("Spalanie"), 0},
                            TBdoWasteProcess{99, QString(), QStringLiteral("Bez kodu"), 0}});
  TfrmBdoKeoReceive form(nullptr, Context(), Api.get(), Card, krmTreated);
  const auto items = [&form] {
    QStringList texts;
    for (int i = 0; i < form.FProcess->count(); ++i)
      texts << form.FProcess->itemText(i);
    return texts;
  };
  // The dictionary in the order of its codes; a process without a code fits every kind.
  EXPECT_EQ(items(), (QStringList{QStringLiteral("Bez kodu"), QStringLiteral("R3 Recykling"),
                                  QStringLiteral("R5 Recykling innych")}));
  EXPECT_EQ(form.FProcess->currentIndex(), -1);
  form.FProcess->setCurrentIndex(2);
  form.FKind->setCurrentIndex(3); // another recovery kind keeps the process
  EXPECT_EQ(form.FProcess->currentText(), u"R5 Recykling innych");
  form.FKind->setCurrentIndex(4); // neutralisation
  EXPECT_EQ(items(), (QStringList{QStringLiteral("Bez kodu"), QStringLiteral("D10 Spalanie")}));
  EXPECT_EQ(form.FProcess->currentIndex(), -1);
  form.FMass->SetValue(1);
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Wybierz proces przetwarzania odpadów (R albo D).");
  form.FProcess->setCurrentIndex(1);
  form.FPcb->SetValue(100.5);
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Zawartość PCB podaje się w procentach (0-100).");
  form.FPcb->SetValue(0);
  ASSERT_TRUE(form.Save());
  EXPECT_NE(LastBody("/KeoTreated/create").find(R"("ProcessR":false,"ProcessD":true,"WasteProcessId":10,)"),
            std::string::npos);

  TDbQuery(*Db, QStringLiteral("DELETE FROM bdo_proces")).ExecSQL();
  TfrmBdoKeoReceive empty(nullptr, Context(), Api.get(), Card, krmTreated);
  EXPECT_EQ(empty.StatusText(), u"Brak słownika procesów przetwarzania - pobierz słowniki w ustawieniach BDO "
                                u"(Sprawdź połączenie).");
  EXPECT_EQ(empty.FProcess->count(), 0);
}

TEST_F(BdoKeoEditors, AChangeOfACardReadWithoutItsInstallationNameShowsTheNameSentFromHereOrAsksForIt) {
  const auto lastPut = [this] {
    const auto sent = Server.RequestsTo("PUT", KeoApi + "/update");
    return sent.empty() ? std::string("<none>") : sent.back().Body;
  };
  {
    TfrmBdoKeoCard form(nullptr, Context(), Api.get(), ReadCard());
    EXPECT_FALSE(form.InstallationKnown());
    EXPECT_TRUE(form.FInstallation->text().isEmpty());
    EXPECT_EQ(form.FInstallation->placeholderText(),
              u"nieznana - BDO jej nie podaje; wpisz nazwę instalacji karty");
    form.FSaveButton->click();
    EXPECT_NE(form.result(), mrOk);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusText(),
              u"Podaj nazwę instalacji: BDO nie podaje nazwy zapisanej w karcie, a zmiana bez "
              u"niej usunęłaby ją.");
    EXPECT_EQ(Server.CountOf("PUT", KeoApi + "/update"), 0);
    Type(form.FInstallation, QStringLiteral("Linia 2"));
    form.FSaveButton->click();
    ASSERT_EQ(form.result(), mrOk) << form.StatusText().toStdString();
    EXPECT_NE(lastPut().find(R"("InstallationName":"Linia 2")"), std::string::npos) << lastPut();
  }
  // The next change shows the name sent from here and sends it again untouched.
  TfrmBdoKeoCard again(nullptr, Context(), Api.get(), ReadCard());
  EXPECT_TRUE(again.InstallationKnown());
  EXPECT_EQ(again.FInstallation->text(), u"Linia 2");
  again.ActivityCheck(bkeSalvage)->click();
  again.FSaveButton->click();
  ASSERT_EQ(again.result(), mrOk) << again.StatusText().toStdString();
  EXPECT_EQ(Server.CountOf("PUT", KeoApi + "/update"), 2);
  EXPECT_NE(lastPut().find(R"("IsSalvage":true)"), std::string::npos) << lastPut();
  EXPECT_NE(lastPut().find(R"("InstallationName":"Linia 2")"), std::string::npos) << lastPut();
  // Kept per company: another company's card of the same id is not known.
  QString name;
  EXPECT_TRUE(Repo->KeoInstallationName(Company.Id, Card.KeoId, name));
  EXPECT_EQ(name, u"Linia 2");
  EXPECT_FALSE(Repo->KeoInstallationName(Company.Id + 1, Card.KeoId, name));
  // Cleared, the name is sent as null, and what was sent is what is known.
  {
    TfrmBdoKeoCard cleared(nullptr, Context(), Api.get(), ReadCard());
    QTest::keyClick(cleared.FInstallation, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(cleared.FInstallation, Qt::Key_Delete);
    cleared.FSaveButton->click();
    ASSERT_EQ(cleared.result(), mrOk) << cleared.StatusText().toStdString();
    EXPECT_NE(lastPut().find(R"("InstallationName":null)"), std::string::npos) << lastPut();
  }
  TfrmBdoKeoCard empty(nullptr, Context(), Api.get(), ReadCard());
  EXPECT_TRUE(empty.InstallationKnown());
  EXPECT_TRUE(empty.FInstallation->text().isEmpty());
  EXPECT_TRUE(empty.FInstallation->placeholderText().isEmpty());
}

TEST_F(BdoKeoEditors, ACardCreatedHereKeepsTheInstallationNameItSent) {
  TBdoKeo fresh;
  NewKeo(fresh, 2024);
  TfrmBdoKeoCard form(nullptr, Context(), Api.get(), fresh);
  form.FWasteCodePick = [](TBdoWasteCode& ACode) {
    ACode = {150101, QStringLiteral("15 01 01"), QStringLiteral("Opakowania z papieru"), false, 3, 1501,
             false};
    return true;
  };
  form.FWasteCodeButton->click();
  Type(form.FInstallation, QStringLiteral("Piec"));
  // The register's answer is a card without the name.
  Server.Expect("POST", KeoApi + "/create",
                TFakeHttpAnswer::Json(200, {{"KeoId", Card.KeoId.toStdString()},
                                            {"WasteCodeId", 150101},
                                            {"CardNumber", "KEO/2024/7"},
                                            {"IsWasteGenerating", true},
                                            {"Year", 2024}}));
  form.FSaveButton->click();
  ASSERT_EQ(form.result(), mrOk) << form.StatusText().toStdString();
  EXPECT_EQ(form.Keo().InstallationName, u"Piec");
  TfrmBdoKeoCard change(nullptr, Context(), Api.get(), ReadCard());
  EXPECT_TRUE(change.InstallationKnown());
  EXPECT_EQ(change.FInstallation->text(), u"Piec");
}

TEST_F(BdoKeoEditors, ACreateAfterAFailureThatMayHaveReachedTheRegisterAsksBeforeItIsSentAgain) {
  Repo->SaveWasteProcesses({TBdoWasteProcess{3, QStringLiteral("R3"), QStringLiteral("Recykling"), 0}});
  // Opens the editor, fills it as a user does and clicks the save three times.
  struct TCase {
    const char* Name;
    std::string Path;
    QString Note;
    std::function<bool(const TBdoConfirmFunc&)> Run;
  };
  const auto thrice = [](auto& AForm, const TBdoConfirmFunc& AConfirm, const QString& ANote) {
    AForm.FConfirm = AConfirm;
    AForm.FSaveButton->click();
    EXPECT_TRUE(AForm.CreateMayExist());
    EXPECT_TRUE(AForm.StatusText().startsWith(ANote)) << AForm.StatusText().toStdString();
    AForm.FSaveButton->click();
    AForm.FSaveButton->click();
    return AForm.result() == mrOk;
  };
  const QString card = BdoCreateMayExistNote();
  const QString entry = BdoEntryMayExistNote();
  const TCase cases[] = {
      {"card", KeoApi + "/create", card,
       [&](const TBdoConfirmFunc& AConfirm) {
         TBdoKeo fresh;
         NewKeo(fresh, 2024);
         TfrmBdoKeoCard form(nullptr, Context(), Api.get(), fresh);
         form.FWasteCodePick = [](TBdoWasteCode& ACode) {
           ACode = {150101, QStringLiteral("15 01 01"), QString(), false, 3, 1501, false};
           return true;
         };
         form.FWasteCodeButton->click();
         Type(form.FInstallation, QStringLiteral("Piec"));
         return thrice(form, AConfirm, card);
       }},
      {"generated", KeoApi + "/KeoGenerated/create", entry,
       [&](const TBdoConfirmFunc& AConfirm) {
         TfrmBdoKeoEntry form(nullptr, Context(), Api.get(), Card, kemGenerated, TBdoKeoGenerated());
         Type(form.FMassOther, QStringLiteral("0,5"));
         return thrice(form, AConfirm, entry);
       }},
      {"excavated", KeoApi + "/KeoExcavated/create", entry,
       [&](const TBdoConfirmFunc& AConfirm) {
         TfrmBdoKeoEntry form(nullptr, Context(), Api.get(), Card, TBdoKeoExcavated());
         Type(form.FMass, QStringLiteral("1"));
         return thrice(form, AConfirm, entry);
       }},
      {"forwarded", KeoApi + "/KeoForwarded/create", entry,
       [&](const TBdoConfirmFunc& AConfirm) {
         TfrmBdoKeoEntry form(nullptr, Context(), Api.get(), Card, kemForwarded, TBdoKeoGenerated());
         form.FWay->setCurrentIndex(3); // "Osobom fizycznym"
         Type(form.FMass, QStringLiteral("0,5"));
         return thrice(form, AConfirm, entry);
       }},
      {"collected", KeoApi + "/KeoCollected/create", entry,
       [&](const TBdoConfirmFunc& AConfirm) {
         TfrmBdoKeoReceive form(nullptr, Context(), Api.get(), Card, krmCollected);
         form.FWay->setCurrentIndex(3); // "Od posiadacza niezobowiązanego do ewidencji"
         Type(form.FMass, QStringLiteral("0,3"));
         return thrice(form, AConfirm, entry);
       }},
      {"treated", KeoApi + "/KeoTreated/create", entry,
       [&](const TBdoConfirmFunc& AConfirm) {
         TfrmBdoKeoReceive form(nullptr, Context(), Api.get(), Card, krmTreated);
         form.FProcess->setCurrentIndex(0);
         Type(form.FMass, QStringLiteral("1"));
         return thrice(form, AConfirm, entry);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FailOnceThenRefuse(Server, c.Path);
    QStringList asked;
    EXPECT_FALSE(c.Run(NoThenYes(asked)));
    // The first question answered no sent nothing; the second sent once more.
    const QString question =
        BdoResendQuestion(c.Note == card ? BdoCreateMayExistNote() : BdoEntryMayExistNote());
    EXPECT_EQ(asked, QStringList({question, question}));
    EXPECT_EQ(Server.CountOf("POST", c.Path), 2);
  }
}

TEST_F(BdoKeoEditors, ACompletedCardListCutShortOrFailedIsSaidSoNeverAsNoCards) {
  // Pages that always offer another one, each with a card the editor does
  // not offer (another year, another code), in the contract's shapes.
  const auto kpoPages = [](const char* ANameMember) {
    return [ANameMember](const TFakeHttpRequest& ARequest, TFakeBdoState&) {
      const int index = std::atoi(ARequest.Param("PaginationParameters.Page.Index").c_str());
      const TFakeJson item{{"IsUsed", false},
                           {"WasteCode", "15 01 10*"},
                           {"WasteMass", 0.4},
                           {"KpoId", FakeGuid(index, 0x6b70)},
                           {"CardNumber", "KPO/2023/" + std::to_string(index)},
                           {ANameMember, "Kontrahent"},
                           {"ReceiveConfirmationTime", "2023-05-01T08:00:00.000+02:00"}};
      return TFakeHttpAnswer::Json(200, {{"PageSize", 50},
                                         {"PageNumber", index},
                                         {"TotalPagesNumber", 1000},
                                         {"TotalResultNumber", 50000},
                                         {"HasPreviousPage", index > 1},
                                         {"HasNextPage", true},
                                         {"Items", TFakeJson::array({item})}});
    };
  };
  const TFakeBdoServer::TRoute kpokPages = [](const TFakeHttpRequest&, TFakeBdoState&) {
    TFakeJson items = TFakeJson::array();
    for (int i = 0; i < 50; ++i)
      items.push_back({{"WasteMass", 0.1},
                       {"WasteCode", "20 03 01"},
                       {"IsUsed", false},
                       {"KpokId", FakeGuid(i + 1, 0x6b706f6b)},
                       {"CardNumber", "KPOK/2024/" + std::to_string(i + 1)},
                       {"NameOrFirstNameAndLastName", "Gmina"},
                       {"ReceiveConfirmationTime", "2024-05-01T08:00:00.000+02:00"}});
    return TFakeHttpAnswer::Json(200, items);
  };
  const TFakeBdoServer::TRoute down = [](const TFakeHttpRequest&, TFakeBdoState&) {
    return TFakeHttpAnswer::Message(503, "Przerwa techniczna.");
  };
  TBdoKeok keok = NewKeok(2024);
  keok.KeokId = QStringLiteral("00000000-0000-4000-8000-000000000001");
  keok.CardNumber = QStringLiteral("KEOK/2024/1");
  keok.WasteCode = QStringLiteral("15 01 01");
  const std::unique_ptr<TBdoApi> client = Context().CreateApi();
  TBdoMunicipalApi municipal(client.get());
  struct TCase {
    const char* Name;
    std::string Method, Path;
    TFakeBdoServer::TRoute Route;
    bool Fails;
    std::function<std::unique_ptr<TAppCodeForm>()> Open;
  };
  const TCase cases[] = {
      {"forwarded", "GET", KpoApi + "/receivercards/sender", kpoPages("ReceiverCompanyName"), false,
       [&] {
         return std::make_unique<TfrmBdoKeoEntry>(nullptr, Context(), Api.get(), Card, kemForwarded,
                                                  TBdoKeoGenerated());
       }},
      {"collected", "GET", KpoApi + "/sendercards/receiver", kpoPages("NameOrFirstNameAndLastName"), false,
       [&] {
         return std::make_unique<TfrmBdoKeoReceive>(nullptr, Context(), Api.get(), Card, krmCollected);
       }},
      {"municipal received", "POST", KpokApi + "/sendercards/receiver", kpokPages, false,
       [&] { return std::make_unique<TfrmBdoKeokEntry>(nullptr, Context(), &municipal, keok, kekReceived); }},
      {"failed", "GET", KpoApi + "/receivercards/sender", down, true,
       [&] {
         return std::make_unique<TfrmBdoKeoEntry>(nullptr, Context(), Api.get(), Card, kemForwarded,
                                                  TBdoKeoGenerated());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.AddRoute(c.Method, c.Path, c.Route);
    Server.ClearRequests();
    const std::unique_ptr<TAppCodeForm> form = c.Open();
    EXPECT_EQ(TAppCodeForm::GridRowCount(form->findChild<TAppGridView*>()), 0);
    EXPECT_FALSE(form->StatusText().startsWith(u"Brak zrealizowanych")) << form->StatusText().toStdString();
    if (c.Fails) {
      EXPECT_TRUE(form->StatusIsError());
      EXPECT_EQ(StatusColour(*form), ErrorTextColor());
      EXPECT_TRUE(form->StatusText().startsWith(u"Pobieranie zrealizowanych kart przekazania odpadów: "))
          << form->StatusText().toStdString();
    } else {
      EXPECT_EQ(Server.CountOf(c.Method, c.Path), BdoMaxPages);
      EXPECT_EQ(form->StatusText(), u"Lista kart jest niepełna: odczytano z BDO tylko pierwsze 200 stron "
                                    u"zrealizowanych kart (wyświetlono kart: 0).");
      EXPECT_EQ(StatusColour(*form), WarningTextColor());
    }
  }
}

// The KPOK way of a forwarded or collected entry offers the company's
// completed municipal cards of the card's year and code (as the sender, as the
// receiver) and sends the chosen one as the contract's "KpokId".
TEST_F(BdoKeoEditors, AnEntryOfTheKpokWaySendsTheChosenKpokCard) {
  const auto kpok = [this](bool AAsSender, const std::string& ANumber, const std::string& ACode, int AYear) {
    TFakeJson card{{"CardNumber", ANumber},
                   {"Year", AYear},
                   {"CardSubtype", "RECEIVE"},
                   {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                   {"WasteCode", ACode},
                   {"WasteMass", 0.7},
                   {"ReceiveConfirmationTime", std::to_string(AYear) + "-05-01T08:00:00.000+02:00"}};
    card[AAsSender ? "SenderCompanyId" : "ReceiverCompanyId"] = OwnCompanyId;
    card[AAsSender ? "ReceiverCompanyId" : "SenderCompanyId"] = ReceiverId;
    card[AAsSender ? "ReceiverName" : "SenderName"] = "Kontrahent " + ANumber;
    return Municipal.AddKpok(card);
  };
  // Each case has a waste code of its own, so its cards are not the other's.
  TBdoKeo forwarded = Card;
  TBdoKeo collected = Card;
  collected.WasteCode = QStringLiteral("15 01 02");
  struct TCase {
    const char* Name;
    bool AsSender;
    std::string Path;
    std::string Code;
    std::function<std::unique_ptr<TAppCodeForm>()> Open;
    const char16_t* Missing;
  };
  const TCase cases[] = {
      {"forwarded", true, "/KeoForwarded/create", "15 01 10*",
       [&] {
         return std::make_unique<TfrmBdoKeoEntry>(nullptr, Context(), Api.get(), forwarded, kemForwarded,
                                                  TBdoKeoGenerated());
       },
       u"Wybierz kartę przekazania odpadów komunalnych (KPOK), na podstawie której przekazano odpady."},
      {"collected", false, "/KeoCollected/create", "15 01 02",
       [&] {
         return std::make_unique<TfrmBdoKeoReceive>(nullptr, Context(), Api.get(), collected, krmCollected);
       },
       u"Wybierz kartę przekazania odpadów komunalnych (KPOK), na podstawie której przyjęto odpady."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Of the other side, code or year none is offered.
    kpok(!c.AsSender, std::string("KPOK/X-") + c.Name, c.Code, 2024);
    kpok(c.AsSender, std::string("KPOK/C-") + c.Name, "20 03 01", 2024);
    kpok(c.AsSender, std::string("KPOK/Y-") + c.Name, c.Code, 2023);
    const std::unique_ptr<TAppCodeForm> form = c.Open();
    auto* way = form->findChild<QComboBox*>();
    ASSERT_NE(way, nullptr);
    way->setCurrentIndex(1); // on the basis of a KPOK card
    const auto cards = [&] {
      if (auto* entry = qobject_cast<TfrmBdoKeoEntry*>(form.get()))
        return entry->Cards();
      return qobject_cast<TfrmBdoKeoReceive*>(form.get())->Cards();
    };
    EXPECT_TRUE(cards().isEmpty());
    const QString kind = c.AsSender ? QStringLiteral("w") : QStringLiteral("przejętych w");
    EXPECT_EQ(
        form->StatusText(),
        QStringLiteral("Brak zrealizowanych, nieużytych kart przekazania odpadów komunalnych z kodem %1 %2 "
                       "2024 r.")
            .arg(QString::fromStdString(c.Code), kind));
    Server.ClearRequests();
    QPushButton* save = nullptr;
    for (QPushButton* button : form->findChildren<QPushButton*>())
      if (button->text() == u"Zapisz w BDO")
        save = button;
    ASSERT_NE(save, nullptr);
    for (TAppNumberEdit* mass : form->findChildren<TAppNumberEdit*>())
      if (mass->Decimals() == 4)
        Type(mass, QStringLiteral("0,5"));
    save->click();
    EXPECT_EQ(form->StatusText(), QString::fromUtf16(c.Missing));
    EXPECT_EQ(LastBody(c.Path), "<none>");

    const std::string id = kpok(c.AsSender, std::string("KPOK/1-") + c.Name, c.Code, 2024);
    way->setCurrentIndex(0);
    way->setCurrentIndex(1);
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0].KpoId, QString::fromStdString(id));
    save->click();
    ASSERT_EQ(form->result(), mrOk) << form->StatusText().toStdString();
    const TFakeJson body = TFakeJson::parse(LastBody(c.Path));
    EXPECT_TRUE(body["KpoId"].is_null()) << body.dump();
    EXPECT_EQ(body["KpokId"], id) << body.dump();
    EXPECT_EQ(body[c.AsSender ? "TransferWay" : "CollectionWay"], "BASED_ON_KPOK_CARD");
  }
}

// The card's installation name fills a new entry only: an entry read without
// a name keeps it empty, shown as not known, and a change never writes the
// card's name into it.
TEST_F(BdoKeoEditors, AnEntryReadWithoutAnInstallationNameKeepsItEmpty) {
  TBdoKeoGenerated generated;
  generated.Id = QStringLiteral("77706973-0000-4000-8000-000000000001");
  generated.KeoId = Card.KeoId;
  generated.ManufactureDate = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
  generated.MassExcludingInstallation = 0.5;
  TBdoKeoExcavated excavated;
  excavated.Id = QStringLiteral("77706973-0000-4000-8000-000000000002");
  excavated.KeoId = Card.KeoId;
  excavated.ExcavatedDate = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
  excavated.WasteMass = 1;
  struct TCase {
    const char* Name;
    bool New;
    QString Read; // the entry's own name
    const char16_t* Shown;
    const char16_t* Placeholder;
  };
  const TCase cases[] = {
      {"new", true, QString(), u"Linia 1", u""},
      {"read without a name", false, QString(), u"", u"nieznana - BDO jej nie podało"},
      {"read with a name", false, QStringLiteral("Piec"), u"Piec", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBdoKeoGenerated g = generated;
    TBdoKeoExcavated e = excavated;
    if (c.New)
      g.Id.clear(), e.Id.clear();
    g.InstallationName = e.InstallationName = c.Read;
    TfrmBdoKeoEntry generatedForm(nullptr, Context(), Api.get(), Card, kemGenerated, g);
    TfrmBdoKeoEntry excavatedForm(nullptr, Context(), Api.get(), Card, e);
    for (TfrmBdoKeoEntry* form : {&generatedForm, &excavatedForm}) {
      EXPECT_EQ(form->FInstallation->text(), QString::fromUtf16(c.Shown));
      EXPECT_EQ(form->FInstallation->placeholderText(), QString::fromUtf16(c.Placeholder));
    }
    if (c.New || !c.Read.isEmpty())
      continue;
    // A change sends the name as it stands, never the card's.
    Server.Expect("PUT", KeoApi + "/KeoExcavated/update", TFakeHttpAnswer::Empty(200));
    excavatedForm.FSaveButton->click();
    ASSERT_EQ(excavatedForm.result(), mrOk) << excavatedForm.StatusText().toStdString();
    const auto puts = Server.RequestsTo("PUT", KeoApi + "/KeoExcavated/update");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_TRUE(puts[0].Json()["InstallationName"].is_null()) << puts[0].Body;
    // A mass of the installation needs its name: the user gives it.
    Type(generatedForm.FMassInstallation, QStringLiteral("0,2"));
    generatedForm.FSaveButton->click();
    EXPECT_EQ(generatedForm.StatusText(), u"Podaj nazwę instalacji, w której wytworzono odpady.");
    EXPECT_EQ(Server.CountOf("PUT", KeoApi + "/KeoGenerated/update"), 0);
  }
}

// An entry across the border needs the foreign party, which only the
// register's portal takes: the way is refused before any request.
TEST_F(BdoKeoEditors, AnEntryForwardedAbroadOrCollectedFromAbroadIsSentToTheRegistersPortal) {
  CompletedKpo(true, "KPO/1", "15 01 10*", "2024-05-01T08:00:00.000+02:00");
  CompletedKpo(false, "KPO/2", "15 01 10*", "2024-05-01T08:00:00.000+02:00");
  const std::unique_ptr<TAppCodeForm> forwarded = std::make_unique<TfrmBdoKeoEntry>(
      nullptr, Context(), Api.get(), Card, kemForwarded, TBdoKeoGenerated());
  const std::unique_ptr<TAppCodeForm> collected =
      std::make_unique<TfrmBdoKeoReceive>(nullptr, Context(), Api.get(), Card, krmCollected);
  const struct {
    const char* Name;
    TAppCodeForm* Form;
    QComboBox* Way;
    TAppNumberEdit* Mass;
    QPushButton* Save;
    const char16_t* Caption;
    QString Refusal;
    std::string Create;
  } cases[] = {
      {"forwarded", forwarded.get(), static_cast<TfrmBdoKeoEntry*>(forwarded.get())->FWay,
       static_cast<TfrmBdoKeoEntry*>(forwarded.get())->FMass,
       static_cast<TfrmBdoKeoEntry*>(forwarded.get())->FSaveButton, u"Wywóz za granicę",
       QStringLiteral("Wywóz odpadów poza terytorium RP wpisz w BDO (wymaga danych odbiorcy za granicą)."),
       "/KeoForwarded/create"},
      {"collected", collected.get(), static_cast<TfrmBdoKeoReceive*>(collected.get())->FWay,
       static_cast<TfrmBdoKeoReceive*>(collected.get())->FMass,
       static_cast<TfrmBdoKeoReceive*>(collected.get())->FSaveButton, u"Przywóz z zagranicy",
       QStringLiteral(
           "Przywóz odpadów spoza terytorium RP wpisz w BDO (wymaga danych przekazującego za granicą)."),
       "/KeoCollected/create"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.ClearRequests();
    // The user goes down the ways to the one across the border.
    c.Way->setFocus();
    while (c.Way->currentText() != QString::fromUtf16(c.Caption) &&
           c.Way->currentIndex() + 1 < c.Way->count())
      QTest::keyClick(c.Way, Qt::Key_Down);
    ASSERT_EQ(c.Way->currentText(), QString::fromUtf16(c.Caption));
    Type(c.Mass, QStringLiteral("0,5"));
    QTest::mouseClick(c.Save, Qt::LeftButton);
    EXPECT_EQ(c.Form->StatusText(), c.Refusal);
    EXPECT_TRUE(c.Form->StatusIsError());
    EXPECT_EQ(Server.CountOf("POST", KeoApi + c.Create), 0);
  }
}

} // namespace WASTRIX_TEST_UNIT
