// Key derivation, keying by position and unpacking.
#include "archive/archive.h"
#include "archive_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using archive::applyKey;
using archive::deriveKeyBytes;
using archive::KeyBytes;
using archive::KeyLength;

// Copies text into unsigned bytes, the form the archive functions take. Zero bytes are kept, since
// the view carries its own length.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(DeriveKeyBytes, ShortKeysRepeatAndLongKeysAreCutBeforeTheScramble) {
    struct Case {
        std::string_view key;
        std::string_view sameAs;
    };
    // Each pair must derive the same 12 bytes, which tests the filling and cutting without knowing
    // the scramble: "abcde" is repeated as 5 + 5 + 2 characters, and "XYZ" after the twelfth is
    // dropped.
    const Case cases[] = {
        {"x", "xxxxxxxxxxxx"},
        {"abcde", "abcdeabcdeab"},
        {"abcdeabcdeabXYZ", "abcdeabcdeab"},
        {"kaeru-to-masu/lilyhop-1.0.0.8", "kaeru-to-mas"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deriveKeyBytes(c.key), deriveKeyBytes(c.sameAs)) << c.key;
    }
    // Twelve bytes are taken once: changing the last one changes only the last key byte.
    const KeyBytes a = deriveKeyBytes("abcdeabcdeab");
    const KeyBytes b = deriveKeyBytes("abcdeabcdeaX");
    // Runs over the first eleven positions only; the last one is checked by itself below.
    for (std::size_t i = 0; i + 1 < KeyLength; ++i) {
        EXPECT_EQ(a[i], b[i]) << i;
    }
    EXPECT_NE(a[11], b[11]);
}

TEST(DeriveKeyBytes, EachPositionScramblesInvertiblyAndNotAsIdentity) {
    std::array<std::set<std::uint8_t>, KeyLength> seen;
    std::array<bool, KeyLength> changed{};
    for (int value = 0; value < 256; ++value) {
        // Feeds one value to all twelve positions at once. Value 0 gives twelve zero bytes, which
        // is still a key of full length and not an empty one.
        const KeyBytes key = deriveKeyBytes(std::string(KeyLength, static_cast<char>(value)));
        for (std::size_t i = 0; i < KeyLength; ++i) {
            seen[i].insert(key[i]);
            changed[i] = changed[i] || key[i] != value;
        }
    }
    for (std::size_t i = 0; i < KeyLength; ++i) {
        // 256 different inputs with 256 different results mean that no two key bytes fall together
        // at this position. A position counts as changed as soon as one value comes out different.
        EXPECT_EQ(seen[i].size(), 256u) << "position " << i;
        EXPECT_TRUE(changed[i]) << "position " << i;
    }
}

TEST(DeriveKeyBytes, DefaultKeyIsTheScrambledFillAndEmptyMeansNoKey) {
    const KeyBytes defaultKey = deriveKeyBytes(std::nullopt);
    EXPECT_EQ(deriveKeyBytes(""), defaultKey);
    int fills = 0;
    for (int value = 0; value < 256; ++value) {
        fills += deriveKeyBytes(std::string(KeyLength, static_cast<char>(value))) == defaultKey;
    }
    // The default key must equal the scramble of one repeated byte, and of just one, because the
    // scramble never maps two values to the same result.
    EXPECT_EQ(fills, 1);
}

TEST(FallbackKeyBytes, IsTwelveEqualBytesUnlikeTheDefaultKey) {
    const KeyBytes fallback = archive::fallbackKeyBytes();
    for (const std::uint8_t byte : fallback) {
        EXPECT_EQ(byte, fallback[0]);
    }
    EXPECT_NE(fallback, deriveKeyBytes(std::nullopt));
}

TEST(ApplyKey, StartsAtTheKeyByteOfItsPosition) {
    // Each key byte shows its own index in its low digit, so a wrong starting point can be read
    // straight from the failure.
    const KeyBytes key = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B};
    struct Case {
        std::uint64_t position;
        std::vector<std::size_t> keyIndices;
    };
    // The first index is the position modulo 12: 13 starts at 1 and 24 at 0. The run of 25 bytes
    // from 11 goes round the key twice, and the last position, above the signed 64-bit range,
    // starts at 9.
    const Case cases[] = {
        {13, {1, 2, 3}},
        {24, {0, 1}},
        {11, {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {5, {}},
        {(std::uint64_t{1} << 63) + 1, {(((std::uint64_t{1} << 63) + 1) % 12)}},
    };
    for (const Case& c : cases) {
        // On zero bytes the exclusive or leaves the key byte itself. The extra byte at the end
        // shows a write past the run, and gives the empty run a real buffer.
        std::vector<std::uint8_t> bytes(c.keyIndices.size() + 1, 0);
        applyKey({bytes.data(), c.keyIndices.size()}, key, c.position);
        for (std::size_t i = 0; i < c.keyIndices.size(); ++i) {
            EXPECT_EQ(bytes[i], key[c.keyIndices[i]]) << "position " << c.position << " byte " << i;
        }
        EXPECT_EQ(bytes.back(), 0) << "wrote past the run from " << c.position;
    }
}

// applyKey works in 96-byte blocks of whole key cycles between byte-wise ends: runs from
// every key position whose lengths fall just around one, two and three blocks, and random
// runs, all unaligned too, must match the byte rule and leave the bytes around them alone.
TEST(ApplyKey, BlockWiseResultEqualsTheByteRuleAndUndoesItself) {
    struct Run {
        std::size_t length;
        std::size_t start; // in the buffer: unaligned runs too
        std::uint64_t position;
    };
    std::vector<Run> runs;
    for (const std::size_t length : {0,   1,   11,  12,  13,  47,  48,  49,  95,  96, 97,
                                     107, 108, 109, 191, 192, 193, 203, 204, 288, 299}) {
        // Position 1 needs 11 bytes to reach the start of a key cycle, so a run of 107 then holds
        // exactly one block of 96. Trying every position with the lengths around that covers a
        // block that just fits and one that just does not.
        for (std::uint64_t position = 0; position < KeyLength; ++position) {
            runs.push_back({length, static_cast<std::size_t>(position % 8), position});
        }
    }
    std::mt19937_64 random(7);
    for (int round = 0; round < 2000; ++round) {
        // Odd rounds stay below 1000, and even rounds draw from nearly the whole 64-bit range.
        const std::uint64_t position = random() % (round % 2 ? 1000 : ~std::uint64_t{0});
        runs.push_back({static_cast<std::size_t>(random() % 400),
                        static_cast<std::size_t>(random() % 8), position});
    }
    const KeyBytes key = deriveKeyBytes("block-wise");
    for (const Run& run : runs) {
        // A run starts at byte 7 at the latest, so at least 9 bytes follow it. Comparing whole
        // buffers below then shows any write outside the run.
        std::vector<std::uint8_t> original(run.length + 16);
        for (std::uint8_t& byte : original) {
            byte = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> expected = original;
        for (std::size_t i = 0; i < run.length; ++i) {
            expected[run.start + i] ^= key[(run.position + i) % KeyLength];
        }
        std::vector<std::uint8_t> bytes = original;
        applyKey({bytes.data() + run.start, run.length}, key, run.position);
        ASSERT_EQ(bytes, expected) << "length " << run.length << " position " << run.position;
        // The exclusive or undoes itself only with the same key and the same position.
        applyKey({bytes.data() + run.start, run.length}, key, run.position);
        ASSERT_EQ(bytes, original);
    }
}

// --- Unpacking -------------------------------------------------------------------------------

std::string unpacked(const std::string& block) {
    const auto head = archive::readPackedHead(bytesOf(block));
    if (!head) {
        return "<no head>";
    }
    std::vector<std::uint8_t> blockBytes = bytesOf(block);
    std::vector<std::uint8_t> out(head->unpackedSize);
    if (!archive::unpackBlock(blockBytes, out)) {
        return "<malformed>";
    }
    return {out.begin(), out.end()};
}

// Builds a string from byte values, zeros included, which a plain literal turned into std::string
// would be cut at.
std::string text(std::initializer_list<int> bytes) {
    std::string out;
    for (const int byte : bytes) {
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

using archive_test::reference;

TEST(UnpackBlock, DecodesEveryTokenKind) {
    using archive_test::packedBlock;
    std::string threeHundred;
    for (int i = 0; i < 300; ++i) {
        threeHundred.push_back(static_cast<char>('A' + i % 26));
    }
    struct Case {
        const char* what;
        std::string block;
        std::string expected;
    };
    // After the escape comes a code byte: its low two bits choose a distance of 1, 2 or 3 bytes,
    // bit 2 says that a length byte follows, and the upper five bits hold the length less 4.
    // Distances are stored less 1, low byte first, so 0x2B 0x01 is 299 and reaches back 300. A
    // code equal to or above the escape is written one higher, because the escape twice means a
    // literal. In the length byte case 1 + 2 * 32 + 4 gives 69 copies.
    const Case cases[] = {
        {"literals and escaped literals", packedBlock(4, 0x10, text({1, 0x10, 0x10, 2, 3})),
         text({1, 0x10, 2, 3})},
        {"length 4, distance 1", packedBlock(5, 0xF0, "a" + text({0xF0, 0x00, 0x00})), "aaaaa"},
        {"length 10, distance 3", packedBlock(13, 0xF0, "abc" + text({0xF0, 6 << 3, 2})),
         "abcabcabcabca"},
        {"code byte escape + 1 is the code escape", packedBlock(7, 0x08, "xy" + text({8, 9, 1})),
         "xyxyxyx"},
        {"code byte above escape is one less",
         packedBlock(6, 0x00, "p" + text({0, 1 + (1 << 3), 0})), "pppppp"},
        {"length byte", packedBlock(70, 0xF0, "z" + text({0xF0, (1 << 3) | 4, 2, 0})),
         std::string(70, 'z')},
        {"two-byte distance", packedBlock(304, 0xF0, threeHundred + text({0xF0, 1, 0x2B, 0x01})),
         threeHundred + "ABCD"},
        {"three-byte distance", packedBlock(9, 0xF0, "hello" + text({0xF0, 2, 4, 0, 0})),
         "hellohell"},
        {"empty body", packedBlock(0, 0xF0, ""), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unpacked(c.block), c.expected) << c.what;
    }
}

TEST(UnpackBlock, ThreeByteDistanceReachesBack16777216Bytes) {
    // "WXYZ", filled with copies of its last byte to exactly `before` bytes, then a
    // reference of length 4 with the distance field 0xFFFFFF.
    const auto build = [](std::size_t before) {
        std::string body = "WXYZ";
        std::size_t written = 4;
        while (written < before) {
            const std::size_t length = std::min<std::size_t>(8195, before - written);
            // A reference copies at least 4 bytes, so a rest of 1 to 3 has to be written as
            // literals.
            if (length < 4) {
                body.append(before - written, 'Z');
                written = before;
                break;
            }
            body += reference(0xF0, length, 1);
            written += length;
        }
        // The field 0xFFFFFF means a distance of 16,777,216. With exactly that many bytes written
        // it reaches the very first one and copies "WXYZ"; with one byte fewer it points before
        // the start, and the block must be refused.
        body += text({0xF0, 2, 0xFF, 0xFF, 0xFF});
        return archive_test::packedBlock(before + 4, 0xF0, body);
    };
    const std::string reached = unpacked(build(16777216));
    ASSERT_EQ(reached.size(), 16777220u);
    EXPECT_EQ(reached.substr(16777216), "WXYZ");
    EXPECT_EQ(unpacked(build(16777215)), "<malformed>");
}

TEST(UnpackBlock, OverlappingCopiesEqualTheByteByByteCopy) {
    std::mt19937 random(3);
    for (std::size_t distance = 1; distance <= 24; ++distance) {
        // The step grows with the length, from 1 below 16 to 13 near 200, so the short lengths are
        // all tried and the long ones are sampled. The prefix of 24 bytes covers the largest
        // distance.
        for (std::size_t length = 4; length <= 200; length += 1 + length / 16) {
            std::string prefix;
            for (int i = 0; i < 24; ++i) {
                prefix.push_back(static_cast<char>('a' + random() % 26));
            }
            std::string expected = prefix;
            for (std::size_t i = 0; i < length; ++i) {
                // Reads from the string while it grows, which is the rule for overlapping copies:
                // "ab" with distance 2 and length 5 goes on as "ababa".
                expected.push_back(expected[expected.size() - distance]);
            }
            const std::string body = prefix + reference(0xF0, length, distance);
            ASSERT_EQ(unpacked(archive_test::packedBlock(expected.size(), 0xF0, body)), expected)
                << "length " << length << " distance " << distance;
        }
    }
}

TEST(UnpackBlock, RejectsMalformedBlocksWithoutTouchingOutsideTheBuffers) {
    using archive_test::packedBlock;
    struct Case {
        const char* what;
        std::string block;
        std::size_t outSize;
    };
    std::string totalTooLarge = packedBlock(1, 0xF0, "a");
    // Byte 4 is the low byte of the packed total. The head takes 9 bytes and the body 1, so the
    // right value is 10: 11 reaches past the block and 8 ends inside the head.
    totalTooLarge[4] = 11;
    std::string totalTooSmall = packedBlock(1, 0xF0, "a");
    totalTooSmall[4] = 8;
    // Each block breaks one rule. A width of 3 has no meaning, a distance of 3 after two bytes
    // points before the start, and one literal with a copy of 5 would make 6 bytes where 5 are
    // allowed. Ending early is refused as well: four literals do not fill an output of 5.
    const Case cases[] = {
        {"shorter than a head", packedBlock(0, 0xF0, "").substr(0, 8), 0},
        {"packedTotal past the block", totalTooLarge, 1},
        {"packedTotal inside the head", totalTooSmall, 1},
        {"output of another size", packedBlock(2, 0xF0, "ab"), 3},
        {"escape at the end of the body", packedBlock(2, 0xF0, "a" + text({0xF0})), 2},
        {"distance field cut", packedBlock(6, 0xF0, "ab" + text({0xF0, 1, 0})), 6},
        {"length byte cut", packedBlock(40, 0xF0, "a" + text({0xF0, 4})), 40},
        {"distance width 3", packedBlock(5, 0xF0, "a" + text({0xF0, 3, 0, 0, 0, 0})), 5},
        {"distance before the start", packedBlock(6, 0xF0, "ab" + text({0xF0, 0, 2})), 6},
        {"literal past the output", packedBlock(2, 0xF0, "abc"), 2},
        {"escaped literal past the output", packedBlock(1, 0xF0, "a" + text({0xF0, 0xF0})), 1},
        {"reference past the output", packedBlock(5, 0xF0, "a" + text({0xF0, 1 << 3, 0})), 5},
        {"too few bytes written", packedBlock(5, 0xF0, "abcd"), 5},
    };
    for (const Case& c : cases) {
        // The block in a buffer of its own size, the output between guard bytes.
        std::vector<std::uint8_t> block = bytesOf(c.block);
        std::vector<std::uint8_t> out(c.outSize + 16, 0xEE);
        EXPECT_FALSE(archive::unpackBlock(block, {out.data() + 8, c.outSize})) << c.what;
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(out[i], 0xEE) << c.what;
            EXPECT_EQ(out[out.size() - 1 - i], 0xEE) << c.what;
        }
    }
    // A wrong total must be caught from the head alone, before a caller allocates the output.
    EXPECT_FALSE(archive::readPackedHead(bytesOf(totalTooLarge)));
    EXPECT_FALSE(archive::readPackedHead(bytesOf(totalTooSmall)));
}

} // namespace
