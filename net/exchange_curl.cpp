// Linux: libcurl, with OpenSSL checking the server's certificate against the system's
// authorities.
#include "internal.h"

#include <curl/curl.h>

#include <memory>

namespace net {

namespace {

struct Received {
    std::string body;
    bool tooLarge = false;
};

// libcurl may call this several times for one body, and takes a return value other than the bytes
// offered as an error. The cap is inclusive: with 60000 bytes held, a piece of 5536 makes 65536
// and is kept, while one of 5537 is dropped whole.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* to) {
    auto& received = *static_cast<Received*>(to);
    const std::size_t bytes = size * count;
    if (received.body.size() + bytes > MaxAnswerBytes) {
        received.tooLarge = true;
        return 0; // ends the transfer
    }
    received.body.append(data, bytes);
    return bytes;
}

Failure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return Failure::Offline;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        return Failure::Certificate;
    case CURLE_FILESIZE_EXCEEDED:
        return Failure::TooLarge;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Failure::BadAddress;
    default:
        return Failure::Other;
    }
}

} // namespace

Answer exchange(const Request& request) {
    // Once, by whichever thread comes first; libcurl's own set-up is not to be raced.
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The result is kept for the life of the process, so a failed set-up answers every later
    // request the same way.
    if (started != CURLE_OK) {
        return {Failure::Other, 0, {}, curl_easy_strerror(started)};
    }
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return {Failure::Other, 0, {}, "libcurl did not start"};
    }
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    Received received;
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // No signals on a thread of the game's; the time-outs still hold.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    // This limit includes the connecting: at 15000 ms, a connection that took 6000 leaves 9000 for
    // the rest.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    // Stops an answer whose announced length is over the cap before its body is read; keep counts
    // the bytes of one that announces none.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE, static_cast<long>(MaxAnswerBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    if (request.post) {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        // Without a size libcurl would measure the body up to its first zero byte.
        // CURLOPT_POSTFIELDS also makes the request a POST and keeps only the pointer, so the body
        // has to stay unchanged until curl_easy_perform returns.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }
    const CURLcode code = curl_easy_perform(handle);
    // Asked before code: when keep stops the transfer, libcurl reports a write error, which
    // failureOf would turn into Other.
    if (received.tooLarge) {
        return {Failure::TooLarge, 0, {}, "the answer is over its cap"};
    }
    if (code != CURLE_OK) {
        return {failureOf(code), 0, {}, error[0] != '\0' ? error : curl_easy_strerror(code)};
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return {Failure::None, static_cast<int>(status), std::move(received.body), {}};
}

} // namespace net
