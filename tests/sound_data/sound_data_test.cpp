// Tests of the game's built sounds, read as the game reads them: from its data folder
// (sound.data, or the loose sound/ folder), decoded by the SDL kit's own loaders, on SDL's
// dummy drivers. To hear a loop go round twice without waiting for it, the kit plays on
// SDL's disk audio driver instead, writing to /dev/null without pausing, so that the mixer
// plays far faster than real time, and what it plays is captured after the mix.
#include "kit/kit.h"
#include "kit/sdl/test_hooks.h"
#include "tests/support/environment.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Rate = 44100;       // of the files and the mixer
constexpr int Channels = 2;       // of the mixer's output
constexpr int TenMs = Rate / 100; // frames

struct BuiltSound {
    const char* file;
    int lengthMs;
    bool loops;
};

// The lengths the sounds are made to. A loop must be exact to the sample, or it would
// drift against its own beat at every turn.
constexpr BuiltSound Sounds[] = {
    {"sound/title_bgm.mp3", 36000, true}, // 24 bars of 3/4 at 120 a minute
    {"sound/game_bgm.mp3", 51200, true},  // 32 bars of 4/4 at 150 a minute
    {"sound/timeup.mp3", 1500, false},    {"sound/item.mp3", 800, false},
    {"sound/kaeru.mp3", 330, false}, // the title waits for it: well under 0.6 s
    {"sound/jump.mp3", 250, false},  // under 0.4 s
};

// One output channel of interleaved samples, from frame `first` on, `count` frames long.
std::vector<double> channelOf(std::span<const std::int16_t> samples, int channel, std::size_t first,
                              std::size_t count) {
    std::vector<double> values;
    for (std::size_t frame = first; frame < first + count; ++frame) {
        values.push_back(samples[frame * Channels + static_cast<std::size_t>(channel)]);
    }
    return values;
}

double rms(std::span<const double> values) {
    double sum = 0;
    for (const double value : values) {
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(values.size()));
}

double decibels(double level) {
    return 20 * std::log10(std::max(level, 1e-9));
}

double peak(std::span<const double> values) {
    double largest = 0;
    for (const double value : values) {
        largest = std::max(largest, std::abs(value));
    }
    return largest;
}

double largestStep(std::span<const double> values) {
    double largest = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        largest = std::max(largest, std::abs(values[i] - values[i - 1]));
    }
    return largest;
}

// The largest change of level, in decibels, from one 10 ms of the music to the next.
double largestLevelChange(std::span<const double> music) {
    double largest = 0;
    for (std::size_t at = TenMs; at + TenMs <= music.size(); at += TenMs) {
        largest = std::max(largest, std::abs(decibels(rms(music.subspan(at, TenMs))) -
                                             decibels(rms(music.subspan(at - TenMs, TenMs)))));
    }
    return largest;
}

// What the mixer has played since it was armed, as it leaves the mix.
struct Capture {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::size_t wanted = 0;

    std::size_t size() {
        const std::lock_guard lock(mutex);
        return samples.size();
    }
};

void SDLCALL capturePlayed(void* state, Uint8* stream, int length) {
    auto& capture = *static_cast<Capture*>(state);
    const std::lock_guard lock(capture.mutex);
    if (capture.samples.size() >= capture.wanted) {
        return;
    }
    const auto* played = reinterpret_cast<const std::int16_t*>(stream);
    capture.samples.insert(capture.samples.end(), played,
                           played + static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

std::size_t firstSound(std::span<const std::int16_t> samples) {
    const auto found =
        std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    return static_cast<std::size_t>(found - samples.begin()) / Channels;
}

class SoundDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::setArchiveExtension("data");
        kit::setArchiveKey(LILYHOP_ARCHIVE_KEY);
        ASSERT_EQ(kit::init(), 0) << SDL_GetError();
        int rate = 0;
        Uint16 format = 0;
        int channels = 0;
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0) << "no mixer";
        ASSERT_EQ(rate, Rate);
        ASSERT_EQ(format, AUDIO_S16SYS);
        ASSERT_EQ(channels, Channels);
    }

    void TearDown() override {
        Mix_SetPostMix(nullptr, nullptr);
        kit::end();
    }

    // The sound as the kit decodes it whole; fails the test when it does not load.
    static std::vector<std::int16_t> decode(const char* file) {
        const kit::Handle sound = kit::loadSound(file, 3, kit::NoHandle);
        EXPECT_NE(sound, kit::NoHandle) << file;
        return kit::sdl::decodedSamples(sound);
    }
};

TEST_F(SoundDataTest, EverySoundDecodesToItsLength) {
    for (const BuiltSound& built : Sounds) {
        SCOPED_TRACE(built.file);
        const std::size_t frames = decode(built.file).size() / Channels;
        EXPECT_NEAR(static_cast<double>(frames) * 1000 / Rate, built.lengthMs, 50);
        if (built.loops) {
            EXPECT_EQ(frames, static_cast<std::size_t>(built.lengthMs) * Rate / 1000);
        }
    }
}

// The end of a loop runs on into its start. Across the join neither side is silent (a
// gap), the level changes no more than it does anywhere else from one 10 ms of the music
// to the next (a cut), and the step from the last sample to the first is no larger than
// the steps the music itself takes in the 10 ms on either side (a click).
TEST_F(SoundDataTest, LoopsEndAndStartMeetWithoutAJump) {
    for (const BuiltSound& built : Sounds) {
        if (!built.loops) {
            continue;
        }
        SCOPED_TRACE(built.file);
        const std::vector<std::int16_t> samples = decode(built.file);
        const std::size_t frames = samples.size() / Channels;
        ASSERT_GT(frames, std::size_t{2 * TenMs});
        for (int channel = 0; channel < Channels; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const std::vector<double> music = channelOf(samples, channel, 0, frames);
            const auto end = std::span(music).last(TenMs);
            const auto start = std::span(music).first(TenMs);
            EXPECT_GT(rms(end), 30) << "silence before the join";
            EXPECT_GT(rms(start), 30) << "silence after the join";
            EXPECT_LE(std::abs(decibels(rms(start)) - decibels(rms(end))),
                      largestLevelChange(music));
            EXPECT_LE(std::abs(start.front() - end.back()),
                      std::max(largestStep(end), largestStep(start)));
        }
    }
}

// A one-shot sound fades in from silence and out to it: its first and last millisecond
// stay below 1 % of full scale.
TEST_F(SoundDataTest, OneShotSoundsStartAndEndInSilence) {
    constexpr std::size_t OneMs = Rate / 1000;
    for (const BuiltSound& built : Sounds) {
        if (built.loops) {
            continue;
        }
        SCOPED_TRACE(built.file);
        const std::vector<std::int16_t> samples = decode(built.file);
        const std::size_t frames = samples.size() / Channels;
        ASSERT_GT(frames, OneMs);
        for (int channel = 0; channel < Channels; ++channel) {
            EXPECT_LT(peak(channelOf(samples, channel, 0, OneMs)), 328) << "a click at the start";
            EXPECT_LT(peak(channelOf(samples, channel, frames - OneMs, OneMs)), 328)
                << "a click at the end";
        }
    }
}

// The kit with a mixer that runs as fast as it can.
class FastMixerTest : public SoundDataTest {
  protected:
    void SetUp() override {
        setEnvironment("SDL_AUDIODRIVER", "disk");
        SoundDataTest::SetUp();
    }

    void TearDown() override {
        SoundDataTest::TearDown();
        setEnvironment("SDL_AUDIODRIVER", "dummy");
    }
};

// Each loop played by the kit as the game plays it (the title music decoded whole, the
// game music streamed) comes out of the mixer twice over, sample for sample: nothing is
// dropped or added at the join, and the mixer does not resample it. The streamed music's
// second pass starts with libmpg123's seek back to the start, which clears the synthesis
// filter's history but leaves its ring at the offset where the end left it: the filter then
// sums in another order, and with mpg123's SSE, NEON and C decoders (not its AVX one) a few
// hundred samples come out 1 off. A sample dropped or added would shift the whole pass.
TEST_F(FastMixerTest, LoopsPlayTwiceWithoutAGap) {
    struct Case {
        const char* file;
        bool streamed;
        bool fromTop;
    };
    for (const Case& played :
         {Case{"sound/title_bgm.mp3", false, false}, Case{"sound/game_bgm.mp3", true, true}}) {
        SCOPED_TRACE(played.file);
        const kit::Handle sound = played.streamed ? kit::loadStreamedSound(played.file)
                                                  : kit::loadSound(played.file, 3, -1);
        ASSERT_NE(sound, kit::NoHandle);
        const std::vector<std::int16_t> once =
            played.streamed ? decode(played.file) : kit::sdl::decodedSamples(sound);
        ASSERT_FALSE(once.empty());

        Capture capture;
        // Twice the loop, and room for the silence mixed before the play begins.
        capture.wanted = 2 * once.size() + 10 * Rate * Channels;
        Mix_SetPostMix(capturePlayed, &capture);
        ASSERT_EQ(kit::playSound(sound, kit::PlayLoop, played.fromTop), 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (capture.size() < capture.wanted && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kit::stopSound(sound);
        Mix_SetPostMix(nullptr, nullptr);
        ASSERT_GE(capture.samples.size(), capture.wanted) << "the mixer fell behind";

        // The play begins where the first sound comes out, less the sound's own silence.
        const std::size_t lead = firstSound(capture.samples);
        ASSERT_GE(lead, firstSound(once));
        const std::size_t begin = (lead - firstSound(once)) * Channels;
        ASSERT_LE(begin + 2 * once.size(), capture.samples.size());
        for (std::size_t pass = 0; pass < 2; ++pass) {
            const int within = played.streamed && pass > 0 ? 1 : 0;
            const auto playedPass =
                std::span(capture.samples).subspan(begin + pass * once.size(), once.size());
            const auto differs = std::mismatch(once.begin(), once.end(), playedPass.begin(),
                                               [within](std::int16_t decoded, std::int16_t out) {
                                                   return std::abs(decoded - out) <= within;
                                               });
            EXPECT_EQ(differs.first, once.end())
                << "pass " << pass + 1 << " differs from the sound by more than " << within
                << " at frame " << (differs.first - once.begin()) / Channels;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    setEnvironment("SDL_VIDEODRIVER", "dummy");
    setEnvironment("SDL_AUDIODRIVER", "dummy");
    // The disk driver, where a test picks it, writes to /dev/null with no pause.
    setEnvironment("SDL_DISKAUDIOFILE", NullDevice);
    setEnvironment("SDL_DISKAUDIODELAY", "0");
    // The game's data folder, which the kit reads as the game's working directory.
    std::filesystem::current_path(LILYHOP_GAME_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
