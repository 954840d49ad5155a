#include "kit/kit.h"
#include "screens/screens.h"

#include <string>
#include <string_view>

namespace {

// Scheme and host of the service's site; the build sets it in one place.
constexpr char shareSite[] = LILYHOP_SHARE_SITE;

// The service's page for a new post, with its text filled in from the query.
constexpr char postIntent[] = "/intent/tweet?text=";

// After the score, the post as the player reads it: the word for points, the pun, the
// game's hashtag, the event's hashtag and the version. UTF-8 whatever the compiler's
// character set, since the address carries it as UTF-8.
constexpr std::u8string_view postTail =
    u8"点でLilyhopped！ #Lilyhop #Zidarizer VER" LILYHOP_VERSION;

// RFC 3986's unreserved characters as they are, every other byte as %XX: a space or a number
// sign left raw would end the text or the address early.
void appendPercentEncoded(std::string& address, std::u8string_view text) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    for (const char8_t byte : text) {
        const bool unreserved = (byte >= u8'A' && byte <= u8'Z') ||
                                (byte >= u8'a' && byte <= u8'z') ||
                                (byte >= u8'0' && byte <= u8'9') || byte == u8'-' ||
                                byte == u8'.' || byte == u8'_' || byte == u8'~';
        if (unreserved) {
            address += static_cast<char>(byte);
        } else {
            address += '%';
            address += hexDigits[byte >> 4];
            address += hexDigits[byte & 0x0F];
        }
    }
}

} // namespace

std::string shareAddress(std::int32_t gameScore) {
    const std::string digits = std::to_string(gameScore);
    std::u8string post(digits.begin(), digits.end());
    post += postTail;
    std::string address = std::string(shareSite) + postIntent;
    appendPercentEncoded(address, post);
    return address;
}

void openShareLink() {
    kit::openUrl(shareAddress(score).c_str());
}
