// Linux and Windows: each request waits for its answer on a thread of its own.
#include "internal.h"

#include <thread>

namespace net {

Pending send(Request request) {
    auto slot = std::make_shared<Pending::Slot>();
    if (std::optional<Answer> refused = refusedUnsent(request)) {
        deliver(*slot, std::move(*refused));
        return Pending(slot);
    }
    // Detached: a game that ends while a request is under way does not wait for it. The
    // thread owns its request and a share of the slot, and touches nothing else of the game.
    std::thread([request = std::move(request), slot] {
        deliver(*slot, exchange(request));
    }).detach();
    return Pending(slot);
}

} // namespace net
