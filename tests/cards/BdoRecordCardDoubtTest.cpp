// A create that failed so that the register may still have taken it (503)
// stays in doubt after its editor is closed unsaved: the next editor of the
// same list (its context) for the same card and kind asks before it sends
// again, and "Nie" sends nothing; another card's editor has no doubt.

#include "uAppEditors.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uDoubtfulCreateKit.h"
#include "uFakeBdoCards.h"
#include "uModalKit.h"
#include "uSampleRecordCards.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";
const std::string KeokApi = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";

QPushButton* Button(QWidget* AForm, const QString& ACaption) {
  for (QPushButton* button : AForm->findChildren<QPushButton*>())
    if (button->text() == ACaption)
      return button;
  ADD_FAILURE() << "no button " << ACaption.toStdString();
  return nullptr;
}

void Type(QLineEdit* AEdit, const QString& AText) {
  // Selecting the old text first makes the typed keys replace it instead of adding to it.
  AEdit->selectAll();
  QTest::keyClicks(AEdit, AText);
  // The keys leave the focus in the field, so a number edit is told to take its value through
  // Commit; other line edits are left as typed.
  if (auto* number = qobject_cast<TAppNumberEdit*>(AEdit))
    number->Commit();
}

template <typename T> T* As(QWidget* AModal) {
  auto* form = qobject_cast<T*>(AModal);
  EXPECT_NE(form, nullptr);
  return form;
}

class BdoRecordCardDoubt : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Repo->SaveWasteProcesses({TBdoWasteProcess{3, QStringLiteral("R3"), QStringLiteral("Recykling"), 0}});
    AddSampleKeo(Cards);
    AddSampleKeok(Municipal);
    TFakeJson kpok{{"CardNumber", "KPOK/1"},
                   {"Year", 2026},
                   {"CardSubtype", "RECEIVE"},
                   {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                   {"WasteCode", "15 01 01"},
                   {"WasteMass", 0.1},
                   {"ReceiveConfirmationTime", "2026-03-02T09:00:00.000+01:00"},
                   {"SenderCompanyId", OwnCompanyId},
                   {"ReceiverName", "Kontrahent"}};
    Municipal.AddKpok(kpok);
  }

  TFakeBdoCards Cards{Server};
};

} // namespace

TEST_F(BdoRecordCardDoubt, ACancelledEditorAfterACreateThatMayHaveReachedTheRegisterLeavesTheNextOneAsking) {
  // The editors of one list share its context.
  const TBdoContext context = Context();
  // One API object serves the editors of the three kinds below, so a doubt that outlives an editor
  // cannot come from a new connection.
  const std::unique_ptr<TBdoApi> api = context.CreateApi();
  TBdoMunicipalApi municipal(api.get());
  // The card is added to the fake register and read back, so the editors get it in the form a real
  // read gives, with its KeoId filled in.
  TBdoKeo keo = api->GetKeo(QString::fromStdString(Cards.AddKeo({{"Year", 2026},
                                                                 {"CardNumber", "KEO/2026/2"},
                                                                 {"WasteCodeId", 150101},
                                                                 {"WasteCode", "15 01 01"},
                                                                 {"IsWasteGenerating", true}},
                                                                EupId)));
  // One row for each create tried: Path is the address whose POSTs are counted, Open builds a
  // fresh editor for a card, and Fill enters what a save needs. Both work through TAppCodeForm
  // because the rows use two different form classes.
  const struct {
    const char* Name;
    std::string Path;
    std::function<std::unique_ptr<TAppCodeForm>(const TBdoKeo&)> Open;
    std::function<void(TAppCodeForm*)> Fill;
  } cases[] = {
      {"KEO generated", KeoApi + "/KeoGenerated/create",
       [&](const TBdoKeo& ACard) {
         return std::make_unique<TfrmBdoKeoEntry>(nullptr, context, api.get(), ACard, kemGenerated,
                                                  TBdoKeoGenerated());
       },
       [](TAppCodeForm* AForm) { Type(As<TfrmBdoKeoEntry>(AForm)->FMassOther, QStringLiteral("0,5")); }},
      {"KEO excavated", KeoApi + "/KeoExcavated/create",
       [&](const TBdoKeo& ACard) {
         return std::make_unique<TfrmBdoKeoEntry>(nullptr, context, api.get(), ACard, TBdoKeoExcavated());
       },
       [](TAppCodeForm* AForm) { Type(As<TfrmBdoKeoEntry>(AForm)->FMass, QStringLiteral("1")); }},
      {"KEO collected", KeoApi + "/KeoCollected/create",
       [&](const TBdoKeo& ACard) {
         return std::make_unique<TfrmBdoKeoReceive>(nullptr, context, api.get(), ACard, krmCollected);
       },
       [](TAppCodeForm* AForm) {
         auto* form = As<TfrmBdoKeoReceive>(AForm);
         // The way is chosen by its position in the box, so a new or moved choice there changes
         // what this row tests.
         form->FWay->setCurrentIndex(3); // "Od posiadacza niezobowiązanego do ewidencji"
         Type(form->FMass, QStringLiteral("0,3"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The routes differ from row to row, so the failure set up here touches this kind alone and
    // the POST count below starts from zero in each row.
    FailOnceThenRefuse(Server, c.Path);
    {
      // The inner block destroys this editor before the next one opens, so what the next one knows
      // must have been kept outside the window.
      const std::unique_ptr<TAppCodeForm> first = c.Open(keo);
      c.Fill(first.get());
      Button(first.get(), QStringLiteral("Zapisz w BDO"))->click();
      EXPECT_TRUE(first->StatusText().startsWith(BdoEntryMayExistNote()))
          << first->StatusText().toStdString();
    } // closed unsaved
    QStringList asked;
    const std::unique_ptr<TAppCodeForm> again = c.Open(keo);
    // One of the two casts succeeds, depending on the row. The fixed answer is "no", and the
    // question put is collected in asked.
    if (auto* entry = qobject_cast<TfrmBdoKeoEntry*>(again.get()))
      entry->FConfirm = BdoFixedConfirm(false, &asked);
    if (auto* receive = qobject_cast<TfrmBdoKeoReceive*>(again.get()))
      receive->FConfirm = BdoFixedConfirm(false, &asked);
    // The second editor is filled just like the first, so an incomplete entry cannot be the reason
    // why nothing is sent.
    c.Fill(again.get());
    Button(again.get(), QStringLiteral("Zapisz w BDO"))->click();
    EXPECT_EQ(asked, QStringList{BdoResendQuestion(BdoEntryMayExistNote())});
    // The one POST is that of the first editor; a resend in spite of the "no" would make it 2.
    EXPECT_EQ(Server.CountOf("POST", c.Path), 1);
    // Another card's editor of the same kind has no doubt.
    TBdoKeo other = keo;
    // The copy differs from keo in its id alone, so a missing doubt can be due to nothing but the
    // card.
    other.KeoId = QStringLiteral("00000000-0000-4000-8000-00000000aaaa");
    const std::unique_ptr<TAppCodeForm> elsewhere = c.Open(other);
    if (auto* entry = qobject_cast<TfrmBdoKeoEntry*>(elsewhere.get())) {
      EXPECT_FALSE(entry->CreateMayExist());
    }
    if (auto* receive = qobject_cast<TfrmBdoKeoReceive*>(elsewhere.get())) {
      EXPECT_FALSE(receive->CreateMayExist());
    }
  }
}

} // namespace WASTRIX_TEST_UNIT
