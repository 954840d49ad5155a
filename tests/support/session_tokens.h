// Session tokens as the board makes them and as it never does: one table, run against each
// reader of tokens (the replay reader, the board's server, the game's board client), so that
// all three take exactly the same ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace token_test {

struct TokenCase {
    const char* what;
    std::string token;
    bool valid;
};

// A token of the board's form, for the readers that do not check its signature.
inline const std::string formOfTheBoard =
    "1.0123456789abcdef0123456789abcdef.1800000000000."
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// valid, a token of the board's form (1.ID.CREATED.SIGNATURE), and changes of it that break
// the form: each kind of character that is not in it, in the part where it is nearest to
// passing, and each part too short or too long.
inline std::vector<TokenCase> tokenCases(const std::string& valid) {
    const std::size_t id = 2;
    const std::size_t created = valid.find('.', id) + 1;
    const std::size_t signature = valid.rfind('.') + 1;
    const auto with = [&](std::size_t at, std::size_t cut, std::string_view put) {
        std::string changed = valid;
        changed.replace(at, cut, put);
        return changed;
    };
    return {
        {"the board's own", valid, true},
        {"an upper-case hex digit", with(id, 1, "A"), false},
        {"a letter past f", with(signature, 1, "g"), false},
        {"a blank", with(id, 1, " "), false},
        {"a tab", with(id, 1, "\t"), false},
        {"a number sign", with(signature, 1, "#"), false},
        {"a hyphen", with(id, 1, "-"), false},
        {"an underscore", with(id, 1, "_"), false},
        {"a byte past ASCII", with(id, 2, "\xc3\xa9"), false},
        {"a dot in the id", with(id, 1, "."), false},
        {"a leading 0 in the time", with(created, 0, "0"), false},
        {"a sign before the time", with(created, 0, "-"), false},
        {"a time of 19 digits", with(created, 0, "100000"), false},
        {"no time", with(created, signature - 1 - created, ""), false},
        {"another version", with(0, 1, "2"), false},
        {"an id a digit short", with(id, 1, ""), false},
        {"a signature a digit long", valid + "0", false},
        {"a part too many", valid + ".0", false},
        {"past the longest", valid + std::string(200, 'a'), false},
        {"empty", "", false},
    };
}

} // namespace token_test
