// A play frame drawn by the SDL kit's software renderer on SDL's offscreen driver, against
// the 16.7 ms of a display refresh and against an empty frame (the peer). Both read the
// back buffer back, which makes the renderer carry out the frame's drawing. The game's
// pictures are used when the build has made them (build/game); without them the handles
// are -1 and only the text is drawn. After the usual table the run prints the comparison.
#include "app/app.h"
#include "bench/timing_reporter.h"
#include "game/game.h"
#include "kit/sdl/test_hooks.h"
#include "play/play.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <tuple>

namespace {

constexpr double displayRefreshSeconds = 1.0 / 60;

// The game started on the offscreen driver, in the folder the game runs from.
void startOffscreenGame() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::current_path(LILYHOP_GAME_DIR);
    startUp();
    startGame();
}

// Carries out the drawing queued so far.
void finishDrawing() {
    benchmark::DoNotOptimize(kit::sdl::readBackBuffer());
}

void playFrame(benchmark::State& state) {
    startOffscreenGame();
    for (auto _ : state) {
        startTime = kit::nowMs(); // never time up
        updatePlay();
        finishDrawing();
        kit::clearFrame();
        // The river brings the masu to the bottom every thousand frames or so.
        if (currentScene != SceneId::Play) {
            state.PauseTiming();
            startGame();
            state.ResumeTiming();
        }
    }
}

void emptyFrame(benchmark::State& state) {
    startOffscreenGame();
    for (auto _ : state) {
        finishDrawing();
        kit::clearFrame();
    }
}

BENCHMARK(playFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(emptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int loadedPictures() {
    int loaded = 0;
    for (kit::Handle handle :
         {assets.grassImage, assets.riverImage, assets.uiImage, assets.hasuImage,
          assets.chooseImage, assets.masuTiles[0], assets.kaeruTiles[0], assets.gameFont}) {
        loaded += handle != kit::NoHandle ? 1 : 0;
    }
    return loaded;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << "\nPictures and font of play loaded from " << LILYHOP_GAME_DIR << ": "
              << loadedPictures() << " of 8\n";
    const TimingReporter::Times frame = reporter.times("playFrame/real_time");
    const TimingReporter::Times peer = reporter.times("emptyFrame/real_time");
    // The CPU time is what the frame costs on a machine that runs nothing else; the real
    // time also holds whatever else the machine did meanwhile.
    for (const auto& [clock, frameSeconds, peerSeconds] :
         {std::tuple("CPU", frame.cpu, peer.cpu), std::tuple("Real", frame.real, peer.real)}) {
        if (frameSeconds > 0 && peerSeconds > 0) {
            std::cout << clock << " time of a play frame: " << frameSeconds * 1000
                      << " ms; of an empty frame: " << peerSeconds * 1000
                      << " ms; the play frame's drawing: " << (frameSeconds - peerSeconds) * 1000
                      << " ms\n  a play frame / a display refresh of 16.7 ms (aim: 0.125 or "
                         "less): "
                      << frameSeconds / displayRefreshSeconds << '\n';
        }
    }
    kit::end();
    return 0;
}
