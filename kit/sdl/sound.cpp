// Sound on SDL2_mixer. Every play buffer of a decoded sound is a mixer channel of its own,
// and playMusic has one more, so that everything the game plays can sound together. A
// streamed sound plays on the mixer's one music stream, decoding as it goes.
//
// A sound loaded whole is decoded on a thread of its own where the platform has threads, so
// that a long piece of music does not hold up the frame that shows it (the title's takes
// some 80 ms, half of the rest of the game's start-up). A play asked for meanwhile starts as
// soon as the samples are there; everything else that needs them waits for them.
#include "sound_state.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace kit::sdl {

namespace {

constexpr int MaxBufferCount = 32;
constexpr int SoundRate = 44100; // of every file in sound/
constexpr int MusicChannel = 0;  // playMusic's channel
// Channels made when the mixer opens, more than the game's sounds hold at once (19). Making
// more later takes the mixer's lock, which SDL_mixer holds while it decodes a sound: a load
// beside a long decoding would wait for all of it.
constexpr int OpeningChannels = 32;

bool audioOpen = false;
Uint32 frameBytes = 1; // bytes of one sample in every output channel
int channelCount = 0;
std::vector<int> freeChannels;

std::map<Handle, std::unique_ptr<Sound>> sounds;
const Sound* musicOwner = nullptr; // the streamed sound on the music stream
ChunkPtr playMusicChunk;

int takeChannel() {
    if (freeChannels.empty()) {
        if (Mix_AllocateChannels(channelCount + 1) != channelCount + 1) {
            return -1;
        }
        freeChannels.push_back(channelCount++);
    }
    const int channel = freeChannels.back();
    freeChannels.pop_back();
    return channel;
}

void SDLCALL countMixed(int /*channel*/, void* /*stream*/, int length, void* buffer) {
    static_cast<PlayBuffer*>(buffer)->mixedBytes.fetch_add(static_cast<Uint32>(length),
                                                           std::memory_order_relaxed);
}

// Playing, or waiting to play once its sound is decoded.
bool bufferBusy(const PlayBuffer& buffer) {
    return buffer.deferred || bufferPlaying(buffer);
}

Uint32 bytesAt(int positionMs) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(std::max(positionMs, 0)) * bytesPerSecond / 1000;
    return static_cast<Uint32>(std::min<std::uint64_t>(bytes - bytes % frameBytes, UINT32_MAX));
}

// Starts a buffer at a byte position; a position at or past the end starts it from the top.
bool startBuffer(PlayBuffer& buffer, Mix_Chunk& whole, Uint32 from, bool loop) {
    Mix_HaltChannel(buffer.channel);
    Mix_UnregisterAllEffects(buffer.channel);
    buffer.partial.reset();
    buffer.wrapped.clear();
    from = from < whole.alen ? from - from % frameBytes : 0;
    Mix_Chunk* played = &whole;
    if (from > 0) {
        Uint8* rest = whole.abuf + from;
        Uint32 restLength = whole.alen - from;
        if (loop) {
            buffer.wrapped.assign(rest, whole.abuf + whole.alen);
            buffer.wrapped.insert(buffer.wrapped.end(), whole.abuf, rest);
            rest = buffer.wrapped.data();
            restLength = whole.alen;
        }
        buffer.partial.reset(Mix_QuickLoad_RAW(rest, restLength));
        if (!buffer.partial) {
            return false;
        }
        played = buffer.partial.get();
    }
    buffer.startByte = from;
    buffer.looping = loop;
    buffer.mixedBytes.store(0, std::memory_order_relaxed);
    buffer.resumeByte = 0; // a play that runs to its end leaves the buffer at the top
    Mix_RegisterEffect(buffer.channel, countMixed, nullptr, &buffer);
    return Mix_PlayChannel(buffer.channel, played, loop ? -1 : 0) >= 0;
}

// Takes over the samples of a finished decoding and starts the plays that waited for them.
void takeDecoded(Sound& sound) {
    if (sound.decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        finishDecodings();
    }
    sound.chunk = sound.decoding.get();
    for (const std::unique_ptr<PlayBuffer>& buffer : sound.buffers) {
        if (buffer->deferred && sound.chunk) {
            startBuffer(*buffer, *sound.chunk, buffer->deferred->from, buffer->deferred->loop);
        }
        buffer->deferred.reset();
    }
}

// Whether the sound is still to come or being decoded; once it has finished, takes it over.
bool stillDecoding(Sound& sound) {
    if (sound.awaitedFile) {
        return true;
    }
    if (!sound.decoding.valid()) {
        return false;
    }
    if (sound.decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return true;
    }
    takeDecoded(sound);
    return false;
}

// The bytes as music, which reads no more of them than their header. The music reads
// from the bytes as long as it lives.
MusicPtr openMusic(const std::vector<std::uint8_t>& bytes) {
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return MusicPtr(stream != nullptr ? Mix_LoadMUS_RW(stream, 1) : nullptr);
}

// The whole content of an asset the mixer's decoders can take.
std::optional<std::vector<std::uint8_t>> readSoundFile(const char* file) {
    std::optional<std::vector<std::uint8_t>> bytes = readAsset(file);
    if (!bytes || bytes->size() > INT32_MAX) {
        return std::nullopt;
    }
    return bytes;
}

void stopBuffer(PlayBuffer& buffer, Uint32 length) {
    if (!bufferPlaying(buffer)) {
        return;
    }
    Mix_HaltChannel(buffer.channel);
    const Uint32 at = mixedPosition(buffer, length);
    buffer.resumeByte = at < length ? at : 0;
}

// When a play of the given bytes from the given position should end by the clock.
std::uint64_t endOfPlay(Uint32 from, Uint32 length) {
    const Uint32 left = from < length ? length - from : 0;
    return SDL_GetTicks64() +
           (bytesPerSecond > 0 ? std::uint64_t{left} * 1000 / bytesPerSecond : 0);
}

bool knownPlayType(int playType) {
    return playType == PlayWait || playType == PlayBackground || playType == PlayLoop;
}

int playStreamed(Sound& sound, int playType, bool fromTop) {
    if (musicPlaying(sound) && !fromTop) {
        return 0;
    }
    const double from = fromTop ? 0 : sound.musicResume;
    sound.musicResume = 0;
    if (Mix_PlayMusic(sound.music.get(), playType == PlayLoop ? -1 : 0) != 0) {
        return -1;
    }
    musicOwner = &sound;
    if (from > 0) {
        Mix_SetMusicPosition(from);
    }
    if (playType == PlayWait) {
        const double left = std::max(Mix_MusicDuration(sound.music.get()) - from, 0.0);
        // The hold may outlive the call: it looks at the sound's address only.
        holdWhileSounding([owner = &sound] { return musicOwner == owner && Mix_PlayingMusic(); },
                          SDL_GetTicks64() + static_cast<std::uint64_t>(left * 1000));
    }
    return 0;
}

// A sound whose file has come: read now, and the plays asked for meanwhile started (a
// decoded sound's once it is decoded). A file that does not read after all leaves the sound
// silent, as a load that failed would have.
void takeAwaitedFile(Sound& sound) {
    const std::string file = *sound.awaitedFile;
    sound.awaitedFile.reset();
    std::optional<std::vector<std::uint8_t>> bytes = readSoundFile(file.c_str());
    if (sound.awaitedStreamed) {
        if (bytes) {
            sound.compressed = std::move(*bytes);
            sound.music = openMusic(sound.compressed);
        }
        const std::optional<int> play = std::exchange(sound.awaitedMusicPlay, std::nullopt);
        if (sound.music && play) {
            playStreamed(sound, *play, true);
        }
        return;
    }
    if (bytes && openMusic(*bytes)) {
        sound.decoding = startDecoding(std::move(*bytes));
        return;
    }
    for (const std::unique_ptr<PlayBuffer>& buffer : sound.buffers) {
        buffer->deferred.reset();
    }
}

// A sound whose file is still to come; awaited is streamed as loadStreamedSound loads it.
std::unique_ptr<Sound> awaitedSound(const char* file, bool streamed) {
    auto sound = std::make_unique<Sound>();
    sound->awaitedFile = file;
    sound->awaitedStreamed = streamed;
    return sound;
}

Handle storeSound(std::unique_ptr<Sound> sound, Handle unionHandle) {
    const Handle handle = sounds.contains(unionHandle) ? unionHandle : newHandle();
    sounds[handle] = std::move(sound);
    return handle;
}

} // namespace

std::uint64_t bytesPerSecond = 0;

Sound::~Sound() {
    for (const std::unique_ptr<PlayBuffer>& buffer : buffers) {
        if (buffer->channel >= 0) {
            Mix_HaltChannel(buffer->channel);
            Mix_UnregisterAllEffects(buffer->channel);
            freeChannels.push_back(buffer->channel);
        }
    }
    if (musicOwner == this) {
        Mix_HaltMusic();
        musicOwner = nullptr;
    }
}

Sound* findSound(Handle handle) {
    const auto found = sounds.find(handle);
    return found != sounds.end() ? found->second.get() : nullptr;
}

Uint32 soundLength(const Sound& sound) {
    return sound.chunk->alen;
}

bool bufferPlaying(const PlayBuffer& buffer) {
    return Mix_Playing(buffer.channel) != 0;
}

Uint32 mixedPosition(const PlayBuffer& buffer, Uint32 length) {
    if (length == 0) {
        return 0;
    }
    const std::uint64_t at =
        std::uint64_t{buffer.startByte} + buffer.mixedBytes.load(std::memory_order_relaxed);
    return static_cast<Uint32>(buffer.looping ? at % length : std::min<std::uint64_t>(at, length));
}

bool samplesReady(Sound& sound) {
    if (sound.awaitedFile) {
        return false;
    }
    if (sound.decoding.valid()) {
        takeDecoded(sound);
    }
    return sound.chunk != nullptr;
}

bool musicPlaying(const Sound& sound) {
    return musicOwner == &sound && Mix_PlayingMusic() != 0;
}

void startDecodedSounds() {
    const bool toCome = soundsToCome();
    for (const auto& [handle, sound] : sounds) {
        if (sound->awaitedFile && !toCome) {
            takeAwaitedFile(*sound);
        }
        stillDecoding(*sound);
    }
}

bool startSound() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    Mix_Init(MIX_INIT_MP3);
    int frequency = 0;
    Uint16 format = 0;
    int outputChannels = 0;
    // The mixer runs at the game's sounds' own rate, whatever the device's: SDL converts
    // the one finished mix to the device. A mixer at another rate would resample every
    // sound, and a looped one would lose a few samples at every turn.
    if (Mix_OpenAudioDevice(SoundRate, MIX_DEFAULT_FORMAT, 2, 1024, nullptr, 0) != 0 ||
        Mix_QuerySpec(&frequency, &format, &outputChannels) == 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    frameBytes = static_cast<Uint32>(SDL_AUDIO_BITSIZE(format) / 8 * outputChannels);
    bytesPerSecond = std::uint64_t{frameBytes} * static_cast<std::uint64_t>(frequency);
    channelCount = Mix_AllocateChannels(OpeningChannels);
    freeChannels.clear();
    for (int channel = channelCount - 1; channel > MusicChannel; --channel) {
        freeChannels.push_back(channel);
    }
    audioOpen = true;
    return true;
}

// The kit plays everything at full volume, so unmuting brings back the full volume. At
// volume 0 the mixer still takes every channel's and the music's samples in time.
void muteSound(bool muted) {
    if (!audioOpen) {
        return;
    }
    const int volume = muted ? 0 : MIX_MAX_VOLUME;
    Mix_MasterVolume(volume);
    Mix_VolumeMusic(volume);
}

void releaseSound() {
    sounds.clear();
    dropDecodings();
    playMusicChunk.reset();
    if (audioOpen) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    audioOpen = false;
    channelCount = 0;
    freeChannels.clear();
}

ChunkPtr decodeSound(const std::vector<std::uint8_t>& bytes) {
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return ChunkPtr(stream != nullptr ? Mix_LoadWAV_RW(stream, 1) : nullptr);
}

} // namespace kit::sdl

namespace kit {

using sdl::Sound;

Handle loadSound(const char* file, int bufferCount, Handle unionHandle) {
    if (!sdl::audioOpen || bufferCount < 1 || bufferCount > sdl::MaxBufferCount) {
        return NoHandle;
    }
    std::optional<std::vector<std::uint8_t>> bytes = sdl::readSoundFile(file);
    std::unique_ptr<Sound> sound;
    if (!bytes && file != nullptr && sdl::soundsToCome()) {
        sound = sdl::awaitedSound(file, false);
    } else if (!bytes || !sdl::openMusic(*bytes)) {
        // Data that no decoder takes is refused now, not when it would be played.
        return NoHandle;
    } else {
        sound = std::make_unique<Sound>();
        sound->decoding = sdl::startDecoding(std::move(*bytes));
    }
    for (int i = 0; i < bufferCount; ++i) {
        auto buffer = std::make_unique<sdl::PlayBuffer>();
        buffer->channel = sdl::takeChannel();
        if (buffer->channel < 0) {
            return NoHandle;
        }
        sound->buffers.push_back(std::move(buffer));
    }
    return sdl::storeSound(std::move(sound), unionHandle);
}

Handle loadStreamedSound(const char* file) {
    if (!sdl::audioOpen) {
        return NoHandle;
    }
    std::optional<std::vector<std::uint8_t>> bytes = sdl::readSoundFile(file);
    if (!bytes && file != nullptr && sdl::soundsToCome()) {
        return sdl::storeSound(sdl::awaitedSound(file, true), NoHandle);
    }
    if (!bytes) {
        return NoHandle;
    }
    auto sound = std::make_unique<Sound>();
    sound->compressed = std::move(*bytes);
    sound->music = sdl::openMusic(sound->compressed);
    if (!sound->music) {
        return NoHandle;
    }
    return sdl::storeSound(std::move(sound), NoHandle);
}

int playSound(Handle handle, int playType, bool fromTop) {
    Sound* sound = sdl::findSound(handle);
    if (sound == nullptr || !sdl::knownPlayType(playType)) {
        return -1;
    }
    if (sound->awaitedFile && sound->awaitedStreamed) {
        sound->awaitedMusicPlay = playType;
        return 0;
    }
    if (sound->music) {
        return sdl::playStreamed(*sound, playType, fromTop);
    }
    sdl::PlayBuffer& buffer = *sound->buffers[sound->nextBuffer];
    sound->nextBuffer = (sound->nextBuffer + 1) % sound->buffers.size();
    if (sdl::bufferBusy(buffer) && !fromTop) {
        return 0;
    }
    const Uint32 from = fromTop ? 0 : buffer.resumeByte;
    const bool loop = playType == PlayLoop;
    // A sound still to come plays when it comes, and holds nothing.
    if ((playType != PlayWait || sound->awaitedFile) && sdl::stillDecoding(*sound)) {
        buffer.deferred = sdl::DeferredPlay{from, loop};
        return 0;
    }
    if (!sdl::samplesReady(*sound) || !sdl::startBuffer(buffer, *sound->chunk, from, loop)) {
        return -1;
    }
    if (playType == PlayWait) {
        // The hold may outlive the call, and the sound too: it looks at the channel only.
        sdl::holdWhileSounding([channel = buffer.channel] { return Mix_Playing(channel) != 0; },
                               sdl::endOfPlay(from, sdl::soundLength(*sound)));
    }
    return 0;
}

int soundStatus(Handle handle) {
    Sound* sound = sdl::findSound(handle);
    if (sound == nullptr) {
        return -1;
    }
    if (sound->awaitedFile && sound->awaitedStreamed) {
        return sound->awaitedMusicPlay ? 1 : 0;
    }
    if (sound->music) {
        return sdl::musicPlaying(*sound) ? 1 : 0;
    }
    sdl::stillDecoding(*sound);
    return std::any_of(sound->buffers.begin(), sound->buffers.end(),
                       [](const auto& buffer) { return sdl::bufferBusy(*buffer); })
               ? 1
               : 0;
}

int stopSound(Handle handle) {
    Sound* sound = sdl::findSound(handle);
    if (sound == nullptr) {
        return -1;
    }
    if (sound->music) {
        if (sdl::musicPlaying(*sound)) {
            sound->musicResume = std::max(Mix_GetMusicPosition(sound->music.get()), 0.0);
            Mix_HaltMusic();
        }
        return 0;
    }
    sound->awaitedMusicPlay.reset();
    // Still to come or being decoded, it has not played yet: the plays asked for meanwhile
    // are called off, without waiting for the samples.
    if (sdl::stillDecoding(*sound)) {
        for (const auto& buffer : sound->buffers) {
            buffer->deferred.reset();
        }
        return 0;
    }
    if (!sdl::samplesReady(*sound)) {
        return 0;
    }
    for (const auto& buffer : sound->buffers) {
        sdl::stopBuffer(*buffer, sdl::soundLength(*sound));
    }
    return 0;
}

int setSoundPosition(int positionMs, Handle handle) {
    Sound* sound = sdl::findSound(handle);
    if (sound == nullptr || positionMs < 0) {
        return -1;
    }
    if (sound->music) {
        const double seconds = positionMs / 1000.0;
        if (sdl::musicPlaying(*sound)) {
            return Mix_SetMusicPosition(seconds) == 0 ? 0 : -1;
        }
        sound->musicResume = seconds;
        return 0;
    }
    const Uint32 at = sdl::bytesAt(positionMs);
    // Still to come or being decoded: the plays start there once the samples are in (a
    // position past the end starts them from the top).
    if (sdl::stillDecoding(*sound)) {
        for (const auto& buffer : sound->buffers) {
            if (buffer->deferred) {
                buffer->deferred->from = at;
            } else {
                buffer->resumeByte = at;
            }
        }
        return 0;
    }
    if (!sdl::samplesReady(*sound)) {
        return -1;
    }
    for (const auto& buffer : sound->buffers) {
        if (sdl::bufferPlaying(*buffer)) {
            sdl::startBuffer(*buffer, *sound->chunk, at, buffer->looping);
        } else {
            buffer->resumeByte = at < sdl::soundLength(*sound) ? at : 0;
        }
    }
    return 0;
}

int playMusic(const char* file, int playType) {
    if (!sdl::audioOpen || !sdl::knownPlayType(playType)) {
        return -1;
    }
    Mix_HaltChannel(sdl::MusicChannel);
    sdl::playMusicChunk.reset();
    SDL_RWops* stream = sdl::openAsset(file);
    if (stream == nullptr) {
        return -1;
    }
    sdl::playMusicChunk.reset(Mix_LoadWAV_RW(stream, 1));
    if (!sdl::playMusicChunk || Mix_PlayChannel(sdl::MusicChannel, sdl::playMusicChunk.get(),
                                                playType == PlayLoop ? -1 : 0) < 0) {
        return -1;
    }
    if (playType == PlayWait) {
        sdl::holdWhileSounding([] { return Mix_Playing(sdl::MusicChannel) != 0; },
                               sdl::endOfPlay(0, sdl::playMusicChunk->alen));
    }
    return 0;
}

} // namespace kit
