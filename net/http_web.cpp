// The web page: the browser's fetch, which is asynchronous there; the browser checks the
// certificate, and the page's origin must be let in by the server (CORS).
#include "internal.h"

#include <emscripten/fetch.h>

#include <cstring>

namespace net {

namespace {

// What a fetch under way holds until it ends.
struct Fetching {
    std::shared_ptr<Pending::Slot> slot;
    std::string body;
};

// Both ends of a fetch: fetch calls a status outside 200..299 an error, the game does not. The
// browser has the whole answer in memory by then; the time-out bounds how much that can be.
void ended(emscripten_fetch_t* fetch) {
    const std::unique_ptr<Fetching> fetching(static_cast<Fetching*>(fetch->userData));
    Answer answer;
    if (fetch->status == 0) {
        answer = {Failure::Offline, 0, {}, fetch->statusText};
    } else if (fetch->numBytes > MaxAnswerBytes) {
        answer = {Failure::TooLarge, 0, {}, "the answer is over its cap"};
    } else {
        answer = {Failure::None,
                  fetch->status,
                  std::string(fetch->data, static_cast<std::size_t>(fetch->numBytes)),
                  {}};
    }
    emscripten_fetch_close(fetch);
    deliver(*fetching->slot, std::move(answer));
}

const char* const jsonHeaders[] = {"Content-Type", "application/json", nullptr};

} // namespace

Pending send(Request request) {
    auto slot = std::make_shared<Pending::Slot>();
    if (std::optional<Answer> refused = refusedUnsent(request)) {
        deliver(*slot, std::move(*refused));
        return Pending(slot);
    }
    auto* fetching = new Fetching{slot, std::move(request.body)};
    emscripten_fetch_attr_t attributes;
    emscripten_fetch_attr_init(&attributes);
    std::strcpy(attributes.requestMethod, request.post ? "POST" : "GET");
    attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attributes.timeoutMSecs = static_cast<unsigned long>(request.timeoutMs);
    attributes.userData = fetching;
    attributes.onsuccess = ended;
    attributes.onerror = ended;
    if (request.post) {
        attributes.requestHeaders = jsonHeaders;
        attributes.requestData = fetching->body.data();
        attributes.requestDataSize = fetching->body.size();
    }
    emscripten_fetch(&attributes, request.url.c_str());
    return Pending(slot);
}

} // namespace net
