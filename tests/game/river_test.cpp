// The play frame: the river's scroll and row shifts, the new top rows, and the two ends of
// a game.
#include "tests/game/play_test.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

using recording::line;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using RiverTest = PlayTest;

// The parenthesis is part of the comparison, so a call whose name merely begins with the given
// name does not match.
std::vector<std::string> callsNamed(int frame, std::string_view name) {
    std::vector<std::string> lines;
    for (const std::string& text : recording::linesOf(frame)) {
        if (text.starts_with(std::string(name) + "(")) {
            lines.push_back(text);
        }
    }
    return lines;
}

// The scroll grows by 0.005 a frame, so 200 frames make one row. A shift is recognised by its
// random calls, which fill the new top row. Frame 401 is one frame past the second shift, which
// leaves 0.005.
TEST_F(RiverTest, FromZeroTheBoardShiftsEvery200Frames) {
    startPlay();
    clearRiver();
    // The window's closing is put well past the 401 frames the test runs.
    recording::script.closeAtFrame = 1000;
    int shifts = 0;
    for (int frame = 1; frame <= 401; ++frame) {
        runFrames(1);
        const bool shifted = !callsNamed(frame, "random").empty();
        EXPECT_EQ(shifted, frame == 200 || frame == 400) << "frame " << frame;
        shifts += shifted ? 1 : 0;
    }
    EXPECT_EQ(shifts, 2);
    EXPECT_EQ(riverPhase, 2);
    EXPECT_NEAR(scrollFraction, 0.005, 1e-9);
}

// Six rows of 64 pixels are 384, the distance between the two river pictures, so going from phase
// 5 back to 0 does not make the picture jump.
TEST_F(RiverTest, RiverPhaseCountsShiftsModuloSix) {
    startPlay();
    riverPhase = 5;
    scrollFraction = 0.995;
    runFrames(1);
    EXPECT_EQ(riverPhase, 0);
    EXPECT_NEAR(scrollFraction, 0, 1e-12);
}

// The places before and after a single shift. Cell and target are listed apart because a shift may
// move one and not the other.
struct CarryCase {
    const char* what;
    Cell cell;
    Cell target;
    Cell cellAfter;
    Cell targetAfter;
};

// The masu is under control and stands still, so only the shift moves the kaeru.
TEST_F(RiverTest, AShiftCarriesTheMasuAndTheKaeruExceptWhereTheKaeruBelongsToABank) {
    // Columns 0 and 9 and beyond are banks and stay; a river cell goes down one row. Cell and
    // target are judged each by its own column, so a jump from (1, 3) to (0, 3) becomes one from
    // (1, 4) to (0, 3). Nothing holds the kaeru on the board: row 7 becomes row 8.
    const CarryCase cases[] = {
        {"standing on the left bank", {0, 3}, {0, 3}, {0, 3}, {0, 3}},
        {"stepping along the left bank", {0, 3}, {0, 2}, {0, 3}, {0, 2}},
        {"standing on the right bank", {9, 4}, {9, 4}, {9, 4}, {9, 4}},
        {"hopping off the right bank", {9, 4}, {10, 4}, {9, 4}, {10, 4}},
        {"jumping onto the left bank", {1, 3}, {0, 3}, {1, 4}, {0, 3}},
        {"jumping onto the right bank", {7, 5}, {9, 5}, {7, 6}, {9, 5}},
        {"jumping off the left bank", {0, 2}, {1, 2}, {0, 2}, {1, 3}},
        {"standing on a lily pad", {4, 3}, {4, 3}, {4, 4}, {4, 4}},
        {"jumping between river cells", {2, 3}, {3, 3}, {2, 4}, {3, 4}},
        {"standing on a lily pad in row 7", {4, 7}, {4, 7}, {4, 8}, {4, 8}},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        startPlay();
        kaeruSelected = false;
        kaeru.cell = c.cell;
        kaeru.target = c.target;
        // At 0.5 the jump cannot arrive within the one frame. Had it arrived, the cell would take
        // over the target and the case would no longer show the two moving apart.
        kaeru.progress = c.cell == c.target ? 0 : 0.5;
        // One frame's 0.005 brings this to a full row, so the shift comes in the frame that is
        // run.
        scrollFraction = 0.995;

        runFrames(1);

        EXPECT_EQ(kaeru.cell, c.cellAfter);
        EXPECT_EQ(kaeru.target, c.targetAfter);
        EXPECT_EQ(masu.cell, (Cell{5, 3}));
        EXPECT_EQ(masu.target, (Cell{5, 3}));
    }
}

// The kaeru stands on the masu (5, 2) and jumps up onto the lily pad (5, 1): after the
// shift has carried them a row down, from (5, 3) onto (5, 2), before the top row is drawn.
TEST_F(RiverTest, TheNewTopRowComesFromOneDrawPerRiverCellAfterThePiecesHaveMoved) {
    startPlay();
    // Each string is a row, the top one first, and each character a column: 2 is bank, 1 a lily
    // pad, 0 open water. The bottom row is full of pads to show that it drops off the board; row 6
    // takes its place.
    setBoard({"2100000012", "2010010102", "2001001002", "2000110002", "2000000002", "2000000002",
              "2000000002", "2111111112"});
    kaeru.cell = kaeru.target = masu.cell;
    scrollFraction = 0.995;
    // Lily pads where the draw is 0: columns 1, 5, 6 and 8.
    recording::script.randomValues = {0, 1, 2, 3, 0, 0, 3, 0};
    recording::script.keys = {{1, {upKey}}};

    runFrames(1);

    EXPECT_THAT(boardRows(), ElementsAre("2100011012", "2100000012", "2010010102", "2001001002",
                                         "2000110002", "2000000002", "2000000002", "2000000002"));
    EXPECT_EQ(kaeru.cell, (Cell{5, 3}));
    EXPECT_EQ(kaeru.target, (Cell{5, 2}));
    // There is one draw for each of the river columns 1 to 8, from left to right, and none for the
    // two bank columns. The jump's sound is expected after all eight.
    std::vector<std::string> expected(8, "random(3)");
    expected.push_back(line("playSound", assets.jumpSound, kit::PlayBackground, true));
    std::vector<std::string> drawsAndSound;
    // The frame's other calls are dropped, while the order between draws and sound is kept.
    std::ranges::copy_if(recording::linesOf(1), std::back_inserter(drawsAndSound),
                         [](const std::string& text) {
                             return text.starts_with("random(") || text.starts_with("playSound(");
                         });
    EXPECT_THAT(drawsAndSound, ElementsAreArray(expected));
}

struct EndCase {
    const char* what;
    std::function<void()> arrange;
    std::map<int, std::int32_t> clock;
    int frames;
    int endFrame;    // 0: the game goes on
    int timeUpCalls; // playMusic calls in the end frame
};

TEST_F(RiverTest, TheGameEndsAfter60000MsOrWithTheMasuBelowRow6) {
    // With the masu under control the kaeru gets no say in how the case ends. A progress of 1.035
    // is a step that arrives in the next frame; 0.5 is one that does not.
    const auto masuSelectedAt = [](Cell cell, Cell target, double progress, double scroll) {
        return [=] {
            kaeruSelected = false;
            masu.cell = cell;
            masu.target = target;
            masu.progress = progress;
            scrollFraction = scroll;
        };
    };
    // The limit is strict: 61000 - 1000 = 60000 goes on, 60001 ends. Across the clock's wrap the
    // difference is taken modulo 2^32: -2147427295 + 4294967296 - 2147480000 = 60001. For the masu
    // the cell counts, not the target, and an arrival comes before the shift: from row 6 up to 5
    // it arrives, is carried back to 6, and the game goes on. With both endings in one frame the
    // music starts twice.
    const EndCase cases[] = {
        {"60000 ms is not over", [] {}, {{0, 1000}, {1, 61000}}, 1, 0, 0},
        {"60001 ms is", [] {}, {{0, 1000}, {1, 61000}, {2, 61001}}, 2, 2, 1},
        {"the clock round its wrap", [] {}, {{0, 2147480000}, {1, -2147427295}}, 1, 1, 1},
        {"the masu carried from row 6 into row 7",
         masuSelectedAt({4, 6}, {4, 6}, 0, 0.995),
         {},
         1,
         1,
         1},
        {"the masu stepping down into row 7 arrives",
         masuSelectedAt({4, 6}, {4, 7}, 1.035, 0.1),
         {},
         1,
         1,
         1},
        {"the masu stepping up from row 6 when a shift comes",
         masuSelectedAt({4, 6}, {4, 5}, 0.5, 0.995),
         {},
         1,
         1,
         1},
        {"... unless the step arrives in that frame",
         masuSelectedAt({4, 6}, {4, 5}, 1.035, 0.995),
         {},
         1,
         0,
         0},
        {"both in one frame",
         masuSelectedAt({4, 6}, {4, 6}, 0, 0.995),
         {{0, 0}, {1, 60001}},
         1,
         1,
         2},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The clock has to be scripted before the game starts, because the game takes its starting
        // time from frame 0.
        recording::script.clock = c.clock;
        startPlay();
        clearRiver();
        c.arrange();

        runFrames(c.frames);

        EXPECT_EQ(currentScene, c.endFrame != 0 ? SceneId::Result : SceneId::Play);
        // Frames before the end are checked too: they must not start the music.
        for (int frame = 1; frame <= c.frames; ++frame) {
            const int timeUps = frame == c.endFrame ? c.timeUpCalls : 0;
            EXPECT_THAT(callsNamed(frame, "playMusic"),
                        ElementsAreArray(std::vector<std::string>(
                            timeUps, line("playMusic", "sound/timeup.mp3", kit::PlayBackground))))
                << "frame " << frame;
        }
        if (c.endFrame != 0) {
            // The frame that ends the game still draws the playfield, after the result
            // screen's loads.
            const std::vector<std::string> frame = recording::linesOf(c.endFrame);
            // A missing load gives the end of the list, which is not less than any overlay
            // position, so the comparison below also fails when the load is absent. A missing
            // overlay would pass it, hence the separate check.
            const auto loads = std::ranges::find(frame, "loadPicture(image/result.png, false)");
            const auto overlay =
                std::ranges::find(frame, line("drawPicture", 0, 0, assets.uiImage, true));
            EXPECT_LT(loads, overlay);
            EXPECT_NE(overlay, frame.end());
            // The 5 are the pictures loaded before the result screen. If the case with both
            // endings loaded the result group twice, 4 would remain instead of 2.
            EXPECT_EQ(recording::countOf("loadPicture") - 5, 2); // the result group, once
        }
    }
}

} // namespace
