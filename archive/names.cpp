// Names in an archive: the code pages they may be stored in, their conversion from and to
// UTF-8, their characters, and the upper-cased form that lookups compare.
#include "internal.h"

#include <algorithm>
#include <iconv.h>

namespace archive {

namespace {

constexpr std::array CodePages{
    CodePage{932, "CP932", 1, false},      CodePage{936, "GBK", 1, false},
    CodePage{949, "CP949", 1, false},      CodePage{950, "BIG5", 1, false},
    CodePage{1200, "UTF-16LE", 2, false},  CodePage{1201, "UTF-16BE", 2, true},
    CodePage{1252, "CP1252", 1, false},    CodePage{32764, nullptr, 1, false},
    CodePage{32766, "UTF-32LE", 4, false}, CodePage{32767, "UTF-32BE", 4, true},
    CodePage{65001, "UTF-8", 1, false},
};

const CodePage* findCodePage(std::uint64_t number) {
    const auto found = std::find_if(CodePages.begin(), CodePages.end(),
                                    [&](const CodePage& page) { return page.number == number; });
    return found == CodePages.end() ? nullptr : &*found;
}

// Converts text between two encodings iconv knows; nothing when a character does not
// convert.
std::optional<std::string> convertText(std::string_view text, const char* from, const char* to) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // A byte of any of the code pages becomes at most 4 bytes, and so does one of UTF-8.
    std::string input(text);
    std::string output(4 * input.size() + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    output.resize(output.size() - outLeft);
    return output;
}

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
    return page ? *page : *findCodePage(DefaultCodePage);
}

Character readCharacter(const CodePage& page, std::string_view text, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const std::size_t unit = page.unitSize;
    if (unit > 1) {
        if (left < unit) {
            return {left, NotAscii, 0};
        }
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
        const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        while (length < expected && length < left && (byteAt(length) & 0xC0) == 0x80) {
            ++length;
        }
    } else if (isDoubleByteLead(page.number, lead) && left >= 2) {
        length = 2;
    }
    return {length, NotAscii, 0};
}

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
    std::string separator(page.unitSize, '\0');
    separator[page.bigEndian ? page.unitSize - 1 : 0] = '/';
    return separator;
}

// --- Text conversion -------------------------------------------------------------------------

bool isKnownCodePage(std::uint64_t codePage) {
    return findCodePage(codePage) != nullptr;
}

bool hasTextConversion(std::uint32_t codePage) {
    const CodePage* page = findCodePage(codePage);
    return page && page->converter;
}

std::optional<std::string> textToCodePage(std::string_view utf8, std::uint32_t codePage) {
    if (!hasTextConversion(codePage)) {
        return std::nullopt;
    }
    return convertText(utf8, "UTF-8", findCodePage(codePage)->converter);
}

std::optional<std::string> textFromCodePage(std::string_view text, std::uint32_t codePage) {
    if (!hasTextConversion(codePage)) {
        return std::nullopt;
    }
    return convertText(text, findCodePage(codePage)->converter, "UTF-8");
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
    for (const std::uint8_t byte : upper.words) {
        upper.parity = static_cast<std::uint16_t>(upper.parity + byte);
    }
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
    if (bytesUsed) {
        *bytesUsed = length;
    }
    return makeUpperName(codePage, text.substr(0, length));
}

} // namespace archive
