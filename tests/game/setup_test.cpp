// The start of a game: the board, the pieces, the score, the clock and the music.
#include "tests/game/play_test.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>

using recording::line;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using SetupTest = PlayTest;

// One start of a game with scripted draws and the board it must give. The outer columns hold 2 and
// a lily pad is 1, while 0 is water.
struct ScatterCase {
    const char* what;
    // The draws are zero-based with both limits included, so pads fall in columns 1 to 8 and rows
    // 1 to 6. In the first case 7, 5 gives column 8, row 6: the 1 before the last 2 in the seventh
    // string.
    std::deque<int> randomValues; // column - 1, row - 1, nine times
    // One string per row from row 0, one character per column.
    std::vector<std::string> board;
};

// The masu starts on (5, 2), so a pad drawn there has to give way. In the third case 4, 1 comes
// twice and the other seven pairs are 0, 0, which leaves a single pad at (1, 1).
TEST_F(SetupTest, TheScatterDrawsColumnThenRowNineTimesAndTheMasuCellStaysWater) {
    const ScatterCase cases[] = {
        {"nine different cells, the corners of the river among them",
         {0, 0, 7, 5, 0, 5, 7, 0, 2, 2, 3, 3, 5, 1, 6, 4, 1, 2},
         {"2000000002", "2100000012", "2000001002", "2011000002", "2000100002", "2000000102",
          "2100000012", "2000000002"}},
        {"repeated draws give one lily pad",
         {2, 3, 2, 3, 2, 3, 6, 0, 6, 0, 0, 4, 0, 4, 0, 4, 0, 4},
         {"2000000002", "2000000102", "2000000002", "2000000002", "2001000002", "2100000002",
          "2000000002", "2000000002"}},
        {"a lily pad drawn on (5, 2) is taken away for the masu",
         {4, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {"2000000002", "2100000002", "2000000002", "2000000002", "2000000002", "2000000002",
          "2000000002", "2000000002"}},
        {"a lily pad drawn on (4, 2) beside it stays",
         {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {"2000000002", "2100000002", "2000100002", "2000000002", "2000000002", "2000000002",
          "2000000002", "2000000002"}},
    };
    for (const ScatterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded calls have to start empty for each case, as the check on random below
        // expects exactly one game's eighteen draws.
        SetUp();
        recording::script.randomValues = c.randomValues;
        startGame();
        EXPECT_THAT(boardRows(), ElementsAreArray(c.board));
        // No scripted value is left over; repeated cells use up a draw like any other, with no
        // redraw.
        EXPECT_TRUE(recording::script.randomValues.empty());
        std::vector<std::string> draws;
        for (int pad = 0; pad < 9; ++pad) {
            draws.insert(draws.end(), {"random(7)", "random(5)"});
        }
        EXPECT_THAT(recording::linesNamed({"random"}), ElementsAreArray(draws));
    }
}

// The values set beforehand differ from those a new game gives, so a field that startGame failed
// to set would show its old value.
TEST_F(SetupTest, ThePiecesScoreClockAndMusicStartAfresh) {
    archive_test::writeFile(temp.path / "result.txt", "6000");
    // startGame runs here outside the frame loop, so its clock reading belongs to frame 0.
    recording::script.clock = {{0, 123456}};
    // A game that went on a while: everything that a game sets is changed.
    kaeru = Piece{{3, 9}, {10, 4}, {576, 64}, 0.75, 7, true};
    masu = Piece{{2, 7}, {3, 6}, {}, 0.5, 3, false};
    kaeruSelected = false;
    score = 8000;
    // Higher than the file's 6000, so a best score left over from the last game would be noticed.
    bestScore = 9000;
    elapsedMs = 59000;
    scrollFraction = 0.375;
    riverPhase = 4;

    startGame();

    EXPECT_EQ(kaeru.cell, (Cell{0, 2}));
    EXPECT_EQ(kaeru.target, (Cell{0, 2}));
    EXPECT_EQ(kaeru.progress, 0);
    EXPECT_EQ(kaeru.tile, 1);
    // Every jump sets these before they are read.
    EXPECT_EQ(kaeru.bankPixel, (PixelPoint{576, 64}));
    EXPECT_TRUE(kaeru.longJump);
    EXPECT_EQ(masu.cell, (Cell{5, 2}));
    EXPECT_EQ(masu.target, (Cell{5, 2}));
    EXPECT_EQ(masu.progress, 0);
    EXPECT_EQ(masu.tile, 0);
    EXPECT_TRUE(kaeruSelected);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(bestScore, 6000);
    EXPECT_EQ(startTime, 123456);
    // The river goes on from the last game; the clock is taken in the first play frame.
    EXPECT_EQ(scrollFraction, 0.375);
    EXPECT_EQ(riverPhase, 4);
    EXPECT_EQ(elapsedMs, 59000);
    EXPECT_EQ(currentScene, SceneId::Play);
}

TEST_F(SetupTest, TheCallsComeInOrderAndASecondGameLoadsNothing) {
    startGame();
    // Taken from the first start: the second must play this same handle.
    const kit::Handle music = assets.gameMusic;
    recording::reset();

    startGame();

    std::vector<std::string> calls;
    for (int pad = 0; pad < 9; ++pad) {
        calls.insert(calls.end(), {"random(7)", "random(5)"});
    }
    // linesOf gives the whole of frame 0, so a load, or a clock reading before the last draw,
    // would fail the comparison.
    calls.insert(calls.end(), {"nowMs()", line("playSound", music, kit::PlayLoop, true)});
    EXPECT_THAT(recording::linesOf(0), ElementsAreArray(calls));
}

// A game starts with the greater of the file's best score and the best of the run, which
// the file may have lost or never got.
TEST_F(SetupTest, TheBestScoreIsTheFilesOrTheRunsWhicheverIsGreater) {
    // The lowest value, not 0, stands for no best of the run: with 0, the file's -5 would lose and
    // the best score would come out as 0.
    constexpr std::int32_t none = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* what;
        std::optional<std::string> file; // nothing: no file
        std::int32_t bestOfRun;
        std::int32_t bestScore;
    };
    const Case cases[] = {
        {"no file, no best of the run", std::nullopt, none, 0},
        {"a negative best in the file, no best of the run", "-5", none, -5},
        {"no file, a best of the run", std::nullopt, 4000, 4000},
        {"a file below the best of the run", "2000", 4000, 4000},
        {"a file above the best of the run", "6000", 4000, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp is not repeated in this loop, so the file of the case before would still be there.
        std::filesystem::remove(temp.path / "result.txt");
        if (c.file) {
            archive_test::writeFile(temp.path / "result.txt", *c.file);
        }
        bestOfRun = c.bestOfRun;
        startGame();
        EXPECT_EQ(bestScore, c.bestScore);
        // In the last case bestScore becomes 6000 while bestOfRun stays at 4000.
        EXPECT_EQ(bestOfRun, c.bestOfRun) << "only the end of a game raises it";
    }
}

// A leftover bestScore does not count as the best of the run; bestOfRun is what carries a score
// into the next game.
TEST_F(SetupTest, WithoutABestScoreFileTheBestScoreIsZero) {
    bestScore = 4000;
    startGame();
    EXPECT_EQ(bestScore, 0);
}

} // namespace
