// The characters of the byte code pages (932, 936, 949, 950 and 1252) as glibc's iconv
// converts them, for the builds whose C library converts them otherwise or not at all. The
// build writes the tables with tools/code_page_tables, which asks the build machine's iconv,
// into a file of their own that the conversion reads when a text first needs it: the
// browser's page fetches it after its first frame, since the game's own names are ASCII and
// need no tables.
//
// The file, every number little-endian:
//   "LHCP", then the layout's version (u32, 1);
//   for each page of BytePages, in that order:
//     number (u32), rows (u32, 0 or 256), pairs (u32), writtenAs (u32);
//     singles: 256 x u16;
//     rows x {firstTrail u8, lastTrail u8, offset u16};
//     pairs x u16;
//     writtenAs x {codePoint u32, sequence u16}, by code point, ascending;
//   and nothing after.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

inline constexpr std::array<std::uint32_t, 5> BytePages = {932, 936, 949, 950, 1252};
inline constexpr char TablesMagic[] = "LHCP";
inline constexpr std::uint32_t TablesVersion = 1;

// A character of a code page in a table: one byte (below 0x100) or a lead and a trail byte
// (lead * 0x100 + trail), each the code point of one character of the Basic Multilingual
// Plane.
inline constexpr std::uint16_t NoCharacter = 0xFFFF; // the bytes are not a character alone

// The pairs of one lead byte: one code point for each trail byte from firstTrail to
// lastTrail, at offset in the page's pairs. A byte that leads no pair has lastTrail <
// firstTrail.
struct LeadRow {
    std::uint8_t firstTrail;
    std::uint8_t lastTrail;
    std::uint16_t offset;
};

// What a character is written as when that is not the first byte sequence, in byte order,
// that reads as it: a one-way mapping, a character that is never written, or one that is
// left out of the text.
inline constexpr std::uint16_t Unwritable = 0xFFFF;
inline constexpr std::uint16_t LeftOut = 0xFFFE;
struct WrittenAs {
    std::uint32_t codePoint;
    std::uint16_t sequence; // the bytes as in a table, Unwritable or LeftOut
};

struct ByteCodePage {
    std::uint32_t number = 0;
    std::array<std::uint16_t, 256> singles{};
    std::vector<LeadRow> rows; // by lead byte; none for a page of single bytes only
    std::vector<std::uint16_t> pairs;
    std::vector<WrittenAs> writtenAs; // by code point, ascending
};

// Text converted as convertText does on Linux, by the tables in tablesFile and by hand: the
// browser's convertText, which the Linux build's tests hold to glibc's answers. Text all in
// ASCII converts between UTF-8 and the byte code pages as it is, without the tables (the
// tool makes sure that glibc agrees). When the file is missing or does not hold together,
// what needs it does not convert, and the first failure for each reason is said on stderr.
std::optional<std::string> convertByTables(std::string_view text, std::uint32_t fromCodePage,
                                           std::uint32_t toCodePage, const std::string& tablesFile);

// Where the browser's convertText reads the tables (text_web.cpp): by default where the page
// puts them, in its data folder; the tests under Node point it at the build's file. Set
// before any conversion.
void setCodePageTablesFile(std::string path);

} // namespace archive
