// What the tests of the SDL2 backend share: the fixture that starts the kit with a folder of
// fixtures, reading the back buffer, waiting for a condition, setting the environment.
#pragma once

#include "kit/kit.h"
#include "kit/sdl/test_hooks.h"
#include "tests/archive/test_files.h"
#include "tests/support/environment.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t White = 0xFFFFFF;

inline std::uint32_t rgbAt(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels.at(static_cast<std::size_t>(y * 640 + x)) & 0xFFFFFF;
}

// Every pixel of the back buffer is black.
inline bool backBufferBlack() {
    const std::vector<std::uint32_t> pixels = kit::sdl::readBackBuffer();
    return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(),
                                          [](std::uint32_t p) { return (p & 0xFFFFFF) == Black; });
}

// Waits up to five seconds for a condition; false when it never held.
inline bool eventually(const std::function<bool()>& condition) {
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (Clock::now() > giveUp) {
            return false;
        }
        SDL_Delay(2);
    }
    return true;
}

class KitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::setWindowCaption("kit test");
        kit::setWindowIcon(101);
        ASSERT_EQ(kit::init(), 0) << SDL_GetError();
        ASSERT_EQ(kit::setDrawTarget(kit::BackBuffer), 0);
    }

    void TearDown() override {
        kit::end();
        kit::setPlayerOptions({}, nullptr);
        kit::setConfigFolder(nullptr);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // A PNG of the given size whose pixel (x, y) is colourAt(x, y) as 0xAARRGGBB.
    std::string writePicture(const std::string& name, int width, int height,
                             const std::function<std::uint32_t(int, int)>& colourAt) const {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(
                static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
            for (int x = 0; x < width; ++x) {
                row[x] = colourAt(x, y);
            }
        }
        const std::string file = path(name);
        EXPECT_EQ(IMG_SavePNG(surface, file.c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(surface);
        return file;
    }

    // A mono 16-bit WAV of a quiet tone, lengthMs long.
    std::string writeWav(const std::string& name, int lengthMs) const {
        constexpr int rate = 22050;
        const int samples = rate * lengthMs / 1000;
        std::vector<std::uint8_t> bytes(44 + 2 * static_cast<std::size_t>(samples));
        const auto put = [&](std::size_t at, std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i) {
                bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> 8 * i);
            }
        };
        std::memcpy(&bytes[0], "RIFF", 4);
        put(4, static_cast<std::uint32_t>(bytes.size() - 8), 4);
        std::memcpy(&bytes[8], "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 1, 2); // PCM
        put(22, 1, 2); // mono
        put(24, rate, 4);
        put(28, rate * 2, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        std::memcpy(&bytes[36], "data", 4);
        put(40, static_cast<std::uint32_t>(2 * samples), 4);
        for (int i = 0; i < samples; ++i) {
            const auto sample = static_cast<std::int16_t>(2000 * std::sin(i * 0.05));
            put(44 + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(sample), 2);
        }
        return writeBytes(name, bytes);
    }

    // An MP3 of silence, lengthMs long to the frame: MPEG-1 layer III frames (128 kbit/s,
    // 44.1 kHz, mono, 1152 samples each) whose side information is all zero.
    std::string writeSilentMp3(const std::string& name, int lengthMs) const {
        std::vector<std::uint8_t> bytes;
        for (int frame = 0; frame < lengthMs * 441 / 11520; ++frame) {
            const std::size_t at = bytes.size();
            bytes.resize(at + 417);
            bytes[at] = 0xFF;
            bytes[at + 1] = 0xFB;
            bytes[at + 2] = 0x90;
            bytes[at + 3] = 0xC4;
        }
        return writeBytes(name, bytes);
    }

    std::string writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string file = path(name);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    archive_test::TempDir temp;
    fs::path folder = temp.path;
};

// Sets an environment variable, or unsets it (nullptr), until the end of the scope; then
// puts back what it was.
struct ScopedEnvironment {
    ScopedEnvironment(const char* variable, const char* value) : name(variable) {
        if (const char* old = std::getenv(name)) {
            saved = old;
        }
        setEnvironment(name, value);
    }
    ~ScopedEnvironment() { setEnvironment(name, saved ? saved->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    const char* name;
    std::optional<std::string> saved;
};

// Without a display SDL would fall back on a driver that shows nothing, and the game would
// run unseen; the kit starts on such a driver only when it is asked for by name.

} // namespace kit_test
