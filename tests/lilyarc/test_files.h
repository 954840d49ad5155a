// Temporary folders, files and sample contents for the archive tool's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lilyarc_test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
  public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Writes a file, creating its folders.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> content);
Bytes readFile(const std::filesystem::path& path);

// Bytes that do not compress, the same for the same seed.
Bytes randomBytes(std::size_t size, std::uint32_t seed);
// Text-like bytes made of a few hundred words, which compress well.
Bytes wordBytes(std::size_t size, std::uint32_t seed);
Bytes bytesOf(std::string_view text);

} // namespace lilyarc_test
