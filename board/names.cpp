// Players' names: taken as they are written or refused, never rewritten, so that a name on
// the board is the one its player typed.
#include "board/board.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>

namespace leaderboard {

namespace {

// Checks a name one code point at a time while building a UTF-16 copy, then has ICU test that copy
// for NFC. The first problem found is the one returned.
constexpr int longestName = 16;

// Goes by Unicode category. Spaces pass, which is why nameProblem looks for names of nothing else.
bool printable(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR: // among them the marks that turn text right to left
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return false;
    default:
        return true;
    }
}

} // namespace

std::optional<std::string> nameProblem(std::string_view name) {
    std::u16string utf16;
    int points = 0;
    bool onlySpaces = true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        // Moves at past the whole sequence, hence the loop's missing increment, and makes c
        // negative for malformed bytes.
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            return "the name is not UTF-8";
        }
        // Counts code points, not bytes, so 16 characters of four bytes each still fit.
        if (++points > longestName) {
            return "the name is longer than " + std::to_string(longestName) + " characters";
        }
        if (!printable(c)) {
            return "the name holds a control, format or unprintable character";
        }
        onlySpaces = onlySpaces && u_isUWhiteSpace(c);
        // UTF-16 needs two units here: U+1F438 becomes D83D DC38.
        if (c > 0xFFFF) {
            utf16 += static_cast<char16_t>(U16_LEAD(c));
            utf16 += static_cast<char16_t>(U16_TRAIL(c));
        } else {
            utf16 += static_cast<char16_t>(c);
        }
    }
    if (points == 0 || onlySpaces) {
        return "the name is empty";
    }
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    if (U_FAILURE(error)) {
        return "names cannot be checked here";
    }
    // An e followed by a combining accent (U+0301) is refused; the single é (U+00E9) passes.
    const UBool normal =
        unorm2_isNormalized(nfc, utf16.data(), static_cast<std::int32_t>(utf16.size()), &error);
    if (U_FAILURE(error) || !normal) {
        return "the name is not in Unicode's composed form (NFC)";
    }
    return std::nullopt;
}

} // namespace leaderboard
