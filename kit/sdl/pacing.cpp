#include "pacing.h"

#include <utility>

namespace kit::sdl {

namespace {

// Presents are judged in groups of this many intervals. Frames slowed by loading only
// lengthen intervals, so they never make an unpaced renderer look paced for long.
constexpr int PacingGroup = 30;

} // namespace

Pacing::Pacing(int refreshRate, bool vsync, PacingClock pacingClock)
    : clock(std::move(pacingClock)),
      refreshPeriod(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                    (refreshRate > 0 ? refreshRate : 60)),
      rendererWaits(vsync), deadline(clock.now()) {}

void Pacing::beforePresent() {
    if (!rendererWaits) {
        waitForDeadline();
    }
}

void Pacing::afterPresent() {
    if (rendererWaits) {
        watchRenderer();
    }
}

void Pacing::waitForDeadline() {
    const Clock::time_point now = clock.now();
    if (now < deadline) {
        clock.sleepUntil(deadline);
        deadline += refreshPeriod;
    } else if (now - deadline < refreshPeriod) {
        deadline += refreshPeriod; // a little late: the next frame catches up
    } else {
        deadline = now + refreshPeriod; // far behind (loading, a stall): start afresh
    }
}

void Pacing::watchRenderer() {
    const Clock::time_point now = clock.now();
    if (lastPresent != Clock::time_point{}) {
        ++intervals;
        if (now - lastPresent < refreshPeriod * 3 / 4) {
            ++shortIntervals;
        }
        if (intervals == PacingGroup) {
            if (shortIntervals * 2 > intervals) {
                rendererWaits = false;
                deadline = now + refreshPeriod;
            }
            intervals = 0;
            shortIntervals = 0;
        }
    }
    lastPresent = now;
}

} // namespace kit::sdl
