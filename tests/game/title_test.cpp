// The title screen: its music, its cursor and the two ways out of it.
#include "game/game.h"
#include "tests/game/game_test.h"

#include <gmock/gmock.h>

using recording::line;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

using TitleTest = GameTest;

TEST_F(TitleTest, TheTitleMusicStartsOnlyWhenItIsSilent) {
    enterTitle(); // silent since loading: started
    enterTitle(); // still playing: left alone
    kit::stopSound(assets.titleMusic);
    enterTitle(); // stopped by a game: started again
    EXPECT_THAT(recording::linesNamed({"playSound"}),
                ElementsAre(line("playSound", assets.titleMusic, 3, false),
                            line("playSound", assets.titleMusic, 3, false)));

    SetUp();
    recording::script.failingLoads = {"sound/title_bgm.mp3"};
    enterTitle();
    EXPECT_THAT(recording::linesNamed({"soundStatus", "playSound"}),
                ElementsAre("soundStatus(-1)"));
}

// Z confirms the first entry: the confirm sound is waited for, the title music is stopped
// and rewound, and a game starts; the title is still drawn in that frame, not in the next.
TEST_F(TitleTest, ConfirmingTheFirstEntryStartsAGameFromTheNextFrame) {
    recording::script.keys = {{2, {zKey}}};
    recording::script.closeAtFrame = 4;
    bool zNewlyPressedInPlay = true;
    recording::script.afterCall = [&](const recording::Call& call) {
        if (call.name == "presentFrame" && call.frame == 3) {
            zNewlyPressedInPlay = KeyInputData::instance().newlyPressed(Key::Z);
        }
    };

    runGame();

    const std::vector<std::string> frame2 = recording::linesOf(2);
    ASSERT_GE(frame2.size(), 6u);
    EXPECT_THAT(std::vector(frame2.begin(), frame2.begin() + 6),
                ElementsAre("processMessages()", "readKeyboard()", "clearFrame()",
                            line("playSound", assets.titleConfirmSound, 0, true),
                            line("stopSound", assets.titleMusic),
                            line("setSoundPosition", 0, assets.titleMusic)));
    EXPECT_THAT(std::vector(frame2.end() - 3, frame2.end()),
                ElementsAre(line("drawPicture", 0, 0, assets.titlePicture, true),
                            line("drawPicture", 200, 255, assets.titleCursorImage, true),
                            "presentFrame()"));
    // From the next frame on the game is shown instead of the title.
    ASSERT_THAT(recording::linesOf(3), Contains("presentFrame()"));
    EXPECT_THAT(recording::linesOf(3),
                AllOf(Not(Contains(line("drawPicture", 0, 0, assets.titlePicture, true))),
                      Not(Contains(line("drawPicture", 200, 255, assets.titleCursorImage, true)))));
    EXPECT_EQ(currentScene, SceneId::Play);
    EXPECT_TRUE(assets.playAssetsLoaded);
    // The Z that confirmed is still down, but it is not a new press for the game.
    EXPECT_FALSE(zNewlyPressedInPlay);
}

TEST_F(TitleTest, ConfirmingTheSecondEntryShowsTheExplanationWithTheMusicGoingOn) {
    recording::script.keys = {{1, {downKey}}, {2, {returnKey}}};
    recording::script.closeAtFrame = 4;

    runGame();

    EXPECT_THAT(recording::linesOf(2),
                ElementsAre("processMessages()", "readKeyboard()", "clearFrame()",
                            line("playSound", assets.titleConfirmSound, 0, true),
                            "loadPicture(image/explain_back.png, false)",
                            "loadSound(sound/kaeru.mp3, 3, -1)",
                            line("drawPicture", 0, 0, assets.titlePicture, true),
                            line("drawPicture", 200, 305, assets.titleCursorImage, true),
                            "presentFrame()"));
    EXPECT_THAT(recording::linesOf(3),
                ElementsAre("processMessages()", "readKeyboard()", "clearFrame()",
                            line("drawPicture", 0, 0, assets.explanationPicture, false),
                            "presentFrame()"));
    EXPECT_EQ(recording::countOf("stopSound"), 0);
}

} // namespace
