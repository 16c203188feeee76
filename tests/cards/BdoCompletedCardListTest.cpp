// The completed transfer cards an entry editor offers, as the register lists
// them: a mass it did not send is not known in the grid and, when such a card
// is chosen, the entry's mass stays empty and asks for it; a card listed
// without its receipt time is offered all the same, its day not known.

#include "uBdoKeoEntryForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"

#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoCompletedCardList : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Api = Context().CreateApi();
    Municipal2 = std::make_unique<TBdoMunicipalApi>(Api.get());
    Keo.KeoId = QString::fromStdString(Cards.AddKeo(
        {{"Year", 2024}, {"CardNumber", "KEO/2024/7"}, {"WasteCodeId", 150110}, {"WasteCode", "15 01 10*"}},
        EupId));
    Keo.Year = 2024;
    Keo.CardNumber = QStringLiteral("KEO/2024/7");
    Keo.WasteCodeId = 150110;
    Keo.WasteCode = QStringLiteral("15 01 10*");
    Keo.InstallationName = QStringLiteral("Linia 1");
    Keo.Activities = {bkeGenerating};
    Keok = NewKeok(2024);
    Keok.KeokId = QStringLiteral("00000000-0000-4000-8000-000000000001");
    Keok.CardNumber = QStringLiteral("KEOK/2024/1");
    Keok.WasteCode = QStringLiteral("15 01 10*");
  }

  // A completed card of the own company on the side, of the record card's
  // code, received in 2024; the mass and the receipt time left out when none.
  TFakeJson Completed(bool AAsSender, const std::string& ANumber, std::optional<double> AMass,
                      bool AReceived = true) {
    TFakeJson card{{"CardNumber", ANumber},
                   {"CardStatusCodeName", "TRANSPORT_CONFIRMATION"},
                   {"WasteCode", "15 01 10*"},
                   {"Year", 2024}};
    if (AMass)
      card["WasteMass"] = *AMass;
    if (AReceived)
      card["ReceiveConfirmationTime"] = "2024-05-01T08:00:00.000+02:00";
    card[AAsSender ? "SenderCompanyId" : "ReceiverCompanyId"] = OwnCompanyId;
    card[AAsSender ? "ReceiverName" : "SenderName"] = "Kontrahent " + ANumber;
    return card;
  }

  TFakeBdoCards Cards{Server};
  std::unique_ptr<TBdoApi> Api;
  std::unique_ptr<TBdoMunicipalApi> Municipal2;
  TBdoKeo Keo;
  TBdoKeok Keok;
};

// What an editor with a completed card list shows of its cards.
struct TEditor {
  std::unique_ptr<TAppCodeForm> Form;
  TAppGridView* View;
  TAppNumberEdit* Mass;
  std::function<QList<TBdoKpoForKeo>()> Cards;
};

constexpr int MassColumn = 4;
constexpr int ReceivedColumn = 5;

} // namespace

TEST_F(BdoCompletedCardList, AMassTheRegisterDidNotSendIsNotKnownAndChoosingItsCardLeavesTheMassToType) {
  const struct {
    const char* Name;
    bool AsSender;
    bool Municipal;
    std::function<TEditor()> Open;
  } editors[] = {
      {"KEO forwarded", true, false,
       [&] {
         auto form = std::make_unique<TfrmBdoKeoEntry>(nullptr, Context(), Api.get(), Keo, kemForwarded,
                                                       TBdoKeoGenerated());
         TfrmBdoKeoEntry* f = form.get();
         return TEditor{std::move(form), f->FView, f->FMass, [f] { return f->Cards(); }};
       }},
      {"KEO collected", false, false,
       [&] {
         auto form = std::make_unique<TfrmBdoKeoReceive>(nullptr, Context(), Api.get(), Keo, krmCollected);
         TfrmBdoKeoReceive* f = form.get();
         return TEditor{std::move(form), f->FView, f->FMass, [f] { return f->Cards(); }};
       }},
      {"KEOK received", false, true,
       [&] {
         auto form =
             std::make_unique<TfrmBdoKeokEntry>(nullptr, Context(), Municipal2.get(), Keok, kekReceived);
         TfrmBdoKeokEntry* f = form.get();
         return TEditor{std::move(form), f->FView, f->FMass, [f] { return f->Cards(); }};
       }},
  };
  int number = 0;
  for (const auto& e : editors) {
    SCOPED_TRACE(e.Name);
    const std::string known = "KPO/" + std::to_string(++number);
    const std::string unknown = "KPO/" + std::to_string(++number);
    if (e.Municipal) {
      Municipal.AddKpok(Completed(e.AsSender, known, 0.4));
      Municipal.AddKpok(Completed(e.AsSender, unknown, std::nullopt));
    } else {
      Cards.AddKpo(Completed(e.AsSender, known, 0.4));
      Cards.AddKpo(Completed(e.AsSender, unknown, std::nullopt));
    }
    const TEditor editor = e.Open();
    const QList<TBdoKpoForKeo> cards = editor.Cards();
    ASSERT_EQ(cards.size(), 2) << editor.Form->StatusText().toStdString();
    for (int row = 0; row < 2; ++row) {
      const bool isUnknown = cards[row].CardNumber == QString::fromStdString(unknown);
      EXPECT_EQ(cards[row].WasteMass.has_value(), !isUnknown);
      const QVariant cell = TAppCodeForm::GetGridValue(editor.View, row, MassColumn);
      EXPECT_EQ(cell.isNull(), isUnknown) << cell.toString().toStdString();
    }
    // The user moves from card to card: each brings its own mass, or none.
    editor.View->setFocus();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
      QTest::keyClick(editor.View, key);
      const int row = editor.View->currentIndex().row();
      ASSERT_GE(row, 0);
      if (cards[row].WasteMass) {
        EXPECT_TRUE(editor.Mass->HasValue());
        EXPECT_EQ(editor.Mass->Value(), 0.4);
      } else {
        EXPECT_FALSE(editor.Mass->HasValue()) << editor.Mass->text().toStdString();
        EXPECT_TRUE(editor.Mass->text().isEmpty()) << editor.Mass->text().toStdString();
        EXPECT_TRUE(editor.Mass->placeholderText().startsWith(u"nieznana"))
            << editor.Mass->placeholderText().toStdString();
      }
    }
  }
}

TEST_F(BdoCompletedCardList, ACardListedWithoutItsReceiptTimeIsOfferedWithItsDayNotKnown) {
  for (const bool asSender : {true, false}) {
    SCOPED_TRACE(asSender ? "forwarded" : "collected");
    Cards.AddKpo(Completed(asSender, asSender ? "KPO/S" : "KPO/R", 0.4, false));
    std::unique_ptr<TAppCodeForm> form;
    TAppGridView* view = nullptr;
    QList<TBdoKpoForKeo> cards;
    if (asSender) {
      auto f = std::make_unique<TfrmBdoKeoEntry>(nullptr, Context(), Api.get(), Keo, kemForwarded,
                                                 TBdoKeoGenerated());
      view = f->FView;
      cards = f->Cards();
      form = std::move(f);
    } else {
      auto f = std::make_unique<TfrmBdoKeoReceive>(nullptr, Context(), Api.get(), Keo, krmCollected);
      view = f->FView;
      cards = f->Cards();
      form = std::move(f);
    }
    ASSERT_EQ(cards.size(), 1) << form->StatusText().toStdString();
    EXPECT_FALSE(cards[0].ReceiveConfirmationTime.isValid());
    EXPECT_TRUE(TAppCodeForm::GetGridValue(view, 0, ReceivedColumn).isNull());
    EXPECT_FALSE(form->StatusIsError()) << form->StatusText().toStdString();
  }
}

} // namespace WASTRIX_TEST_UNIT
