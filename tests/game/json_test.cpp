// The state's JSON writes doubles by hand, since not every platform's C++ library has
// std::to_chars for them; wherever it has, the text must be the very one it writes.
#include "replay/replay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

std::string written(double value) {
    replay::Json json;
    json.number(value);
    return json.take();
}

std::string toChars(double value) {
    char text[64];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

TEST(Json, DoublesAreWrittenAsToCharsWritesThem) {
    // Where fixed and scientific forms trade places, the extremes, and the game's own values.
    const double edges[] = {0.0,         -0.0,
                            1.0,         -1.0,
                            0.1,         0.3,
                            1.0 / 3,     1e-4,
                            1e-5,        1.5e-5,
                            1e15,        1e16,
                            1e17,        2.5e16,
                            1e21,        123456789012345680000.0,
                            5e-324,      DBL_MIN,
                            DBL_MAX,     0.0625,
                            0.984375,    64.5,
                            100.0,       1000000.0,
                            1e22,        9.5367431640625e-7,
                            HUGE_VAL,    -HUGE_VAL,
                            std::nan("")};
    for (const double value : edges) {
        EXPECT_EQ(written(value), toChars(value)) << toChars(value);
    }
    // Finite doubles of every magnitude, drawn as bit patterns.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) {
            ASSERT_EQ(written(value), toChars(value)) << toChars(value);
        }
    }
}

} // namespace
