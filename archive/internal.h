// Internals shared by the archive module's source files; not used outside archive/.
#pragma once

#include "archive/archive.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace archive {

// A read-only file of the operating system. It remembers its position, so a read at the
// position where the last one ended needs no seek.
class OsFile {
  public:
    // Opens a regular file; nothing when it is missing or not a regular file.
    static std::optional<OsFile> open(const std::string& path);

    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;
    ~OsFile();

    std::uint64_t size() const { return fileSize; }
    // Reads bytes.size() bytes at offset, fewer only at the end of the file or on an error.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> bytes);

  private:
    explicit OsFile(int descriptor, std::uint64_t size);

    int fd = -1;
    std::uint64_t fileSize = 0;
    std::uint64_t position = 0;
};

// Reads bytes.size() bytes at offset and XORs them with the key from keyPosition; false
// when fewer bytes could be read.
bool keyedRead(OsFile& file, std::uint64_t offset, std::span<std::uint8_t> bytes,
               const KeyBytes& key, std::uint64_t keyPosition);

} // namespace archive
