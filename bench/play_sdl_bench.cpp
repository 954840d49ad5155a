// A play frame drawn by the SDL kit's software renderer on SDL's offscreen driver, against
// the 16.7 ms of a display refresh and against an empty frame (the peer). Both read the
// back buffer back, which makes the renderer carry out the frame's drawing. The game's
// pictures are used when the build has made them (build/game); without them the handles
// are -1 and only the text is drawn. After the usual table the run prints the comparison.
#include "app/app.h"
#include "app/assets.h"
#include "bench/timing_reporter.h"
#include "kit/sdl/test_hooks.h"
#include "play/play.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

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
    for (kit::Handle handle : {grassImage, riverImage, uiImage, hasuImage, chooseImage,
                               masuTiles[0], kaeruTiles[0], gameFont}) {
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
    TimingReporter reporter(TimingReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double frame = reporter.seconds("playFrame/real_time");
    const double peer = reporter.seconds("emptyFrame/real_time");
    std::cout << "\nPictures and font of play loaded from " << LILYHOP_GAME_DIR << ": "
              << loadedPictures() << " of 8\n";
    if (frame > 0 && peer > 0) {
        std::cout << "A play frame, in ms: " << frame * 1000 << "; an empty frame: " << peer * 1000
                  << "; the play frame's drawing: " << (frame - peer) * 1000 << '\n'
                  << "A play frame / a display refresh of 16.7 ms (aim: 0.125 or less): "
                  << frame / displayRefreshSeconds << '\n';
    }
    kit::end();
    return 0;
}
