#include "pack.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace lilyarc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::string systemError() {
    return std::strerror(errno);
}

// --- Packed blocks ----------------------------------------------------------------------

constexpr std::uint64_t MaxBlockSize = 0xFFFFFFFF;

std::uint8_t leastFrequentByte(std::span<const std::uint8_t> content) {
    std::array<std::size_t, 256> counts{};
    for (const std::uint8_t byte : content) {
        ++counts[byte];
    }
    return static_cast<std::uint8_t>(std::min_element(counts.begin(), counts.end()) -
                                     counts.begin());
}

void appendLiteral(Bytes& block, std::uint8_t escapeByte, std::uint8_t byte) {
    block.push_back(byte);
    if (byte == escapeByte) {
        block.push_back(byte);
    }
}

void appendReference(Bytes& block, std::uint8_t escapeByte, const Token& match) {
    const std::size_t lengthField = match.length - MinLength; // 13 bits
    const std::size_t width = distanceWidth(match.distance);
    const bool lengthByte = lengthField >= 32;
    // The width code stops at 2 (a three-byte distance), so the code is at most 254 and is
    // always writable: only a code of 255 would have no stored form.
    const auto code =
        static_cast<std::uint8_t>((lengthField & 31) << 3 | (lengthByte ? 4 : 0) | (width - 1));
    block.push_back(escapeByte);
    block.push_back(code < escapeByte ? code : static_cast<std::uint8_t>(code + 1));
    if (lengthByte) {
        block.push_back(static_cast<std::uint8_t>(lengthField >> 5));
    }
    const std::size_t distanceField = match.distance - 1;
    for (std::size_t i = 0; i < width; ++i) {
        block.push_back(static_cast<std::uint8_t>(distanceField >> (8 * i)));
    }
}

void putLittleEndian(std::uint8_t* at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// --- Names --------------------------------------------------------------------------------

// A name entry: the fields the reader matches a search name against, then the name as is.
void appendNameEntry(Bytes& table, const std::string& name, const archive::SearchName& upper) {
    const std::size_t nameBytes = upper.words.size(); // 4 x wordCount, room for a zero
    const std::size_t start = table.size();
    table.resize(start + 4 + 2 * nameBytes);
    putLittleEndian(&table[start], upper.wordCount, 2);
    putLittleEndian(&table[start + 2], upper.parity, 2);
    std::copy(upper.words.begin(), upper.words.end(), &table[start + 4]);
    std::copy(name.begin(), name.end(), &table[start + 4 + nameBytes]);
}

// --- Writing ------------------------------------------------------------------------------

// Fields of the layout, each checked against its width: the old generation's 32-bit
// fields limit the size of an archive.
struct FieldWriter {
    Bytes& bytes;
    std::uint16_t version;

    void put(std::uint64_t value, std::size_t width) {
        if (width < 8 && value >> (8 * width) != 0) {
            fail("the content is too large for an archive of version " + std::to_string(version) +
                 (version < 6 ? "; version 6 holds more" : ""));
        }
        const std::size_t start = bytes.size();
        bytes.resize(start + width);
        putLittleEndian(&bytes[start], value, width);
    }
};

std::uint64_t allBits(std::size_t width) {
    return width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
}

// An entry in table order, with what the tables say about it.
struct PlannedEntry {
    const TreeEntry* entry;
    std::uint64_t nameOffset = 0;
    std::uint64_t dataOffset = 0; // a directory: the offset of its record
    std::uint64_t dataSize = 0;
    std::uint64_t packedSize = 0;
};

struct PlannedDirectory {
    const TreeEntry* directory;
    std::size_t parent;     // index into the directories; the root has none
    std::size_t ownEntry;   // index into the entries; the root has none
    std::size_t firstEntry; // index into the entries
    std::string folder;     // the folder it was read from, or its path in the archive
};

constexpr std::size_t None = ~std::size_t{0};

// Orders the tree for the tables, breadth first: the root's record comes first, and the
// entries of each directory are consecutive.
void planTables(const TreeEntry& root, std::vector<PlannedEntry>& entries,
                std::vector<PlannedDirectory>& directories) {
    directories.push_back({&root, None, None, 0, root.path.empty() ? "." : root.path.string()});
    for (std::size_t index = 0; index < directories.size(); ++index) {
        directories[index].firstEntry = entries.size();
        for (const TreeEntry& child : directories[index].directory->entries) {
            if (child.isDirectory) {
                std::string folder = child.path.empty()
                                         ? directories[index].folder + "/" + child.name
                                         : child.path.string();
                directories.push_back({&child, index, entries.size(), 0, std::move(folder)});
            }
            entries.push_back({&child});
        }
    }
}

// The name table; fails for a name that the code page cannot hold as it is or that the
// lookup could not tell from another name in its directory.
Bytes writeNameTable(std::vector<PlannedEntry>& entries,
                     const std::vector<PlannedDirectory>& directories, std::uint32_t codePage) {
    const std::string inCodePage = " in code page " + std::to_string(codePage);
    const std::string keepsEveryName =
        codePage == 65001 ? "" : "; --code-page 65001 (UTF-8) keeps every name";
    Bytes table;
    for (const PlannedDirectory& directory : directories) {
        const std::string inFolder = " in the folder " + directory.folder;
        const std::size_t first = directory.firstEntry;
        const std::size_t count = directory.directory->entries.size();
        std::map<std::pair<bool, Bytes>, std::string> seen; // the names by their upper names
        for (std::size_t at = first; at < first + count; ++at) {
            const TreeEntry& entry = *entries[at].entry;
            const auto name = archive::textToCodePage(entry.name, codePage);
            if (!name) {
                fail("the name " + entry.name + inFolder + " cannot be written" + inCodePage +
                     keepsEveryName);
            }
            // Some characters share one form with another (a wave dash and a full-width
            // tilde in code page 932): the name would come back as another.
            const auto readBack = archive::textFromCodePage(*name, codePage);
            if (readBack != entry.name) {
                fail("the name " + entry.name + inFolder + " would read back as " +
                     readBack.value_or("another") + inCodePage + keepsEveryName);
            }
            if (name->size() / 4 + 1 > 0xFFFF) {
                fail("the name " + entry.name.substr(0, 40) + "..." + inFolder +
                     " is too long for an archive");
            }
            const archive::SearchName upper = archive::makeUpperName(codePage, *name);
            const auto [clash, added] =
                seen.emplace(std::pair{entry.isDirectory, upper.words}, entry.name);
            if (!added) {
                fail("the names " + clash->second + " and " + entry.name + inFolder +
                     " differ only in the case of a to z; only one of them could be found");
            }
            entries[at].nameOffset = table.size();
            appendNameEntry(table, *name, upper);
        }
    }
    return table;
}

// --- Reading a folder ---------------------------------------------------------------------

struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FileIdentity&) const = default;
};

std::uint64_t windowsFileTime(const struct statx_timestamp& time) {
    constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;
    const std::int64_t seconds = time.tv_sec + SecondsFrom1601To1970;
    if (seconds < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(seconds) * 10'000'000 + time.tv_nsec / 100;
}

// Type, size, identity and times of path, following symbolic links.
struct statx describe(const fs::path& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        fail("cannot read " + path.string() + ": " + systemError());
    }
    return status;
}

void takeTimes(TreeEntry& entry, const struct statx& status) {
    // Not every file system keeps a creation time; the last change stands in for it.
    entry.creationTime =
        windowsFileTime((status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_mtime);
    entry.lastWriteTime = windowsFileTime(status.stx_mtime);
}

// The whole content of a file, as long as it does not change while it is read.
Bytes readContent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const struct statx status = describe(path);
    Bytes content(status.stx_size);
    if (in) {
        in.read(reinterpret_cast<char*>(content.data()),
                static_cast<std::streamsize>(content.size()));
    }
    if (!in || in.peek() != std::ifstream::traits_type::eof()) {
        fail("cannot read " + path.string() + (in ? ": it changed while it was read" : ""));
    }
    return content;
}

void readDirectory(const fs::path& folder, TreeEntry& directory,
                   std::vector<FileIdentity>& ancestors) {
    const struct statx status = describe(folder);
    if (!S_ISDIR(status.stx_mode)) {
        fail(folder.string() + " is not a folder");
    }
    const FileIdentity identity{::makedev(status.stx_dev_major, status.stx_dev_minor),
                                status.stx_ino};
    if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
        fail(folder.string() + " links back to a folder that contains it");
    }
    takeTimes(directory, status);
    directory.path = folder;

    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    if (error) {
        fail("cannot read the folder " + folder.string() + ": " + error.message());
    }
    std::sort(names.begin(), names.end());

    ancestors.push_back(identity);
    for (const std::string& name : names) {
        const fs::path path = folder / name;
        if (name.find('\\') != std::string::npos) {
            fail(path.string() + ": a name with a backslash cannot be stored; the backslash "
                                 "separates folders in archive paths");
        }
        TreeEntry& entry = directory.entries.emplace_back();
        entry.name = name;
        const struct statx entryStatus = describe(path);
        if (S_ISDIR(entryStatus.stx_mode)) {
            entry.isDirectory = true;
            readDirectory(path, entry, ancestors);
        } else if (S_ISREG(entryStatus.stx_mode)) {
            takeTimes(entry, entryStatus);
            entry.path = path;
        } else {
            fail(path.string() + " is neither a file nor a folder");
        }
    }
    ancestors.pop_back();
}

} // namespace

std::optional<Bytes> packBlock(std::span<const std::uint8_t> content, PackLevel level) {
    if (content.size() > MaxBlockSize) {
        return std::nullopt;
    }
    const std::uint8_t escapeByte = leastFrequentByte(content);
    // Room for the largest block the parse can give: every literal, and each escape byte
    // (the rarest byte, so at most one in 256) written twice.
    Bytes block(archive::PackedHeadSize);
    block.reserve(archive::PackedHeadSize + content.size() + content.size() / 256);
    std::size_t position = 0;
    parseContent(content, escapeByte, level, [&](std::span<const Token> tokens) {
        for (const Token& token : tokens) {
            if (token.distance == 0) {
                appendLiteral(block, escapeByte, content[position]);
            } else {
                appendReference(block, escapeByte, token);
            }
            position += token.length;
        }
    });
    if (block.size() > MaxBlockSize) {
        return std::nullopt;
    }
    putLittleEndian(&block[0], content.size(), 4);
    putLittleEndian(&block[4], block.size(), 4);
    block[8] = escapeByte;
    return block;
}

void writeArchive(const TreeEntry& root, const fs::path& path, const ArchiveOptions& options) {
    const std::uint16_t version = options.version;
    if (version > archive::NewestVersion) {
        fail("there is no archive version " + std::to_string(version));
    }
    if (!archive::hasTextConversion(options.codePage)) {
        fail("names cannot be written in code page " + std::to_string(options.codePage));
    }
    if (version < 4 && options.codePage != archive::DefaultCodePage) {
        fail("archives of version " + std::to_string(version) +
             " hold names in code page 932 only");
    }
    const archive::KeyBytes key = archive::deriveKeyBytes(
        options.key ? std::optional<std::string_view>(*options.key) : std::nullopt);
    const bool newGeneration = version == 6;
    const std::size_t width = newGeneration ? 8 : 4;
    const std::uint64_t allSet = allBits(width); // a stored member; the root's parent

    std::vector<PlannedEntry> entries;
    std::vector<PlannedDirectory> directories;
    planTables(root, entries, directories);
    Bytes tableBlock = writeNameTable(entries, directories, options.codePage);

    // The data area follows the header; the table block follows the data area.
    PendingFile file(path);
    const std::uint64_t dataStart = archive::headerSize(version);
    std::uint64_t dataSize = 0;
    for (PlannedEntry& planned : entries) {
        const TreeEntry& entry = *planned.entry;
        if (entry.isDirectory) {
            continue;
        }
        Bytes stored = entry.path.empty() ? entry.content : readContent(entry.path);
        planned.dataOffset = dataSize;
        planned.dataSize = stored.size();
        planned.packedSize = allSet;
        if (archive::versionHasPacking(version)) {
            std::optional<Bytes> block = packBlock(stored, options.level);
            if (block && block->size() < stored.size()) {
                planned.packedSize = block->size();
                stored = std::move(*block);
            }
        }
        const std::uint64_t storedOffset = dataStart + dataSize;
        archive::applyKey(stored, key,
                          archive::memberKeyPosition(version, storedOffset, planned.dataSize, 0));
        file.writeAt(storedOffset, stored);
        dataSize += stored.size();
    }

    const std::uint64_t fileTableOffset = tableBlock.size();
    const std::uint64_t directoryTableOffset =
        fileTableOffset + entries.size() * archive::fileEntrySize(version);
    const std::uint64_t recordSize = archive::directoryRecordSize(version);
    for (std::size_t index = 1; index < directories.size(); ++index) {
        entries[directories[index].ownEntry].dataOffset = index * recordSize;
    }
    FieldWriter table{tableBlock, version};
    for (const PlannedEntry& planned : entries) {
        const TreeEntry& entry = *planned.entry;
        table.put(planned.nameOffset, width);
        table.put(entry.isDirectory ? archive::DirectoryAttribute : 0, width);
        table.put(entry.creationTime, 8);
        table.put(entry.lastWriteTime, 8); // as the last access time
        table.put(entry.lastWriteTime, 8);
        table.put(planned.dataOffset, width);
        table.put(planned.dataSize, width);
        if (archive::versionHasPacking(version)) {
            table.put(entry.isDirectory ? allSet : planned.packedSize, width);
        }
    }
    for (const PlannedDirectory& directory : directories) {
        const bool isRoot = directory.parent == None;
        // The spare field holds the offset of the directory's own entry in the file table.
        table.put(isRoot ? allSet : directory.ownEntry * archive::fileEntrySize(version), width);
        table.put(isRoot ? allSet : directory.parent * recordSize, width);
        table.put(directory.directory->entries.size(), width);
        table.put(directory.firstEntry * archive::fileEntrySize(version), width);
    }

    const std::uint64_t tableBlockStart = dataStart + dataSize;
    Bytes header;
    FieldWriter fields{header, version};
    fields.put(archive::Magic, 2);
    fields.put(version, 2);
    fields.put(tableBlock.size(), 4);
    fields.put(dataStart, width);
    fields.put(tableBlockStart, width);
    fields.put(fileTableOffset, width);
    fields.put(directoryTableOffset, width);
    if (version >= 4) {
        fields.put(options.codePage, width);
    }
    archive::applyKey(tableBlock, key, archive::tableBlockKeyPosition(version, tableBlockStart));
    archive::applyKey(header, key, 0);
    file.writeAt(tableBlockStart, tableBlock);
    file.writeAt(0, header);
    file.flushToDisk();
    file.commit();
}

TreeEntry readFolder(const fs::path& folder) {
    TreeEntry root;
    root.isDirectory = true;
    std::vector<FileIdentity> ancestors;
    readDirectory(folder, root, ancestors);
    return root;
}

PendingFile::PendingFile(const fs::path& finalPath) : target(finalPath) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A short name of its own, so that a final name near the system's length limit still
    // has a temporary one.
    std::string pattern = (folder / ".lilyarc.XXXXXX").string();
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        fail("cannot create a file in " + folder.string() + ": " + systemError());
    }
    temporaryPath = pattern;
    // mkstemp makes the file private; give it the mode a newly created file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!temporaryPath.empty()) {
        ::unlink(temporaryPath.c_str());
    }
}

void PendingFile::failWriting() const {
    fail("cannot write " + target.string() + ": " + systemError());
}

void PendingFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failWriting();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

void PendingFile::flushToDisk() {
    if (::fsync(descriptor) != 0) {
        failWriting();
    }
}

void PendingFile::commit() {
    const int result = ::close(descriptor);
    descriptor = -1;
    if (result != 0 || ::rename(temporaryPath.c_str(), target.c_str()) != 0) {
        failWriting();
    }
    temporaryPath.clear();
}

} // namespace lilyarc
