// The fake register's whole state as a value: equal while nothing changed,
// and a difference that names each member by its card, with its value before
// and after; times compare as instants, not as the texts a body wrote.

#include "uFakeBdoCards.h"
#include "uFakeBdoState.h"

#include <gtest/gtest.h>

#include <vector>

namespace WASTRIX_TEST_UNIT {

namespace {

const char* const CardId = "6b706f00-0000-4000-8000-000000000001";

// The state of a register that holds these transfer cards.
TFakeRegisterState StateOf(const std::vector<TFakeJson>& ACards) {
  TFakeBdoServer server;
  TFakeBdoCards cards(server);
  for (const TFakeJson& card : ACards)
    cards.AddKpo(card);
  return TFakeRegisterState::Take(&cards);
}

TFakeJson Card() {
  return {{"KpoId", CardId},
          {"CardStatusCodeName", "PLANNED"},
          {"WasteMass", 2.5},
          {"AdditionalInfo", "Rampa"},
          {"PlannedTransportTime", "2026-03-12T08:30:00+01:00"}};
}

} // namespace

TEST(BdoRegisterState, TheDifferenceNamesEachChangedMemberByItsCardWithItsValues) {
  const TFakeRegisterState before = StateOf({Card()});
  EXPECT_TRUE(before == StateOf({Card()}));
  EXPECT_TRUE(before.ChangesTo(StateOf({Card()})).empty());

  TFakeJson edited = Card();
  edited["WasteMass"] = 3;
  edited["AdditionalInfo"] = nullptr;
  const TFakeRegisterState after = StateOf({edited});
  EXPECT_FALSE(before == after);
  const std::string card = std::string("$.Cards.Kpo[") + CardId + "]";
  EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(after)),
            card + ".WasteMass: 2.5 -> 3\n" + card + ".AdditionalInfo: \"Rampa\" -> null\n");
  // What a step itself changes is left out when it is named.
  EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(after, {".WasteMass"})),
            card + ".AdditionalInfo: \"Rampa\" -> null\n");

  // A card more, and a member more.
  TFakeJson second = Card();
  second["KpoId"] = "second";
  TFakeJson more = Card();
  more["Remarks"] = "Uwaga";
  EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(StateOf({more, second}))),
            card + ".Remarks: (brak) -> \"Uwaga\"\n$.Cards.Kpo[second]: (brak) -> " +
                StateOf({second}).Value()["Cards"]["Kpo"][0].dump() + "\n");

  // The same instant in another text is the same state.
  TFakeJson retimed = Card();
  retimed["PlannedTransportTime"] = "2026-03-12T07:30:00.000Z";
  EXPECT_TRUE(before == StateOf({retimed}));
}

} // namespace WASTRIX_TEST_UNIT
