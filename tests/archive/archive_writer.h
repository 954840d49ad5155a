// A small archive writer for the tests and the fuzz seeds. It is built from the byte layout
// of the format (header, name entries, file entries, directory records, key positions),
// not from the archive tool, so that the reader is checked against the layout itself.
#pragma once

#include "archive/archive.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive_test {

struct Node {
    std::string name; // bytes in the archive's code page
    bool directory = false;
    std::string content;              // a file's content
    std::optional<std::string> block; // a packed file's stored packed block
    std::vector<Node> children;
};

inline Node file(std::string name, std::string content) {
    return {std::move(name), false, std::move(content), std::nullopt, {}};
}
inline Node packedFile(std::string name, std::string content, std::string block) {
    return {std::move(name), false, std::move(content), std::move(block), {}};
}
inline Node dir(std::string name, std::vector<Node> children) {
    return {std::move(name), true, "", std::nullopt, std::move(children)};
}

inline void appendLe(std::string& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A packed block: head, then body as given.
inline std::string packedBlock(std::size_t unpackedSize, std::uint8_t escape,
                               std::string_view body) {
    std::string block;
    appendLe(block, unpackedSize, 4);
    appendLe(block, body.size() + 9, 4);
    block.push_back(static_cast<char>(escape));
    block.append(body);
    return block;
}

// A back-reference token as a packer writes it: the code c as c below the escape byte, else
// as c + 1; a length byte when the length needs more than 5 bits; the narrowest distance.
inline std::string reference(std::uint8_t escape, std::size_t length, std::size_t distance) {
    const std::size_t lengthField = length - 4;
    const std::size_t distanceField = distance - 1;
    const std::size_t width = distanceField < 0x100 ? 1 : distanceField < 0x10000 ? 2 : 3;
    const std::size_t code = (lengthField & 31) << 3 | (lengthField > 31 ? 4 : 0) | (width - 1);
    std::string token{static_cast<char>(escape),
                      static_cast<char>(code < escape ? code : code + 1)};
    if (lengthField > 31) {
        token.push_back(static_cast<char>(lengthField >> 5));
    }
    appendLe(token, distanceField, width);
    return token;
}

// A packed block and the content it unpacks to, built token by token; the content of a
// reference is copied byte by byte, each byte from distance bytes before it.
struct BlockBuilder {
    std::uint8_t escape;
    std::string body;
    std::string content;

    template <class Bytes> BlockBuilder& literals(const Bytes& bytes) {
        for (const auto byte : bytes) {
            content.push_back(static_cast<char>(byte));
            body.push_back(static_cast<char>(byte));
            if (static_cast<std::uint8_t>(byte) == escape) {
                body.push_back(static_cast<char>(byte));
            }
        }
        return *this;
    }
    BlockBuilder& reference(std::size_t length, std::size_t distance) {
        body += archive_test::reference(escape, length, distance);
        for (std::size_t i = 0; i < length; ++i) {
            content.push_back(content[content.size() - distance]);
        }
        return *this;
    }
    std::string block() const { return packedBlock(content.size(), escape, body); }
};

// A packed block made of literals, each escape byte doubled.
inline std::string literalBlock(std::string_view content, std::uint8_t escape = 0xFE) {
    std::string body;
    for (const char c : content) {
        body.push_back(c);
        if (static_cast<std::uint8_t>(c) == escape) {
            body.push_back(c);
        }
    }
    return packedBlock(content.size(), escape, body);
}

// The size and byte order of a code page's units: UTF-16 and UTF-32 of either byte order
// have units wider than a byte.
struct CodeUnit {
    std::size_t size;
    bool bigEndian;
};
inline CodeUnit codeUnitOf(std::uint64_t codePage) {
    const std::size_t size = codePage == 1200 || codePage == 1201     ? 2
                             : codePage == 32766 || codePage == 32767 ? 4
                                                                      : 1;
    return {size, codePage == 1201 || codePage == 32767};
}

// ASCII text in a code page's units, for names.
inline std::string encodeAscii(std::string_view text, std::uint64_t codePage) {
    const auto [unit, bigEndian] = codeUnitOf(codePage);
    std::string out;
    for (const char c : text) {
        std::string units(unit, '\0');
        units[bigEndian ? unit - 1 : 0] = c;
        out += units;
    }
    return out;
}

struct Layout {
    std::uint16_t version = 6;
    std::uint64_t codePage = 932; // written in versions 4 to 6
    std::size_t gap = 5;          // free bytes after the header, so offsets are not multiples of 12
    bool tablesFirst = false;     // the table block before the data area
};

struct KeyRegion {
    std::size_t offset;
    std::size_t size;
    std::uint64_t keyPosition;
};

// An archive before keying, with where its parts lie (file offsets), for editing fields.
struct Image {
    std::string plain;
    std::vector<KeyRegion> regions;
    std::uint16_t version = 0;
    std::size_t headerSize = 0;
    std::size_t dataStart = 0;
    std::size_t tableBlockStart = 0;
    std::size_t tableBlockSize = 0;
    std::size_t fileTable = 0;
    std::map<std::string, std::size_t> entryAt;    // each entry by its "/"-path
    std::map<std::string, std::size_t> recordAt;   // each directory's record; "" is the root
    std::map<std::string, std::size_t> nameAt;     // each entry's name entry
    std::map<std::string, std::size_t> dataAt;     // each file's stored bytes
    std::map<std::string, std::size_t> storedSize; // and their size (a packed block's, if packed)

    bool newGeneration() const { return version == 6; }
    std::size_t fieldWidth() const { return newGeneration() ? 8 : 4; }

    void put(std::size_t offset, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            plain[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }

    std::vector<std::uint8_t> keyed(const archive::KeyBytes& key) const {
        std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        for (const KeyRegion& region : regions) {
            archive::applyKey({bytes.data() + region.offset, region.size}, key, region.keyPosition);
        }
        return bytes;
    }
};

// The name with a to z upper-cased character by character in its code page.
inline std::string upperName(std::string_view name, std::uint64_t codePage) {
    std::string upper(name);
    const auto [unit, bigEndian] = codeUnitOf(codePage);
    for (std::size_t i = 0; i + unit <= upper.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(upper[i + k]); };
        std::size_t length = unit;
        const std::size_t low = bigEndian ? unit - 1 : 0;
        bool ascii = byte(low) < 0x80;
        for (std::size_t k = 0; k < unit; ++k) {
            ascii = ascii && (k == low || byte(k) == 0);
        }
        if (unit == 1) {
            const std::uint8_t lead = byte(0);
            const bool doubleByte = (codePage == 932 && ((lead >= 0x81 && lead <= 0x9F) ||
                                                         (lead >= 0xE0 && lead <= 0xFC))) ||
                                    ((codePage == 936 || codePage == 949 || codePage == 950) &&
                                     lead >= 0x81 && lead <= 0xFE);
            if (doubleByte) {
                length = 2;
                ascii = false;
            }
        }
        if (ascii && byte(low) >= 'a' && byte(low) <= 'z') {
            upper[i + low] = static_cast<char>(byte(low) - 0x20);
        }
        i += length;
    }
    return upper;
}

inline Image buildImage(const std::vector<Node>& root, const Layout& layout) {
    const std::uint16_t version = layout.version;
    const bool newGeneration = version == 6;
    const std::size_t width = newGeneration ? 8 : 4;
    const std::size_t headerSize = version <= 3 ? 24 : version <= 5 ? 28 : 48;
    const std::size_t entrySize = version <= 1 ? 40 : version <= 5 ? 44 : 64;
    const std::size_t recordSize = newGeneration ? 32 : 16;
    const std::uint64_t allBits = newGeneration ? ~std::uint64_t{0} : 0xFFFFFFFF;

    struct Directory {
        const std::vector<Node>* children;
        std::string path;
        std::size_t parent;
        std::size_t firstEntry = 0;
    };
    struct Entry {
        const Node* node;
        std::string path;
        std::size_t child = 0; // a directory's record index
        std::size_t nameOffset = 0;
        std::size_t dataOffset = 0;
    };
    std::vector<Directory> directories{{&root, "", 0}};
    std::vector<Entry> entries;
    for (std::size_t d = 0; d < directories.size(); ++d) {
        directories[d].firstEntry = entries.size();
        for (const Node& node : *directories[d].children) {
            const std::string path =
                directories[d].path.empty() ? node.name : directories[d].path + "/" + node.name;
            entries.push_back({&node, path});
            if (node.directory) {
                entries.back().child = directories.size();
                directories.push_back({&node.children, path, d});
            }
        }
    }

    std::string names;
    std::string data;
    for (Entry& entry : entries) {
        entry.nameOffset = names.size();
        const std::string& name = entry.node->name;
        const std::size_t words = name.size() / 4 + 1;
        const std::string upper = upperName(name, layout.codePage);
        std::uint16_t parity = 0;
        for (const char c : upper) {
            parity = static_cast<std::uint16_t>(parity + static_cast<std::uint8_t>(c));
        }
        appendLe(names, words, 2);
        appendLe(names, parity, 2);
        names += upper + std::string(4 * words - name.size(), '\0');
        names += name + std::string(4 * words - name.size(), '\0');
        if (!entry.node->directory) {
            entry.dataOffset = data.size();
            data += version >= 2 && entry.node->block ? *entry.node->block : entry.node->content;
        }
    }

    Image image;
    image.version = version;
    image.headerSize = headerSize;
    const std::size_t blockSize =
        names.size() + entries.size() * entrySize + directories.size() * recordSize;
    image.tableBlockSize = blockSize;
    const std::size_t dataStart =
        layout.tablesFirst ? headerSize + layout.gap + blockSize : headerSize + layout.gap;
    image.dataStart = dataStart;
    image.tableBlockStart =
        layout.tablesFirst ? headerSize + layout.gap : headerSize + layout.gap + data.size();
    image.fileTable = image.tableBlockStart + names.size();
    const std::size_t directoryTable = image.fileTable + entries.size() * entrySize;

    std::string block = names;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const Entry& entry = entries[e];
        const Node& node = *entry.node;
        image.entryAt[entry.path] = image.fileTable + e * entrySize;
        image.nameAt[entry.path] = image.tableBlockStart + entry.nameOffset;
        const bool packed = version >= 2 && node.block;
        const std::uint64_t dataOffset =
            node.directory ? entry.child * recordSize : entry.dataOffset;
        if (!node.directory) {
            image.dataAt[entry.path] = dataStart + entry.dataOffset;
            image.storedSize[entry.path] = packed ? node.block->size() : node.content.size();
        }
        appendLe(block, entry.nameOffset, width);
        appendLe(block, node.directory ? 0x10 : 0x20, width);
        appendLe(block, 132000000000000000ULL + e, 8); // creation time
        appendLe(block, 132000000000000001ULL, 8);     // last access time
        appendLe(block, 132000000000000002ULL + e, 8); // last write time
        appendLe(block, dataOffset, width);
        appendLe(block, node.directory ? 0 : node.content.size(), width);
        if (version >= 2) {
            appendLe(block, packed ? node.block->size() : allBits, width);
        }
    }
    for (std::size_t d = 0; d < directories.size(); ++d) {
        image.recordAt[directories[d].path] = directoryTable + d * recordSize;
        appendLe(block, 0, width); // spare
        appendLe(block, d == 0 ? allBits : directories[d].parent * recordSize, width);
        appendLe(block, directories[d].children->size(), width);
        appendLe(block, directories[d].firstEntry * entrySize, width);
    }

    std::string& out = image.plain;
    appendLe(out, archive::Magic, 2);
    appendLe(out, version, 2);
    appendLe(out, blockSize, 4);
    appendLe(out, dataStart, width);
    appendLe(out, image.tableBlockStart, width);
    appendLe(out, names.size(), width);
    appendLe(out, names.size() + entries.size() * entrySize, width);
    if (version >= 4) {
        appendLe(out, layout.codePage, width);
    }
    out += std::string(layout.gap, '\x77');
    out += layout.tablesFirst ? block + data : data + block;

    // Key positions: the header from 0; the table block from its offset up to version 4,
    // else from 0; a member's stored bytes from their offset up to version 4, else from its
    // size.
    image.regions.push_back({0, headerSize, 0});
    image.regions.push_back({image.tableBlockStart, blockSize,
                             version <= 4 ? image.tableBlockStart : std::uint64_t{0}});
    for (const Entry& entry : entries) {
        const Node& node = *entry.node;
        if (node.directory) {
            continue;
        }
        const std::size_t offset = dataStart + entry.dataOffset;
        const std::size_t stored =
            version >= 2 && node.block ? node.block->size() : node.content.size();
        image.regions.push_back(
            {offset, stored, version <= 4 ? std::uint64_t{offset} : node.content.size()});
    }
    return image;
}

} // namespace archive_test
