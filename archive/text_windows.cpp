// Text conversion between the archives' code pages and UTF-8 on Windows: through UTF-16 with
// the system's code page tables, and by hand for the Unicode forms that the system converts
// for managed programs only (UTF-16 and UTF-32 as bytes). UTF-8 to UTF-16 and back, for every
// wide-character call of the game, is the same conversion.
#include "internal.h"
#include "wide_text.h"

#include <windows.h>

namespace archive {

namespace {

constexpr std::uint32_t Utf8 = 65001;

bool isSurrogate(std::uint32_t value) {
    return value >= 0xD800 && value <= 0xDFFF;
}

// The code units of a page of units wider than a byte; nothing when the text is not a whole
// number of them.
std::optional<std::vector<std::uint32_t>> readUnits(std::string_view text, std::uint32_t codePage) {
    const CodePage& page = codePageOf(codePage);
    if (text.size() % page.unitSize != 0) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> units;
    for (std::size_t pos = 0; pos < text.size(); pos += page.unitSize) {
        units.push_back(readUnit(page, text, pos));
    }
    return units;
}

std::string writeUnits(const std::vector<std::uint32_t>& units, std::uint32_t codePage) {
    const CodePage& page = codePageOf(codePage);
    std::string text;
    for (const std::uint32_t unit : units) {
        text += writeUnit(page, unit);
    }
    return text;
}

// Text in a code page as UTF-16; nothing when a character is not valid in it.
std::optional<std::wstring> toWide(std::string_view text, std::uint32_t codePage) {
    if (codePage == 1200 || codePage == 1201) {
        const auto units = readUnits(text, codePage);
        return units ? std::optional<std::wstring>(std::in_place, units->begin(), units->end())
                     : std::nullopt;
    }
    if (codePage == 32766 || codePage == 32767) {
        const auto characters = readUnits(text, codePage);
        if (!characters) {
            return std::nullopt;
        }
        std::wstring wide;
        for (const std::uint32_t c : *characters) {
            if (c > 0x10FFFF || isSurrogate(c)) {
                return std::nullopt;
            }
            if (c < 0x10000) {
                wide += static_cast<wchar_t>(c);
            } else {
                wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
                wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
        }
        return wide;
    }
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (length == 0 || MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size,
                                           wide.data(), length) != length) {
        return std::nullopt;
    }
    return wide;
}

// UTF-16 in a code page; nothing when a character has no form of its own there (a
// look-alike that the system would put in its place does not count) or is a lone surrogate.
std::optional<std::string> fromWide(std::wstring_view wide, std::uint32_t codePage) {
    if (codePage == 1200 || codePage == 1201) {
        return writeUnits({wide.begin(), wide.end()}, codePage);
    }
    if (codePage == 32766 || codePage == 32767) {
        std::vector<std::uint32_t> characters;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const std::uint32_t unit = static_cast<std::uint16_t>(wide[i]);
            const std::uint32_t next =
                i + 1 < wide.size() ? static_cast<std::uint16_t>(wide[i + 1]) : 0;
            if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                characters.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
            } else if (isSurrogate(unit)) {
                return std::nullopt;
            } else {
                characters.push_back(unit);
            }
        }
        return writeUnits(characters, codePage);
    }
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    // UTF-8 takes no default character, and refuses a lone surrogate only when asked to.
    const DWORD flags = codePage == Utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* const defaultedOut = codePage == Utf8 ? nullptr : &defaulted;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, defaultedOut);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length == 0 ||
        WideCharToMultiByte(codePage, flags, wide.data(), size, text.data(), length, nullptr,
                            defaultedOut) != length ||
        defaulted) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<std::string> convertText(std::string_view text, std::uint32_t fromCodePage,
                                       std::uint32_t toCodePage) {
    const std::optional<std::wstring> wide = toWide(text, fromCodePage);
    return wide ? fromWide(*wide, toCodePage) : std::nullopt;
}

std::optional<std::wstring> wideText(std::string_view utf8) {
    return toWide(utf8, Utf8);
}

std::optional<std::string> utf8Text(std::wstring_view wide) {
    return fromWide(wide, Utf8);
}

} // namespace archive
