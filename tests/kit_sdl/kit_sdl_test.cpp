// Tests of the SDL2 backend on SDL's dummy video and audio drivers: no display and no sound
// card, but a real renderer whose back buffer can be read back, and a mixer that plays in
// real time. Fixtures (pictures, sounds) are written by the tests into a temporary folder.
#include "kit/kit.h"
#include "kit/sdl/test_hooks.h"
#include "kit_test.h"
#include "screens/screens.h"
#include "tests/support/environment.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kit_test;

// --- Pictures and tiles ------------------------------------------------------------------

TEST_F(KitTest, PictureIsDrawnWithOrWithoutItsTransparency) {
    // Top row opaque red and green; bottom row fully transparent blue.
    const std::string file = writePicture("picture.png", 2, 2, [](int x, int y) {
        return y == 1 ? 0x000000FFu : x == 0 ? 0xFFFF0000u : 0xFF00FF00u;
    });
    const kit::Handle picture = kit::loadPicture(file.c_str(), false);
    ASSERT_NE(picture, kit::NoHandle);

    ASSERT_EQ(kit::drawPicture(10, 20, picture, true), 0);
    ASSERT_EQ(kit::drawPicture(100, 200, picture, false), 0);
    const std::vector<std::uint32_t> pixels = kit::sdl::readBackBuffer();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(rgbAt(pixels, 10, 20), 0xFF0000u);
    EXPECT_EQ(rgbAt(pixels, 11, 20), 0x00FF00u);
    EXPECT_EQ(rgbAt(pixels, 10, 21), Black) << "transparent pixels keep what is below";
    EXPECT_EQ(rgbAt(pixels, 12, 20), Black);
    EXPECT_EQ(rgbAt(pixels, 9, 20), Black);
    EXPECT_EQ(rgbAt(pixels, 100, 200), 0xFF0000u);
    EXPECT_EQ(rgbAt(pixels, 100, 201), 0x0000FFu) << "without transparency alpha is ignored";

    ASSERT_EQ(kit::clearFrame(), 0);
    EXPECT_TRUE(backBufferBlack());
}

TEST_F(KitTest, TilesAreCutRowMajorAndCutShortAtTheEdge) {
    // 10 x 8 pixels: tiles of 4 x 4, three to a row; the third column is only 2 wide.
    // Every pixel's colour tells the tile it belongs to.
    const auto tileColour = [](int column, int row) {
        return 0xFF000000u | static_cast<std::uint32_t>(0x40 * (column + 1)) << 16 |
               static_cast<std::uint32_t>(0x60 * (row + 1));
    };
    const std::string file =
        writePicture("strip.png", 10, 8, [&](int x, int y) { return tileColour(x / 4, y / 4); });
    kit::Handle tiles[6];
    ASSERT_EQ(kit::loadTiles(file.c_str(), 6, 3, 2, 4, 4, tiles, false), 0);
    for (int j = 0; j < 6; ++j) {
        ASSERT_NE(tiles[j], kit::NoHandle);
        ASSERT_EQ(kit::drawPicture(20 * j, 50, tiles[j], false), 0);
    }
    EXPECT_EQ(std::set<kit::Handle>(tiles, tiles + 6).size(), 6u);

    const std::vector<std::uint32_t> pixels = kit::sdl::readBackBuffer();
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE("tile " + std::to_string(j));
        const std::uint32_t expected = tileColour(j % 3, j / 3) & 0xFFFFFF;
        EXPECT_EQ(rgbAt(pixels, 20 * j, 50), expected);
        EXPECT_EQ(rgbAt(pixels, 20 * j + 1, 53), expected);
        EXPECT_EQ(rgbAt(pixels, 20 * j, 54), Black);
        EXPECT_EQ(rgbAt(pixels, 20 * j + 3, 50), j % 3 == 2 ? Black : expected)
            << "the third column overhangs the picture and is cut short";
    }
}

TEST_F(KitTest, TilesFailWhenACornerLiesOutsideThePicture) {
    const std::string file = writePicture("strip.png", 10, 8, [](int, int) { return 0xFFFFFFFFu; });
    struct Case {
        int tileCount, tilesAcross, tileWidth, tileHeight, result;
    };
    const Case cases[] = {
        {6, 3, 4, 4, 0},   // the last column overhangs
        {2, 2, 5, 8, 0},   // an exact fit
        {1, 1, 20, 20, 0}, // one tile bigger than the picture
        {7, 3, 4, 4, -1},  // tile 6 starts at (0, 8)
        {3, 3, 5, 4, -1},  // tile 2 starts at (10, 0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tileCount) + " tiles of " + std::to_string(c.tileWidth) +
                     " x " + std::to_string(c.tileHeight));
        std::vector<kit::Handle> handles(static_cast<std::size_t>(c.tileCount), 12345);
        EXPECT_EQ(kit::loadTiles(file.c_str(), c.tileCount, c.tilesAcross, 1, c.tileWidth,
                                 c.tileHeight, handles.data(), false),
                  c.result);
        for (const kit::Handle handle : handles) {
            EXPECT_EQ(handle == kit::NoHandle, c.result == -1);
        }
    }
}

TEST_F(KitTest, MissingOrUndecodableFilesLoadNothing) {
    const std::string garbage = writeBytes("garbage.bin", std::vector<std::uint8_t>(300, 'x'));
    const std::string empty = writeBytes("empty.bin", {});
    for (const std::string& file : {path("missing.png"), garbage, empty}) {
        SCOPED_TRACE(file);
        kit::Handle tiles[2] = {7, 7};
        EXPECT_EQ(kit::loadPicture(file.c_str(), false), kit::NoHandle);
        EXPECT_EQ(kit::loadTiles(file.c_str(), 2, 2, 1, 4, 4, tiles, false), -1);
        EXPECT_EQ(tiles[0], kit::NoHandle);
        EXPECT_EQ(kit::loadSound(file.c_str(), 3, kit::NoHandle), kit::NoHandle);
        EXPECT_EQ(kit::loadStreamedSound(file.c_str()), kit::NoHandle);
        EXPECT_EQ(kit::playMusic(file.c_str(), kit::PlayBackground), -1);
    }
    EXPECT_EQ(kit::loadPicture(nullptr, false), kit::NoHandle);
    EXPECT_TRUE(backBufferBlack());
}

// --- Text ---------------------------------------------------------------------------------

TEST_F(KitTest, TextIsDrawnInTheSubstituteFaces) {
    struct Case {
        const char* face;
        const char* family;
        int fontType;
        int red, green, blue;
        bool plain;
    };
    const Case cases[] = {
        {"MS ゴシック", "IPAGothic", -1, 255, 255, 255, true},
        {"ＭＳ 明朝", "IPAMincho", 0, 255, 0, 0, true},
        {"ＭＳ 明朝", "IPAMincho", 2, 255, 255, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + ", type " + std::to_string(c.fontType));
        const kit::Handle font = kit::createFont(c.face, 32, 2, c.fontType, -1, -1, false, -1);
        ASSERT_NE(font, kit::NoHandle);
        EXPECT_EQ(kit::sdl::fontFamily(font), c.family);

        ASSERT_EQ(kit::clearFrame(), 0);
        ASSERT_EQ(
            kit::drawText(100, 100, kit::color(c.red, c.green, c.blue), font, "SCORE : %d", 123),
            0);
        const auto ink = static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
        const std::vector<std::uint32_t> pixels = kit::sdl::readBackBuffer();
        int inked = 0;
        int between = 0;
        int outside = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t p = rgbAt(pixels, x, y);
                if (p == Black) {
                    continue;
                }
                (x < 100 || y < 100 || y >= 150 ? outside : p == ink ? inked : between) += 1;
            }
        }
        EXPECT_GT(inked, 200) << "the text is drawn in its colour";
        EXPECT_EQ(outside, 0) << "its top-left corner is at (100, 100)";
        if (c.plain) {
            EXPECT_EQ(between, 0) << "plain text has no smoothed edge";
        } else {
            EXPECT_GT(between, 0) << "smoothed text has in-between shades";
        }
    }
}

TEST_F(KitTest, FontsAndTextRefuseBadArguments) {
    EXPECT_EQ(kit::createFont(nullptr, 32, 2, -1, -1, -1, false, -1), kit::NoHandle);
    EXPECT_EQ(kit::createFont("MS ゴシック", 0, 2, -1, -1, -1, false, -1), kit::NoHandle);
    const kit::Handle font = kit::createFont("MS ゴシック", 32, 2, -1, -1, -1, false, -1);
    ASSERT_NE(font, kit::NoHandle);
    EXPECT_EQ(kit::createFont("ＭＳ 明朝", 40, 5, 0, -1, -1, false, font), font);
    EXPECT_EQ(kit::sdl::fontFamily(font), "IPAMincho");

    for (const char* format : {"%s", "%d %d", "%ld", "%*d", "%n", "50%"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), font, format, 1), -1);
    }
    EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), font, nullptr, 1), -1);
    EXPECT_TRUE(backBufferBlack());
    EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), font, "100%% %05d", -7), 0);
    EXPECT_FALSE(backBufferBlack());
}

// --- Sound --------------------------------------------------------------------------------

TEST_F(KitTest, EachPlayTakesTheNextOfThreeBuffers) {
    const std::string file = writeWav("tone.wav", 3000);
    for (const bool fromTop : {true, false}) {
        SCOPED_TRACE(fromTop ? "from the top" : "not from the top");
        const kit::Handle sound = kit::loadSound(file.c_str(), 3, kit::NoHandle);
        ASSERT_NE(sound, kit::NoHandle);
        for (int play = 0; play < 3; ++play) {
            ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, true), 0);
        }
        ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(sound, 2) >= 600; }));

        // The fourth play comes back to the first buffer, which is still playing.
        ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, fromTop), 0);
        if (fromTop) {
            EXPECT_LT(kit::sdl::bufferPositionMs(sound, 0), 400) << "restarted";
        } else {
            EXPECT_GE(kit::sdl::bufferPositionMs(sound, 0), 600) << "left alone";
        }
        EXPECT_GE(kit::sdl::bufferPositionMs(sound, 1), 600);
        EXPECT_GE(kit::sdl::bufferPositionMs(sound, 2), 600);

        // The fifth goes on to the second buffer, not back to the first again.
        ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, fromTop), 0);
        if (fromTop) {
            EXPECT_LT(kit::sdl::bufferPositionMs(sound, 1), 400) << "restarted";
        } else {
            EXPECT_GE(kit::sdl::bufferPositionMs(sound, 1), 600) << "left alone";
        }
        EXPECT_GE(kit::sdl::bufferPositionMs(sound, 2), 600);
        EXPECT_EQ(Mix_Playing(-1), 3);
        EXPECT_EQ(kit::stopSound(sound), 0);
    }
}

// The turn goes on even when no buffer is busy: a free first buffer is not taken again.
TEST_F(KitTest, APlayAfterEveryBufferHasEndedTakesTheNextBufferInTurn) {
    const kit::Handle sound = kit::loadSound(writeWav("short.wav", 200).c_str(), 3, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);
    ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, true), 0);
    ASSERT_TRUE(eventually([&] { return kit::soundStatus(sound) == 0; }));

    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, true), 0);
    EXPECT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(sound, 1) > 0; }))
        << "the second buffer plays";
    EXPECT_EQ(kit::sdl::bufferPositionMs(sound, 0), 0) << "the first stays at the top";
    EXPECT_EQ(kit::sdl::bufferPositionMs(sound, 2), 0);
    EXPECT_EQ(kit::stopSound(sound), 0);
}

TEST_F(KitTest, SoundStatusFollowsPlayStopAndEnd) {
    const kit::Handle sound = kit::loadSound(writeWav("short.wav", 200).c_str(), 3, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);
    EXPECT_EQ(kit::soundStatus(sound), 0);
    ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, true), 0);
    EXPECT_EQ(kit::soundStatus(sound), 1);
    EXPECT_TRUE(eventually([&] { return kit::soundStatus(sound) == 0; })) << "ends by itself";

    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, true), 0);
    EXPECT_EQ(kit::soundStatus(sound), 1);
    EXPECT_EQ(kit::stopSound(sound), 0);
    EXPECT_EQ(kit::soundStatus(sound), 0);
}

TEST_F(KitTest, PlaysWithoutFromTopGoOnFromTheSoundsPosition) {
    const kit::Handle sound = kit::loadSound(writeWav("long.wav", 4000).c_str(), 1, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);

    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, false), 0);
    ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(sound, 0) >= 500; }));
    ASSERT_EQ(kit::stopSound(sound), 0);
    const int stoppedAt = kit::sdl::bufferPositionMs(sound, 0);
    EXPECT_GE(stoppedAt, 500);
    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, false), 0);
    EXPECT_GE(kit::sdl::bufferPositionMs(sound, 0), stoppedAt) << "goes on where it stopped";

    ASSERT_EQ(kit::stopSound(sound), 0);
    ASSERT_EQ(kit::setSoundPosition(0, sound), 0);
    EXPECT_EQ(kit::sdl::bufferPositionMs(sound, 0), 0);
    ASSERT_EQ(kit::setSoundPosition(3500, sound), 0);
    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, false), 0);
    EXPECT_GE(kit::sdl::bufferPositionMs(sound, 0), 3500);
    // The loop runs to the sound's end, wraps round to its start and goes on.
    ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(sound, 0) < 3500; }));
    EXPECT_EQ(kit::soundStatus(sound), 1);

    ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, true), 0);
    EXPECT_LT(kit::sdl::bufferPositionMs(sound, 0), 400) << "fromTop starts at the top";
}

TEST_F(KitTest, PlayWaitReturnsWhenTheSoundHasEnded) {
    const kit::Handle sound =
        kit::loadSound(writeWav("confirm.wav", 300).c_str(), 3, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(kit::playSound(sound, kit::PlayWait, true), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(kit::soundStatus(sound), 0);
    EXPECT_EQ(kit::processMessages(), 0);
}

TEST_F(KitTest, PlayWaitEndsEarlyWhenTheWindowIsClosed) {
    const kit::Handle sound = kit::loadSound(writeWav("long.wav", 5000).c_str(), 3, -1);
    ASSERT_NE(sound, kit::NoHandle);
    std::thread closer([] {
        SDL_Delay(200);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    EXPECT_EQ(kit::playSound(sound, kit::PlayWait, true), 0);
    closer.join();
    EXPECT_EQ(kit::soundStatus(sound), 1) << "the wait ended before the sound";
    EXPECT_EQ(kit::processMessages(), -1);
}

TEST_F(KitTest, StreamedSoundMusicAndDecodedSoundsPlayTogether) {
    // The game's music is MP3 (SDL_mixer 2.6 seeks streamed WAV to whole seconds only).
    const kit::Handle stream = kit::loadStreamedSound(writeSilentMp3("bgm.mp3", 3000).c_str());
    const kit::Handle effect = kit::loadSound(writeWav("jump.wav", 3000).c_str(), 3, -1);
    const std::string timeUp = writeWav("timeup.wav", 3000);
    ASSERT_NE(stream, kit::NoHandle);
    ASSERT_NE(effect, kit::NoHandle);

    ASSERT_EQ(kit::playSound(stream, kit::PlayLoop, true), 0);
    ASSERT_EQ(kit::playSound(effect, kit::PlayBackground, true), 0);
    ASSERT_EQ(kit::playMusic(timeUp.c_str(), kit::PlayBackground), 0);
    ASSERT_EQ(kit::playMusic(timeUp.c_str(), kit::PlayBackground), 0);
    EXPECT_EQ(kit::soundStatus(stream), 1);
    EXPECT_EQ(kit::soundStatus(effect), 1);
    // The effect's play starts with its samples, once they are decoded.
    ASSERT_FALSE(kit::sdl::decodedSamples(effect).empty());
    EXPECT_EQ(Mix_Playing(-1), 2) << "the second playMusic replaced the first";

    ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(stream, 0) >= 300; }));
    ASSERT_EQ(kit::stopSound(stream), 0);
    EXPECT_EQ(kit::soundStatus(stream), 0);
    EXPECT_EQ(kit::soundStatus(effect), 1);
    EXPECT_GE(kit::sdl::bufferPositionMs(stream, 0), 300);
    ASSERT_EQ(kit::playSound(stream, kit::PlayLoop, false), 0);
    EXPECT_GE(kit::sdl::bufferPositionMs(stream, 0), 250) << "goes on where it stopped";
}

TEST_F(KitTest, Mp3IsAcceptedDecodedAndStreamed) {
    const std::string file = writeSilentMp3("silence.mp3", 1000);
    const kit::Handle decoded = kit::loadSound(file.c_str(), 3, kit::NoHandle);
    const kit::Handle streamed = kit::loadStreamedSound(file.c_str());
    ASSERT_NE(decoded, kit::NoHandle);
    ASSERT_NE(streamed, kit::NoHandle);
    EXPECT_EQ(kit::playSound(decoded, kit::PlayBackground, true), 0);
    EXPECT_EQ(kit::playSound(streamed, kit::PlayBackground, true), 0);
    EXPECT_EQ(kit::soundStatus(decoded), 1);
    EXPECT_EQ(kit::soundStatus(streamed), 1);
}

// A minute of MP3 is still being decoded when loadSound returns: what is asked of it
// meanwhile must come out as if it had been decoded at once.
TEST_F(KitTest, ALongSoundIsPlayedAndStoppedAsIfDecodedAtOnce) {
    const std::string file = writeSilentMp3("minute.mp3", 60000);
    const kit::Handle started = kit::loadSound(file.c_str(), 1, kit::NoHandle);
    const kit::Handle stopped = kit::loadSound(file.c_str(), 1, kit::NoHandle);
    ASSERT_NE(started, kit::NoHandle);
    ASSERT_NE(stopped, kit::NoHandle);
    ASSERT_EQ(kit::playSound(started, kit::PlayLoop, true), 0);
    ASSERT_EQ(kit::playSound(stopped, kit::PlayLoop, true), 0);
    EXPECT_EQ(kit::soundStatus(started), 1);
    EXPECT_EQ(kit::soundStatus(stopped), 1);
    EXPECT_EQ(kit::stopSound(stopped), 0);
    EXPECT_EQ(kit::soundStatus(stopped), 0);
    EXPECT_LT(kit::sdl::bufferPositionMs(stopped, 0), 500) << "stopped near its start";

    // The frame loop starts the waiting play; it then runs like any other.
    EXPECT_TRUE(eventually([&] {
        kit::processMessages();
        return kit::sdl::bufferPositionMs(started, 0) >= 300;
    }));
    EXPECT_EQ(kit::soundStatus(started), 1);
    EXPECT_GE(kit::sdl::decodedSamples(started).size(), std::size_t{59} * 44100 * 2)
        << "the whole minute, two channels";
}

// --- Handles, start and end ---------------------------------------------------------------

TEST_F(KitTest, BadHandlesAreHarmlessEverywhere) {
    const kit::Handle picture = kit::loadPicture(
        writePicture("dot.png", 1, 1, [](int, int) { return 0xFFFFFFFFu; }).c_str(), false);
    const kit::Handle sound = kit::loadSound(writeWav("tone.wav", 500).c_str(), 3, -1);
    const kit::Handle font = kit::createFont("MS ゴシック", 32, 2, -1, -1, -1, false, -1);
    ASSERT_NE(picture, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);
    ASSERT_NE(font, kit::NoHandle);
    // Handles released by a previous end() stay unknown after the kit starts again.
    kit::end();
    ASSERT_EQ(kit::init(), 0);

    for (const kit::Handle handle : {kit::NoHandle, picture, sound, font, 99999}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(kit::drawPicture(0, 0, handle, true), -1);
        EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), handle, "%d", 1), -1);
        EXPECT_EQ(kit::playSound(handle, kit::PlayWait, true), -1);
        EXPECT_EQ(kit::soundStatus(handle), -1);
        EXPECT_EQ(kit::stopSound(handle), -1);
        EXPECT_EQ(kit::setSoundPosition(0, handle), -1);
    }
    EXPECT_TRUE(backBufferBlack());
    EXPECT_EQ(kit::openUrl(nullptr), -1);
}

TEST(KitLifecycle, EndIsHarmlessWithoutInitAndTwice) {
    std::uint8_t keys[kit::KeyCount];
    std::memset(keys, 1, sizeof keys);
    EXPECT_EQ(kit::end(), -1);
    EXPECT_EQ(kit::processMessages(), -1);
    EXPECT_EQ(kit::readKeyboard(keys), -1);
    EXPECT_EQ(std::count(keys, keys + kit::KeyCount, 0), kit::KeyCount);
    EXPECT_EQ(kit::presentFrame(), -1);
    EXPECT_EQ(kit::loadPicture("missing.png", false), kit::NoHandle);
    EXPECT_EQ(kit::mainWindow(), nullptr);

    ASSERT_EQ(kit::init(), 0);
    EXPECT_NE(kit::mainWindow(), nullptr);
    EXPECT_EQ(kit::init(), -1) << "already started";
    EXPECT_EQ(kit::end(), 0);
    EXPECT_EQ(kit::end(), -1);
    EXPECT_EQ(kit::processMessages(), -1);
    EXPECT_EQ(kit::mainWindow(), nullptr);
}

// --- Window, frame, keyboard ----------------------------------------------------------------

TEST_F(KitTest, ProcessMessagesWaitsWhileTheWindowHasLostTheFocus) {
    // The dummy driver never gives the window the focus; that alone must not stop the game.
    EXPECT_EQ(kit::processMessages(), 0);

    const auto windowEvent = [](Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(kit::mainWindow()));
        event.window.event = what;
        SDL_PushEvent(&event);
    };
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    std::thread refocus([&] {
        SDL_Delay(300);
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(kit::processMessages(), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    refocus.join();

    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    std::thread closer([&] {
        SDL_Delay(100);
        windowEvent(SDL_WINDOWEVENT_CLOSE);
    });
    EXPECT_EQ(kit::processMessages(), -1) << "closing an inactive window ends the wait";
    closer.join();
    EXPECT_EQ(kit::processMessages(), -1);
}

TEST_F(KitTest, FramesArePacedToTheDisplay) {
    // The dummy display has no vertical blank; the kit must pace itself (60 Hz at most).
    constexpr int frames = 20;
    const Clock::time_point start = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        ASSERT_EQ(kit::presentFrame(), 0);
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(frames * 1000 / 60 * 9 / 10));
}

TEST_F(KitTest, BackBufferIsScaledIntoTheWindowWithItsAspectKept) {
    const kit::Handle white = kit::loadPicture(
        writePicture("white.png", 640, 480, [](int, int) { return 0xFFFFFFFFu; }).c_str(), false);
    ASSERT_NE(white, kit::NoHandle);
    auto* window = static_cast<SDL_Window*>(kit::mainWindow());
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    struct Case {
        int width, height; // the window
        SDL_Rect picture;  // where the back buffer must land
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 480, {320, 0, 640, 480}}, // bars left and right
        {800, 1200, {0, 300, 800, 600}}, // bars above and below, scaled by 1.25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        SDL_SetWindowSize(window, c.width, c.height);
        EXPECT_EQ(kit::processMessages(), 0);
        ASSERT_EQ(kit::drawPicture(0, 0, white, false), 0);
        ASSERT_EQ(kit::presentFrame(), 0);

        // What the window shows now.
        std::vector<std::uint32_t> shown(static_cast<std::size_t>(c.width * c.height));
        SDL_SetRenderTarget(renderer, nullptr);
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                                       c.width * 4),
                  0);
        ASSERT_EQ(kit::setDrawTarget(kit::BackBuffer), 0);
        const auto at = [&](int x, int y) {
            return shown[static_cast<std::size_t>(y * c.width + x)] & 0xFFFFFF;
        };
        const SDL_Rect& p = c.picture;
        EXPECT_EQ(at(p.x, p.y), White);
        EXPECT_EQ(at(p.x + p.w - 1, p.y + p.h - 1), White);
        if (p.x > 0) {
            EXPECT_EQ(at(p.x - 1, p.y), Black);
            EXPECT_EQ(at(p.x + p.w, p.y), Black);
        }
        if (p.y > 0) {
            EXPECT_EQ(at(p.x, p.y - 1), Black);
            EXPECT_EQ(at(p.x, p.y + p.h), Black);
        }
    }
}

TEST(KitKeyboard, TableMapsTheGameKeysAndGivesEveryKeyItsOwnCode) {
    const std::map<SDL_Scancode, int> gameKeys = {
        {SDL_SCANCODE_ESCAPE, 1},    {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_C, 46},        {SDL_SCANCODE_SPACE, 57},  {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_LEFT, 203},    {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_KP_ENTER, 156}};
    for (const auto& [scancode, code] : gameKeys) {
        EXPECT_EQ(kit::sdl::directInputCode(scancode), code) << SDL_GetScancodeName(scancode);
    }
    // Every key from A to the keypad's full stop, and the eight modifiers, has a code.
    for (int scancode = SDL_SCANCODE_A; scancode <= SDL_SCANCODE_KP_PERIOD; ++scancode) {
        EXPECT_NE(kit::sdl::directInputCode(static_cast<SDL_Scancode>(scancode)), 0) << scancode;
    }
    for (int scancode = SDL_SCANCODE_LCTRL; scancode <= SDL_SCANCODE_RGUI; ++scancode) {
        EXPECT_NE(kit::sdl::directInputCode(static_cast<SDL_Scancode>(scancode)), 0) << scancode;
    }
    // No two keys share a code, but for the two names of one key.
    const std::set<std::pair<int, int>> sameKey = {{SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
                                                   {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE}};
    std::map<int, int> keyOfCode;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int code = kit::sdl::directInputCode(static_cast<SDL_Scancode>(scancode));
        if (code == 0) {
            continue;
        }
        const auto [first, added] = keyOfCode.emplace(code, scancode);
        EXPECT_TRUE(added || sameKey.contains({first->second, scancode}))
            << "scancodes " << first->second << " and " << scancode << " share code " << code;
    }
}

// --- Random numbers ----------------------------------------------------------------------

TEST_F(KitTest, RandomCoversZeroToNInclusive) {
    std::map<int, int> seen;
    for (int i = 0; i < 4000; ++i) {
        ++seen[kit::random(3)];
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.begin()->first, 0);
    EXPECT_EQ(seen.rbegin()->first, 3);
    EXPECT_EQ(kit::random(0), 0);
}

} // namespace

int main(int argc, char** argv) {
    // No display and no sound card needed: SDL's dummy drivers draw into memory and play
    // in real time into nothing.
    setEnvironment("SDL_VIDEODRIVER", "dummy");
    setEnvironment("SDL_AUDIODRIVER", "dummy");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
