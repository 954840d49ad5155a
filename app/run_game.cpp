// The game's run on a desktop: the frame loop blocks, and each present waits for the
// display.
#include "app/app.h"
#include "app/replays.h"

#include "kit/kit.h"

#include <optional>

int runGame(const std::vector<replay::Line>& replayFirst) {
    // The one place the kit is ended: exactly once on every way out, also when start-up
    // failed before the kit was started.
    struct KitEnd {
        ~KitEnd() { kit::end(); }
    } kitEnd;

    try {
        setGameLocale();
        startUp();
        FrameLoop loop;
        if (!replayFirst.empty()) {
            if (const std::optional<int> end = playReplay(loop, replayFirst)) {
                return *end;
            }
        }
        runRecordedFrames(loop);
        return 0;
    } catch (...) {
        showErrorNotice();
        return -1;
    }
}
