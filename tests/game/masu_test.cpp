// The masu: its steps, the order of its eight tests, the top row, and the switch keys.
#include "tests/game/play_test.h"

#include <gmock/gmock.h>

namespace {

using MasuTest = PlayTest;

struct TraceCase {
    // Counted from the start of play, not from the previous row, so the rows must stand in
    // ascending order.
    int frame;
    Cell cell;
    Cell target;
};

TEST_F(MasuTest, AStepTakes24FramesAndTheNextStartsInTheArrivalFrame) {
    startPlay();
    clearRiver();
    kaeruSelected = false;
    // The single entry keeps Right held for the whole test, so another step is due whenever one
    // ends.
    recording::script.keys = {{1, {rightKey}}};
    // A step starts with progress 0 and gains 0.045 in each later frame. Frame 24 therefore ends
    // at 23 * 0.045 = 1.035, and frame 25 both moves the masu to its target and sets the next one.
    const TraceCase trace[] = {
        {1, {5, 2}, {6, 2}},  {2, {5, 2}, {6, 2}},  {24, {5, 2}, {6, 2}},
        {25, {6, 2}, {7, 2}}, {48, {6, 2}, {7, 2}}, {49, {7, 2}, {8, 2}},
    };
    int done = 0;
    for (const TraceCase& t : trace) {
        runFrames(t.frame - done);
        done = t.frame;
        EXPECT_EQ(masu.cell, t.cell) << "frame " << t.frame;
        EXPECT_EQ(masu.target, t.target) << "frame " << t.frame;
    }
    // The progress of the 24th frame of a step is just past 1.
    runFrames(23);
    // Frame 49 began this step at 0, so frame 72 ends at about 1.035. The limits allow for
    // rounding but catch a frame too few (0.99) or too many (1.08).
    EXPECT_GT(masu.progress, 1.0);
    EXPECT_LT(masu.progress, 1.04);
    EXPECT_EQ(masu.tile, 3);
}

struct StepCase {
    const char* what;
    std::vector<int> keys;
    std::vector<Cell> lilyPads;
    Cell target; // from (4, 3)
    // The expected masu.tile: 0 up, 1 left, 2 down, 3 right. A diagonal step shows the left or
    // right tile.
    int frame;
};

// The cases fix the precedence: right over left, down over up, left over up, and a diagonal over
// its two straight steps. Only the destination has to be free: pads at (5, 3) and (4, 4) do not
// stop the step to (5, 4).
TEST_F(MasuTest, TheEightTestsRunInOrderAndTheLastThatPassesWins) {
    const StepCase cases[] = {
        {"up", {upKey}, {}, {4, 2}, 0},
        {"left", {leftKey}, {}, {3, 3}, 1},
        {"right", {rightKey}, {}, {5, 3}, 3},
        {"down", {downKey}, {}, {4, 4}, 2},
        {"left and right: right", {leftKey, rightKey}, {}, {5, 3}, 3},
        {"left and right, right blocked: left", {leftKey, rightKey}, {{5, 3}}, {3, 3}, 1},
        {"up and down: down", {upKey, downKey}, {}, {4, 4}, 2},
        {"up and down, down blocked: up", {upKey, downKey}, {{4, 4}}, {4, 2}, 0},
        {"up and left: diagonal", {upKey, leftKey}, {}, {3, 2}, 1},
        {"up and left, diagonal blocked: left", {upKey, leftKey}, {{3, 2}}, {3, 3}, 1},
        {"up and left, diagonal and left blocked: up",
         {upKey, leftKey},
         {{3, 2}, {3, 3}},
         {4, 2},
         0},
        {"up and left, all three blocked: stays",
         {upKey, leftKey},
         {{3, 2}, {3, 3}, {4, 2}},
         {4, 3},
         0},
        {"up and right", {upKey, rightKey}, {}, {5, 2}, 3},
        {"down and left", {downKey, leftKey}, {}, {3, 4}, 1},
        {"down and right", {downKey, rightKey}, {}, {5, 4}, 3},
        {"a diagonal between two lily pads", {downKey, rightKey}, {{5, 3}, {4, 4}}, {5, 4}, 3},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest runs SetUp once per test, so each case calls it again to keep the previous
        // case's state out.
        SetUp();
        startPlay();
        clearRiver();
        for (Cell pad : c.lilyPads) {
            board[pad.x][pad.y] = CellKind::LilyPad;
        }
        kaeruSelected = false;
        // Equal cell and target mean a standing masu; if they differed, it would be in the middle
        // of a step.
        masu.cell = masu.target = {4, 3};
        recording::script.keys = {{1, c.keys}};

        runFrames(1);

        EXPECT_EQ(masu.target, c.target);
        EXPECT_EQ(masu.tile, c.frame);
        EXPECT_EQ(masu.progress, 0);
    }
}

struct EdgeCase {
    const char* what;
    Cell from;
    std::vector<int> keys;
    double scroll; // before the frame adds 0.005
    Cell target;
};

// Row 0 opens once the scroll, with this frame's 0.005 added, reaches half a row: 0.49 becomes
// 0.495 and is refused, 0.495 becomes 0.5 and is let in.
TEST_F(MasuTest, TheBanksAndTheTopRowHoldTheMasuIn) {
    const EdgeCase cases[] = {
        {"left from column 1", {1, 3}, {leftKey}, 0, {1, 3}},
        {"right from column 8", {8, 3}, {rightKey}, 0, {8, 3}},
        {"up into row 0 below half a row", {4, 1}, {upKey}, 0.49, {4, 1}},
        {"up into row 0 from half a row", {4, 1}, {upKey}, 0.495, {4, 0}},
        {"up and left into row 0 below half a row: left", {4, 1}, {upKey, leftKey}, 0.2, {3, 1}},
        {"never up from row 0", {4, 0}, {upKey}, 0.9, {4, 0}},
        {"down into row 7", {4, 6}, {downKey}, 0, {4, 7}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        startPlay();
        clearRiver();
        kaeruSelected = false;
        masu.cell = masu.target = c.from;
        scrollFraction = c.scroll;
        recording::script.keys = {{1, c.keys}};

        runFrames(1);

        EXPECT_EQ(masu.target, c.target);
    }
}

struct SwitchCase {
    const char* what;
    // Keyed by keyboard read; an entry holds until the next one. Read 0 is the snapshot that
    // startPlay takes.
    std::map<int, std::vector<int>> keys;
    int frames;
    bool kaeruSelectedAfter;
    Cell target;
};

// Z going down in frame 5 falls within the step and is gone by the arrival in frame 25. Pressed in
// frame 25 it switches, and the held Right starts no step to (7, 2).
TEST_F(MasuTest, ASwitchKeyIsSeenOnlyWhenTheMasuStandsAndTakesTheWholeFrame) {
    const SwitchCase cases[] = {
        {"Z with Right held", {{1, {zKey, rightKey}}}, 1, true, {5, 2}},
        {"C", {{1, {cKey}}}, 1, true, {5, 2}},
        {"Space", {{1, {spaceKey}}}, 1, true, {5, 2}},
        {"held since before the frame", {{0, {zKey}}}, 1, false, {5, 2}},
        {"pressed during a step: lost",
         {{1, {rightKey}}, {5, {rightKey, zKey}}, {6, {}}},
         25,
         false,
         {6, 2}},
        {"newly pressed in the arrival frame",
         {{1, {rightKey}}, {25, {rightKey, zKey}}},
         25,
         true,
         {6, 2}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // This must come before startPlay, which takes read 0: only then does Z count as already
        // held in frame 1.
        recording::script.keys = c.keys;
        startPlay();
        clearRiver();
        kaeruSelected = false;

        runFrames(c.frames);

        EXPECT_EQ(kaeruSelected, c.kaeruSelectedAfter);
        EXPECT_EQ(masu.target, c.target);
    }
}

} // namespace
