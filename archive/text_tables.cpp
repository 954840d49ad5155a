// Text conversion between the archives' code pages with the answers of glibc's iconv, without
// the system's converter: the browser's, whose C library cannot serve (it has no CP932,
// cannot write GBK, CP949 or Big5, writes '*' for a character that CP1252 lacks, and refuses
// the UTF-8 forms beyond U+10FFFF that glibc reads). Text goes through code points: the byte
// code pages by tables of glibc's answers (code_page_tables.h), the Unicode forms by hand.
#include "code_page_tables.h"
#include "internal.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <variant>

namespace archive {

namespace {

using CodePoints = std::vector<std::uint32_t>;

constexpr std::uint32_t Utf8 = 65001;
constexpr std::uint32_t LastCodePoint = 0x10FFFF;

bool isSurrogate(std::uint32_t point) {
    return point >= 0xD800 && point <= 0xDFFF;
}

bool isBytePage(std::uint32_t number) {
    return std::find(BytePages.begin(), BytePages.end(), number) != BytePages.end();
}

// --- UTF-8, as glibc reads and writes it: the 31-bit forms of ISO 10646 too --------------

// The bytes of a character, told by its lead byte's leading ones; 0 for a byte that leads
// none.
std::size_t utf8Length(std::uint8_t lead) {
    const int ones = std::countl_one(lead);
    return ones == 0 ? 1 : ones == 1 || ones > 6 ? 0 : static_cast<std::size_t>(ones);
}

// The smallest code point that needs length bytes, by length; a longer form than a
// character needs is refused.
constexpr std::uint32_t Utf8Least[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

std::optional<CodePoints> readUtf8(std::string_view text) {
    CodePoints points;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
        const std::size_t length = utf8Length(byteAt(pos));
        if (length == 0 || text.size() - pos < length) {
            return std::nullopt;
        }
        std::uint32_t point = byteAt(pos) & (0x7F >> (length == 1 ? 0 : length));
        for (std::size_t i = 1; i < length; ++i) {
            if ((byteAt(pos + i) & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = point << 6 | (byteAt(pos + i) & 0x3F);
        }
        if (point < Utf8Least[length] || isSurrogate(point)) {
            return std::nullopt;
        }
        points.push_back(point);
        pos += length;
    }
    return points;
}

std::string writeUtf8(const CodePoints& points) {
    std::string text;
    for (const std::uint32_t point : points) {
        std::size_t length = 1;
        while (length < 6 && point >= Utf8Least[length + 1]) {
            ++length;
        }
        const std::uint32_t leadMark = length == 1 ? 0 : 0xFF00 >> length & 0xFF;
        text += static_cast<char>(leadMark | point >> (6 * (length - 1)));
        for (std::size_t i = length - 1; i-- > 0;) {
            text += static_cast<char>(0x80 | (point >> (6 * i) & 0x3F));
        }
    }
    return text;
}

// --- UTF-16 and UTF-32 -------------------------------------------------------------------

std::optional<CodePoints> readUnicodeUnits(std::string_view text, const CodePage& page) {
    if (text.size() % page.unitSize != 0) {
        return std::nullopt;
    }
    CodePoints points;
    for (std::size_t pos = 0; pos < text.size(); pos += page.unitSize) {
        std::uint32_t point = readUnit(page, text, pos);
        const std::size_t next = pos + page.unitSize;
        if (page.unitSize == 2 && point >= 0xD800 && point <= 0xDBFF && next < text.size()) {
            const std::uint32_t low = readUnit(page, text, next);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                pos = next;
            }
        }
        if (point > LastCodePoint || isSurrogate(point)) {
            return std::nullopt;
        }
        points.push_back(point);
    }
    return points;
}

std::optional<std::string> writeUnicodeUnits(const CodePoints& points, const CodePage& page) {
    std::string text;
    for (const std::uint32_t point : points) {
        if (point > LastCodePoint) {
            return std::nullopt;
        }
        if (page.unitSize == 2 && point >= 0x10000) {
            text += writeUnit(page, 0xD800 + ((point - 0x10000) >> 10));
            text += writeUnit(page, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            text += writeUnit(page, point);
        }
    }
    return text;
}

// --- The tables' file ---------------------------------------------------------------------

// A page with, for each code point of the Basic Multilingual Plane, the first sequence in
// byte order that reads as it: how it is written unless the page's writtenAs says otherwise.
struct LoadedPage {
    ByteCodePage page;
    std::vector<std::uint16_t> firstReadings;
};
struct Tables {
    std::string file;
    std::array<LoadedPage, BytePages.size()> pages;
};

std::uint16_t pairOf(const ByteCodePage& page, std::uint8_t lead, std::uint8_t trail) {
    if (page.rows.empty()) {
        return NoCharacter;
    }
    const LeadRow& row = page.rows[lead];
    return trail >= row.firstTrail && trail <= row.lastTrail
               ? page.pairs[row.offset + trail - row.firstTrail]
               : NoCharacter;
}

std::vector<std::uint16_t> firstReadingsOf(const ByteCodePage& page) {
    std::vector<std::uint16_t> first(0x10000, Unwritable);
    for (std::uint32_t sequence = 0x10000; sequence-- > 0;) {
        const auto lead = static_cast<std::uint8_t>(sequence >> 8);
        const auto trail = static_cast<std::uint8_t>(sequence & 0xFF);
        const std::uint16_t point =
            sequence < 0x100 ? page.singles[trail] : pairOf(page, lead, trail);
        if (point != NoCharacter) {
            first[point] = static_cast<std::uint16_t>(sequence);
        }
    }
    return first;
}

// The file's little-endian numbers, one after another. Asking for more than is left reads
// nothing and marks the file short.
struct FileReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    bool isShort = false;

    bool has(std::uint64_t size) {
        isShort = isShort || size > bytes.size() - position;
        return !isShort;
    }
    std::uint32_t number(std::size_t size) {
        if (!has(size)) {
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = size; i-- > 0;) {
            value = value << 8 | bytes[position + i];
        }
        position += size;
        return value;
    }
};

// The pages of the file's bytes, checked so that no lookup reads outside them; what is wrong
// when they do not hold together.
std::optional<std::string> readPages(std::span<const std::uint8_t> bytes, Tables& tables) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), TablesMagic, 4) != 0) {
        return "not a file of code page tables";
    }
    FileReader reader{bytes, 4};
    if (const std::uint32_t version = reader.number(4);
        !reader.isShort && version != TablesVersion) {
        return "layout version " + std::to_string(version) + ", not " +
               std::to_string(TablesVersion);
    }
    for (std::size_t i = 0; i < BytePages.size() && !reader.isShort; ++i) {
        ByteCodePage& page = tables.pages[i].page;
        page.number = reader.number(4);
        const std::uint32_t rows = reader.number(4);
        const std::uint32_t pairs = reader.number(4);
        const std::uint32_t writtenAs = reader.number(4);
        if (reader.isShort) {
            break;
        }
        const std::string name = "code page " + std::to_string(page.number);
        if (page.number != BytePages[i]) {
            return name + " where " + std::to_string(BytePages[i]) + " belongs";
        }
        if (rows != 0 && rows != 256) {
            return name + " has " + std::to_string(rows) + " lead rows";
        }
        // The counts are checked against the bytes left before anything is made of them.
        if (!reader.has(2 * (256 + std::uint64_t{pairs}) + 4 * std::uint64_t{rows} +
                        6 * std::uint64_t{writtenAs})) {
            break;
        }
        for (std::uint16_t& single : page.singles) {
            single = static_cast<std::uint16_t>(reader.number(2));
        }
        page.rows.resize(rows);
        for (LeadRow& row : page.rows) {
            row.firstTrail = static_cast<std::uint8_t>(reader.number(1));
            row.lastTrail = static_cast<std::uint8_t>(reader.number(1));
            row.offset = static_cast<std::uint16_t>(reader.number(2));
            if (row.firstTrail <= row.lastTrail &&
                std::uint32_t{row.offset} + (row.lastTrail - row.firstTrail) >= pairs) {
                return name + " has a lead row past its pairs";
            }
        }
        page.pairs.resize(pairs);
        for (std::uint16_t& pair : page.pairs) {
            pair = static_cast<std::uint16_t>(reader.number(2));
        }
        page.writtenAs.resize(writtenAs);
        for (std::size_t k = 0; k < page.writtenAs.size(); ++k) {
            page.writtenAs[k].codePoint = reader.number(4);
            page.writtenAs[k].sequence = static_cast<std::uint16_t>(reader.number(2));
            if (k > 0 && page.writtenAs[k].codePoint <= page.writtenAs[k - 1].codePoint) {
                return name + " has its written forms out of order";
            }
        }
        tables.pages[i].firstReadings = firstReadingsOf(page);
    }
    if (reader.isShort) {
        return "the file ends before its tables do";
    }
    if (reader.position != bytes.size()) {
        return "bytes after the tables";
    }
    return std::nullopt;
}

// The tables of file, or what is wrong with it.
std::variant<std::shared_ptr<const Tables>, std::string> loadTables(const std::string& file) {
    std::optional<OsFile> opened = OsFile::open(file);
    if (!opened) {
        return std::string("missing");
    }
    // Far more than the tables take, and never more than the browser's memory holds.
    if (opened->size() > 0x1000000) {
        return std::string("too large to be the tables");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size()));
    if (opened->readAt(0, bytes) != bytes.size()) {
        return std::string("cannot be read");
    }
    auto tables = std::make_shared<Tables>();
    tables->file = file;
    if (std::optional<std::string> wrong = readPages(bytes, *tables)) {
        return *wrong;
    }
    return tables;
}

// The tables of file, kept once read. A file that fails is tried again at the next need (the
// page's arrives after its first frame), and each reason is said once.
std::shared_ptr<const Tables> tablesOf(const std::string& file) {
    static std::mutex guard;
    static std::shared_ptr<const Tables> kept;
    static std::string said;
    const std::lock_guard lock(guard);
    if (kept && kept->file == file) {
        return kept;
    }
    auto loaded = loadTables(file);
    if (auto* tables = std::get_if<std::shared_ptr<const Tables>>(&loaded)) {
        kept = *tables;
        return kept;
    }
    const std::string why = "code page tables " + file + ": " + std::get<std::string>(loaded) +
                            "; text beyond ASCII in the code pages 932, 936, 949, 950 and "
                            "1252 does not convert";
    if (why != said) {
        std::fprintf(stderr, "%s\n", why.c_str());
        said = why;
    }
    return nullptr;
}

const LoadedPage* findPage(const Tables* tables, std::uint32_t number) {
    if (!tables) {
        return nullptr;
    }
    const auto found =
        std::find_if(tables->pages.begin(), tables->pages.end(),
                     [&](const LoadedPage& loaded) { return loaded.page.number == number; });
    return found == tables->pages.end() ? nullptr : &*found;
}

// --- The byte code pages, by their tables ------------------------------------------------

// A pair where one reads as a character, a single byte elsewhere.
std::optional<CodePoints> readBytes(std::string_view text, const ByteCodePage& page) {
    CodePoints points;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[pos]);
        const std::uint16_t pair =
            pos + 1 < text.size() ? pairOf(page, lead, static_cast<std::uint8_t>(text[pos + 1]))
                                  : NoCharacter;
        const std::uint16_t point = pair != NoCharacter ? pair : page.singles[lead];
        if (point == NoCharacter) {
            return std::nullopt;
        }
        points.push_back(point);
        pos += pair != NoCharacter ? 2 : 1;
    }
    return points;
}

// How the page writes a code point: as a sequence of its tables, Unwritable or LeftOut.
std::uint16_t sequenceOf(const LoadedPage& loaded, std::uint32_t point) {
    const std::vector<WrittenAs>& writtenAs = loaded.page.writtenAs;
    const auto other = std::lower_bound(
        writtenAs.begin(), writtenAs.end(), point,
        [](const WrittenAs& written, std::uint32_t value) { return written.codePoint < value; });
    if (other != writtenAs.end() && other->codePoint == point) {
        return other->sequence;
    }
    return point < loaded.firstReadings.size() ? loaded.firstReadings[point] : Unwritable;
}

std::optional<std::string> writeBytes(const CodePoints& points, const LoadedPage& page) {
    std::string text;
    for (const std::uint32_t point : points) {
        const std::uint16_t sequence = sequenceOf(page, point);
        if (sequence == Unwritable) {
            return std::nullopt;
        }
        if (sequence == LeftOut) {
            continue;
        }
        if (sequence > 0xFF) {
            text += static_cast<char>(sequence >> 8);
        }
        text += static_cast<char>(sequence & 0xFF);
    }
    return text;
}

// --- Any code page -----------------------------------------------------------------------

// A byte code page without its tables does not convert.
std::optional<CodePoints> read(std::string_view text, std::uint32_t codePage,
                               const Tables* tables) {
    if (codePage == Utf8) {
        return readUtf8(text);
    }
    if (isBytePage(codePage)) {
        const LoadedPage* page = findPage(tables, codePage);
        return page ? readBytes(text, page->page) : std::nullopt;
    }
    return readUnicodeUnits(text, codePageOf(codePage));
}

std::optional<std::string> write(const CodePoints& points, std::uint32_t codePage,
                                 const Tables* tables) {
    if (codePage == Utf8) {
        return writeUtf8(points);
    }
    if (isBytePage(codePage)) {
        const LoadedPage* page = findPage(tables, codePage);
        return page ? writeBytes(points, *page) : std::nullopt;
    }
    return writeUnicodeUnits(points, codePageOf(codePage));
}

// Whether ASCII text reads in the code page as in UTF-8.
bool readsAsciiAsItself(std::uint32_t codePage) {
    return codePage == Utf8 || isBytePage(codePage);
}

} // namespace

std::optional<std::string> convertByTables(std::string_view text, std::uint32_t fromCodePage,
                                           std::uint32_t toCodePage,
                                           const std::string& tablesFile) {
    if (!hasTextConversion(fromCodePage) || !hasTextConversion(toCodePage)) {
        return std::nullopt;
    }
    if (readsAsciiAsItself(fromCodePage) && readsAsciiAsItself(toCodePage) &&
        std::all_of(text.begin(), text.end(),
                    [](char byte) { return static_cast<std::uint8_t>(byte) < 0x80; })) {
        return std::string(text);
    }
    const std::shared_ptr<const Tables> tables =
        isBytePage(fromCodePage) || isBytePage(toCodePage) ? tablesOf(tablesFile) : nullptr;
    const std::optional<CodePoints> points = read(text, fromCodePage, tables.get());
    return points ? write(*points, toCodePage, tables.get()) : std::nullopt;
}

} // namespace archive
