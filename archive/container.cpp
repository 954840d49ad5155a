// The archive's layout: header, table block, name matching and lookups.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>

namespace archive {

namespace {

// Longest path from the root that an entry may have, in bytes of the archive's code page;
// an archive with a longer one is malformed (it would only serve to make listings huge).
constexpr std::uint64_t MaxEntryPathLength = 8192;
// A packed body byte unpacks to at most this many bytes: a 4-byte reference writes 8195.
constexpr std::uint64_t MaxUnpackedPerPackedByte = 2049;
// Serves both as the mask for the low half of a 64-bit field and as the all-bits-set packedSize of
// a 4-byte entry.
constexpr std::uint64_t Low32 = 0xFFFFFFFF;

bool isNewGeneration(std::uint16_t version) {
    return version == 6;
}

// A buffer of size bytes, or nothing when it cannot be had.
std::optional<std::vector<std::uint8_t>> allocateBytes(std::uint64_t size) {
    // Only std::bad_alloc becomes an empty result, which the callers turn into an archive that
    // does not open or a member that cannot be read.
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Builds the value from its lowest byte up: 0x44 0x58 with width 2 gives 0x5844. Nothing is
// checked here, so the caller must make sure that offset + width lies inside bytes and that width
// is at most 8.
std::uint64_t readLe(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    }
    return value;
}

struct DirectoryRecord {
    // Relative to the directory table, like every record offset; 0 is the root's record.
    std::size_t parentOffset;
    std::uint64_t entryCount;
    // A byte offset from the start of the file table, not an index of an entry.
    std::uint64_t firstEntryOffset;
};

// The offset in the table block of entry i of a directory; the caller has checked that the
// directory's entries lie inside the block.
std::size_t entryPosition(const ArchiveContext& context, const DirectoryRecord& record,
                          std::uint64_t i) {
    // With version 3, a file table at 100, firstEntryOffset 88 and i = 2, the entry is at 100 + 88
    // + 2 * 44 = 276.
    return static_cast<std::size_t>(context.fileTable + record.firstEntryOffset +
                                    i * fileEntrySize(context.version));
}

// Record offsets are relative to the directory table; the caller has checked the record
// lies inside the table block.
DirectoryRecord readDirectoryRecord(const ArchiveContext& context, std::size_t record) {
    // A record is four fields of this width, and the first is not needed here. Of the wide fields
    // only the low 4 bytes are read, so every count and offset stays below 2^32 and the 64-bit
    // sums made from them cannot overflow.
    const std::size_t width = isNewGeneration(context.version) ? 8 : 4;
    const std::size_t at = context.directoryTable + record;
    return {static_cast<std::size_t>(readLe(context.tableBlock, at + width, 4)),
            readLe(context.tableBlock, at + 2 * width, 4),
            readLe(context.tableBlock, at + 3 * width, 4)};
}

// position: offset of the entry in the table block, checked by the caller.
FileEntry readFileEntry(const ArchiveContext& context, std::size_t position) {
    const std::span<const std::uint8_t> block = context.tableBlock;
    FileEntry entry;
    // Version 6 has eight fields of 8 bytes, 64 in all. The older layout keeps 8 bytes for the
    // three times only: 4 + 4 + 24 + 4 + 4 = 40 bytes, and 4 more for packedSize from version 2
    // on. These offsets must agree with fileEntrySize.
    if (isNewGeneration(context.version)) {
        entry.nameOffset = readLe(block, position, 8);
        entry.attributes = readLe(block, position + 8, 8);
        entry.creationTime = readLe(block, position + 16, 8);
        entry.lastAccessTime = readLe(block, position + 24, 8);
        entry.lastWriteTime = readLe(block, position + 32, 8);
        entry.dataOffset = readLe(block, position + 40, 8);
        entry.dataSize = readLe(block, position + 48, 8);
        entry.packedSize = readLe(block, position + 56, 8);
    } else {
        entry.nameOffset = readLe(block, position, 4);
        entry.attributes = readLe(block, position + 4, 4);
        entry.creationTime = readLe(block, position + 8, 8);
        entry.lastAccessTime = readLe(block, position + 16, 8);
        entry.lastWriteTime = readLe(block, position + 24, 8);
        entry.dataOffset = readLe(block, position + 32, 4);
        entry.dataSize = readLe(block, position + 36, 4);
        // In versions 0 and 1 the entry ends at byte 40, so a read there would take bytes of
        // whatever follows it. Low32 is the value that means "stored as is".
        entry.packedSize =
            versionHasPacking(context.version) ? readLe(block, position + 40, 4) : Low32;
    }
    return entry;
}

// Relative to the table block itself, while records and entries count from their own tables. Only
// the low 32 bits count.
std::size_t nameOffsetOf(const FileEntry& entry) {
    return static_cast<std::size_t>(entry.nameOffset & Low32);
}
// For a directory's entry, dataOffset holds the offset of its record in the directory table
// instead of a place in the data area.
std::size_t childRecordOf(const FileEntry& entry) {
    return static_cast<std::size_t>(entry.dataOffset & Low32);
}

// --- Code pages ------------------------------------------------------------------------------

struct CodePage {
    std::uint32_t number;
    bool converts;        // false for 32764, the kit's own numbering, which no converter knows
    std::size_t unitSize; // bytes of one code unit
    bool bigEndian;
};

// A unit size of 1 does not mean one byte per character: 932, 936, 949, 950 and 65001 have longer
// characters, which readCharacter puts together. 932 must stay in this table, since codePageOf
// falls back to it without a check.
constexpr std::array CodePages{
    CodePage{932, true, 1, false},   CodePage{936, true, 1, false},
    CodePage{949, true, 1, false},   CodePage{950, true, 1, false},
    CodePage{1200, true, 2, false},  CodePage{1201, true, 2, true},
    CodePage{1252, true, 1, false},  CodePage{32764, false, 1, false},
    CodePage{32766, true, 4, false}, CodePage{32767, true, 4, true},
    CodePage{65001, true, 1, false},
};

// Takes 64 bits so that the wide field of a version 6 header is compared whole: 0x1000003A4 must
// not pass for 932 (0x3A4).
const CodePage* findCodePage(std::uint64_t number) {
    const auto found = std::find_if(CodePages.begin(), CodePages.end(),
                                    [&](const CodePage& page) { return page.number == number; });
    return found == CodePages.end() ? nullptr : &*found;
}

// A code page the reader does not know reads as 932, as it does in a header.
const CodePage& codePageOf(std::uint32_t number) {
    const CodePage* page = findCodePage(number);
    return page ? *page : *findCodePage(DefaultCodePage);
}

// --- Characters of a code page -------------------------------------------------------------

constexpr std::uint32_t NotAscii = 0xFFFFFFFF;

// The reading loops step by length, so that a byte inside a longer character is never taken for a
// letter or a separator.
struct Character {
    std::size_t length;  // bytes
    std::uint32_t value; // the ASCII value of a one-unit ASCII character, else NotAscii
    std::size_t lowByte; // which of its bytes holds the low 8 bits of the value
};

// Expects the value of a Character, not a raw byte: the second byte of a two-byte character may be
// 0x5C as well.
bool isSeparator(std::uint32_t value) {
    return value == '\\' || value == '/';
}

bool isDoubleByteLead(std::uint32_t codePage, std::uint8_t byte) {
    switch (codePage) {
    case 932:
        // The bytes 0xA0 to 0xDF between the two ranges are characters of one byte.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

// The character of text that starts at pos (< text.size()), read whole; one cut short by the
// end of text takes the bytes that are left.
Character readCharacter(const CodePage& page, std::string_view text, std::size_t pos) {
    // Goes through an unsigned byte, because a plain char of 0x80 or above may be negative and
    // would fail the range tests below.
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const std::size_t unit = page.unitSize;
    if (unit > 1) {
        // At least one byte is left, as pos is before the end, so the length is never 0 and a
        // caller's loop always moves on.
        if (left < unit) {
            return {left, NotAscii, 0};
        }
        // Takes the bytes from the most significant down. In 1200 the bytes 61 00 are read as
        // index 1, then 0, giving 0x61 with its low byte at 0; in 1201 the same letter is 00 61
        // with its low byte at 1.
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < unit; ++i) {
            const std::uint32_t byte = byteAt(page.bigEndian ? i : unit - 1 - i);
            value = value << 8 | byte;
        }
        return {unit, value < 0x80 ? value : NotAscii, page.bigEndian ? unit - 1 : 0};
    }
    const std::uint8_t lead = byteAt(0);
    if (lead < 0x80) {
        return {1, lead, 0};
    }
    std::size_t length = 1;
    if (page.number == 65001) {
        // The lead byte only sets an upper limit. The loop stops at the first byte that is no
        // continuation byte, so a broken sequence does not swallow a separator: in E3 2F the first
        // character is one byte long and the "/" is read next.
        const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        while (length < expected && length < left && (byteAt(length) & 0xC0) == 0x80) {
            ++length;
        }
    } else if (isDoubleByteLead(page.number, lead) && left >= 2) {
        // The second byte is taken whatever its value. In 932 the bytes 83 5C are thus one
        // character, and its 5C does not split a path.
        length = 2;
    }
    return {length, NotAscii, 0};
}

// The name ends at its first zero unit inside its 4n bytes.
std::size_t nameLength(const CodePage& page, std::span<const std::uint8_t> name) {
    // Compares whole units, since in a two-byte page the letter 61 00 holds a zero byte without
    // ending the name. A name with no zero unit ends with its last whole unit.
    const std::size_t unit = page.unitSize;
    std::size_t length = 0;
    while (length + unit <= name.size() &&
           std::any_of(name.begin() + static_cast<std::ptrdiff_t>(length),
                       name.begin() + static_cast<std::ptrdiff_t>(length + unit),
                       [](std::uint8_t byte) { return byte != 0; })) {
        length += unit;
    }
    return length;
}

// Gives "/" in the archive's own encoding, so that joined paths stay valid text: 2F in 932, 2F 00
// in 1200, 00 2F in 1201.
std::string encodeSeparator(const CodePage& page) {
    std::string separator(page.unitSize, '\0');
    separator[page.bigEndian ? page.unitSize - 1 : 0] = '/';
    return separator;
}

// --- Name entries ------------------------------------------------------------------------

struct NameView {
    // Counts words of 4 bytes in each of the two names. A wordCount of 3 makes an entry of 4 + 12
    // + 12 = 28 bytes.
    std::uint16_t wordCount;
    std::uint16_t parity;
    // Both spans point into the context's table block, so a view must not outlive it.
    std::span<const std::uint8_t> upperName;
    std::span<const std::uint8_t> displayName;
};

// The name entry at offset in the table block, or nothing when it does not fit there.
std::optional<NameView> readNameEntry(const ArchiveContext& context, std::size_t offset) {
    const std::span<const std::uint8_t> block = context.tableBlock;
    // The first test keeps the subtraction in the second from wrapping below zero; the 4 bytes are
    // wordCount and parity.
    if (offset > block.size() || block.size() - offset < 4) {
        return std::nullopt;
    }
    const auto wordCount = static_cast<std::uint16_t>(readLe(block, offset, 2));
    const std::size_t nameBytes = std::size_t{4} * wordCount;
    // Both names must fit behind the 4 bytes just checked. An entry without words is refused,
    // since even an empty name takes one word in makeUpperName.
    if (wordCount == 0 || block.size() - offset - 4 < 2 * nameBytes) {
        return std::nullopt;
    }
    return NameView{wordCount, static_cast<std::uint16_t>(readLe(block, offset + 2, 2)),
                    block.subspan(offset + 4, nameBytes),
                    block.subspan(offset + 4 + nameBytes, nameBytes)};
}

bool nameMatches(const ArchiveContext& context, const FileEntry& entry, const SearchName& name) {
    // Read without a check, because tablesHoldTogether has already refused archives with a
    // reachable entry whose name does not fit.
    const NameView stored = *readNameEntry(context, nameOffsetOf(entry));
    // The counts are compared first, as they rule out most names cheaply. The sizes are compared
    // too because wordCount can wrap: a name of 262144 bytes has 65537 words and a wordCount of 1,
    // the same as a name of 3 bytes.
    return stored.wordCount == name.wordCount && stored.parity == name.parity &&
           stored.upperName.size() == name.words.size() &&
           std::equal(stored.upperName.begin(), stored.upperName.end(), name.words.begin());
}

// --- Checking the tables --------------------------------------------------------------------

bool recordFits(const ArchiveContext& context, std::uint64_t record) {
    // Needs directoryTable to lie within the block, which loadArchiveTables checks first;
    // otherwise the subtraction would wrap.
    const std::uint64_t room = context.tableBlock.size() - context.directoryTable;
    return record <= room && room - record >= directoryRecordSize(context.version);
}

// The entries of a directory lie inside the table block; the caller has checked the record.
bool entriesFit(const ArchiveContext& context, const DirectoryRecord& record) {
    // Divides the room instead of multiplying the count. With 100 bytes of room, a
    // firstEntryOffset of 12 and entries of 44 bytes, (100 - 12) / 44 allows 2 entries.
    const std::uint64_t room = context.tableBlock.size() - context.fileTable;
    return record.firstEntryOffset <= room &&
           (room - record.firstEntryOffset) / fileEntrySize(context.version) >= record.entryCount;
}

// Walks the whole directory tree once: every record, entry and name entry reachable from
// the root lies inside the table block, every directory is reached once and names its
// parent, the entries of all directories together fit in the block, and no path from the
// root is longer than MaxEntryPathLength. Lookups and listings then read without checks.
bool tablesHoldTogether(const ArchiveContext& context) {
    struct Pending {
        std::size_t record;
        std::uint64_t pathLength;
    };
    const CodePage& page = codePageOf(context.codePage);
    // A limit for all directories together: a block of 440 bytes with entries of 44 bytes can hold
    // 10. It bounds the walk even when several directories claim the same entries.
    std::uint64_t entryBudget = context.tableBlock.size() / fileEntrySize(context.version);
    // An explicit stack, so that deep nesting in an archive does not use up the call stack. The
    // root is record 0 with an empty path.
    std::vector<Pending> pending{{0, 0}};
    // Holds the root from the start, so an entry that leads back to it is refused like any other
    // record reached twice.
    std::unordered_set<std::size_t> seen{0};
    while (!pending.empty()) {
        const Pending directory = pending.back();
        pending.pop_back();
        const DirectoryRecord record = readDirectoryRecord(context, directory.record);
        if (record.entryCount > entryBudget || !entriesFit(context, record)) {
            return false;
        }
        entryBudget -= record.entryCount;
        for (std::uint64_t i = 0; i < record.entryCount; ++i) {
            const FileEntry entry = readFileEntry(context, entryPosition(context, record, i));
            const std::optional<NameView> name = readNameEntry(context, nameOffsetOf(entry));
            if (!name) {
                return false;
            }
            // The 1 stands for a separator and is counted for elements at the root too: a file
            // "abc" there counts 4, and "de" in a directory "abc" counts 4 + 1 + 2 = 7.
            const std::uint64_t pathLength =
                directory.pathLength + 1 + nameLength(page, name->displayName);
            if (pathLength > MaxEntryPathLength) {
                return false;
            }
            if (!entry.isDirectory()) {
                continue;
            }
            const std::size_t child = childRecordOf(entry);
            // The order matters: the record may be read only once recordFits has passed. The
            // insert fails for a record met before, which rules out cycles and shared directories
            // and makes sure that the walk ends.
            if (!recordFits(context, child) || !seen.insert(child).second ||
                readDirectoryRecord(context, child).parentOffset != directory.record) {
                return false;
            }
            pending.push_back({child, pathLength});
        }
    }
    return true;
}

// --- Lookups ---------------------------------------------------------------------------------

// The offset in the table block of the first entry of the current directory that is (or is
// not) a directory and has the name.
std::optional<std::size_t> findInCurrentDirectory(const ArchiveContext& context,
                                                  const SearchName& name, bool directory) {
    // Relies on currentDirectory being the offset of a record that tablesHoldTogether has reached.
    const DirectoryRecord record = readDirectoryRecord(context, context.currentDirectory);
    for (std::uint64_t i = 0; i < record.entryCount; ++i) {
        const std::size_t position = entryPosition(context, record, i);
        const FileEntry entry = readFileEntry(context, position);
        // A file and a directory may share a name, so the kind must match as well. Among equal
        // names the first in the table wins.
        if (entry.isDirectory() == directory && nameMatches(context, entry, name)) {
            return position;
        }
    }
    return std::nullopt;
}

// Moves currentDirectory only when the name is found; on failure it stays as it was.
bool enterDirectory(ArchiveContext& context, const SearchName& name) {
    const std::optional<std::size_t> position = findInCurrentDirectory(context, name, true);
    if (!position) {
        return false;
    }
    context.currentDirectory = childRecordOf(readFileEntry(context, *position));
    return true;
}

} // namespace

// Defined here because the header only declares ArchiveContext, and delete needs the complete
// type.
void ArchiveContextDeleter::operator()(ArchiveContext* context) const {
    delete context;
}

// --- Layout ----------------------------------------------------------------------------------

std::size_t headerSize(std::uint16_t version) {
    // Magic and version (2 + 2) and the table block's size (4) come first, then four offsets of 4
    // bytes: 24. Versions 4 and 5 add the code page, 28. Version 6 has five fields of 8 bytes
    // after the first 8, 48.
    return version <= 3 ? 24 : version <= 5 ? 28 : version == 6 ? 48 : 0;
}

std::size_t fileEntrySize(std::uint16_t version) {
    return version <= 1 ? 40 : version <= 5 ? 44 : version == 6 ? 64 : 0;
}

// Four fields, as readDirectoryRecord reads them: 4 bytes wide up to version 5, 8 in version 6.
std::size_t directoryRecordSize(std::uint16_t version) {
    return version <= 5 ? 16 : version == 6 ? 32 : 0;
}

bool versionHasPacking(std::uint16_t version) {
    return version >= 2;
}

// Up to version 4 the key runs on with the position in the file; from version 5 the table block
// begins the key cycle at 0.
std::uint64_t tableBlockKeyPosition(std::uint16_t version, std::uint64_t tableBlockStart) {
    return version <= 4 ? tableBlockStart : 0;
}

std::uint64_t memberKeyPosition(std::uint16_t version, std::uint64_t storedOffset,
                                std::uint64_t dataSize, std::uint64_t index) {
    // From version 5 the cycle starts from the content's size, not the stored size, wherever the
    // member lies. For a member of 50 bytes at offset 100, byte 5 has position 105 in version 3
    // (key byte 105 % 12 = 9) and 55 in version 6 (key byte 7).
    return (version <= 4 ? storedOffset : dataSize) + index;
}

bool isStored(const FileEntry& entry, std::uint16_t version) {
    // The marker follows the field's width: 0xFFFFFFFF means "stored as is" in versions 2 to 5 but
    // is an ordinary size in version 6.
    const std::uint64_t storedMarker =
        isNewGeneration(version) ? std::numeric_limits<std::uint64_t>::max() : Low32;
    return !versionHasPacking(version) || entry.packedSize == storedMarker;
}

bool isKnownCodePage(std::uint64_t codePage) {
    return findCodePage(codePage) != nullptr;
}

bool hasTextConversion(std::uint32_t codePage) {
    // Asks findCodePage rather than codePageOf, so an unknown number has no conversion instead of
    // being treated as 932.
    const CodePage* page = findCodePage(codePage);
    return page && page->converts;
}

std::optional<std::string> textToCodePage(std::string_view utf8, std::uint32_t codePage) {
    if (!hasTextConversion(codePage)) {
        return std::nullopt;
    }
    return convertText(utf8, 65001, codePage);
}

std::optional<std::string> textFromCodePage(std::string_view text, std::uint32_t codePage) {
    if (!hasTextConversion(codePage)) {
        return std::nullopt;
    }
    return convertText(text, codePage, 65001);
}

// --- Opening -------------------------------------------------------------------------------

ArchivePtr loadArchiveTables(const std::string& path, std::optional<std::string_view> key) {
    std::optional<OsFile> file = OsFile::open(path);
    if (!file) {
        return nullptr;
    }
    ArchivePtr context(new ArchiveContext);
    context->path = path;
    context->fileSize = file->size();

    // The magic tells whether the key is right; else the fallback key may be.
    std::array<std::uint8_t, 48> header{};
    // Keeps the bytes as they are in the file. The fallback key needs them undecoded, while
    // applyKey works in place and would otherwise mix both keys.
    std::array<std::uint8_t, 4> start{};
    if (file->readAt(0, start) != start.size()) {
        return nullptr;
    }
    // Leaves the 4 bytes decoded with the candidate in header, so after the last call bytes 2 and
    // 3 hold the version under the key that fitted.
    const auto decodesWith = [&](const KeyBytes& candidate) {
        std::copy(start.begin(), start.end(), header.begin());
        applyKey({header.data(), start.size()}, candidate, 0);
        return readLe(header, 0, 2) == Magic;
    };
    context->key = deriveKeyBytes(key);
    if (!decodesWith(context->key)) {
        // From here on this key replaces the caller's, for the rest of the header, the table block
        // and the members.
        context->key = fallbackKeyBytes();
        if (!decodesWith(context->key)) {
            return nullptr;
        }
    }
    context->version = static_cast<std::uint16_t>(readLe(header, 2, 2));
    const std::uint16_t version = context->version;
    // The version must be tested first: headerSize is 0 for an unknown one, and 0 - 4 would wrap
    // to a huge length. The largest header, 48 bytes, just fills the array.
    if (version > NewestVersion ||
        !keyedRead(*file, 4, {header.data() + 4, headerSize(version) - 4}, context->key, 4)) {
        return nullptr;
    }

    const std::uint64_t tableBlockSize = readLe(header, 4, 4);
    std::uint64_t tableBlockStart = 0;
    std::uint64_t fileTableOffset = 0;
    std::uint64_t directoryTableOffset = 0;
    std::uint64_t codePage = DefaultCodePage; // versions 0 to 3 carry none
    if (isNewGeneration(version)) {
        context->dataStart = readLe(header, 8, 8);
        tableBlockStart = readLe(header, 16, 8);
        // Offsets inside the table block need no more than 32 bits, since the block's size is a
        // 4-byte field in every version.
        fileTableOffset = readLe(header, 24, 8) & Low32;
        directoryTableOffset = readLe(header, 32, 8) & Low32;
        codePage = readLe(header, 40, 8);
    } else {
        context->dataStart = readLe(header, 8, 4);
        tableBlockStart = readLe(header, 12, 4);
        fileTableOffset = readLe(header, 16, 4);
        directoryTableOffset = readLe(header, 20, 4);
        if (version >= 4) {
            codePage = readLe(header, 24, 4);
        }
    }
    context->codePage =
        isKnownCodePage(codePage) ? static_cast<std::uint32_t>(codePage) : DefaultCodePage;

    // The table block lies inside the file and holds the tables' starts and the root record;
    // the data area starts inside the file.
    const std::uint64_t fileSize = context->fileSize;
    // Each subtraction comes after the test that keeps it from going below zero. In a file of 1000
    // bytes a table block at 900 may have at most 100 bytes. recordFits, entriesFit and
    // checkMember subtract without a check on the strength of these tests.
    if (tableBlockStart > fileSize || tableBlockSize > fileSize - tableBlockStart ||
        context->dataStart > fileSize || fileTableOffset > tableBlockSize ||
        directoryTableOffset > tableBlockSize ||
        tableBlockSize - directoryTableOffset < directoryRecordSize(version)) {
        return nullptr;
    }
    // Allocated only now that the size is known to be no larger than the file, so a false size in
    // a small file cannot ask for gigabytes.
    std::optional<std::vector<std::uint8_t>> tableBlock = allocateBytes(tableBlockSize);
    if (!tableBlock) {
        return nullptr;
    }
    context->tableBlock = std::move(*tableBlock);
    if (!keyedRead(*file, tableBlockStart, context->tableBlock, context->key,
                   tableBlockKeyPosition(version, tableBlockStart))) {
        return nullptr;
    }
    // The tables' starts must be set before tablesHoldTogether, which finds every record and entry
    // through them.
    context->fileTable = static_cast<std::size_t>(fileTableOffset);
    context->directoryTable = static_cast<std::size_t>(directoryTableOffset);
    context->currentDirectory = 0;
    // The lookups and listEntries read the tables unchecked, so no context may be returned that
    // has not passed this.
    if (!tablesHoldTogether(*context)) {
        return nullptr;
    }
    return context;
}

std::uint16_t archiveVersion(const ArchiveContext& context) {
    return context.version;
}
std::uint32_t archiveCodePage(const ArchiveContext& context) {
    return context.codePage;
}
const KeyBytes& archiveKey(const ArchiveContext& context) {
    return context.key;
}

// --- Names and lookups -----------------------------------------------------------------------

SearchName makeUpperName(std::uint32_t codePage, std::string_view name) {
    // Works on a copy of the same length, so positions found in name hold in upper.words too.
    const CodePage& page = codePageOf(codePage);
    SearchName upper;
    upper.words.assign(name.begin(), name.end());
    for (std::size_t pos = 0; pos < name.size();) {
        const Character character = readCharacter(page, name, pos);
        // Only a whole ASCII character has such a value. The second byte 0x61 of a two-byte
        // character in 932 is no letter and stays as it is.
        if (character.value >= 'a' && character.value <= 'z') {
            // Changes only the byte that holds the letter: in 1201 the bytes 00 61 become 00 41.
            upper.words[pos + character.lowByte] -= 'a' - 'A';
        }
        pos += character.length;
    }
    // Sums the bytes after upper-casing, modulo 65536: "ab" gives 0x41 + 0x42 = 0x83. The padding
    // added next is zero and would not change the sum.
    for (const std::uint8_t byte : upper.words) {
        upper.parity = static_cast<std::uint16_t>(upper.parity + byte);
    }
    // Pads to the next multiple of 4 with at least one zero byte: 3 bytes become 4, 4 become 8,
    // and an empty name becomes 4, one word.
    upper.words.resize((upper.words.size() / 4 + 1) * 4, 0);
    upper.wordCount = static_cast<std::uint16_t>(upper.words.size() / 4);
    return upper;
}

SearchName makeSearchName(std::uint32_t codePage, std::string_view text, std::size_t* bytesUsed) {
    const CodePage& page = codePageOf(codePage);
    std::size_t length = 0;
    while (length < text.size()) {
        const Character character = readCharacter(page, text, length);
        if (isSeparator(character.value)) {
            break;
        }
        length += character.length;
    }
    // The separator is not counted, so a caller that goes on must step over it itself.
    if (bytesUsed) {
        *bytesUsed = length;
    }
    return makeUpperName(codePage, text.substr(0, length));
}

bool walkDirectories(ArchiveContext& context, std::string_view path) {
    const CodePage& page = codePageOf(context.codePage);
    // The forms ".", ".." and a lone separator are special only as the whole path. Inside a longer
    // one, as in "a/..", the dots are looked up like any other name.
    if (!path.empty()) {
        const Character first = readCharacter(page, path, 0);
        if (first.length == path.size()) {
            if (first.value == '.') {
                return true;
            }
            if (isSeparator(first.value)) {
                context.currentDirectory = 0;
                return true;
            }
        } else if (first.value == '.') {
            // There is a character to read here, because the first one did not use up the path.
            const Character second = readCharacter(page, path, first.length);
            if (second.value == '.' && first.length + second.length == path.size()) {
                // The root has no parent, so going up from it fails.
                if (context.currentDirectory == 0) {
                    return false;
                }
                context.currentDirectory =
                    readDirectoryRecord(context, context.currentDirectory).parentOffset;
                return true;
            }
        }
    }
    // Takes one element per round. "a/b/" enters a, goes on at 2, enters b and ends at 4, the
    // path's end; "/a" has an empty first element, which leads to the root, and then enters a. An
    // empty path looks for a directory with an empty name.
    std::size_t pos = 0;
    while (true) {
        std::size_t used = 0;
        const SearchName name = makeSearchName(context.codePage, path.substr(pos), &used);
        const std::size_t end = pos + used;
        if (end == path.size()) {
            return enterDirectory(context, name);
        }
        // The element is followed by a separator; an empty one stands for the root.
        if (used == 0) {
            context.currentDirectory = 0;
        } else if (!enterDirectory(context, name)) {
            return false;
        }
        // A separator may take more than one byte, 2 in 1200 for example, so its length is read
        // rather than assumed.
        pos = end + readCharacter(page, path, end).length;
        if (pos == path.size()) {
            return true;
        }
    }
}

std::optional<FileEntry> findFileEntry(ArchiveContext& context, std::string_view memberPath) {
    const CodePage& page = codePageOf(context.codePage);
    // The walks below move the current directory, which lookups share, so it is kept here and put
    // back before the return whether or not the member was found.
    const std::size_t savedDirectory = context.currentDirectory;
    // Becomes the offset just after the last separator: 2 for "a/b.txt". It stays 0 when the path
    // has no separator, and the current directory alone is searched then.
    std::size_t lastElement = 0;
    for (std::size_t pos = 0; pos < memberPath.size();) {
        const Character character = readCharacter(page, memberPath, pos);
        pos += character.length;
        if (isSeparator(character.value)) {
            lastElement = pos;
        }
    }
    std::optional<std::size_t> position;
    if (lastElement == 0) {
        position =
            findInCurrentDirectory(context, makeSearchName(context.codePage, memberPath), false);
    } else if (!walkDirectories(context, memberPath)) {
        // Not a directory: walk to the member's directory and look for the file there.
        context.currentDirectory = savedDirectory;
        // The part passed on keeps its final separator, so "/b.txt" is walked as "/", the root,
        // and "a/b.txt" as "a/", which enters a.
        if (walkDirectories(context, memberPath.substr(0, lastElement))) {
            position = findInCurrentDirectory(
                context, makeSearchName(context.codePage, memberPath.substr(lastElement)), false);
        }
    }
    std::optional<FileEntry> entry;
    if (position) {
        entry = readFileEntry(context, *position);
    }
    context.currentDirectory = savedDirectory;
    return entry;
}

std::vector<ListedEntry> listEntries(const ArchiveContext& context) {
    struct Pending {
        std::size_t record;
        std::string prefix; // the directory's path and a separator; empty for the root
    };
    const CodePage& page = codePageOf(context.codePage);
    const std::string separator = encodeSeparator(page);
    // Keeps each entry's offset in the table block, because the stack visits directories in
    // another order than the table's.
    std::vector<std::pair<std::size_t, ListedEntry>> found;
    std::vector<Pending> pending{{0, ""}};
    while (!pending.empty()) {
        const Pending directory = std::move(pending.back());
        pending.pop_back();
        const DirectoryRecord record = readDirectoryRecord(context, directory.record);
        for (std::uint64_t i = 0; i < record.entryCount; ++i) {
            const std::size_t position = entryPosition(context, record, i);
            const FileEntry entry = readFileEntry(context, position);
            // Uses the display name, which keeps its case; the upper-cased one serves only for
            // matching. The view needs no check after tablesHoldTogether.
            const std::span<const std::uint8_t> displayName =
                readNameEntry(context, nameOffsetOf(entry))->displayName;
            std::string path = directory.prefix;
            path.append(displayName.begin(),
                        displayName.begin() +
                            static_cast<std::ptrdiff_t>(nameLength(page, displayName)));
            if (entry.isDirectory()) {
                // Must come before the push below, which moves path away.
                pending.push_back({childRecordOf(entry), path + separator});
            }
            found.push_back({position, {std::move(path), entry}});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ListedEntry> listed;
    listed.reserve(found.size());
    for (auto& [position, listedEntry] : found) {
        listed.push_back(std::move(listedEntry));
    }
    return listed;
}

// --- Members ---------------------------------------------------------------------------------

std::optional<MemberSpan> checkMember(const ArchiveContext& context, const FileEntry& entry) {
    // The subtraction cannot wrap, as loadArchiveTables requires dataStart to lie within the file.
    // The sum below is therefore at most the file's size.
    if (entry.isDirectory() || entry.dataOffset > context.fileSize - context.dataStart) {
        return std::nullopt;
    }
    MemberSpan span;
    span.storedOffset = context.dataStart + entry.dataOffset;
    span.packed = !isStored(entry, context.version);
    // For a packed member dataSize is the size after unpacking, so the bytes to read from the file
    // are packedSize.
    span.storedSize = span.packed ? entry.packedSize : entry.dataSize;
    if (span.storedSize > context.fileSize - span.storedOffset) {
        return std::nullopt;
    }
    // A packed member is allocated at its unpacked size: that size must be one its block
    // can produce.
    if (span.packed &&
        (entry.packedSize < PackedHeadSize || entry.dataSize > Low32 ||
         entry.dataSize > (entry.packedSize - PackedHeadSize) * MaxUnpackedPerPackedByte)) {
        // With a packedSize of 11 there are 2 bytes after the head, which can give 2 * 2049 = 4098
        // bytes at most; a dataSize of 5000 is refused before anything is allocated.
        return std::nullopt;
    }
    return span;
}

std::optional<std::vector<std::uint8_t>> readPackedMember(OsFile& file,
                                                          const ArchiveContext& context,
                                                          const FileEntry& entry,
                                                          const MemberSpan& span) {
    // The span must come from checkMember, which has bounded both sizes allocated here.
    std::optional<std::vector<std::uint8_t>> block = allocateBytes(span.storedSize);
    std::optional<std::vector<std::uint8_t>> content = allocateBytes(entry.dataSize);
    if (!block || !content ||
        !keyedRead(file, span.storedOffset, *block, context.key,
                   memberKeyPosition(context.version, span.storedOffset, entry.dataSize, 0)) ||
        !unpackBlock(*block, *content)) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::vector<std::uint8_t>> readMember(const ArchiveContext& context,
                                                    const FileEntry& entry) {
    const std::optional<MemberSpan> span = checkMember(context, entry);
    // Opened anew by path for each read, and only when the member's place and sizes have passed
    // the check.
    std::optional<OsFile> file = span ? OsFile::open(context.path) : std::nullopt;
    if (!file) {
        return std::nullopt;
    }
    if (span->packed) {
        return readPackedMember(*file, context, entry, *span);
    }
    // For a stored member storedSize equals dataSize, so the bytes read and decoded in place are
    // already the content.
    std::optional<std::vector<std::uint8_t>> content = allocateBytes(span->storedSize);
    if (!content ||
        !keyedRead(*file, span->storedOffset, *content, context.key,
                   memberKeyPosition(context.version, span->storedOffset, entry.dataSize, 0))) {
        return std::nullopt;
    }
    return content;
}

} // namespace archive
