// Archive headers of every version, code pages, names and lookups, read from archives the
// tests write byte by byte.
#include "archive/archive.h"
#include "archive_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;
using archive::ArchivePtr;
using archive::KeyBytes;

// Each test builds an image in memory, and `load` writes it to a file and opens that file through
// the library's own loader, so the checks cover the real path from disk. `member` then folds a
// lookup and a read into one string, which lets a single comparison tell the right content, the
// wrong content, a missing entry and an unreadable one apart.
class Container : public ::testing::Test {
  protected:
    // Writes the image keyed with keyBytes and opens it with key.
    ArchivePtr load(const Image& image, const KeyBytes& keyBytes,
                    std::optional<std::string_view> key) {
        // The counter gives each load its own file name, so a test that opens archives in a loop
        // never rewrites a file that an earlier load used.
        const std::string path = temp / ("archive" + std::to_string(count++) + ".data");
        // The bytes that key the image and the key given to the loader are separate arguments, so
        // that a test can let them disagree.
        writeFile(path, image.keyed(keyBytes));
        return archive::loadArchiveTables(path, key);
    }
    // For tests in which the key plays no part: writer and reader both use "secret", the writer as
    // derived bytes, the reader as text that the loader has to derive itself.
    ArchivePtr load(const std::vector<Node>& root, const Layout& layout) {
        return load(buildImage(root, layout), archive::deriveKeyBytes("secret"), "secret");
    }

    // The member's content, or why there is none: a lookup that wrongly returns a
    // directory's entry finds something unreadable, not nothing.
    static std::string member(archive::ArchiveContext& context, std::string_view path) {
        const std::optional<archive::FileEntry> entry = archive::findFileEntry(context, path);
        if (!entry) {
            return "<no entry>";
        }
        const auto content = archive::readMember(context, *entry);
        return content ? std::string(content->begin(), content->end()) : "<unreadable>";
    }

    TempDir temp;
    int count = 0;
};

// Gives 40 bytes that start 00 FE FE 03 FE FE 06. Every third byte is its own index, at most 39,
// so it never equals 0xFE; the other 26 bytes are all 0xFE.
std::string withEscapes() {
    std::string content;
    for (int i = 0; i < 40; ++i) {
        content.push_back(static_cast<char>(i % 3 ? 0xFE : i));
    }
    return content;
}

// Builds the same tree in 14 archives, seven versions with the tables before or after the data,
// and expects the same members from each. Only the code page and the stored state may change with
// the version.
TEST_F(Container, EveryVersionReadsItsFieldsTablesAndMembers) {
    const std::string packed = withEscapes();
    // The stored names mix lower and upper case on purpose: "title.png" is looked up as
    // "TITLE.PNG" below, while the listing must return it as it was written.
    const std::vector<Node> root = {
        file("title.png", "title picture bytes"),
        dir("SUB", {packedFile("DATA.BIN", packed, literalBlock(packed)), file("N.TXT", "n")}),
    };
    for (std::uint16_t version = 0; version <= 6; ++version) {
        for (const bool tablesFirst : {false, true}) {
            // Adds the version and layout to any failure message inside the loop; without it the
            // 14 rounds could not be told apart.
            SCOPED_TRACE("version " + std::to_string(version) +
                         (tablesFirst ? ", tables first" : ", data first"));
            const ArchivePtr context = load(root, {version, 65001, 5, tablesFirst});
            // A null context has to end the test here, because the lines below dereference it.
            ASSERT_TRUE(context);
            EXPECT_EQ(archive::archiveVersion(*context), version);
            // The layout asks for 65001 in every round, but only versions from 4 on report it;
            // earlier ones read as 932. The names are plain ASCII, so the lookups below give the
            // same results under either code page.
            EXPECT_EQ(archive::archiveCodePage(*context), version >= 4 ? 65001u : 932u);
            EXPECT_EQ(archive::archiveKey(*context), archive::deriveKeyBytes("secret"));
            EXPECT_EQ(member(*context, "TITLE.PNG"), "title picture bytes");
            EXPECT_EQ(member(*context, "SUB/DATA.BIN"), packed);
            EXPECT_EQ(member(*context, "SUB/N.TXT"), "n");

            const std::vector<archive::ListedEntry> listed = archive::listEntries(*context);
            // One root file, the directory and its two files make four entries. A directory comes
            // just before its content, and the paths of that content are joined with '/'. The
            // assertion also guards the indexing that follows.
            ASSERT_EQ(listed.size(), 4u);
            EXPECT_EQ(listed[0].path, "title.png");
            EXPECT_EQ(listed[1].path, "SUB");
            EXPECT_EQ(listed[2].path, "SUB/DATA.BIN");
            EXPECT_EQ(listed[3].path, "SUB/N.TXT");
            EXPECT_TRUE(listed[1].entry.isDirectory());
            // The two times differ only in the last digit, so a reader that swapped the fields
            // would fail, and both exceed 32 bits, so one that cut them short would fail too.
            EXPECT_EQ(listed[0].entry.creationTime, 132000000000000000u);
            EXPECT_EQ(listed[0].entry.lastWriteTime, 132000000000000002u);
            // The size is that of the content, 40 bytes, and not that of the block handed to
            // `packedFile` with it.
            EXPECT_EQ(listed[2].entry.dataSize, packed.size());
            // The same node counts as stored in versions 0 and 1 and as packed from version 2 on,
            // while `member` has to return identical bytes in both cases.
            EXPECT_EQ(archive::isStored(listed[2].entry, version), version <= 1);
        }
    }
}

TEST_F(Container, CodePageFieldIsValidatedOrReadAs932) {
    struct Case {
        std::uint16_t version;
        // Wider than the expected code page so that a case can set bits above the low 32.
        std::uint64_t written;
        std::uint32_t expected;
    };
    // Version 3 ignores the field, so 1252 still gives 932. From version 4 on a known code page is
    // taken, and 1234 or 0 falls back to 932. The last case writes 4294968548, whose low 32 bits
    // are 1252: a reader that looked only at those would report 1252 where 932 is due.
    const Case cases[] = {
        {3, 1252, 932},    {4, 1252, 1252},   {4, 1234, 932},
        {5, 65001, 65001}, {5, 32764, 32764}, {6, 1201, 1201},
        {6, 0, 932},       {6, 949, 949},     {6, (std::uint64_t{1} << 32) | 1252, 932},
    };
    for (const Case& c : cases) {
        Image image = buildImage({file("A", "a")}, {c.version, c.written});
        if (c.version < 4) {
            // The bytes where version 4 keeps its code page, keyed as header bytes: a reader
            // that took them for the field would find the code page written.
            const std::size_t headerEnd = 24; // versions 0 to 3
            image.put(headerEnd, c.written, 4);
            // The first region grows from 24 to 28 bytes, so that `keyed` treats the four added
            // bytes as part of the header.
            image.regions.front().size = headerEnd + 4;
        }
        const ArchivePtr context = load(image, archive::deriveKeyBytes("secret"), "secret");
        ASSERT_TRUE(context);
        EXPECT_EQ(archive::archiveCodePage(*context), c.expected)
            << "version " << c.version << " field " << c.written;
    }
}

// The fallback is tried both after a given key has failed and when no key is given. The context
// must then report the fallback bytes as its key, since the members are read with the key that
// opened the header.
TEST_F(Container, HeaderThatDecodesOnlyUnderTheFallbackKeyOpensWithIt) {
    const Image image = buildImage({dir("SUB", {file("X.BIN", "fallback member")})}, {5});
    for (const std::optional<std::string_view> key :
         {std::optional<std::string_view>("secret"), std::optional<std::string_view>()}) {
        const ArchivePtr context = load(image, archive::fallbackKeyBytes(), key);
        ASSERT_TRUE(context);
        EXPECT_EQ(archive::archiveKey(*context), archive::fallbackKeyBytes());
        EXPECT_EQ(member(*context, "SUB/X.BIN"), "fallback member");
    }
    // The image is keyed with neither the given key nor the fallback, so loading has to give no
    // context at all.
    EXPECT_FALSE(load(image, archive::deriveKeyBytes("other"), "secret"));
    EXPECT_TRUE(load(image, archive::deriveKeyBytes(std::nullopt), ""));
    // The longer text opens an archive keyed with its first 13 characters, so what follows them
    // adds nothing to the key.
    EXPECT_TRUE(load(image, archive::deriveKeyBytes("secret-key-12"), "secret-key-12-and-more"));
}

TEST_F(Container, SearchNamesReadWholeCharactersOfTheCodePage) {
    using namespace std::string_literals;
    struct Case {
        std::uint32_t codePage;
        // Text and words are strings with a length, and literals that hold zero bytes take the `s`
        // suffix; a plain literal would end at the first zero.
        std::string text;
        std::string words;
        // How many bytes of the text the first element takes, without the separator that ends it:
        // "sub/x" uses 3, and "a/" in code page 1200 uses 2.
        std::size_t used;
    };
    // The words hold the first element with a to z raised, followed by one to four zero bytes up
    // to a multiple of four, so "ABCD" takes eight bytes. Whether 0x5C separates depends on the
    // code page: 83 5C is one character in 932, but in 1252 the name ends after 83. In the wide
    // code pages the whole unit decides: 5C 00 01 00 in 32766 is U+1005C and no backslash.
    const Case cases[] = {
        {932, "ABCD", "ABCD\0\0\0\0"s, 4},
        {932, "abc", "ABC\0"s, 3},
        {932, "sub/x", "SUB\0"s, 3},
        {932, "sub\\x", "SUB\0"s, 3},
        {932,
         "\x83\x5C"
         "ab",
         "\x83\x5C"
         "AB\0\0\0\0"s,
         4},                                   // one character with 0x5C
        {932, "\x82\x61x", "\x82\x61X\0"s, 3}, // a trail byte 'a' stays
        {932, "\xB1z", "\xB1Z\0\0"s, 2},       // a one-byte katakana
        {1252, "\x83\x5C", "\x83\0\0\0"s, 1},
        {32764, "\x83\x5C", "\x83\0\0\0"s, 1},
        {1252, "caf\xE9", "CAF\xE9\0\0\0\0"s, 4},
        {936, "\x81\x5Cq", "\x81\x5CQ\0"s, 3},
        {950, "\xA5\x5C/", "\xA5\x5C\0\0"s, 2},
        {949, "\x81\x61", "\x81\x61\0\0"s, 2},
        {65001,
         "\xC3\xA9"
         "a/b",
         "\xC3\xA9"
         "A\0"s,
         3},
        {1200, "a\0/\0"s, "A\0\0\0"s, 2},
        {1200,
         "\x2F\x01"
         "b\0"s,
         "\x2F\x01"
         "B\0\0\0\0\0"s,
         4}, // U+012F is no separator
        {1201, "\0a\0\\"s, "\0A\0\0"s, 2},
        {1201, "\x01\x61"s, "\x01\x61\0\0"s, 2},
        {32766, "a\0\0\0/\0\0\0"s, "A\0\0\0\0\0\0\0"s, 4},
        {32766, "\x5C\0\x01\0"s, "\x5C\0\x01\0\0\0\0\0"s, 4},
        {32767, "\0\0\0a"s, "\0\0\0A\0\0\0\0"s, 4},
        {932, "", "\0\0\0\0"s, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a call that leaves `used` unwritten is noticed, even for the
        // empty name, which expects 0.
        std::size_t used = 99;
        const archive::SearchName name = archive::makeSearchName(c.codePage, c.text, &used);
        const std::string words(name.words.begin(), name.words.end());
        std::uint16_t parity = 0;
        for (const char byte : words) {
            // The parity is the sum of the bytes modulo 65536. Each byte is widened as unsigned,
            // because a signed char of 0x83 would subtract instead of adding 131. The zero padding
            // adds nothing, so summing the whole words is correct.
            parity = static_cast<std::uint16_t>(parity + static_cast<std::uint8_t>(byte));
        }
        EXPECT_EQ(words, c.words) << c.codePage << " " << testing::PrintToString(c.text);
        EXPECT_EQ(used, c.used) << c.codePage << " " << testing::PrintToString(c.text);
        EXPECT_EQ(name.wordCount, c.words.size() / 4);
        EXPECT_EQ(name.parity, parity);
    }
    const archive::SearchName abcd = archive::makeSearchName(932, "abcd");
    // The sum is taken after raising the case: 65 + 66 + 67 + 68 = 266, where the lower case
    // letters would give 394.
    EXPECT_EQ(abcd.parity, 0x41 + 0x42 + 0x43 + 0x44);
    const archive::SearchName wrapped = archive::makeSearchName(1252, std::string(300, '\xFF'));
    // 300 bytes of 255 add up to 76500, which wraps to 10964.
    EXPECT_EQ(wrapped.parity, 300 * 255 % 65536);
    // 300 bytes fill 75 words exactly, and the terminating zeros need one more.
    EXPECT_EQ(wrapped.wordCount, 76);
}

TEST_F(Container, UpperNamesTakeTheWholeNameSearchNamesItsFirstElement) {
    using namespace std::string_literals;
    // What the packer writes for a name that holds separators: every character counts.
    const archive::SearchName upper = archive::makeUpperName(932, "a/b\\\x83\x5Cz");
    // Seven bytes and one zero fill two words. The 0x5C after 83 belongs to a character, the one
    // after B is a real backslash, and both are kept.
    EXPECT_EQ(std::string(upper.words.begin(), upper.words.end()), "A/B\\\x83\x5CZ\0"s);
    EXPECT_EQ(upper.wordCount, 2);
    EXPECT_EQ(upper.parity, 'A' + '/' + 'B' + '\\' + 0x83 + 0x5C + 'Z');

    // The first backslash ends the element, so the name searched for must equal the one
    // `makeUpperName` writes for "sub" alone; lookups depend on the two functions agreeing.
    const archive::SearchName element = archive::makeSearchName(950, "sub\\\xA5\x5C");
    const archive::SearchName whole = archive::makeUpperName(950, "sub");
    EXPECT_EQ(element.words, whole.words);
    EXPECT_EQ(element.parity, whole.parity);
    EXPECT_EQ(element.wordCount, whole.wordCount);

    // An unknown code page reads as 932: the trail byte 'a' stays.
    EXPECT_EQ(archive::makeUpperName(437, "\x82\x61").words,
              archive::makeUpperName(932, "\x82\x61").words);
    // The comparison above would also pass if both calls raised the trail byte, so this pins its
    // value.
    EXPECT_EQ(archive::makeUpperName(437, "\x82\x61").words[1], 'a');
}

// The cases of the three conversion tests are those where glibc's iconv (Linux) and Windows'
// code pages agree: the browser build, which converts by its own tables, must give the same.
TEST_F(Container, TextConvertsBothWaysInEveryCodePageWithAConverter) {
    using namespace std::string_literals;
    // Each pair is checked in both directions, so a character that its code page holds twice can't
    // stand here with the place that is not chosen for writing.
    struct Case {
        std::uint32_t codePage;
        std::string utf8;
        std::string encoded;
    };
    // U+1F438 shows how the wide forms differ. Less 0x10000 it is F438, which splits into D83D and
    // DC38, written 3D D8 38 DC in 1200. Code page 32766 holds the number itself as 38 F4 01 00,
    // and 32767 holds it in reverse order.
    const Case cases[] = {
        {932, "\xE3\x82\xBD.png", "\x83\x5C.png"},             // katakana so, second byte 0x5C
        {932, "\xE8\xA1\xA8\xE8\x83\xBD", "\x95\x5C\x94\x5C"}, // 表能, second bytes 0x5C
        {932, "a\\b", "a\\b"},                                 // 0x5C is the backslash, no yen
        {932, "\xEF\xBD\xB6\xEF\xBE\x9E", "\xB6\xDE"},         // half-width katakana ka, dakuten
        {932, "\xE2\x91\xA0\xE2\x85\xA0\xE3\x88\xB1", "\x87\x40\x87\x54\x87\x8A"}, // NEC's ①Ⅰ㈱
        {932, "\xE9\xAB\x99\xE2\x85\xB0", "\xFB\xFC\xFA\x40"},                     // IBM's 髙ⅰ
        {932, "\xEF\xBD\x9E", "\x81\x60"}, // fullwidth tilde, not wave dash
        {932, "\xE2\x80\x95\xE2\x88\xA5\xEF\xBC\x8D", "\x81\x5C\x81\x61\x81\x7C"}, // ―∥－
        {932, "\xEF\xBF\xA0\xEF\xBF\xA1\xEF\xBF\xA2", "\x81\x91\x81\x92\x81\xCA"}, // ￠￡￢
        {932, "\xEE\x80\x80", "\xF0\x40"},                     // the user-defined area's first
        {936, "\xE4\xB8\xAD", "\xD6\xD0"},                     // 中
        {936, "\xE2\x82\xAC", "\x80"},                         // the euro sign, GBK's single byte
        {936, "\xE4\xB8\x82\xE4\xB9\x97", "\x81\x40\x81\x5C"}, // GBK's extension, 0x5C too
        {936, "\xC2\xB7\xE2\x80\x94\xEF\xBD\x9E", "\xA1\xA4\xA1\xAA\xA1\xAB"}, // ·—～
        {949, "\xED\x95\x9C", "\xC7\xD1"},                                     // 한
        {949, "\xEA\xB0\x82\xED\x9E\xA3", "\x81\x41\xC6\x52"}, // the extended hangul's ends
        {949, "\xE2\x82\xAC\xC2\xAE\xEF\xBF\xA6", "\xA2\xE6\xA2\xE7\xA3\xDC"}, // €®￦
        {950, "\xE5\x8A\x9F\xE8\xA8\xB1", "\xA5\x5C\xB3\x5C"}, // 功許, second bytes 0x5C
        {950, "\xE2\x82\xAC\xE7\xA2\x81", "\xA3\xE1\xF9\xD6"}, // the euro sign, ETEN's 碁
        {950, "\xE2\x80\xA7\xEF\xBD\x9E", "\xA1\x45\xA1\xE3"}, // ‧～
        {1200, "a\xE4\xB8\xAD", "a\0\x2D\x4E"s},
        {1200, "\xF0\x9F\x90\xB8", "\x3D\xD8\x38\xDC"s}, // a surrogate pair
        {1201, "a\xE4\xB8\xAD", "\0a\x4E\x2D"s},
        {1201, "\xEF\xBB\xBF!", "\xFE\xFF\0!"s}, // a byte order mark is a character
        {1252, "caf\xC3\xA9", "caf\xE9"},
        {1252, "\xE2\x82\xAC\xE2\x84\xA2\xC5\xB8", "\x80\x99\x9F"}, // €™Ÿ
        {32766, "\xF0\x9F\x90\xB8", "\x38\xF4\x01\0"s},
        {32766, "\xF4\x8F\xBF\xBF", "\xFF\xFF\x10\0"s}, // the last code point
        {32767, "\xF0\x9F\x90\xB8", "\0\x01\xF4\x38"s},
        {65001, "\xE8\x9B\x99", "\xE8\x9B\x99"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(archive::hasTextConversion(c.codePage)) << c.codePage;
        EXPECT_EQ(archive::textToCodePage(c.utf8, c.codePage).value_or("<none>"), c.encoded)
            << c.codePage << " " << testing::PrintToString(c.utf8);
        EXPECT_EQ(archive::textFromCodePage(c.encoded, c.codePage).value_or("<none>"), c.utf8)
            << c.codePage << " " << testing::PrintToString(c.encoded);
    }
    // 32764 is a code page that an archive may declare, and 437 reads as 932 when names are made,
    // yet neither has a converter. Conversion has to refuse them even for plain ASCII and must not
    // fall back to 932.
    for (const std::uint32_t codePage : {32764u, 437u}) {
        EXPECT_FALSE(archive::hasTextConversion(codePage)) << codePage;
        EXPECT_FALSE(archive::textToCodePage("a", codePage)) << codePage;
        EXPECT_FALSE(archive::textFromCodePage("a", codePage)) << codePage;
    }
}

// A character that a code page holds twice reads from either place and is written to one.
TEST_F(Container, TextReadFromADuplicateIsWrittenAsTheCodePagesChoice) {
    struct Case {
        std::uint32_t codePage;
        std::string encoded;
        std::string utf8;
        std::string written;
    };
    // The bytes read and the bytes written differ in every case: EE E0 reads as U+9AD9, which is
    // written as FB FC. A round trip through UTF-8 therefore doesn't always restore the original
    // bytes.
    const Case cases[] = {
        {932, "\xEE\xE0", "\xE9\xAB\x99", "\xFB\xFC"}, // 髙: NEC's copy of IBM's
        {932, "\xEE\xEF", "\xE2\x85\xB0", "\xFA\x40"}, // ⅰ: the same
        {932, "\xFA\x4A", "\xE2\x85\xA0", "\x87\x54"}, // Ⅰ: IBM's, written as NEC's
        {932, "\xFA\x54", "\xEF\xBF\xA2", "\x81\xCA"}, // ￢: IBM's, written as JIS's
        {932, "\xEE\xF9", "\xEF\xBF\xA2", "\x81\xCA"}, // ￢: NEC's copy of IBM's
        {932, "\x87\x90", "\xE2\x89\x92", "\x81\xE0"}, // ≒: NEC's, written as JIS's
        {932, "\xFA\x5B", "\xE2\x88\xB5", "\x81\xE6"}, // ∵: IBM's, written as JIS's
        {950, "\xA2\xCC", "\xE5\x8D\x81", "\xA4\x51"}, // 十
        {950, "\xA2\xCE", "\xE5\x8D\x85", "\xA4\xCA"}, // 卅
    };
    for (const Case& c : cases) {
        const std::optional<std::string> utf8 = archive::textFromCodePage(c.encoded, c.codePage);
        EXPECT_EQ(utf8.value_or("<none>"), c.utf8)
            << c.codePage << " " << testing::PrintToString(c.encoded);
        // Converts the expected text, not the one just read, so a wrong reading can't hide or
        // cause a failure here.
        EXPECT_EQ(archive::textToCodePage(c.utf8, c.codePage).value_or("<none>"), c.written)
            << c.codePage << " " << testing::PrintToString(c.utf8);
    }
}

TEST_F(Container, TextWithoutAFormOrNotValidInItsCodePageDoesNotConvert) {
    using namespace std::string_literals;
    struct Case {
        std::uint32_t codePage;
        std::string text;
        const char* why;
    };
    // Two kinds of input must fail: valid characters that the target lacks, and UTF-8 that is
    // itself malformed. The malformed cases include 65001 as the target, so converting to UTF-8
    // has to validate and not just copy. "ab" before a cut character must not come back as a
    // partial result.
    const Case unwritable[] = {
        {932, "\xF0\x9F\x90\xB8", "beyond the BMP"},
        {932, "\xC2\xA6", "broken bar, no form in CP932"},
        {936, "\xE3\x83\xBB", "katakana middle dot, no form in GBK"},
        {936, "\xE3\x80\x9C", "wave dash, no form in GBK"},
        {949, "\xE2\x82\xA9", "won sign, only the fullwidth one in CP949"},
        {950, "\xE2\x80\xA2", "bullet, no form in Big5"},
        {1252, "\xC4\x80", "A with macron"},
        {1252, "\xC2\x80", "a C1 control"},
        {1200, "\xF4\x90\x80\x80", "beyond U+10FFFF"},
        {32767, "\xF4\x90\x80\x80", "beyond U+10FFFF"},
        {1200, "\xED\xA0\x80", "a surrogate in UTF-8"},
        {65001, "\xED\xA0\x80", "a surrogate in UTF-8"},
        {65001, "\xC0\xAF", "an overlong '/'"},
        {65001, "\xE0\x80\xAF", "an overlong '/'"},
        {65001, "ab\xC3", "UTF-8 cut short"},
        {32766, "\x80", "a continuation byte alone"},
    };
    for (const Case& c : unwritable) {
        EXPECT_FALSE(archive::textToCodePage(c.text, c.codePage)) << c.codePage << ": " << c.why;
    }
    // One bad unit refuses the whole text. The limits are tested just past their end: 00 00 11 00
    // in 32766 is 0x110000, one more than the last code point.
    const Case unreadable[] = {
        {932, "\x81", "a lead byte alone"},
        {932, "\x81\x20", "a second byte below 0x40"},
        {932, "\x81\x7F", "the second byte 0x7F"},
        {932, "\x85\x40", "an unassigned row"},
        {932, "\xFC\x4C", "past the IBM extension"},
        {932, "\xA0", "a byte of no character"},
        {932, "\xFD", "a byte of no character"},
        {936, "\xFF", "a byte of no character"},
        {936, "\x81\x7F", "the second byte 0x7F"},
        {949, "\x81\x5C", "the extended hangul take no 0x5C"},
        {949, "\xC6\x53", "past the extended hangul"},
        {950, "\xA3\xC0", "an unassigned pair"},
        {1200, "\x00\xD8"s, "a lone high surrogate"},
        {1200, "\x00\xDC\x00\xD8"s, "a surrogate pair in the wrong order"},
        {1201, "\xDC\x38"s, "a lone low surrogate"},
        {1200, "a", "half a code unit"},
        {32766, "\0\0\x11\0"s, "beyond U+10FFFF"},
        {32766, "\0\xD8\0\0"s, "a surrogate"},
        {32767, "\0\0a"s, "three quarters of a code unit"},
        {65001, "\xFF\xFE", "not UTF-8"},
    };
    for (const Case& c : unreadable) {
        EXPECT_FALSE(archive::textFromCodePage(c.text, c.codePage)) << c.codePage << ": " << c.why;
    }
}

// Root and SUB share file names but not contents, so the string a lookup returns tells which
// directory it was found in. Where a directory and a file share a name, the directory comes first,
// so that taking the first match regardless of its kind would show.
std::vector<Node> lookupTree() {
    return {
        file("title.png", "root title"),
        dir("SUB", {file("TITLE.PNG", "sub title"), file("\x83\x5C.PNG", "sub so")}),
        file("NOSUCH", "a file"), file("\x83\x5C.PNG", "root so"),
        // A file beside a directory of the same name: a path that walks whole as
        // directories still names no file.
        dir("DEEP", {file("D.BIN", "deep"), dir("INNER", {file("X.BIN", "inner")}),
                     file("INNER", "file named inner")}),
        file("DEEP", "file named deep"), file("caf\xE9", "accented"),
        file("\x82\x61", "double-byte"), // one character whose trail byte is 'a'
    };
}

TEST_F(Container, MemberPathsFindFilesOnly) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // "DEEP" alone gives the file, but "DEEP/INNER" gives nothing although DEEP also holds a file
    // INNER, because all its elements walk as directories. "SUB\\\\TITLE.PNG" goes into SUB,
    // returns to the root at the empty element and finds the root's title. NOSUCH is a file, so no
    // path leads through it.
    const Case cases[] = {
        {"Title.PNG", "root title"},
        {"TITLE.png", "root title"},
        {"title.png", "root title"},
        {"SUB", "<no entry>"},
        {"SUB\\TITLE.PNG", "sub title"},
        {"sub/title.png", "sub title"},
        {"NOSUCH", "a file"},
        {"NOSUCH\\TITLE.PNG", "<no entry>"},
        {"\\TITLE.PNG", "root title"},
        {"/SUB/TITLE.PNG", "sub title"},
        {"SUB\\\\TITLE.PNG", "root title"}, // an empty element stands for the root
        {"\x83\x5C.PNG", "root so"},
        {"SUB\\\x83\x5C.png", "sub so"},
        {"DEEP", "file named deep"},
        {"DEEP/D.BIN", "deep"},
        {"deep/inner/x.bin", "inner"},
        {"DEEP/INNER", "<no entry>"},
        {"DEEP/INNER/", "<no entry>"},
        {"DEEP/X.BIN", "<no entry>"},
        {"..\\TITLE.PNG", "<no entry>"},
        {"./TITLE.PNG", "<no entry>"},
        {"caf\xE9", "accented"},
        {"CAF\xE9", "accented"},
        {"CAF\xC9", "<no entry>"}, // only a to z change case
        {"\x82\x61", "double-byte"},
        {"\x82\x41", "<no entry>"}, // a trail byte is no letter
        {"", "<no entry>"},
        {"MISSING", "<no entry>"},
    };
    // One version without a code page field and one with it; 932 applies to both, so the same
    // expectations hold.
    for (const std::uint16_t version : {std::uint16_t{2}, std::uint16_t{6}}) {
        const ArchivePtr context = load(lookupTree(), {version, 932});
        ASSERT_TRUE(context);
        // All cases share one context, so each lookup has to leave the current directory at the
        // root for the next.
        for (const Case& c : cases) {
            EXPECT_EQ(member(*context, c.path), c.expected)
                << "version " << version << " " << testing::PrintToString(c.path);
        }
    }
}

TEST_F(Container, WalksMoveTheCurrentDirectoryAndLookupsPutItBack) {
    const ArchivePtr context = load(lookupTree(), {6, 932});
    ASSERT_TRUE(context);
    // The local name hides the namespace only for plain uses; before `::` the compiler looks for
    // namespaces and types, so `archive::walkDirectories(archive, ...)` still works.
    archive::ArchiveContext& archive = *context;
    // Serves as a probe for the current directory: D.BIN exists only in DEEP and X.BIN only in
    // INNER, so finding one by its bare name shows where the walk stands. The steps below build on
    // each other and can't be reordered.
    const auto in = [&](std::string_view path) {
        const std::string content = member(archive, path);
        return content != "<no entry>" && content != "<unreadable>";
    };

    // A new context stands at the root, which has no parent to go to.
    EXPECT_FALSE(archive::walkDirectories(archive, ".."));
    EXPECT_TRUE(archive::walkDirectories(archive, "DEEP"));
    EXPECT_TRUE(in("D.BIN"));
    EXPECT_EQ(member(archive, "INNER"), "file named inner") << "one element names a file";
    EXPECT_FALSE(in("NOPE/D.BIN"));
    EXPECT_TRUE(in("D.BIN")) << "a failed lookup moved the current directory";
    EXPECT_TRUE(archive::walkDirectories(archive, "."));
    EXPECT_TRUE(in("D.BIN"));
    // Walking ignores case just as file lookups do.
    EXPECT_TRUE(archive::walkDirectories(archive, "inner"));
    EXPECT_TRUE(in("X.BIN"));
    EXPECT_TRUE(archive::walkDirectories(archive, ".."));
    EXPECT_TRUE(in("D.BIN"));
    EXPECT_TRUE(archive::walkDirectories(archive, ".."));
    // DEEP holds no title.png, so finding it shows that the second ".." reached the root.
    EXPECT_TRUE(in("title.png"));
    // DEEP is entered, NOPE fails and the walk ends there. INNER does exist in DEEP, so a walk
    // that skipped the failed element would end up in INNER, where D.BIN is not found.
    EXPECT_FALSE(archive::walkDirectories(archive, "DEEP/NOPE/INNER"));
    EXPECT_TRUE(in("D.BIN")) << "a failed walk stays where it got to";
    EXPECT_TRUE(archive::walkDirectories(archive, "/"));
    EXPECT_TRUE(in("title.png"));
    // A separator at the end adds no empty element: the walk stays in INNER and doesn't return to
    // the root.
    EXPECT_TRUE(archive::walkDirectories(archive, "DEEP\\INNER\\"));
    EXPECT_TRUE(in("X.BIN"));
    // The leading separator starts at the root; INNER, the directory left by the previous step,
    // has no SUB of its own.
    EXPECT_TRUE(archive::walkDirectories(archive, "\\SUB"));
    EXPECT_TRUE(in("TITLE.PNG"));
    EXPECT_FALSE(archive::walkDirectories(archive, "TITLE.PNG")) << "a file is no directory";
    EXPECT_FALSE(archive::walkDirectories(archive, "DEEP/../SUB")) << "'..' inside is a name";
}

TEST_F(Container, EveryCodePageFindsAndListsItsNames) {
    // 32764 is included although it has no text conversion, so finding and listing names must work
    // without a converter.
    for (const std::uint32_t codePage :
         {932u, 936u, 949u, 950u, 1200u, 1201u, 1252u, 32764u, 32766u, 32767u, 65001u}) {
        // Puts names and paths, separators included, into the units of the code page, as the
        // lookup expects them; in the wide code pages they contain zero bytes.
        const auto encode = [&](std::string_view text) { return encodeAscii(text, codePage); };
        const ArchivePtr context =
            load({dir(encode("Sub"), {file(encode("a.txt"), "content")})}, {6, codePage});
        ASSERT_TRUE(context);
        EXPECT_EQ(member(*context, encode("SUB/A.TXT")), "content") << codePage;
        EXPECT_EQ(member(*context, encode("sub\\a.txt")), "content") << codePage;
        EXPECT_EQ(member(*context, encode("SUB")), "<no entry>") << codePage;
        const std::vector<archive::ListedEntry> listed = archive::listEntries(*context);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].path, encode("Sub")) << codePage;
        // The listing has to join with a '/' in the units of the code page, so in 1200 the bytes
        // 2F 00 stand between the two names. The names keep the case they were stored with, though
        // lookups ignore it.
        EXPECT_EQ(listed[1].path, encode("Sub/a.txt")) << codePage;
    }
}

} // namespace
