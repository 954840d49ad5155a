// What the game's board client, the board's server and the replay reader agree on: the
// session token's form, a session's life, the sizes the board takes, and a replay's session
// line. One header, so that none of them can drift from the others.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// How long after its making the board takes a session's game: a player's stay on the title,
// one game of 60 s and its result, with room for a slow network and an unsent game resent,
// and short enough that an address's one open session cannot be sat on for long.
inline constexpr long long SessionLifeMs = 30LL * 60 * 1000;

// The largest replay the board takes, and the largest request body (a replay with its JSON
// escapes, a session and a name).
inline constexpr std::size_t MaxReplayBytes = 64 * 1024;
inline constexpr std::size_t MaxRequestBytes = 4 * MaxReplayBytes;

// A session token is "1.ID.CREATED.SIGNATURE": the form's version 1, the session's id in
// IdDigits lowercase hex digits, the Unix ms the board made it in 1 to CreatedDigits decimal
// digits without a leading 0, and the board's signature of both in SignatureDigits lowercase hex
// digits. A replay's session line names one token, which is thus one word of it.
inline constexpr std::size_t IdDigits = 32;
inline constexpr std::size_t CreatedDigits = 18;
inline constexpr std::size_t SignatureDigits = 64;
inline constexpr std::size_t MaxTokenBytes = 2 + IdDigits + 1 + CreatedDigits + 1 + SignatureDigits;

struct Token {
    std::string_view id;
    long long createdMs = 0;
    std::string_view signature;
};

std::string makeToken(std::string_view id, long long createdMs, std::string_view signature);
// The parts of a token of the form above, pointing into text; nothing for any other text.
// Whether the signature holds is the board's to check.
std::optional<Token> readToken(std::string_view text);

} // namespace protocol
