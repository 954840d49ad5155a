// The kaeru: its jumps and their timing, the jump row on the left bank, the bank ends of a
// jump, the crossing, the fall, the masu as a stepping stone.
#include "tests/game/play_test.h"

#include <gmock/gmock.h>

using recording::line;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using KaeruTest = PlayTest;

// The kaeru's record after a frame.
struct Moment {
    int frame;
    // The cell the kaeru stands on or jumped from; it changes only on landing.
    Cell cell;
    Cell target;
    // Two clocks in one: in the air it rises from 0 towards 1, and after the landing it runs back
    // to 0 in quarters as the pause.
    double progress;
    int tile;
};

struct TimingCase {
    const char* what;
    std::vector<Cell> lilyPads;
    std::vector<Moment> trace;
};

// Right held from frame 1, from the left bank at (0, 2).
TEST_F(KaeruTest, AJumpLandsInThe17thOr38thFramePausesThreeFramesAndGoesOn) {
    // A single jump adds 0.06 a frame: frame 17 has 16 x 0.06 = 0.96, and frame 18 passes 1 and
    // lands. A double adds 0.027: 37 x 0.027 = 0.999 in frame 38, landing in 39. The landing frame
    // already takes the first quarter off the pause, hence 0.75. The next jump starts one frame
    // after the pause reaches 0, in frame 22 or 43.
    const TimingCase cases[] = {
        {"a single jump every 21 frames",
         {{1, 2}, {2, 2}},
         {{1, {0, 2}, {1, 2}, 0, 7},
          {17, {0, 2}, {1, 2}, 0.96, 7},
          {18, {1, 2}, {1, 2}, 0.75, 3},
          {19, {1, 2}, {1, 2}, 0.5, 3},
          {20, {1, 2}, {1, 2}, 0.25, 3},
          {21, {1, 2}, {1, 2}, 0, 3},
          {22, {1, 2}, {2, 2}, 0, 7}}},
        {"a double jump every 42 frames",
         {{2, 2}, {4, 2}},
         {{1, {0, 2}, {2, 2}, 0, 7},
          {38, {0, 2}, {2, 2}, 0.999, 7},
          {39, {2, 2}, {2, 2}, 0.75, 3},
          {42, {2, 2}, {2, 2}, 0, 3},
          {43, {2, 2}, {4, 2}, 0, 7}}},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        recording::script.keys = {{1, {rightKey}}};
        startPlay();
        clearRiver();
        for (Cell pad : c.lilyPads) {
            board[pad.x][pad.y] = CellKind::LilyPad;
        }
        int done = 0;
        for (const Moment& m : c.trace) {
            // The trace holds frame numbers while runFrames takes a count, so the frames already
            // run are subtracted: from frame 1 to 17 it runs 16. A trace must therefore be in
            // rising order.
            runFrames(m.frame - done);
            done = m.frame;
            SCOPED_TRACE(::testing::Message() << "frame " << m.frame);
            EXPECT_EQ(kaeru.cell, m.cell);
            EXPECT_EQ(kaeru.target, m.target);
            // Steps such as 0.06 have no exact binary form, so their sum is compared with a
            // tolerance.
            EXPECT_NEAR(kaeru.progress, m.progress, 1e-9);
            EXPECT_EQ(kaeru.tile, m.tile);
        }
    }
    // A jump sound in each frame that starts a jump, and no other.
    EXPECT_EQ(recording::countOf("playSound"), 1 + 2); // the game music, two jumps
}

// One frame's decision: where the kaeru stands, what is held and what floats nearby, against the
// jump that must start from it.
struct JumpCase {
    const char* what;
    Cell from;
    std::vector<int> keys;
    std::vector<Cell> lilyPads;
    double scroll; // before the frame adds 0.005
    Cell target;   // equal to from: no jump
    bool longJump;
    int tile;
    PixelPoint bankPixel; // {-1, -1}: left as it was
};

// Each case runs a single frame, which is enough to start a jump but not to move the kaeru. Two
// arrows together start nothing, whether they are opposite or at right angles.
TEST_F(KaeruTest, TheSingleJumpIsTriedBeforeTheDoubleInAPureDirection) {
    const PixelPoint kept{-1, -1};
    // The frame scrolls before it decides, so 0.495 becomes 0.5, which is enough to open row 0.
    // From the left bank the jump goes to the river row drawn beside the kaeru: at 0.6 row 2 leads
    // to river row 1, at 0.4 to row 2. The bank pixel is 0 or 9 x 64 = 576 across and (row - 1) x
    // 64 down, so row 4 gives 192; the scroll does not enter into it.
    const JumpCase cases[] = {
        {"right: single", {3, 4}, {rightKey}, {{4, 4}, {5, 4}}, 0, {4, 4}, false, 7, kept},
        {"right: double over water", {3, 4}, {rightKey}, {{5, 4}}, 0, {5, 4}, true, 7, kept},
        {"right: two cells of water block",
         {3, 4},
         {rightKey},
         {{6, 4}},
         0,
         {3, 4},
         false,
         3,
         kept},
        {"left: single", {3, 4}, {leftKey}, {{2, 4}}, 0, {2, 4}, false, 5, kept},
        {"left: double", {3, 4}, {leftKey}, {{1, 4}}, 0, {1, 4}, true, 5, kept},
        {"up: single", {3, 4}, {upKey}, {{3, 3}}, 0, {3, 3}, false, 4, kept},
        {"up: double", {3, 4}, {upKey}, {{3, 2}}, 0, {3, 2}, true, 4, kept},
        {"down: single", {3, 4}, {downKey}, {{3, 5}}, 0, {3, 5}, false, 6, kept},
        {"down: double", {3, 4}, {downKey}, {{3, 6}}, 0, {3, 6}, true, 6, kept},
        {"down: never below row 6", {3, 5}, {downKey}, {{3, 7}}, 0, {3, 5}, false, 3, kept},
        {"up: not into row 0 below half a row",
         {3, 2},
         {upKey},
         {{3, 0}},
         0,
         {3, 2},
         false,
         3,
         kept},
        {"up: into row 0 from half a row", {3, 2}, {upKey}, {{3, 0}}, 0.495, {3, 0}, true, 4, kept},
        {"up and right together: none",
         {3, 4},
         {upKey, rightKey},
         {{4, 4}, {3, 3}},
         0,
         {3, 4},
         false,
         3,
         kept},
        {"left and right together: none",
         {3, 4},
         {leftKey, rightKey},
         {{4, 4}, {2, 4}},
         0,
         {3, 4},
         false,
         3,
         kept},
        {"from column 8 right: the right bank",
         {8, 4},
         {rightKey},
         {},
         0,
         {9, 4},
         false,
         7,
         {576, 192}},
        {"from column 7 right over water: the right bank",
         {7, 4},
         {rightKey},
         {},
         0.3,
         {9, 4},
         true,
         7,
         {576, 192}},
        {"from column 1 left: the left bank",
         {1, 3},
         {leftKey},
         {},
         0.6,
         {0, 3},
         false,
         5,
         {0, 128}},
        {"from column 2 left over water: the left bank",
         {2, 5},
         {leftKey},
         {},
         0,
         {0, 5},
         true,
         5,
         {0, 256}},
        {"the left bank at scroll 0.6: river row 1",
         {0, 2},
         {rightKey},
         {{1, 1}, {1, 2}},
         0.595,
         {1, 1},
         false,
         7,
         {0, 64}},
        {"the left bank at scroll 0.4: river row 2",
         {0, 2},
         {rightKey},
         {{1, 1}, {1, 2}},
         0.395,
         {1, 2},
         false,
         7,
         {0, 64}},
        {"the left bank: up is a step along it", {0, 3}, {upKey}, {}, 0.6, {0, 2}, false, 4, kept},
        {"the left bank: not up into row 0", {0, 1}, {upKey}, {}, 0.6, {0, 1}, false, 3, kept},
        {"the left bank: down to row 6", {0, 5}, {downKey}, {}, 0, {0, 6}, false, 6, kept},
        {"the left bank: not left", {0, 3}, {leftKey}, {}, 0, {0, 3}, false, 3, kept},
        {"the left bank in row 0 at half a row: row -1 has no landing place",
         {0, 0},
         {rightKey},
         {{1, 0}},
         0.6,
         {0, 0},
         false,
         3,
         kept},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        recording::script.keys = {{1, c.keys}};
        startPlay();
        clearRiver();
        for (Cell pad : c.lilyPads) {
            board[pad.x][pad.y] = CellKind::LilyPad;
        }
        // An equal cell and target mean that the kaeru stands; with a different target it would be
        // in the air and the keys would not be read.
        kaeru.cell = kaeru.target = c.from;
        kaeru.tile = 3;
        // A value no bank end can have, so a jump between lily pads that writes the pixel is
        // noticed.
        kaeru.bankPixel = {-1, -1};
        // Starts as the opposite of what is expected, so a jump that forgets to set the flag
        // fails.
        kaeru.longJump = !c.longJump;
        scrollFraction = c.scroll;

        runFrames(1);

        // The cell stays the starting one until the landing, many frames later.
        EXPECT_EQ(kaeru.cell, c.from);
        EXPECT_EQ(kaeru.target, c.target);
        EXPECT_EQ(kaeru.tile, c.tile);
        EXPECT_EQ(kaeru.bankPixel, c.bankPixel);
        const bool jumped = c.target != c.from;
        // Without a jump the flag has no meaning and is left unchecked.
        if (jumped) {
            EXPECT_EQ(kaeru.longJump, c.longJump);
        }
        EXPECT_EQ(recording::countOf("playSound"), jumped ? 2 : 1) << "the jump sound";
    }
}

TEST_F(KaeruTest, TheRightBankHopsOffScoresAndStartsAgainInTheSameFrame) {
    // No key is down until frame 18: the hop off the right bank starts by itself, and Right is
    // there only for the jump after the crossing.
    recording::script.keys = {{18, {rightKey}}};
    startPlay();
    clearRiver();
    board[1][1] = CellKind::LilyPad;
    kaeru.cell = kaeru.target = {9, 4};
    kaeru.tile = 3;
    // The hop keeps the kaeru's own row on the right bank; back on the left bank, the jump
    // row is the one above.
    scrollFraction = 0.6;

    runFrames(1);
    // Column 10 lies beyond the board's last column, 9; as a target it marks the hop and must not
    // be used to index the board.
    EXPECT_EQ(kaeru.target, (Cell{10, 4}));
    EXPECT_EQ(kaeru.tile, 7);
    EXPECT_FALSE(kaeru.longJump);
    EXPECT_EQ(recording::countOf("playSound"), 1) << "no jump sound for the hop";

    // This makes 17 frames, so progress is 16 x 0.06 = 0.96 and the crossing has not counted yet.
    runFrames(16);
    EXPECT_EQ(kaeru.cell, (Cell{9, 4}));
    EXPECT_EQ(score, 0);

    // The 17th frame of the hop: the crossing, and with Right held a new jump at once.
    runFrames(1);
    EXPECT_EQ(score, 2000);
    EXPECT_EQ(kaeru.cell, (Cell{0, 2}));
    // By now the scroll is 0.6 + 18 x 0.005 = 0.69, past half a row, so the jump from row 2 goes
    // to river row 1, where the only lily pad was laid.
    EXPECT_EQ(kaeru.target, (Cell{1, 1}));
    EXPECT_EQ(kaeru.progress, 0);
    EXPECT_EQ(kaeru.tile, 7);
    std::vector<std::string> sounds;
    // The order within the frame matters: the crossing is scored and heard before the keys start
    // the next jump.
    for (const std::string& text : recording::linesOf(18)) {
        if (text.starts_with("playSound(")) {
            sounds.push_back(text);
        }
    }
    EXPECT_THAT(sounds,
                ElementsAre(line("playSound", assets.itemSound, kit::PlayBackground, true),
                            line("playSound", assets.jumpSound, kit::PlayBackground, true)));
}

TEST_F(KaeruTest, ACrossingWithNoKeyLeavesTheKaeruStandingWithTile1) {
    startPlay();
    clearRiver();
    kaeru.cell = {9, 4};
    kaeru.target = {10, 4};
    kaeru.tile = 7;
    // One step of 0.06 takes this to 1.03, so the hop ends in the very next frame.
    kaeru.progress = 0.97;
    score = 4000;

    runFrames(1);

    // A crossing adds 2000 to the score it finds: 4000 becomes 6000.
    EXPECT_EQ(score, 6000);
    EXPECT_EQ(kaeru.cell, (Cell{0, 2}));
    EXPECT_EQ(kaeru.target, (Cell{0, 2}));
    EXPECT_EQ(kaeru.tile, 1);
}

struct FallCase {
    const char* what;
    Cell from;
    std::vector<int> keys;
    std::vector<Cell> lilyPads;
    Cell cell;   // after the frame: (0, 2) when the kaeru has fallen back
    Cell target; // where it jumps, or cell
    int tile;
};

// The keys are looked at before the fall, so a jump begun in that very frame saves the kaeru. What
// counts is whether a jump starts, not whether a key is held.
TEST_F(KaeruTest, BelowRow6WithoutAJumpTheKaeruFallsBackToTheStart) {
    const Cell start{0, 2};
    // The board has rows 0 to 7, so from row 8 or 9 only a jump that ends on row 7 or above can
    // help. Row 9 reaches row 7 with a double, but row 6 is three rows away and out of reach. Row
    // 8 has no landing place along itself, and the lily pad at (4, 7) would need a slanting jump.
    const FallCase cases[] = {
        {"row 7, no key", {3, 7}, {}, {{3, 7}}, start, start, 1},
        {"row 7, up onto a lily pad: escapes",
         {3, 7},
         {upKey},
         {{3, 7}, {3, 6}},
         {3, 7},
         {3, 6},
         4},
        {"row 7, up and right: falls",
         {3, 7},
         {upKey, rightKey},
         {{3, 7}, {3, 6}},
         start,
         start,
         1},
        {"row 7, right along the row", {3, 7}, {rightKey}, {{3, 7}, {4, 7}}, {3, 7}, {4, 7}, 7},
        {"row 7, down: falls", {3, 7}, {downKey}, {{3, 7}}, start, start, 1},
        {"row 8, up to row 7", {3, 8}, {upKey}, {{3, 7}}, {3, 8}, {3, 7}, 4},
        {"row 8, up over water to row 6", {3, 8}, {upKey}, {{3, 6}}, {3, 8}, {3, 6}, 4},
        {"row 9, up over water to row 7", {3, 9}, {upKey}, {{3, 7}}, {3, 9}, {3, 7}, 4},
        {"row 9, up with row 7 water: falls", {3, 9}, {upKey}, {{3, 6}}, start, start, 1},
        {"row 8, along its own row: falls", {3, 8}, {rightKey}, {{4, 7}, {4, 8}}, start, start, 1},
        {"row 6, no key: stays", {3, 6}, {}, {{3, 6}}, {3, 6}, {3, 6}, 2},
    };
    for (const FallCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        recording::script.keys = {{1, c.keys}};
        startPlay();
        clearRiver();
        for (Cell pad : c.lilyPads) {
            // One case names a pad in row 8, below the board; writing it would run past the
            // column's 8 cells.
            if (pad.y < BoardRows) {
                board[pad.x][pad.y] = CellKind::LilyPad;
            }
        }
        kaeru.cell = kaeru.target = c.from;
        // Neither the tile of a fall, 1, nor that of a jump, so both have to set it; only the
        // kaeru that stays keeps it.
        kaeru.tile = 2;

        runFrames(1);

        EXPECT_EQ(kaeru.cell, c.cell);
        EXPECT_EQ(kaeru.target, c.target);
        EXPECT_EQ(kaeru.tile, c.tile);
        EXPECT_EQ(score, 0);
        // Compared with the cell after the frame, not with from: a fall moves the kaeru too, yet
        // its cell and target are both the start and no jump sound is due.
        const bool jumped = c.target != c.cell;
        EXPECT_EQ(recording::countOf("playSound"), jumped ? 2 : 1) << "the jump sound";
    }
}

TEST_F(KaeruTest, OnTheMasuTheSwitchIsRefusedUntilTheKaeruJumpsOff) {
    // The masu at (2, 2) is two cells right of the kaeru, with water between. The long
    // jump lands in frame 39; after the pause the keys are read from frame 43 on.
    recording::script.keys = {{1, {rightKey}}, {39, {}}, {43, {zKey}}, {44, {}}};
    startPlay();
    clearRiver();
    // Cell and target are set together so that the masu stands still at (2, 2). The cell under it
    // is water, so the masu itself is what makes the landing possible.
    masu.cell = masu.target = {2, 2};

    runFrames(39);
    EXPECT_EQ(kaeru.cell, (Cell{2, 2}));
    EXPECT_TRUE(kaeru.longJump);
    runFrames(4);
    // The pause is over, so the refused Z in this frame is due to the masu alone.
    EXPECT_EQ(kaeru.progress, 0);
    EXPECT_TRUE(kaeruSelected);

    // Off the masu onto the lily pad at (3, 2) in frame 45, landing in 62; Z in frame 66.
    board[3][2] = CellKind::LilyPad;
    // The script is replaced in the middle of the run, but its frame numbers go on counting from
    // the start of the play.
    recording::script.keys = {{45, {rightKey}}, {46, {}}, {66, {zKey}}};
    // Frames 44 to 66: the jump starts in 45, lands 17 frames later in 62, the pause reaches 0 in
    // 65 and Z is read in 66.
    runFrames(23);
    EXPECT_EQ(kaeru.cell, (Cell{3, 2}));
    EXPECT_FALSE(kaeruSelected);
}

TEST_F(KaeruTest, TheSwitchKeysWaitForTheKaeruToStandAndTakeTheFrame) {
    recording::script.keys = {{1, {rightKey}}, {2, {zKey}}, {3, {}},
                              {18, {zKey}},    {19, {}},    {22, {zKey, rightKey}}};
    startPlay();
    clearRiver();
    // The second lily pad gives Right somewhere to go in frame 22; over open water the missing
    // jump would prove nothing.
    board[1][2] = board[2][2] = CellKind::LilyPad;

    runFrames(21); // Z in the air (frame 2) and on landing (frame 18): not seen
    EXPECT_TRUE(kaeruSelected);
    runFrames(1); // Z with Right once the pause is over: control goes, no jump
    EXPECT_FALSE(kaeruSelected);
    // Still the cell it landed on: the switch used up the frame, and Right, though down in the
    // same snapshot, started no jump to (2, 2).
    EXPECT_EQ(kaeru.target, (Cell{1, 2}));
}

} // namespace
