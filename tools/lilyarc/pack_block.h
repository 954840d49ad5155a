// The packed-block encoder: the match finders and parsers that turn a member's content into
// literals and back-references.
#pragma once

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

// The packed block of content, head included, that archive::unpackBlock reads back to
// content. Its escape byte is the least frequent byte of content. Nothing when content is
// too large for the block's 32-bit sizes.
std::optional<std::vector<std::uint8_t>> packBlock(std::span<const std::uint8_t> content,
                                                   PackLevel level);

} // namespace lilyarc
