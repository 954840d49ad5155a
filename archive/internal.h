// Internals shared by the archive module's source files; outside archive/ only the tests,
// the fuzz target and tools/code_page_tables use them.
#pragma once

#include "archive/archive.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
    explicit OsFile(std::intptr_t systemHandle, std::uint64_t size);

    std::intptr_t handle = -1; // a POSIX descriptor, or the value of a Windows HANDLE
    std::uint64_t fileSize = 0;
    std::uint64_t position = 0;
};

// Where a path starts, as the operating system reads it: its root, with the separator
// that closes it ("/"; on Windows a drive, "C:\", or a network share, "\\server\share\"),
// the folders below the root that it is relative to (the current folder's, for a relative
// path or, on Windows, one on a drive without its root), and the rest of the path.
// Nothing when the current folder is needed but unknown.
struct PathStart {
    std::string root;
    std::string base;
    std::string rest;
};
std::optional<PathStart> pathStart(std::string_view path);
// Whether anything (a file or a folder) is at path.
bool pathExists(const std::string& path);
// The names in a folder, without "." and ".."; nothing when it cannot be listed.
std::optional<std::vector<std::string>> folderNames(const std::string& folder);
// Text converted between a code page and UTF-8 (65001) by the system's converter; nothing
// when a character does not convert. Only for the code pages with a text conversion.
std::optional<std::string> convertText(std::string_view text, std::uint32_t fromCodePage,
                                       std::uint32_t toCodePage);

// Reads bytes.size() bytes at offset and XORs them with the key from keyPosition; false
// when fewer bytes could be read.
bool keyedRead(OsFile& file, std::uint64_t offset, std::span<std::uint8_t> bytes,
               const KeyBytes& key, std::uint64_t keyPosition);

// Everything of an opened archive that lookups and member reads need. The tables have been
// checked when the archive was loaded: every directory record, file entry and name entry
// reachable from the root lies inside the table block, and the directories form a tree.
struct ArchiveContext {
    std::string path;
    std::uint64_t fileSize = 0;
    std::uint16_t version = 0;
    std::uint32_t codePage = DefaultCodePage;
    KeyBytes key{};
    std::uint64_t dataStart = 0;
    std::vector<std::uint8_t> tableBlock; // decoded
    std::size_t fileTable = 0;            // offset of the file table in the table block
    std::size_t directoryTable = 0;       // offset of the directory table in the table block
    std::size_t currentDirectory = 0;     // record offset from the directory table's start
};

// Where a file member's stored bytes lie, once they are known to lie inside the archive
// file and, for a packed member, to have sizes that are safe to allocate.
struct MemberSpan {
    std::uint64_t storedOffset = 0; // file offset of the content or packed block
    std::uint64_t storedSize = 0;
    bool packed = false;
};
std::optional<MemberSpan> checkMember(const ArchiveContext& context, const FileEntry& entry);

// Reads a checked packed member from file and unpacks it into dataSize bytes.
std::optional<std::vector<std::uint8_t>> readPackedMember(OsFile& file,
                                                          const ArchiveContext& context,
                                                          const FileEntry& entry,
                                                          const MemberSpan& span);

// How unpackBlock runs through a block: token by token with every byte checked, or with
// the fast loop over the bulk of the block, which finds the escape byte among literals
// eight bytes at a time in a plain 64-bit word (the path of machines without SSE2) or
// sixteen at a time with SSE2. unpackBlock takes the fastest the build has; every path
// gives the same bytes and the same verdict.
enum class UnpackPath {
    Exact,
    Words,
#if defined(__SSE2__)
    Sse2,
#endif
};
bool unpackBlockWith(UnpackPath path, std::span<const std::uint8_t> block,
                     std::span<std::uint8_t> out);

// --- Names (names.cpp) -------------------------------------------------------------------

struct CodePage {
    std::uint32_t number;
    bool converts;        // false for 32764, the kit's own numbering, which no converter knows
    std::size_t unitSize; // bytes of one code unit
    bool bigEndian;
};

// A code page the reader does not know reads as 932, as it does in a header.
const CodePage& codePageOf(std::uint32_t number);

inline constexpr std::uint32_t NotAscii = 0xFFFFFFFF;

struct Character {
    std::size_t length;  // bytes
    std::uint32_t value; // the ASCII value of a one-unit ASCII character, else NotAscii
    std::size_t lowByte; // which of its bytes holds the low 8 bits of the value
};

inline bool isSeparator(std::uint32_t value) {
    return value == '\\' || value == '/';
}

// The character of text that starts at pos (< text.size()), read whole; one cut short by the
// end of text takes the bytes that are left.
Character readCharacter(const CodePage& page, std::string_view text, std::size_t pos);

// The code unit of a page that starts at pos (pos + page.unitSize <= text.size()), and a value
// as one code unit of the page.
std::uint32_t readUnit(const CodePage& page, std::string_view text, std::size_t pos);
std::string writeUnit(const CodePage& page, std::uint32_t value);

// The length of a stored name, which ends at its first zero unit inside its 4n bytes.
std::size_t nameLength(const CodePage& page, std::span<const std::uint8_t> name);

// "/" as one code unit of the page.
std::string encodeSeparator(const CodePage& page);

} // namespace archive
