// The kit on a Linux desktop: without a display, and the browser's opener found on the
// PATH.
#include "kit_test.h"
#include "screens/screens.h"

#include <climits>
#include <iterator>

namespace {

using namespace kit_test;

TEST(KitDesktop, WithoutADisplayTheKitStartsOnlyOnADriverAskedFor) {
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    {
        const ScopedEnvironment noDriver("SDL_VIDEODRIVER", nullptr);
        EXPECT_EQ(kit::init(), -1);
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

// The share link as the browser's opener gets it: SDL hands the address to the first
// xdg-open on the PATH, here a stand-in that keeps its arguments, each ended by a NUL byte.
TEST_F(KitTest, TheShareAddressReachesTheOpenerAsOneArgumentByteForByte) {
    const std::string standIn = path("xdg-open");
    std::ofstream(standIn)
        << "#!/bin/sh\n"
           "printf '%s\\0' \"$@\" >\"$OPENED.part\" && mv \"$OPENED.part\" \"$OPENED\"\n";
    fs::permissions(standIn, fs::perms::owner_all);
    const char* systemPath = std::getenv("PATH");
    const std::string searchPath = folder.string() + ":" + (systemPath ? systemPath : "/usr/bin");
    const ScopedEnvironment standInFirst("PATH", searchPath.c_str());

    // After the score: the word for points and the full-width exclamation mark as UTF-8,
    // the space and the number sign as the escapes they are written as.
    const std::string tail = "\xE7\x82\xB9\xE3\x81\xA7Lilyhopped\xEF\xBC\x81"
                             "%20%23Lilyhop%20%23Zidarizer%20VER" LILYHOP_VERSION;
    const struct {
        std::int32_t score;
        const char* digits;
    } cases[] = {
        {0, "0"},
        {2000, "2000"},
        {-5, "-5"},
        {2023, "2023"}, // the digits of the two escapes' codes
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        const std::string expected = LILYHOP_SHARE_SITE "/?status=" + std::string(c.digits) + tail;
        const std::string address = shareAddress(c.score);
        EXPECT_EQ(address, expected);
        EXPECT_EQ(address.find_first_of(" #"), std::string::npos);

        const std::string opened = path("opened" + std::string(c.digits));
        const ScopedEnvironment openedFile("OPENED", opened.c_str());
        ASSERT_EQ(kit::openUrl(address.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return fs::exists(opened); }));
        std::ifstream file(opened, std::ios::binary);
        const std::string received{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(received, expected + '\0');
    }
}

} // namespace
