#include "sound_state.h"

namespace kit::sdl {

// The page has one thread: a sound is decoded when it is first needed, or between frames
// one at a time (decodeOneLeftSound), so that decoding every sound does not hold up the
// first frame.
std::future<ChunkPtr> startDecoding(std::vector<std::uint8_t> bytes) {
    return std::async(std::launch::deferred,
                      [bytes = std::move(bytes)] { return decodeSound(bytes); });
}

} // namespace kit::sdl
