# Writes the bytes of the PNG file PNG as the window icon's data into the C++ file SOURCE.
file(READ ${PNG} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${SOURCE} "// Generated from the game's icon by embed_icon.cmake.
#include <cstddef>

namespace kit::sdl {

extern const unsigned char windowIconPng[];
extern const std::size_t windowIconPngSize;

const unsigned char windowIconPng[] = {
    ${bytes}
};
const std::size_t windowIconPngSize = ${size};

} // namespace kit::sdl
")
