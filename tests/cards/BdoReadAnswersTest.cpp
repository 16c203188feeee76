// The register windows on answers the readers took apart: a card read by its
// id is the card asked for, even where the register's answer leaves the id
// out (the contract makes it nullable), so edited from its list it is saved
// as an update, never created a second time; a completed-card list that
// stopped at an answer of no page says which read it was.

#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"
#include "uSampleRecordCards.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const std::string KeokApi = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";

class BdoReadAnswers : public TBdoWindowFixture {
protected:
  TFakeBdoCards Cards{Server};
};

} // namespace

TEST_F(BdoReadAnswers, ARecordCardReadWithoutItsIdIsEditedAndSavedAsAnUpdate) {
  const std::string id = AddSampleKeo(Cards);
  int tried = 0;
  for (const TFakeAnswerVariant& variant :
       FakeAnswerVariants(FakeContractRoute("GET", "/WasteRegister/WasteRecordCard/v1/Keo/card"))) {
    if (!variant.Clears("KeoId"))
      continue;
    ++tried;
    SCOPED_TRACE(variant.Name);
    Server.ClearRequests();
    FakeVaryAnswers(Server, "GET", KeoApi + "/card", variant);
    TfrmBdoKeoList list(nullptr, Context(), Today, true);
    ASSERT_EQ(list.Cards().size(), 1);
    TestKit::TModalScript script;
    script.Then([](QWidget* AModal) {
      auto* form = qobject_cast<TfrmBdoKeoCard*>(AModal);
      ASSERT_NE(form, nullptr);
      EXPECT_TRUE(form->windowTitle().startsWith(u"Karta ewidencji odpadów KEO/2026/1"))
          << form->windowTitle().toStdString();
      // The register keeps no installation name of a card: the user gives it.
      form->FInstallation->clear();
      QTest::keyClicks(form->FInstallation, QStringLiteral("Linia 2"));
      QTest::mouseClick(form->FSaveButton, Qt::LeftButton);
    });
    ASSERT_TRUE(list.FEditCardButton->isEnabled());
    list.FEditCardButton->click();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(Server.CountOf("POST", KeoApi + "/create"), 0);
    const std::vector<TFakeHttpRequest> updates = Server.RequestsTo("PUT", KeoApi + "/update");
    ASSERT_EQ(updates.size(), 1u) << list.StatusText().toStdString();
    EXPECT_EQ(updates[0].Json()["KeoId"], id);
    EXPECT_EQ(updates[0].Json()["InstallationName"], "Linia 2");
    EXPECT_EQ(Cards.KeoCount(), 1);
  }
  EXPECT_EQ(tried, 2); // null, and left out
}

// The mass of a record card read without it (null, or left out) is not known:
// the waste record card's editor has no mass and sends none back, the
// municipal one shows it empty and asks for it before a change is sent.
TEST_F(BdoReadAnswers, ACardMassTheReadLeavesOutIsNeitherShownNorSentBack) {
  AddSampleKeo(Cards);
  AddSampleKeok(Municipal);
  struct TKind {
    const char* Name;
    std::string Read;   // the card's read
    std::string Update; // its change
    std::string Mass;
    // Opens the list, changes the card through its editor as a user does
    // (AEdit), and gives the status of the list after it.
    std::function<QString(const std::function<void(QWidget*)>& AEdit)> Change;
    std::function<void(QWidget*)> Edit;
    std::string Sent; // what the change sends as the mass
  };
  const auto change = [](auto& AList, const std::function<void(QWidget*)>& AEdit) {
    EXPECT_EQ(AList.Cards().size(), 1);
    TestKit::TModalScript script;
    script.Then(AEdit);
    EXPECT_TRUE(AList.FEditCardButton->isEnabled());
    AList.FEditCardButton->click();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(script.Unexpected(), 0);
    return AList.StatusText();
  };
  const TKind kinds[] = {
      {"KEO", KeoApi + "/card", KeoApi + "/update", "WasteMass",
       [&](const std::function<void(QWidget*)>& AEdit) {
         TfrmBdoKeoList list(nullptr, Context(), Today, true);
         return change(list, AEdit);
       },
       [](QWidget* AModal) {
         auto* form = qobject_cast<TfrmBdoKeoCard*>(AModal);
         ASSERT_NE(form, nullptr);
         EXPECT_FALSE(form->Keo().WasteMass.has_value());
         form->FInstallation->clear();
         QTest::keyClicks(form->FInstallation, QStringLiteral("Linia 2"));
         QTest::mouseClick(form->FSaveButton, Qt::LeftButton);
       },
       "<none>"},
      {"KEOK", KeokApi, KeokApi, "InitialWasteMass",
       [&](const std::function<void(QWidget*)>& AEdit) {
         TfrmBdoKeokList list(nullptr, Context(), Today, true);
         return change(list, AEdit);
       },
       [](QWidget* AModal) {
         auto* form = qobject_cast<TfrmBdoKeokCard*>(AModal);
         ASSERT_NE(form, nullptr);
         EXPECT_FALSE(form->FInitialMass->HasValue());
         EXPECT_EQ(form->FInitialMass->text(), u"");
         EXPECT_EQ(form->FInitialMass->placeholderText(), u"nieznana - BDO jej nie podało; wpisz masę");
         QTest::mouseClick(form->FSaveButton, Qt::LeftButton);
         EXPECT_NE(form->result(), mrOk);
         EXPECT_TRUE(form->StatusIsError());
         EXPECT_EQ(form->StatusText(),
                   u"Podaj masę odpadów na początek roku: BDO nie podało masy zapisanej w karcie.");
         QTest::keyClicks(form->FInitialMass, QStringLiteral("2,5"));
         QTest::mouseClick(form->FSaveButton, Qt::LeftButton);
       },
       "2.5"},
  };
  for (const TKind& kind : kinds) {
    int tried = 0;
    for (const TFakeAnswerVariant& variant : FakeAnswerVariants(FakeContractRoute("GET", kind.Read))) {
      if (!variant.Clears(kind.Mass))
        continue;
      ++tried;
      SCOPED_TRACE(std::string(kind.Name) + " " + variant.Name);
      Server.ClearRequests();
      FakeVaryAnswers(Server, "GET", kind.Read, variant);
      const QString status = kind.Change(kind.Edit);
      const std::vector<TFakeHttpRequest> updates = Server.RequestsTo("PUT", kind.Update);
      ASSERT_EQ(updates.size(), 1u) << status.toStdString();
      const TFakeJson body = updates[0].Json();
      EXPECT_EQ(body.contains(kind.Mass) ? body[kind.Mass].dump() : std::string("<none>"), kind.Sent)
          << updates[0].Body;
    }
    EXPECT_EQ(tried, 2) << kind.Name; // null, and left out
  }
}

TEST_F(BdoReadAnswers, ACompletedCardListOfTheKpoWayThatStoppedAtNoPageNamesItsRead) {
  TBdoKeo card;
  card.KeoId = QString::fromStdString(Cards.AddKeo(
      {{"Year", 2024}, {"CardNumber", "KEO/2024/7"}, {"WasteCodeId", 150110}, {"WasteCode", "15 01 10*"}},
      EupId));
  card.Year = 2024;
  card.CardNumber = QStringLiteral("KEO/2024/7");
  card.WasteCodeId = 150110;
  card.WasteCode = QStringLiteral("15 01 10*");
  card.InstallationName = QStringLiteral("Linia 1");
  card.Activities = {bkeGenerating};
  const std::unique_ptr<TBdoApi> api = Context().CreateApi();
  const struct {
    std::string Path;
    const char16_t* Operation;
    std::function<std::unique_ptr<TAppCodeForm>()> Open;
  } cases[] = {
      {KpoApi + "/receivercards/sender", u"Pobieranie zrealizowanych kart przekazania odpadów",
       [&] {
         return std::make_unique<TfrmBdoKeoEntry>(nullptr, Context(), api.get(), card, kemForwarded,
                                                  TBdoKeoGenerated());
       }},
      {KpoApi + "/sendercards/receiver", u"Pobieranie przejętych kart przekazania odpadów",
       [&] {
         return std::make_unique<TfrmBdoKeoReceive>(nullptr, Context(), api.get(), card, krmCollected);
       }},
  };
  TFakeAnswerVariant items;
  items.Kind = TFakeVariantKind::OtherType;
  items.Path = {"Items"};
  items.OffContract = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    FakeVaryAnswers(Server, "GET", c.Path, items);
    const std::unique_ptr<TAppCodeForm> form = c.Open();
    EXPECT_EQ(form->StatusText(),
              QString::fromUtf16(c.Operation) +
                  QStringLiteral(": BDO zwróciło odpowiedź w nieoczekiwanym formacie. Lista "
                                 "kart jest niepełna (wyświetlono kart: 0)."));
    EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  }
}

} // namespace WASTRIX_TEST_UNIT
