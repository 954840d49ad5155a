#include "internal.h"

#include <algorithm>

namespace kit::sdl {

namespace {

// How many columns a character takes: East Asian wide characters two, the rest one. The
// kana, CJK and full-width blocks are what the game's texts hold.
int columnsOf(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                   (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                   (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                   (c >= 0xFFE0 && c <= 0xFFE6)
               ? 2
               : 1;
}

// The length in bytes of the UTF-8 sequence that starts with byte, and its code point.
std::size_t decode(std::string_view text, std::size_t at, char32_t& c) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    c = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return std::min(length, text.size() - at);
}

} // namespace

std::string wrapText(std::string_view text, int columns) {
    std::string wrapped;
    std::size_t lastSpace = std::string::npos;
    int width = 0;
    int widthAfterSpace = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = decode(text, at, c);
        if (c == '\n') {
            wrapped += '\n';
            lastSpace = std::string::npos;
            width = 0;
            at += length;
            continue;
        }
        const int cWidth = columnsOf(c);
        if (width + cWidth > columns && width > 0) {
            if (c == ' ') {
                // A space at the edge becomes the break.
                wrapped += '\n';
                lastSpace = std::string::npos;
                width = 0;
                at += length;
                continue;
            }
            if (lastSpace != std::string::npos) {
                wrapped[lastSpace] = '\n';
                width = widthAfterSpace;
            } else {
                // A word longer than a line (a path) is broken where the line ends.
                wrapped += '\n';
                width = 0;
            }
            lastSpace = std::string::npos;
        }
        if (c == ' ') {
            lastSpace = wrapped.size();
            widthAfterSpace = 0;
        } else if (lastSpace != std::string::npos) {
            widthAfterSpace += cWidth;
        }
        wrapped.append(text.substr(at, length));
        width += cWidth;
        at += length;
    }
    return wrapped;
}

} // namespace kit::sdl
