// Replays: a game recorded at the kit's boundary and run again through the headless runner,
// and the replay files the game keeps beside result.txt.
#include "game_test.h"

#include "app/replays.h"
#include "replay/replay.h"
#include "tests/archive/test_files.h"
#include "tests/support/session_tokens.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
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

// The clock each step reads on a 60 Hz display: 16 or 17 ms a step.
std::int32_t sixtyHertz(int step) {
    return 123456 + step * 50 / 3;
}

// On a 144 Hz display a step falls due on the refresh at or after its time: 14 or 21 ms apart.
std::int32_t hundredFortyFourHertz(int step) {
    const int refresh = (step * 144 + 59) / 60;
    return 123456 + refresh * 1000 / 144;
}

// A game played from the title with keys that change every few steps and the clock of a
// display, the second game of a run (the river goes on from the first), and recorded; the
// replay it gives.
std::string recordedGame(std::int32_t (*clockAt)(int step) = sixtyHertz) {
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
    for (int frame = 1; frame < 4000; ++frame) {
        recording::script.clock[frame] = clockAt(frame);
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

// A replay names exactly the sessions a board makes: any other text is refused as it is read.
TEST(SessionLineTest, TakesExactlyTheTokensOfTheBoardsForm) {
    for (const token_test::TokenCase& c : token_test::tokenCases(token_test::formOfTheBoard)) {
        SCOPED_TRACE(c.what);
        const std::string line = "session " + c.token;
        if (c.valid) {
            const std::optional<replay::Instruction> read = replay::readInstruction(line);
            ASSERT_TRUE(read && std::holds_alternative<replay::SetSession>(*read));
            EXPECT_EQ(std::get<replay::SetSession>(*read).id, c.token);
        } else {
            EXPECT_THROW(replay::readInstruction(line), replay::BadInstruction);
        }
    }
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

TEST_F(ReplayTest, AGameOnAFasterDisplayIsRecordedAsSmallAndRunsThroughTheRunner) {
    const std::string replay = recordedGame(hundredFortyFourHertz);
    EXPECT_THAT(replay, HasSubstr("\nticks "));
    EXPECT_LT(replay.size(), 64U * 1024U);
    std::printf("replay of a game on a 144 Hz display: %zu bytes\n", replay.size());
    const auto [exitCode, errors] = runRunner(replay);
    EXPECT_EQ(exitCode, 0) << errors;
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
        resetForTest();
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

// The game reads a replay whole before it plays it, and refuses at once, with exit 2, one
// that no game could have made.
TEST_F(ReplayTest, AReplayPastTheLimitsOfAGameIsRefusedBeforeItPlays) {
    std::string millionFrames = "format 1\nplay\n";
    for (int i = 0; i < 1'000'000; ++i) {
        millionFrames += "frames 1\n";
    }
    const struct {
        const char* what;
        std::string content;
        const char* message;
    } cases[] = {
        {"a million frames lines", millionFrames + "expect scene 2\n", "more than 4000 steps"},
        {"frames 1000000000000", "play\nframes 1000000000000\nexpect scene 2\n",
         "line 2: it runs more than 4000 steps"},
        {"cut short", "play\nframes 10\n", "it does not end with the checks of a game's end"},
        {"another format", "format 7\nplay\n", "line 1: it is a replay of format 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        archive_test::writeFile(temp.path / "game.replay", c.content);
        testing::internal::CaptureStderr();
        const ReplayArgument argument = readReplayFile(temp.path / "game.replay");
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
        EXPECT_EQ(argument.exitCode, std::optional<int>(2));
    }
    EXPECT_EQ(readReplayFile("/dev/zero").exitCode, std::optional<int>(2));
}

struct Ending {
    const char* what;
    std::function<void(std::string&)> edit;
    std::function<void()> arrange;
    int exitCode;
};

// Whatever a replay says and however it ends, the player's files stay byte for byte as they
// were, and the game is back in the player's folder.
TEST_F(ReplayTest, PlayingAReplayLeavesThePlayersFilesAsTheyWere) {
    const std::string recorded = recordedGame();
    const std::string scoreLine = "expect play.score " + std::to_string(score) + "\n";
    const Ending endings[] = {
        {"agreeing", [](std::string&) {}, [] {}, 0},
        {"beating the best score it starts with",
         [](std::string& t) { t.replace(t.find("\nresult 2000\n"), 13, "\nresult -5\n"); }, [] {},
         3},
        {"without a result line",
         [](std::string& t) { t.replace(t.find("\nresult 2000\n"), 13, "\n"); }, [] {}, 3},
        {"disagreeing",
         [&](std::string& t) {
             t.replace(t.find(scoreLine), scoreLine.size(), "expect play.score 98000\n");
         },
         [] {}, 3},
        {"Escape pressed midway", [](std::string&) {},
         [] {
             recording::script.keys = {{500, {escapeKey}}};
         },
         0},
        {"the window closed midway", [](std::string&) {},
         [] { recording::script.closeAtFrame = 500; }, 0},
    };
    const fs::path folder = fs::current_path();
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        resetForTest();
        const std::map<std::string, std::string> files = {
            {"result.txt", "-1"}, {"last.replay", "last"}, {"best.replay", "best"}};
        for (const auto& [name, content] : files) {
            archive_test::writeFile(folder / name, content);
        }
        std::string replay = recorded;
        ending.edit(replay);
        std::istringstream input(replay);
        const std::vector<replay::Line> lines = replay::readScript(input);
        recording::script.closeAtFrame = 5000;
        ending.arrange();
        // Escape after the replay has gone back to the title ends the game there.
        recording::script.keys.emplace(4000, std::vector<int>{escapeKey});

        EXPECT_EQ(runGame(lines), ending.exitCode);
        EXPECT_EQ(fs::current_path(), folder);
        EXPECT_EQ(bestOfRun, PlayState{}.bestOfRun) << "the replay's game counted as the player's";
        for (const auto& [name, content] : files) {
            EXPECT_EQ(text(folder / name), content) << name;
        }
    }
}

} // namespace
