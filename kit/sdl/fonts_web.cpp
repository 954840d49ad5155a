// Font faces in the browser: the page has no system fonts, so it ships one file for each of
// the two faces the game asks for, cut down to the characters it draws with them.
#include "internal.h"

#include <string_view>

namespace kit::sdl {

namespace {

// Where the page's data puts the font files (web/CMakeLists.txt).
struct ShippedFace {
    std::string_view face;
    const char* path;
};
constexpr ShippedFace shippedFaces[] = {
    {"MS ゴシック", "/usr/share/lilyhop/fonts/gothic.ttf"},
    {"ＭＳ 明朝", "/usr/share/lilyhop/fonts/mincho.ttf"},
};

} // namespace

// The file stands in for the face at any weight and slant, as a regular upright face: the
// font library makes it bold or italic itself where the game asks.
std::optional<FontFile> findFontFile(const char* face, int /*weight*/, bool /*italic*/) {
    for (const ShippedFace& shipped : shippedFaces) {
        if (shipped.face == face) {
            return FontFile{shipped.path};
        }
    }
    return std::nullopt;
}

} // namespace kit::sdl
