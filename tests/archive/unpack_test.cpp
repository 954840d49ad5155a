// The unpacking paths: the fast loop at the edges of its windows, of the block and of the
// output, and every path on the same blocks, well formed and malformed.
#include "archive/internal.h"
#include "archive_writer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;
using archive::UnpackPath;
using archive_test::BlockBuilder;

struct NamedPath {
    UnpackPath path;
    const char* name;
};
const NamedPath paths[] = {
    {UnpackPath::Exact, "exact"},
    {UnpackPath::Words, "words"},
#if defined(__SSE2__)
    {UnpackPath::Sse2, "SSE2"},
#endif
};

Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Bytes other than the escape byte, so that each stands for one literal.
Bytes plainBytes(std::size_t count, std::uint8_t escape, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) {
        do {
            byte = static_cast<std::uint8_t>(random());
        } while (byte == escape);
    }
    return bytes;
}

constexpr std::size_t Guard = 32;
constexpr std::uint8_t GuardByte = 0xEE;

// Unpacks block into an output of size bytes between guard bytes; the guards must stay.
std::optional<Bytes> unpackWith(UnpackPath path, const Bytes& block, std::size_t size) {
    Bytes out(size + 2 * Guard, GuardByte);
    const bool unpacked = archive::unpackBlockWith(path, block, {out.data() + Guard, size});
    for (std::size_t i = 0; i < Guard; ++i) {
        EXPECT_EQ(out[i], GuardByte) << "before the output, byte " << i;
        EXPECT_EQ(out[out.size() - 1 - i], GuardByte) << "after the output, byte " << i;
    }
    if (!unpacked) {
        return std::nullopt;
    }
    return Bytes(out.begin() + Guard, out.end() - Guard);
}

struct EdgeCase {
    std::string what;
    BlockBuilder built;
};

// Tokens at every place where the fast loop changes how it works: the 16-byte lanes and
// the 64-byte windows of its scan, its copies of 16 bytes and of whole windows, the margins
// it keeps before the ends of the block and of the output.
std::vector<EdgeCase> edgeCases() {
    constexpr std::uint8_t Escape = 0x10;
    std::vector<EdgeCase> cases;
    const auto add = [&](std::string what) -> BlockBuilder& {
        cases.push_back({std::move(what), BlockBuilder{Escape, {}, {}}});
        return cases.back().built;
    };
    for (std::size_t count = 0; count <= 160; ++count) {
        add("literal run of " + std::to_string(count) + " bytes ending at the block's end")
            .literals(plainBytes(count, Escape, 1));
        add("reference, then a literal run of " + std::to_string(count) + " to the block's end")
            .literals(plainBytes(20, Escape, 2))
            .reference(8, 20)
            .literals(plainBytes(count, Escape, 3));
    }
    for (std::size_t offset = 0; offset < 130; ++offset) {
        const std::string at = " at offset " + std::to_string(offset);
        add("escaped literal" + at)
            .literals(plainBytes(offset, Escape, 4))
            .literals(Bytes{Escape})
            .literals(plainBytes(150, Escape, 5));
        add("reference" + at)
            .literals(plainBytes(offset + 4, Escape, 6))
            .reference(5, 3)
            .literals(plainBytes(150, Escape, 7));
    }
    // After a token, the literals up to the next one are copied by a chunk or by a window:
    // an escaped literal or a reference at every offset after a reference.
    for (std::size_t gap = 0; gap < 70; ++gap) {
        const std::string after = " " + std::to_string(gap) + " literals after a reference";
        add("escaped literal" + after)
            .literals(plainBytes(20, Escape, 22))
            .reference(5, 20)
            .literals(plainBytes(gap, Escape, 23))
            .literals(Bytes{Escape})
            .literals(plainBytes(150, Escape, 24));
        add("reference" + after)
            .literals(plainBytes(20, Escape, 25))
            .reference(5, 20)
            .literals(plainBytes(gap, Escape, 26))
            .reference(6, 17)
            .literals(plainBytes(150, Escape, 27));
    }
    // A reference that reaches past its window, in the last window the fast loop takes: the
    // literals after it are copied from past the window's end, near the block's end, while a
    // long reference after them keeps the output's margin.
    for (std::size_t offset = 56; offset < 64; ++offset) {
        for (std::size_t after = 40; after <= 70; ++after) {
            add("reference across a window's end at offset " + std::to_string(offset) + ", " +
                std::to_string(after) + " literals from the block's end")
                .literals(plainBytes(5 * 64 + offset, Escape, 28))
                .reference(8, 300)
                .literals(plainBytes(2, Escape, 29))
                .reference(200, 100)
                .literals(plainBytes(after, Escape, 30));
        }
    }
    for (std::size_t distance = 1; distance <= 33; ++distance) {
        for (std::size_t length = 4; length <= 50; ++length) {
            const std::string reference =
                "length " + std::to_string(length) + ", distance " + std::to_string(distance);
            add(reference + ", amid literals")
                .literals(plainBytes(distance, Escape, 8))
                .reference(length, distance)
                .literals(plainBytes(150, Escape, 9));
            add(reference + ", ending at the output's last byte")
                .literals(plainBytes(distance + 100, Escape, 10))
                .reference(length, distance);
        }
    }
    // Field bytes equal to the escape byte are not tokens: a distance field 0x10, a length
    // byte 0x10 and a two-byte distance field 0x1010.
    add("distance field equal to the escape byte")
        .literals(plainBytes(40, Escape, 11))
        .reference(6, Escape + 1)
        .literals(plainBytes(100, Escape, 12));
    add("length byte equal to the escape byte")
        .literals(plainBytes(40, Escape, 13))
        .reference((Escape << 5) + 4, 2)
        .literals(plainBytes(100, Escape, 14));
    add("two-byte distance field of escape bytes")
        .literals(plainBytes(0x1011, Escape, 15))
        .reference(40, 0x1011)
        .literals(plainBytes(100, Escape, 16));
    add("longest reference ending at the output's last byte")
        .literals(plainBytes(300, Escape, 17))
        .reference(8195, 300);
    return cases;
}

TEST(UnpackPaths, FastLoopEdgesGiveTheContentOnEveryPath) {
    for (const EdgeCase& edge : edgeCases()) {
        const Bytes block = bytesOf(edge.built.block());
        for (const NamedPath& path : paths) {
            SCOPED_TRACE(edge.what + ", " + path.name);
            const std::optional<Bytes> out =
                unpackWith(path.path, block, edge.built.content.size());
            ASSERT_TRUE(out.has_value());
            ASSERT_TRUE(*out == bytesOf(edge.built.content));
        }
    }
}

std::uint32_t seedFrom(std::mt19937& random) {
    return static_cast<std::uint32_t>(random());
}

TEST(UnpackPaths, MalformedTokensAmidTheBlockFailOnEveryPath) {
    constexpr std::uint8_t Escape = 0xF0;
    const Bytes before = plainBytes(100, Escape, 20);
    const Bytes after = plainBytes(150, Escape, 21);
    struct Case {
        const char* what;
        BlockBuilder built;
        std::size_t claimedSize;
    };
    BlockBuilder widthThree{Escape, {}, {before.begin(), before.end()}};
    widthThree.body.assign(before.begin(), before.end());
    widthThree.body += std::string{static_cast<char>(Escape), 3, 0, 0, 0, 0};
    widthThree.literals(after);
    BlockBuilder reachingBefore = BlockBuilder{Escape, {}, {}}.literals(before);
    reachingBefore.body += archive_test::reference(Escape, 8, before.size() + 1);
    reachingBefore.content.resize(reachingBefore.content.size() + 8);
    reachingBefore.literals(after);
    const BlockBuilder pastOutput =
        BlockBuilder{Escape, {}, {}}.literals(before).reference(200, 50);
    const BlockBuilder literalsPastOutput = BlockBuilder{Escape, {}, {}}.literals(after);
    std::vector<Case> cases = {
        {"distance width 3", widthThree, widthThree.content.size()},
        {"distance one byte before the output's start", reachingBefore,
         reachingBefore.content.size()},
        {"reference one byte past the output", pastOutput, pastOutput.content.size() - 1},
        {"literal one byte past the output", literalsPastOutput,
         literalsPastOutput.content.size() - 1},
    };
    // An output that ends shortly after a reference amid the block: the reference's wide
    // copy must not write past it.
    for (std::size_t length = 65; length <= 80; ++length) {
        const BlockBuilder built =
            BlockBuilder{Escape, {}, {}}.literals(before).reference(length, 30).literals(after);
        for (std::size_t tail = 1; tail <= 20; ++tail) {
            cases.push_back(
                {"output ending after a reference", built, before.size() + length + tail});
        }
    }
    for (const Case& c : cases) {
        Bytes block = bytesOf(c.built.block());
        for (std::size_t i = 0; i < 4; ++i) {
            block[i] = static_cast<std::uint8_t>(c.claimedSize >> (8 * i));
        }
        for (const NamedPath& path : paths) {
            EXPECT_FALSE(unpackWith(path.path, block, c.claimedSize))
                << c.what << ", " << path.name;
        }
    }
}

// A well-formed block of random tokens: literal runs, escaped literals and references of
// every distance width.
BlockBuilder randomBlock(std::mt19937& random) {
    BlockBuilder built{static_cast<std::uint8_t>(random()), {}, {}};
    built.literals(plainBytes(1 + random() % 40, built.escape, seedFrom(random)));
    while (built.content.size() < 2000) {
        switch (random() % 4) {
        case 0:
            built.literals(plainBytes(random() % 30, built.escape, seedFrom(random)));
            break;
        case 1:
            built.literals(Bytes{built.escape});
            break;
        default: {
            const std::size_t distance =
                1 +
                random() % std::min<std::size_t>(built.content.size(), random() % 2 ? 20 : 2000);
            built.reference(4 + random() % (random() % 2 ? 12 : 100), distance);
        }
        }
    }
    return built;
}

TEST(UnpackPaths, EveryPathGivesTheSameVerdictOnSpoiledBlocks) {
    std::mt19937 random(9);
    for (int round = 0; round < 300; ++round) {
        const BlockBuilder built = randomBlock(random);
        const Bytes block = bytesOf(built.block());
        for (const NamedPath& path : paths) {
            ASSERT_TRUE(unpackWith(path.path, block, built.content.size()) ==
                        bytesOf(built.content))
                << path.name;
        }
        // Spoiled copies: one byte changed, the block cut short (with its packedTotal cut
        // to match), a wrong output size.
        for (int spoil = 0; spoil < 20; ++spoil) {
            Bytes spoiled = block;
            std::size_t size = built.content.size();
            switch (spoil % 3) {
            case 0:
                spoiled[archive::PackedHeadSize +
                        random() % (block.size() - archive::PackedHeadSize)] =
                    static_cast<std::uint8_t>(random());
                break;
            case 1: {
                const std::size_t total =
                    archive::PackedHeadSize + random() % (block.size() - archive::PackedHeadSize);
                spoiled.resize(total);
                for (std::size_t i = 0; i < 4; ++i) {
                    spoiled[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
                }
                break;
            }
            default:
                size += random() % 2 ? 1 : -1;
                for (std::size_t i = 0; i < 4; ++i) {
                    spoiled[i] = static_cast<std::uint8_t>(size >> (8 * i));
                }
            }
            const std::optional<Bytes> exact = unpackWith(UnpackPath::Exact, spoiled, size);
            for (const NamedPath& path : paths) {
                SCOPED_TRACE(std::string(path.name) + ", round " + std::to_string(round) +
                             ", spoil " + std::to_string(spoil));
                EXPECT_TRUE(unpackWith(path.path, spoiled, size) == exact);
            }
        }
    }
}

} // namespace
