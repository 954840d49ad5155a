// Archives written by an earlier build must stay readable: the key bytes and small archives
// of every version, committed as they were packed, are read back here field by field. A
// change to a key constant or to the layout that the packer and the reader share fails
// here, where a round trip through both would not notice.
#include "archive/archive.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

using archive::KeyBytes;

const std::string GameKey = "kaeru-to-masu/lilyhop-1.0.0.8";

TEST(KeyBytes, KnownAnswers) {
    struct Case {
        std::optional<std::string_view> key;
        KeyBytes expected;
    };
    const Case cases[] = {
        {std::nullopt, {0x58, 0x3D, 0xFD, 0x7A, 0x73, 0x0B, 0x02, 0x85, 0xD3, 0x13, 0x9E, 0xB9}},
        {GameKey, {0x94, 0x0B, 0x3F, 0x27, 0xD6, 0x5A, 0xD1, 0x09, 0x96, 0xBF, 0x85, 0xF4}},
        {"abcde", {0x9E, 0x13, 0x39, 0x46, 0xF6, 0xD3, 0xC7, 0xC9, 0x32, 0x3F, 0x85, 0xE5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(archive::deriveKeyBytes(c.key), c.expected) << c.key.value_or("(no key)");
    }
    KeyBytes fallback;
    fallback.fill(0x5B);
    EXPECT_EQ(archive::fallbackKeyBytes(), fallback);
}

// The folder the archives were packed from, with the game's key: river.txt (packed where
// the version packs), and 池/表の葉.txt, whose name in code page 932 has a trail byte of
// 0x5C (a backslash) and one of 0x74 (a lower-case t, which upper-casing leaves alone).
constexpr std::uint64_t Written = 134406000005000000; // 2026-12-01 12:00:00.5 UTC
const std::string River =
    "The river flows down, the river flows down, the river flows down to the lily pads.\n";
const std::string Pond = "\x92\x72";                     // 池
const std::string Leaf = "\x95\x5C\x82\xCC\x97\x74.txt"; // 表の葉.txt
const std::string LeafUpper = "\x95\x5C\x82\xCC\x97\x74.TXT";

TEST(GoldenArchives, EveryVersionReadsBackMemberByMember) {
    for (std::uint16_t version = 0; version <= archive::NewestVersion; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string path =
            std::string(GOLDEN_ARCHIVES) + "/version" + std::to_string(version) + ".data";
        const archive::ArchivePtr opened = archive::loadArchiveTables(path, GameKey);
        ASSERT_TRUE(opened);
        EXPECT_EQ(archive::archiveKey(*opened), archive::deriveKeyBytes(GameKey));
        EXPECT_EQ(archive::archiveVersion(*opened), version);
        EXPECT_EQ(archive::archiveCodePage(*opened), 932u);

        const std::vector<archive::ListedEntry> listed = archive::listEntries(*opened);
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[0].path, "river.txt");
        EXPECT_EQ(listed[1].path, Pond);
        EXPECT_TRUE(listed[1].entry.isDirectory());
        EXPECT_EQ(listed[2].path, Pond + "/" + Leaf);

        struct Member {
            std::string path;
            std::string content;
            bool packed;
        };
        const Member members[] = {
            {"RIVER.TXT", River, archive::versionHasPacking(version)},
            {Pond + "\\" + LeafUpper, "kaeru on a leaf", false},
        };
        for (const Member& member : members) {
            const std::optional<archive::FileEntry> entry =
                archive::findFileEntry(*opened, member.path);
            ASSERT_TRUE(entry) << member.path;
            EXPECT_EQ(entry->dataSize, member.content.size());
            EXPECT_EQ(!archive::isStored(*entry, version), member.packed);
            EXPECT_EQ(entry->lastWriteTime, Written);
            EXPECT_EQ(archive_test::asText(archive::readMember(*opened, *entry)), member.content);
        }
    }
}

} // namespace
