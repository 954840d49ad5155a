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
#include <variant>
#include <vector>

namespace headless {

namespace {

using namespace replay;

constexpr char usage[] = "usage: lilyhop-headless [--seed N] < instructions\n"
                         "Runs the game on the recording kit; see docs/runner-and-replays.md for "
                         "the instructions.\n";

class Runner {
  public:
    explicit Runner(std::uint32_t seed) : randoms(seed) {
        recording::script.closeAtFrame = INT_MAX;
        recording::script.randomWhenEmpty = [this](int n) { return randoms.next(n); };
        setKeys({});
        setNow(0);
    }
    // Carries out one instruction; false when the game has ended.
    bool carryOut(const Instruction& instruction, int lineNumber) {
        std::visit(Overloaded{
                       [&](const SetKeys& set) { setKeys(set.codes); },
                       [&](const SetNow& set) { setNow(set.ms); },
                       [&](const SetTick& set) { tick = set.ms; },
                       [&](const AddRandom& add) { randoms.add(add.values, lineNumber); },
                       [&](const Start&) { start(); },
                       [&](const Play&) { play(); },
                       [&](const RunFrames& run) { runFrames(run.passes); },
                       [&](const CloseWindow&) { closeWindow(); },
                       [&](const SetPrint& set) { print = set.print; },
                       [&](const SetRiverPhase& set) { riverPhase = set.phase; },
                       [&](const SetScrollFraction& set) { scrollFraction = set.fraction; },
                       [&](const SetKaeruBankPixel& set) {
                           kaeru.bankPixel = {set.x, set.y};
                       },
                       [&](const SetKaeruLongJump& set) { kaeru.longJump = set.longJump; },
                       [&](const SetResult& set) { resultFolder.hold(set.score); },
                       [&](const Expect& expect) { check(expect, lineNumber); },
                   },
                   instruction);
        return running;
    }

    // An expect that the game's state does not meet.
    struct Disagreement {
        std::string what;
    };

  private:
    void setKeys(const std::vector<int>& codes) { recording::script.keys = {{0, codes}}; }

    void setNow(std::int32_t ms) {
        now = ms;
        recording::script.clock = {{0, ms}};
    }

    void start() {
        resetGame();
        startUp();
        frame = 0;
        printFrame();
    }

    void play() {
        KeyInputData::instance().update();
        startGame();
        frame = 0;
        printFrame();
    }

    void runFrames(long long passes) {
        for (; passes > 0; --passes) {
            if (!runFramePass()) {
                running = false;
                return;
            }
            ++frame;
            printFrame();
            setNow(static_cast<std::int32_t>(static_cast<std::uint32_t>(now) +
                                             static_cast<std::uint32_t>(tick)));
        }
    }

    void closeWindow() { recording::script.closeAtFrame = recording::currentFrame() + 1; }

    void check(const Expect& expect, int lineNumber) {
        if (const std::optional<std::string> what = disagreement(expect)) {
            throw Disagreement{"line " + std::to_string(lineNumber) + ": " + *what};
        }
    }

    void printFrame() {
        if (print != Print::None) {
            json.open('{');
            json.key("frame");
            json.number(frame);
            if (print != Print::Calls) {
                writeState(json);
            }
            if (print != Print::State) {
                writeCalls(json);
            }
            json.close('}');
            json.flushLine();
        }
        recording::forgetCalls();
    }

    RandomAnswers randoms;
    ResultFolder resultFolder;
    std::int32_t now = 0;
    std::int32_t tick = 0;
    Print print = Print::All;
    long long frame = 0;
    bool running = true; // false once the game has ended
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

    Runner runner(seed);
    std::string line;
    for (int lineNumber = 1; std::getline(std::cin, line); ++lineNumber) {
        try {
            const std::optional<Instruction> instruction = readInstruction(line);
            if (instruction && !runner.carryOut(*instruction, lineNumber)) {
                return 0;
            }
        } catch (const BadInstruction& bad) {
            return fail("line " + std::to_string(lineNumber) + ": " + bad.what);
        } catch (const RandomAnswers::BadRandom& bad) {
            return fail(bad.what());
        } catch (const Runner::Disagreement& disagreement) {
            std::fprintf(stderr, "lilyhop-headless: %s\n", disagreement.what.c_str());
            return 3;
        }
    }
    return 0;
}

} // namespace

} // namespace headless

int main(int argc, char** argv) {
    return headless::run(argc, argv);
}
