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

int widthOf(std::string_view word) {
    int width = 0;
    for (std::size_t at = 0; at < word.size();) {
        char32_t c = 0;
        at += decode(word, at, c);
        width += columnsOf(c);
    }
    return width;
}

} // namespace

// Each line of the text is filled word by word; a word wider than a line is broken where
// the line ends.
std::string wrapText(std::string_view text, int columns) {
    std::string wrapped;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        int width = 0;
        std::size_t wordStart = 0;
        while (wordStart <= line.size()) {
            const std::size_t wordEnd = std::min(line.find(' ', wordStart), line.size());
            const std::string_view word = line.substr(wordStart, wordEnd - wordStart);
            if (wordStart > 0) {
                const bool fits = width + 1 + widthOf(word) <= columns;
                wrapped += fits ? ' ' : '\n';
                width = fits ? width + 1 : 0;
            }
            for (std::size_t at = 0; at < word.size();) {
                char32_t c = 0;
                const std::size_t length = decode(word, at, c);
                if (width + columnsOf(c) > columns && width > 0) {
                    wrapped += '\n';
                    width = 0;
                }
                wrapped.append(word.substr(at, length));
                width += columnsOf(c);
                at += length;
            }
            wordStart = wordEnd + 1;
        }
        if (lineEnd < text.size()) {
            wrapped += '\n';
        }
        lineStart = lineEnd + 1;
    }
    return wrapped;
}

} // namespace kit::sdl
