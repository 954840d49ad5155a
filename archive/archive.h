// Resource archives: one keyed, optionally packed file that stands in for a directory of
// the game's assets, and the file layer that opens an asset from an archive or from disk.
//
// This module knows nothing of SDL. The kit opens every asset through openFile(); the
// archive tool and the tests use the format-level functions below as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// --- Keying and packing -----------------------------------------------------------------

// The 12 bytes with which every byte of an archive is XORed, by its position in the
// endless key cycle.
using KeyBytes = std::array<std::uint8_t, 12>;
inline constexpr std::size_t KeyLength = 12;

// No key: the default key. A key string of 1 to 12 bytes is repeated over the 12
// positions; a longer one counts by its first 12 bytes. An empty key counts as no key.
// Then every position gets its own fixed scramble.
KeyBytes deriveKeyBytes(std::optional<std::string_view> key);
// The key tried when an archive's header does not decode under its own key; the same for
// every archive, not scrambled.
KeyBytes fallbackKeyBytes();
// XORs bytes in place, the first at keyPosition; applying it twice restores the bytes.
void applyKey(std::span<std::uint8_t> bytes, const KeyBytes& key, std::uint64_t keyPosition);

// A packed member's stored form: unpackedSize (4), packedTotal (4, these 9 head bytes
// included), escapeByte (1), then literals and back-references.
inline constexpr std::size_t PackedHeadSize = 9;
struct PackedHead {
    std::uint32_t unpackedSize;
    std::uint32_t packedTotal;
    std::uint8_t escapeByte;
};
// The head of a packed block, or nothing when the block is shorter than a head or its
// packedTotal does not fit in it.
std::optional<PackedHead> readPackedHead(std::span<const std::uint8_t> block);
// Unpacks block into out, which must be exactly unpackedSize bytes. false when the block
// is malformed (a token past packedTotal, a reference before the start of the output, a
// write past unpackedSize, a distance width of 3, or too few bytes written); nothing is
// read or written outside block and out in any case.
bool unpackBlock(std::span<const std::uint8_t> block, std::span<std::uint8_t> out);

// --- Layout -----------------------------------------------------------------------------

inline constexpr std::uint16_t Magic = 0x5844; // the bytes 0x44 0x58, read little-endian
inline constexpr std::uint16_t NewestVersion = 6;
inline constexpr std::uint32_t DirectoryAttribute = 0x10;
inline constexpr std::uint32_t DefaultCodePage = 932;

// Size of the header, of a file entry and of a directory record for a version (0 for a
// version above NewestVersion).
std::size_t headerSize(std::uint16_t version);
std::size_t fileEntrySize(std::uint16_t version);
std::size_t directoryRecordSize(std::uint16_t version);
// Whether members of this version may be packed (versions 0 and 1 have no packedSize).
bool versionHasPacking(std::uint16_t version);
// The key position of the table block, and of byte `index` of a member's stored bytes
// (content or packed block) that begin at file offset `storedOffset`.
std::uint64_t tableBlockKeyPosition(std::uint16_t version, std::uint64_t tableBlockStart);
std::uint64_t memberKeyPosition(std::uint16_t version, std::uint64_t storedOffset,
                                std::uint64_t dataSize, std::uint64_t index);
// Whether a code page number is one the reader understands (anything else reads as 932).
bool isKnownCodePage(std::uint64_t codePage);
// Whether text in a known code page converts from and to UTF-8: all but 32764, the kit's
// own numbering, which no converter knows.
bool hasTextConversion(std::uint32_t codePage);
// UTF-8 text in a code page, and text in a code page as UTF-8. Nothing when a character
// has no form in the other encoding, or when the code page has no text conversion.
std::optional<std::string> textToCodePage(std::string_view utf8, std::uint32_t codePage);
std::optional<std::string> textFromCodePage(std::string_view text, std::uint32_t codePage);

// One entry of the file table, widened to the new generation's field widths.
struct FileEntry {
    std::uint64_t nameOffset = 0;
    std::uint64_t attributes = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t packedSize = 0; // all bits set (for the entry's width): stored as is

    bool isDirectory() const { return (attributes & DirectoryAttribute) != 0; }
};
// Whether a file member's stored bytes are its content as is rather than a packed block:
// always in versions 0 and 1, else when packedSize has all bits of the version's width set.
bool isStored(const FileEntry& entry, std::uint16_t version);

// One path element prepared for matching: the upperName, parity and wordCount of a name
// entry.
struct SearchName {
    std::vector<std::uint8_t> words; // upper-cased bytes, zero-padded to 4 x wordCount
    std::uint16_t parity = 0;
    std::uint16_t wordCount = 0;
};
// The name entry fields of the whole of name, in a code page (one the reader does not know
// reads as 932): the letters a to z of its characters, read whole, upper-cased, and nothing
// else changed. A separator in name stays a character of it. The word count wraps for a
// name of 262140 bytes or more.
SearchName makeUpperName(std::uint32_t codePage, std::string_view name);
// The same for the first element of text, up to its end or its first separator ("\" or
// "/" as a whole character), and the number of bytes of text used.
SearchName makeSearchName(std::uint32_t codePage, std::string_view text,
                          std::size_t* bytesUsed = nullptr);

// An opened archive: its decoded header fields and table block, its key, and the archive
// file's path and size. Members are read through file objects of their own.
struct ArchiveContext;
struct ArchiveContextDeleter {
    void operator()(ArchiveContext* context) const;
};
using ArchivePtr = std::unique_ptr<ArchiveContext, ArchiveContextDeleter>;

// Opens an archive and reads its tables. Nothing when the file is missing, its header does
// not decode under the key nor under the fallback key, its version is above 6, or its
// header and tables do not hold together: the table block must lie inside the file, and
// every directory record, file entry and name entry reachable from the root inside the
// table block, with the directories forming a tree and no path longer than 8192 bytes.
// Member data is checked when a member is read.
ArchivePtr loadArchiveTables(const std::string& path, std::optional<std::string_view> key);
std::uint16_t archiveVersion(const ArchiveContext& context);
std::uint32_t archiveCodePage(const ArchiveContext& context);
const KeyBytes& archiveKey(const ArchiveContext& context);

// Moves the archive's current directory along path ("\" and "/" separate). false on
// failure, leaving the current directory where the walk got to.
bool walkDirectories(ArchiveContext& context, std::string_view path);
// The file entry a member path names, relative to the current directory, which is left
// unchanged. Nothing for a directory or a missing member.
std::optional<FileEntry> findFileEntry(ArchiveContext& context, std::string_view memberPath);

// Every entry of the archive in table order, with its path from the root ("/"-separated,
// in the archive's code page), for listing and extraction.
struct ListedEntry {
    std::string path;
    FileEntry entry;
};
std::vector<ListedEntry> listEntries(const ArchiveContext& context);
// The content of a file member, unpacked; nothing when it cannot be read (its stored bytes
// reach past the end of the file, a packed block is malformed or its sizes do not agree).
std::optional<std::vector<std::uint8_t>> readMember(const ArchiveContext& context,
                                                    const FileEntry& entry);

// --- File layer -------------------------------------------------------------------------

// Process-wide settings read at each lookup.
void setArchiveExtension(const char* extension);
void setArchiveKey(const char* key);

enum class Whence { Start, Current, End };

// An open asset: an archive member or a loose file. Closing is destruction.
class File {
  public:
    virtual ~File() = default;
    // Reads up to count elements of size bytes; returns the whole elements read.
    virtual std::size_t read(void* buffer, std::size_t size, std::size_t count) = 0;
    // Moves the position; returns the new position, or -1 on failure.
    virtual std::int64_t seek(std::int64_t offset, Whence whence) = 0;
    virtual std::int64_t tell() const = 0;
    // True only after a read has been attempted at the end.
    virtual bool atEnd() const = 0;
    virtual std::int64_t size() const = 0;
};

// Opens path (UTF-8, relative to the current directory or absolute; "/" and "\" both
// separate): the member of an archive that stands in for one of its directories when one
// holds it, else the loose file (a regular file only). nullptr when neither opens.
std::unique_ptr<File> openFile(std::string_view path);

// Closes every opened archive that no open file uses (the kit calls this when it ends).
void closeUnusedArchives();

} // namespace archive
