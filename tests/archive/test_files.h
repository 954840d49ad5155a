// Temporary directories and files for the archive tests.
#pragma once

#include "archive/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace archive_test {

// A fresh directory under the test's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "archive_test_XXXXXX";
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a temporary directory from " << pattern;
        }
        path = pattern;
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

// Tests of the file layer: each runs in a fresh current directory, with the game's archive
// extension and a key set, and leaves the settings and the open archives as it found them.
class InTempDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        savedDirectory = std::filesystem::current_path();
        std::filesystem::current_path(temp.path);
        archive::setArchiveExtension("data");
        archive::setArchiveKey("secret");
    }
    void TearDown() override {
        archive::closeUnusedArchives();
        archive::setArchiveExtension(nullptr);
        archive::setArchiveKey(nullptr);
        std::filesystem::current_path(savedDirectory);
    }

    TempDir temp;
    std::filesystem::path savedDirectory;
};

// Makes the directories above path as needed.
inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::string asText(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

} // namespace archive_test
