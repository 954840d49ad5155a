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

// Gives the options as words, so that a failed comparison shows at once which of the two is wrong.
std::string optionsText(kit::PlayerOptions options) {
    return std::string(options.fullscreen ? "fullscreen" : "window") +
           (options.muted ? ", muted" : ", sound");
}

// Any text gives options: the lines the game cannot read are listed and pass over, and the
// others still count.
TEST(PlayerSettings, TheTextGivesTheOptionsOfItsReadableLines) {
    struct Case {
        const char* text;
        const char* options; // as optionsText gives them
        std::vector<std::string> unreadable;
    };
    // An option without a readable line is off, and of several readable lines the last counts:
    // fullscreen=1 then fullscreen=0 gives a window. A bad value does not undo an earlier good
    // one, so mute=1 then mute= stays muted. An unknown name such as scale passes without a
    // message; a line without a name or an equals sign gets one.
    const Case cases[] = {
        {"", "window, sound", {}},
        {"fullscreen=1\nmute=0\n", "fullscreen, sound", {}},
        {"fullscreen=0\nmute=1", "window, muted", {}},
        {"mute=1\r\nfullscreen=1\r\n", "fullscreen, muted", {}},
        {"\xEF\xBB\xBF"
         "fullscreen=1\r\n",
         "fullscreen, sound",
         {}},
        {"  fullscreen = 1 \n\n# a note\n\tmute=0\n", "fullscreen, sound", {}},
        {"fullscreen=1\nfullscreen=0\n", "window, sound", {}},
        {"scale=2\nfullscreen=1\nvolume=\n", "fullscreen, sound", {}},
        {"fullscreen=yes\nmute=1\n",
         "window, muted",
         {"line 1 is not fullscreen=0 or fullscreen=1"}},
        {"mute=1\nmute=\n", "window, muted", {"line 2 is not mute=0 or mute=1"}},
        {"fullscreen=1\nfullscreen\n=1\nmute=1\n",
         "fullscreen, muted",
         {"line 2 is not name=value", "line 3 is not name=value"}},
        {"\x89PNG\r\n\x1a\nmute=1\n",
         "window, muted",
         {"line 1 is not name=value", "line 2 is not name=value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SettingsText read = parseSettings(c.text);
        EXPECT_EQ(optionsText(read.options), c.options);
        EXPECT_EQ(read.unreadable, c.unreadable);
    }
}

// The online board's lines are read, checked, and left as they are when the game writes.
TEST(PlayerSettings, TheBoardAndTheNameAreReadAndNeverWritten) {
    struct Case {
        const char* text;
        const char* url;
        const char* name;
        std::vector<std::string> unreadable;
    };
    // Blanks around name and value and a carriage return are dropped. An empty board= is readable
    // and clears the address set before it, while an empty name= is listed as unreadable.
    const Case cases[] = {
        {"mute=1\n", "", "", {}},
        {"board=https://board.example.org/\nname=Kaeru\n",
         "https://board.example.org/",
         "Kaeru",
         {}},
        {" board = http://127.0.0.1:8081 \r\nname= かえる \r\n",
         "http://127.0.0.1:8081",
         "かえる",
         {}},
        {"board=http://a\nboard=\n", "", "", {}},
        {"board=ftp://a\nname=\n",
         "",
         "",
         {"line 1 is not board=http://... or board=https://...",
          "line 2 is not name=NAME with a name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SettingsText read = parseSettings(c.text);
        EXPECT_EQ(read.board.url, c.url);
        EXPECT_EQ(read.board.name, c.name);
        EXPECT_EQ(read.unreadable, c.unreadable);
        // Found at position 0, so the whole old text must open the new one; the options go back as
        // they were read, and one the text lacks is added behind it.
        EXPECT_EQ(settingsWith(c.text, read.options).find(c.text), 0U)
            << "the board's lines are kept as they were";
    }
}

TEST(PlayerSettings, WritingSetsTheOptionsAndKeepsEveryOtherLine) {
    struct Case {
        const char* text;
        kit::PlayerOptions options;
        const char* written;
    };
    // The first readable line of an option is rewritten in place, later ones are dropped, and an
    // option without one is added at the end: in the fourth case fullscreen = 0 becomes
    // fullscreen=1, the second fullscreen line goes, and mute=0 follows the blank line. A last
    // line without a line end gets one.
    const Case cases[] = {
        {"", {true, false}, "fullscreen=1\nmute=0\n"},
        {"fullscreen=1\nmute=0\n", {false, true}, "fullscreen=0\nmute=1\n"},
        {"# mine\nmute=1\nscale=2\nfullscreen=0",
         {true, true},
         "# mine\nmute=1\nscale=2\nfullscreen=1\n"},
        {"fullscreen = 0\nodd line\nfullscreen=1\n\n",
         {true, false},
         "fullscreen=1\nodd line\n\nmute=0\n"},
        // The lines the game cannot read stay as they are, its own names' among them.
        {"=1\nfullscreen=yes\n\x89PNG\nmute=0\nmute=maybe\n",
         {true, true},
         "=1\nfullscreen=yes\n\x89PNG\nmute=1\nmute=maybe\nfullscreen=1\n"},
        // A file from a Windows editor keeps its mark and its line ends.
        {"\xEF\xBB\xBF"
         "mute=0\r\n# mine",
         {false, true},
         "\xEF\xBB\xBF"
         "mute=1\r\n# mine\r\nfullscreen=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string written = settingsWith(c.text, c.options);
        EXPECT_EQ(written, c.written);
        // An unreadable fullscreen=yes may stay above the added line, so the written text is
        // parsed again to show that the readable one counts.
        EXPECT_EQ(optionsText(parseSettings(written).options), optionsText(c.options))
            << "reads back";
    }
}

class PlayerSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        recording::reset();
        // mkdtemp writes the chosen name over the X's, so the pattern has to be an array of its
        // own and not a pointer to a literal.
        char pattern[] = "/tmp/player_settings_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            // Copied into a string, since setenv may invalidate the pointer that getenv gave.
            savedConfigHome = old;
        }
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }

    void TearDown() override {
        // A variable that was not set before is removed again, not left as an empty string.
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
        // Binary mode keeps the bytes as given; the unnamed stream closes at the end of the
        // statement, so the file is complete before the game reads it.
        std::ofstream(settingsFile(), std::ios::binary) << text;
    }

    std::string readSettings() const {
        std::ifstream file(settingsFile(), std::ios::binary);
        // A file that cannot be opened gives an empty string, not an error.
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // What usePlayerSettings hands the kit, and what it writes on standard error.
    std::vector<std::string> usedSettings(std::string& notice) const {
        // Clears the record, so the lines returned come from this call alone, even when a test has
        // used the kit before.
        recording::reset();
        ::testing::internal::CaptureStderr();
        usePlayerSettings();
        notice = ::testing::internal::GetCapturedStderr();
        return recording::linesNamed({"setConfigFolder", "setPlayerOptions"});
    }

    fs::path folder;
    std::optional<std::string> savedConfigHome;
};

TEST_F(PlayerSettingsFile, TheKitGetsTheConfigFolderAndTheOptionsOfTheReadableLines) {
    const std::string configFolder = "setConfigFolder(" + (folder / "lilyhop").string() + ")";
    const std::string told = "lilyhop: " + settingsFile().string() +
                             " has lines the game cannot read and leaves as they are: ";
    struct Case {
        const char* what;
        std::optional<std::string> text; // nothing: no file
        const char* options;
        std::string notice;
    };
    // The notice names at most three lines and counts the others: of the five unreadable ones in
    // the last case it gives 1, 2 and 4, then "and 2 more".
    const Case cases[] = {
        {"no file", std::nullopt, "setPlayerOptions(false, false)", ""},
        {"a good file", "fullscreen=1\nmute=1\n", "setPlayerOptions(true, true)", ""},
        {"a file with lines the game cannot read", "fullscreen=1\nmute=maybe\nvolume\n",
         "setPlayerOptions(true, false)",
         told + "line 2 is not mute=0 or mute=1; line 3 is not name=value\n"},
        {"a file with many", "a\nb\nmute=1\nc\nd\ne\n", "setPlayerOptions(false, true)",
         told + "line 1 is not name=value; line 2 is not name=value; line 4 is not name=value; "
                "and 2 more\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One temporary folder serves the whole test, so the previous case's file has to go first.
        fs::remove_all(folder / "lilyhop");
        if (c.text) {
            writeSettings(*c.text);
        }
        std::string notice;
        EXPECT_THAT(usedSettings(notice), ::testing::ElementsAre(configFolder, c.options));
        EXPECT_EQ(notice, c.notice);
    }
}

// Saving neither repeats the notice of the lines the game cannot read nor drops them.
TEST_F(PlayerSettingsFile, SavingMakesTheFolderAndKeepsTheLinesItDoesNotOwn) {
    // There is no lilyhop folder yet, so the save must create it and write both options.
    savePlayerSettings({true, false});
    EXPECT_EQ(readSettings(), "fullscreen=1\nmute=0\n");

    // The bare mute has no equals sign, so it is a line the game cannot read and would name in a
    // notice at the start.
    writeSettings("# by hand\nscale=2\nfullscreen=1\nmute=0\nmute\n");
    ::testing::internal::CaptureStderr();
    savePlayerSettings({false, true});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readSettings(), "# by hand\nscale=2\nfullscreen=0\nmute=1\nmute\n");
    std::string notice;
    EXPECT_THAT(usedSettings(notice), ::testing::Contains("setPlayerOptions(false, true)"));
    // Counts the entries of the folder: the settings file alone makes 1.
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsFile().parent_path()), {}), 1)
        << "no temporary file is left beside it";
}

// Where the file cannot be read as text, or the folder is in the way, the game starts with
// the defaults, never writes there, says so in one line each time, and leaves whatever is
// there as it was.
TEST_F(PlayerSettingsFile, WhatTheGameCannotReadIsNeverWritten) {
    // Twelve characters of two bytes each, hence the length 24; without it the string would end at
    // the first NUL. \0001 is the octal escape \000 followed by the digit 1, where \01 would be a
    // single byte.
    const std::string utf16 = std::string("f\0u\0l\0l\0s\0c\0r\0e\0e\0n\0=\0001\0", 24);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        fs::path leftAlone;
        const char* why; // told at the start; nullptr: there is no settings file to read
    };
    // The third text is 65,536 signs plus 8 bytes, just over the limit, and ends in a readable
    // mute=1, so default options show that none of it was used. In the last case no settings file
    // can exist below a plain file, so the start is silent and only the save complains.
    const Case cases[] = {
        {"the settings are a folder", [&] { fs::create_directories(settingsFile() / "inside"); },
         settingsFile() / "inside", "not a file"},
        {"the settings are UTF-16 text", [&] { writeSettings(utf16); }, settingsFile(),
         "not a text file (it holds NUL bytes)"},
        {"the settings are larger than 64 KiB",
         [&] { writeSettings(std::string(64 * 1024, '#') + "\nmute=1\n"); }, settingsFile(),
         "larger than 64 KiB"},
        {"the game's configuration folder is a file",
         [&] { std::ofstream(folder / "lilyhop") << "mine"; }, folder / "lilyhop", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "lilyhop");
        c.arrange();
        const auto contentOf = [](const fs::path& path) {
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), {});
        };
        // Taken before the game runs, to compare with afterwards; a folder has no bytes to
        // compare, so for it only existence and kind are checked.
        const bool isFile = fs::is_regular_file(c.leftAlone);
        const std::string before = isFile ? contentOf(c.leftAlone) : "";
        std::string notice;
        EXPECT_THAT(usedSettings(notice), ::testing::Contains("setPlayerOptions(false, false)"));
        EXPECT_EQ(notice, c.why != nullptr ? "lilyhop: " + settingsFile().string() +
                                                 " is not used: " + c.why + "\n"
                                           : "");

        ::testing::internal::CaptureStderr();
        savePlayerSettings({true, true});
        notice = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(notice,
                    ::testing::StartsWith("lilyhop: " + settingsFile().string() + " not saved: "));
        EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
        EXPECT_TRUE(fs::exists(c.leftAlone));
        EXPECT_EQ(fs::is_regular_file(c.leftAlone), isFile);
        if (isFile) {
            EXPECT_EQ(contentOf(c.leftAlone), before);
        }
    }
}

} // namespace
