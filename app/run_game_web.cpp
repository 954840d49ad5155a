// The game's run in the page. The browser shows the canvas only once the program hands it
// its thread back, so the frame loop cannot block: the browser calls refresh once an
// animation frame, and each call runs one refresh of the frame loop and the steps due on it
// (FrameLoop::startRefresh, then step while stepDue), the desktop's steps in the desktop's
// order. A replay given to the page plays first, a step at a time, then the player's games
// are recorded.
#include "app/app.h"
#include "app/replays.h"

#include "kit/kit.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <variant>

namespace {

struct PageRun {
    FrameLoop loop;
    std::vector<replay::Line> replayLines;
    std::unique_ptr<ReplayPlayer> replay; // while the replay given plays
    std::unique_ptr<GameRecorder> recorder;
};
// Lives until the program ends.
PageRun* run = nullptr;

// One step of the game as the replay or the recorder runs it; the exit code once the game
// is to end.
std::optional<int> stepGame() {
    if (run->replay) {
        const std::variant<ReplayPlayer::Progress, int> progress = run->replay->step();
        if (const int* end = std::get_if<int>(&progress)) {
            return *end;
        }
        if (std::get<ReplayPlayer::Progress>(progress) == ReplayPlayer::Progress::Stepped) {
            return std::nullopt;
        }
        // Played whole: the player goes on from the title, recorded.
        run->replay.reset();
        run->recorder = std::make_unique<GameRecorder>();
    }
    if (!run->recorder->step(run->loop)) {
        return 0;
    }
    return std::nullopt;
}

// The exit code once the game is to end.
std::optional<int> runRefresh() {
    try {
        if (!run->loop.startRefresh()) {
            return 0;
        }
        while (run->loop.stepDue()) {
            if (const std::optional<int> end = stepGame()) {
                return end;
            }
        }
        return std::nullopt;
    } catch (...) {
        showErrorNotice();
        return -1;
    }
}

void refresh() {
    const std::optional<int> end = runRefresh();
    if (!end) {
        return;
    }
    emscripten_cancel_main_loop();
    run->replay.reset();
    run->recorder.reset();
    kit::end();
    // Ends the page's program, and the page hears of it (Module.onExit).
    std::exit(*end);
}

} // namespace

int runGame(const std::vector<replay::Line>& replayFirst) {
    try {
        setGameLocale();
        startUp();
    } catch (...) {
        showErrorNotice();
        kit::end();
        return -1;
    }
    run = new PageRun{};
    run->replayLines = replayFirst;
    if (run->replayLines.empty()) {
        run->recorder = std::make_unique<GameRecorder>();
    } else {
        run->replay = std::make_unique<ReplayPlayer>(run->loop, run->replayLines);
    }
    // At every animation frame; main returns to the browser here and never comes back.
    emscripten_set_main_loop(refresh, 0, true);
    return 0;
}
