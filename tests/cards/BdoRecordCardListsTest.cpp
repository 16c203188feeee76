// What the two record card lists (waste and municipal waste) do alike, tried
// once over both kinds.

#include "uBdoKeoListForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeShell.h"
#include "uSampleRecordCards.h"
#include "uBdoQuestions.h"

#include <QPushButton>
#include <QUrl>

#include <memory>

namespace {

template <typename TKind> class BdoRecordCardLists : public TBdoWindowFixture {
protected:
  TFakeBdoCards Cards{Server};
};

// The waste record card list.
struct TKeoKind {
  using TList = TfrmBdoKeoList;
  static constexpr int ActivitiesColumn = 4;
  static constexpr int MassColumn = 5;
  static std::string Add(TFakeBdoCards& ACards, TFakeBdoMunicipal&, const std::string& ANumber) {
    return AddSampleKeo(ACards, ANumber);
  }
  static QString Id(const TBdoKeo& ACard) { return ACard.KeoId; }
  static inline const std::string Delete = "/api/WasteRegister/WasteRecordCard/v1/Keo/delete";
  // Another client's change of the card: its mass and one activity more.
  static void Change(TBdoApi& AApi, const QString& AId, double AMass) {
    TBdoKeo card = AApi.GetKeo(AId);
    card.WasteMass = AMass;
    card.Activities.Include(bkeSalvage);
    AApi.UpdateKeo(card);
  }
};

// The municipal waste record card list.
struct TKeokKind {
  using TList = TfrmBdoKeokList;
  static constexpr int ActivitiesColumn = 5;
  static constexpr int MassColumn = 6;
  static std::string Add(TFakeBdoCards&, TFakeBdoMunicipal& AMunicipal, const std::string& ANumber) {
    return AddSampleKeok(AMunicipal, ANumber);
  }
  static QString Id(const TBdoKeok& ACard) { return ACard.KeokId; }
  static inline const std::string Delete = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";
  static void Change(TBdoApi& AApi, const QString& AId, double AMass) {
    TBdoMunicipalApi municipal(&AApi);
    TBdoKeok card = municipal.GetKeok(AId);
    card.InitialWasteMass = AMass;
    card.Activities.Include(bkkSalvage);
    municipal.UpdateKeok(card);
  }
};

using TKinds = ::testing::Types<TKeoKind, TKeokKind>;
TYPED_TEST_SUITE(BdoRecordCardLists, TKinds);

} // namespace

// "Odśwież" after another client changed the cards: the focused card is read
// again, the other card's activities and mass are no longer shown from its
// earlier read but wait for a read of their own.
TYPED_TEST(BdoRecordCardLists, AReloadAfterAnotherClientChangedTheCardsShowsNoEarlierRead) {
  using TKind = TypeParam;
  const std::string first = TKind::Add(this->Cards, this->Municipal, "1");
  const std::string second = TKind::Add(this->Cards, this->Municipal, "2");
  typename TKind::TList list(nullptr, this->Context(), this->Today, false);
  ASSERT_TRUE(list.LoadCards(QString::fromStdString(first)));
  const auto row = [&](const std::string& AId) {
    for (int i = 0; i < list.Cards().size(); ++i)
      if (TKind::Id(list.Cards()[i]) == QString::fromStdString(AId))
        return i;
    return -1;
  };
  const auto cell = [&](const std::string& AId, int AColumn) {
    return TAppCodeForm::GetGridValue(list.FCardView, row(AId), AColumn);
  };
  // Both cards read once, the first focused again.
  ASSERT_TRUE(list.SelectCard(QString::fromStdString(second)));
  ASSERT_TRUE(list.SelectCard(QString::fromStdString(first)));
  const QString before = cell(second, TKind::ActivitiesColumn).toString();
  EXPECT_FALSE(before.isEmpty());
  EXPECT_EQ(cell(second, TKind::MassColumn).toDouble(), 1.25);

  const std::unique_ptr<TBdoApi> other = this->Context().CreateApi();
  TKind::Change(*other, QString::fromStdString(first), 2);
  TKind::Change(*other, QString::fromStdString(second), 3);
  list.FRefreshButton->click();
  ASSERT_FALSE(list.StatusIsError()) << list.StatusText().toStdString();
  EXPECT_EQ(TKind::Id(list.Cards()[list.SelectedCardIndex()]), QString::fromStdString(first));
  EXPECT_EQ(cell(first, TKind::MassColumn).toDouble(), 2);
  EXPECT_EQ(cell(second, TKind::ActivitiesColumn).toString(), u"");
  EXPECT_TRUE(cell(second, TKind::MassColumn).isNull());

  ASSERT_TRUE(list.SelectCard(QString::fromStdString(second)));
  EXPECT_EQ(cell(second, TKind::MassColumn).toDouble(), 3);
  EXPECT_NE(cell(second, TKind::ActivitiesColumn).toString(), before);
}

TYPED_TEST(BdoRecordCardLists, TheRightsDecideEveryCommandBothWhenEnabledAndWhenRun) {
  using TKind = TypeParam;
  TKind::Add(this->Cards, this->Municipal, "1");
  TFakeShell shell;
  const auto without = [](TUserPermission APermission) {
    TBdoAccess access = TBdoAccess::Full();
    access.Bdo.Exclude(APermission);
    return access;
  };
  const struct {
    const char* Name;
    TBdoAccess Access;
    bool Change, Delete, Print;
    QString DeleteRefusal, PrintRefusal;
  } cases[] = {
      {"every right", this->FullAccess(), true, true, true, {}, {}},
      {"view and receive", this->ViewReceiveAccess(), false, false, false, {}, MissingPermissionMessage(upPrint)},
      {"no send", this->AddWithoutSendAccess(), false, false, false, {}, MissingPermissionMessage(upPrint)},
      {"no delete", without(upDelete), true, false, true, MissingPermissionMessage(upDelete), {}},
      {"no print", without(upPrint), true, true, false, {}, MissingPermissionMessage(upPrint)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    typename TKind::TList list(nullptr, this->Context(c.Access), this->Today, true);
    ASSERT_EQ(list.SelectedCardIndex(), 0);
    EXPECT_EQ(list.FNewCardButton->isEnabled(), c.Change);
    EXPECT_EQ(list.FEditCardButton->isEnabled(), c.Change);
    EXPECT_EQ(list.FAddButtons[0]->isEnabled(), c.Change);
    EXPECT_EQ(list.FDeleteCardButton->isEnabled(), c.Delete);
    EXPECT_EQ(list.FPrintButton->isEnabled(), c.Print);
    EXPECT_TRUE(list.FRefreshButton->isEnabled());

    list.FConfirm = BdoFixedConfirm(false);
    EXPECT_FALSE(list.DeleteCard());
    if (!c.DeleteRefusal.isEmpty()) {
      EXPECT_EQ(list.StatusText(), c.DeleteRefusal);
      EXPECT_TRUE(list.StatusIsError());
    }
    const qsizetype before = shell.Opened.size();
    EXPECT_EQ(list.PrintCard(), c.Print);
    EXPECT_EQ(shell.Opened.size() - before, c.Print ? 1 : 0);
    if (!c.PrintRefusal.isEmpty()) {
      EXPECT_EQ(list.StatusText(), c.PrintRefusal);
    }
    if (!c.Change) {
      EXPECT_FALSE(list.NewCard());
      EXPECT_EQ(list.StatusText(), c.Access.ReadOnlyReason());
    }
  }
  EXPECT_EQ(this->Server.CountOf("DELETE", TKind::Delete), 0);

  typename TKind::TList none(nullptr, this->Context(TBdoAccess()), this->Today, true);
  EXPECT_EQ(none.StatusText(), u"Nie masz uprawnień do BDO.");
  EXPECT_TRUE(none.Cards().isEmpty());
}
