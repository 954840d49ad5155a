// The SDL kit's frame pacing on a clock of the test's own: a display that refreshes at a
// given rate, a renderer that does or does not wait for it, frames that take a given time
// to draw. What the player sees is the time between presents.
#include "kit/sdl/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using kit::sdl::Clock;
using kit::sdl::Pacing;
using Duration = Clock::duration;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Presents {
    std::vector<Clock::time_point> presents;
    // The present after which the kit stopped trusting the renderer; -1 when it never did
    // or never trusted it.
    int trustLostAt = -1;
    bool trustedAtEnd = false;
};

struct Case {
    std::string name;
    int reportedRate;                           // what the display says, 0 when it does not tell
    int realRate;                               // how often it really refreshes
    bool rendererClaimsVsync;                   // what the renderer says
    bool rendererWaits;                         // what it does
    std::function<Duration(int frame)> drawing; // the frame's work before its present
    // Expected: the mean time between presents from frame `from` on, whether the renderer
    // is still trusted at the end, and by which present at the latest it stopped being.
    int from;
    Duration interval;
    bool trustedAtEnd;
    int trustLostBy = -1;
};

double ms(Duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

Duration period(int rate) {
    return duration_cast<Duration>(std::chrono::seconds(1)) / rate;
}

Presents play(const Case& c, int frames) {
    Clock::time_point now{std::chrono::seconds(1)};
    const Clock::time_point origin = now;
    kit::sdl::PacingClock clock{[&] { return now; },
                                [&](Clock::time_point until) { now = std::max(now, until); }};
    Pacing pacing(c.reportedRate, c.rendererClaimsVsync, clock);
    const Duration refresh = period(c.realRate);
    Presents run;
    for (int frame = 0; frame < frames; ++frame) {
        now += c.drawing(frame);
        pacing.beforePresent();
        if (c.rendererWaits) {
            now = origin + ((now - origin) / refresh + 1) * refresh; // the next vertical blank
        } else {
            now += microseconds(100);
        }
        run.presents.push_back(now);
        const bool trusted = pacing.rendererTrusted();
        pacing.afterPresent();
        if (trusted && !pacing.rendererTrusted()) {
            run.trustLostAt = frame;
        }
    }
    run.trustedAtEnd = pacing.rendererTrusted();
    return run;
}

Duration meanInterval(const Presents& run, int from) {
    return (run.presents.back() - run.presents[from]) /
           static_cast<int>(run.presents.size() - 1 - from);
}

Duration shortestInterval(const Presents& run, int from) {
    Duration shortest = Duration::max();
    for (std::size_t i = from + 1; i < run.presents.size(); ++i) {
        shortest = std::min(shortest, run.presents[i] - run.presents[i - 1]);
    }
    return shortest;
}

TEST(Pacing, HoldsOneFramePerRefreshWhateverTheRendererDoes) {
    const std::vector<Case> cases = {
        {"a renderer that waits for the vertical blank", 60, 60, true, true,
         [](int) { return Duration(milliseconds(3)); }, 60, period(60), true},
        {"a renderer that claims vsync and does not wait", 60, 60, true, false,
         [](int) { return Duration(milliseconds(3)); }, 60, period(60), false, 31},
        {"a renderer without vsync", 60, 60, false, false,
         [](int) { return Duration(milliseconds(3)); }, 60, period(60), false},
        {"a display that reports 0 Hz", 0, 60, false, false,
         [](int) { return Duration(milliseconds(3)); }, 60, period(60), false},
        {"a 144 Hz display", 144, 144, false, false, [](int) { return Duration(milliseconds(1)); },
         60, period(144), false},
        {"frames slower than the display", 60, 60, false, false,
         [](int) { return Duration(milliseconds(25)); }, 60, milliseconds(25) + microseconds(100),
         false},
        {"slow loading frames on a renderer that waits", 60, 60, true, true,
         [](int frame) { return Duration(milliseconds(frame < 90 ? 40 : 3)); }, 90, period(60),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Presents run = play(c, 600);
        EXPECT_NEAR(ms(meanInterval(run, c.from)), ms(c.interval), 0.02);
        EXPECT_EQ(run.trustedAtEnd, c.trustedAtEnd);
        if (c.trustLostBy >= 0) {
            ASSERT_GE(run.trustLostAt, 0);
            EXPECT_LE(run.trustLostAt, c.trustLostBy);
        }
    }
}

// A frame held up far past its refresh (a stall, a window dragged) starts the pacing
// afresh: the frames after it are not hurried to catch up the lost time.
TEST(Pacing, AStallIsNotMadeUpWithHurriedFrames) {
    const Case stall{
        "a stall", 60,
        60,        false,
        false,     [](int frame) { return Duration(milliseconds(frame == 100 ? 500 : 3)); },
        101,       period(60),
        false};
    const Presents run = play(stall, 300);
    EXPECT_GE(shortestInterval(run, 101), period(60) - microseconds(20));
    EXPECT_NEAR(ms(meanInterval(run, 101)), ms(period(60)), 0.02);
}

} // namespace
