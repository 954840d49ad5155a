// The SDL2 backend's sounds as sound.cpp keeps them, for the few parts of the backend that
// look inside them: sound.cpp itself and the kit's test hooks.
#pragma once

#include "internal.h"

#include <SDL_mixer.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::sdl {

struct ChunkFree {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkFree>;

struct MusicFree {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};
using MusicPtr = std::unique_ptr<Mix_Music, MusicFree>;

// A play asked for while its sound was still being decoded.
struct DeferredPlay {
    Uint32 from;
    bool loop;
};

// One play buffer of a decoded sound. Its position is counted from the bytes the mixer
// takes from its channel, so that a stopped sound can go on from where it was.
struct PlayBuffer {
    int channel = -1;
    std::optional<DeferredPlay> deferred;
    Uint32 startByte = 0; // where the current play began
    bool looping = false;
    std::atomic<Uint32> mixedBytes{0}; // taken by the mixer since then (audio thread)
    Uint32 resumeByte = 0;             // where the next play without fromTop begins
    // A play that begins past the start plays this: the rest of the sound, or for a loop a
    // copy that begins there and wraps round to it.
    std::vector<Uint8> wrapped;
    ChunkPtr partial;
};

struct Sound {
    ChunkPtr chunk;                 // a decoded sound, once its decoding has finished ...
    std::future<ChunkPtr> decoding; // ... which runs from the load until then
    std::vector<std::unique_ptr<PlayBuffer>> buffers;
    std::size_t nextBuffer = 0;
    std::vector<std::uint8_t> compressed; // ... or a streamed one
    MusicPtr music;
    double musicResume = 0; // seconds
    // A sound whose file was still to come when it was loaded (soundsToCome), read once it
    // has come; a streamed one keeps the play asked for meanwhile, a decoded one keeps its
    // plays in its buffers.
    std::optional<std::string> awaitedFile;
    bool awaitedStreamed = false;
    std::optional<int> awaitedMusicPlay; // playType

    Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound();
};

// Bytes a second of the mixer's output, which decoded sounds are kept in; 0 while it is
// closed.
extern std::uint64_t bytesPerSecond;

// The samples of a sound file, as the mixer plays them; nullptr when no decoder takes them.
ChunkPtr decodeSound(const std::vector<std::uint8_t>& bytes);
// Decodes a sound file loaded whole: on a thread of its own that owns the bytes from now
// on (sound_decoding_thread.cpp), or in the browser, whose page has one thread, a slice
// after each present (sound_decoding_web.cpp).
std::future<ChunkPtr> startDecoding(std::vector<std::uint8_t> bytes);
// Brings every decoding to its end before a sound's samples are waited for: the page's,
// which would otherwise wait for ever on its one thread; nothing on a desktop, whose
// threads go on by themselves.
void finishDecodings();
// Gives up the decodings not finished, as the sound closes.
void dropDecodings();

// The sound a handle holds; nullptr for a bad handle.
Sound* findSound(Handle handle);
// Waits for the sound's decoding; whether its samples are there (a decoder may still fail
// on data whose header it took).
bool samplesReady(Sound& sound);
Uint32 soundLength(const Sound& sound);
bool bufferPlaying(const PlayBuffer& buffer);
// Where the mixer has got to in the buffer's current (or last) play.
Uint32 mixedPosition(const PlayBuffer& buffer, Uint32 length);
bool musicPlaying(const Sound& sound);

} // namespace kit::sdl
