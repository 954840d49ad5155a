// The characters of the byte code pages (932, 936, 949, 950 and 1252) as glibc's iconv
// converts them, for the builds whose C library converts them otherwise or not at all. The
// build writes the tables with tools/code_page_tables, which asks the build machine's iconv.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace archive {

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
    std::uint32_t number;
    std::span<const std::uint16_t, 256> singles;
    std::span<const LeadRow> rows; // by lead byte; none for a page of single bytes only
    std::span<const std::uint16_t> pairs;
    std::span<const WrittenAs> writtenAs; // by code point, ascending
};

extern const std::array<ByteCodePage, 5> byteCodePages;

// Text converted as convertText does on Linux, by these tables and by hand: the browser's
// convertText, which the Linux build's tests hold to glibc's answers.
std::optional<std::string> convertByTables(std::string_view text, std::uint32_t fromCodePage,
                                           std::uint32_t toCodePage);

} // namespace archive
