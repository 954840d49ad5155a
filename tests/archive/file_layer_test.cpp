// The archive-aware file layer: archive candidates, members, loose files and the open-file
// operations.
#include "archive/archive.h"
#include "archive_writer.h"
#include "test_files.h"
#include "without_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

namespace {

using namespace archive_test;
using archive::File;
using archive::Whence;

std::string contentOf(std::string_view path) {
    const std::unique_ptr<File> file = archive::openFile(path);
    return file ? readAll(*file) : "<none>";
}

// Files are written below temp but mostly opened by relative paths such as "image/title.png", so
// the tests rely on temp being the current folder while they run.
class FileLayer : public InTempDirectory {
  protected:
    // The key bytes used for packing must match those the file layer derives from its own key, or
    // the archive does not open. Tests that change the layer's key therefore pass their own bytes
    // here.
    void writeArchive(const std::string& path, const std::vector<Node>& root,
                      const Layout& layout = {},
                      const archive::KeyBytes& key = archive::deriveKeyBytes("secret")) {
        writeFile(temp / path, buildImage(root, layout).keyed(key));
    }
    void writeLoose(const std::string& path, const std::string& content) {
        writeFile(temp / path, content);
    }
    // Zeroes an archive's header on disk: it can no longer be opened, but its members'
    // bytes stay where they were.
    void spoilHeader(const std::string& path) {
        // Opening for both reading and writing keeps the existing content. With std::ios::out
        // alone the file would be cut to nothing, and the members' bytes would go with the header.
        std::fstream file(temp / path, std::ios::in | std::ios::out | std::ios::binary);
        file.write(std::string(24, '\0').data(), 24);
        ASSERT_TRUE(file.good());
    }
};

TEST_F(FileLayer, ArchiveStandsInForItsDirectoryAndLooseFilesFillTheGaps) {
    writeArchive("image.data", {file("TITLE.PNG", "from archive")});
    writeLoose("image/title.png", "loose title");
    writeLoose("image/cursor.png", "loose cursor");
    // Letter case, backslashes, "." and ".." elements, doubled separators and a full path must all
    // lead to the same member, which wins over the loose file of the same name.
    for (const std::string& path : std::vector<std::string>{
             "image/title.png", "IMAGE/TITLE.PNG", "image\\title.png",
             "./image/../image/./title.png", "image//title.png", temp / "image/title.png"}) {
        EXPECT_EQ(contentOf(path), "from archive") << path;
    }
    // An empty element before the archive's directory ends the walk.
    EXPECT_EQ(contentOf(temp.path.string() + "//image/title.png"), "loose title");
    // CURSOR.PNG is not in image.data, so the lookup falls through to the loose file on disk.
    EXPECT_EQ(contentOf("image/cursor.png"), "loose cursor");
    EXPECT_EQ(contentOf("image/none.png"), "<none>");
}

TEST_F(FileLayer, TheFileNameIsNeverACandidate) {
    // A member with an empty name would match the empty member path after the file name.
    writeArchive("TITLE.PNG.data", {file("", "wrong")});
    writeLoose("title.png", "loose");
    EXPECT_EQ(contentOf("title.png"), "loose");
}

TEST_F(FileLayer, ShorterPrefixesComeFirstAndAFoundArchiveEndsTheWalk) {
    writeArchive("game/image.data", {file("TITLE.PNG", "inner")});
    writeLoose("game/image/title.png", "loose");
    // The path has two candidates, game.data and then game/image.data. With both on disk the
    // shorter one is tried first, and the rest of the path, IMAGE/TITLE.PNG, is looked up inside
    // it.
    writeArchive("game.data", {dir("IMAGE", {file("TITLE.PNG", "outer")})});
    EXPECT_EQ(contentOf("game/image/title.png"), "outer");

    // Without this call the game.data already in memory would go on answering, and the rewritten
    // file would not be read.
    archive::closeUnusedArchives();
    // This game.data opens but has no IMAGE/TITLE.PNG. The walk stops at the first archive that
    // opens, so game/image.data is not tried and the loose file answers instead of "inner".
    writeArchive("game.data", {file("OTHER", "other")});
    EXPECT_EQ(contentOf("game/image/title.png"), "loose");

    archive::closeUnusedArchives();
    // A file that has the right name but is no archive does not end the walk, which goes on to
    // game/image.data.
    writeLoose("game.data", "not an archive at all");
    EXPECT_EQ(contentOf("game/image/title.png"), "inner");
}

TEST_F(FileLayer, TheLastArchiveIsUsedAgainUntilItIsClosed) {
    writeArchive("game/image.data", {file("TITLE.PNG", "inner")});
    EXPECT_EQ(contentOf("game/image/title.png"), "inner");
    // A shorter candidate that appears later is not looked at while the last archive is
    // remembered.
    writeArchive("game.data", {dir("IMAGE", {file("TITLE.PNG", "outer")})});
    EXPECT_EQ(contentOf("game/image/title.png"), "inner");
    // Closing also forgets which archive was used last, so the next lookup walks from the shortest
    // candidate again and finds game.data.
    archive::closeUnusedArchives();
    EXPECT_EQ(contentOf("game/image/title.png"), "outer");
}

TEST_F(FileLayer, TheLastArchiveServesOnlyPathsBelowItsOwnFolder) {
    writeArchive("image.data", {file("TITLE.PNG", "from archive")});
    writeLoose("imagex/title.png", "sibling");
    writeLoose("image.png", "beside");
    EXPECT_EQ(contentOf("image/title.png"), "from archive");
    // IMAGEX starts as IMAGE does, and cut after IMAGE plus one character it would read
    // TITLE.PNG from image.data.
    EXPECT_EQ(contentOf("imagex/title.png"), "sibling");
    // Here IMAGE is followed by a dot and not by a separator, so the path names a file beside the
    // archive's folder and not one below it.
    EXPECT_EQ(contentOf("image.png"), "beside");
    EXPECT_EQ(contentOf("image/title.png"), "from archive");
}

TEST_F(FileLayer, CandidatesAreFoundOnDiskWithoutRegardToCase) {
    // Neither path below is spelt as the folder and the archive are on disk. Where the file system
    // minds case, the names can only be found by listing folders and comparing without case.
    writeArchive("Assets/Image.DATA", {file("TITLE.PNG", "found")});
    EXPECT_EQ(contentOf("assets/image/title.png"), "found");
    EXPECT_EQ(contentOf("ASSETS/IMAGE/TITLE.PNG"), "found");
}

// A game folder named in Japanese, opened from inside it and by its full path written with
// either separator: from the root "/" here, from the drive (C:\...) on Windows.
TEST_F(FileLayer, AFolderNamedInJapaneseOpensByAnyFormOfItsPath) {
    // The u8 literal fixes the name as UTF-8 whatever the narrow encoding of the platform is.
    const std::filesystem::path game = temp.path / std::filesystem::path(u8"池の ゲーム");
    writeFile(game / "image.data", buildImage({file("TITLE.PNG", "from archive")}, {})
                                       .keyed(archive::deriveKeyBytes("secret")));
    writeFile(game / "image" / "cursor.png", std::string("loose cursor"));
    // In C++20 u8string holds char8_t, which does not convert to std::string, so the bytes are
    // copied over one by one. The file layer takes its paths as UTF-8 in plain char.
    const std::u8string utf8 = std::filesystem::absolute(game).u8string();
    std::string full(utf8.begin(), utf8.end());
    std::string backslashed = full;
    // Replacing single bytes cannot damage the Japanese name: in UTF-8 every byte of a multi-byte
    // character is 0x80 or above, so none of them equals a slash or a backslash.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    std::string slashed = full;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');

    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"池の ゲーム/image/title.png", "from archive"},
        {slashed + "/image/title.png", "from archive"},
        {backslashed + "\\IMAGE\\TITLE.PNG", "from archive"},
        {backslashed + "/image\\title.png", "from archive"},
        {backslashed + "\\image\\cursor.png", "loose cursor"},
    };
    for (const Case& c : cases) {
        // Each form of the path has to find the archive by its own walk. An archive remembered
        // from the case before could answer without one.
        archive::closeUnusedArchives();
        EXPECT_EQ(contentOf(c.path), c.expected) << c.path;
    }
    // The current folder's own path holds the Japanese name.
    const CurrentDirectory inGame(game);
    archive::closeUnusedArchives();
    EXPECT_EQ(contentOf("image/title.png"), "from archive");
    EXPECT_EQ(contentOf("image/cursor.png"), "loose cursor");
}

// Many home folders on shared machines may be entered but not listed by others (mode 711).
TEST_F(FileLayer, CandidatesAreFoundBelowAFolderThatCannotBeListed) {
    const std::filesystem::path locked = temp.path / "locked";
    const std::filesystem::path game = locked / "game";
    writeArchive("locked/game/image.data", {file("TITLE.PNG", "picture")});
    writeArchive("locked/game/Sound.DATA", {file("JUMP.MP3", "sound")});
    writeLoose("locked/game/image/cursor.png", "loose cursor");
    using std::filesystem::perms;
    // Group and others get the right to enter each folder and to read each file on the way, so the
    // check also holds for a user who is not the owner. Only locked withholds listing from
    // everyone, its owner too: it keeps just the execute bits.
    for (const auto& [path, mode] :
         {std::pair{temp.path, perms::owner_all | perms::group_exec | perms::others_exec},
          {game, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                     perms::others_exec},
          {game / "image.data", perms::owner_read | perms::group_read | perms::others_read},
          {game / "Sound.DATA", perms::owner_read | perms::group_read | perms::others_read},
          {game / "image", perms::owner_all | perms::group_read | perms::group_exec |
                               perms::others_read | perms::others_exec},
          {game / "image/cursor.png", perms::owner_read | perms::group_read | perms::others_read},
          {locked, perms::owner_exec | perms::group_exec | perms::others_exec}}) {
        std::filesystem::permissions(path, mode);
    }
    // Gives the owner full rights again however the test ends, since a folder that cannot be
    // listed could not be emptied when the temporary folder is removed. It is declared before
    // inGame, so it is destroyed after the current folder has been left.
    struct Unlock {
        std::filesystem::path locked;
        ~Unlock() { std::filesystem::permissions(locked, perms::owner_all); }
    } unlock{locked};
    const CurrentDirectory inGame(game);

    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"image/title.png", "picture"}, // spelt as on disk: no listing needed
        {"sound/jump.mp3", "sound"},    // the game's folder is listed to find Sound.DATA
        {"image/cursor.png", "loose cursor"},
        {(game / "image/title.png").string(), "picture"},
    };
    for (const Case& c : cases) {
        archive::closeUnusedArchives();
        // Root may list a folder whatever its mode says, so a run as root would pass without
        // testing anything. The check is therefore made with that privilege out of play.
        EXPECT_TRUE(holdsWithoutRootsOverride([&] {
            const std::string content = contentOf(c.path);
            if (content != c.expected) {
                // The check hands back only a bool, so the content that was read is printed here,
                // where it is still known.
                std::fprintf(stderr, "%s read \"%s\"\n", c.path.c_str(), content.c_str());
            }
            return content == c.expected;
        })) << c.path;
    }
}

TEST_F(FileLayer, ArchivesAreReadOnceAndKeptOpenUntilUnused) {
    writeArchive("image.data", {file("TITLE.PNG", "picture"), file("CURSOR.PNG", "cursor")});
    writeArchive("sound.data", {file("JUMP.MP3", "sound")});
    EXPECT_EQ(contentOf("image/title.png"), "picture");
    EXPECT_EQ(contentOf("sound/jump.mp3"), "sound");
    // The tables stay in memory: spoiled headers on disk go unnoticed.
    spoilHeader("image.data");
    spoilHeader("sound.data");
    EXPECT_EQ(contentOf("image/title.png"), "picture");
    EXPECT_EQ(contentOf("sound/jump.mp3"), "sound");
    // CURSOR.PNG is read for the first time after the header was zeroed: its entry comes from the
    // tables in memory, its bytes from the untouched part of the file.
    EXPECT_EQ(contentOf("image/cursor.png"), "cursor");

    // An archive with an open member survives closeUnusedArchives; the other does not.
    const std::unique_ptr<File> open = archive::openFile("image/title.png");
    ASSERT_TRUE(open);
    archive::closeUnusedArchives();
    EXPECT_EQ(contentOf("image/cursor.png"), "cursor");
    // sound.data had no open member and was closed, so it has to be opened from disk again. Its
    // zeroed header makes that fail, and there is no loose file to fall back on.
    EXPECT_EQ(contentOf("sound/jump.mp3"), "<none>");
    EXPECT_EQ(readAll(*open), "picture");
}

TEST_F(FileLayer, FailedCandidatesAreNotRemembered) {
    writeLoose("image/title.png", "loose");
    EXPECT_EQ(contentOf("image/title.png"), "loose");
    // closeUnusedArchives is left out on purpose: the failed search for image.data must not have
    // left anything behind that hides the archive once it exists.
    writeArchive("image.data", {file("TITLE.PNG", "archive")});
    EXPECT_EQ(contentOf("image/title.png"), "archive");
}

TEST_F(FileLayer, ReadSeekTellAndEndOfFileAgreeForEveryKindOfFile) {
    const std::string content = "0123456789";
    writeArchive("image.data", {file("STORED", content),
                                packedFile("PACKED", content, literalBlock(content, '5'))});
    writeLoose("loose", content);
    for (const std::string path : {"image/stored", "image/packed", "loose"}) {
        SCOPED_TRACE(path);
        const std::unique_ptr<File> file = archive::openFile(path);
        ASSERT_TRUE(file);
        char buffer[32] = {};
        EXPECT_EQ(file->size(), 10);
        EXPECT_EQ(file->read(buffer, 1, 4), 4u);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        EXPECT_EQ(file->tell(), 4);
        // A short read that still gets bytes does not set the end, unlike fread in C. 100 bytes
        // are asked for and 6 are left, and only the next read, which gets none, turns atEnd true.
        EXPECT_EQ(file->read(buffer, 1, 100), 6u);
        EXPECT_EQ(std::string(buffer, 6), "456789");
        EXPECT_FALSE(file->atEnd()) << "end-of-file right after the last byte";
        EXPECT_EQ(file->read(buffer, 0, 5), 0u);
        EXPECT_FALSE(file->atEnd()) << "an element size of 0 reads nothing";
        EXPECT_EQ(file->read(buffer, 1, 1), 0u);
        EXPECT_TRUE(file->atEnd());
        EXPECT_EQ(file->read(buffer, 1, 1), 0u);
        EXPECT_TRUE(file->atEnd());

        // A seek returns the new position, here 10 - 3 = 7, and clears the end-of-file state.
        EXPECT_EQ(file->seek(-3, Whence::End), 7);
        EXPECT_FALSE(file->atEnd());
        EXPECT_EQ(file->read(buffer, 1, 10), 3u);
        EXPECT_EQ(std::string(buffer, 3), "789");
        // Positions are held between 0 and the size of 10: -5 gives 0 and 0 + 100 gives 10. From
        // 6, adding INT64_MAX would overflow a signed 64-bit sum, and the result must still be 10.
        EXPECT_EQ(file->seek(-5, Whence::Start), 0);
        EXPECT_EQ(file->seek(100, Whence::Current), 10);
        EXPECT_EQ(file->seek(-4, Whence::Current), 6);
        EXPECT_EQ(file->seek(INT64_MAX, Whence::Current), 10);
        EXPECT_EQ(file->seek(INT64_MIN, Whence::End), 0);

        // Elements: whole elements only, the bytes of a part element are still consumed.
        EXPECT_EQ(file->read(buffer, 4, 3), 2u);
        EXPECT_EQ(file->tell(), 10);
        EXPECT_EQ(file->seek(1, Whence::Start), 1);
        EXPECT_EQ(file->read(buffer, 3, 2), 2u);
        EXPECT_EQ(std::string(buffer, 6), "123456");
        // The position is 7, with 3 bytes left. The product 2 * SIZE_MAX does not fit in size_t,
        // so the request has to be limited without trusting that product. One whole element is
        // counted and the odd byte is consumed.
        EXPECT_EQ(file->read(buffer, 2, SIZE_MAX), 1u);
        EXPECT_EQ(file->tell(), 10);
    }
}

TEST_F(FileLayer, AFileCutShortWhileOpenReachesItsEnd) {
    writeArchive("image.data", {file("STORED", "0123456789")});
    writeLoose("loose", "0123456789");
    // Pairs the path to open with the file on disk that holds its bytes; for the member that is
    // the whole archive.
    for (const auto& [path, onDisk] :
         {std::pair{"image/stored", "image.data"}, {"loose", "loose"}}) {
        SCOPED_TRACE(path);
        const std::unique_ptr<File> file = archive::openFile(path);
        ASSERT_TRUE(file);
        char buffer[4];
        ASSERT_EQ(file->read(buffer, 1, 4), 4u);
        EXPECT_EQ(file->read(buffer, 1, 0), 0u);
        EXPECT_FALSE(file->atEnd()) << "no bytes asked for is no end";
        std::filesystem::resize_file(temp / onDisk, 0);
        // Read as a decoder does, until the end; the first read that gets nothing ends it.
        int reads = 0;
        // The cap of 10 keeps the test from running forever if atEnd never turns true.
        while (!file->atEnd() && reads < 10) {
            EXPECT_EQ(file->read(buffer, 1, 4), 0u);
            ++reads;
        }
        EXPECT_EQ(reads, 1);
        // Reads that get nothing leave the position where it was, even though the file on disk is
        // now shorter than that.
        EXPECT_EQ(file->tell(), 4);
    }
}

// The reader allocates a packed member at its unpacked size only when its block could
// unpack to that size. The densest block there is: one literal, then references of the
// longest length, 8195 bytes, one byte back, each 4 bytes long (2,048.75 bytes a byte).
TEST_F(FileLayer, APackedMemberOfTheHighestRatioReads) {
    constexpr std::size_t Size = 1 + 2560 * 8195; // about 20 MB
    constexpr std::uint8_t Escape = 0xFE;
    std::string body(1, '\0');
    for (std::size_t left = Size - 1; left > 0;) {
        const std::size_t length = std::min<std::size_t>(left, 8195);
        // The length is stored less 4, so 8195 becomes 8191, which fills 13 bits: 5 in the code
        // byte above the flag 4 and 8 in the length byte. The bytes are FE FC FF 00, the last one
        // meaning a distance of 1. The code byte stays below the escape, so it needs no shift by
        // one.
        const std::size_t field = length - 4;
        body += {static_cast<char>(Escape), static_cast<char>((field & 31) << 3 | 4),
                 static_cast<char>(field >> 5), '\0'};
        left -= length;
    }
    const std::string block = packedBlock(Size, Escape, body);
    // Makes sure the block is as dense as intended: 20,979,201 bytes from a body of 1 + 2560 * 4 =
    // 10,241 give about 2,048.55. The single literal keeps it just under the limit of 2,048.75.
    ASSERT_GT(static_cast<double>(Size) /
                  static_cast<double>(block.size() - archive::PackedHeadSize),
              2048.5);
    for (const std::uint16_t version : {std::uint16_t{2}, std::uint16_t{6}}) {
        archive::closeUnusedArchives();
        writeArchive("image.data", {packedFile("ZEROS", std::string(Size, '\0'), block)},
                     {version});
        const std::unique_ptr<File> file = archive::openFile("image/zeros");
        ASSERT_TRUE(file) << "version " << version;
        EXPECT_EQ(file->size(), static_cast<std::int64_t>(Size));
        // One byte more than the member holds, filled with 'x': the read must report exactly Size
        // bytes and leave the last character alone.
        std::string content(Size + 1, 'x');
        EXPECT_EQ(file->read(content.data(), 1, content.size()), Size);
        EXPECT_EQ(content, std::string(Size, '\0') + 'x');
    }
}

TEST_F(FileLayer, StoredMembersReadRightAtAnyPositionInEveryVersion) {
    // A fixed seed gives the same content, positions and counts on each run, so a failure can be
    // repeated.
    std::mt19937 random(11);
    std::string content(1000, '\0');
    for (char& byte : content) {
        byte = static_cast<char>(random());
    }
    for (const std::uint16_t version : {std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{4},
                                        std::uint16_t{5}, std::uint16_t{6}}) {
        SCOPED_TRACE("version " + std::to_string(version));
        archive::closeUnusedArchives();
        writeArchive("image.data", {file("A", "x"), file("MEMBER", content)}, {version, 932, 7});
        const std::unique_ptr<File> file = archive::openFile("image/member");
        ASSERT_TRUE(file);
        for (int round = 0; round < 50; ++round) {
            // Some runs reach past the end, such as 80 bytes from position 950. The file then
            // gives 50, and substr cuts the expected text at the same place, so comparing the two
            // also checks the number of bytes read.
            const std::int64_t position = random() % 1000;
            const std::size_t count = random() % 100;
            ASSERT_EQ(file->seek(position, Whence::Start), position);
            std::string buffer(count, '\0');
            const std::size_t got = file->read(buffer.data(), 1, count);
            ASSERT_EQ(buffer.substr(0, got),
                      content.substr(static_cast<std::size_t>(position), count));
        }
    }
}

TEST_F(FileLayer, SettingsChooseTheExtensionAndTheKey) {
    writeArchive("image.arc", {file("A", "default extension")});
    writeArchive("image.data", {file("A", "data extension")});
    writeArchive(std::string(63, 'x') + "/image." + std::string(63, 'e'), {file("A", "long")});
    struct Case {
        const char* extension;
        std::string path;
        std::string expected;
    };
    // The table below keeps bare pointers into these two strings, so they must be named and
    // outlive the loop.
    const std::string longExtension(63, 'e');
    const std::string tooLong(64, 'e');
    const Case cases[] = {
        {"data", "image/a", "data extension"},
        {nullptr, "image/a", "default extension"},
        {"", "image/a", "default extension"},
        {tooLong.c_str(), "image/a", "default extension"},
        {longExtension.c_str(), std::string(63, 'x') + "/image/a", "long"},
    };
    for (const Case& c : cases) {
        archive::closeUnusedArchives();
        // Null, an empty text and an extension of 64 characters all select the default extension,
        // arc, while one of 63 characters is still taken.
        archive::setArchiveExtension(c.extension);
        EXPECT_EQ(contentOf(c.path), c.expected) << (c.extension ? c.extension : "null");
    }

    // The last case left the extension at 63 letters, and the key cases below open sound.data.
    archive::setArchiveExtension("data");
    struct KeyCase {
        const char* key;
        std::optional<std::string_view> packedWith;
        bool opens;
    };
    // An archive opens when both keys derive the same bytes. No key and an empty key are the same,
    // a long key counts only up to its 12th character ("kaeru-to-mas"), and "abc" is repeated four
    // times to fill 12.
    const KeyCase keyCases[] = {
        {nullptr, std::nullopt, true},
        {"", std::nullopt, true},
        {"secret", "other", false},
        {"kaeru-to-masu/lilyhop-1.0.0.8", "kaeru-to-mas", true},
        {"kaeru-to-masu/lilyhop-1.0.0.8", "kaeru-to-masu/lilyhop-1.0.0.8", true},
        {"abc", "abcabcabcabc", true},
    };
    for (const KeyCase& c : keyCases) {
        archive::closeUnusedArchives();
        archive::setArchiveKey(c.key);
        writeArchive("sound.data", {file("A", "keyed")}, {}, archive::deriveKeyBytes(c.packedWith));
        EXPECT_EQ(contentOf("sound/a"), c.opens ? "keyed" : "<none>") << (c.key ? c.key : "null");
    }
}

TEST_F(FileLayer, MemberPathsAreConvertedToTheArchiveCodePage) {
    struct Case {
        std::uint64_t codePage;
        std::string storedName;
        std::string path; // UTF-8
        std::string expected;
        bool directory = false;
    };
    const Case cases[] = {
        {932, "\x83\x5C.PNG", "\xE3\x82\xBD.png", "found"}, // katakana so, second byte 0x5C
        {936, "\xD6\xD0.TXT", "\xE4\xB8\xAD.txt", "found"},
        {949, "\xC7\xD1", "\xED\x95\x9C", "found"},
        {950, "\xA5\x5C", "\xE5\x8A\x9F", "found"},
        {1252, "CAF\xC9", "CAF\xC3\x89", "found"},
        {1252, "X", "\xE4\xB8\xAD", "<none>"}, // no form in the code page
        {1200, encodeAscii("SUB", 1200), "sub", "<none>", true},
        {1201, std::string("\x4E\x2D", 2), "\xE4\xB8\xAD", "found"},
        {32766, encodeAscii("A.TXT", 32766), "a.txt", "found"},
        {32767, encodeAscii("A.TXT", 32767), "a.txt", "found"},
        {65001, "\xC3\xA9.TXT", "\xC3\xA9.txt", "found"},
        {32764, "\xC3\xA9.TXT", "\xC3\xA9.txt", "found"},
    };
    for (const Case& c : cases) {
        archive::closeUnusedArchives();
        writeArchive("image.data",
                     {c.directory ? dir(c.storedName, {}) : file(c.storedName, "found")},
                     {6, c.codePage});
        EXPECT_EQ(contentOf("image/" + c.path), c.expected) << c.codePage << " " << c.path;
    }
    archive::closeUnusedArchives();
    // Looks up a path through a folder, where both names are stored with two bytes for each
    // character.
    writeArchive("image.data",
                 {dir(encodeAscii("Sub", 1200), {file(encodeAscii("a.txt", 1200), "utf-16")})},
                 {6, 1200});
    EXPECT_EQ(contentOf("image/sub/a.txt"), "utf-16");
}

TEST_F(FileLayer, OpensAndClosesFromSeveralThreads) {
    writeArchive("image.data", {file("A", "aaaa"), packedFile("B", "bbbb", literalBlock("bbbb"))});
    writeArchive("sound.data", {file("C", "cccc")});
    std::vector<std::thread> threads;
    // The threads only count their mismatches, and the total is checked once after they have all
    // been joined. The counter is atomic because four threads add to it.
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            const char* paths[] = {"image/a", "image/b", "sound/c"};
            const char* expected[] = {"aaaa", "bbbb", "cccc"};
            for (int i = 0; i < 100; ++i) {
                // The thread number shifts the sequence, so at any one step the threads do not all
                // open the same member.
                const int which = (i + t) % 3;
                wrong += contentOf(paths[which]) != expected[which];
                // Each thread closes unused archives 10 times in its 100 rounds, each at a
                // different step, so closing runs in between the opens and reads of the others.
                if (i % 10 == t) {
                    archive::closeUnusedArchives();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
