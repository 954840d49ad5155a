// Replays: a game recorded at the kit's boundary and run again through the headless runner,
// and the replay files the game keeps beside result.txt.
#include "game_test.h"

#include "app/replays.h"
#include "replay/replay.h"
#include "tests/archive/test_files.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

class ReplayTest : public GameTest {
  protected:
    std::string text(const fs::path& path) const {
        const std::vector<std::uint8_t> bytes = archive_test::readFile(path);
        return {bytes.begin(), bytes.end()};
    }

    // Runs the runner in the test's folder on the file; its exit code, its standard error.
    std::pair<int, std::string> runRunner(const std::string& replayText) {
        archive_test::writeFile(temp.path / "game.replay", replayText);
        const int status = std::system(LILYHOP_HEADLESS " < game.replay > output 2> errors");
        EXPECT_EQ(text(temp.path / "output"), "");
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(temp.path / "errors")};
    }

    archive_test::TempDir temp;
    archive_test::CurrentDirectory inTemp{temp.path};
};

// A game played from the title with keys that change every few frames and a clock that
// moves 16 or 17 ms a frame, as on a 60 Hz display, the second game of a run (the river
// goes on from the first), and recorded; the replay it gives.
std::string recordedGame() {
    std::mt19937 generator(11);
    constexpr int keyChoices[][2] = {{0, 0},    {0xC8, 0},    {0xD0, 0}, {0xCB, 0},
                                     {0xCD, 0}, {0xC8, 0xCD}, {0x2C, 0}, {0x39, 0}};
    recording::script.keys[1] = {returnKey};
    for (int frame = 2; frame < 4000;) {
        const auto& choice = keyChoices[generator() % std::size(keyChoices)];
        recording::script.keys[frame] = {};
        for (int code : choice) {
            if (code != 0) {
                recording::script.keys[frame].push_back(code);
            }
        }
        frame += 1 + static_cast<int>(generator() % 20);
    }
    std::int32_t now = 123456;
    for (int frame = 1; frame < 4000; ++frame) {
        recording::script.clock[frame] = now;
        now += frame % 3 == 0 ? 16 : 17;
    }
    recording::script.randomWhenEmpty = [&generator](int n) {
        return static_cast<int>(generator() % static_cast<unsigned>(n + 1));
    };
    recording::script.closeAtFrame = 5000;
    archive_test::writeFile(fs::current_path() / "result.txt", "2000");

    startUp();
    // What a game before it in the run leaves behind.
    riverPhase = 4;
    scrollFraction = 0.375;
    kaeru.bankPixel = {0, 128};
    kaeru.longJump = true;
    replay::Recorder recorder;
    kit::setAnswerFilter(&recorder);
    std::optional<replay::Recorder::Game> game;
    FrameLoop loop;
    while (!game && loop.step()) {
        game = recorder.stepDone();
    }
    kit::setAnswerFilter(nullptr);
    EXPECT_TRUE(game);
    return game ? game->replay : std::string();
}

TEST_F(ReplayTest, ARecordedGameRunsThroughTheRunnerToItsLastFrame) {
    const std::string replay = recordedGame();
    const std::int32_t finalScore = score;
    EXPECT_EQ(currentScene, SceneId::Result);
    EXPECT_THAT(replay, StartsWith("# Lilyhop "));
    EXPECT_THAT(replay, HasSubstr("\nresult 2000\nriverPhase 4\nscrollFraction 0.375\n"
                                  "kaeruBankPixel 0,128\nkaeruLongJump true\n"));
    EXPECT_THAT(replay, HasSubstr("\nexpect play.score " + std::to_string(finalScore) + "\n"));
    EXPECT_THAT(replay, HasSubstr("\nexpect scene 2\n"));
    EXPECT_LT(replay.size(), 64U * 1024U);
    std::printf("replay of a game of %d ms: %zu bytes\n", elapsedMs, replay.size());

    const auto [exitCode, errors] = runRunner(replay);
    EXPECT_EQ(exitCode, 0) << errors;
    EXPECT_EQ(text(temp.path / "result.txt"), "2000") << "the runner touched result.txt";
}

struct Damage {
    const char* what;
    std::function<std::string(std::string)> edit;
    int exitCode;
    std::string message;
};

TEST_F(ReplayTest, AnEditedOrCutReplayTellsWhereItStopsAgreeing) {
    const std::string replay = recordedGame();
    const std::string scoreLine = "expect play.score " + std::to_string(score) + "\n";
    const Damage damages[] = {
        {"a score raised",
         [&](std::string t) {
             return t.replace(t.find(scoreLine), scoreLine.size(), "expect play.score 98000\n");
         },
         3, "is " + std::to_string(score) + ", not 98000\n"},
        {"the best score at the start edited",
         [](std::string t) { return t.replace(t.find("\nresult 2000\n"), 13, "\nresult 3000\n"); },
         3, "play.bestScore is 3000, not 2000\n"},
        {"cut in the middle of a check",
         [](std::string t) { return t.substr(0, t.find("expect play.board") + 25); }, 3,
         "play.board is [\""},
        {"a line damaged", [](std::string t) { return t.replace(t.find("frames "), 7, "framse "); },
         2, ": no instruction \"framse\"\n"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const auto [exitCode, errors] = runRunner(damage.edit(replay));
        EXPECT_EQ(exitCode, damage.exitCode);
        EXPECT_THAT(errors, StartsWith("lilyhop-headless: line "));
        EXPECT_THAT(errors, HasSubstr(damage.message));
    }
}

struct Files {
    const char* what;
    const char* storedBest;
    std::vector<const char*> blocked; // files whose replacement fails
    const char* resultAfter;
    bool lastWritten;
    bool bestWritten;
};

// A game that starts in frame 1 and ends in frame 3 with a score of 0; the run ends in
// frame 5 on the result screen.
TEST_F(ReplayTest, BestReplayFollowsResultTxtAndAFailedWriteCostsOnlyTheReplay) {
    const Files cases[] = {
        {"the best beaten", "-1", {}, "0", true, true},
        {"the best not beaten", "5000", {}, "5000", true, false},
        {"result.txt not replaced", "-1", {"result.txt"}, "-1", true, false},
        {"no replay written", "-1", {"last.replay", "best.replay"}, "0", false, false},
    };
    for (const Files& c : cases) {
        SCOPED_TRACE(c.what);
        recording::reset();
        resetGame();
        for (const char* name : {"last.replay", "best.replay"}) {
            archive_test::writeFile(fs::current_path() / name, "old");
        }
        archive_test::writeFile(fs::current_path() / "result.txt", c.storedBest);
        for (const char* name : c.blocked) {
            fs::create_directory(std::string(name) + "." + std::to_string(::getpid()) + ".new");
        }
        recording::script.keys = {{1, {returnKey}}, {2, {}}};
        recording::script.clock = {{3, 60001}};
        recording::script.closeAtFrame = 5;

        EXPECT_EQ(runGame(), 0);
        EXPECT_EQ(text("result.txt"), c.resultAfter);
        const std::string last = text("last.replay");
        EXPECT_EQ(last != "old", c.lastWritten);
        EXPECT_EQ(text("best.replay") == last && last != "old", c.bestWritten);
        for (const char* name : c.blocked) {
            fs::remove(std::string(name) + "." + std::to_string(::getpid()) + ".new");
        }
    }
}

} // namespace
