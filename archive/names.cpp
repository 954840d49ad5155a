// Names in an archive: the code pages they may be stored in, their conversion from and to
// UTF-8, their characters, and the upper-cased form that lookups compare.
#include "internal.h"

#include <algorithm>

namespace archive {

namespace {

// Splits stored names into characters by code page, so that separators are found and letters
// upper-cased without taking part of a longer character for ASCII. The table holds a page's
// number, whether its text converts, the bytes in a unit and whether they run big-endian.
// makeSearchName cuts one path component with readCharacter and hands it to makeUpperName, which
// walks it the same way and builds the padded bytes, their sum and the word count. Those two fall
// back to DefaultCodePage for an unlisted page, while the text conversions refuse it.
constexpr std::array CodePages{
    CodePage{932, true, 1, false},   CodePage{936, true, 1, false},
    CodePage{949, true, 1, false},   CodePage{950, true, 1, false},
    CodePage{1200, true, 2, false},  CodePage{1201, true, 2, true},
    CodePage{1252, true, 1, false},  CodePage{32764, false, 1, false},
    CodePage{32766, true, 4, false}, CodePage{32767, true, 4, true},
    CodePage{65001, true, 1, false},
};

const CodePage* findCodePage(std::uint64_t number) {
    const auto found = std::find_if(CodePages.begin(), CodePages.end(),
                                    [&](const CodePage& page) { return page.number == number; });
    return found == CodePages.end() ? nullptr : &*found;
}

// In 932 the bytes 0xA0 to 0xDF between the two lead ranges stand alone, so they must not pull in
// the byte after them.
bool isDoubleByteLead(std::uint32_t codePage, std::uint8_t byte) {
    switch (codePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

} // namespace

// --- Characters of a code page -------------------------------------------------------------

const CodePage& codePageOf(std::uint32_t number) {
    const CodePage* page = findCodePage(number);
    // The second lookup is dereferenced unchecked, so DefaultCodePage has to stay in the table.
    return page ? *page : *findCodePage(DefaultCodePage);
}

// Needs pos < text.size(). The length is then at least 1 and at most the bytes left, so callers'
// loops advance and end exactly at the end of the text.
Character readCharacter(const CodePage& page, std::string_view text, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const std::size_t unit = page.unitSize;
    if (unit > 1) {
        if (left < unit) {
            return {left, NotAscii, 0};
        }
        const std::uint32_t value = readUnit(page, text, pos);
        // lowByte is where the ASCII value sits in the unit: 'a' in page 1201 is 00 61, so 1.
        return {unit, value < 0x80 ? value : NotAscii, page.bigEndian ? unit - 1 : 0};
    }
    const std::uint8_t lead = byteAt(0);
    if (lead < 0x80) {
        return {1, lead, 0};
    }
    std::size_t length = 1;
    if (page.number == 65001) {
        const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Stops at the first byte that is no continuation, so a broken sequence does not swallow
        // what follows: E3 81 2F gives length 2 and leaves the '/'.
        while (length < expected && length < left && (byteAt(length) & 0xC0) == 0x80) {
            ++length;
        }
    } else if (isDoubleByteLead(page.number, lead) && left >= 2) {
        length = 2;
    }
    return {length, NotAscii, 0};
}

// The caller makes sure that a whole unit lies at pos. Bytes are taken from the most significant
// down: 61 00 in page 1200 reads as 0x61.
std::uint32_t readUnit(const CodePage& page, std::string_view text, std::size_t pos) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < page.unitSize; ++i) {
        const std::size_t byte = page.bigEndian ? i : page.unitSize - 1 - i;
        value = value << 8 | static_cast<std::uint8_t>(text[pos + byte]);
    }
    return value;
}

std::string writeUnit(const CodePage& page, std::uint32_t value) {
    std::string unit(page.unitSize, '\0');
    for (std::size_t i = 0; i < page.unitSize; ++i) {
        const std::size_t shift = 8 * (page.bigEndian ? page.unitSize - 1 - i : i);
        unit[i] = static_cast<char>(value >> shift & 0xFF);
    }
    return unit;
}

// Stops at the first unit that is all zeros, tested at unit steps: 61 00 00 00 in page 1200 gives
// 2. Without such a unit the whole units count and a partial one at the end is left out.
std::size_t nameLength(const CodePage& page, std::span<const std::uint8_t> name) {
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

std::string encodeSeparator(const CodePage& page) {
    return writeUnit(page, '/');
}

// --- Text conversion -------------------------------------------------------------------------

bool isKnownCodePage(std::uint64_t codePage) {
    return findCodePage(codePage) != nullptr;
}

// Narrower than isKnownCodePage: 32764 is in the table but does not convert.
bool hasTextConversion(std::uint32_t codePage) {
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

// --- Names for lookups -----------------------------------------------------------------------

SearchName makeUpperName(std::uint32_t codePage, std::string_view name) {
    const CodePage& page = codePageOf(codePage);
    SearchName upper;
    upper.words.assign(name.begin(), name.end());
    for (std::size_t pos = 0; pos < name.size();) {
        const Character character = readCharacter(page, name, pos);
        if (character.value >= 'a' && character.value <= 'z') {
            upper.words[pos + character.lowByte] -= 'a' - 'A';
        }
        pos += character.length;
    }
    // Summed after upper-casing, so names differing just in ASCII case agree; the sum wraps at 16
    // bits.
    for (const std::uint8_t byte : upper.words) {
        upper.parity = static_cast<std::uint16_t>(upper.parity + byte);
    }
    // Pads to whole words with at least one zero byte: 5 bytes become 8, 8 become 12, and an empty
    // name becomes 4.
    upper.words.resize((upper.words.size() / 4 + 1) * 4, 0);
    upper.wordCount = static_cast<std::uint16_t>(upper.words.size() / 4);
    return upper;
}

// bytesUsed leaves out the separator, which the caller has to step over; text that begins with one
// gives 0 and an empty name.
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
    if (bytesUsed) {
        *bytesUsed = length;
    }
    return makeUpperName(codePage, text.substr(0, length));
}

} // namespace archive
