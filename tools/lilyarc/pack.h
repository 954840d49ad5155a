// Writing resource archives: the packed-block encoder and the archive writer that the
// archive tool, its tests and the benchmarks share.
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

// One entry of a tree to write: a file with its content, or a directory with its entries.
// Names are UTF-8 and are written as given, in the given order.
struct TreeEntry {
    std::string name;
    bool isDirectory = false;
    // Windows file times: 100-nanosecond units since 1601-01-01 00:00 UTC. The last write
    // time stands in for the last access time, which would change with every read of the
    // folder and make archives of the same folder differ.
    std::uint64_t creationTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::vector<std::uint8_t> content;
    std::vector<TreeEntry> entries;
};

// Reads the tree under folder (followed symbolic links included), every directory's
// entries sorted by name and the times taken from the files. Throws std::runtime_error
// with a message that names the path when something cannot be read or stored.
TreeEntry readFolder(const std::filesystem::path& folder);

struct ArchiveOptions {
    std::uint16_t version = archive::NewestVersion;
    std::optional<std::string> key; // none: the default key
    std::uint32_t codePage = archive::DefaultCodePage;
    PackLevel level = PackLevel::Default;
};

// Writes the entries of root as an archive at path. The archive is written to a temporary
// file beside path that replaces path only once it is complete; on failure path is left
// as it was and the temporary file is removed. Throws std::runtime_error.
void writeArchive(const TreeEntry& root, const std::filesystem::path& path,
                  const ArchiveOptions& options);

} // namespace lilyarc
