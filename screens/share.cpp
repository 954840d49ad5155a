#include "kit/kit.h"
#include "screens/screens.h"

#include <string>

namespace {

// Scheme and host of the service's site; the build sets it in one place.
constexpr char shareSite[] = LILYHOP_SHARE_SITE;

// After the score: the word for points, the pun, then a space, the game's hashtag, a space,
// the event's hashtag, a space and the version. The space and the number sign are already
// escaped here; nothing else in the address is.
constexpr char statusTail[] = "点でLilyhopped！%20%23Lilyhop%20%23Zidarizer%20VER" LILYHOP_VERSION;

} // namespace

std::string shareAddress(std::int32_t gameScore) {
    return std::string(shareSite) + "/?status=" + std::to_string(gameScore) + statusTail;
}

void openShareLink() {
    kit::openUrl(shareAddress(score).c_str());
}
