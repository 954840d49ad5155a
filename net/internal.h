// What the platforms' files share.
#pragma once

#include "net/net.h"

#include <mutex>

namespace net {

struct Pending::Slot {
    std::mutex lock;
    std::optional<Answer> answer;
};

// Puts the answer where Pending::take finds it; from any thread.
void deliver(Pending::Slot& slot, Answer answer);

// The answer to a request that is not to be sent at all: an address that is not http:// or
// https://, a body over MaxRequestBytes. Nothing for one that may be sent.
std::optional<Answer> refusedUnsent(const Request& request);

// Desktop: the whole exchange, waiting for it (on a thread of its own), from the platform's
// file.
Answer exchange(const Request& request);

} // namespace net
