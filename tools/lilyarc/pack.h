// Writing resource archives: the packed-block encoder and the archive writer that the
// archive tool, its tests and the benchmarks share, and the files written under a temporary
// name that the tool's pack and extract both use.
#pragma once

#include "archive/archive.h"
#include "parse.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lilyarc {

// The packed block of content, head included, that archive::unpackBlock reads back to
// content. Nothing when content is too large for the block's 32-bit sizes.
std::optional<std::vector<std::uint8_t>> packBlock(std::span<const std::uint8_t> content,
                                                   PackLevel level);

// One entry of a tree to write: a file, or a directory with its entries. Names are UTF-8
// and are written as given, in the given order.
struct TreeEntry {
    std::string name;
    bool isDirectory = false;
    // Windows file times: 100-nanosecond units since 1601-01-01 00:00 UTC. The last write
    // time stands in for the last access time, which would change with every read of the
    // folder and make archives of the same folder differ.
    std::uint64_t creationTime = 0;
    std::uint64_t lastWriteTime = 0;
    // Where the entry was read from. A file's content is read from there when the archive
    // is written, one file at a time, so that a large folder is never held in memory whole;
    // messages name the folder an entry is in by it. Empty for an entry made in memory,
    // whose content is given.
    std::filesystem::path path;
    std::vector<std::uint8_t> content;
    std::vector<TreeEntry> entries;
};

// Reads the tree under folder (followed symbolic links included): the names, types and
// times of its entries, every directory's entries sorted by name, and where each lies. The
// files are read when the archive is written. Throws std::runtime_error with a message that
// names the path when something cannot be read or stored.
TreeEntry readFolder(const std::filesystem::path& folder);

struct ArchiveOptions {
    std::uint16_t version = archive::NewestVersion;
    std::optional<std::string> key; // none: the default key
    std::uint32_t codePage = archive::DefaultCodePage;
    PackLevel level = PackLevel::Default;
};

// Writes the entries of root as an archive at path. The archive is written to a temporary
// file beside path and flushed to the disk before it replaces path; on failure path is left
// as it was and the temporary file is removed. Throws std::runtime_error naming the file
// or the folder at fault.
void writeArchive(const TreeEntry& root, const std::filesystem::path& path,
                  const ArchiveOptions& options);

// A file written under a temporary name beside its final path, which it replaces only when
// commit() renames it there: a reader of the final path sees the old file or the whole new
// one, never a part. Until then, and after any failure, the temporary file is removed when
// this goes. Failures throw std::runtime_error naming the final path and the system's
// reason.
class PendingFile {
  public:
    explicit PendingFile(const std::filesystem::path& finalPath);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Waits until what was written is on the disk, so that a crash after commit() cannot
    // leave the final path holding a file whose blocks were never written. pack does this
    // for the one archive that replaces an older one; extract, writing new files by the
    // thousand, does not.
    void flushToDisk();
    void commit();

  private:
    [[noreturn]] void failWriting() const;

    std::filesystem::path target;
    std::string temporaryPath;
    int descriptor = -1;
};

} // namespace lilyarc
