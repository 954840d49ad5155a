// Play frames per second on the recording kit: the game's logic and the kit calls it makes,
// against the same kit calls made without the game (the peer), and with the replay recorder
// attached against without it. After the usual table the run prints the comparisons.
#include "bench/timing_reporter.h"
#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "loop/loop.h"
#include "play/play.h"
#include "replay/replay.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>
#include <random>

namespace {

constexpr int rightKey = 0xCD;

// A game with Right held: the kaeru jumps, lands, crosses and falls, and the clock stands
// still; the game ends only when the river carries the masu to the bottom.
void startHeldRightGame() {
    recording::reset();
    resetGame();
    static std::mt19937 generator(1);
    recording::script.randomWhenEmpty = [](int n) {
        return static_cast<int>(generator() % static_cast<unsigned>(n + 1));
    };
    recording::script.keys = {{0, {rightKey}}};
    KeyInputData::instance().update();
    startGame();
}

// The clock stands still, so the recorder writes a tick for every step: more than a game on
// a 60 Hz display, where one step in three needs one.
void playFrames(benchmark::State& state, replay::Recorder* recorder) {
    startHeldRightGame();
    kit::setAnswerFilter(recorder);
    FrameLoop loop;
    for (auto _ : state) {
        loop.step();
        if (recorder != nullptr) {
            benchmark::DoNotOptimize(recorder->stepDone());
        }
        recording::forgetCalls();
        // The river brings the masu to the bottom every thousand frames or so.
        if (currentScene != SceneId::Play) {
            state.PauseTiming();
            startGame();
            recording::forgetCalls();
            state.ResumeTiming();
        }
    }
    kit::setAnswerFilter(nullptr);
    state.SetItemsProcessed(state.iterations());
}

void playFrame(benchmark::State& state) {
    playFrames(state, nullptr);
}

void playFrameRecorded(benchmark::State& state) {
    replay::Recorder recorder;
    playFrames(state, &recorder);
}

// The kit calls of one play frame, made again as they were recorded.
std::vector<std::function<void()>> callsOfAPlayFrame() {
    startHeldRightGame();
    FrameLoop loop;
    loop.step();
    recording::forgetCalls();
    loop.step();
    std::vector<std::function<void()>> calls;
    for (const recording::Call& call : recording::calls()) {
        const auto arg = [&](std::size_t i) { return static_cast<int>(call.args[i].number); };
        if (call.name == "processMessages") {
            calls.push_back([] { kit::processMessages(); });
        } else if (call.name == "readKeyboard") {
            calls.push_back([] {
                std::uint8_t keys[kit::KeyCount];
                kit::readKeyboard(keys);
            });
        } else if (call.name == "nowMs") {
            calls.push_back([] { kit::nowMs(); });
        } else if (call.name == "drawPicture") {
            calls.push_back([x = arg(0), y = arg(1), picture = arg(2)] {
                kit::drawPicture(x, y, picture, true);
            });
        } else if (call.name == "drawText") {
            calls.push_back([x = arg(0), y = arg(1), font = arg(3), value = arg(5)] {
                kit::drawText(x, y, 0, font, "%d", value);
            });
        } else if (call.name == "presentFrame") {
            calls.push_back([] { kit::presentFrame(); });
        } else if (call.name == "clearFrame") {
            calls.push_back([] { kit::clearFrame(); });
        } else {
            std::cerr << "a play frame called " << call.name << ", which the peer does not make\n";
        }
    }
    recording::forgetCalls();
    return calls;
}

void kitCallsAlone(benchmark::State& state) {
    const std::vector<std::function<void()>> calls = callsOfAPlayFrame();
    for (auto _ : state) {
        for (const std::function<void()>& call : calls) {
            call();
        }
        recording::forgetCalls();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(playFrame);
BENCHMARK(playFrameRecorded);
BENCHMARK(kitCallsAlone);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double frame = reporter.times("playFrame").cpu;
    const double peer = reporter.times("kitCallsAlone").cpu;
    if (frame > 0 && peer > 0) {
        std::cout
            << "\nCPU time\nPlay frames per second on the recording kit (aim: 1,000,000 or more): "
            << static_cast<long long>(1 / frame) << '\n'
            << "Time of a play frame / time of its kit calls alone: " << frame / peer << '\n';
    }
    const double recorded = reporter.times("playFrameRecorded").cpu;
    if (frame > 0 && recorded > 0) {
        std::cout << "Time of a play frame recorded for a replay / not recorded: "
                  << recorded / frame << '\n';
    }
    return 0;
}
