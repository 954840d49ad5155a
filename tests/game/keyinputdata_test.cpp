// The keyboard snapshot as the screens see it, frame by frame through the frame loop.
#include "game/game.h"
#include "tests/game/game_test.h"

#include <gmock/gmock.h>

namespace {

using KeyInputDataTest = GameTest;

struct SnapshotCase {
    const char* what;
    std::map<int, std::vector<int>> keys;
    std::vector<bool> newlyPressed; // in the steps of frames 1, 2, ...
    std::vector<bool> held;
};

// Space, because the title screen does not react to it.
TEST_F(KeyInputDataTest, AKeyCountsAsNewlyPressedInTheFirstStepWhoseSnapshotHasItDown) {
    // A script entry stays in force until the next one, so {2, {spaceKey}} means down from frame 2
    // on. Space down since read 0, the one before the first step, is held in frame 1 but not newly
    // pressed.
    const SnapshotCase cases[] = {
        {"held since before start-up", {{0, {spaceKey}}}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {"pressed in frame 2 and held", {{2, {spaceKey}}}, {0, 1, 0, 0}, {0, 1, 1, 1}},
        {"released and pressed again",
         {{2, {spaceKey}}, {3, {}}, {4, {spaceKey}}},
         {0, 1, 0, 1},
         {0, 1, 0, 1}},
        {"other keys come and go meanwhile",
         {{1, {downKey}}, {2, {spaceKey, downKey}}, {3, {spaceKey}}},
         {0, 1, 0, 0},
         {0, 1, 1, 1}},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        recording::script.keys = c.keys;
        // With four expected values the window closes at frame 5, which leaves four frames
        // presented, one for each value.
        recording::script.closeAtFrame = static_cast<int>(c.held.size()) + 1;
        std::vector<bool> newlyPressed;
        std::vector<bool> held;
        recording::script.afterCall = [&](const recording::Call& call) {
            // By the time a frame is presented its step has taken the snapshot, so this reads what
            // the screen saw.
            if (call.name == "presentFrame") {
                newlyPressed.push_back(KeyInputData::instance().newlyPressed(Key::Space));
                held.push_back(KeyInputData::instance().held(Key::Space));
            }
        };

        runGame();

        EXPECT_EQ(newlyPressed, c.newlyPressed);
        EXPECT_EQ(held, c.held);
    }
}

TEST_F(KeyInputDataTest, AnUpdateSwapsTheTwoArraysAndFillsTheNewCurrentOne) {
    KeyInputData& keys = KeyInputData::instance();
    recording::script.keys = {{0, {zKey}}, {1, {returnKey}}};

    keys.update();
    // The address is kept, not the contents: after the second update the same memory must serve as
    // previous.
    std::uint8_t* const first = keys.current;
    keys.update();

    EXPECT_EQ(keys.previous, first);
    EXPECT_NE(keys.current, keys.previous);
    EXPECT_EQ(keys.previous[zKey], 1);
    // Z went up between the two reads, so the new current array must show the second read alone.
    EXPECT_EQ(keys.current[zKey], 0);
    EXPECT_EQ(keys.current[returnKey], 1);
}

} // namespace
