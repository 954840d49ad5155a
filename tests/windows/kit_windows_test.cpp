// The SDL kit on Windows, run under Wine on the test display that run-under-wine gives it:
// the game's font faces found through DirectWrite, which the prefix's font replacements
// give the IPA fonts' files, a face Windows lacks replaced by the one its font mapper
// shows, and presents held to the display's rate on a renderer that does not wait for
// the vertical blank.
#include "kit/kit.h"
#include "kit/sdl/internal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(WindowsFonts, TheGamesFacesAreFoundByTheirWindowsNames) {
    struct Case {
        const char* face;
        int weight;
        const char* file;
    };
    const Case cases[] = {
        {"MS ゴシック", 400, "\\ipag.ttf"}, // half-width "MS", as the game writes it
        {"ＭＳ ゴシック", 200, "\\ipag.ttf"},
        {"ＭＳ 明朝", 400, "\\ipam.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const std::optional<kit::sdl::FontFile> found =
            kit::sdl::findFontFile(c.face, c.weight, false);
        ASSERT_TRUE(found);
        EXPECT_TRUE(endsWith(found->path, c.file)) << found->path;
        EXPECT_EQ(found->index, 0);
    }
}

// The face Windows shows for its message boxes' font, as its font mapper realises it.
std::string shownMessageFace() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    const HDC screen = GetDC(nullptr);
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const HGDIOBJ before = SelectObject(screen, font);
    char face[LF_FACESIZE * 3] = {};
    GetTextFaceA(screen, sizeof face, face);
    SelectObject(screen, before);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return face;
}

TEST(WindowsFonts, AFaceWindowsLacksIsTheFaceItShowsInItsPlace) {
    const std::string shown = shownMessageFace();
    ASSERT_FALSE(shown.empty());
    const std::optional<kit::sdl::FontFile> missing =
        kit::sdl::findFontFile("Lilyhop Missing Face", 400, false);
    const std::optional<kit::sdl::FontFile> expected =
        kit::sdl::findFontFile(shown.c_str(), 400, false);
    ASSERT_TRUE(missing);
    ASSERT_TRUE(expected);
    EXPECT_EQ(missing->path, expected->path) << "the message boxes' face is " << shown;
}

// Wine's OpenGL runs on Mesa's software rasteriser here, so the kit draws with SDL's
// software renderer, which does not wait for the vertical blank: the kit's own pacing must
// hold the frames to the display's rate. The presents are counted here, around the kit's
// own presentFrame.
TEST(WindowsPacing, PresentsKeepToTheDisplaysRateOnASoftwareRenderer) {
    kit::setWindowCaption("pacing");
    ASSERT_EQ(kit::init(), 0) << SDL_GetError();
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(kit::sdl::video.renderer, &info), 0);
    EXPECT_STREQ(info.name, "software");

    // Without the kit's pacing: how fast the renderer presents by itself.
    constexpr int Frames = 120;
    Clock::time_point start = Clock::now();
    for (int frame = 0; frame < Frames; ++frame) {
        SDL_RenderPresent(kit::sdl::video.renderer);
    }
    const double bare = Frames / std::chrono::duration<double>(Clock::now() - start).count();
    // Through the kit.
    int presents = 0;
    start = Clock::now();
    while (presents < Frames) {
        ASSERT_EQ(kit::presentFrame(), 0);
        ++presents;
    }
    const double paced = presents / std::chrono::duration<double>(Clock::now() - start).count();
    kit::end();
    std::printf("%s: %.0f presents a second by itself, %.1f through the kit\n", info.name, bare,
                paced);
    RecordProperty("bare_presents_per_second", static_cast<int>(bare));
    RecordProperty("paced_presents_per_second", static_cast<int>(paced));
    // A slow machine only makes frames rarer; more than the refresh rate is the fault. A
    // renderer that already waited would make the kit's pacing untested.
    EXPECT_LE(paced, 61.0);
    EXPECT_GT(bare, paced);
}

} // namespace
