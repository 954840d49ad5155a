// HTTP for the game: one request at a time per caller, sent in the background, its answer
// taken once a step, so that no frame ever waits for the network. One file a platform does
// the sending: libcurl on Linux, WinHTTP on Windows, the browser's fetch on the web page.
// Certificates are checked as the platform checks them; nothing follows a redirect.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace net {

// A request's body at the most: a board's whole submission is under 256 KiB.
inline constexpr std::size_t MaxRequestBytes = 256 * 1024;
// An answer's body at the most: a board answers a few hundred bytes.
inline constexpr std::size_t MaxAnswerBytes = 64 * 1024;

struct Request {
    std::string url; // http:// or https://
    // POST, with the body as application/json (an empty one too); else GET.
    bool post = false;
    std::string body;
    // For connecting and for the whole exchange.
    int timeoutMs = 15000;
};

// Why a request got no answer.
enum class Failure {
    None,
    Offline,     // no connection: the name not found, the connection refused, no network
    TimedOut,    // no whole answer within the time-out
    TooLarge,    // the answer, or the request, is over its cap
    Certificate, // the server's TLS certificate is not one the platform trusts
    BadAddress,  // not an http:// or https:// address
    Other,
};

struct Answer {
    Failure failure = Failure::None;
    int status = 0;     // the HTTP status, when failure is None
    std::string body;   // at most MaxAnswerBytes
    std::string detail; // what the platform said of a failure, for a line on standard error
};

// A short word for a failure, as the player reads it: "offline", "timed out"...
const char* failureWord(Failure failure);

// A request under way. Its answer is kept until taken, also when the request outlives the
// caller's interest in it.
class Pending {
  public:
    struct Slot;
    explicit Pending(std::shared_ptr<Slot> answerSlot) : slot(std::move(answerSlot)) {}
    // The answer once it has come, taken out; nothing while the request is under way, and
    // nothing again after the answer was taken.
    std::optional<Answer> take();

  private:
    std::shared_ptr<Slot> slot;
};

// Starts a request in the background and returns at once.
Pending send(Request request);

} // namespace net
