// Windows: WinHTTP, a system library, with the system's certificate store checking the
// server's certificate.
#include "internal.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>

namespace net {

namespace {

// HINTERNET is a plain void pointer, hence the unique_ptr to void. In exchange the handles are
// declared session, connection, request, so they close in the reverse order on every return.
struct CloseInternet {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

// The first call only measures, the second fills. Flags of 0 turn malformed UTF-8 into replacement
// characters instead of failing.
std::wstring wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                        length);
    return converted;
}

// Has to come straight after the failing call, since another Windows call may overwrite the
// thread's last error. In a return statement it runs before the destructors of the handles, so
// closing them cannot change the code it reads.
Answer failed(const char* step) {
    const DWORD code = GetLastError();
    Failure failure = Failure::Other;
    switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CONNECTION_ERROR:
        failure = Failure::Offline;
        break;
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_TIMEOUT:
    case WSAETIMEDOUT:
        failure = Failure::TimedOut;
        break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        failure = Failure::Certificate;
        break;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        failure = Failure::BadAddress;
        break;
    default:
        break;
    }
    return {failure, 0, {}, std::string(step) + " failed, error " + std::to_string(code)};
}

} // namespace

Answer exchange(const Request& request) {
    const std::wstring url = wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl for a pointer into url and the
    // part's real length. The parts are not copies, so url must outlive their use, and they are
    // not terminated, so the strings below are built with lengths.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        return failed("reading the address");
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The extra info starts at the question mark: /scores and ?id=7 make /scores?id=7.
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const Internet session(WinHttpOpen(L"Lilyhop", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return failed("starting WinHTTP");
    }
    const int timeout = request.timeoutMs;
    // In order: resolving the name, connecting, sending, receiving.
    WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout);
    // Nothing goes out yet: the network is first used by WinHttpSendRequest, so an unreachable
    // server is reported as a failure of sending.
    const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
        return failed("connecting");
    }
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    const Internet exchange(WinHttpOpenRequest(connection.get(), request.post ? L"POST" : L"GET",
                                               path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    if (!exchange) {
        return failed("opening the request");
    }
    // The wait for the answer's headers has a time-out of its own, 90 s unless set.
    DWORD answerTimeout = static_cast<DWORD>(timeout);
    WinHttpSetOption(exchange.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answerTimeout,
                     sizeof answerTimeout);
    // A 3xx status then comes back as the answer itself, with Failure::None.
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(exchange.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                     sizeof noRedirects);
    const wchar_t* headers = request.post ? L"Content-Type: application/json\r\n" : nullptr;
    const auto bodyBytes = static_cast<DWORD>(request.body.size());
    // A header length of -1 has WinHTTP measure the terminated string. The body's length is given
    // twice, as the bytes handed over now and as the total, because the whole body goes in this
    // call. Receiving is tried only when sending worked, and either failure leaves its code for
    // failed to read.
    if (!WinHttpSendRequest(exchange.get(), headers,
                            headers != nullptr ? static_cast<DWORD>(-1L) : 0,
                            const_cast<char*>(request.body.data()), bodyBytes, bodyBytes, 0) ||
        !WinHttpReceiveResponse(exchange.get(), nullptr)) {
        return failed("sending");
    }
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                             WINHTTP_NO_HEADER_INDEX)) {
        return failed("reading the status");
    }
    std::string body;
    char buffer[8192];
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(exchange.get(), buffer, sizeof buffer, &read)) {
            return failed("receiving");
        }
        if (read == 0) {
            break;
        }
        // Checked before appending, so body never grows past the cap: eight full buffers of 8192
        // make exactly 65536 and pass, and one more byte is refused.
        if (body.size() + read > MaxAnswerBytes) {
            return {Failure::TooLarge, 0, {}, "the answer is over its cap"};
        }
        body.append(buffer, read);
    }
    return {Failure::None, static_cast<int>(status), std::move(body), {}};
}

} // namespace net
