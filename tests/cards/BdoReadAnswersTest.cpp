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

// The mass of a record card that no read carried (its own read and the read
// of its first tab both without it, null or left out) is not known: the
// editor shows none and an update goes without it, for nothing is asked that
// the body would not send. Where the tab's read carried it, the editor shows
// it and sends it back as it was.
TEST_F(BdoReadAnswers, ACardMassTheReadLeavesOutIsNeitherShownNorSentBack) {
  AddSampleKeo(Cards);
  AddSampleKeok(Municipal);
  struct TKind {
    const char* Name;
    std::string Read;   // the card's read
    std::string Tab;    // the read of its first tab, which carries the card too
    std::string Update; // its change
    std::string Mass;
    // Opens the list and changes the card through its editor as a user does
    // (AEdit, told whether the mass is known); the status of the list after.
    std::function<QString(const std::function<void(QWidget*)>& AEdit)> Change;
    std::function<void(QWidget*, bool AKnown)> Edit;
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
      {"KEO", KeoApi + "/card", KeoApi + "/KeoGenerated/search", KeoApi + "/update", "WasteMass",
       [&](const std::function<void(QWidget*)>& AEdit) {
         TfrmBdoKeoList list(nullptr, Context(), Today, true);
         return change(list, AEdit);
       },
       [](QWidget* AModal, bool AKnown) {
         auto* form = qobject_cast<TfrmBdoKeoCard*>(AModal);
         ASSERT_NE(form, nullptr);
         EXPECT_EQ(form->Keo().WasteMass.has_value(), AKnown);
         form->FInstallation->clear();
         QTest::keyClicks(form->FInstallation, QStringLiteral("Linia 2"));
         QTest::mouseClick(form->FSaveButton, Qt::LeftButton);
       }},
      {"KEOK", KeokApi, KeokApi + "/collectedFromRealEstateOwner/search", KeokApi, "InitialWasteMass",
       [&](const std::function<void(QWidget*)>& AEdit) {
         TfrmBdoKeokList list(nullptr, Context(), Today, true);
         return change(list, AEdit);
       },
       [](QWidget* AModal, bool AKnown) {
         auto* form = qobject_cast<TfrmBdoKeokCard*>(AModal);
         ASSERT_NE(form, nullptr);
         EXPECT_EQ(form->FInitialMass->HasValue(), AKnown);
         if (!AKnown) {
           EXPECT_EQ(form->FInitialMass->placeholderText(), u"nieznana - BDO jej nie podało; wpisz masę");
         }
         QTest::mouseClick(form->FSaveButton, Qt::LeftButton);
         EXPECT_EQ(form->result(), mrOk) << form->StatusText().toStdString();
       }},
  };
  // How a variant leaves a member without a value: "null" or "left out".
  const auto how = [](const TFakeAnswerVariant& AVariant) {
    return AVariant.Name.substr(AVariant.Name.rfind(':'));
  };
  for (const TKind& kind : kinds) {
    int tried = 0;
    for (const TFakeAnswerVariant& variant : FakeAnswerVariants(FakeContractRoute("GET", kind.Read))) {
      if (!variant.Clears(kind.Mass))
        continue;
      for (const TFakeAnswerVariant& tab : FakeAnswerVariants(FakeContractRoute("POST", kind.Tab))) {
        if (!tab.Clears(kind.Mass) || how(tab) != how(variant))
          continue;
        for (const bool known : {false, true}) {
          ++tried;
          SCOPED_TRACE(std::string(kind.Name) + " " + variant.Name + (known ? "" : ", " + tab.Name));
          Server.ClearRequests();
          Server.StopVarying();
          FakeVaryAnswers(Server, "GET", kind.Read, variant);
          if (!known)
            FakeVaryAnswers(Server, "POST", kind.Tab, tab);
          const QString status = kind.Change([&](QWidget* AModal) { kind.Edit(AModal, known); });
          const std::vector<TFakeHttpRequest> updates = Server.RequestsTo("PUT", kind.Update);
          ASSERT_EQ(updates.size(), 1u) << status.toStdString();
          const TFakeJson body = updates[0].Json();
          EXPECT_EQ(body.contains(kind.Mass) ? body[kind.Mass].dump() : std::string("<none>"),
                    known ? "1.25" : "<none>")
              << updates[0].Body;
        }
      }
    }
    Server.StopVarying();
    EXPECT_EQ(tried, 4) << kind.Name; // null, and left out; carried by the tab or not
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
