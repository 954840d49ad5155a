// Sounds in the page, which has one thread. A sound loaded whole is decoded a slice at a
// time after each present (decodeSoundSlices), a few milliseconds a frame, so that no frame
// waits for a whole decoding: the title's 36 seconds of music take about 0.3 s to decode in
// the browser. MP3 goes through mpg123 directly, which decodes as little at a time as asked;
// other data is decoded whole by SDL_mixer in one slice.
#include "sound_state.h"

#include <mpg123.h>

#include <chrono>
#include <deque>
#include <memory>

namespace kit::sdl {

namespace {

// What a frame spends on decoding after its present, of its 16.7 ms.
constexpr auto SliceTime = std::chrono::milliseconds(4);

struct Mpg123Delete {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};

// One sound's decoding, from its file's bytes to its samples in the mixer's format.
class SlicedDecoding {
  public:
    explicit SlicedDecoding(std::vector<std::uint8_t> file) : bytes(std::move(file)) {
        int frequency = 0;
        Uint16 format = 0;
        int channels = 0;
        Mix_QuerySpec(&frequency, &format, &channels);
        decoder.reset(mpg123_new(nullptr, nullptr));
        // mpg123 gives the mixer's own format, 16-bit stereo, a mono sound as two equal
        // channels; anything it cannot take goes to SDL_mixer whole.
        if (!decoder || format != AUDIO_S16SYS || channels != 2 ||
            mpg123_param(decoder.get(), MPG123_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
            mpg123_format_none(decoder.get()) != MPG123_OK ||
            mpg123_format(decoder.get(), frequency, MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
                MPG123_OK ||
            mpg123_open_feed(decoder.get()) != MPG123_OK ||
            mpg123_feed(decoder.get(), bytes.data(), bytes.size()) != MPG123_OK) {
            decoder.reset();
        }
    }

    std::future<ChunkPtr> future() { return result.get_future(); }

    // Decodes until the deadline or the end; whether it has ended, its samples handed over.
    bool decodeUntil(std::chrono::steady_clock::time_point deadline) {
        if (!decoder) {
            result.set_value(decodeSound(bytes));
            return true;
        }
        unsigned char block[16384];
        do {
            std::size_t got = 0;
            const int status = mpg123_read(decoder.get(), block, sizeof block, &got);
            samples.insert(samples.end(), block, block + got);
            if (status == MPG123_NEED_MORE || status == MPG123_DONE) {
                finish();
                return true;
            }
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
                // Data that mpg123 took the head of but cannot decode: SDL_mixer decides.
                decoder.reset();
                return decodeUntil(deadline);
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

  private:
    // The samples in a chunk that owns them, as SDL_mixer's own loads do.
    void finish() {
        auto* buffer = static_cast<Uint8*>(SDL_malloc(samples.size()));
        ChunkPtr chunk;
        if (buffer != nullptr && !samples.empty()) {
            SDL_memcpy(buffer, samples.data(), samples.size());
            chunk.reset(Mix_QuickLoad_RAW(buffer, static_cast<Uint32>(samples.size())));
        }
        if (chunk) {
            chunk->allocated = 1;
        } else {
            SDL_free(buffer);
        }
        result.set_value(std::move(chunk));
    }

    std::vector<std::uint8_t> bytes;
    std::unique_ptr<mpg123_handle, Mpg123Delete> decoder;
    std::vector<Uint8> samples;
    std::promise<ChunkPtr> result;
};

// Oldest first.
std::deque<std::unique_ptr<SlicedDecoding>> decodings;

} // namespace

std::future<ChunkPtr> startDecoding(std::vector<std::uint8_t> bytes) {
    decodings.push_back(std::make_unique<SlicedDecoding>(std::move(bytes)));
    return decodings.back()->future();
}

// A play that cannot wait (played to its end, or asked where it is) takes its samples now:
// the decodings left are carried out whole.
void finishDecodings() {
    while (!decodings.empty()) {
        decodings.front()->decodeUntil(std::chrono::steady_clock::time_point::max());
        decodings.pop_front();
    }
}

void dropDecodings() {
    decodings.clear();
}

void decodeSoundSlices() {
    const auto deadline = std::chrono::steady_clock::now() + SliceTime;
    while (!decodings.empty() && decodings.front()->decodeUntil(deadline)) {
        decodings.pop_front();
    }
}

} // namespace kit::sdl
