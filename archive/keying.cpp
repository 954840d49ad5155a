// Key derivation and keying by position. The key constants live here and only here: the
// archive tool packs with the same deriveKeyBytes.
#include "internal.h"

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
// processor has it; the baseline has 16-byte vectors only. The choice is an ELF indirect
// function, which Windows programs do not have: there the baseline is the only copy.
#if defined(__x86_64__) && defined(__ELF__)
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

bool keyedRead(OsFile& file, std::uint64_t offset, std::span<std::uint8_t> bytes,
               const KeyBytes& key, std::uint64_t keyPosition) {
    if (file.readAt(offset, bytes) != bytes.size()) {
        return false;
    }
    applyKey(bytes, key, keyPosition);
    return true;
}

} // namespace archive
