// Start-up, the frame loop and the ways out of the game.
#include "game/game.h"
#include "play/play.h"
#include "tests/game/game_test.h"
#include "tests/support/environment.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <locale>
#include <new>
#include <optional>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using FrameLoopTest = GameTest;

// The settings made before init(), in the order they must be recorded. The start-up test and the
// case where init() fails both build on this list, so a new setting is added here once.
const std::vector<std::string> kitSettings = {
    "setLogFileEnabled(false)",
    "setWindowed(true)",
    "setWindowIcon(101)",
    "setWindowCaption(Lilyhop)",
    "setWindowResizable(true, true)",
    "setArchiveExtension(data)",
    "setArchiveKey(" LILYHOP_ARCHIVE_KEY ")",
};

// The calls that end a failed run, in order: leave full screen, ask for the window, show the
// message, end the kit. The owner is "null" in the cases that fail before init() has succeeded and
// "window" in those that fail later.
std::vector<std::string> errorNotice(const char* owner) {
    return {"setWindowed(true)", "mainWindow()",
            recording::line("messageBox", owner, "エラーが起こりました。終了します", "unknown"),
            "end()"};
}

// The first list is taken by value, so the shared lists such as kitSettings stay as they are when
// something is appended.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(FrameLoopTest, StartUpConfiguresTheKitInOrderStartsItAndEntersTheTitle) {
    // Closing in frame 1 ends the loop in its first pass, which leaves the whole start-up in frame
    // 0.
    recording::script.closeAtFrame = 1;
    EXPECT_EQ(runGame(), 0);

    // Built after the run, because the music's handle is known only once the game has loaded it.
    // The status is asked before the music is played, which is how a title entered again leaves
    // running music alone.
    const std::vector<std::string> startUp = joined(
        kitSettings,
        {"init()", "setDrawTarget(-2)", "readKeyboard()", "loadPicture(image/title.png, false)",
         "loadPicture(image/cursor.png, false)", "loadSound(sound/title_bgm.mp3, 3, -1)",
         "loadSound(sound/kaeru.mp3, 3, -1)", recording::line("soundStatus", assets.titleMusic),
         recording::line("playSound", assets.titleMusic, 3, false)});
    EXPECT_THAT(recording::linesOf(0), ElementsAreArray(startUp));
    EXPECT_EQ(currentScene, SceneId::Title);
}

TEST_F(FrameLoopTest, AStepServicesTheWindowReadsTheKeysRunsTheScreenOnAClearedBufferAndPresents) {
    recording::script.closeAtFrame = 3;
    EXPECT_EQ(runGame(), 0);
    // Two frames are compared so that a step that works only the first time is noticed.
    for (int frame : {1, 2}) {
        EXPECT_THAT(
            recording::linesOf(frame),
            ElementsAre("processMessages()", "readKeyboard()", "clearFrame()",
                        recording::line("drawPicture", 0, 0, assets.titlePicture, true),
                        recording::line("drawPicture", 200, 255, assets.titleCursorImage, true),
                        "presentFrame()"))
            << "frame " << frame;
    }
}

// A display faster than the steps shows the last picture again on the refreshes between
// them; a slower one runs two steps on some refreshes and presents only the last one's.
TEST_F(FrameLoopTest, EachRefreshPresentsAndRunsTheStepsDueOnIt) {
    // Steps per refresh: none on 2, two on 3, one on 4. No step runs on refresh 2, so Down first
    // shows on refresh 3.
    recording::script.stepsDue = {{2, 0}, {3, 2}, {4, 1}};
    recording::script.keys = {{2, {downKey}}, {3, {}}};
    recording::script.closeAtFrame = 5;
    EXPECT_EQ(runGame(), 0);

    // One step without the window's messages and the presenting, since those belong to the refresh
    // and happen once however many steps it runs.
    const auto title = [](int cursorY) {
        return std::vector<std::string>{
            "readKeyboard()", "clearFrame()",
            recording::line("drawPicture", 0, 0, assets.titlePicture, true),
            recording::line("drawPicture", 200, cursorY, assets.titleCursorImage, true)};
    };
    // Without a step the buffer is not cleared either; presenting it again shows the last picture.
    EXPECT_THAT(recording::linesOf(2), ElementsAre("processMessages()", "presentFrame()"));
    // Both steps draw the cursor at 305, one entry below 255: the press moves it in the first step
    // and is not counted again in the second.
    EXPECT_THAT(recording::linesOf(3),
                ElementsAreArray(joined(joined({"processMessages()"}, title(305)),
                                        joined(title(305), {"presentFrame()"}))));
    EXPECT_THAT(
        recording::linesOf(4),
        ElementsAreArray(joined(joined({"processMessages()"}, title(305)), {"presentFrame()"})));
}

struct EndCase {
    const char* what;
    std::map<int, std::vector<int>> keys;
    int closeAtFrame;
    int lastPresentedFrame; // 0: no screen step ran
};

// The last frame is finished and presented before the game ends, so Escape read in frame 2 ends it
// in frame 3.
TEST_F(FrameLoopTest, EscapeAndClosingTheWindowEndTheGameAtTheStartOfAPassWithExitCodeZero) {
    // In the second case Escape is up again by frame 3 and the game still ends: the pass looks at
    // the snapshot already taken and reads no new one. Escape held since start-up is in the
    // snapshot of frame 0, so not even frame 1 is drawn.
    const EndCase cases[] = {
        {"Escape down in the snapshot of frame 2", {{2, {escapeKey}}}, 1000, 2},
        {"Escape down only in the snapshot of frame 2", {{2, {escapeKey}}, {3, {}}}, 1000, 2},
        {"Escape held since start-up", {{0, {escapeKey}}}, 1000, 0},
        {"the window closed in frame 3", {}, 3, 2},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework calls SetUp once per test, so each further case has to clear the recording
        // and the game's state itself.
        SetUp();
        recording::script.keys = c.keys;
        recording::script.closeAtFrame = c.closeAtFrame;

        EXPECT_EQ(runGame(), 0);

        for (int frame = 1; frame <= c.lastPresentedFrame; ++frame) {
            EXPECT_THAT(recording::linesOf(frame), ::testing::Contains("presentFrame()"))
                << "frame " << frame;
        }
        const int endFrame = c.lastPresentedFrame + 1;
        EXPECT_EQ(recording::currentFrame(), endFrame);
        // Only the window's messages come before the end: no keys are read, nothing is drawn and
        // nothing presented.
        EXPECT_THAT(recording::linesOf(endFrame), ElementsAre("processMessages()", "end()"));
        EXPECT_EQ(recording::countOf("end"), 1);
        EXPECT_EQ(recording::countOf("messageBox"), 0);
    }
}

struct ErrorCase {
    const char* what;
    // Sets the failure up in the recording script; it is called once the state has been reset.
    std::function<void()> arrange;
    int frame;                          // the frame that fails
    std::vector<std::string> framePart; // its calls up to the failure
    const char* noticeOwner;
    const char* told; // on standard error
};

// Whatever fails, and however early, the run must take the same way out: one line on standard
// error, the notice, one end() and the exit code -1.
TEST_F(FrameLoopTest, AnErrorShowsTheNoticeEndsTheKitOnceAndReturnsMinusOne) {
    // Gives back a function that hooks the throw to one call in one frame. The call is recorded
    // before the hook runs, so it stands last in framePart. The captures are copies because the
    // hook outlives this call's parameters.
    const auto throwOn = [](std::string name, int frame, std::function<void()> raise) {
        return [=] {
            recording::script.afterCall = [=](const recording::Call& call) {
                if (call.name == name && call.frame == frame) {
                    raise();
                }
            };
        };
    };
    // Puts a number that no screen has into the scene as frame 2 begins. The keys are still read
    // and the buffer cleared, since the scene is looked at only after that.
    const auto sceneAtFrame2 = [](std::int32_t scene) {
        return [=] {
            recording::script.atFrame[2] = [=] { currentScene = static_cast<SceneId>(scene); };
        };
    };
    const std::vector<std::string> frameUpToDispatch = {"processMessages()", "readKeyboard()",
                                                        "clearFrame()"};
    // The thrown kinds differ on purpose: standard exceptions are told by their what(), while a
    // thrown int has no text and must still be caught and reported.
    const ErrorCase cases[] = {
        {"no screen has the number 4", sceneAtFrame2(4), 2, frameUpToDispatch, "window",
         "lilyhop: no screen has the scene 4\n"},
        {"no screen has the number -1", sceneAtFrame2(-1), 2, frameUpToDispatch, "window",
         "lilyhop: no screen has the scene -1\n"},
        {"the first kit setting throws",
         throwOn("setLogFileEnabled", 0, [] { throw std::runtime_error("no"); }),
         0,
         {"setLogFileEnabled(false)"},
         "null",
         "lilyhop: no\n"},
        {"kit::init fails", [] { recording::script.initFails = true; }, 0,
         joined(kitSettings, {"init()"}), "null", "lilyhop: the media kit did not start\n"},
        // The title picture is the first handle the kit gives out.
        {"memory runs out inside a screen step",
         throwOn("drawPicture", 1, [] { throw std::bad_alloc(); }), 1,
         joined(frameUpToDispatch, {"drawPicture(0, 0, 1, true)"}), "window",
         "lilyhop: std::bad_alloc\n"},
        {"something of no known kind is thrown", throwOn("drawPicture", 1, [] { throw 0; }), 1,
         joined(frameUpToDispatch, {"drawPicture(0, 0, 1, true)"}), "window",
         "lilyhop: an error of no known kind\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Has to follow SetUp, which would wipe the script set here.
        c.arrange();

        ::testing::internal::CaptureStderr();
        // Standard error is captured around this call alone, so the comparison sees nothing but
        // the game's own line.
        EXPECT_EQ(runGame(), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.told);

        EXPECT_EQ(recording::currentFrame(), c.frame);
        EXPECT_THAT(recording::linesOf(c.frame),
                    ElementsAreArray(joined(c.framePart, errorNotice(c.noticeOwner))));
        // Holds for a failed init() as well: the kit is ended once there too.
        EXPECT_EQ(recording::countOf("end"), 1);
    }
}

// The game must still start where LANG names a locale the system does not have.
TEST_F(FrameLoopTest, StartsInTheClassicLocaleWhenTheUsersLocaleIsMissing) {
    const char* saved = std::getenv("LC_ALL");
    // Copied into a string, because the pointer from getenv may no longer hold once the variable
    // is changed.
    const std::optional<std::string> savedLcAll =
        saved == nullptr ? std::nullopt : std::optional<std::string>(saved);
    // LC_ALL outranks LANG and the other LC_ variables, so the missing locale is the one asked for
    // whatever the machine has set.
    setEnvironment("LC_ALL", "xx_XX.no-such-locale");
    recording::script.closeAtFrame = 1;

    const int exitCode = runGame();
    // Read before the clean-up below, which replaces the global locale.
    const std::string globalLocale = std::locale().name();

    // Environment and locale belong to the whole process. Both are put back before the first
    // expectation, so later tests find them as they were used to.
    setEnvironment("LC_ALL", savedLcAll ? savedLcAll->c_str() : nullptr);
    std::locale::global(std::locale::classic());
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(recording::countOf("messageBox"), 0);
    // The classic locale, or that with a Japanese locale's collation and character classes.
    // The ja_JP alternative only arises on a machine where such a locale is installed.
    EXPECT_TRUE(globalLocale == "C" || globalLocale.find("ja_JP") != std::string::npos)
        << globalLocale;
}

} // namespace

namespace {

// Every test starts from resetGame; a global it forgets would leak from one test into the
// next.
TEST_F(FrameLoopTest, AResetGivesBackTheProgramAsItStarts) {
    // Space goes down at start-up and is never released, so the key snapshots are not empty when
    // the run ends.
    recording::script.keys = {{0, {spaceKey}}};
    recording::script.closeAtFrame = 2;
    runGame();
    startGame();
    // From here the globals get values other than their starting ones; one that already had its
    // starting value would pass below without being reset.
    titleCursor = 1;
    resultCursor = 1;
    kaeruSelected = false;
    scrollFraction = 0.5;
    riverPhase = 3;
    score = bestScore = startTime = elapsedMs = 2000;
    // Stops the test if the key state is already empty, since the snapshot check below would then
    // prove nothing.
    ASSERT_TRUE(KeyInputData::instance().held(Key::Space));

    // The reset under test, called the way every test gets it.
    SetUp();

    EXPECT_EQ(currentScene, SceneId::Title);
    EXPECT_EQ(titleCursor, 0);
    EXPECT_EQ(resultCursor, 0);
    // Both snapshots count: a key left in the previous one would hide a new press in the next
    // test's first step.
    for (const std::uint8_t* snapshot :
         {KeyInputData::instance().current, KeyInputData::instance().previous}) {
        EXPECT_TRUE(
            std::all_of(snapshot, snapshot + kit::KeyCount, [](auto key) { return key == 0; }));
    }
    EXPECT_THAT(boardRows(), ::testing::Each(std::string(BoardColumns, '0')));
    EXPECT_EQ(kaeru.cell, (Cell{0, 0}));
    EXPECT_EQ(masu.cell, (Cell{0, 0}));
    EXPECT_TRUE(kaeruSelected);
    EXPECT_EQ(scrollFraction, 0);
    EXPECT_EQ(riverPhase, 0);
    // Each of the four was set to 2000, so a single one forgotten already makes the sum 2000.
    EXPECT_EQ(score + bestScore + startTime + elapsedMs, 0);
    EXPECT_FALSE(assets.playAssetsLoaded);
    EXPECT_EQ(assets.grassImage, kit::NoHandle);
    EXPECT_THAT(assets.masuTiles, ::testing::Each(kit::NoHandle));
    EXPECT_THAT(assets.kaeruTiles, ::testing::Each(kit::NoHandle));
    // The screens load their groups again.
    runGame();
    startGame();
    // The recording was cleared by the reset, so this counts the second run alone: the title's two
    // pictures and two sounds, then the eleven loads of the play screen. Handles or a loaded flag
    // left over would make it fewer.
    EXPECT_EQ(loadLines().size(), 4u + 11u);
}

} // namespace
