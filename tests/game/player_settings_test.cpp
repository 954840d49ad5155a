// The player's settings file: what its text means, how the game writes it, and what reaches
// the kit, with the user's configuration folder in a temporary folder.
#include "app/player_settings.h"
#include "kit/recording/recording_kit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string optionsText(const std::optional<kit::PlayerOptions>& options) {
    if (!options) {
        return "odd";
    }
    return std::string(options->fullscreen ? "fullscreen" : "window") +
           (options->muted ? ", muted" : ", sound");
}

TEST(PlayerSettings, TheTextGivesTheOptionsOrIsOdd) {
    struct Case {
        const char* text;
        const char* options; // as optionsText gives them
        const char* oddity;  // for an odd text
    };
    const Case cases[] = {
        {"", "window, sound", ""},
        {"fullscreen=1\nmute=0\n", "fullscreen, sound", ""},
        {"fullscreen=0\nmute=1", "window, muted", ""},
        {"mute=1\r\nfullscreen=1\r\n", "fullscreen, muted", ""},
        {"  fullscreen = 1 \n\n# a note\n\tmute=0\n", "fullscreen, sound", ""},
        {"fullscreen=1\nfullscreen=0\n", "window, sound", ""},
        {"scale=2\nfullscreen=1\nvolume=\n", "fullscreen, sound", ""},
        {"fullscreen=yes\n", "odd", "line 1 is not fullscreen=0 or fullscreen=1"},
        {"mute=1\nmute=\n", "odd", "line 2 is not mute=0 or mute=1"},
        {"fullscreen=1\nfullscreen\n", "odd", "line 2 is not name=value"},
        {"# settings\n=1\n", "odd", "line 2 is not name=value"},
        {"\x89PNG\r\n\x1a\n", "odd", "line 1 is not name=value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string oddity;
        EXPECT_EQ(optionsText(parseSettings(c.text, oddity)), c.options);
        EXPECT_EQ(oddity, c.oddity);
    }
}

TEST(PlayerSettings, WritingSetsTheOptionsAndKeepsEveryOtherLine) {
    struct Case {
        const char* text;
        kit::PlayerOptions options;
        const char* written;
    };
    const Case cases[] = {
        {"", {true, false}, "fullscreen=1\nmute=0\n"},
        {"fullscreen=1\nmute=0\n", {false, true}, "fullscreen=0\nmute=1\n"},
        {"# mine\nmute=1\nscale=2\nfullscreen=0",
         {true, true},
         "# mine\nmute=1\nscale=2\nfullscreen=1\n"},
        {"fullscreen = 0\r\nodd line\nfullscreen=1\n\n",
         {true, false},
         "fullscreen=1\nodd line\n\nmute=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string written = settingsWith(c.text, c.options);
        EXPECT_EQ(written, c.written);
        std::string oddity;
        if (const std::optional<kit::PlayerOptions> read = parseSettings(written, oddity)) {
            EXPECT_EQ(optionsText(read), optionsText(c.options)) << "reads back";
        }
    }
}

class PlayerSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        recording::reset();
        char pattern[] = "/tmp/player_settings_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            savedConfigHome = old;
        }
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }

    void TearDown() override {
        if (savedConfigHome) {
            setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        fs::remove_all(folder);
    }

    fs::path settingsFile() const { return folder / "lilyhop" / "settings"; }

    void writeSettings(const std::string& text) const {
        fs::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile(), std::ios::binary) << text;
    }

    std::string readSettings() const {
        std::ifstream file(settingsFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // What usePlayerSettings hands the kit, and what it writes on standard error.
    std::vector<std::string> usedSettings(std::string& notice) const {
        recording::reset();
        ::testing::internal::CaptureStderr();
        usePlayerSettings();
        notice = ::testing::internal::GetCapturedStderr();
        return recording::linesNamed({"setConfigFolder", "setPlayerOptions"});
    }

    fs::path folder;
    std::optional<std::string> savedConfigHome;
};

TEST_F(PlayerSettingsFile, TheKitGetsTheConfigFolderAndTheOptionsOfAGoodFile) {
    const std::string configFolder = "setConfigFolder(" + (folder / "lilyhop").string() + ")";
    struct Case {
        const char* what;
        std::optional<std::string> text; // nothing: no file
        const char* options;
        bool notice;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "setPlayerOptions(false, false)", false},
        {"a good file", "fullscreen=1\nmute=1\n", "setPlayerOptions(true, true)", false},
        {"an odd file", "fullscreen=1\nmute=maybe\n", "setPlayerOptions(false, false)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "lilyhop");
        if (c.text) {
            writeSettings(*c.text);
        }
        std::string notice;
        EXPECT_THAT(usedSettings(notice), ::testing::ElementsAre(configFolder, c.options));
        if (c.notice) {
            EXPECT_EQ(notice, "lilyhop: " + settingsFile().string() +
                                  " is not used: line 2 is not mute=0 or mute=1\n");
        } else {
            EXPECT_EQ(notice, "");
        }
    }
}

TEST_F(PlayerSettingsFile, SavingMakesTheFolderAndKeepsTheLinesItDoesNotOwn) {
    savePlayerSettings({true, false});
    EXPECT_EQ(readSettings(), "fullscreen=1\nmute=0\n");

    writeSettings("# by hand\nscale=2\nfullscreen=1\nmute=0\n");
    savePlayerSettings({false, true});
    EXPECT_EQ(readSettings(), "# by hand\nscale=2\nfullscreen=0\nmute=1\n");
    std::string notice;
    EXPECT_THAT(usedSettings(notice), ::testing::Contains("setPlayerOptions(false, true)"));
    EXPECT_EQ(notice, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsFile().parent_path()), {}), 1)
        << "no temporary file is left beside it";
}

// Where the file cannot be read or written, the game starts with the defaults, saves
// nothing, says so in one line, and leaves whatever is there alone.
TEST_F(PlayerSettingsFile, AFileOrFolderInTheWayIsLeftAloneWithANotice) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        fs::path leftAlone;
        bool unreadable; // told at the start too; else there is no settings file to read
    };
    const Case cases[] = {
        {"the settings are a folder", [&] { fs::create_directories(settingsFile() / "inside"); },
         settingsFile() / "inside", true},
        {"the game's configuration folder is a file",
         [&] { std::ofstream(folder / "lilyhop") << "mine"; }, folder / "lilyhop", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "lilyhop");
        c.arrange();
        std::string notice;
        EXPECT_THAT(usedSettings(notice), ::testing::Contains("setPlayerOptions(false, false)"));
        if (c.unreadable) {
            EXPECT_THAT(notice, ::testing::StartsWith("lilyhop: " + settingsFile().string() +
                                                      " is not used: "));
            EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
        } else {
            EXPECT_EQ(notice, "");
        }

        ::testing::internal::CaptureStderr();
        savePlayerSettings({true, true});
        notice = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(notice,
                    ::testing::StartsWith("lilyhop: " + settingsFile().string() + " not saved: "));
        EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
        EXPECT_TRUE(fs::exists(c.leftAlone));
    }
}

} // namespace
