// Unpacking packed members. Every member the game loads goes through here, so the bulk of a
// block runs through a fast loop that reads and writes whole lanes; the bytes near the ends
// of the block and the output go through the exact loop, which checks every byte. Both loops
// take the same tokens in the same order and reject the same malformed ones.
#include "archive/internal.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace archive {

namespace {

std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The helpers of the fast loop are written apart for reading; g++ -O2 would call them.
#define HOT_INLINE [[gnu::always_inline]] inline

// Where the unpacking stands: the unread rest of the body and the unwritten rest of the
// output.
struct Cursor {
    const std::uint8_t* in;
    const std::uint8_t* inEnd;
    std::uint8_t* const outStart;
    std::uint8_t* out;
    std::uint8_t* const outEnd;
    const std::uint8_t escape;
};

// What a back-reference's code byte says about the bytes after it.
struct ReferenceCode {
    std::size_t lengthLow;     // bits 0 to 4 of the length field
    std::size_t lengthByte;    // 1 when a length byte follows
    std::size_t distanceWidth; // 1 to 3; 4 is malformed
    std::size_t fieldBytes() const { return lengthByte + distanceWidth; }
};

HOT_INLINE ReferenceCode readCode(std::uint8_t codeByte, std::uint8_t escape) {
    const unsigned code = codeByte > escape ? codeByte - 1u : codeByte;
    return {code >> 3, (code >> 2) & 1u, (code & 3u) + 1};
}

struct Reference {
    std::size_t length;
    std::size_t distance;
};

// The length and distance of a reference whose fieldBytes() bytes start at fields.
Reference readFields(const ReferenceCode& code, const std::uint8_t* fields) {
    std::size_t length = code.lengthLow;
    if (code.lengthByte != 0) {
        length |= static_cast<std::size_t>(*fields++) << 5;
    }
    std::size_t distanceField = 0;
    for (std::size_t b = 0; b < code.distanceWidth; ++b) {
        distanceField |= static_cast<std::size_t>(fields[b]) << (8 * b);
    }
    return {length + 4, distanceField + 1};
}

// The same from one 4-byte read, for a distance width of 1 to 3 and at least 4 bytes of
// body after the code byte.
HOT_INLINE Reference readFieldsAtOnce(const ReferenceCode& code, const std::uint8_t* fields) {
    const std::uint32_t word = readLe32(fields);
    const std::size_t length = code.lengthLow | (word & (0xFFu * code.lengthByte)) << 5;
    const std::uint32_t distanceField =
        (word >> (8 * code.lengthByte)) & ((1u << (8 * code.distanceWidth)) - 1);
    return {length + 4, std::size_t{distanceField} + 1};
}

// A back-reference copied without writing a byte past its end: one block copy when the
// distance is at least the length, else one period, then the copied span doubled with
// non-overlapping copies while the rest is longer, then the rest from the same span.
void copyReferenceExactly(std::uint8_t* target, const Reference& reference) {
    const std::size_t distance = reference.distance;
    const std::size_t length = reference.length;
    if (distance >= length) {
        std::memcpy(target, target - distance, length);
        return;
    }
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

// The fast copy of a back-reference, in chunks of 16 bytes; it may write up to
// WideCopySlack bytes past the reference's end, which later tokens overwrite.
constexpr std::size_t Chunk = 16;
constexpr std::size_t WideCopySlack = 2 * Chunk - 1;

HOT_INLINE void copyReferenceWide(std::uint8_t* target, const Reference& reference) {
    std::uint8_t* to = target;
    const std::uint8_t* from = target - reference.distance;
    std::uint8_t* const end = target + reference.length;
    if (reference.distance >= Chunk) {
        // Most references are at most two chunks long: those two go without a test.
        std::memcpy(to, from, Chunk);
        std::memcpy(to + Chunk, from + Chunk, Chunk);
        to += 2 * Chunk;
        from += 2 * Chunk;
    } else {
        // The output repeats with the period `distance`, so a whole number of periods that
        // is at least a chunk wide gives the same bytes with chunks that do not overlap. The
        // bytes before that span is written go one by one.
        const std::size_t spread =
            reference.distance * ((Chunk + reference.distance - 1) / reference.distance);
        std::uint8_t* const spreadStart = target + (spread - reference.distance);
        while (to < spreadStart) {
            *to++ = *from++;
        }
        from = to - spread;
    }
    for (; to < end; to += Chunk, from += Chunk) {
        std::memcpy(to, from, Chunk);
    }
}

// The token loop that checks every byte: it runs a whole block, or the rest of one near
// its ends.
bool unpackExactly(Cursor& c) {
    while (c.in != c.inEnd) {
        const std::uint8_t byte = *c.in++;
        if (byte != c.escape) {
            if (c.out == c.outEnd) {
                return false;
            }
            *c.out++ = byte;
            continue;
        }
        if (c.in == c.inEnd) {
            return false;
        }
        const std::uint8_t codeByte = *c.in++;
        if (codeByte == c.escape) {
            if (c.out == c.outEnd) {
                return false;
            }
            *c.out++ = c.escape;
            continue;
        }
        const ReferenceCode code = readCode(codeByte, c.escape);
        if (code.distanceWidth == 4 ||
            static_cast<std::size_t>(c.inEnd - c.in) < code.fieldBytes()) {
            return false;
        }
        const Reference reference = readFields(code, c.in);
        c.in += code.fieldBytes();
        if (reference.distance > static_cast<std::size_t>(c.out - c.outStart) ||
            reference.length > static_cast<std::size_t>(c.outEnd - c.out)) {
            return false;
        }
        copyReferenceExactly(c.out, reference);
        c.out += reference.length;
    }
    return c.out == c.outEnd;
}

// The fast loop looks for escape bytes in windows of 64 body bytes, one bit per byte (bit k
// for in[k]), and then takes every token that starts in the window from those bits.
constexpr std::size_t Window = 64;

#if defined(__SSE2__)
struct Sse2Scan {
    HOT_INLINE static std::uint64_t escapes(const std::uint8_t* in, std::uint8_t escape) {
        const __m128i pattern = _mm_set1_epi8(static_cast<char>(escape));
        std::uint64_t bits = 0;
        for (std::size_t lane = 0; lane < Window / 16; ++lane) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * lane));
            const auto laneBits =
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
            bits |= std::uint64_t{laneBits} << (16 * lane);
        }
        return bits;
    }
};
#endif

// Eight bytes at a time in a 64-bit word, read in little-endian order whatever the
// machine's order.
struct WordScan {
    HOT_INLINE static std::uint64_t escapes(const std::uint8_t* in, std::uint8_t escape) {
        constexpr std::uint64_t Lows = 0x7F7F7F7F7F7F7F7F;
        std::uint64_t bits = 0;
        for (std::size_t w = 0; w < Window / 8; ++w) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                word |= std::uint64_t{in[8 * w + i]} << (8 * i);
            }
            // Bytes equal to the escape byte become zero; the high bit of each zero byte is
            // set, exactly (no carry crosses a byte), and the eight high bits are gathered
            // into one byte, the first byte's bit lowest.
            const std::uint64_t x = word ^ (std::uint64_t{0x0101010101010101} * escape);
            const std::uint64_t zeros = ~(((x & Lows) + Lows) | x | Lows);
            bits |= (((zeros >> 7) * 0x0102040810204080) >> 56) << (8 * w);
        }
        return bits;
    }
};

// Copies count literals (up to a window's worth) in whole chunks, at least one: up to
// Chunk - 1 bytes more are read and written, which later tokens overwrite.
HOT_INLINE void copyLiterals(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t done = 0;; done += Chunk) {
        std::memcpy(out + done, in + done, Chunk);
        if (done + Chunk >= count) {
            return;
        }
    }
}

// The fast loop. It runs while the body holds a whole window, the chunks of literals that
// may reach past it and the longest token, and while the output has room for a window of
// literals, so that no check inside a token is needed. It stops at the first malformed
// token, with the verdict the exact loop would give.
template <class Scan> bool unpackFast(Cursor& c) {
    // Locals, not the cursor's fields: the output's bytes may alias anything, so every byte
    // written would otherwise make the compiler store and reload the cursor.
    constexpr std::size_t LongestToken = 6;
    constexpr std::size_t InMargin = Window + Chunk + LongestToken;
    const std::uint8_t* in = c.in;
    std::uint8_t* out = c.out;
    const std::uint8_t escape = c.escape;
    const std::uint8_t* const inLast = c.inEnd - std::min<std::size_t>(c.inEnd - c.in, InMargin);
    std::uint8_t* const outLast = c.outEnd - std::min<std::size_t>(c.outEnd - c.out, Window);
    while (in < inLast && out < outLast) {
        const std::uint8_t* const window = in;
        const std::uint64_t escapes = Scan::escapes(window, escape);
        if (escapes == 0) {
            std::memcpy(out, in, Window);
            in += Window;
            out += Window;
            continue;
        }
        while (true) {
            const auto offset = static_cast<std::size_t>(in - window);
            const std::uint64_t ahead = escapes >> offset;
            const std::size_t literals =
                ahead == 0 ? Window - offset : static_cast<std::size_t>(std::countr_zero(ahead));
            copyLiterals(in, out, literals);
            in += literals;
            out += literals;
            if (ahead == 0) {
                break;
            }
            // in is at an escape byte, and the output has room for at least one byte.
            const std::uint8_t codeByte = in[1];
            if (codeByte == escape) {
                *out++ = escape;
                in += 2;
            } else {
                const ReferenceCode code = readCode(codeByte, escape);
                if (code.distanceWidth == 4) {
                    c.in = in;
                    return false;
                }
                const Reference reference = readFieldsAtOnce(code, in + 2);
                const auto room = static_cast<std::size_t>(c.outEnd - out);
                if (reference.distance > static_cast<std::size_t>(out - c.outStart) ||
                    reference.length > room) {
                    c.in = in;
                    return false;
                }
                in += 2 + code.fieldBytes();
                if (room - reference.length >= WideCopySlack) {
                    copyReferenceWide(out, reference);
                } else {
                    copyReferenceExactly(out, reference);
                }
                out += reference.length;
            }
            if (in >= window + Window || out >= outLast) {
                break;
            }
        }
    }
    c.in = in;
    c.out = out;
    return true;
}

} // namespace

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

bool unpackBlockWith(UnpackPath path, std::span<const std::uint8_t> block,
                     std::span<std::uint8_t> out) {
    const std::optional<PackedHead> head = readPackedHead(block);
    if (!head || head->unpackedSize != out.size()) {
        return false;
    }
    Cursor cursor{block.data() + PackedHeadSize,
                  block.data() + head->packedTotal,
                  out.data(),
                  out.data(),
                  out.data() + out.size(),
                  head->escapeByte};
    switch (path) {
    case UnpackPath::Exact:
        break;
    case UnpackPath::Words:
        if (!unpackFast<WordScan>(cursor)) {
            return false;
        }
        break;
#if defined(__SSE2__)
    case UnpackPath::Sse2:
        if (!unpackFast<Sse2Scan>(cursor)) {
            return false;
        }
        break;
#endif
    }
    return unpackExactly(cursor);
}

bool unpackBlock(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) {
#if defined(__SSE2__)
    return unpackBlockWith(UnpackPath::Sse2, block, out);
#else
    return unpackBlockWith(UnpackPath::Words, block, out);
#endif
}

} // namespace archive
