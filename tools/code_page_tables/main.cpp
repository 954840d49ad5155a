// code_page_tables: writes the tables of archive/code_page_tables.h as a C++ source, from
// what the archive layer of the build machine, through glibc's iconv, answers for every one-
// and two-byte sequence of each byte code page and for every code point. Fails when an answer
// does not fit the tables: a sequence that reads as more than one character, a character
// outside the Basic Multilingual Plane, or a byte that both stands alone and leads a pair.
#include "archive/code_page_tables.h"
#include "archive/internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using archive::LeftOut;
using archive::NoCharacter;
using archive::Unwritable;

constexpr std::uint32_t Pages[] = {932, 936, 949, 950, 1252};
static_assert(std::size(Pages) == std::tuple_size_v<decltype(archive::byteCodePages)>);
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

// "{a, b, c}", built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) of the insert
// at the front that operator+ may make.
std::string braced(std::initializer_list<std::string> parts) {
    std::string text = "{";
    for (const std::string& part : parts) {
        text += text.size() > 1 ? ", " : "";
        text += part;
    }
    text += "}";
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

void writeArray(std::ostream& out, const std::string& declaration,
                const std::vector<std::string>& items) {
    out << declaration << " = {";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << (i % 12 == 0 ? "\n    " : " ") << items[i] << ",";
    }
    out << "\n};\n";
}

// The page's arrays, and the entry of byteCodePages that holds them.
std::string writePage(std::ostream& out, std::uint32_t page, const Tables& tables) {
    const std::string number = std::to_string(page);
    std::string entry = "{" + number + ", singles" + number;
    std::vector<std::string> singles;
    for (std::uint32_t byte = 0; byte < 0x100; ++byte) {
        singles.push_back(hex(tables.readAs[byte]));
    }
    writeArray(out, "constexpr std::uint16_t singles" + number + "[256]", singles);

    if (tables.hasPairs) {
        std::vector<std::string> rows;
        std::vector<std::string> pairs;
        for (std::uint32_t lead = 0; lead < 0x100; ++lead) {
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
                rows.push_back("{1, 0, 0}");
                continue;
            }
            if (pairs.size() > 0xFFFF) {
                fail(page, "too many pairs for the rows' offsets");
            }
            rows.push_back(braced({hex(first), hex(last), std::to_string(pairs.size())}));
            for (std::uint32_t trail = first; trail <= last; ++trail) {
                pairs.push_back(hex(tables.readAs[lead << 8 | trail]));
            }
        }
        writeArray(out, "constexpr LeadRow rows" + number + "[256]", rows);
        writeArray(out, "constexpr std::uint16_t pairs" + number + "[]", pairs);
        entry += ", rows" + number + ", pairs" + number;
    } else {
        entry += ", {}, {}";
    }

    if (!tables.writtenAs.empty()) {
        std::vector<std::string> writtenAs;
        for (const auto& [point, sequence] : tables.writtenAs) {
            writtenAs.push_back(braced({hex(point), hex(sequence)}));
        }
        writeArray(out, "constexpr WrittenAs writtenAs" + number + "[]", writtenAs);
        entry += ", writtenAs" + number;
    } else {
        entry += ", {}";
    }
    return entry + "}";
}

void writeSource(std::ostream& out) {
    out << "// Written by tools/code_page_tables from glibc's iconv.\n"
           "#include \"code_page_tables.h\"\n\n"
           "namespace archive {\n\nnamespace {\n\n";
    std::vector<std::string> entries;
    for (const std::uint32_t page : Pages) {
        Tables tables;
        readSequences(page, tables);
        writeCodePoints(page, tables);
        entries.push_back(writePage(out, page, tables));
        out << "\n";
    }
    out << "} // namespace\n\nconst std::array<ByteCodePage, " << entries.size()
        << "> byteCodePages{{\n";
    for (const std::string& entry : entries) {
        out << "    " << entry << ",\n";
    }
    out << "}};\n\n} // namespace archive\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: code_page_tables OUTPUT.cpp\n");
        return 2;
    }
    try {
        std::ofstream out(argv[1]);
        writeSource(out);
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
