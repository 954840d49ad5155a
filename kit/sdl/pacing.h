// How presentFrame keeps to one frame per display refresh. A renderer that waits for the
// vertical blank when it presents is trusted only as long as its presents are seen to come
// no faster than the display refreshes: virtual displays and some drivers accept vsync and
// then do not wait. From the moment that shows (and from the start on a renderer without
// vsync) the kit waits itself, for a deadline one refresh period after the one before.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kit::sdl {

using Clock = std::chrono::steady_clock;

// The clock pacing reads and sleeps on; tests give it one of their own.
struct PacingClock {
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(Clock::time_point)> sleepUntil = [](Clock::time_point until) {
        std::this_thread::sleep_until(until);
    };
};

class Pacing {
  public:
    Pacing() = default;
    // refreshRate in Hz; 0 or less (a display that does not tell) counts as 60.
    // vsync: the renderer says it presents on the vertical blank.
    Pacing(int refreshRate, bool vsync, PacingClock pacingClock = {});

    // Called just before the present: waits for the frame's deadline unless the renderer
    // is trusted to wait itself.
    void beforePresent();
    // Called just after the present: watches a trusted renderer's presents.
    void afterPresent();

    bool rendererTrusted() const { return rendererWaits; }
    Clock::duration period() const { return refreshPeriod; }

  private:
    void waitForDeadline();
    void watchRenderer();

    PacingClock clock;
    Clock::duration refreshPeriod{};
    bool rendererWaits = false;
    Clock::time_point lastPresent{};
    int intervals = 0;
    int shortIntervals = 0;
    Clock::time_point deadline{};
};

} // namespace kit::sdl
