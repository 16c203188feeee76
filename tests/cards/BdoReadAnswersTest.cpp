// The register windows on answers the readers took apart: a card read by its
// id is the card asked for, even where the register's answer leaves the id
// out (the contract makes it nullable), so edited from its list it is saved
// as an update, never created a second time; a completed-card list that
// stopped at an answer of no page says which read it was.

#include "uAppTheme.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";

class BdoReadAnswers : public TBdoWindowFixture {
protected:
  TFakeBdoCards Cards{Server};
};

} // namespace

TEST_F(BdoReadAnswers, ARecordCardReadWithoutItsIdIsEditedAndSavedAsAnUpdate) {
  const std::string id = Cards.AddKeo({{"Year", 2026},
                                       {"CardNumber", "KEO/2026/1"},
                                       {"WasteCodeId", 150101},
                                       {"WasteCode", "15 01 01"},
                                       {"IsWasteGenerating", true},
                                       {"WasteMass", 1.25}},
                                      EupId);
  int tried = 0;
  for (const TFakeAnswerVariant& variant : FakeAnswerVariants(FakeContractRoute("GET", "/WasteRegister/WasteRecordCard/v1/Keo/card"))) {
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
      EXPECT_TRUE(form->windowTitle().startsWith(u"Karta ewidencji odpadów KEO/2026/1")) << form->windowTitle().toStdString();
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

TEST_F(BdoReadAnswers, ACompletedCardListOfTheKpoWayThatStoppedAtNoPageNamesItsRead) {
  TBdoKeo card;
  card.KeoId = QString::fromStdString(Cards.AddKeo(
      {{"Year", 2024}, {"CardNumber", "KEO/2024/7"}, {"WasteCodeId", 150110}, {"WasteCode", "15 01 10*"}}, EupId));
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
       [&] { return std::make_unique<TfrmBdoKeoEntry>(nullptr, Context(), api.get(), card, kemForwarded,
                                                       TBdoKeoGenerated()); }},
      {KpoApi + "/sendercards/receiver", u"Pobieranie przejętych kart przekazania odpadów",
       [&] { return std::make_unique<TfrmBdoKeoReceive>(nullptr, Context(), api.get(), card, krmCollected); }},
  };
  TFakeAnswerVariant items;
  items.Kind = TFakeVariantKind::OtherType;
  items.Path = {"Items"};
  items.OffContract = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    FakeVaryAnswers(Server, "GET", c.Path, items);
    const std::unique_ptr<TAppCodeForm> form = c.Open();
    EXPECT_EQ(form->StatusText(), QString::fromUtf16(c.Operation) +
                                      QStringLiteral(": BDO zwróciło odpowiedź w nieoczekiwanym formacie. Lista "
                                                     "kart jest niepełna (wyświetlono kart: 0)."));
    EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  }
}
