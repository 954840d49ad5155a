// code_page_tables: writes the file of tables of archive/code_page_tables.h, from what the
// archive layer of the build machine, through glibc's iconv, answers for every one- and
// two-byte sequence of each byte code page and for every code point. Fails when an answer
// does not fit the tables: a sequence that reads as more than one character, a character
// outside the Basic Multilingual Plane, or a byte that both stands alone and leads a pair;
// or when ASCII does not convert as itself, which the conversion takes without the tables.
#include "archive/code_page_tables.h"
#include "archive/internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using archive::LeftOut;
using archive::NoCharacter;
using archive::Unwritable;

constexpr std::uint32_t Utf32 = 32766; // little-endian
constexpr std::uint32_t LastCodePoint = 0x10FFFF;

std::vector<std::uint32_t> codePoints(const std::string& utf32) {
    const archive::CodePage& page = archive::codePageOf(Utf32);
    std::vector<std::uint32_t> points;
    for (std::size_t pos = 0; pos < utf32.size(); pos += page.unitSize) {
        points.push_back(archive::readUnit(page, utf32, pos));
    }
    return points;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

void fail(std::uint32_t page, const std::string& what) {
    throw std::runtime_error(std::string("code page ") + std::to_string(page) + ": " + what);
}

struct Tables {
    std::vector<std::uint16_t> readAs = std::vector<std::uint16_t>(0x10000, NoCharacter);
    bool hasPairs = false;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> writtenAs;
};

// What every one- and two-byte sequence reads as, by sequence.
void readSequences(std::uint32_t page, Tables& tables) {
    // The characters that sequence reads as; none when it does not convert.
    const auto characters = [&](std::uint32_t sequence) {
        std::string bytes;
        if (sequence > 0xFF) {
            bytes += static_cast<char>(sequence >> 8);
        }
        bytes += static_cast<char>(sequence & 0xFF);
        const std::optional<std::string> text = archive::convertText(bytes, page, Utf32);
        const std::vector<std::uint32_t> points =
            text ? codePoints(*text) : std::vector<std::uint32_t>();
        for (const std::uint32_t point : points) {
            if (point >= NoCharacter) {
                fail(page, hex(sequence) + " reads as a character outside the BMP");
            }
        }
        return points;
    };
    for (std::uint32_t byte = 0; byte < 0x100; ++byte) {
        const std::vector<std::uint32_t> points = characters(byte);
        if (points.size() > 1) {
            fail(page, hex(byte) + " reads as more than one character");
        }
        if (points.size() == 1) {
            tables.readAs[byte] = static_cast<std::uint16_t>(points[0]);
        }
    }
    // A pair that is not one character must read as its two bytes alone would, so that the
    // reader can take a pair where there is one and single bytes elsewhere.
    for (std::uint32_t lead = 0x80; lead < 0x100; ++lead) {
        for (std::uint32_t trail = 0; trail < 0x100; ++trail) {
            const std::uint32_t sequence = lead << 8 | trail;
            const std::vector<std::uint32_t> points = characters(sequence);
            const bool bothAlone =
                tables.readAs[lead] != NoCharacter && tables.readAs[trail] != NoCharacter;
            const bool asItsBytes = points.size() == 2 && points[0] == tables.readAs[lead] &&
                                    points[1] == tables.readAs[trail];
            if (points.size() == 1 && tables.readAs[lead] == NoCharacter && lead != 0xFF) {
                tables.readAs[sequence] = static_cast<std::uint16_t>(points[0]);
                tables.hasPairs = true;
            } else if (points.empty() ? bothAlone : !asItsBytes) {
                fail(page, hex(sequence) + " reads neither as one character nor as its bytes");
            }
        }
    }
}

// Where a code point is written otherwise than as the first sequence that reads as it.
void writeCodePoints(std::uint32_t page, Tables& tables) {
    std::vector<std::uint16_t> firstReadingAs(0x10000, Unwritable);
    for (std::uint32_t sequence = 0x10000; sequence-- > 0;) {
        if (tables.readAs[sequence] != NoCharacter) {
            firstReadingAs[tables.readAs[sequence]] = static_cast<std::uint16_t>(sequence);
        }
    }
    for (std::uint32_t point = 0; point <= LastCodePoint; ++point) {
        if (point >= 0xD800 && point <= 0xDFFF) {
            continue;
        }
        const std::optional<std::string> bytes = archive::convertText(
            archive::writeUnit(archive::codePageOf(Utf32), point), Utf32, page);
        std::uint32_t sequence = Unwritable;
        if (bytes && bytes->empty()) {
            sequence = LeftOut;
        } else if (bytes) {
            sequence = 0;
            for (const char byte : *bytes) {
                sequence = sequence << 8 | static_cast<std::uint8_t>(byte);
            }
            if (bytes->size() > 2 || sequence >= LeftOut) {
                fail(page, hex(point) + " is written as bytes that the tables cannot hold");
            }
        }
        const std::uint16_t first = point < 0x10000 ? firstReadingAs[point] : Unwritable;
        if (sequence != first) {
            tables.writtenAs.emplace_back(point, static_cast<std::uint16_t>(sequence));
        }
    }
}

// ASCII reads and is written as itself, so that text all in ASCII needs no tables.
void checkAscii(std::uint32_t page, const Tables& tables) {
    for (std::uint32_t byte = 0; byte < 0x80; ++byte) {
        if (tables.readAs[byte] != byte) {
            fail(page, hex(byte) + " does not read as itself");
        }
    }
    if (!tables.writtenAs.empty() && tables.writtenAs.front().first < 0x80) {
        fail(page, hex(tables.writtenAs.front().first) + " is not written as itself");
    }
}

// The page's tables as the conversion holds them: a row for each lead byte, each with the
// code points of its trail bytes from the first to the last that makes a pair.
archive::ByteCodePage pageOf(std::uint32_t page, const Tables& tables) {
    archive::ByteCodePage built;
    built.number = page;
    std::copy_n(tables.readAs.begin(), built.singles.size(), built.singles.begin());
    for (std::uint32_t lead = 0; tables.hasPairs && lead < 0x100; ++lead) {
        std::uint32_t first = 0x100;
        std::uint32_t last = 0;
        // Only bytes from 0x80 lead pairs; below, readAs holds the single bytes.
        for (std::uint32_t trail = 0; trail < 0x100 && lead >= 0x80; ++trail) {
            if (tables.readAs[lead << 8 | trail] != NoCharacter) {
                first = std::min(first, trail);
                last = trail;
            }
        }
        if (first > last) {
            built.rows.push_back({1, 0, 0});
            continue;
        }
        if (built.pairs.size() > 0xFFFF) {
            fail(page, "too many pairs for the rows' offsets");
        }
        built.rows.push_back({static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last),
                              static_cast<std::uint16_t>(built.pairs.size())});
        for (std::uint32_t trail = first; trail <= last; ++trail) {
            built.pairs.push_back(tables.readAs[lead << 8 | trail]);
        }
    }
    for (const auto& [point, sequence] : tables.writtenAs) {
        built.writtenAs.push_back({point, sequence});
    }
    return built;
}

// The file's layout is in archive/code_page_tables.h.
void writeNumber(std::ostream& out, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.put(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

void writePage(std::ostream& out, const archive::ByteCodePage& page) {
    writeNumber(out, page.number, 4);
    writeNumber(out, static_cast<std::uint32_t>(page.rows.size()), 4);
    writeNumber(out, static_cast<std::uint32_t>(page.pairs.size()), 4);
    writeNumber(out, static_cast<std::uint32_t>(page.writtenAs.size()), 4);
    for (const std::uint16_t single : page.singles) {
        writeNumber(out, single, 2);
    }
    for (const archive::LeadRow& row : page.rows) {
        writeNumber(out, row.firstTrail, 1);
        writeNumber(out, row.lastTrail, 1);
        writeNumber(out, row.offset, 2);
    }
    for (const std::uint16_t pair : page.pairs) {
        writeNumber(out, pair, 2);
    }
    for (const archive::WrittenAs& written : page.writtenAs) {
        writeNumber(out, written.codePoint, 4);
        writeNumber(out, written.sequence, 2);
    }
}

void writeFile(std::ostream& out) {
    out.write(archive::TablesMagic, 4);
    writeNumber(out, archive::TablesVersion, 4);
    for (const std::uint32_t page : archive::BytePages) {
        Tables tables;
        readSequences(page, tables);
        writeCodePoints(page, tables);
        checkAscii(page, tables);
        writePage(out, pageOf(page, tables));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: code_page_tables OUTPUT\n");
        return 2;
    }
    try {
        std::ofstream out(argv[1], std::ios::binary);
        writeFile(out);
        if (!out.flush()) {
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "code_page_tables: %s\n", error.what());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
