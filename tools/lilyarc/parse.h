// The packer's levels and its parses: the literals and back-references in which content is
// packed, found with hash chains (fast) or with binary trees and the cheapest parse in
// bytes (default and best).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace lilyarc {

// How hard the packer works. Fast: the first good match at each position, from hash chains.
// Default and best: the cheapest parse of each stretch of content in bytes, over the matches
// that binary trees find in the whole 16 MiB reach; best searches them deeper.
enum class PackLevel { Fast, Default, Best };
inline constexpr PackLevel PackLevels[] = {PackLevel::Fast, PackLevel::Default, PackLevel::Best};

// "fast", "default" or "best"; nothing for another name.
std::optional<PackLevel> packLevelNamed(std::string_view name);
std::string_view nameOf(PackLevel level);

// What a back-reference can say: its length and how far back it reaches.
inline constexpr std::size_t MinLength = 4;
inline constexpr std::size_t MaxLength = 8195;
inline constexpr std::size_t MaxDistance = std::size_t{1} << 24;

// One token of a parse: a literal (length 1, distance 0) or a back-reference.
struct Token {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// Bytes of the distance field of a back-reference: 1 to 3.
std::size_t distanceWidth(std::size_t distance);

// Bytes of a back-reference: escape byte, code byte, a length byte for lengths above 35,
// the distance field.
std::size_t referenceSize(std::size_t length, std::size_t distance);

// The parse of content at level, with escapeByte as the escape byte (a literal of it costs
// two bytes), handed to take in order a stretch at a time: the parse of a large file is
// never held whole.
void parseContent(std::span<const std::uint8_t> content, std::uint8_t escapeByte, PackLevel level,
                  const std::function<void(std::span<const Token>)>& take);

} // namespace lilyarc
