// Text conversion between the archives' code pages with the answers of glibc's iconv, without
// the system's converter: the browser's, whose C library cannot serve (it has no CP932,
// cannot write GBK, CP949 or Big5, writes '*' for a character that CP1252 lacks, and refuses
// the UTF-8 forms beyond U+10FFFF that glibc reads). Text goes through code points: the byte
// code pages by tables of glibc's answers (code_page_tables.h), the Unicode forms by hand.
#include "code_page_tables.h"
#include "internal.h"

#include <algorithm>
#include <bit>

namespace archive {

namespace {

using CodePoints = std::vector<std::uint32_t>;

constexpr std::uint32_t Utf8 = 65001;
constexpr std::uint32_t LastCodePoint = 0x10FFFF;

bool isSurrogate(std::uint32_t point) {
    return point >= 0xD800 && point <= 0xDFFF;
}

const ByteCodePage* findByteCodePage(std::uint32_t number) {
    const auto found =
        std::find_if(byteCodePages.begin(), byteCodePages.end(),
                     [&](const ByteCodePage& page) { return page.number == number; });
    return found == byteCodePages.end() ? nullptr : &*found;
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

// --- The byte code pages, by their tables ------------------------------------------------

std::uint16_t pairOf(const ByteCodePage& page, std::uint8_t lead, std::uint8_t trail) {
    if (page.rows.empty()) {
        return NoCharacter;
    }
    const LeadRow& row = page.rows[lead];
    return trail >= row.firstTrail && trail <= row.lastTrail
               ? page.pairs[row.offset + trail - row.firstTrail]
               : NoCharacter;
}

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

// For each page, the first sequence in byte order that reads as each code point of the
// Basic Multilingual Plane: how it is written unless the page's writtenAs says otherwise.
using FirstReadings =
    std::array<std::vector<std::uint16_t>, std::tuple_size_v<decltype(byteCodePages)>>;

const FirstReadings& firstReadings() {
    static const FirstReadings readings = [] {
        FirstReadings built;
        for (std::size_t i = 0; i < byteCodePages.size(); ++i) {
            const ByteCodePage& page = byteCodePages[i];
            built[i].assign(0x10000, Unwritable);
            for (std::uint32_t sequence = 0x10000; sequence-- > 0;) {
                const auto lead = static_cast<std::uint8_t>(sequence >> 8);
                const auto trail = static_cast<std::uint8_t>(sequence & 0xFF);
                const std::uint16_t point =
                    sequence < 0x100 ? page.singles[trail] : pairOf(page, lead, trail);
                if (point != NoCharacter) {
                    built[i][point] = static_cast<std::uint16_t>(sequence);
                }
            }
        }
        return built;
    }();
    return readings;
}

// How the page writes a code point: as a sequence of its tables, Unwritable or LeftOut.
std::uint16_t sequenceOf(const ByteCodePage& page, std::uint32_t point) {
    const auto other = std::lower_bound(
        page.writtenAs.begin(), page.writtenAs.end(), point,
        [](const WrittenAs& written, std::uint32_t value) { return written.codePoint < value; });
    if (other != page.writtenAs.end() && other->codePoint == point) {
        return other->sequence;
    }
    const std::vector<std::uint16_t>& first =
        firstReadings()[static_cast<std::size_t>(&page - byteCodePages.data())];
    return point < first.size() ? first[point] : Unwritable;
}

std::optional<std::string> writeBytes(const CodePoints& points, const ByteCodePage& page) {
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

std::optional<CodePoints> read(std::string_view text, std::uint32_t codePage) {
    if (codePage == Utf8) {
        return readUtf8(text);
    }
    if (const ByteCodePage* page = findByteCodePage(codePage)) {
        return readBytes(text, *page);
    }
    return readUnicodeUnits(text, codePageOf(codePage));
}

std::optional<std::string> write(const CodePoints& points, std::uint32_t codePage) {
    if (codePage == Utf8) {
        return writeUtf8(points);
    }
    if (const ByteCodePage* page = findByteCodePage(codePage)) {
        return writeBytes(points, *page);
    }
    return writeUnicodeUnits(points, codePageOf(codePage));
}

} // namespace

std::optional<std::string> convertByTables(std::string_view text, std::uint32_t fromCodePage,
                                           std::uint32_t toCodePage) {
    if (!hasTextConversion(fromCodePage) || !hasTextConversion(toCodePage)) {
        return std::nullopt;
    }
    const std::optional<CodePoints> points = read(text, fromCodePage);
    return points ? write(*points, toCodePage) : std::nullopt;
}

} // namespace archive
