/*
 * Hands answers from one thread to another and refuses requests that must not go out. deliver
 * fills a slot and Pending::take empties it, both under the slot's lock. send asks refusedUnsent
 * before it starts any transfer, and a refusal reaches the caller through the same slot as a real
 * answer.
 */
#include "internal.h"

namespace net {

const char* failureWord(Failure failure) {
    switch (failure) {
    case Failure::None:
        return "answered";
    case Failure::Offline:
        return "offline";
    case Failure::TimedOut:
        return "timed out";
    case Failure::TooLarge:
        return "too large";
    case Failure::Certificate:
        return "certificate";
    case Failure::BadAddress:
        return "bad address";
    case Failure::Other:
        break;
    }
    return "failed";
}

std::optional<Answer> Pending::take() {
    const std::lock_guard<std::mutex> hold(slot->lock);
    std::optional<Answer> answer = std::move(slot->answer);
    // A moved-from optional still counts as filled; without the reset, a second take would return
    // a hollow Answer.
    slot->answer.reset();
    return answer;
}

void deliver(Pending::Slot& slot, Answer answer) {
    const std::lock_guard<std::mutex> hold(slot.lock);
    slot.answer = std::move(answer);
}

std::optional<Answer> refusedUnsent(const Request& request) {
    if (!request.url.starts_with("http://") && !request.url.starts_with("https://")) {
        return Answer{Failure::BadAddress, 0, {}, "not an http:// or https:// address"};
    }
    if (request.body.size() > MaxRequestBytes) {
        return Answer{Failure::TooLarge, 0, {}, "the request is over its cap"};
    }
    return std::nullopt;
}

} // namespace net
