// The asset catalogue: what each screen loads, in which order, and when it tries again.
#include "play/play.h"
#include "tests/game/game_test.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <set>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using AssetCatalogueTest = GameTest;

// One screen's way in and the calls it should cause, written as the text loadLines() gives back.
// enter is what the game itself runs, so the tests cover the order inside it.
struct GroupCase {
    const char* group;
    std::function<void()> enter;
    std::vector<std::string> loads;
    const char* failingLoad; // made to fail in the retry test; the play group has no retry
};

// The failing loads sit at different places: the title's is third of four, the explanation's first
// and the result's last. The retry test thus also shows that neighbours before and after a failed
// load are left alone.
const GroupCase groups[] = {
    {"title",
     enterTitle,
     {"loadPicture(image/title.png, false)", "loadPicture(image/cursor.png, false)",
      "loadSound(sound/title_bgm.mp3, 3, -1)", "loadSound(sound/kaeru.mp3, 3, -1)"},
     "sound/title_bgm.mp3"},
    {"explanation",
     loadExplanationAssets,
     {"loadPicture(image/explain_back.png, false)", "loadSound(sound/kaeru.mp3, 3, -1)"},
     "image/explain_back.png"},
    {"result",
     enterResult,
     {"loadPicture(image/result.png, false)", "loadPicture(image/cursor.png, false)",
      "loadSound(sound/kaeru.mp3, 3, -1)", "createFont(ＭＳ 明朝, 40, 5, 0, -1, -1, false, -1)"},
     "ＭＳ 明朝"},
    {"play",
     startGame,
     {"loadPicture(image/grass.png, false)", "loadPicture(image/river.png, false)",
      "loadPicture(image/ui.png, false)", "createFont(MS ゴシック, 32, 2, -1, -1, -1, false, -1)",
      "loadTiles(image/masu.png, 4, 4, 1, 64, 64, false)",
      "loadTiles(image/kaeru.png, 8, 4, 2, 64, 64, false)", "loadPicture(image/hasu.png, false)",
      "loadPicture(image/choose.png, false)", "loadStreamedSound(sound/game_bgm.mp3)",
      "loadSound(sound/jump.mp3, 3, -1)", "loadSound(sound/item.mp3, 3, -1)"},
     nullptr},
};

TEST_F(AssetCatalogueTest, EachGroupLoadsItsAssetsInOrderWithTheirArguments) {
    for (const GroupCase& c : groups) {
        SCOPED_TRACE(c.group);
        // GoogleTest runs SetUp once per test, not per pass of this loop, so it is called by hand
        // to begin each group from the fixture's starting state.
        SetUp();
        c.enter();
        EXPECT_THAT(loadLines(), ElementsAreArray(c.loads));
    }
}

// A screen's handle that failed is loaded again on each entry until it succeeds; the others
// are loaded once, on the first entry.
TEST_F(AssetCatalogueTest, AScreenRetriesAFailedLoadOnEachEntryUntilItSucceeds) {
    for (const GroupCase& c : groups) {
        if (c.failingLoad == nullptr) {
            continue;
        }
        SCOPED_TRACE(c.group);
        SetUp();
        // The bracket and the comma make the name match as the whole first argument:
        // "(sound/title_bgm.mp3," finds the title's third line. Font names are found the same way.
        const auto failing = std::ranges::find_if(c.loads, [&](const std::string& load) {
            return load.find(std::string("(") + c.failingLoad + ",") != std::string::npos;
        });
        // The iterator is dereferenced below, so a failingLoad that matches none of the group's
        // lines must stop the test here.
        ASSERT_NE(failing, c.loads.end()) << c.failingLoad;
        recording::script.failingLoads = {c.failingLoad};

        // Two entries with the load failing, then two with it working, and no reset in between, so
        // the handles carry over from entry to entry.
        c.enter();
        c.enter();
        recording::script.failingLoads.clear();
        c.enter();
        c.enter();

        std::vector<std::string> expected = c.loads;
        // The first entry gives the full list, the second and the third only the failed load
        // again, and the fourth nothing. For the title that makes 4 + 2 = 6 lines.
        expected.insert(expected.end(), {*failing, *failing});
        EXPECT_THAT(loadLines(), ElementsAreArray(expected));
    }
}

// The one failure the player is told of: without the title picture the window stays black.
TEST_F(AssetCatalogueTest, AMissingTitlePictureIsToldOnceOnStandardError) {
    const std::string told =
        "Lilyhop: image/title.png did not load; the game's data is missing or damaged\n";
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "there");
        // Each pass needs a title that has not been loaded yet; otherwise the second pass would
        // find the picture from the first and have nothing to report.
        resetGame();
        recording::script.failingLoads.clear();
        if (missing) {
            recording::script.failingLoads.insert("image/title.png");
        }
        ::testing::internal::CaptureStderr();
        // The picture is still set to fail on the second entry, yet the whole captured text must
        // equal one message, so a repeated one fails the test.
        enterTitle();
        enterTitle();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), missing ? told : "");
    }
}

TEST_F(AssetCatalogueTest, ThePlayGroupIsLoadedOnceEvenWhenAMemberFailed) {
    // One failure on each side of the point where playAssetsLoaded is set: the tiles come before
    // it, the jump sound after it.
    recording::script.failingLoads = {"image/masu.png", "sound/jump.mp3"};
    startGame();
    EXPECT_EQ(assets.jumpSound, kit::NoHandle);
    const size_t firstGame = loadLines().size();
    recording::script.failingLoads.clear();

    startGame();

    // An unchanged count means the second start loaded nothing, not even the two that failed. The
    // jump sound keeps NoHandle although its load would now succeed.
    EXPECT_EQ(loadLines().size(), firstGame);
    EXPECT_EQ(assets.jumpSound, kit::NoHandle);
}

// The flag is set after the pictures, tiles and font and before the music and sounds.
TEST_F(AssetCatalogueTest, ThePlayFlagIsSetBeforeTheMusicIsLoaded) {
    size_t loadsBeforeFlag = 0;
    // Runs after each recorded call and overwrites the count for as long as the flag is down, so
    // the count freezes once the flag is up. Of the group's 11 loads 8 come first, which leaves
    // the last three to compare.
    recording::script.afterCall = [&](const recording::Call&) {
        if (!assets.playAssetsLoaded) {
            loadsBeforeFlag = loadLines().size();
        }
    };
    startGame();
    // If the flag never rose, the count would cover all the loads and the comparison below would
    // only show an empty tail.
    ASSERT_TRUE(assets.playAssetsLoaded);
    const std::vector<std::string> loads = loadLines();
    EXPECT_THAT(
        std::vector(loads.begin() + static_cast<std::ptrdiff_t>(loadsBeforeFlag), loads.end()),
        ElementsAre("loadStreamedSound(sound/game_bgm.mp3)", "loadSound(sound/jump.mp3, 3, -1)",
                    "loadSound(sound/item.mp3, 3, -1)"));
}

// Each handle holds what was loaded for it, not another member of its group loaded in the
// same order.
TEST_F(AssetCatalogueTest, EachHandleHoldsItsOwnFile) {
    // All four groups have to be entered before the table below is built, because it copies the
    // handles' values at that moment.
    enterTitle();
    loadExplanationAssets();
    enterResult();
    startGame();

    struct HandleCase {
        const char* name;
        kit::Handle handle;
        const char* file;
    };
    std::vector<HandleCase> cases = {
        {"assets.titlePicture", assets.titlePicture, "image/title.png"},
        {"assets.titleCursorImage", assets.titleCursorImage, "image/cursor.png"},
        {"assets.titleMusic", assets.titleMusic, "sound/title_bgm.mp3"},
        {"assets.titleConfirmSound", assets.titleConfirmSound, "sound/kaeru.mp3"},
        {"assets.explanationPicture", assets.explanationPicture, "image/explain_back.png"},
        {"assets.explanationConfirmSound", assets.explanationConfirmSound, "sound/kaeru.mp3"},
        {"assets.resultPicture", assets.resultPicture, "image/result.png"},
        {"assets.resultCursorImage", assets.resultCursorImage, "image/cursor.png"},
        {"assets.resultConfirmSound", assets.resultConfirmSound, "sound/kaeru.mp3"},
        {"assets.resultFont", assets.resultFont, "ＭＳ 明朝"},
        {"assets.grassImage", assets.grassImage, "image/grass.png"},
        {"assets.riverImage", assets.riverImage, "image/river.png"},
        {"assets.uiImage", assets.uiImage, "image/ui.png"},
        {"assets.gameFont", assets.gameFont, "MS ゴシック"},
        {"assets.hasuImage", assets.hasuImage, "image/hasu.png"},
        {"assets.chooseImage", assets.chooseImage, "image/choose.png"},
        {"assets.gameMusic", assets.gameMusic, "sound/game_bgm.mp3"},
        {"assets.jumpSound", assets.jumpSound, "sound/jump.mp3"},
        {"assets.itemSound", assets.itemSound, "sound/item.mp3"},
    };
    for (kit::Handle tile : assets.masuTiles) {
        cases.push_back({"assets.masuTiles", tile, "image/masu.png"});
    }
    for (kit::Handle tile : assets.kaeruTiles) {
        cases.push_back({"assets.kaeruTiles", tile, "image/kaeru.png"});
    }
    std::set<kit::Handle> distinct;
    for (const HandleCase& c : cases) {
        EXPECT_EQ(recording::fileOf(c.handle), c.file) << c.name << " = " << c.handle;
        // insert reports false for a handle seen before. The file name alone cannot show a mix-up
        // between handles of one file, such as the three of kaeru.mp3 or the tiles cut from one
        // strip.
        EXPECT_TRUE(distinct.insert(c.handle).second) << c.name << " shares " << c.handle;
    }
}

TEST_F(AssetCatalogueTest, TheSharedFilesAreLoadedOncePerHandle) {
    enterTitle();
    loadExplanationAssets();
    enterResult();

    const std::vector<std::string> loads = loadLines();
    // One for each of the title, the explanation and the result; the cursor has two, as the
    // explanation loads none.
    EXPECT_EQ(std::ranges::count(loads, "loadSound(sound/kaeru.mp3, 3, -1)"), 3);
    EXPECT_EQ(std::ranges::count(loads, "loadPicture(image/cursor.png, false)"), 2);
    const std::vector<kit::Handle> handles = {
        assets.titleConfirmSound, assets.explanationConfirmSound, assets.resultConfirmSound,
        assets.titleCursorImage, assets.resultCursorImage};
    for (kit::Handle handle : handles) {
        EXPECT_NE(handle, kit::NoHandle);
        // Each handle finds itself once, so a count of 2 would mean that two screens share it.
        EXPECT_EQ(std::ranges::count(handles, handle), 1) << "handle " << handle;
    }
}

TEST_F(AssetCatalogueTest, TheResultFontIsMadeOnTheFirstResultEntryNotAtStartUp) {
    // Lets runGame return after a short run that never reaches the result screen, so that a font
    // made at start-up would show in the count.
    recording::script.closeAtFrame = 2;
    runGame();
    EXPECT_EQ(recording::countOf("createFont"), 0);

    // Entered twice, so the single createFont line also shows that the second entry keeps the font
    // it has.
    enterResult();
    enterResult();

    EXPECT_THAT(recording::linesNamed({"createFont"}),
                ElementsAre("createFont(ＭＳ 明朝, 40, 5, 0, -1, -1, false, -1)"));
    EXPECT_NE(assets.resultFont, kit::NoHandle);
}

} // namespace
