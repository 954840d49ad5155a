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

#include <algorithm>
#include <atomic>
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
#include <memory>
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
        // The values are alpha, red, green, blue from the top byte down: 0x000000FF has alpha 0
        // but blue 255, so the hidden blue shows up only where alpha is ignored.
        return y == 1 ? 0x000000FFu : x == 0 ? 0xFFFF0000u : 0xFF00FF00u;
    });
    const kit::Handle picture = kit::loadPicture(file.c_str(), false);
    ASSERT_NE(picture, kit::NoHandle);

    // The two copies lie far apart on a black frame, so each can be checked with the black around
    // it.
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

    // Clearing must remove both copies, including the blue pixels drawn without transparency.
    ASSERT_EQ(kit::clearFrame(), 0);
    EXPECT_TRUE(backBufferBlack());
}

TEST_F(KitTest, TilesAreCutRowMajorAndCutShortAtTheEdge) {
    // 10 x 8 pixels: tiles of 4 x 4, three to a row; the third column is only 2 wide.
    // Every pixel's colour tells the tile it belongs to.
    const auto tileColour = [](int column, int row) {
        // Red grows with the column (0x40, 0x80, 0xC0) and blue with the row (0x60, 0xC0). The six
        // colours differ and none is black, so a tile cut from the wrong place, or not drawn,
        // cannot pass for the right one.
        return 0xFF000000u | static_cast<std::uint32_t>(0x40 * (column + 1)) << 16 |
               static_cast<std::uint32_t>(0x60 * (row + 1));
    };
    const std::string file =
        writePicture("strip.png", 10, 8, [&](int x, int y) { return tileColour(x / 4, y / 4); });
    kit::Handle tiles[6];
    ASSERT_EQ(kit::loadTiles(file.c_str(), 6, 3, 2, 4, 4, tiles, false), 0);
    // The tiles are drawn 20 pixels apart and are 4 wide at most, which leaves black between them
    // to show where each one ends.
    for (int j = 0; j < 6; ++j) {
        ASSERT_NE(tiles[j], kit::NoHandle);
        ASSERT_EQ(kit::drawPicture(20 * j, 50, tiles[j], false), 0);
    }
    EXPECT_EQ(std::set<kit::Handle>(tiles, tiles + 6).size(), 6u);

    const std::vector<std::uint32_t> pixels = kit::sdl::readBackBuffer();
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE("tile " + std::to_string(j));
        // Row-major order: tile 5 is column 5 % 3 = 2, row 5 / 3 = 1, so its colour without alpha
        // is 0xC000C0.
        const std::uint32_t expected = tileColour(j % 3, j / 3) & 0xFFFFFF;
        EXPECT_EQ(rgbAt(pixels, 20 * j, 50), expected);
        // The second column and last row of the tile: the short third column still has this pixel,
        // as it covers picture columns 8 and 9.
        EXPECT_EQ(rgbAt(pixels, 20 * j + 1, 53), expected);
        EXPECT_EQ(rgbAt(pixels, 20 * j, 54), Black);
        // For the third column this would be picture column 8 + 3 = 11, past the width of 10.
        EXPECT_EQ(rgbAt(pixels, 20 * j + 3, 50), j % 3 == 2 ? Black : expected)
            << "the third column overhangs the picture and is cut short";
    }
}

// Tile n starts at column n % tilesAcross and row n / tilesAcross, each times the tile's size.
// Only that top-left corner has to lie inside the 10 x 8 picture; the rest of the tile may hang
// over.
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
        // Filled with a value that is not NoHandle, so a failing call has to overwrite every
        // entry. One bad tile fails the whole call: in the case of seven tiles the first six lie
        // inside, yet they too must come back as NoHandle.
        std::vector<kit::Handle> handles(static_cast<std::size_t>(c.tileCount), 12345);
        // The number of tiles down is passed as 1 throughout, even for six tiles in two rows,
        // which must still load: the count and the tiles across decide what is cut.
        EXPECT_EQ(kit::loadTiles(file.c_str(), c.tileCount, c.tilesAcross, 1, c.tileWidth,
                                 c.tileHeight, handles.data(), false),
                  c.result);
        for (const kit::Handle handle : handles) {
            EXPECT_EQ(handle == kit::NoHandle, c.result == -1);
        }
    }
}

TEST_F(KitTest, MissingOrUndecodableFilesLoadNothing) {
    // Three ways to have nothing to load: no file at all, a file of 300 bytes that are no picture
    // or sound, and a file without content. Each loader must refuse all three by its return value.
    const std::string garbage = writeBytes("garbage.bin", std::vector<std::uint8_t>(300, 'x'));
    const std::string empty = writeBytes("empty.bin", {});
    for (const std::string& file : {path("missing.png"), garbage, empty}) {
        SCOPED_TRACE(file);
        // Starts as 7 so that the NoHandle checked below must have been written by the failing
        // loadTiles.
        kit::Handle tiles[2] = {7, 7};
        EXPECT_EQ(kit::loadPicture(file.c_str(), false), kit::NoHandle);
        EXPECT_EQ(kit::loadTiles(file.c_str(), 2, 2, 1, 4, 4, tiles, false), -1);
        EXPECT_EQ(tiles[0], kit::NoHandle);
        EXPECT_EQ(kit::loadSound(file.c_str(), 3, kit::NoHandle), kit::NoHandle);
        EXPECT_EQ(kit::loadStreamedSound(file.c_str()), kit::NoHandle);
        EXPECT_EQ(kit::playMusic(file.c_str(), kit::PlayBackground), -1);
    }
    // The null path stands outside the loop, whose paths are strings and cannot be null.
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
    // The faces asked for are Windows fonts; family is the one that must be used in their place.
    // Types -1 and 0 must give hard edges and type 2 smoothed ones. The second case is red, so a
    // mix-up of the colour channels would show.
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
        // Put together here as 0xRRGGBB, the form in which rgbAt gives a pixel, and not taken from
        // kit::color, whose result is being tested.
        const auto ink = static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
        const std::vector<std::uint32_t> pixels = kit::sdl::readBackBuffer();
        // Each pixel that is not black falls into one of three counts. Its place is tested first:
        // left of 100, above 100 or from row 150 down is outside, whatever its colour. Within the
        // area it is inked when it has exactly the text's colour, and between otherwise.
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
        // Smoothing mixes the text's colour with the black below it, so shades that are neither
        // can only come from a smoothed edge.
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
    // With an existing handle as the last argument the font is made anew under that same handle:
    // the number stays and the family changes.
    EXPECT_EQ(kit::createFont("ＭＳ 明朝", 40, 5, 0, -1, -1, false, font), font);
    EXPECT_EQ(kit::sdl::fontFamily(font), "IPAMincho");

    // Each format disagrees with the single int passed: the wrong type or length, two values
    // wanted, a width taken from the arguments, a write through a pointer, or a percent sign with
    // nothing after it. The call must return -1 and not read arguments that are not there.
    for (const char* format : {"%s", "%d %d", "%ld", "%*d", "%n", "50%"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), font, format, 1), -1);
    }
    EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), font, nullptr, 1), -1);
    // Shows that the refused calls drew nothing, so that the ink found after the next call must be
    // its own.
    EXPECT_TRUE(backBufferBlack());
    // A doubled percent sign and a zero-padded width are accepted: with -7 the text is "100%
    // -0007".
    EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), font, "100%% %05d", -7), 0);
    EXPECT_FALSE(backBufferBlack());
}

// --- Sound --------------------------------------------------------------------------------

TEST_F(KitTest, EachPlayTakesTheNextOfThreeBuffers) {
    // At 3000 ms the tone outlasts the wait of 600 ms below by far, so the buffers are still busy
    // when their turn comes round again.
    const std::string file = writeWav("tone.wav", 3000);
    for (const bool fromTop : {true, false}) {
        SCOPED_TRACE(fromTop ? "from the top" : "not from the top");
        const kit::Handle sound = kit::loadSound(file.c_str(), 3, kit::NoHandle);
        ASSERT_NE(sound, kit::NoHandle);
        for (int play = 0; play < 3; ++play) {
            ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, true), 0);
        }
        // Buffer 2 was started last, so once it has reached 600 ms the other two have as well. A
        // position under 400 after this can only come from a restart.
        ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(sound, 2) >= 600; }));

        // The fourth play comes back to the first buffer, which is still playing.
        ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, fromTop), 0);
        if (fromTop) {
            EXPECT_LT(kit::sdl::bufferPositionMs(sound, 0), 400) << "restarted";
        } else {
            EXPECT_GE(kit::sdl::bufferPositionMs(sound, 0), 600) << "left alone";
        }
        // Only the buffer whose turn it is may be touched; these two must have kept their
        // positions.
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
        // Counts the mixer channels in use: five plays of a sound with three buffers must never
        // take more than three.
        EXPECT_EQ(Mix_Playing(-1), 3);
        // Must stop all three buffers, or those left over would be counted along with the three of
        // the loop's second round.
        EXPECT_EQ(kit::stopSound(sound), 0);
    }
}

// The turn goes on even when no buffer is busy: a free first buffer is not taken again.
TEST_F(KitTest, APlayAfterEveryBufferHasEndedTakesTheNextBufferInTurn) {
    const kit::Handle sound = kit::loadSound(writeWav("short.wav", 200).c_str(), 3, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);
    ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, true), 0);
    // From here on no buffer is busy, so a search for the first free one would pick buffer 0 again
    // and fail the checks below.
    ASSERT_TRUE(eventually([&] { return kit::soundStatus(sound) == 0; }));

    // Played as a loop, the 200 ms sound cannot end before its position has been seen to move.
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
    // The status must be 1 as soon as playSound has returned, without a wait for the mixer.
    EXPECT_EQ(kit::soundStatus(sound), 1);
    EXPECT_TRUE(eventually([&] { return kit::soundStatus(sound) == 0; })) << "ends by itself";

    // A loop does not end by itself, so the status of 0 below is the work of stopSound.
    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, true), 0);
    EXPECT_EQ(kit::soundStatus(sound), 1);
    EXPECT_EQ(kit::stopSound(sound), 0);
    EXPECT_EQ(kit::soundStatus(sound), 0);
}

TEST_F(KitTest, PlaysWithoutFromTopGoOnFromTheSoundsPosition) {
    // One buffer only, so that every play takes buffer 0 and its position can be followed through
    // the whole test.
    const kit::Handle sound = kit::loadSound(writeWav("long.wav", 4000).c_str(), 1, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);

    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, false), 0);
    ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(sound, 0) >= 500; }));
    ASSERT_EQ(kit::stopSound(sound), 0);
    // Read after the stop: the position must be kept while the sound is silent, as the next play
    // without fromTop goes on from it.
    const int stoppedAt = kit::sdl::bufferPositionMs(sound, 0);
    EXPECT_GE(stoppedAt, 500);
    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, false), 0);
    EXPECT_GE(kit::sdl::bufferPositionMs(sound, 0), stoppedAt) << "goes on where it stopped";

    ASSERT_EQ(kit::stopSound(sound), 0);
    ASSERT_EQ(kit::setSoundPosition(0, sound), 0);
    EXPECT_EQ(kit::sdl::bufferPositionMs(sound, 0), 0);
    // A position is given in milliseconds. 3500 of 4000 leaves half a second to the end, so the
    // wrap of the loop comes soon; a position below 3500 is the sign of it.
    ASSERT_EQ(kit::setSoundPosition(3500, sound), 0);
    ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, false), 0);
    EXPECT_GE(kit::sdl::bufferPositionMs(sound, 0), 3500);
    // The loop runs to the sound's end, wraps round to its start and goes on.
    ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(sound, 0) < 3500; }));
    EXPECT_EQ(kit::soundStatus(sound), 1);

    // The same buffer is still looping here; with fromTop it has to go back to the start even so.
    ASSERT_EQ(kit::playSound(sound, kit::PlayBackground, true), 0);
    EXPECT_LT(kit::sdl::bufferPositionMs(sound, 0), 400) << "fromTop starts at the top";
}

TEST_F(KitTest, PlayWaitReturnsWhenTheSoundHasEnded) {
    const kit::Handle sound =
        kit::loadSound(writeWav("confirm.wav", 300).c_str(), 3, kit::NoHandle);
    ASSERT_NE(sound, kit::NoHandle);
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(kit::playSound(sound, kit::PlayWait, true), 0);
    // PlayWait blocks until the 300 ms have been played; the check asks for 250 to leave room for
    // the coarseness of the mixer's timing.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(kit::soundStatus(sound), 0);
    // The wait must not leave the kit believing that the window was closed.
    EXPECT_EQ(kit::processMessages(), 0);
}

TEST_F(KitTest, PlayWaitEndsEarlyWhenTheWindowIsClosed) {
    const kit::Handle sound = kit::loadSound(writeWav("long.wav", 5000).c_str(), 3, -1);
    ASSERT_NE(sound, kit::NoHandle);
    // playSound blocks this thread, so the request to quit has to come from another one.
    // SDL_PushEvent may be called from any thread.
    std::thread closer([] {
        SDL_Delay(200);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    // A wait cut short still counts as a success; the closing is told by processMessages below.
    EXPECT_EQ(kit::playSound(sound, kit::PlayWait, true), 0);
    // Joined before the checks, since a std::thread destroyed while joinable ends the program.
    closer.join();
    EXPECT_EQ(kit::soundStatus(sound), 1) << "the wait ended before the sound";
    // The quit event arrived during the wait, but it must still reach the caller's frame loop.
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
    // Played twice on purpose: the second call must take the place of the first and not sound on
    // top of it.
    ASSERT_EQ(kit::playMusic(timeUp.c_str(), kit::PlayBackground), 0);
    EXPECT_EQ(kit::soundStatus(stream), 1);
    EXPECT_EQ(kit::soundStatus(effect), 1);
    // The effect's play starts with its samples, once they are decoded.
    ASSERT_FALSE(kit::sdl::decodedSamples(effect).empty());
    // Were both plays of the music kept, the count would be one higher.
    EXPECT_EQ(Mix_Playing(-1), 2) << "the second playMusic replaced the first";

    ASSERT_TRUE(eventually([&] { return kit::sdl::bufferPositionMs(stream, 0) >= 300; }));
    // Stopping the stream must leave the effect alone; only the stream's status may change.
    ASSERT_EQ(kit::stopSound(stream), 0);
    EXPECT_EQ(kit::soundStatus(stream), 0);
    EXPECT_EQ(kit::soundStatus(effect), 1);
    EXPECT_GE(kit::sdl::bufferPositionMs(stream, 0), 300);
    ASSERT_EQ(kit::playSound(stream, kit::PlayLoop, false), 0);
    // The stream stopped at 300 ms or later; up to 50 ms less is allowed for the place where the
    // decoder takes it up again.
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
    // The same file is loaded twice into separate sounds, so that one can be stopped while the
    // other goes on to play.
    const kit::Handle stopped = kit::loadSound(file.c_str(), 1, kit::NoHandle);
    ASSERT_NE(started, kit::NoHandle);
    ASSERT_NE(stopped, kit::NoHandle);
    ASSERT_EQ(kit::playSound(started, kit::PlayLoop, true), 0);
    ASSERT_EQ(kit::playSound(stopped, kit::PlayLoop, true), 0);
    EXPECT_EQ(kit::soundStatus(started), 1);
    EXPECT_EQ(kit::soundStatus(stopped), 1);
    // The stop comes while the sound may still be waiting for its samples. It must call off the
    // waiting play, and not let it start once the decoding is done.
    EXPECT_EQ(kit::stopSound(stopped), 0);
    EXPECT_EQ(kit::soundStatus(stopped), 0);
    EXPECT_LT(kit::sdl::bufferPositionMs(stopped, 0), 500) << "stopped near its start";

    // The frame loop starts the waiting play; it then runs like any other.
    EXPECT_TRUE(eventually([&] {
        // Called inside the wait because the start of the play depends on it; a loop that only
        // watched the position could wait in vain.
        kit::processMessages();
        return kit::sdl::bufferPositionMs(started, 0) >= 300;
    }));
    EXPECT_EQ(kit::soundStatus(started), 1);
    // Samples are counted for each channel: 59 seconds at 44100 a second and two channels make
    // 5203800, one second less than the whole file, as the length of an MP3 is not exact to the
    // sample.
    EXPECT_GE(kit::sdl::decodedSamples(started).size(), std::size_t{59} * 44100 * 2)
        << "the whole minute, two channels";
}

// --- Handles, start and end ---------------------------------------------------------------

TEST_F(KitTest, BadHandlesAreHarmlessEverywhere) {
    // One real handle of each kind is made first, so that the numbers tried below were once good.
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

    // NoHandle, three handles from before the restart, and a number that was not handed out in
    // this test. Each goes to every function, so a handle of another kind is tried as well.
    for (const kit::Handle handle : {kit::NoHandle, picture, sound, font, 99999}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(kit::drawPicture(0, 0, handle, true), -1);
        EXPECT_EQ(kit::drawText(0, 0, kit::color(255, 255, 255), handle, "%d", 1), -1);
        // PlayWait is the hard case: an unknown sound has no end to wait for, so the call has to
        // return at once.
        EXPECT_EQ(kit::playSound(handle, kit::PlayWait, true), -1);
        EXPECT_EQ(kit::soundStatus(handle), -1);
        EXPECT_EQ(kit::stopSound(handle), -1);
        EXPECT_EQ(kit::setSoundPosition(0, handle), -1);
    }
    EXPECT_TRUE(backBufferBlack());
    EXPECT_EQ(kit::openUrl(nullptr), -1);
}

// Uses TEST and not the fixture, because the kit must not have been started when the first calls
// are made.
TEST(KitLifecycle, EndIsHarmlessWithoutInitAndTwice) {
    std::uint8_t keys[kit::KeyCount];
    // Filled with 1 so that the zeros counted below must come from readKeyboard: even when it
    // fails it has to clear the array, or a caller would see keys held down.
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
    // The refused second init must leave the running kit as it is: the end below succeeds once,
    // and only once.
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

    // Pushes a window event as SDL itself would send it, addressed to the kit's window by its ID.
    const auto windowEvent = [](Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(kit::mainWindow()));
        event.window.event = what;
        SDL_PushEvent(&event);
    };
    // Queued before the call, so processMessages meets the loss of focus first and has to wait in
    // there for something to change.
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // The focus must come back from another thread, because this one is held inside
    // processMessages.
    std::thread refocus([&] {
        SDL_Delay(300);
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(kit::processMessages(), 0);
    // The focus returns after 300 ms; 250 is asked for so that small differences between the
    // clocks do not matter.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    refocus.join();

    // A second loss of the focus, this time ended by closing the window: a wait that looked only
    // for the focus would hang here.
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    std::thread closer([&] {
        SDL_Delay(100);
        windowEvent(SDL_WINDOWEVENT_CLOSE);
    });
    EXPECT_EQ(kit::processMessages(), -1) << "closing an inactive window ends the wait";
    closer.join();
    // Once closed, the window stays closed: the next call has no new event to go by and must still
    // return -1.
    EXPECT_EQ(kit::processMessages(), -1);
}

TEST_F(KitTest, FramesArePacedToTheDisplay) {
    // The dummy display has no vertical blank; the kit must pace itself (60 Hz at most).
    constexpr int frames = 20;
    const Clock::time_point start = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        ASSERT_EQ(kit::presentFrame(), 0);
    }
    // Twenty frames at 60 Hz take 333 ms; nine tenths of that in whole numbers is 299 ms, the
    // least time that passes.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(frames * 1000 / 60 * 9 / 10));
}

TEST_F(KitTest, BackBufferIsScaledIntoTheWindowWithItsAspectKept) {
    // A white picture as large as the back buffer, so that any black seen in the window is a bar
    // and not part of the frame.
    const kit::Handle white = kit::loadPicture(
        writePicture("white.png", 640, 480, [](int, int) { return 0xFFFFFFFFu; }).c_str(), false);
    ASSERT_NE(white, kit::NoHandle);
    auto* window = static_cast<SDL_Window*>(kit::mainWindow());
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    struct Case {
        int width, height; // the window
        SDL_Rect picture;  // where the back buffer must land
    };
    // The scale is the smaller of width / 640 and height / 480, and the space left over is halved.
    // For 800 x 1200 these are 1.25 and 2.5, so the picture is 800 x 600 with bars of (1200 - 600)
    // / 2 = 300.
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
        // A null target is the window itself. The pixels must be read from there, since the back
        // buffer is 640 x 480 whatever the size of the window.
        SDL_SetRenderTarget(renderer, nullptr);
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                                       c.width * 4),
                  0);
        // Undoes the change of target made behind the kit's back, so that the next round draws
        // into the back buffer again.
        ASSERT_EQ(kit::setDrawTarget(kit::BackBuffer), 0);
        const auto at = [&](int x, int y) {
            return shown[static_cast<std::size_t>(y * c.width + x)] & 0xFFFFFF;
        };
        const SDL_Rect& p = c.picture;
        EXPECT_EQ(at(p.x, p.y), White);
        EXPECT_EQ(at(p.x + p.w - 1, p.y + p.h - 1), White);
        // Looks at the pixels just outside the picture on both sides. Without bars there are none:
        // at(-1, 0) would lie before the start of the vector.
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
    // These are DirectInput's key codes, in which the second key of a pair often has 128 added:
    // Return is 28 and the keypad's Enter 28 + 128 = 156. The game compares against such numbers,
    // so they must not change.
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
        // A code of 0 means that the key has none and could not be read by the game.
        EXPECT_NE(kit::sdl::directInputCode(static_cast<SDL_Scancode>(scancode)), 0) << scancode;
    }
    for (int scancode = SDL_SCANCODE_LCTRL; scancode <= SDL_SCANCODE_RGUI; ++scancode) {
        EXPECT_NE(kit::sdl::directInputCode(static_cast<SDL_Scancode>(scancode)), 0) << scancode;
    }
    // No two keys share a code, but for the two names of one key.
    const std::set<std::pair<int, int>> sameKey = {{SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
                                                   {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE}};
    // Maps each code to the lowest scancode that has it, as the loop goes upwards and emplace
    // leaves an existing entry alone.
    std::map<int, int> keyOfCode;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int code = kit::sdl::directInputCode(static_cast<SDL_Scancode>(scancode));
        if (code == 0) {
            continue;
        }
        // When the code is taken, first points at the earlier key. The pairs in sameKey are
        // therefore written with the lower scancode first, and a third key with the same code
        // would fail.
        const auto [first, added] = keyOfCode.emplace(code, scancode);
        EXPECT_TRUE(added || sameKey.contains({first->second, scancode}))
            << "scancodes " << first->second << " and " << scancode << " share code " << code;
    }
}

// --- Player conveniences -------------------------------------------------------------------

// The codes readKeyboard reports down, lowest first.
std::vector<int> keysDown() {
    // The array is left unset, so each entry read below has to be written by readKeyboard.
    std::uint8_t keys[kit::KeyCount];
    EXPECT_EQ(kit::readKeyboard(keys), 0);
    std::vector<int> down;
    // Going up through the codes gives the lists a fixed order, so tests can compare them with a
    // literal list as long as that is written in ascending order too.
    for (int code = 0; code < kit::KeyCount; ++code) {
        if (keys[code] != 0) {
            down.push_back(code);
        }
    }
    return down;
}

// Collects what the kit reports through rememberOptions. It outlives a single test, so it is
// cleared before each case.
std::vector<kit::PlayerOptions> toldOptions;

void rememberOptions(kit::PlayerOptions options) {
    toldOptions.push_back(options);
}

TEST_F(KitTest, TheKitsOwnKeysSwitchTheScreenAndTheSoundAndTellTheChange) {
    // The fixture has the kit running already; it is ended here so that the options are in place
    // before the window and the mixer are opened again.
    kit::end();
    kit::setPlayerOptions({true, true}, rememberOptions);
    ASSERT_EQ(kit::init(), 0);
    auto* window = static_cast<SDL_Window*>(kit::mainWindow());
    // The state expected at this point. It changes only when a case says that a change is told,
    // and is compared with SDL's own state after every case.
    kit::PlayerOptions now{true, true};
    const auto expectNow = [&] {
        // SDL_WINDOW_FULLSCREEN_DESKTOP has more than one bit, one of them shared with plain full
        // screen. Comparing the masked flags with the whole value tells the two apart.
        EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
                  now.fullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0u);
        // An argument of -1 only asks for the volume and leaves it as it is. Channels and music
        // have separate volumes, and muting has to reach both.
        EXPECT_EQ(Mix_MasterVolume(-1), now.muted ? 0 : MIX_MAX_VOLUME);
        EXPECT_EQ(Mix_VolumeMusic(-1), now.muted ? 0 : MIX_MAX_VOLUME);
    };
    {
        SCOPED_TRACE("at the start");
        expectNow();
    }

    struct Case {
        const char* what;
        Uint32 type;
        SDL_Scancode scancode;
        SDL_Keycode key;
        Uint16 modifiers;
        Uint8 repeat;
        // Both options as they must be reported after the event, or nothing when the event must
        // not switch anything.
        std::optional<kit::PlayerOptions> told;
    };
    // The cases build on one another, starting from full screen and muted. F11 leaves full screen,
    // Alt+Return goes back to it and the right Alt leaves it again; then M unmutes and the French
    // M mutes. A case put in between changes what the later ones must be told.
    const Case cases[] = {
        {"F11", SDL_KEYDOWN, SDL_SCANCODE_F11, SDLK_F11, 0, 0, kit::PlayerOptions{false, true}},
        {"F11 repeating", SDL_KEYDOWN, SDL_SCANCODE_F11, SDLK_F11, 0, 1, std::nullopt},
        {"F11 let go", SDL_KEYUP, SDL_SCANCODE_F11, SDLK_F11, 0, 0, std::nullopt},
        {"Return", SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0, std::nullopt},
        {"Alt+Return", SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, 0,
         kit::PlayerOptions{true, true}},
        {"Return let go", SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, 0, std::nullopt},
        {"right Alt+Return", SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT, 0,
         kit::PlayerOptions{false, true}},
        {"Alt+Return repeating", SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, 1,
         std::nullopt},
        {"M", SDL_KEYDOWN, SDL_SCANCODE_M, SDLK_m, 0, 0, kit::PlayerOptions{false, false}},
        {"M repeating", SDL_KEYDOWN, SDL_SCANCODE_M, SDLK_m, 0, 1, std::nullopt},
        {"M let go", SDL_KEYUP, SDL_SCANCODE_M, SDLK_m, 0, 0, std::nullopt},
        {"M on a French keyboard", SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON, SDLK_m, 0, 0,
         kit::PlayerOptions{false, true}},
        {"the key where M is in English", SDL_KEYDOWN, SDL_SCANCODE_M, SDLK_COMMA, 0, 0,
         std::nullopt},
        {"Z", SDL_KEYDOWN, SDL_SCANCODE_Z, SDLK_z, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toldOptions.clear();
        SDL_Event event{};
        event.type = c.type;
        event.key.type = c.type;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.state = c.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = c.repeat;
        event.key.keysym = {c.scancode, c.key, c.modifiers, 0};
        // The key goes through SDL's queue, as a real one would, and is acted on in the
        // processMessages that follows; a result of 1 means that it was queued and not filtered
        // out.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        EXPECT_EQ(kit::processMessages(), 0);

        if (c.told) {
            // Exactly one report for each change: a switch told twice would make the caller save
            // or show it twice.
            ASSERT_EQ(toldOptions.size(), 1u);
            EXPECT_EQ(toldOptions[0].fullscreen, c.told->fullscreen);
            EXPECT_EQ(toldOptions[0].muted, c.told->muted);
            now = *c.told;
        } else {
            EXPECT_TRUE(toldOptions.empty());
        }
        // Checked for the cases without a report as well, so a switch made silently is noticed.
        expectNow();
    }
}

// The loudest sample of the mix, as the sound device gets it, since it was last cleared.
std::atomic<int> loudestMixed{0};

// Runs after each mix, on the bytes about to go to the sound device, and so sees the effect of the
// volumes.
void SDLCALL measureMix(void* /*unused*/, Uint8* stream, int length) {
    int loudest = loudestMixed.load();
    // Two bytes make a sample; the condition i + 1 < length keeps an odd last byte from being read
    // as half of one.
    for (int i = 0; i + 1 < length; i += 2) {
        std::int16_t sample;
        // Copied bytewise, since the stream is a byte buffer and need not be aligned for 16-bit
        // access.
        std::memcpy(&sample, stream + i, 2);
        // Widened to int before the sign is dropped: the absolute value of -32768 does not fit
        // into 16 bits.
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    loudestMixed.store(loudest);
}

TEST_F(KitTest, MutedSoundsPlayOnSilentlyAndAreHeardAgainWhenUnmuted) {
    const std::string tone = writeWav("tone.wav", 4000);
    const kit::Handle decoded = kit::loadSound(tone.c_str(), 1, kit::NoHandle);
    const kit::Handle streamed = kit::loadStreamedSound(tone.c_str());
    ASSERT_NE(decoded, kit::NoHandle);
    ASSERT_NE(streamed, kit::NoHandle);
    Mix_SetPostMix(measureMix, nullptr);
    // Presses M and lets the kit act on it at once. There is no key release, as the switch happens
    // on the press.
    const auto pressM = [] {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym = {SDL_SCANCODE_M, SDLK_m, 0, 0};
        SDL_PushEvent(&event);
        kit::processMessages();
    };

    // Both kinds are tried because muting could reach one and miss the other: channels and music
    // have a volume each.
    for (const kit::Handle sound : {decoded, streamed}) {
        SCOPED_TRACE(sound == decoded ? "a decoded sound" : "a streamed sound");
        ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, true), 0);
        // Holds the position at the end of the last measurement. It lives outside the lambda so
        // that the position before and after muting can be compared.
        int at = 0;
        // The loudest sample mixed while the sound plays on by 300 ms, counted from 100 ms
        // on, so that a mix made before the last change is not counted.
        const auto loudestWhilePlaying = [&] {
            // Each measurement takes 400 ms of playing, 100 to let old mixes pass and 300 that
            // count. Three of them come to about 1200 ms of the 4000 ms tone, so the loop does not
            // wrap and positions only grow.
            const int from = kit::sdl::bufferPositionMs(sound, 0);
            EXPECT_TRUE(
                eventually([&] { return kit::sdl::bufferPositionMs(sound, 0) >= from + 100; }));
            loudestMixed.store(0);
            EXPECT_TRUE(
                eventually([&] { return kit::sdl::bufferPositionMs(sound, 0) >= from + 400; }));
            at = kit::sdl::bufferPositionMs(sound, 0);
            return loudestMixed.load();
        };
        EXPECT_GT(loudestWhilePlaying(), 1000) << "heard";
        const int beforeMute = at;
        pressM();
        EXPECT_EQ(loudestWhilePlaying(), 0) << "muted";
        // Muting must turn the volume down and not pause: over the muted measurement the position
        // has to move on by its full 400 ms.
        EXPECT_GE(at, beforeMute + 400) << "and still playing on";
        EXPECT_EQ(kit::soundStatus(sound), 1);
        pressM();
        EXPECT_GT(loudestWhilePlaying(), 1000) << "heard again";
        ASSERT_EQ(kit::stopSound(sound), 0);
    }
    // Takes the callback out again, so that later tests mix without it.
    Mix_SetPostMix(nullptr, nullptr);
}

// A virtual game controller. SDL maps one of the controller type itself, its buttons and axes
// in SDL's own order; one of another type is a controller only by a mapping of the player's.
class VirtualController {
  public:
    static constexpr const char* Name = "Lilyhop test pad";

    // Attaches a virtual joystick and opens it. A failure leaves joystick null, which plugged()
    // tells; the other methods but unplug need it open. The vendor, product and name are the same
    // each time, so two pads of one type can share a mapping.
    explicit VirtualController(SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = static_cast<Uint16>(type);
        description.naxes = SDL_CONTROLLER_AXIS_MAX;
        description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        description.vendor_id = 0x1234;
        description.product_id = 0x5678;
        description.name = Name;
        // A device index is only a place in SDL's present list and may shift as devices come and
        // go; the opened joystick is kept instead.
        const int deviceIndex = SDL_JoystickAttachVirtualEx(&description);
        joystick = deviceIndex >= 0 ? SDL_JoystickOpen(deviceIndex) : nullptr;
    }
    ~VirtualController() { unplug(); }
    // Not copyable: each object detaches its device when destroyed, and a copy would do so a
    // second time.
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    bool plugged() const { return joystick != nullptr; }
    std::string guid() const {
        // Room for the 32 hexadecimal digits of the GUID and the closing NUL.
        char text[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), text, sizeof text);
        return text;
    }
    // Sets the state of the virtual device; SDL passes it on when it next updates its joysticks,
    // so the kit finds it on its next reading.
    void press(int button) { SDL_JoystickSetVirtualButton(joystick, button, SDL_PRESSED); }
    void tilt(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
    }
    // Centres every axis as well as releasing every button, so that a case with the stick does not
    // carry over into the next one.
    void letGo() {
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
            SDL_JoystickSetVirtualButton(joystick, button, SDL_RELEASED);
        }
        for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
            SDL_JoystickSetVirtualAxis(joystick, axis, 0);
        }
    }
    // Detaching needs the device's present index, so the list is searched for the joystick's
    // instance ID, which stays the same while it is plugged in. Does nothing the second time, as
    // joystick is null by then.
    void unplug() {
        if (joystick == nullptr) {
            return;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        for (int device = 0; device < SDL_NumJoysticks(); ++device) {
            if (SDL_JoystickGetDeviceInstanceID(device) == id) {
                SDL_JoystickDetachVirtual(device);
            }
        }
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }

  private:
    SDL_Joystick* joystick = nullptr;
};

TEST_F(KitTest, AControllerIsReadAsTheGameKeysWhilePressedHeldAndLetGo) {
    VirtualController pad;
    ASSERT_TRUE(pad.plugged()) << SDL_GetError();
    // The same codes as in the keyboard's table, in hexadecimal: 0x2C is 44, the Z key, and 0xC8
    // is 200, the up arrow. The controller is to look like the keyboard to the game.
    constexpr int z = 0x2C, cKey = 0x2E, space = 0x39, enter = 0x1C, escape = 0x01;
    constexpr int up = 0xC8, left = 0xCB, right = 0xCD, down = 0xD0;
    constexpr Sint16 past = 14000; // the dead zone is 40 % of the range: 13106
    constexpr Sint16 inside = 13000;
    struct Case {
        const char* what;
        std::function<void()> hold;
        std::vector<int> keys;
    };
    // The returned function keeps the button by value, because it is called long after this
    // parameter is gone; the pad is the one object they all share.
    const auto button = [&](SDL_GameControllerButton pressed) {
        return [&pad, pressed] { pad.press(pressed); };
    };
    const auto stick = [&](Sint16 x, Sint16 y) {
        return [&pad, x, y] {
            pad.tilt(SDL_CONTROLLER_AXIS_LEFTX, x);
            pad.tilt(SDL_CONTROLLER_AXIS_LEFTY, y);
        };
    };
    // The keys of each case are in ascending order of their codes, as keysDown gives them. On the
    // stick a positive y is down. The vertical end is written as -32768, one further from the
    // centre than 32767, which would overflow if its sign were turned in 16 bits.
    const Case cases[] = {
        {"A", button(SDL_CONTROLLER_BUTTON_A), {z}},
        {"B", button(SDL_CONTROLLER_BUTTON_B), {cKey}},
        {"X", button(SDL_CONTROLLER_BUTTON_X), {space}},
        {"Start", button(SDL_CONTROLLER_BUTTON_START), {enter}},
        {"Back", button(SDL_CONTROLLER_BUTTON_BACK), {escape}},
        {"Y", button(SDL_CONTROLLER_BUTTON_Y), {}},
        {"the left shoulder", button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), {}},
        {"d-pad up", button(SDL_CONTROLLER_BUTTON_DPAD_UP), {up}},
        {"d-pad down", button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), {down}},
        {"d-pad left", button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), {left}},
        {"d-pad right", button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), {right}},
        {"A and d-pad right",
         [&] {
             pad.press(SDL_CONTROLLER_BUTTON_A);
             pad.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
         },
         {z, right}},
        {"stick left", stick(-past, 0), {left}},
        {"stick right", stick(past, 0), {right}},
        {"stick up", stick(0, -past), {up}},
        {"stick down", stick(0, past), {down}},
        {"stick down and left", stick(-past, past), {left, down}},
        {"stick fully up and right", stick(32767, -32768), {up, right}},
        {"stick inside the dead zone", stick(-inside, inside), {}},
        {"right stick", [&] { pad.tilt(SDL_CONTROLLER_AXIS_RIGHTX, 32767); }, {}},
    };
    // A controller that is merely plugged in must not press anything.
    EXPECT_EQ(keysDown(), std::vector<int>{}) << "plugged in, nothing held";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.hold();
        EXPECT_EQ(keysDown(), c.keys) << "pressed";
        // Read a second time without a change in between: a held button has to stay down, not
        // count only in the frame in which it was pressed.
        EXPECT_EQ(keysDown(), c.keys) << "held";
        pad.letGo();
        EXPECT_EQ(keysDown(), std::vector<int>{}) << "let go";
    }
}

TEST_F(KitTest, AControllerUnpluggedWhileHeldLetsGoAndOnePluggedInIsReadAtOnce) {
    // Held by pointer so that reset() can unplug it in the middle of the test.
    auto pad = std::make_unique<VirtualController>();
    pad->press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(keysDown(), std::vector<int>{0x2C});
    // The button is not let go before the pad goes, so the key must be released by the unplugging
    // alone; otherwise it would stay down for good.
    pad.reset();
    EXPECT_EQ(keysDown(), std::vector<int>{}) << "unplugged";

    VirtualController another;
    // Pressed before the kit has seen the pad at all: the single reading below has to find the
    // device, open it and report the button.
    another.press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(keysDown(), std::vector<int>{0x1C});
}

// A controller that SDL does not know is read by the mapping in the player's
// gamecontrollerdb.txt, whether it was plugged in before the kit started or after; the
// file's lines that SDL cannot use are passed over.
TEST_F(KitTest, TheMappingsInThePlayersControllerFileAreUsed) {
    kit::end();
    // The kit has been ended, so the test starts SDL's joysticks itself; without them no virtual
    // pad could be attached before the kit's own start.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    auto pad = std::make_unique<VirtualController>(SDL_JOYSTICK_TYPE_UNKNOWN);
    ASSERT_TRUE(pad->plugged()) << SDL_GetError();
    // SDL uses a mapping line only when its platform is the running one, so the name is asked for
    // and not written out.
    const std::string platform = std::string("platform:") + SDL_GetPlatform() + ",";
    // The stream is a temporary and is closed at the end of this statement, so the whole file is
    // on the disk before the kit starts. The good line comes last, after those that cannot be
    // used: a reader that gave up at the first bad line would not reach it.
    std::ofstream(path("gamecontrollerdb.txt")) << "# a comment\n"
                                                << "not a mapping\n"
                                                << "0000,broken," << platform << "\n"
                                                << "\x01\xff\xfe garbage\n"
                                                << pad->guid() << "," << VirtualController::Name
                                                << ",a:b3,start:b0,dpup:b5," << platform << "\n";

    kit::setConfigFolder(folder.string().c_str());
    ASSERT_EQ(kit::init(), 0);
    // By the file's a:b3, button 3 acts as A and gives 0x2C. In SDL's own order button 3 is Y,
    // which gives no key, so a mapping that was not used would show.
    pad->press(3);
    EXPECT_EQ(keysDown(), std::vector<int>{0x2C}) << "plugged in before the start";
    pad.reset();

    // Described like the first pad, it is meant to be found by the same line of the file, without
    // the file being read for it anew.
    VirtualController later(SDL_JOYSTICK_TYPE_UNKNOWN);
    // Buttons 0 and 5 are start and dpup in the file, hence 0x1C and 0xC8.
    later.press(0);
    later.press(5);
    EXPECT_EQ(keysDown(), (std::vector<int>{0x1C, 0xC8})) << "plugged in later";
}

// --- Random numbers ----------------------------------------------------------------------

TEST_F(KitTest, RandomCoversZeroToNInclusive) {
    // An ordered map: its first key is the smallest number drawn and its last the largest.
    std::map<int, int> seen;
    for (int i = 0; i < 4000; ++i) {
        ++seen[kit::random(3)];
    }
    // Four different whole numbers with 0 as the least and 3 as the greatest can only be 0, 1, 2
    // and 3. With 4000 draws at even odds, the chance of missing one is negligible.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.begin()->first, 0);
    EXPECT_EQ(seen.rbegin()->first, 3);
    // The upper bound is included, so 0 leaves a single possible result and must not lead to a
    // division by zero.
    EXPECT_EQ(kit::random(0), 0);
}

} // namespace

int main(int argc, char** argv) {
    // No display and no sound card needed: SDL's dummy drivers draw into memory and play
    // in real time into nothing.
    setEnvironment("SDL_VIDEODRIVER", "dummy");
    // Set before any test runs, because SDL looks at these variables when its video and audio are
    // started.
    setEnvironment("SDL_AUDIODRIVER", "dummy");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
