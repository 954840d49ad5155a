// The browser's text conversion, by tables of glibc's answers (archive/text_tables.cpp), built
// on Linux to be held to glibc's own, which convertText gives here: every one- and two-byte
// sequence read, every code point of the BMP and of the astral planes' samples written, and
// the Unicode forms' edges. And the tables' file: ASCII needs none, and a damaged one fails
// the conversions that need it, saying why.
#include "archive/code_page_tables.h"
#include "archive/internal.h"

#include "test_files.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Utf8 = 65001;
constexpr std::uint32_t Utf32 = 32766; // little-endian
constexpr std::uint32_t BytePages[] = {932, 936, 949, 950, 1252};
constexpr std::uint32_t UnicodePages[] = {1200, 1201, 32766, 32767};

// Expects both conversions to answer alike for each text; reports the first few that differ.
void expectGlibcAnswers(const std::vector<std::string>& texts, std::uint32_t from,
                        std::uint32_t to) {
    int differing = 0;
    for (const std::string& text : texts) {
        const auto glibc = archive::convertText(text, from, to);
        const auto tables = archive::convertByTables(text, from, to, CODE_PAGE_TABLES);
        if (glibc != tables && ++differing <= 5) {
            ADD_FAILURE() << from << " to " << to << " " << testing::PrintToString(text)
                          << ": glibc " << testing::PrintToString(glibc.value_or("<none>"))
                          << ", tables " << testing::PrintToString(tables.value_or("<none>"));
        }
    }
    EXPECT_EQ(differing, 0) << from << " to " << to;
}

std::vector<std::string> oneAndTwoByteSequences() {
    std::vector<std::string> texts;
    for (int first = 0; first < 0x100; ++first) {
        texts.emplace_back(1, static_cast<char>(first));
        for (int second = 0; second < 0x100; ++second) {
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    return texts;
}

// Every code point of the BMP but the surrogates, the astral planes every 61st, and the
// language tags, which glibc leaves out of a byte code page; in UTF-8.
std::vector<std::string> codePoints() {
    std::vector<std::string> texts;
    for (std::uint32_t point = 0; point <= 0x10FFFF; ++point) {
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        const bool sampled =
            point < 0x10000 || point % 61 == 0 || (point >= 0xE0000 && point < 0xE0080);
        if (sampled && !surrogate) {
            const std::string utf32 = archive::writeUnit(archive::codePageOf(Utf32), point);
            texts.push_back(archive::convertText(utf32, Utf32, Utf8).value());
        }
    }
    return texts;
}

TEST(TableConversion, EveryOneAndTwoByteSequenceReadsAsInGlibc) {
    const std::vector<std::string> texts = oneAndTwoByteSequences();
    for (const std::uint32_t page : BytePages) {
        expectGlibcAnswers(texts, page, Utf8);
    }
    for (const std::uint32_t page : UnicodePages) {
        expectGlibcAnswers(texts, page, Utf8);
    }
}

TEST(TableConversion, EveryCodePointIsWrittenAsInGlibc) {
    const std::vector<std::string> texts = codePoints();
    for (const std::uint32_t page : BytePages) {
        expectGlibcAnswers(texts, Utf8, page);
    }
    for (const std::uint32_t page : UnicodePages) {
        expectGlibcAnswers(texts, Utf8, page);
    }
}

// Characters in context: a pair's bytes among single ones, and a lead byte cut short.
TEST(TableConversion, SequencesAmidOtherBytesReadAsInGlibc) {
    std::vector<std::string> texts;
    for (const std::string& sequence : oneAndTwoByteSequences()) {
        texts.push_back("a" + sequence);
        texts.push_back(sequence + "\x81");
    }
    for (const std::uint32_t page : BytePages) {
        expectGlibcAnswers(texts, page, Utf8);
    }
}

// UTF-8 of one to six bytes from every lead byte and the second bytes around each boundary:
// too long, cut short, overlong, surrogates and beyond U+10FFFF, which glibc reads up to
// 0x7FFFFFFF.
TEST(TableConversion, Utf8FormsReadAsInGlibc) {
    std::vector<std::string> texts;
    for (int lead = 0; lead < 0x100; ++lead) {
        for (const int second :
             {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF}) {
            for (const char fill : {'\x80', '\xBF'}) {
                std::string text{static_cast<char>(lead), static_cast<char>(second)};
                texts.push_back(text);
                for (std::size_t length = 3; length <= 7; ++length) {
                    text += fill;
                    texts.push_back(text);
                }
            }
        }
    }
    for (const std::uint32_t page : {Utf8, 1200u, 32767u, 932u}) {
        expectGlibcAnswers(texts, Utf8, page);
    }
}

// Surrogates in UTF-16 in both orders, and UTF-32 around the surrogates and U+10FFFF.
TEST(TableConversion, Utf16AndUtf32EdgesReadAsInGlibc) {
    const std::uint32_t units[] = {0x0041, 0xD7FF, 0xD800, 0xDBFF, 0xDC00,
                                   0xDFFF, 0xE000, 0xFEFF, 0xFFFF};
    for (const std::uint32_t page : {1200u, 1201u}) {
        std::vector<std::string> texts;
        for (const std::uint32_t first : units) {
            for (const std::uint32_t second : units) {
                for (const std::uint32_t third : units) {
                    const archive::CodePage& form = archive::codePageOf(page);
                    texts.push_back(archive::writeUnit(form, first) +
                                    archive::writeUnit(form, second) +
                                    archive::writeUnit(form, third));
                }
            }
        }
        expectGlibcAnswers(texts, page, Utf8);
    }
    const std::uint32_t characters[] = {0xD7FF,   0xD800,     0xDFFF,     0xE000,    0x10FFFF,
                                        0x110000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const std::uint32_t page : {32766u, 32767u}) {
        std::vector<std::string> texts;
        for (const std::uint32_t character : characters) {
            texts.push_back(archive::writeUnit(archive::codePageOf(page), character));
        }
        expectGlibcAnswers(texts, page, Utf8);
    }
}

// Text all in ASCII converts as itself between UTF-8 and each byte code page with no tables
// to read; text beyond it fails without them.
TEST(TableConversion, AsciiConvertsWithoutTables) {
    std::string ascii;
    for (int byte = 0; byte < 0x80; ++byte) {
        ascii += static_cast<char>(byte);
    }
    const archive_test::TempDir folder;
    const std::string none = folder / "none.data";
    testing::internal::CaptureStderr();
    for (const std::uint32_t page : BytePages) {
        EXPECT_EQ(archive::convertByTables(ascii, Utf8, page, none), ascii) << page;
        EXPECT_EQ(archive::convertByTables(ascii, page, Utf8, none), ascii) << page;
        EXPECT_EQ(archive::convertByTables("caf\xC3\xA9", Utf8, page, none), std::nullopt) << page;
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(none + ": missing"), std::string::npos);
}

// A tables' file cut short, grown, or with a field that does not hold together: the text that
// needs it does not convert, and why is said once.
TEST(TableConversion, DamagedTablesFailSayingWhyOnce) {
    const std::vector<std::uint8_t> good = archive_test::readFile(CODE_PAGE_TABLES);
    // The first page's fields (code_page_tables.h): its head at 8, its singles at 24, its
    // rows at 536.
    const auto setNumber = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value,
                              std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    struct Damage {
        const char* name;
        std::size_t kept; // the bytes kept of the good file, zeros past its end
        std::size_t at;   // a field set to value, when fieldSize is not 0
        std::uint32_t value;
        std::size_t fieldSize;
        const char* said;
    };
    const std::size_t all = good.size();
    const Damage damages[] = {
        {"empty", 0, 0, 0, 0, "not a file of code page tables"},
        {"magic", all, 0, 0x50434858, 4, "not a file of code page tables"},
        {"version", all, 4, 2, 4, "layout version 2"},
        {"header", 6, 0, 0, 0, "the file ends before"},
        {"singles", 300, 0, 0, 0, "the file ends before"},
        {"last byte", all - 1, 0, 0, 0, "the file ends before"},
        {"one more", all + 1, 0, 0, 0, "bytes after"},
        {"page", all, 8, 933, 4, "code page 933 where 932 belongs"},
        {"rows", all, 12, 255, 4, "code page 932 has 255 lead rows"},
        {"pairs", all, 16, 0xFFFFFFFF, 4, "the file ends before"},
        {"written", all, 20, 0x40000000, 4, "the file ends before"},
        {"row offset", all, 536 + 4 * 0x81 + 2, 0xFFFF, 2,
         "code page 932 has a lead row past its pairs"},
    };
    const archive_test::TempDir folder;
    for (const Damage& damage : damages) {
        std::vector<std::uint8_t> bytes = good;
        bytes.resize(damage.kept);
        if (damage.fieldSize != 0) {
            setNumber(bytes, damage.at, damage.value, damage.fieldSize);
        }
        const std::string file = folder / damage.name;
        archive_test::writeFile(file, bytes);
        testing::internal::CaptureStderr();
        for (int time = 0; time < 2; ++time) {
            EXPECT_EQ(archive::convertByTables("\xE3\x82\xBD", Utf8, 932, file), std::nullopt)
                << damage.name;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(file + ": " + damage.said), std::string::npos)
            << damage.name << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << damage.name << ": " << said;
    }
    // The same text converts by the good file.
    EXPECT_EQ(archive::convertByTables("\xE3\x82\xBD", Utf8, 932, CODE_PAGE_TABLES), "\x83\x5C");
}

} // namespace
