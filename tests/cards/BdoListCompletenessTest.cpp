// The card lists of every kind over every page variant of a register list of
// three pages: the rows shown are the register's rows, or the status line
// says, in the warning colour, that the list is incomplete.

#include "uAppTheme.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoPaging.h"
#include "uSampleRecordCards.h"

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string Wr = "/api/WasteRegister";
const std::string KpoApi = Wr + "/WasteTransferCard/v1/Kpo";
const std::string KpokApi = Wr + "/WasteTransferCard/v1/Kpok";
const std::string KeoApi = Wr + "/WasteRecordCard/v1/Keo";
const std::string KeokApi = Wr + "/MunicipalWasteRecordCard/v1/Keok";

// 120 cards: three pages of 50.
constexpr int Count = 120;
constexpr int Pages = 3;

// What a list window showed.
struct TShown {
  QStringList Ids;
  QString Status;
  bool Warning = false;
  bool Error = false;
  bool WarningColour = false;
};

template <typename TForm, typename TCard, typename F>
TShown Shown(const TForm& AForm, const QList<TCard>& ACards, F AId) {
  TShown shown;
  for (const TCard& card : ACards)
    shown.Ids << AId(card);
  shown.Status = AForm.StatusText();
  shown.Warning = AForm.StatusIsWarning();
  shown.Error = AForm.StatusIsError();
  shown.WarningColour = AForm.StatusLabel()->palette().color(QPalette::WindowText) == WarningTextColor();
  return shown;
}

// The rows of the register missing from those shown, or shown beyond them.
std::string Difference(const QStringList& AShown, const QStringList& ARegister) {
  std::string text =
      std::to_string(AShown.size()) + " rows shown of the register's " + std::to_string(ARegister.size());
  int missing = 0;
  for (const QString& id : ARegister)
    if (!AShown.contains(id) && ++missing == 1)
      text += "; first missing " + id.toStdString();
  for (const QString& id : AShown)
    if (!ARegister.contains(id)) {
      text += "; not in the register " + id.toStdString();
      break;
    }
  if (missing == 0 && AShown.size() == ARegister.size() && AShown != ARegister)
    text += "; in another order";
  return text;
}

struct TList {
  const char* Name;
  std::string Method, Path;
  std::function<TShown()> Open;
};

class BdoListCompleteness : public TBdoWindowFixture {
protected:
  void AddCards() {
    TFakeJson kpo = {{"CardStatusCodeName", "PLANNED"},
                     {"SenderCompanyId", OwnCompanyId},
                     {"ReceiverCompanyId", ReceiverId},
                     {"ReceiverEupId", ReceiverEupId},
                     {"CarrierCompanyId", CarrierId},
                     {"SenderName", "Alfa"},
                     {"WasteCodeId", 150101},
                     {"WasteCode", "15 01 01"},
                     {"WasteMass", 2.5},
                     {"PlannedTransportTime", "2026-03-01T08:00:00+01:00"}};
    Cards.AddKpos(kpo, Count);
    TFakeJson kpok = kpo;
    kpok["CardSubtype"] = "RECEIVE";
    kpok["Year"] = 2026;
    for (int i = 0; i < Count; ++i) {
      kpok["CardNumber"] = "KPOK/" + std::to_string(i);
      Municipal.AddKpok(kpok);
      AddSampleKeo(Cards, std::to_string(i));
      AddSampleKeok(Municipal, std::to_string(i));
    }
  }

  std::vector<TList> Lists() {
    return {
        {"KPO", "POST", KpoApi + "/sender/search",
         [this] {
           TfrmBdoKpoList list(nullptr, Context(), Today, true);
           return Shown(list, list.Core().Items(), [](const TBdoKpo& ACard) { return ACard.KpoId; });
         }},
        {"KPOK", "POST", KpokApi + "/sender/search",
         [this] {
           TfrmBdoKpokList list(nullptr, Context(), Today, true);
           return Shown(list, list.Core().Items(), [](const TBdoKpok& ACard) { return ACard.KpokId; });
         }},
        {"KEO", "POST", KeoApi + "/search",
         [this] {
           TfrmBdoKeoList list(nullptr, Context(), Today, true);
           return Shown(list, list.Cards(), [](const TBdoKeo& ACard) { return ACard.KeoId; });
         }},
        {"KEOK", "POST", KeokApi + "/search",
         [this] {
           TfrmBdoKeokList list(nullptr, Context(), Today, true);
           return Shown(list, list.Cards(), [](const TBdoKeok& ACard) { return ACard.KeokId; });
         }},
    };
  }

  TFakeBdoCards Cards{Server};
};

} // namespace

TEST_F(BdoListCompleteness, EveryCardListShowsTheRegistersRowsOrSaysInTheWarningColourThatItIsIncomplete) {
  AddCards();
  int tried = 0;
  for (const TList& list : Lists()) {
    Server.StopVarying();
    const TShown plain = list.Open();
    ASSERT_EQ(plain.Ids.size(), Count) << list.Name << ": " << plain.Status.toStdString();
    for (const TFakePageVariant& variant : FakePageVariants(Pages)) {
      const std::string what = std::string(list.Name) + ", " + variant.Name;
      FakeVaryPages(Server, list.Method, list.Path, variant);
      const TShown shown = list.Open();
      ++tried;
      const bool incomplete = shown.Warning && shown.Status.contains(u"niepełna");
      EXPECT_FALSE(shown.Error) << what << ": " << shown.Status.toStdString();
      if (shown.Ids != plain.Ids) {
        EXPECT_TRUE(incomplete) << what << ": " << Difference(shown.Ids, plain.Ids) << ", status \""
                                << shown.Status.toStdString() << "\"";
      }
      EXPECT_EQ(incomplete, variant.LosesRows) << what << ": " << shown.Status.toStdString();
      if (!variant.LosesRows) {
        EXPECT_EQ(shown.Ids, plain.Ids) << what << ": " << Difference(shown.Ids, plain.Ids);
      }
      EXPECT_EQ(shown.WarningColour, incomplete) << what << ": " << shown.Status.toStdString();
    }
  }
  Server.StopVarying();
  EXPECT_GT(tried, 60);
}

TEST_F(BdoListCompleteness, AKpoListOfThreePagesWhosePageTwoHasNoItemsIsIncompleteInTheWarningColour) {
  AddCards();
  TFakePageVariant variant;
  variant.Change = TFakePageChange::NoItems;
  variant.Page = 2;
  FakeVaryPages(Server, "POST", KpoApi + "/sender/search", variant);
  TfrmBdoKpoList list(nullptr, Context(), Today, true);
  EXPECT_EQ(list.Core().Items().size(), 50);
  EXPECT_TRUE(list.StatusText().startsWith(
      u"Wyszukiwanie kart przekazania odpadów: BDO nie przesłało całej listy (odczytano pozycji: 50 z 120). "
      u"Lista kart jest niepełna. Kart: 50 ("))
      << list.StatusText().toStdString();
  EXPECT_FALSE(list.StatusIsError());
  EXPECT_EQ(list.StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
}

} // namespace WASTRIX_TEST_UNIT
