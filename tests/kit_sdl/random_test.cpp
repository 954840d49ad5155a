// The kit's random numbers: one seed gives the same values on every platform, so that a seed
// names one river in the Linux, Windows and browser builds alike.
#include "kit/kit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KitRandom, ASeedGivesTheSameValuesOnEveryPlatform) {
    kit::seedRandom(20261218);
    std::vector<int> drawn;
    for (int n : {5, 7, 9, 99, 0, 1, 2147483647, 5, 7, 9}) {
        drawn.push_back(kit::random(n));
    }
    // std::mt19937 seeded with 20261218, each value mt() % (n + 1) (0 for n = 0, which
    // draws nothing).
    EXPECT_EQ(drawn, (std::vector<int>{3, 0, 6, 69, 0, 1, 1592626111, 1, 4, 1}));
}

} // namespace
