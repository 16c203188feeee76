#include "UiTestKit.h"

#include "GridWalk.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace WASTRIX_TEST_UNIT {

namespace {

class TSeededChoices : public TGridWalkChoices {
public:
  explicit TSeededChoices(std::uint64_t seed) : FRandom(seed) {}
  unsigned Pick(unsigned count) override { return static_cast<unsigned>(FRandom() % count); }
  bool Exhausted() const override { return false; }

private:
  std::mt19937_64 FRandom;
};

// A seed of its own each run, or the one WASTRIX_GRID_WALK_SEED names.
std::uint64_t WalkSeed() {
  if (const char* given = std::getenv("WASTRIX_GRID_WALK_SEED"))
    return std::strtoull(given, nullptr, 10);
  return (std::uint64_t(std::random_device()()) << 32) | std::random_device()();
}

class AppGridWalk : public TUiTest {};

} // namespace

// A few short walks of random user actions over a list window; the longer
// ones are the fuzzer's (tests/fuzz).
TEST_F(AppGridWalk, RandomUserActionsKeepTheListTrue) {
  const std::uint64_t seed = WalkSeed();
  // Printed first: a crash under the sanitizers ends the test before its message.
  std::fprintf(stderr, "grid walk: WASTRIX_GRID_WALK_SEED=%llu\n", static_cast<unsigned long long>(seed));
  for (std::uint64_t walk = 0; walk < 3; ++walk) {
    TSeededChoices choices(seed + walk);
    const std::string fault = RunGridWalk(choices, 60);
    ASSERT_TRUE(fault.empty()) << "WASTRIX_GRID_WALK_SEED=" << seed + walk << " repeats this walk:\n"
                               << fault;
  }
}

} // namespace WASTRIX_TEST_UNIT
