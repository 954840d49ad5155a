// The headless runner: its instructions, its JSON lines, its exit codes.
#include "run_program.h"
#include "tests/archive/test_files.h"
#include "tests/support/session_tokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

// Drives the headless runner as a separate process and judges it by its exit code, its lines of
// standard output and its standard error. A test passes a script to run, which hands it over
// through a file in the test's folder and gives back a RunnerResult. Runs of one test share that
// folder, so a test can put a result.txt there beforehand or read a recorded replay afterwards.
// Scripted random values or a fixed seed make the board predictable, which is what lets tests
// compare whole JSON lines. Exit code 0 is a finished script, 2 an instruction or input that is
// refused, 3 a script that disagrees with the game.
struct RunnerResult {
    // The same value runProgram gives for a program that did not run or did not end by itself, so
    // an unfilled result cannot pass for success.
    int exitCode = -1;
    std::vector<std::string> lines; // standard output
    std::string errors;             // standard error
};

// Googletest builds a new fixture object for each test, so temp is shared by the runs inside one
// test but not between tests. A second run overwrites instructions, and its output and errors take
// the place of the first run's; copy what is needed into the result before running again.
class HeadlessTest : public ::testing::Test {
  protected:
    // Runs the runner in the test's folder with the instructions on standard input.
    RunnerResult run(const std::string& instructions, const std::string& options = "") {
        // Has to come before the run, since runProgram opens this file as the program's standard
        // input.
        archive_test::writeFile(temp.path / "instructions", instructions);
        RunnerResult result;
        result.exitCode = runProgram(LILYHOP_HEADLESS, options, temp.path);
        std::istringstream output(text("output"));
        // getline drops the newline and also accepts a last line without one. Empty output gives
        // no lines at all, which is what the IsEmpty checks on lines rely on.
        for (std::string line; std::getline(output, line);) {
            result.lines.push_back(line);
        }
        // Kept as one string, newlines included, because tests compare the complete message.
        result.errors = text("errors");
        return result;
    }

    // Reads a file of the test's folder whole, as bytes, so nothing is translated and a NUL would
    // not cut the text short.
    std::string text(const char* name) {
        const std::vector<std::uint8_t> bytes = archive_test::readFile(temp.path / name);
        return {bytes.begin(), bytes.end()};
    }

    archive_test::TempDir temp;
};

// The scatter of a game: nine lily pads, all on (1, 1).
const std::string quietScatter = "random 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
// One lily pad on (1, 2), the others on (1, 1).
const std::string padRightOfTheKaeru = "random 0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";

// The play instruction comes before print calls, so its line still has the default form; the line
// under test is the second. Pictures appear by file name and tiles by file name and index, as in
// image/kaeru.png#1. Cells are 64 pixels wide with row 1 at the top: the pad on (1, 1) is drawn at
// 64,0 and the kaeru on (0, 2) at 0,64.
TEST_F(HeadlessTest, AFramePrintsItsCallsWithHandlesByWhatTheyHold) {
    const RunnerResult result = run(quietScatter + "play\nprint calls\nframes 1\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_THAT(result.lines, SizeIs(2));
    EXPECT_EQ(
        result.lines[1],
        R"({"frame":1,"calls":[["processMessages"],["readKeyboard"],["clearFrame"],["nowMs"],)"
        R"(["drawPicture",0,-384,"image/river.png",true],["drawPicture",0,0,"image/river.png",true],)"
        R"(["drawPicture",0,0,"image/grass.png",true],["drawPicture",320,64,"image/masu.png#0",true],)"
        R"(["drawPicture",64,0,"image/hasu.png",true],["drawPicture",0,64,"image/kaeru.png#1",true],)"
        R"(["drawPicture",0,64,"image/choose.png",true],["drawPicture",0,0,"image/ui.png",true],)"
        R"(["drawText",100,432,0,"MS ゴシック/32","%d",60],["drawText",372,400,0,"MS ゴシック/32","%d",0],)"
        R"(["drawText",372,432,0,"MS ゴシック/32","%d",0],["presentFrame"]]})");
}

// Values are drawn in pairs, column then row, and a cell is the value plus one. The first pair 4,1
// therefore falls on (5, 2), the masu's own cell, and the board shows no pad there; the other
// eight pairs fall on (1, 1), the 1 in the second row. The script offers 20 values and the game
// draws 18, so leftover values are no error.
TEST_F(HeadlessTest, PlayPrintsTheStateAfterItAndItsCallsAsFrameZero) {
    // The best score in the expected state, 4500, comes from this file, so it must exist before
    // the run.
    archive_test::writeFile(temp.path / "result.txt", "4500");
    const RunnerResult result = run("now 1000\nrandom 4,1\n" + quietScatter + "play\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_THAT(result.lines, SizeIs(1));
    EXPECT_EQ(
        result.lines[0],
        R"({"frame":0,"scene":3,"titleCursor":0,"resultCursor":0,"play":{"board":["2000000002",)"
        R"("2100000002","2000000002","2000000002","2000000002","2000000002","2000000002",)"
        R"("2000000002"],"masu":{"cell":[5,2],"target":[5,2],"bankPixel":[0,0],"progress":0,)"
        R"("frame":0,"longJump":false},"kaeru":{"cell":[0,2],"target":[0,2],"bankPixel":[0,0],)"
        R"("progress":0,"frame":1,"longJump":false},"kaeruSelected":true,"scrollFraction":0,)"
        R"("riverPhase":0,"score":0,"bestScore":4500,"startTime":1000,"elapsedMs":0},"calls":[)"
        R"(["readKeyboard"],["loadPicture","image/grass.png",false],)"
        R"(["loadPicture","image/river.png",false],["loadPicture","image/ui.png",false],)"
        R"(["createFont","MS ゴシック",32,2,-1,-1,-1,false,-1],)"
        R"(["loadTiles","image/masu.png",4,4,1,64,64,false],)"
        R"(["loadTiles","image/kaeru.png",8,4,2,64,64,false],)"
        R"(["loadPicture","image/hasu.png",false],["loadPicture","image/choose.png",false],)"
        R"(["loadStreamedSound","sound/game_bgm.mp3"],["loadSound","sound/jump.mp3",3,-1],)"
        R"(["loadSound","sound/item.mp3",3,-1],["random",7,4],["random",5,1],["random",7,0],)"
        R"(["random",5,0],["random",7,0],["random",5,0],["random",7,0],["random",5,0],)"
        R"(["random",7,0],["random",5,0],["random",7,0],["random",5,0],["random",7,0],)"
        R"(["random",5,0],["random",7,0],["random",5,0],["random",7,0],["random",5,0],)"
        R"(["nowMs"],["playSound","sound/game_bgm.mp3",3,true]]})");
}

// Keys, clock and print mode hold from their instruction on; doubles print in their
// shortest form.
TEST_F(HeadlessTest, KeysClockAndPrintModeHoldUntilChanged) {
    // Four lines come out: one for play, two for the first frames and one for the last. The 16
    // passes under print none still run and still move the clock. The script also has a trailing
    // comment and an empty line, both of which the runner must skip.
    const RunnerResult result = run(padRightOfTheKaeru + "now 500\n"
                                                         "tick 17   # after each pass\n"
                                                         "\n"
                                                         "play\n"
                                                         "print state\n"
                                                         "keys 205\n"
                                                         "frames 2\n"
                                                         "print none\n"
                                                         "frames 16\n"
                                                         "print state\n"
                                                         "keys -\n"
                                                         "frames 1\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_THAT(result.lines, SizeIs(4));
    EXPECT_THAT(result.lines[1], StartsWith(R"({"frame":1,"scene":3,)"));
    // The first value pair 0,1 puts a pad on (1, 2), right of the kaeru's start on (0, 2), so key
    // 205 gives it a cell to jump to.
    EXPECT_THAT(result.lines[1], HasSubstr(R"("kaeru":{"cell":[0,2],"target":[1,2],)"));
    EXPECT_THAT(result.lines[1], HasSubstr(R"("scrollFraction":0.005,)"));
    EXPECT_THAT(result.lines[1], HasSubstr(R"("startTime":500,"elapsedMs":0})"));
    EXPECT_THAT(result.lines[2], HasSubstr(R"("progress":0.06,)"));
    EXPECT_THAT(result.lines[2], HasSubstr(R"("elapsedMs":17})"));
    // Frame 19: landed in 18, the pause counting down.
    EXPECT_THAT(result.lines[3], StartsWith(R"({"frame":19,)"));
    EXPECT_THAT(result.lines[3],
                HasSubstr(R"("kaeru":{"cell":[1,2],"target":[1,2],"bankPixel":[0,64],)"
                          R"("progress":0.5,"frame":3,"longJump":false})"));
    // Frame 1 sees the clock before any tick, so frame n shows n - 1 ticks: 18 * 17 = 306.
    EXPECT_THAT(result.lines[3], HasSubstr(R"("elapsedMs":306})"));
    EXPECT_THAT(result.lines[3], Not(HasSubstr("calls")));
}

// No random instruction is given, so every draw of the scatter has to come from the seed.
TEST_F(HeadlessTest, WithTheScriptedValuesUsedUpTheSeededGeneratorAnswers) {
    const RunnerResult result = run("print calls\nplay\n", "--seed 7");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_THAT(result.lines, SizeIs(1));
    // The standard fixes the output sequence of mt19937 for a given seed, so the test can work out
    // the runner's draws independently.
    std::mt19937 generator(7);
    std::string draws;
    for (int pad = 0; pad < 9; ++pad) {
        // random(7) includes its upper end and so has eight outcomes, hence % 8, and random(5)
        // likewise % 6. Column and row are taken in separate statements because their order
        // decides which generator output each one gets.
        draws += "[\"random\",7," + std::to_string(generator() % 8) + "],";
        draws += "[\"random\",5," + std::to_string(generator() % 6) + "],";
    }
    EXPECT_THAT(result.lines[0], HasSubstr(draws));
}

// The scatter is given before start but is not drawn until key 44 begins the game, so scripted
// values must survive the start-up and the title.
TEST_F(HeadlessTest, StartRunsTheProgramsStartUpAndAGameFromTheTitle) {
    const RunnerResult result = run(quietScatter + "start\nkeys 44\nprint state\nframes 2\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_THAT(result.lines, SizeIs(3));
    EXPECT_THAT(result.lines[0],
                HasSubstr(R"(["setWindowCaption","Lilyhop"],)"
                          R"(["setWindowResizable",true,true],["setArchiveExtension","data"],)"));
    // The closing brackets are part of the match, so the title music has to be the last call of
    // the start-up.
    EXPECT_THAT(result.lines[0], HasSubstr(R"(["playSound","sound/title_bgm.mp3",3,false]]})"));
    EXPECT_THAT(result.lines[1], StartsWith(R"({"frame":1,"scene":3,)"));
    EXPECT_THAT(result.lines[2], StartsWith(R"({"frame":2,"scene":3,)"));
}

// A start after a whole game finds the game as a new process does: every field of the
// state, and every asset loaded again, as the first start's state and calls show them.
TEST_F(HeadlessTest, AStartAfterAGameShowsWhatAFreshProcessShows) {
    // Run in the default print mode, which has to match the print all set before the second
    // script's last start.
    const RunnerResult fresh = run("start\n");
    ASSERT_EQ(fresh.exitCode, 0) << fresh.errors;
    ASSERT_THAT(fresh.lines, SizeIs(1));
    // Into the river, to the end of the game, the result's cursor moved down.
    const RunnerResult again =
        run("tick 17\nprint none\nstart\nkeys 28\nframes 1\nkeys -\nframes 1\nkeys 205\n"
            "frames 30\nkeys -\nframes 3600\nkeys 208\nframes 1\nexpect scene 2\n"
            "expect resultCursor 1\nprint all\nstart\n");
    // A failed expect in the script would give exit code 3 here, so this also proves that the
    // first game reached scene 2 with the cursor on 1. Without that, the second start would have
    // nothing to reset and the comparison would mean little.
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    // With print none in force until just before the last start, that start's line is the only
    // one.
    ASSERT_THAT(again.lines, SizeIs(1));
    EXPECT_EQ(again.lines[0], fresh.lines[0]);
}

// linesPrinted counts the line of start as well as those of the frames.
struct EndCase {
    const char* what;
    std::string instructions;
    int linesPrinted;
};

TEST_F(HeadlessTest, EscapeOrAClosedWindowEndsTheRunWithExitZero) {
    // Escape: start prints one line and the first pass, whose snapshot has the key, another; the
    // second pass ends the run without a line, and the later frames 1 adds nothing, so 2. Closed
    // window: start and two frames make 3, and the three frames asked for after close print none.
    // End of input: the same 3, with no instruction needed to stop.
    const EndCase cases[] = {
        {"Escape, seen in the pass after the one whose snapshot has it",
         "start\nprint calls\nkeys 1\nframes 5\nframes 1\n", 2},
        {"the window closed", "start\nframes 2\nclose\nframes 3\n", 3},
        {"the end of the input", "start\nframes 2\n", 3},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunnerResult result = run(c.instructions);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_THAT(result.lines, SizeIs(c.linesPrinted));
        EXPECT_THAT(result.errors, IsEmpty());
    }
}

// The message leaves out the program's name, which the tests put in front before comparing.
struct ErrorCase {
    const char* instructions;
    const char* message;
    int exitCode = 2; // 3: the script does not agree with the game
};

TEST_F(HeadlessTest, ABadInstructionIsAnErrorNamingItsLine) {
    const ErrorCase cases[] = {
        {"jump 3\n", "line 1: no instruction \"jump\"\n"},
        {"# fine\nkeys 205,256\n", "line 2: \"256\" is not a number from 0 to 255\n"},
        {"keys 205,,44\n", "line 1: \"\" is not a number from 0 to 255\n"},
        {"frames\n", "line 1: \"\" is not a number from 0 to 9223372036854775807\n"},
        {"frames -1\n", "line 1: \"-1\" is not a number from 0 to 9223372036854775807\n"},
        {"now 12x\n", "line 1: \"12x\" is not a number from -2147483648 to 2147483647\n"},
        {"play now\n", "line 1: play takes nothing after it\n"},
        {"print some\n", "line 1: print takes none, state, calls or all\n"},
        {"random 1,8\nplay\n", "line 1: random value 8 drawn as random(5), which gives 0 to 5\n",
         3},
        {"riverPhase 6\n", "line 1: \"6\" is not a number from 0 to 5\n"},
        {"expect scene\n", "line 1: expect takes a field and its value\n"},
        {"result 1000000000\n",
         "line 1: \"1000000000\" is not a number from -99999999 to 999999999\n"},
        {"format 2\n", "line 1: it is a replay of format 2, and this game reads format 1\n"},
        {"ticks 17,x\n", "line 1: \"x\" is not a number from -2147483648 to 2147483647\n"},
        {"session a b\n",
         "line 1: session takes a board's session token, 1.ID.CREATED.SIGNATURE\n"},
        {"session\n", "line 1: session takes a board's session token, 1.ID.CREATED.SIGNATURE\n"},
        {"jumpjumpjumpjumpjumpjumpjumpjump\n",
         "line 1: no instruction \"jumpjumpjumpjumpjumpjump...\"\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.instructions);
        const RunnerResult result = run(c.instructions);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // Equality, not a substring: one message and nothing else may reach standard error.
        EXPECT_EQ(result.errors, std::string("lilyhop-headless: ") + c.message);
    }
}

// No input is read without end: not an endless line, not /dev/zero, not a file of any size.
TEST_F(HeadlessTest, InputPastItsLimitsIsRefusedWhereItGoesPastThem) {
    // Here the instructions member is just a label for the trace. The scripts themselves are in
    // inputs, matched by index, so both arrays must keep the same order and length.
    const ErrorCase cases[] = {
        {"an endless line", "line 2: it is longer than 4096 bytes\n"},
        {"zero bytes", "line 1: it is longer than 4096 bytes\n"},
        {"17 MiB of comments", "line 8388609: the input is longer than 16 MiB\n"},
    };
    // The play line puts the overlong line second, which shows that the count goes on past
    // instructions that were accepted. The NUL bytes contain no newline, so they are one overlong
    // first line.
    const std::string inputs[] = {"play\n" + std::string(100'000, 'x') + "\n",
                                  std::string(100'000, '\0'), [] {
                                      std::string comments;
                                      for (int i = 0; i < 17 * 512 * 1024; ++i) {
                                          comments += "#\n";
                                      }
                                      return comments;
                                  }()};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].instructions);
        const RunnerResult result = run(inputs[i]);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.errors, std::string("lilyhop-headless: ") + cases[i].message);
    }
}

// --record: the game the runner plays, from the title's confirm to its result, as the game
// records it, naming the script's session and drawing from the seed; the replay runs through
// the runner again to its last check, and an edit of it does not.
TEST_F(HeadlessTest, RecordWritesTheGamePlayedAsAReplayThatRunsAgain) {
    std::string game = "print none\nsession " + token_test::formOfTheBoard +
                       "\nstart\ntick 17\nkeys 28\nframes 1\n";
    std::mt19937 generator(3);
    // 370 stretches of 10 passes at 17 ms make 62.9 seconds of game clock, enough for the game to
    // reach its result, which the replay's expect scene 2 confirms. The fixed seed keeps the
    // choice of keys the same on every run.
    for (int step = 0; step < 3700; step += 10) {
        game += generator() % 2 == 0 ? "keys 205\nframes 10\n" : "keys 200\nframes 10\n";
    }
    // The replay's name is relative, so it lands in the test's folder, where text can read it.
    RunnerResult result = run(game, "--seed 42 --record game.replay");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_THAT(result.lines, IsEmpty());
    const std::string replay = text("game.replay");
    EXPECT_THAT(replay,
                HasSubstr("\nformat 1\nsession " + token_test::formOfTheBoard + "\nresult 0\n"));
    EXPECT_THAT(replay, HasSubstr("\nexpect scene 2\n"));
    // A second generator with the runner's seed foretells the first pad's column and row, which
    // must open the replay's random line.
    std::mt19937 seeded(42);
    const auto first = seeded() % 8;
    const auto second = seeded() % 6;
    EXPECT_THAT(replay, HasSubstr("\nrandom " + std::to_string(first) + "," +
                                  std::to_string(second) + ","));

    // No seed is passed this time: the replay has to bring its own random values, and its own
    // print none, since no lines may appear.
    result = run(replay);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_THAT(result.lines, IsEmpty());
    const std::size_t elapsed = replay.find("expect play.elapsedMs ");
    // Without this check a missing field would make substr return the whole replay, and the edit
    // below would no longer replace anything.
    ASSERT_NE(elapsed, std::string::npos);
    // Everything before the check stays as recorded, so the game plays out the same and the wrong
    // elapsed time is the first disagreement.
    result = run(replay.substr(0, elapsed) + "expect play.elapsedMs 1\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_THAT(result.errors, HasSubstr("play.elapsedMs is"));
}

// After each step the clock moves by the next of the ticks given, then by tick again.
TEST_F(HeadlessTest, TicksMoveTheClockStepByStepBeforeTickTakesOver) {
    const RunnerResult result =
        run("now 1000\ntick 17\nticks 5,-3\n" + quietScatter + "play\nprint state\nframes 4\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_THAT(result.lines, SizeIs(5));
    // A pass sees the clock before its own tick. From 1000 the four passes see 1000, 1005, 1002
    // and 1019: the ticks 5 and -3 are used up, then 17 applies. A negative tick moves the clock
    // back, and the elapsed time follows it.
    const char* elapsed[] = {"\"elapsedMs\":0", "\"elapsedMs\":5", "\"elapsedMs\":2",
                             "\"elapsedMs\":19"};
    for (int step = 0; step < 4; ++step) {
        EXPECT_THAT(result.lines[step + 1], HasSubstr(elapsed[step])) << "step " << step + 1;
    }
}

// Here errors is the complete standard error, program name included, and empty for a check that
// holds.
struct ExpectCase {
    const char* check;
    int exitCode;
    const char* errors;
};

// The state after the last pass, field by field, as the line shows it; the river and the
// best score a game takes over set before it starts.
TEST_F(HeadlessTest, ExpectChecksAFieldOfTheStateAfterTheLastPass) {
    // Differs from the script's result 4000, so the best score shows which of the two the game
    // took, and the last check shows that the file was left alone.
    archive_test::writeFile(temp.path / "result.txt", "700");
    // One pass adds 0.005 to the scroll, so 0.25 becomes 0.255. A field the state does not have
    // counts as disagreement with the game, exit code 3, not as a malformed instruction.
    const ExpectCase cases[] = {
        {"expect scene 3", 0, ""},
        {"expect play.kaeru.cell [0,2]", 0, ""},
        {"expect play.bestScore 4000", 0, ""},
        {"expect play.riverPhase 5", 0, ""},
        {"expect play.scrollFraction 0.255", 0, ""},
        {"expect play.board [\"2000000002\",\"2100000002\",\"2000000002\",\"2000000002\","
         "\"2000000002\",\"2000000002\",\"2000000002\",\"2000000002\"]",
         0, ""},
        {"expect play.score 4000", 3, "lilyhop-headless: line 7: play.score is 0, not 4000\n"},
        {"expect play.kaeru.cell [1,2]", 3,
         "lilyhop-headless: line 7: play.kaeru.cell is [0,2], not [1,2]\n"},
        {"expect play.kaeru.x 1", 3,
         "lilyhop-headless: line 7: the state has no field play.kaeru.x\n"},
    };
    for (const ExpectCase& c : cases) {
        SCOPED_TRACE(c.check);
        const RunnerResult result = run("result 4000\nriverPhase 5\nscrollFraction 0.25\n" +
                                            quietScatter + "play\nframes 1\n" + c.check + "\n",
                                        "");
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errors, c.errors);
        // Play and the one frame have printed before the check runs, so a failing check still
        // leaves both lines.
        EXPECT_THAT(result.lines, SizeIs(2));
        EXPECT_EQ(text("result.txt"), "700") << "the runner wrote the folder's result.txt";
    }
}

} // namespace
