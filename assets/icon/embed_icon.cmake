# Writes the bytes of the PNG file PNG as the window icon's data into the C++ file SOURCE.
file(READ ${PNG} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
file(WRITE ${SOURCE} "// Generated from the game's icon by embed_icon.cmake.
#include \"assets/icon/window_icon.h\"

namespace kit::sdl {

const unsigned char windowIconPng[] = {
    ${bytes}
};
const std::size_t windowIconPngSize = ${size};

} // namespace kit::sdl
")
