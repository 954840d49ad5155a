// Temporary directories, files and whole reads for the tests of the archive reader and of
// the archive tool.
#pragma once

#include "archive/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace archive_test {

// A fresh directory under the test's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        // A name no other directory has: create_directory makes only a new one.
        std::random_device random;
        for (int tries = 0; tries < 100; ++tries) {
            const std::filesystem::path candidate = std::filesystem::path(::testing::TempDir()) /
                                                    ("archive_test_" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path = candidate;
                return;
            }
        }
        ADD_FAILURE() << "cannot make a temporary directory in " << ::testing::TempDir();
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }

    std::string operator/(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

// Makes a directory the current one for as long as it lives.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::filesystem::path& directory)
        : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory() { std::filesystem::current_path(previous); }

  private:
    std::filesystem::path previous;
};

// Tests of the file layer: each runs in a fresh current directory, with the game's archive
// extension and a key set, and leaves the settings and the open archives as it found them.
class InTempDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        inTemp.emplace(temp.path);
        archive::setArchiveExtension("data");
        archive::setArchiveKey("secret");
    }
    void TearDown() override {
        archive::closeUnusedArchives();
        archive::setArchiveExtension(nullptr);
        archive::setArchiveKey(nullptr);
        inTemp.reset();
    }

    TempDir temp;
    std::optional<CurrentDirectory> inTemp;
};

// Makes the directories above path as needed.
inline void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << path;
}

inline void writeFile(const std::filesystem::path& path, std::string_view text) {
    writeFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything left in a file, read a few bytes at a time as a decoder would.
inline std::string readAll(archive::File& file) {
    std::string content;
    char buffer[7];
    while (const std::size_t got = file.read(buffer, 1, sizeof buffer)) {
        content.append(buffer, got);
    }
    return content;
}

inline std::string asText(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

} // namespace archive_test
