// The best-score file, read and written in a temporary working folder.
#include "game/game.h"
#include "tests/archive/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using archive_test::CurrentDirectory;
using archive_test::readFile;
using archive_test::TempDir;
using archive_test::writeFile;

class BestScoreFileTest : public ::testing::Test {
  protected:
    std::string content(const char* name = "result.txt") {
        const std::vector<std::uint8_t> bytes = readFile(temp.path / name);
        return {bytes.begin(), bytes.end()};
    }

    TempDir temp;
    CurrentDirectory inTemp{temp.path};
};

struct LoadCase {
    const char* what;
    std::optional<std::string> file; // none: no file
    std::int32_t value;
};

TEST_F(BestScoreFileTest, LoadReadsTheFirstLineCutTo9CharactersAsAtoiDoes) {
    const LoadCase cases[] = {
        {"a negative value", "-5", -5},
        {"white space, digits, then letters", "  42abc", 42},
        {"a 10-digit number", "1234567890", 123456789},
        {"a line feed ends the text", "7\n8", 7},
        {"a line feed right after 9 characters", "123456789\n", 123456789},
        {"a plus sign", "+31", 31},
        {"no digits", "abc", 0},
        {"an empty file", "", 0},
        {"no file", std::nullopt, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(temp.path / "result.txt");
        if (c.file) {
            writeFile(temp.path / "result.txt", *c.file);
        }
        EXPECT_EQ(loadBestScore(), c.value);
    }
}

TEST_F(BestScoreFileTest, SaveWritesTheDecimalValueAloneOverWhatWasThere) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {2000, "2000"}, {0, "0"}, {-5, "-5"}, {2147483647, "2147483647"}, {7, "7"}};
    writeFile(temp.path / "result.txt", "123456\n");
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        saveBestScore(value);
        EXPECT_EQ(content(), text);
    }
    EXPECT_EQ(loadBestScore(), 7);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(BestScoreFileTest, SaveCreatesTheFileWhenThereIsNone) {
    saveBestScore(4000);
    EXPECT_EQ(content(), "4000");
}

// Another copy of the game saving at the same moment has its own new file beside
// result.txt, under a name of its own; a save leaves it alone.
TEST_F(BestScoreFileTest, SaveLeavesAnotherCopysNewFileAlone) {
    for (const char* name : {"result.txt.new", "result.txt.1.new"}) {
        writeFile(temp.path / name, "6000");
    }
    saveBestScore(4000);
    EXPECT_EQ(content(), "4000");
    EXPECT_EQ(content("result.txt.new"), "6000");
    EXPECT_EQ(content("result.txt.1.new"), "6000");
}

} // namespace
