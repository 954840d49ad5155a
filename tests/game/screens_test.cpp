// The result screen, the rules it shares with the title, and the ways between the screens:
// the menu cursors, both result entries, the best score saved on entry, and the keys that
// changed a screen.
#include "tests/archive/test_files.h"
#include "tests/game/game_test.h"

#include "play/play.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using recording::line;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Each test runs in a folder of its own, where the best-score file is.
class ScreensTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        std::filesystem::remove(temp.path / "result.txt");
    }

    // Byte for byte: on Windows a text stream would write "\r\n" for "\n".
    void storeBest(const char* content) {
        std::ofstream(temp.path / "result.txt", std::ios::binary) << content;
    }

    // The file's content; nullopt when there is none.
    std::optional<std::string> stored() const {
        std::ifstream file(temp.path / "result.txt", std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string{std::istreambuf_iterator<char>(file), {}};
    }

    archive_test::TempDir temp;
    archive_test::CurrentDirectory inTemp{temp.path};
};

// Return on the title starts a game in frame 1; in frame 3 its 60 seconds are over with
// finalScore, and the result screen runs from frame 4 on, with the keys given from there.
void playToTheResult(std::int32_t finalScore, std::map<int, std::vector<int>> keys,
                     int closeAtFrame) {
    keys.insert({{1, {returnKey}}, {2, {}}, {3, {}}});
    recording::script.keys = keys;
    recording::script.clock = {{3, 60001}};
    recording::script.atFrame[3] = [=] { score = finalScore; };
    recording::script.closeAtFrame = closeAtFrame;
}

constexpr int firstResultFrame = 4;

// The result screen's drawing, after what the step did before it.
std::vector<std::string> resultFrame(std::vector<std::string> step, int cursorY) {
    std::vector<std::string> lines = {"processMessages()", "readKeyboard()", "clearFrame()"};
    lines.insert(lines.end(), step.begin(), step.end());
    lines.insert(
        lines.end(),
        {line("drawPicture", 0, 0, assets.resultPicture, true), "color(255, 255, 255)",
         line("drawText", 200, 180, kit::Color{0xFFFFFF}, assets.resultFont, "SCORE : %d", score),
         line("drawPicture", 200, cursorY, assets.resultCursorImage, true), "presentFrame()"});
    return lines;
}

// How often a sound was played.
int playsOf(kit::Handle sound) {
    const std::string played = "playSound(" + recording::argsText(sound) + ",";
    int plays = 0;
    for (const std::string& call : recording::linesNamed({"playSound"})) {
        plays += call.starts_with(played) ? 1 : 0;
    }
    return plays;
}

// --- The two menus -------------------------------------------------------------------------

struct MenuScreen {
    const char* name;
    int firstFrame; // the first frame the screen runs in
    kit::Handle* cursorImage;
    int secondEntryY;
};

const MenuScreen menus[] = {
    {"title", 1, &assets.titleCursorImage, 305},
    {"result", firstResultFrame, &assets.resultCursorImage, 318},
};

// Keys from the screen's first frame on, and the entry the cursor is on after each step.
struct CursorCase {
    const char* what;
    std::vector<std::vector<int>> keys;
    std::vector<int> entries;
};

TEST_F(ScreensTest, TheMenuCursorsMoveOncePerPressDownWinsAndNothingWraps) {
    const CursorCase cases[] = {
        {"Down, Down again, Up, Up again",
         {{downKey}, {}, {downKey}, {}, {upKey}, {}, {upKey}},
         {1, 1, 1, 1, 0, 0, 0}},
        {"Up and Down in one step", {{upKey, downKey}, {}}, {1, 1}},
        {"Up while Down is still held, which does not move it back",
         {{downKey}, {downKey, upKey}, {downKey}, {downKey}},
         {1, 0, 0, 0}},
    };
    for (const MenuScreen& menu : menus) {
        for (const CursorCase& c : cases) {
            SCOPED_TRACE(std::string(menu.name) + ": " + c.what);
            SetUp();
            std::map<int, std::vector<int>> keys;
            for (std::size_t step = 0; step < c.keys.size(); ++step) {
                keys[menu.firstFrame + static_cast<int>(step)] = c.keys[step];
            }
            const int lastFrame = menu.firstFrame + static_cast<int>(c.keys.size()) - 1;
            playToTheResult(0, {}, lastFrame + 1);
            if (menu.firstFrame == 1) {
                recording::script.keys = keys;
            } else {
                recording::script.keys.insert(keys.begin(), keys.end());
            }

            EXPECT_EQ(runGame(), 0);

            for (std::size_t step = 0; step < c.entries.size(); ++step) {
                const int frame = menu.firstFrame + static_cast<int>(step);
                EXPECT_THAT(recording::linesOf(frame),
                            Contains(line("drawPicture", 200,
                                          c.entries[step] == 0 ? 255 : menu.secondEntryY,
                                          *menu.cursorImage, true)))
                    << "frame " << frame;
            }
        }
    }
}

TEST_F(ScreensTest, ZAndReturnInOneStepConfirmTheTitleOnce) {
    recording::script.keys = {{1, {zKey, returnKey}}};
    recording::script.closeAtFrame = 3;

    EXPECT_EQ(runGame(), 0);

    EXPECT_EQ(playsOf(assets.titleConfirmSound), 1);
    EXPECT_EQ(recording::countOf("loadStreamedSound"), 1) << "one game started";
    EXPECT_EQ(currentScene, SceneId::Play);
}

// --- The result screen -----------------------------------------------------------------------

TEST_F(ScreensTest, EnteringSetsTheCursorAndSceneThenLoadsItsGroupInOrder) {
    resultCursor = 1;
    enterResult();
    EXPECT_EQ(resultCursor, 0);
    EXPECT_EQ(currentScene, SceneId::Result);
    EXPECT_THAT(loadLines(), ElementsAre("loadPicture(image/result.png, false)",
                                         "loadPicture(image/cursor.png, false)",
                                         "loadSound(sound/kaeru.mp3, 3, -1)",
                                         "createFont(ＭＳ 明朝, 40, 5, 0, -1, -1, false, -1)"));
}

TEST_F(ScreensTest, TheFirstEntryStopsTheGameMusicAndGoesBackToTheTitleWhoseMusicStartsAfresh) {
    const struct {
        const char* what;
        std::vector<int> keys;
    } cases[] = {
        {"Z", {zKey}}, {"Return", {returnKey}}, {"Z and Return in one step", {zKey, returnKey}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        playToTheResult(2000, {{4, {}}, {5, c.keys}, {6, {}}}, 7);

        EXPECT_EQ(runGame(), 0);

        EXPECT_THAT(recording::linesOf(4), ElementsAreArray(resultFrame({}, 255)));
        // The step still draws the result screen after going back to the title.
        EXPECT_THAT(
            recording::linesOf(5),
            ElementsAreArray(resultFrame({line("playSound", assets.resultConfirmSound, 1, true),
                                          line("stopSound", assets.gameMusic),
                                          line("soundStatus", assets.titleMusic),
                                          line("playSound", assets.titleMusic, 3, false)},
                                         255)));
        EXPECT_THAT(recording::linesOf(6),
                    ElementsAre("processMessages()", "readKeyboard()", "clearFrame()",
                                line("drawPicture", 0, 0, assets.titlePicture, true),
                                line("drawPicture", 200, 255, assets.titleCursorImage, true),
                                "presentFrame()"));
        // The game rewound the title music when it started; the game music is only stopped.
        EXPECT_THAT(recording::linesNamed({"playSound", "stopSound", "setSoundPosition"}),
                    ElementsAre(line("playSound", assets.titleMusic, 3, false),
                                line("playSound", assets.titleConfirmSound, 0, true),
                                line("stopSound", assets.titleMusic),
                                line("setSoundPosition", 0, assets.titleMusic),
                                line("playSound", assets.gameMusic, 3, true),
                                line("playSound", assets.resultConfirmSound, 1, true),
                                line("stopSound", assets.gameMusic),
                                line("playSound", assets.titleMusic, 3, false)));
    }
}

TEST_F(ScreensTest, TheSecondEntryOpensTheShareLinkEachTimeAndStays) {
    const struct {
        const char* what;
        std::map<int, std::vector<int>> keys;
        int opened;
    } cases[] = {
        {"Return twice", {{4, {downKey}}, {5, {returnKey}}, {6, {}}, {7, {returnKey}}}, 2},
        {"Z and Return in one step", {{4, {downKey}}, {5, {zKey, returnKey}}}, 1},
        {"Z held", {{4, {downKey}}, {5, {zKey}}, {6, {zKey}}, {7, {zKey}}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        playToTheResult(-5, c.keys, 8);

        EXPECT_EQ(runGame(), 0);

        const std::string opened = line("openUrl", shareAddress(-5).c_str());
        EXPECT_THAT(recording::linesOf(5),
                    ElementsAreArray(resultFrame(
                        {line("playSound", assets.resultConfirmSound, 1, true), opened}, 318)));
        EXPECT_THAT(recording::linesNamed({"openUrl"}),
                    ElementsAreArray(std::vector<std::string>(c.opened, opened)));
        for (int frame = 6; frame <= 7; ++frame) {
            EXPECT_THAT(recording::linesOf(frame),
                        Contains(line("drawPicture", 200, 318, assets.resultCursorImage, true)))
                << "frame " << frame;
        }
        EXPECT_EQ(currentScene, SceneId::Result);
        EXPECT_EQ(recording::countOf("stopSound"), 1) << "only the title music, at game start";
    }
}

// What result.txt holds before a game and after its end; nullopt for no file.
struct BestScoreCase {
    const char* what;
    std::optional<std::string> before;
    std::int32_t finalScore;
    std::optional<std::string> after;
    std::int32_t bestScoreAfter;
};

TEST_F(ScreensTest, TheEndOfAGameSavesTheScoreOnlyWhenItBeatsTheBest) {
    const BestScoreCase cases[] = {
        {"no file, a score of 0", std::nullopt, 0, std::nullopt, 0},
        {"no file, a first positive score", std::nullopt, 2000, "2000", 2000},
        // A rewrite would drop the line end.
        {"a score equal to the best", "2000\n", 2000, "2000\n", 2000},
        {"a score below the best", "4000\n", 2000, "4000\n", 4000},
        {"a score above the best", "2000\n", 4000, "4000", 4000},
        {"a score of 0 above a best of -5", "-5", 0, "0", 0},
    };
    for (const BestScoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.before) {
            storeBest(c.before->c_str());
        }
        playToTheResult(c.finalScore, {}, firstResultFrame);

        EXPECT_EQ(runGame(), 0);

        EXPECT_EQ(currentScene, SceneId::Result);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(bestScore, c.bestScoreAfter);
    }
}

// A best score that cannot be written (here a folder stands where the file goes) is told
// with the file's path, and the game keeps it for the next games of the run.
TEST_F(ScreensTest, ABestScoreThatCannotBeSavedIsToldAndKeptForTheRun) {
    std::filesystem::create_directory(temp.path / "result.txt");
    playToTheResult(4000, {}, firstResultFrame);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runGame(), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();

    const std::string told = "The best score 4000 cannot be saved in " +
                             (std::filesystem::current_path() / "result.txt").string() + ": ";
    EXPECT_THAT(printed, ::testing::StartsWith("lilyhop: " + told));
    EXPECT_THAT(printed, ::testing::EndsWith(". The game keeps it until it is closed.\n"));
    const std::vector<std::string> boxes = recording::linesNamed({"messageBox"});
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_THAT(boxes[0], ::testing::HasSubstr(told));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path / "result.txt"));

    startGame();
    EXPECT_EQ(bestScore, 4000);

    // Once the file can be written again, a greater best score in it counts.
    std::filesystem::remove(temp.path / "result.txt");
    storeBest("6000");
    startGame();
    EXPECT_EQ(bestScore, 6000);
}

// Both ends of a game in one frame run enterResult twice: the second run finds everything
// loaded and the best score already raised.
TEST_F(ScreensTest, EnteringTwiceChangesNothingMore) {
    score = 2000;
    bestScore = 0;
    enterResult();
    const std::vector<std::string> loadsOnce = loadLines();
    ASSERT_EQ(stored(), "2000");
    storeBest("marker");
    resultCursor = 1;

    enterResult();

    EXPECT_EQ(loadLines(), loadsOnce);
    EXPECT_EQ(stored(), "marker");
    EXPECT_EQ(bestScore, 2000);
    EXPECT_EQ(resultCursor, 0);
    EXPECT_EQ(currentScene, SceneId::Result);
}

// --- Keys across a change of screen ----------------------------------------------------------

// A key held down from the step that changed the screen is not newly pressed in the next
// screen: it does not act there until it has been let go and pressed again.
TEST_F(ScreensTest, AKeyThatConfirmedAChangeDoesNotActOnTheNextScreen) {
    const struct {
        const char* what;
        std::function<void()> arrange;
        SceneId sceneAfter;
        kit::Handle* nextConfirmSound;
        int nextConfirmPlays; // made before the change
    } cases[] = {
        {"Return held from the title into the explanation",
         [] {
             recording::script.keys = {{1, {downKey}}, {2, {returnKey}}};
             recording::script.closeAtFrame = 6;
         },
         SceneId::Explanation, &assets.explanationConfirmSound, 0},
        {"Z held from the explanation into the title",
         [] {
             recording::script.keys = {{1, {downKey}}, {2, {returnKey}}, {3, {}}, {4, {zKey}}};
             recording::script.closeAtFrame = 8;
         },
         SceneId::Title, &assets.titleConfirmSound, 1},
        {"Return held from the result screen into the title",
         [] {
             playToTheResult(0, {{4, {}}, {5, {returnKey}}}, 9);
         },
         SceneId::Title, &assets.titleConfirmSound, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();

        EXPECT_EQ(runGame(), 0);

        EXPECT_EQ(currentScene, c.sceneAfter);
        EXPECT_EQ(playsOf(*c.nextConfirmSound), c.nextConfirmPlays);
    }
}

} // namespace
