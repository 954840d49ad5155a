#include "sound_state.h"

namespace kit::sdl {

std::future<ChunkPtr> startDecoding(std::vector<std::uint8_t> bytes) {
    return std::async(std::launch::async,
                      [bytes = std::move(bytes)] { return decodeSound(bytes); });
}

void finishDecodings() {}

// A decoding's thread ends by itself; its future waits for it.
void dropDecodings() {}

} // namespace kit::sdl
