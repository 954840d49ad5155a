// Unpacking packed members. Every member the game loads goes through here, so the bulk of a
// block runs through a fast loop that reads and writes whole lanes; the bytes near the ends
// of the block and the output go through the exact loop, which checks every byte. Both loops
// take the same tokens in the same order and reject the same malformed ones.
#include "internal.h"

#include <algorithm>
#include <array>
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

// One load, not eight: the fast loop reads a word for every token.
std::uint64_t readLe64(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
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
    constexpr std::size_t fieldBytes() const { return lengthByte + distanceWidth; }
};

constexpr ReferenceCode codeOf(unsigned code) {
    return {code >> 3, (code >> 2) & 1u, (code & 3u) + 1};
}

// The codes from the escape byte's value on are stored one higher.
ReferenceCode readCode(std::uint8_t codeByte, std::uint8_t escape) {
    return codeOf(codeByte > escape ? codeByte - 1u : codeByte);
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

// A code as the fast loop reads it, looked up rather than worked out for every token: masks
// that take the distance field and the length byte out of the bytes after the code byte,
// the length without its length byte, the token's size in bytes (0 for a distance width of
// 4), and whether it is short: no length byte, so at most 35 bytes long.
struct TokenShape {
    std::uint32_t distanceMask;
    std::uint8_t lengthBase;
    std::uint8_t lengthByteMask; // 0xFF when a length byte comes first
    std::uint8_t size;
    bool isShort;
};

constexpr std::array<TokenShape, 256> TokenShapes = [] {
    std::array<TokenShape, 256> shapes{};
    for (unsigned c = 0; c < 256; ++c) {
        const ReferenceCode code = codeOf(c);
        const bool writable = code.distanceWidth != 4;
        shapes[c] = {static_cast<std::uint32_t>((std::uint64_t{1} << (8 * code.distanceWidth)) - 1),
                     static_cast<std::uint8_t>(code.lengthLow + 4),
                     static_cast<std::uint8_t>(code.lengthByte * 0xFF),
                     static_cast<std::uint8_t>(writable ? 2 + code.fieldBytes() : 0),
                     writable && code.lengthByte == 0};
    }
    return shapes;
}();
constexpr std::size_t LongestShortReference = 35;
constexpr std::size_t LongestToken = 6; // escape, code, length byte, three distance bytes

// The reference of a token from the eight body bytes that start at its escape byte, read
// as one little-endian word.
HOT_INLINE Reference readTokenAtOnce(const TokenShape& shape, std::uint64_t token) {
    const std::uint64_t fields = token >> 16;
    const unsigned distanceShift = shape.lengthByteMask & 8u; // past the length byte
    return {shape.lengthBase + static_cast<std::size_t>((fields & shape.lengthByteMask) << 5),
            static_cast<std::size_t>((fields >> distanceShift) & shape.distanceMask) + 1};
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
        // A reference with a length byte (the others are copied apart): two chunks, then
        // the rest.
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

// A reference of at most 35 bytes from at least a chunk back, in two chunks (three when it
// is longer) that read only bytes written before them; the fast loop's margin leaves room
// for them.
HOT_INLINE void copyShortReference(std::uint8_t* target, const Reference& reference) {
    static_assert(3 * Chunk >= LongestShortReference);
    const std::uint8_t* const from = target - reference.distance;
    std::memcpy(target, from, Chunk);
    std::memcpy(target + Chunk, from + Chunk, Chunk);
    if (reference.length > 2 * Chunk) {
        std::memcpy(target + 2 * Chunk, from + 2 * Chunk, Chunk);
    }
}

// The fast loop copies the body 64 bytes at a time as if they were all literals and looks
// for escape bytes in the same pass, one bit per byte (bit k for window[k]). A window
// without one is done; otherwise every token that starts in it is taken from those bits,
// and the literals after each token are copied again to where they belong.
constexpr std::size_t Window = 64;

#if defined(__SSE2__)
struct Sse2Scan {
    HOT_INLINE static std::uint64_t copyWindow(const std::uint8_t* in, std::uint8_t* out,
                                               std::uint8_t escape) {
        const __m128i pattern = _mm_set1_epi8(static_cast<char>(escape));
        return lane<0>(in, out, pattern) | lane<1>(in, out, pattern) | lane<2>(in, out, pattern) |
               lane<3>(in, out, pattern);
    }

    // Written out lane by lane: g++ would keep a loop with a shift by a variable count.
    template <std::size_t Index>
    HOT_INLINE static std::uint64_t lane(const std::uint8_t* in, std::uint8_t* out,
                                         __m128i pattern) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * Index));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * Index), bytes);
        const auto bits =
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
        return std::uint64_t{bits} << (16 * Index);
    }
};
#endif

// Eight bytes at a time in a 64-bit word, read in little-endian order whatever the
// machine's order.
struct WordScan {
    HOT_INLINE static std::uint64_t copyWindow(const std::uint8_t* in, std::uint8_t* out,
                                               std::uint8_t escape) {
        constexpr std::uint64_t Lows = 0x7F7F7F7F7F7F7F7F;
        std::memcpy(out, in, Window);
        std::uint64_t bits = 0;
        for (std::size_t w = 0; w < Window / 8; ++w) {
            // Bytes equal to the escape byte become zero; the high bit of each zero byte is
            // set, exactly (no carry crosses a byte), and the eight high bits are gathered
            // into one byte, the first byte's bit lowest.
            const std::uint64_t x =
                readLe64(in + 8 * w) ^ (std::uint64_t{0x0101010101010101} * escape);
            const std::uint64_t zeros = ~(((x & Lows) + Lows) | x | Lows);
            bits |= (((zeros >> 7) * 0x0102040810204080) >> 56) << (8 * w);
        }
        return bits;
    }
};

// Copies the count literals that start at in and the escape byte after them, in a chunk
// when they fit, as most runs between two tokens do, else in a whole window: a copy as long
// as the run would be a loop whose end the processor cannot foresee. The bytes copied past
// the run are overwritten by what follows.
HOT_INLINE void copyLiteralsBefore(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    std::memcpy(out, in, Chunk);
    if (count >= Chunk) {
        std::memcpy(out + Chunk, in + Chunk, Window - Chunk);
    }
}

// The fast loop. It runs while the body holds two windows and a token (the window scanned,
// and a window's worth of literals copied from inside it or from the end of a token that
// reaches past it) and the output has room for two windows, so that no check inside a
// literal run or a short reference is needed; the literals of one window take less than
// one window of that room. It stops at the first malformed token, with the verdict the
// exact loop would give.
//
// Each token starts at the next escape bit after the last one taken, which takes a cycle or
// two to find; only when that bit lies inside the last token (a field byte that equals the
// escape byte) is it dropped. So finding the next token does not wait for the last one to
// be read, and tokens close together go at the speed of the copies.
template <class Scan> bool unpackFast(Cursor& c) {
    // Locals, not the cursor's fields: the output's bytes may alias anything, so every byte
    // written would otherwise make the compiler store and reload the cursor.
    constexpr std::size_t InMargin = 2 * Window + LongestToken;
    const std::uint8_t* in = c.in;
    std::uint8_t* out = c.out;
    const std::uint8_t escape = c.escape;
    std::uint8_t* const outStart = c.outStart;
    std::uint8_t* const outEnd = c.outEnd;
    const std::uint8_t* const inLast = c.inEnd - std::min<std::size_t>(c.inEnd - in, InMargin);
    std::uint8_t* const outLast = outEnd - std::min<std::size_t>(outEnd - out, 2 * Window);
    if (in >= inLast || out >= outLast) {
        return true; // a block too small for the fast loop
    }
    // The shapes by the code byte as stored: the codes from the escape byte's value on are
    // stored one higher, and the escape byte's value stands for an escaped literal, which
    // is not short.
    std::array<TokenShape, 256> shapes;
    std::copy_n(TokenShapes.begin(), escape, shapes.begin());
    std::copy_n(TokenShapes.begin() + escape, 255 - escape, shapes.begin() + escape + 1);
    shapes[escape] = {};
    while (in < inLast && out < outLast) {
        const std::uint8_t* const window = in;
        std::uint64_t escapes = Scan::copyWindow(window, out, escape);
        if (escapes == 0) {
            in += Window;
            out += Window;
            continue;
        }
        std::size_t taken = 0; // the window's bytes up to here are written out
        for (; escapes != 0; escapes &= escapes - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(escapes));
            if (at < taken) {
                continue; // inside the last token
            }
            if (taken != 0) { // the first token's literals are in place already
                copyLiteralsBefore(window + taken, out, at - taken);
            }
            out += at - taken;
            // window + at is an escape byte with eight body bytes from it.
            const std::uint64_t token = readLe64(window + at);
            const TokenShape& shape = shapes[static_cast<std::uint8_t>(token >> 8)];
            // Most references have no length byte: their distance field follows the code.
            Reference reference{shape.lengthBase,
                                static_cast<std::size_t>((token >> 16) & shape.distanceMask) + 1};
            if (!shape.isShort) {
                if (static_cast<std::uint8_t>(token >> 8) == escape) {
                    // An escaped literal. The literal copy has put the escape byte in place
                    // already; the second escape byte has its bit too, which goes with this
                    // one.
                    ++out;
                    taken = at + 2;
                    escapes &= escapes - 1;
                    continue;
                }
                reference = readTokenAtOnce(shape, token);
            }
            if (reference.distance > static_cast<std::size_t>(out - outStart)) {
                c.in = window + at;
                return false;
            }
            if (shape.isShort && reference.distance >= Chunk) {
                // Most references: no check of the room, and no loop.
                copyShortReference(out, reference);
            } else {
                const auto room = static_cast<std::size_t>(outEnd - out);
                if (shape.size == 0 || reference.length > room) {
                    c.in = window + at;
                    return false;
                }
                if (room - reference.length >= WideCopySlack) {
                    copyReferenceWide(out, reference);
                } else {
                    copyReferenceExactly(out, reference);
                }
            }
            taken = at + shape.size;
            out += reference.length;
            if (out >= outLast) {
                c.in = window + taken;
                c.out = out;
                return true;
            }
        }
        // The literals to the window's end, when the last token ends inside it. They are
        // copied either way: whether it does is as good as random.
        std::memcpy(out, window + taken, Window);
        const std::size_t end = std::max(taken, Window);
        out += end - taken;
        in = window + end;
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
