#include "app/app.h"

#include <array>
#include <locale>
#include <stdexcept>

namespace {

// A LANG naming a locale the system lacks makes the user's default unavailable; the game
// is more use started in the classic locale than stopped by the error notice.
std::locale userLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

// Shift_JIS first, the Japanese code set of the game's texts; then UTF-8.
constexpr std::array<const char*, 5> JapaneseLocales = {
    "ja_JP.SJIS", "ja_JP.sjis", "ja_JP.Shift_JIS", "ja_JP.UTF-8", "ja_JP.utf8"};

} // namespace

// Installing the locale globally sets the C library's locale as well.
void setGameLocale() {
    std::locale::global(gameLocale(JapaneseLocales));
}

std::locale gameLocale(std::span<const char* const> japaneseLocales) {
    const std::locale user = userLocale();
    for (const char* name : japaneseLocales) {
        try {
            return std::locale(user, std::locale(name), std::locale::collate | std::locale::ctype);
        } catch (const std::runtime_error&) {
        }
    }
    return user;
}
