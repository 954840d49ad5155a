/*
 * Reads the backend's live state back as plain values: pixels, a font's family name, a sound's
 * position and samples. Handles are resolved first, and a bad one gives an empty result or -1. The
 * two sound functions can block, since samplesReady waits for a decoding.
 */
#include "kit/sdl/test_hooks.h"

#include "sound_state.h"

#include <cstring>

namespace kit::sdl {

std::vector<std::uint32_t> readBackBuffer() {
    if (video.renderer == nullptr) {
        return {};
    }
    std::vector<std::uint32_t> pixels(ScreenWidth * ScreenHeight);
    // SDL reads pixels from the current render target, so the back buffer must be bound first; it
    // stays bound afterwards.
    SDL_SetRenderTarget(video.renderer, video.backBuffer);
    if (SDL_RenderReadPixels(video.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             ScreenWidth * 4) != 0) {
        return {};
    }
    return pixels;
}

std::string fontFamily(Handle font) {
    const Font* found = findFont(font);
    if (found == nullptr) {
        return {};
    }
    const char* family = TTF_FontFaceFamilyName(found->face.get());
    return family != nullptr ? family : "";
}

int bufferPositionMs(Handle handle, int buffer) {
    Sound* sound = findSound(handle);
    if (sound == nullptr || bytesPerSecond == 0) {
        return -1;
    }
    if (sound->music) {
        if (buffer != 0) {
            return -1;
        }
        const double seconds =
            musicPlaying(*sound) ? Mix_GetMusicPosition(sound->music.get()) : sound->musicResume;
        return static_cast<int>(seconds * 1000);
    }
    // The index is checked before samplesReady, so a bad buffer returns without waiting.
    if (buffer < 0 || static_cast<std::size_t>(buffer) >= sound->buffers.size() ||
        !samplesReady(*sound)) {
        return -1;
    }
    const PlayBuffer& played = *sound->buffers[static_cast<std::size_t>(buffer)];
    const Uint32 at =
        bufferPlaying(played) ? mixedPosition(played, soundLength(*sound)) : played.resumeByte;
    // Widened to 64 bits because at * 1000 would overflow 32 bits beyond 4,294,967 bytes; at
    // 176,400 bytes a second, 88,200 bytes give 500 ms.
    return static_cast<int>(std::uint64_t{at} * 1000 / bytesPerSecond);
}

std::vector<std::int16_t> decodedSamples(Handle handle) {
    Sound* sound = findSound(handle);
    if (sound == nullptr || sound->music || !samplesReady(*sound)) {
        return {};
    }
    std::vector<std::int16_t> samples(sound->chunk->alen / sizeof(std::int16_t));
    std::memcpy(samples.data(), sound->chunk->abuf, samples.size() * sizeof(std::int16_t));
    return samples;
}

} // namespace kit::sdl
