// The packer's levels, and the parse of the default and best levels: the cheapest sequence
// of literals and back-references, in bytes, over the matches that binary trees find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lilyarc {

// How hard the packer works. Fast: the first good match at each position, from hash chains.
// Default and best: the cheapest parse of each stretch of content in bytes, over the matches
// that binary trees find in the whole 16 MiB reach; best searches them deeper.
enum class PackLevel { Fast, Default, Best };
inline constexpr PackLevel PackLevels[] = {PackLevel::Fast, PackLevel::Default, PackLevel::Best};

// "fast", "default" or "best"; nothing for another name.
std::optional<PackLevel> packLevelNamed(std::string_view name);
std::string_view nameOf(PackLevel level);

// One token of a parse: a literal (length 1, distance 0) or a back-reference.
struct Token {
    std::size_t length = 0;
    std::size_t distance = 0;
};

// The cheapest parse of content, for the default or the best level, with escapeByte as
// the escape byte (a literal of it costs two bytes).
std::vector<Token> cheapestParse(std::span<const std::uint8_t> content, std::uint8_t escapeByte,
                                 PackLevel level);

// Bytes of a back-reference: escape byte, code byte, a length byte for lengths above 35,
// the distance field.
std::size_t referenceSize(std::size_t length, std::size_t distance);

// How many bytes a and b have in common from their starts, up to limit.
std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit);

} // namespace lilyarc
