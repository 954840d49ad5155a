// The kit on a Linux desktop: without a display, and the browser's opener found on the
// PATH.
#include "kit_test.h"
#include "screens/screens.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

using namespace kit_test;

TEST(KitDesktop, WithoutADisplayTheKitStartsOnlyOnADriverAskedFor) {
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    {
        // The player is told in plain words, and first: before SDL starts, whose Wayland
        // driver would have its library complain of XDG_RUNTIME_DIR.
        const ScopedEnvironment noDriver("SDL_VIDEODRIVER", nullptr);
        const ScopedEnvironment noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(kit::init(), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string(program_invocation_short_name) +
                      ": no display found (DISPLAY and WAYLAND_DISPLAY are not set); the game "
                      "needs a desktop session to open its window\n");
        EXPECT_EQ(kit::mainWindow(), nullptr);
        EXPECT_EQ(kit::processMessages(), -1);
        EXPECT_EQ(kit::end(), -1);
    }
    // Asked for by name, it starts. (The offscreen driver is not tried here: its OpenGL
    // renderer loads the system's graphics driver, which leaks on unloading.)
    const ScopedEnvironment asked("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(kit::init(), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    EXPECT_EQ(kit::processMessages(), 0);
    EXPECT_EQ(kit::end(), 0);
}

TEST_F(KitTest, MessageBoxWithoutADisplayWritesToStandardError) {
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kit::messageBox(kit::mainWindow(), "エラーが起こりました。終了します", "unknown"), 0);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("エラーが起こりました。終了します"), std::string::npos);
    EXPECT_NE(written.find("unknown"), std::string::npos);
}

// The address's text with each %XX made the byte it stands for; nullopt for a % without two
// hexadecimal digits after it.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const std::string digits(text.substr(i + 1, 2));
        if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[1]))) {
            return std::nullopt;
        }
        bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
        i += 2;
    }
    return bytes;
}

// The share link as the service and the browser's opener get it: the page for a new post,
// its text the score and the post, percent-encoded UTF-8 in an address of plain ASCII. SDL
// hands the address to the first xdg-open on the PATH, here a stand-in that keeps its
// arguments, each ended by a NUL byte.
TEST_F(KitTest, TheShareAddressFillsInThePostAndReachesTheOpenerByteForByte) {
    const std::string standIn = path("xdg-open");
    std::ofstream(standIn)
        << "#!/bin/sh\n"
           "printf '%s\\0' \"$@\" >\"$OPENED.part\" && mv \"$OPENED.part\" \"$OPENED\"\n";
    fs::permissions(standIn, fs::perms::owner_all);
    const char* systemPath = std::getenv("PATH");
    const std::string searchPath = folder.string() + ":" + (systemPath ? systemPath : "/usr/bin");
    const ScopedEnvironment standInFirst("PATH", searchPath.c_str());

    // After the score: the word for points and the full-width exclamation mark in UTF-8,
    // the spaces and the hashtags' number signs as they are read.
    const std::string tail = "\xE7\x82\xB9\xE3\x81\xA7Lilyhopped\xEF\xBC\x81"
                             " #Lilyhop #Zidarizer VER" LILYHOP_VERSION;
    const std::string page = LILYHOP_SHARE_SITE "/intent/tweet?text=";
    const struct {
        std::int32_t score;
        const char* digits;
    } cases[] = {
        {0, "0"},
        {2000, "2000"},
        {-5, "-5"},
        {2023, "2023"}, // the digits of a space's and a number sign's codes
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        const std::string address = shareAddress(c.score);
        ASSERT_EQ(address.substr(0, page.size()), page);
        const std::string text = address.substr(page.size());
        EXPECT_EQ(percentDecoded(text), c.digits + tail);
        // Only the unreserved characters, and the escapes' signs.
        const std::string_view plain =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%";
        EXPECT_EQ(text.find_first_not_of(plain), std::string::npos) << text;

        const std::string opened = path("opened" + std::string(c.digits));
        const ScopedEnvironment openedFile("OPENED", opened.c_str());
        ASSERT_EQ(kit::openUrl(address.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return fs::exists(opened); }));
        std::ifstream file(opened, std::ios::binary);
        const std::string received{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(received, address + '\0');
    }
}

} // namespace
