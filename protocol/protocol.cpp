/*
 * Joins a session token's parts into text and takes such text apart again; the writer checks
 * nothing, while the reader refuses whatever strays from the form.
 */
#include "protocol/protocol.h"

#include <charconv>

namespace protocol {

namespace {

bool lowerHex(std::string_view text, std::size_t digits) {
    return text.size() == digits &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

} // namespace

std::string makeToken(std::string_view id, long long createdMs, std::string_view signature) {
    return "1." + std::string(id) + "." + std::to_string(createdMs) + "." + std::string(signature);
}

std::optional<Token> readToken(std::string_view text) {
    if (text.size() > MaxTokenBytes || !text.starts_with("1.")) {
        return std::nullopt;
    }
    text.remove_prefix(2);
    const std::size_t idEnd = text.find('.');
    // With no first dot, idEnd + 1 would wrap round to 0 and search from the start, so npos is
    // passed on instead.
    const std::size_t createdEnd =
        idEnd == std::string_view::npos ? idEnd : text.find('.', idEnd + 1);
    if (createdEnd == std::string_view::npos) {
        return std::nullopt;
    }
    Token token;
    token.id = text.substr(0, idEnd);
    const std::string_view created = text.substr(idEnd + 1, createdEnd - idEnd - 1);
    // A third dot would land in here and fail the hex check below.
    token.signature = text.substr(createdEnd + 1);
    if (!lowerHex(token.id, IdDigits) || !lowerHex(token.signature, SignatureDigits) ||
        created.empty() || created.size() > CreatedDigits ||
        created.find_first_not_of("0123456789") != std::string_view::npos ||
        (created.size() > 1 && created[0] == '0')) {
        return std::nullopt;
    }
    // The conversion cannot fail: the checks leave 1 to 18 digits, and 999999999999999999 is below
    // 2^63, about 9.22e18.
    std::from_chars(created.data(), created.data() + created.size(), token.createdMs);
    return token;
}

} // namespace protocol
