// Long messages are broken into lines that fit a message box.
#include "kit/sdl/internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case can be traced by counting columns. "ゲームを" is four wide characters, so it fills 8
// columns. The space at a break is dropped, and a word longer than the width is cut at it:
// "a/very/lon" is exactly 10.
TEST(WrapText, BreaksAtSpacesWithinTheWidthAndWideCharactersCountTwo) {
    const struct {
        const char* text;
        int columns;
        const char* wrapped;
    } cases[] = {
        {"short", 10, "short"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"exactly nine", 9, "exactly\nnine"},
        {"a/very/long/path/name here", 10, "a/very/lon\ng/path/nam\ne here"},
        {"kept\nbreaks stay", 20, "kept\nbreaks stay"},
        {"ゲームを終了します", 8, "ゲームを\n終了しま\nす"},
        {"", 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::sdl::wrapText(c.text, c.columns), c.wrapped);
    }
}

} // namespace
