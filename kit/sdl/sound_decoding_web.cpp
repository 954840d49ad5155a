#include "sound_state.h"

namespace kit::sdl {

std::future<ChunkPtr> startDecoding(std::vector<std::uint8_t> bytes) {
    std::promise<ChunkPtr> decoded;
    decoded.set_value(decodeSound(bytes));
    return decoded.get_future();
}

} // namespace kit::sdl
