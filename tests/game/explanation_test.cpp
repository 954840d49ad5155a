// The explanation screen: drawn before the keys are read, left with Z or Return.
#include "tests/game/game_test.h"

#include <gmock/gmock.h>

using recording::line;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using ExplanationTest = GameTest;

// Down, then Return on the title: the explanation is shown from frame 3 on. Later frames'
// keys are added by the test.
std::map<int, std::vector<int>> toTheExplanation(std::map<int, std::vector<int>> later) {
    later.insert({{1, {downKey}}, {2, {returnKey}}, {3, {}}});
    return later;
}

std::vector<std::string> explanationFrame() {
    return {"processMessages()", "readKeyboard()", "clearFrame()",
            line("drawPicture", 0, 0, assets.explanationPicture, false), "presentFrame()"};
}

std::vector<std::string> titleFrame(int cursorY) {
    return {"processMessages()",
            "readKeyboard()",
            "clearFrame()",
            line("drawPicture", 0, 0, assets.titlePicture, true),
            line("drawPicture", 200, cursorY, assets.titleCursorImage, true),
            "presentFrame()"};
}

TEST_F(ExplanationTest, ZOrReturnPlaysTheConfirmSoundAfterDrawingAndGoesBackToTheTitle) {
    const struct {
        const char* what;
        std::vector<int> keys;
    } cases[] = {
        {"Z", {zKey}},
        {"Return", {returnKey}},
        {"Z and Return in one step", {zKey, returnKey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        recording::script.keys = toTheExplanation({{4, c.keys}, {5, {}}});
        recording::script.closeAtFrame = 6;

        EXPECT_EQ(runGame(), 0);

        EXPECT_THAT(recording::linesOf(3), ElementsAreArray(explanationFrame()));
        // The title music still plays, so entering the title does not start it again.
        EXPECT_THAT(recording::linesOf(4),
                    ElementsAre("processMessages()", "readKeyboard()", "clearFrame()",
                                line("drawPicture", 0, 0, assets.explanationPicture, false),
                                line("playSound", assets.explanationConfirmSound, 1, true),
                                line("soundStatus", assets.titleMusic), "presentFrame()"));
        // Back on the first entry, not on the explanation entry that was chosen.
        EXPECT_THAT(recording::linesOf(5), ElementsAreArray(titleFrame(255)));
        EXPECT_EQ(currentScene, SceneId::Title);
    }
}

TEST_F(ExplanationTest, NoOtherKeyLeavesTheScreen) {
    const struct {
        const char* what;
        int key;
    } cases[] = {
        {"Up", upKey},  {"Down", downKey}, {"Space", spaceKey},    {"C", 0x2E},
        {"Left", 0xCB}, {"Right", 0xCD},   {"keypad Enter", 0x9C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        recording::script.keys = toTheExplanation({{4, {c.key}}, {5, {}}});
        recording::script.closeAtFrame = 6;

        EXPECT_EQ(runGame(), 0);

        for (int frame : {4, 5}) {
            EXPECT_THAT(recording::linesOf(frame), ElementsAreArray(explanationFrame()))
                << "frame " << frame;
        }
    }
}

// The title music is started once, at start-up, and plays on over both screens; the
// explanation's own confirm sound plays over it.
TEST_F(ExplanationTest, TheTitleMusicGoesOnAcrossTheExplanationAndBack) {
    recording::script.keys = toTheExplanation(
        {{4, {zKey}}, {5, {}}, {6, {downKey}}, {7, {returnKey}}, {8, {}}, {9, {returnKey}}});
    recording::script.closeAtFrame = 10;

    EXPECT_EQ(runGame(), 0);

    EXPECT_THAT(recording::linesNamed({"playSound", "stopSound", "setSoundPosition"}),
                ElementsAre(line("playSound", assets.titleMusic, 3, false),
                            line("playSound", assets.titleConfirmSound, 0, true),
                            line("playSound", assets.explanationConfirmSound, 1, true),
                            line("playSound", assets.titleConfirmSound, 0, true),
                            line("playSound", assets.explanationConfirmSound, 1, true)));
    // The second visit loads nothing more.
    EXPECT_EQ(recording::countOf("loadPicture"), 3);
    EXPECT_THAT(recording::linesOf(10), ElementsAre("processMessages()", "end()"));
}

} // namespace
