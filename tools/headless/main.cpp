// lilyhop-headless: the whole game on the recording kit, driven frame by frame by
// instructions on standard input, printing each frame as one JSON line. It runs the game's
// own start-up and frame pass in the current folder, so result.txt is read and written
// there (or, after a result instruction, in a folder of its own).
#include "json.h"

#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "loop/loop.h"
#include "replay/replay.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace headless {

namespace {

using namespace replay;

constexpr char usage[] =
    "usage: lilyhop-headless [--seed N] [--record FILE] < instructions\n"
    "Runs the game on the recording kit; see docs/runner-and-replays.md for the instructions.\n"
    "--record FILE: writes a replay of each game played to FILE, the last one kept.\n";

// The replays of the games the runner plays, recorded as the game records its own: the
// recorder sees each answer the script gave, and names the script's session.
class Recording final : public kit::AnswerFilter {
  public:
    Recording(Interpreter& script, std::filesystem::path toFile)
        : interpreter(script), file(std::move(toFile)) {}

    void keyboard(std::uint8_t keys[kit::KeyCount]) override {
        interpreter.keyboard(keys);
        recorder.keyboard(keys);
    }
    std::int32_t clock(std::int32_t ms) override { return recorder.clock(interpreter.clock(ms)); }
    int random(int n, int value) override {
        return recorder.random(n, interpreter.random(n, value));
    }
    bool mayOpenUrl() override { return false; }

    void setSession(std::string id) { recorder.setSession(std::move(id)); }

    // After play and after each step: what the recorder makes of the pass.
    void passDone() {
        if (std::optional<Recorder::Game> game = recorder.stepDone()) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << game->replay;
            if (!out.flush()) {
                throw BadInstruction{"the replay cannot be written to " + file.string()};
            }
        }
    }

  private:
    Interpreter& interpreter;
    Recorder recorder;
    std::filesystem::path file;
};

// What the runner does where it differs from the game's --replay: it starts the game afresh
// whenever asked, closes its window on request, and prints each step.
class Runner final : public Host {
  public:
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
        if (recording != nullptr) {
            recording->passDone();
        }
    }

    bool step() override {
        if (!loop.step()) {
            return false;
        }
        ++frame;
        printFrame();
        if (recording != nullptr) {
            recording->passDone();
        }
        return true;
    }

    void record(Recording& games) { recording = &games; }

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
    Recording* recording = nullptr;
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
    std::optional<std::filesystem::path> recordTo;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if ((option != "--seed" && option != "--record") || i + 1 == argc) {
            std::fputs(usage, stderr);
            return 2;
        }
        if (option == "--record") {
            // Absolute, since a result instruction moves the run to a folder of its own.
            std::error_code error;
            recordTo = std::filesystem::absolute(argv[++i], error);
            if (error) {
                return fail(std::string("--record: ") + argv[i] + ": " + error.message());
            }
            continue;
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
        std::optional<Recording> recording;
        if (recordTo) {
            recording.emplace(interpreter, *recordTo);
            runner.record(*recording);
            kit::setAnswerFilter(&*recording);
        } else {
            kit::setAnswerFilter(&interpreter);
        }
        LineReader reader(std::cin);
        while (const std::optional<Line> line = reader.next()) {
            if (const auto* session = std::get_if<SetSession>(&line->instruction);
                session != nullptr && recording) {
                recording->setSession(session->id);
            }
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
