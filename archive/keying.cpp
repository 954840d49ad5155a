// Key derivation, keying by position and unpacking of packed members. The key constants
// live here and only here: the archive tool packs with the same deriveKeyBytes.
#include "archive/archive.h"

#include <cstring>

namespace archive {

namespace {

constexpr std::uint8_t DefaultKeyFill = 0xA7;
constexpr std::uint8_t FallbackKeyFill = 0x5B;

// One step of a key position's scramble; every step is invertible, so two different key
// strings never give the same byte at a position.
enum class Step { None, Complement, SwapNibbles, Rotate, Xor };
struct ScrambleStep {
    Step step = Step::None;
    std::uint8_t amount = 0; // bits to rotate left, or the byte to XOR with
};
struct Scramble {
    ScrambleStep first;
    ScrambleStep second;
};

constexpr std::array<Scramble, KeyLength> KeyScramble = {{
    {{Step::Complement}, {}},
    {{Step::Rotate, 3}, {}},
    {{Step::Xor, 0x5A}, {}},
    {{Step::SwapNibbles}, {}},
    {{Step::Rotate, 1}, {Step::Xor, 0x3C}},
    {{Step::Complement}, {Step::Rotate, 5}},
    {{Step::Xor, 0xA5}, {}},
    {{Step::SwapNibbles}, {Step::Complement}},
    {{Step::Rotate, 7}, {}},
    {{Step::Xor, 0x96}, {Step::SwapNibbles}},
    {{Step::Rotate, 2}, {}},
    {{Step::SwapNibbles}, {Step::Xor, 0xC3}},
}};

std::uint8_t applyStep(ScrambleStep step, std::uint8_t byte) {
    switch (step.step) {
    case Step::None:
        return byte;
    case Step::Complement:
        return static_cast<std::uint8_t>(~byte);
    case Step::SwapNibbles:
        return static_cast<std::uint8_t>((byte << 4) | (byte >> 4));
    case Step::Rotate:
        return static_cast<std::uint8_t>((byte << step.amount) | (byte >> (8 - step.amount)));
    case Step::Xor:
        return static_cast<std::uint8_t>(byte ^ step.amount);
    }
    return byte;
}

// Keying runs over whole members as they are read, so it has to keep up with a plain copy.
// Whole key cycles go in blocks of 96 bytes, a multiple of both the 12-byte cycle and the
// 16- and 32-byte vectors, XORed with the key laid out 8 times over: a plain byte loop that
// g++ and clang turn into vector code. (Three 32-bit words per cycle do not vectorise.)
constexpr std::size_t KeyBlock = 96;

// On x86-64 an AVX2 copy of the block loop is chosen when the program loads, where the
// processor has it; the baseline has 16-byte vectors only.
#if defined(__x86_64__)
#define KEY_BLOCK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KEY_BLOCK_CLONES
#endif

KEY_BLOCK_CLONES void xorKeyBlocks(std::uint8_t* bytes, std::size_t blockCount,
                                   const KeyBytes& key) {
    std::array<std::uint8_t, KeyBlock> pattern;
    for (std::size_t j = 0; j < KeyBlock; j += KeyLength) {
        std::memcpy(pattern.data() + j, key.data(), KeyLength);
    }
    for (std::size_t block = 0; block < blockCount; ++block, bytes += KeyBlock) {
#if !defined(__clang__)
// g++ -O2 keeps the vector loop rolled, a branch per vector; clang unrolls it by itself, and
// the same request would keep clang from vectorising.
#pragma GCC unroll 8
#endif
        for (std::size_t j = 0; j < KeyBlock; ++j) {
            bytes[j] ^= pattern[j];
        }
    }
}

std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

KeyBytes deriveKeyBytes(std::optional<std::string_view> key) {
    KeyBytes bytes;
    // An empty key string has nothing to repeat; it reads as no key at all.
    if (!key || key->empty()) {
        bytes.fill(DefaultKeyFill);
    } else {
        for (std::size_t i = 0; i < KeyLength; ++i) {
            bytes[i] = static_cast<std::uint8_t>((*key)[i % key->size()]);
        }
    }
    for (std::size_t i = 0; i < KeyLength; ++i) {
        bytes[i] = applyStep(KeyScramble[i].second, applyStep(KeyScramble[i].first, bytes[i]));
    }
    return bytes;
}

KeyBytes fallbackKeyBytes() {
    KeyBytes bytes;
    bytes.fill(FallbackKeyFill);
    return bytes;
}

void applyKey(std::span<std::uint8_t> bytes, const KeyBytes& key, std::uint64_t keyPosition) {
    std::size_t keyIndex = static_cast<std::size_t>(keyPosition % KeyLength);
    std::size_t i = 0;
    // Byte by byte up to the start of the key cycle, then whole blocks, then the rest.
    for (; i < bytes.size() && keyIndex != 0; ++i) {
        bytes[i] ^= key[keyIndex];
        keyIndex = (keyIndex + 1) % KeyLength;
    }
    const std::size_t blockCount = (bytes.size() - i) / KeyBlock;
    xorKeyBlocks(bytes.data() + i, blockCount, key);
    i += blockCount * KeyBlock;
    for (; i < bytes.size(); ++i) {
        bytes[i] ^= key[keyIndex];
        keyIndex = (keyIndex + 1) % KeyLength;
    }
}

std::optional<PackedHead> readPackedHead(std::span<const std::uint8_t> block) {
    if (block.size() < PackedHeadSize) {
        return std::nullopt;
    }
    const PackedHead head{readLe32(block.data()), readLe32(block.data() + 4), block[8]};
    if (head.packedTotal < PackedHeadSize || head.packedTotal > block.size()) {
        return std::nullopt;
    }
    return head;
}

bool unpackBlock(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) {
    const std::optional<PackedHead> head = readPackedHead(block);
    if (!head || head->unpackedSize != out.size()) {
        return false;
    }
    const std::uint8_t escape = head->escapeByte;
    const std::uint8_t* in = block.data() + PackedHeadSize;
    const std::uint8_t* const inEnd = block.data() + head->packedTotal;
    std::size_t written = 0;
    while (in != inEnd) {
        const std::uint8_t byte = *in++;
        if (byte != escape) {
            if (written == out.size()) {
                return false;
            }
            out[written++] = byte;
            continue;
        }
        if (in == inEnd) {
            return false;
        }
        const std::uint8_t codeByte = *in++;
        if (codeByte == escape) {
            if (written == out.size()) {
                return false;
            }
            out[written++] = escape;
            continue;
        }
        const unsigned code = codeByte > escape ? codeByte - 1u : codeByte;
        const unsigned distanceWidth = (code & 3u) + 1;
        const bool hasLengthByte = (code & 4u) != 0;
        if (distanceWidth == 4 ||
            static_cast<std::size_t>(inEnd - in) < distanceWidth + (hasLengthByte ? 1u : 0u)) {
            return false;
        }
        std::size_t length = code >> 3;
        if (hasLengthByte) {
            length |= static_cast<std::size_t>(*in++) << 5;
        }
        length += 4;
        std::size_t distance = 0;
        for (unsigned b = 0; b < distanceWidth; ++b) {
            distance |= static_cast<std::size_t>(*in++) << (8 * b);
        }
        distance += 1;
        if (distance > written || length > out.size() - written) {
            return false;
        }
        std::uint8_t* target = out.data() + written;
        if (distance >= length) {
            std::memcpy(target, target - distance, length);
        } else {
            // The copy reads what it has just written: copy one period, then keep doubling
            // the repeated span with non-overlapping copies.
            std::memcpy(target, target - distance, distance);
            std::size_t span = distance;
            std::size_t done = distance;
            while (length - done > span) {
                std::memcpy(target + done, target + done - span, span);
                done += span;
                span *= 2;
            }
            std::memcpy(target + done, target + done - span, length - done);
        }
        written += length;
    }
    return written == out.size();
}

} // namespace archive
