// lilyhop-headless: the whole game on the recording kit, driven frame by frame by
// instructions on standard input, printing each frame as one JSON line. It runs the game's
// own start-up and frame pass in the current folder, so result.txt is read and written
// there (or, after a result instruction, in a folder of its own).
#include "json.h"

#include "app/app.h"
#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "replay/replay.h"
#include "tests/support/reset.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace headless {

namespace {

using namespace replay;

constexpr char usage[] = "usage: lilyhop-headless [--seed N] < instructions\n"
                         "Runs the game on the recording kit; see docs/runner-and-replays.md for "
                         "the instructions.\n";

// What the runner does where it differs from the game's --replay: it starts the game afresh
// whenever asked, closes its window on request, and prints each step.
class Runner final : public Host {
  public:
    Runner() { recording::script.closeAtFrame = INT_MAX; }

    void start(int /*lineNumber*/) override {
        resetGame();
        startUp();
        loop = FrameLoop{};
        frame = 0;
        printFrame();
    }

    void play() override {
        KeyInputData::instance().update();
        startGame();
        frame = 0;
        printFrame();
    }

    bool step() override {
        if (!loop.step()) {
            return false;
        }
        ++frame;
        printFrame();
        return true;
    }

    void close(int /*lineNumber*/) override {
        recording::script.closeAtFrame = recording::currentFrame() + 1;
    }

    void print(Print chosen) override { printing = chosen; }

  private:
    void printFrame() {
        if (printing != Print::None) {
            json.open('{');
            json.key("frame");
            json.number(frame);
            if (printing != Print::Calls) {
                writeState(json);
            }
            if (printing != Print::State) {
                writeCalls(json);
            }
            json.close('}');
            json.flushLine();
        }
        recording::forgetCalls();
    }

    FrameLoop loop;
    Print printing = Print::All;
    long long frame = 0;
    Json json;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "lilyhop-headless: %s\n", message.c_str());
    return 2;
}

int run(int argc, char** argv) {
    std::uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (option != "--seed" || i + 1 == argc) {
            std::fputs(usage, stderr);
            return 2;
        }
        try {
            seed = readSeed(argv[++i]);
        } catch (const BadInstruction& bad) {
            return fail("--seed: " + bad.what);
        }
    }

    Runner runner;
    try {
        Interpreter interpreter(runner, seed, false);
        kit::setAnswerFilter(&interpreter);
        LineReader reader(std::cin);
        while (const std::optional<Line> line = reader.next()) {
            if (!interpreter.carryOut(*line)) {
                break;
            }
        }
        kit::setAnswerFilter(nullptr);
        return 0;
    } catch (const BadInstruction& bad) {
        return fail(bad.what);
    } catch (const Disagreement& disagreement) {
        std::fprintf(stderr, "lilyhop-headless: %s\n", disagreement.what.c_str());
        return 3;
    }
}

} // namespace

} // namespace headless

int main(int argc, char** argv) {
    return headless::run(argc, argv);
}
