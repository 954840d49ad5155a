// The SDL kit's frame pacing on a clock of the test's own: a display that refreshes at a
// given rate, a renderer that does or does not wait for it, frames that take a given time
// to draw. What the player sees is the time between presents.
#include "kit/sdl/pacing.h"
#include "kit/sdl/step_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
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

// A display as the game meets it: how often it says it refreshes and how often it does, and
// whether its renderer waits for the vertical blank.
struct Display {
    std::string name;
    int reportedRate;
    Duration refresh;      // the real time between its refreshes
    bool claimsVsync;      // what the renderer says
    bool waits;            // what it does
    bool variable = false; // refreshes when a picture comes, at most at its rate
};

struct Minute {
    int steps = 0;
    int refreshes = 0;
    int mostStepsInARefresh = 0;
    // Refreshes after the first second, by which the kit knows the display, that ran other
    // than one step.
    int refreshesNotOneStep = 0;
    int stepsAfterStall = -1;
};

// A minute of the frame loop on the fake clock: each refresh asks for the steps due, draws
// each in 2 ms (a variable display's frames take 2 to 12), and presents.
Minute playAMinute(const Display& display, int stallAtRefresh = -1) {
    Clock::time_point now{std::chrono::seconds(1)};
    const Clock::time_point origin = now;
    kit::sdl::PacingClock clock{[&] { return now; },
                                [&](Clock::time_point until) { now = std::max(now, until); }};
    Pacing pacing(display.reportedRate, display.claimsVsync, clock);
    kit::sdl::StepClock steps;
    std::mt19937 work(7);
    Clock::time_point lastRefresh = origin;
    Minute minute;
    while (now - origin < std::chrono::seconds(60)) {
        const int due = steps.stepsDue(now);
        if (minute.refreshes == stallAtRefresh + 1) {
            minute.stepsAfterStall = due;
        }
        minute.steps += due;
        minute.mostStepsInARefresh = std::max(minute.mostStepsInARefresh, due);
        minute.refreshesNotOneStep += now - origin > std::chrono::seconds(1) && due != 1 ? 1 : 0;
        now += due * (display.variable ? milliseconds(2 + work() % 11) : milliseconds(2));
        if (minute.refreshes == stallAtRefresh) {
            now += milliseconds(500);
        }
        pacing.beforePresent();
        if (display.variable) {
            now = std::max(now, lastRefresh + display.refresh);
        } else if (display.waits) {
            now = origin + ((now - origin) / display.refresh + 1) * display.refresh;
        } else {
            now += microseconds(100);
        }
        lastRefresh = now;
        pacing.afterPresent();
        ++minute.refreshes;
    }
    return minute;
}

Duration periodOf(double hz) {
    return duration_cast<Duration>(std::chrono::duration<double>(1.0 / hz));
}

std::vector<Display> displays() {
    std::vector<Display> all;
    for (int rate : {50, 60, 75, 120, 144, 165, 240}) {
        all.push_back({std::to_string(rate) + " Hz, waiting for the vertical blank", rate,
                       period(rate), true, true});
        all.push_back({std::to_string(rate) + " Hz, claiming vsync and not waiting", rate,
                       period(rate), true, false});
    }
    all.push_back({"59.94 Hz, waiting", 60, periodOf(59.94), true, true});
    all.push_back({"a display that reports 0 Hz", 0, period(60), false, false});
    all.push_back({"a variable-refresh display up to 144 Hz", 144, period(144), true, true, true});
    return all;
}

// The game is the same game on every display: 60 steps a second of real time.
TEST(Steps, SixtyASecondOfRealTimeOnEveryDisplay) {
    for (const Display& display : displays()) {
        SCOPED_TRACE(display.name);
        const Minute minute = playAMinute(display);
        EXPECT_NEAR(minute.steps, 3600, 18);
        EXPECT_LE(minute.mostStepsInARefresh, 2);
    }
}

// On a 60 Hz display (59.94 too), every refresh runs exactly one step, as the frame loop
// always did: no step is shown twice or skipped.
TEST(Steps, OneARefreshOnASixtyHertzDisplay) {
    for (const Display& display : displays()) {
        if (display.reportedRate == 60 || display.reportedRate == 0) {
            SCOPED_TRACE(display.name);
            EXPECT_EQ(playAMinute(display).refreshesNotOneStep, 0);
        }
    }
}

// Time lost to a long wait is not made up with a burst of steps.
TEST(Steps, AStallIsFollowedByOneStep) {
    for (const Display& display : displays()) {
        SCOPED_TRACE(display.name);
        const Minute minute = playAMinute(display, 100);
        EXPECT_EQ(minute.stepsAfterStall, 1);
        EXPECT_NEAR(minute.steps, 3600 - 30, 18);
    }
}

} // namespace
