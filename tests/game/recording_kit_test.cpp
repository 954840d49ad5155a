// The recording kit itself, where later tests will lean on its answers: the scripted clock
// and random numbers, tile handles, and sounds that play until they are stopped.
#include "kit/kit.h"
#include "kit/recording/recording_kit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

using ::testing::Each;
using ::testing::ElementsAre;

namespace {

// The script and the recorded calls are shared by the whole program, so each test starts from a
// reset.
class RecordingKitTest : public ::testing::Test {
  protected:
    void SetUp() override { recording::reset(); }
};

TEST_F(RecordingKitTest, TheClockHoldsEachScriptedValueFromItsFrameOn) {
    recording::script.clock = {{2, 1000}, {4, 61000}};
    std::vector<std::int32_t> now;
    // The clock is read before processMessages, which moves the kit on to its next frame. The
    // first read therefore belongs to frame 0, and 1000 first appears in the third. Before the
    // first scripted entry the clock reads 0.
    for (int frame = 0; frame <= 5; ++frame) {
        now.push_back(kit::nowMs());
        kit::processMessages();
    }
    EXPECT_THAT(now, ElementsAre(0, 0, 1000, 1000, 61000, 61000));
}

TEST_F(RecordingKitTest, RandomGivesTheScriptedValuesInOrderThenZero) {
    recording::script.randomValues = {7, 0, 5};
    // The argument is the highest value allowed, not one past it: 7 is a valid answer to
    // random(7).
    EXPECT_EQ(kit::random(7), 7);
    EXPECT_EQ(kit::random(5), 0);
    EXPECT_EQ(kit::random(5), 5);
    // The script is used up here. The call still succeeds, and it is recorded like the others.
    EXPECT_EQ(kit::random(7), 0);
    EXPECT_THAT(recording::linesNamed({"random"}),
                ElementsAre("random(7)", "random(5)", "random(5)", "random(7)"));
}

TEST_F(RecordingKitTest, TilesGetFreshHandlesAndAFailedLoadSetsEveryHandleToMinusOne) {
    const kit::Handle picture = kit::loadPicture("image/hasu.png", false);
    std::array<kit::Handle, 4> tiles{};
    EXPECT_EQ(kit::loadTiles("image/masu.png", 4, 4, 1, 64, 64, tiles.data(), false), 0);
    EXPECT_THAT(tiles, ElementsAre(picture + 1, picture + 2, picture + 3, picture + 4));

    recording::script.failingLoads = {"image/kaeru.png"};
    // The array still holds the four good handles of the first load, so the check shows that a
    // failed load overwrites them.
    EXPECT_EQ(kit::loadTiles("image/kaeru.png", 4, 4, 1, 64, 64, tiles.data(), false), -1);
    EXPECT_THAT(tiles, Each(kit::NoHandle));
}

TEST_F(RecordingKitTest, ABackgroundOrLoopedSoundPlaysUntilStoppedAndEndReleasesEveryHandle) {
    const kit::Handle sound = kit::loadSound("sound/jump.mp3", 3, -1);
    EXPECT_EQ(kit::soundStatus(sound), 0);
    // A sound played with PlayWait is over when the call returns, so its status is 0 at once.
    kit::playSound(sound, kit::PlayWait, true);
    EXPECT_EQ(kit::soundStatus(sound), 0);
    kit::playSound(sound, kit::PlayBackground, true);
    EXPECT_EQ(kit::soundStatus(sound), 1);
    kit::stopSound(sound);
    EXPECT_EQ(kit::soundStatus(sound), 0);
    kit::playSound(sound, kit::PlayLoop, false);
    EXPECT_EQ(kit::soundStatus(sound), 1);

    // The loop is still running here, so -1 instead of 1 shows that end released the handle
    // itself. NoHandle gives the same answer.
    kit::end();
    EXPECT_EQ(kit::soundStatus(sound), -1);
    EXPECT_EQ(kit::soundStatus(kit::NoHandle), -1);
}

} // namespace
