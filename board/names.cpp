// Players' names: taken as they are written or refused, never rewritten, so that a name on
// the board is the one its player typed.
#include "board/board.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace leaderboard {

namespace {

constexpr int longestName = 16;
// Marks stacked on one letter: two carry every language's accents and tones (a Vietnamese
// vowel's two, a Thai consonant's vowel and tone); more only pile up over their neighbours.
constexpr int mostMarks = 2;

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

// Characters that draw nothing, or nothing a reader can see: the ignorable ones (joiners,
// variation selectors, the Hangul fillers, Mongolian's vowel separator), every space but
// the plain one, and the blank braille cell, which no property calls blank.
bool blank(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           (u_isUWhiteSpace(c) && c != ' ') || c == 0x115F || c == 0x1160 || c == 0x3164 ||
           c == 0xFFA0 || c == 0x2800;
}

bool nonspacingMark(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

} // namespace

std::optional<std::string> nameProblem(std::string_view name) {
    std::u16string utf16;
    int points = 0;
    int marks = 0; // on the letter before
    UChar32 before = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            return "the name is not UTF-8";
        }
        if (++points > longestName) {
            return "the name is longer than " + std::to_string(longestName) + " characters";
        }
        if (!printable(c)) {
            return "the name holds a control, format or unprintable character";
        }
        if (blank(c)) {
            return "the name holds an invisible or blank character other than a space";
        }
        if ((U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 && points == 1) {
            return "the name begins with a combining mark";
        }
        // A spacing mark (a vowel sign beside its letter) stacks nothing, nor ends the stack.
        if (nonspacingMark(c)) {
            ++marks;
        } else if ((U_GET_GC_MASK(c) & U_GC_MC_MASK) == 0) {
            marks = 0;
        }
        if (marks > mostMarks) {
            return "the name stacks more than " + std::to_string(mostMarks) +
                   " marks on one letter";
        }
        if (c == ' ' && (points == 1 || before == ' ')) {
            return "the name begins with a space or holds two in a row";
        }
        before = c;
        if (c > 0xFFFF) {
            utf16 += static_cast<char16_t>(U16_LEAD(c));
            utf16 += static_cast<char16_t>(U16_TRAIL(c));
        } else {
            utf16 += static_cast<char16_t>(c);
        }
    }
    if (points == 0) {
        return "the name is empty";
    }
    if (before == ' ') {
        return "the name ends with a space";
    }
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    if (U_FAILURE(error)) {
        return "names cannot be checked here";
    }
    const UBool normal =
        unorm2_isNormalized(nfc, utf16.data(), static_cast<std::int32_t>(utf16.size()), &error);
    if (U_FAILURE(error) || !normal) {
        return "the name is not in Unicode's composed form (NFC)";
    }
    return std::nullopt;
}

std::string nameSkeleton(std::string_view name) {
    // A checker made once and only read after: ICU lets threads share it so.
    static const std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)> checker = [] {
        UErrorCode error = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&error);
        return std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)>(
            U_SUCCESS(error) ? made : nullptr, uspoof_close);
    }();
    if (!checker) {
        throw std::runtime_error("names cannot be compared here: ICU's confusables are missing");
    }
    std::string skeleton(name.size() * 4 + 16, '\0');
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        const std::int32_t length = uspoof_getSkeletonUTF8(
            checker.get(), 0, name.data(), static_cast<std::int32_t>(name.size()), skeleton.data(),
            static_cast<std::int32_t>(skeleton.size()), &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            skeleton.resize(static_cast<std::size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(error)) {
            // Not UTF-8: no name the board took, so it looks like nothing but itself.
            return std::string(name);
        }
        skeleton.resize(static_cast<std::size_t>(length));
        return skeleton;
    }
}

} // namespace leaderboard
