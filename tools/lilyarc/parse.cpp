#include "parse.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace lilyarc {
namespace {

constexpr std::uint32_t NoPosition = 0xFFFFFFFF;

// The parse is planned and handed on in stretches of this many positions (a match may
// reach past the end of one): the plan's memory stays small, and little is lost at the
// seams.
constexpr std::size_t Stretch = std::size_t{1} << 16;

std::uint32_t load32(const std::uint8_t* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Both match finders start from the positions that share a hash of their first four bytes,
// in a table that grows with the content: about four positions to a hash, so that random
// content, which repeats nothing, has short lists to search.
int hashBitsFor(std::size_t size) {
    return std::clamp(static_cast<int>(std::bit_width(size)) - 2, 10, 22);
}

std::uint32_t hashOf(const std::uint8_t* at, int bits) {
    return (load32(at) * 2654435761u) >> (32 - bits);
}

// How many bytes a and b have in common from their starts, up to limit.
std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t length = 0;
    while (length + 8 <= limit) {
        std::uint64_t wordA;
        std::uint64_t wordB;
        std::memcpy(&wordA, a + length, 8);
        std::memcpy(&wordB, b + length, 8);
        if (wordA != wordB) {
            const int sameBits = std::endian::native == std::endian::little
                                     ? std::countr_zero(wordA ^ wordB)
                                     : std::countl_zero(wordA ^ wordB);
            return length + static_cast<std::size_t>(sameBits / 8);
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

// Hands tokens on a stretch at a time.
class TokenBatches {
  public:
    explicit TokenBatches(const std::function<void(std::span<const Token>)>& take) : take_(take) {}
    void add(Token token) {
        tokens_.push_back(token);
        if (tokens_.size() == Stretch) {
            flush();
        }
    }
    void flush() {
        if (!tokens_.empty()) {
            take_(tokens_);
            tokens_.clear();
        }
    }

  private:
    const std::function<void(std::span<const Token>)>& take_;
    std::vector<Token> tokens_;
};

// --- Fast: hash chains, the first good match ----------------------------------------------

// A match this long is taken without searching further: long repeats and runs stay fast,
// and a longer search would gain little.
constexpr std::size_t NiceLength = 256;
// After a match this long the chain is searched less deeply, and the next position is not
// tried for a better one.
constexpr std::size_t GoodLength = 16;
constexpr int MaxChainDepth = 48;

// Bytes saved by writing a match as a reference instead of literals. Escaped literals are
// counted as one byte: the escape byte is the rarest byte of the content.
std::ptrdiff_t savings(const Token& match) {
    if (match.length == 0) {
        return 0;
    }
    return static_cast<std::ptrdiff_t>(match.length) -
           static_cast<std::ptrdiff_t>(referenceSize(match.length, match.distance));
}

// Hash chains over the positions of the content: for each hash the newest position, and
// for each position the next older one with the same hash. The chain links live in a ring
// as large as the reference window, so memory stays bounded.
class ChainFinder {
  public:
    explicit ChainFinder(std::span<const std::uint8_t> content)
        : bytes(content.data()), size(content.size()), hashBits(hashBitsFor(content.size())),
          head(std::size_t{1} << hashBits, NoPosition) {
        const std::size_t ringSize =
            std::min(std::bit_ceil(std::max<std::size_t>(size, 1)), MaxDistance);
        older.assign(ringSize, NoPosition);
        ringMask = ringSize - 1;
    }

    // The reference that saves most at position, searching a bounded part of its chain.
    Token find(std::size_t position) {
        insertBefore(position);
        Token best;
        if (position + MinLength > size) {
            return best;
        }
        const std::uint8_t* const here = bytes + position;
        const std::uint32_t* const links = older.data();
        const std::size_t limit = std::min(MaxLength, size - position);
        std::ptrdiff_t bestSavings = 0;
        std::uint32_t candidate = head[hashOf(here, hashBits)];
        for (int depth = MaxChainDepth; depth > 0 && candidate != NoPosition; --depth) {
            const std::size_t distance = position - candidate;
            if (distance > MaxDistance) {
                break;
            }
            // Nearer candidates come first, so a later one pays only when it is longer.
            const std::uint8_t* const there = bytes + candidate;
            if (there[best.length] == here[best.length] && load32(there) == load32(here)) {
                const Token match{static_cast<std::uint32_t>(commonLength(there, here, limit)),
                                  static_cast<std::uint32_t>(distance)};
                if (savings(match) > bestSavings) {
                    best = match;
                    bestSavings = savings(match);
                    if (match.length >= NiceLength || match.length == limit) {
                        break;
                    }
                    if (match.length >= GoodLength) {
                        depth = std::min(depth, MaxChainDepth / 4); // good enough: look less
                    }
                }
            }
            const std::uint32_t next = links[candidate & ringMask];
            if (next == NoPosition || next >= candidate) { // end of chain, or a link reused
                break;
            }
            candidate = next;
        }
        return best;
    }

  private:
    void insertBefore(std::size_t end) {
        if (size < MinLength) {
            return;
        }
        end = std::min(end, size - MinLength + 1);
        for (; inserted < end; ++inserted) {
            const std::uint32_t hash = hashOf(bytes + inserted, hashBits);
            older[inserted & ringMask] = head[hash];
            head[hash] = static_cast<std::uint32_t>(inserted);
        }
    }

    const std::uint8_t* bytes;
    std::size_t size;
    int hashBits;
    std::vector<std::uint32_t> head;
    std::vector<std::uint32_t> older;
    std::size_t ringMask = 0;
    std::size_t inserted = 0; // positions below this are in the chains
};

// Greedy with one step of lazy matching: when the match one byte on saves more, a literal
// goes first.
void parseGreedily(std::span<const std::uint8_t> content, TokenBatches& tokens) {
    ChainFinder finder(content);
    std::size_t position = 0;
    while (position < content.size()) {
        Token match = finder.find(position);
        if (match.length == 0) {
            tokens.add({1, 0});
            ++position;
            continue;
        }
        while (match.length < GoodLength) {
            const Token next = finder.find(position + 1);
            if (savings(next) <= savings(match)) {
                break;
            }
            tokens.add({1, 0});
            ++position;
            match = next;
        }
        tokens.add(match);
        position += match.length;
    }
}

// --- Default and best: binary trees, the cheapest parse -------------------------------------

struct TreeSettings {
    int depth;              // tree nodes visited per position
    std::size_t niceLength; // a match this long ends the search and is taken as it is
};

TreeSettings treeSettings(PackLevel level) {
    return level == PackLevel::Best ? TreeSettings{256, 1024} : TreeSettings{24, 128};
}

// Binary trees over the positions of the content, one per hash of four bytes, each ordered
// by the bytes that follow its positions; the newest position is the root. Inserting a
// position walks its tree from the root and meets the positions that share the longest
// beginnings with it, nearest first, so the matches found on the way are the nearest for
// each length. The nodes live in a ring of the reference window's size.
class TreeFinder {
  public:
    TreeFinder(std::span<const std::uint8_t> content, TreeSettings chosen)
        : bytes(content.data()), size(content.size()), settings(chosen),
          hashBits(hashBitsFor(content.size())), head(std::size_t{1} << hashBits, NoPosition),
          ringSize(std::max<std::size_t>(std::min(content.size(), MaxDistance + 1), 1)),
          children(2 * ringSize, NoPosition) {}

    // Inserts position (each position once, in order) and appends to matches the matches
    // found on the way, each longer than the one before it.
    void insert(std::size_t position, std::vector<Token>* matches) {
        const std::size_t limit = std::min(settings.niceLength, size - position);
        if (limit < MinLength) {
            return; // too near the end for a match; no later position needs this one
        }
        const std::uint8_t* const here = bytes + position;
        std::uint32_t& root = head[hashOf(here, hashBits)];
        std::uint32_t candidate = root;
        root = static_cast<std::uint32_t>(position);
        // Where the next node smaller, and the next node larger, than here is hung.
        std::uint32_t* smaller = &children[2 * slot(position)];
        std::uint32_t* larger = smaller + 1;
        std::size_t smallerLength = 0; // bytes every smaller node still to come shares
        std::size_t largerLength = 0;
        std::size_t bestLength = MinLength - 1;
        for (int depth = settings.depth;; --depth) {
            if (candidate == NoPosition || position - candidate > MaxDistance || depth == 0) {
                *smaller = NoPosition;
                *larger = NoPosition;
                return;
            }
            std::uint32_t* const pair = &children[2 * slot(candidate)];
            const std::uint8_t* const there = bytes + candidate;
            std::size_t length = std::min(smallerLength, largerLength);
            if (there[length] == here[length]) {
                length += commonLength(there + length, here + length, limit - length);
                if (length > bestLength) {
                    bestLength = length;
                    if (matches) {
                        matches->push_back({static_cast<std::uint32_t>(length),
                                            static_cast<std::uint32_t>(position - candidate)});
                    }
                    if (length == limit) {
                        // As long as the search may look: the candidate stands in for
                        // here, whose subtrees are the candidate's.
                        *smaller = pair[0];
                        *larger = pair[1];
                        return;
                    }
                }
            }
            if (there[length] < here[length]) {
                *smaller = candidate;
                smaller = &pair[1];
                candidate = *smaller;
                smallerLength = length;
            } else {
                *larger = candidate;
                larger = &pair[0];
                candidate = *larger;
                largerLength = length;
            }
        }
    }

    std::size_t niceLength() const { return settings.niceLength; }

  private:
    // The ring holds the whole content up to 16 MiB + 1 bytes: no division for those.
    std::size_t slot(std::size_t position) const {
        return position < ringSize ? position : position % ringSize;
    }

    const std::uint8_t* bytes;
    std::size_t size;
    TreeSettings settings;
    int hashBits;
    std::vector<std::uint32_t> head;
    std::size_t ringSize;
    std::vector<std::uint32_t> children; // smaller and larger child of each ring slot
};

// The cheapest way found to reach a position of the stretch: its cost in bytes, then in
// references, and its last token, a literal (length 1, distance 0) or a reference. Of two
// plans as small, the one with fewer references unpacks faster: the unpacker copies
// literals along with their neighbours, but stops for every reference to read it and copy
// from elsewhere, so a reference that saves no byte is left out.
struct Arrival {
    std::uint64_t cost = std::numeric_limits<std::uint64_t>::max();
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};
constexpr std::uint64_t ReferenceCost = 1;
constexpr std::uint64_t ByteCost = std::uint64_t{1} << 32; // more than the references of a plan

// The cheapest parse in bytes over the matches that the trees find, planned a stretch at a
// time.
void parseCheapest(std::span<const std::uint8_t> content, std::uint8_t escapeByte, PackLevel level,
                   const std::function<void(std::span<const Token>)>& take) {
    TreeFinder finder(content, treeSettings(level));
    std::vector<Arrival> arrivals(Stretch + MaxLength + 1);
    std::vector<Token> matches;
    std::vector<Token> plan;
    const std::size_t size = content.size();
    std::size_t start = 0;
    while (start < size) {
        const std::size_t stretchEnd = std::min(size, start + Stretch);
        std::fill(arrivals.begin(), arrivals.end(), Arrival{});
        arrivals[0].cost = 0;
        const auto reach = [&](std::size_t at, std::uint64_t cost, std::size_t length,
                               std::size_t distance) {
            Arrival& arrival = arrivals[at];
            if (cost < arrival.cost) {
                arrival = {cost, static_cast<std::uint32_t>(length),
                           static_cast<std::uint32_t>(distance)};
            }
        };
        std::size_t i = 0; // position start + i
        while (start + i < stretchEnd) {
            const std::size_t position = start + i;
            const std::uint64_t here = arrivals[i].cost;
            const std::uint8_t byte = content[position];
            reach(i + 1, here + (byte == escapeByte ? 2 : 1) * ByteCost, 1, 0);
            matches.clear();
            finder.insert(position, &matches);
            if (matches.empty()) {
                ++i;
                continue;
            }
            Token longest = matches.back();
            if (longest.length >= finder.niceLength()) {
                // Long enough to take as it is, after stretching it as far as it goes. Of
                // the positions it covers only the last ones are inserted: the earlier ones
                // repeat what the trees hold already, and inserting every position of a long
                // run would compare the run over and over.
                const std::size_t limit = std::min(MaxLength, size - position);
                longest.length += static_cast<std::uint32_t>(commonLength(
                    content.data() + position + longest.length - longest.distance,
                    content.data() + position + longest.length, limit - longest.length));
                reach(i + longest.length,
                      here + referenceSize(longest.length, longest.distance) * ByteCost +
                          ReferenceCost,
                      longest.length, longest.distance);
                for (std::size_t covered =
                         std::max<std::size_t>(1, longest.length - finder.niceLength());
                     covered < longest.length; ++covered) {
                    finder.insert(position + covered, nullptr);
                }
                i += longest.length;
                continue;
            }
            std::size_t length = MinLength;
            for (const Token& match : matches) {
                for (; length <= match.length; ++length) {
                    reach(i + length,
                          here + referenceSize(length, match.distance) * ByteCost + ReferenceCost,
                          length, match.distance);
                }
            }
            ++i;
        }
        // Back from the end of the stretch along the cheapest arrivals, then written forwards.
        plan.clear();
        for (std::size_t at = i; at != 0; at -= arrivals[at].length) {
            plan.push_back({arrivals[at].length, arrivals[at].distance});
        }
        std::reverse(plan.begin(), plan.end());
        take(plan);
        start += i;
    }
}

} // namespace

void parseContent(std::span<const std::uint8_t> content, std::uint8_t escapeByte, PackLevel level,
                  const std::function<void(std::span<const Token>)>& take) {
    if (level == PackLevel::Fast) {
        TokenBatches tokens(take);
        parseGreedily(content, tokens);
        tokens.flush();
    } else {
        parseCheapest(content, escapeByte, level, take);
    }
}

std::optional<PackLevel> packLevelNamed(std::string_view name) {
    for (const PackLevel level : PackLevels) {
        if (nameOf(level) == name) {
            return level;
        }
    }
    return std::nullopt;
}

std::string_view nameOf(PackLevel level) {
    switch (level) {
    case PackLevel::Fast:
        return "fast";
    case PackLevel::Default:
        return "default";
    case PackLevel::Best:
        return "best";
    }
    return "";
}

std::size_t distanceWidth(std::size_t distance) {
    const std::size_t field = distance - 1;
    return field < 0x100 ? 1 : field < 0x10000 ? 2 : 3;
}

std::size_t referenceSize(std::size_t length, std::size_t distance) {
    return 2 + (length - MinLength >= 32 ? 1 : 0) + distanceWidth(distance);
}

} // namespace lilyarc
