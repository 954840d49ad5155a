// lilyhop-headless: the whole game on the recording kit, driven frame by frame by
// instructions on standard input, printing each frame as one JSON line. It runs the game's
// own start-up and frame pass in the current folder, so result.txt is read and written
// there.
#include "json.h"
#include "script.h"

#include "app/app.h"
#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "tests/support/reset.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace headless {

namespace {

constexpr char usage[] = "usage: lilyhop-headless [--seed N] < instructions\n"
                         "Runs the game on the recording kit; see the README for the "
                         "instructions.\n";

// A visitor of an Instruction made of one lambda for each kind.
template <typename... Lambdas> struct Overloaded : Lambdas... { using Lambdas::operator()...; };
// clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Lambdas> Overloaded(Lambdas...) -> Overloaded<Lambdas...>;

class Runner {
  public:
    explicit Runner(std::uint32_t seed) : generator(seed) {
        recording::script.closeAtFrame = INT_MAX;
        recording::script.randomWhenEmpty = [this](int n) { return nextRandom(n); };
        setKeys({});
        setNow(0);
    }

    // Carries out one instruction; false when the game has ended.
    bool carryOut(const Instruction& instruction, int lineNumber) {
        std::visit(Overloaded{
                       [&](const SetKeys& set) { setKeys(set.codes); },
                       [&](const SetNow& set) { setNow(set.ms); },
                       [&](const SetTick& set) { tick = set.ms; },
                       [&](const AddRandom& add) { addRandom(add.values, lineNumber); },
                       [&](const Start&) { start(); },
                       [&](const Play&) { play(); },
                       [&](const RunFrames& run) { runFrames(run.passes); },
                       [&](const CloseWindow&) { closeWindow(); },
                       [&](const SetPrint& set) { print = set.print; },
                   },
                   instruction);
        return running;
    }

    // A scripted value that breaks the kit's promise, found when the game draws it.
    struct BadRandom {
        int value;
        int n;
        int lineNumber;
    };

  private:
    void setKeys(const std::vector<int>& codes) { recording::script.keys = {{0, codes}}; }

    void setNow(std::int32_t ms) {
        now = ms;
        recording::script.clock = {{0, ms}};
    }

    void addRandom(const std::vector<int>& values, int lineNumber) {
        for (int value : values) {
            randomValues.push_back({value, lineNumber});
        }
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

    int nextRandom(int n) {
        if (!randomValues.empty()) {
            const auto [value, lineNumber] = randomValues.front();
            randomValues.pop_front();
            if (value > n) {
                throw BadRandom{value, n, lineNumber};
            }
            return value;
        }
        return n <= 0 ? 0 : static_cast<int>(generator() % (static_cast<unsigned>(n) + 1U));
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

    std::mt19937 generator;
    std::deque<std::pair<int, int>> randomValues; // value, the line that gave it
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
        } catch (const Runner::BadRandom& bad) {
            return fail("line " + std::to_string(bad.lineNumber) + ": random value " +
                        std::to_string(bad.value) + " drawn as random(" + std::to_string(bad.n) +
                        "), which gives 0 to " + std::to_string(bad.n));
        }
    }
    return 0;
}

} // namespace

} // namespace headless

int main(int argc, char** argv) {
    return headless::run(argc, argv);
}
