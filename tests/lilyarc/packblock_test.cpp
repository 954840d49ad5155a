// The packed-block encoder against the reader's unpacking.
#include "pack.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using lilyarc_test::Bytes;

struct BlockCase {
    std::string name;
    Bytes content;
    std::size_t largestBlock; // the block must not be larger
};

Bytes repeated(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

Bytes concatenated(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Every byte value except rare, in phrases that repeat at many lengths and distances, with
// rare itself twice: rare becomes the escape byte and the references take many code values
// on both sides of it.
Bytes phrasesAround(std::uint8_t rare) {
    std::mt19937 generator(rare);
    std::vector<Bytes> phrases(64);
    for (Bytes& phrase : phrases) {
        phrase.resize(3 + generator() % 80);
        for (std::uint8_t& byte : phrase) {
            do {
                byte = static_cast<std::uint8_t>(generator());
            } while (byte == rare);
        }
    }
    Bytes content{rare};
    for (int i = 0; i < 3000; ++i) {
        const Bytes& phrase = phrases[generator() % phrases.size()];
        content.insert(content.end(), phrase.begin(), phrase.end());
    }
    content.push_back(rare);
    return content;
}

// 4096 random bytes, then gap other random bytes, then the first 4096 again.
Bytes nearAndFar(std::size_t gap) {
    const Bytes repeat = lilyarc_test::randomBytes(4096, 7);
    return concatenated({repeat, lilyarc_test::randomBytes(gap, 8), repeat});
}

std::vector<BlockCase> blockCases() {
    const Bytes far = lilyarc_test::randomBytes(4096, 7);
    Bytes everyValue;
    for (int round = 0; round < 16; ++round) {
        for (int value = 0; value < 256; ++value) {
            everyValue.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return {
        {"empty", {}, 9},
        {"one byte", {0x41}, 10},
        {"all equal: overlapping references", repeated(0x61, 5000), 24},
        {"runs longer than the longest reference", repeated(0x00, 3 * 8195 + 17), 40},
        {"every byte value present", everyValue, 330},
        {"escape byte 0x00", phrasesAround(0x00), 60000},
        {"escape byte 0x7f", phrasesAround(0x7f), 60000},
        {"escape byte 0xfe", phrasesAround(0xfe), 60000},
        {"escape byte 0xff", phrasesAround(0xff), 60000},
        {"random", lilyarc_test::randomBytes(100000, 1), 100000 + 100000 / 128 + 9},
        {"text", lilyarc_test::wordBytes(200000, 2), 200000 / 2},
        // Two- and three-byte distances: the repeat saves nearly all of its 4096 bytes.
        {"repeat 60000 bytes back", nearAndFar(56000), 64192 - 4096 + 64192 / 256 + 16},
        {"repeat 300000 bytes back", nearAndFar(296000), 304192 - 4096 + 304192 / 256 + 16},
        // The farthest distance there is, with the distance field 0xFFFFFF; without that
        // reference the block would be 4096 bytes larger.
        {"repeat exactly 16 MiB back",
         concatenated({far, repeated(0x20, (std::size_t{1} << 24) - far.size()), far}), 13000},
    };
}

TEST(PackBlock, UnpacksToTheContentAndShrinksWhatRepeatsAtEveryLevel) {
    for (const BlockCase& testCase : blockCases()) {
        for (const lilyarc::PackLevel level : lilyarc::PackLevels) {
            SCOPED_TRACE(testCase.name + ", level " + std::string(lilyarc::nameOf(level)));
            const auto block = lilyarc::packBlock(testCase.content, level);
            ASSERT_TRUE(block.has_value());
            EXPECT_LE(block->size(), testCase.largestBlock);

            const auto head = archive::readPackedHead(*block);
            ASSERT_TRUE(head.has_value());
            EXPECT_EQ(head->unpackedSize, testCase.content.size());
            EXPECT_EQ(head->packedTotal, block->size());

            Bytes unpacked(testCase.content.size(), 0xCD);
            EXPECT_TRUE(archive::unpackBlock(*block, unpacked));
            EXPECT_TRUE(unpacked == testCase.content);
        }
    }
}

// The size of the smallest body for content, from every match at every position: for each
// length the nearest distance, whose field is the narrowest.
std::size_t cheapestBodySize(const Bytes& content, std::uint8_t escape) {
    const std::size_t size = content.size();
    std::vector<std::size_t> cheapest(size + 1, SIZE_MAX);
    cheapest[0] = 0;
    for (std::size_t at = 0; at < size; ++at) {
        const std::size_t literal = content[at] == escape ? 2 : 1;
        cheapest[at + 1] = std::min(cheapest[at + 1], cheapest[at] + literal);
        // Nearest first: a length already reached keeps its nearer distance.
        std::size_t reached = 3;
        for (std::size_t from = at; from-- > 0;) {
            std::size_t length = 0;
            while (at + length < size && length < 8195 &&
                   content[from + length] == content[at + length]) {
                ++length;
            }
            const std::size_t distance = at - from;
            const std::size_t width = distance <= 0x100 ? 1 : distance <= 0x10000 ? 2 : 3;
            for (; reached < length; ++reached) {
                const std::size_t matched = reached + 1;
                const std::size_t reference = 2 + (matched >= 36 ? 1 : 0) + width;
                cheapest[at + matched] = std::min(cheapest[at + matched], cheapest[at] + reference);
            }
        }
    }
    return cheapest[size];
}

TEST(PackBlock, BestLevelWritesTheCheapestParse) {
    for (const std::uint8_t seed : {std::uint8_t{0x00}, std::uint8_t{0x7f}}) {
        Bytes content = phrasesAround(seed);
        content.resize(3000);
        const auto block = lilyarc::packBlock(content, lilyarc::PackLevel::Best);
        ASSERT_TRUE(block.has_value());
        const std::uint8_t escape = archive::readPackedHead(*block)->escapeByte;
        EXPECT_EQ(block->size(), archive::PackedHeadSize + cheapestBodySize(content, escape));
    }
}

// A byte value that content does not hold, as the escape byte: every literal then costs one
// byte.
std::uint8_t absentByte(const Bytes& content) {
    std::uint8_t value = 0;
    while (std::find(content.begin(), content.end(), value) != content.end()) {
        ++value;
    }
    return value;
}

// A repeat of four bytes 300 bytes back takes four bytes as a reference, as many as the
// literals; one of five saves a byte. Of two parses as small, the cheapest parse takes the
// one with fewer references, which unpacks faster.
TEST(PackBlock, CheapestParseLeavesOutReferencesThatSaveNothing) {
    for (const std::size_t repeatLength : {4u, 5u}) {
        const Bytes repeat = lilyarc_test::randomBytes(repeatLength, 3);
        const Bytes content =
            concatenated({repeat, lilyarc_test::randomBytes(300 - repeatLength, 4), repeat});
        for (const lilyarc::PackLevel level :
             {lilyarc::PackLevel::Default, lilyarc::PackLevel::Best}) {
            SCOPED_TRACE(std::to_string(repeatLength) + " bytes, level " +
                         std::string(lilyarc::nameOf(level)));
            std::size_t references = 0;
            lilyarc::parseContent(content, absentByte(content), level,
                                  [&](std::span<const lilyarc::Token> tokens) {
                                      for (const lilyarc::Token& token : tokens) {
                                          references += token.distance != 0 ? 1 : 0;
                                      }
                                  });
            EXPECT_EQ(references, repeatLength == 4 ? 0u : 1u);
        }
    }
}

TEST(PackBlock, EscapesTheRarestByte) {
    const Bytes content = phrasesAround(0x7f);
    for (const lilyarc::PackLevel level : lilyarc::PackLevels) {
        const auto block = lilyarc::packBlock(content, level);
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(archive::readPackedHead(*block)->escapeByte, 0x7f);
    }
}

} // namespace
