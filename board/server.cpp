// The board's HTTP API and its page, on cpp-httplib's threads: everything a request needs is
// in the storage or in the signed session it carries, so several servers can share a database.
#include "board/board.h"

#include "protocol/protocol.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

namespace leaderboard {

namespace {

using nlohmann::json;

// The body of a submission: a replay of 64 KiB grows by a few bytes a line as JSON.
constexpr std::size_t largestBody = protocol::MaxRequestBytes;
constexpr int largestPage = 100;
constexpr int aroundEach = 5; // entries either side of one, for around
// What an open session has left when it is handed out again: a stay on the title, a game of
// 60 s, its result and a slow answer, with room to spare.
constexpr long long sessionLeftAtLeastMs = 10 * 60 * 1000;

// The -1 asks for JSON on one line without indentation. The replace handler turns bytes that are
// not valid UTF-8 into U+FFFD, where the default handler would throw in the middle of an answer.
void answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                         "application/json");
}

// Handlers call this as "return error(...)", so a refusal also ends the handler.
void error(httplib::Response& response, int status, const std::string& message) {
    answer(response, status, {{"error", message}});
}

// Where text holds a control character other than a line feed (the C0 codes, DEL, and the
// C1 codes as UTF-8 writes them); npos when it holds none.
std::size_t controlAt(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Text for one line of the log: a request's parts are the client's, of any length.
std::string cutForLog(std::string_view text) {
    constexpr std::size_t longest = 300;
    return text.size() <= longest ? std::string(text) : std::string(text.substr(0, longest)) + "…";
}

// Takes the text only if all of it is one number within low and high, both included. For "12a"
// from_chars stops at the a, so end is not the text's end; empty text and a number too large for
// long long come back as failed.
std::optional<long long> numberIn(const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The client's address: the peer's, or, from a trusted proxy, the last address in
// X-Forwarded-For that no trusted proxy added. Every line of the header counts, joined in
// order: a proxy that appends a line of its own leaves the client's first line before it.
std::string clientAddress(const Settings& settings, const httplib::Request& request) {
    const auto trusted = [&](const std::string& address) {
        return std::any_of(
            settings.trustedProxies.begin(), settings.trustedProxies.end(),
            [&](const std::string& proxy) { return plainAddress(proxy) == plainAddress(address); });
    };
    std::string address = plainAddress(request.remote_addr);
    std::string forwarded;
    for (std::size_t line = 0; line < request.get_header_value_count("X-Forwarded-For"); ++line) {
        forwarded += (line == 0 ? "" : ",") + request.get_header_value("X-Forwarded-For", line);
    }
    while (trusted(address) && !forwarded.empty()) {
        const std::size_t comma = forwarded.rfind(',');
        std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
        last.erase(0, last.find_first_not_of(" \t"));
        last.erase(last.find_last_not_of(" \t") + 1);
        forwarded.erase(comma == std::string::npos ? 0 : comma);
        if (!last.empty()) {
            address = plainAddress(last);
        }
    }
    return address;
}

struct Api {
    const Settings& settings;
    const Key& key;
    Storage& storage;
    VerifierPool& verifiers;

    // Asks the storage for a rank on each board the entry is in, up to three queries; entry.rank
    // is not read, so callers may leave it 0.
    json entryJson(const Entry& entry, long long now) {
        json ranks;
        for (const auto& [name, period] :
             {std::pair{"all", Period::All}, {"week", Period::Week}, {"day", Period::Day}}) {
            const long long since = periodStartMs(period, now);
            // An entry submitted before the period began is not on that board, and its rank there
            // is null.
            ranks[name] = entry.submittedMs >= since ? json(storage.rankOf(entry, since)) : json();
        }
        return {{"id", entry.id},
                {"name", entry.name},
                {"score", entry.score},
                {"submitted", utcText(entry.submittedMs, true)},
                {"ranks", ranks},
                {"replay", "/api/v1/scores/" + std::to_string(entry.id) + "/replay"}};
    }

    json boardJson(const std::vector<Entry>& entries) {
        // Starting from an array makes an empty board come out as [], where a default json would
        // be null.
        json list = json::array();
        for (const Entry& entry : entries) {
            list.push_back({{"rank", entry.rank},
                            {"id", entry.id},
                            {"name", entry.name},
                            {"score", entry.score},
                            {"submitted", utcText(entry.submittedMs, true)}});
        }
        return list;
    }

    void newSession(const httplib::Request& request, httplib::Response& response) {
        const long long now = nowMs(settings);
        const std::string address =
            addressHash(key, addressGroup(clientAddress(settings, request)));
        if (settings.sessionsPerMinute > 0) {
            if (!storage.countRequest(address, now / 60000, settings.sessionsPerMinute)) {
                response.set_header("Retry-After", std::to_string(60 - now / 1000 % 60));
                return error(response, 429,
                             "at most " + std::to_string(settings.sessionsPerMinute) +
                                 " sessions a minute from one address");
            }
        }
        // One open session an address: asking again answers it, so that a seed is chosen
        // only by playing its game (or by throwing it away with a submission). It is given
        // again while a game and its result fit in what is left of its life.
        const std::optional<Session> session = readSession(
            key, storage.openSession(address, makeSession(key, now),
                                     now - protocol::SessionLifeMs + sessionLeftAtLeastMs,
                                     now - protocol::SessionLifeMs));
        if (!session) {
            return error(response, 500, "the open session is not one this board made");
        }
        answer(response, 201,
               {{"session", session->token},
                {"seed", session->seed},
                {"created", utcText(session->createdMs, true)},
                {"expires", utcText(session->createdMs + protocol::SessionLifeMs, true)}});
    }

    void submit(const httplib::Request& request, httplib::Response& response) {
        // A submission is one object of strings: anything nested deeper is not one.
        constexpr int deepest = 8;
        json body;
        try {
            body = json::parse(request.body, [](int depth, json::parse_event_t, json&) {
                if (depth > deepest) {
                    throw std::invalid_argument("nested");
                }
                return true;
            });
        } catch (const json::parse_error&) {
            return error(response, 400, "the request is not JSON");
        } catch (const json::out_of_range&) {
            return error(response, 400, "the request holds a number out of range");
        } catch (const std::invalid_argument&) {
            return error(response, 400,
                         "the request nests deeper than " + std::to_string(deepest) + " levels");
        }
        if (!body.is_object() || !body.contains("session") || !body["session"].is_string() ||
            !body.contains("name") || !body["name"].is_string() || !body.contains("replay") ||
            !body["replay"].is_string()) {
            return error(response, 400, "the request takes session, name and replay, as strings");
        }
        const std::string replayText = body["replay"];
        if (replayText.size() > protocol::MaxReplayBytes) {
            return error(response, 413, "the replay is longer than 64 KiB");
        }
        if (const std::size_t at = controlAt(replayText); at != std::string::npos) {
            const auto line =
                std::count(replayText.begin(), replayText.begin() + static_cast<long>(at), '\n');
            return error(response, 400,
                         "the replay holds a control character at line " +
                             std::to_string(line + 1) +
                             ": a replay's lines end with line feeds and hold no other");
        }
        const std::string name = body["name"];
        if (const std::optional<std::string> problem = nameProblem(name)) {
            return error(response, 400, *problem);
        }
        const std::optional<Session> session = readSession(key, body["session"].get<std::string>());
        if (!session) {
            return error(response, 400, "the session is not one this board made");
        }
        const long long now = nowMs(settings);
        if (now > session->createdMs + protocol::SessionLifeMs) {
            return error(response, 410,
                         "the session has expired: a game is taken up to " +
                             std::to_string(protocol::SessionLifeMs / 60000) +
                             " minutes after its session was made");
        }
        if (storage.sessionUsed(session->id)) {
            return error(response, 409, "the session has been used");
        }
        // The session is used only by the transaction that stores the score, or refuses the
        // replay: a fault in between (a full disk, a worker killed) leaves it usable, and the
        // game sends the replay again.
        const Verdict verdict = verifiers.verify(replayText, session->token, session->seed);
        std::string refusal = verdict.message;
        if (verdict.accepted && now - session->createdMs < verdict.gameMs) {
            refusal = "the game lasts " + std::to_string(verdict.gameMs) +
                      " ms on its clock, but it was submitted " +
                      std::to_string(now - session->createdMs) + " ms after its session was made";
        }
        if (!verdict.accepted || !refusal.empty()) {
            if (!storage.useSession(session->id, now)) {
                return error(response, 409, "the session has been used");
            }
            return error(response, 422, refusal);
        }
        NewScore score{name, verdict.score, replayText, session->id, now, verdict.gameMs};
        const std::optional<long long> id = storage.addScore(score);
        if (!id) {
            return error(response, 409, "the session has been used");
        }
        Entry entry{*id, name, verdict.score, now, 0};
        answer(response, 201, entryJson(entry, now));
    }

    void readBoard(const httplib::Request& request, httplib::Response& response) {
        // The dereference relies on periodNamed knowing each name the route's pattern lets
        // through: a board added to the pattern must be added there too.
        const Period period = *periodNamed(request.matches[1].str());
        long long limit = 50;
        long long offset = 0;
        if (request.has_param("limit")) {
            // A limit out of range is refused, not cut down to the nearest one allowed.
            const auto value = numberIn(request.get_param_value("limit"), 1, largestPage);
            if (!value) {
                return error(response, 400, "limit is a number from 1 to 100");
            }
            limit = *value;
        }
        if (request.has_param("offset")) {
            // The upper bound keeps the offset within an int for the cast below.
            const auto value = numberIn(request.get_param_value("offset"), 0, 1'000'000'000);
            if (!value) {
                return error(response, 400, "offset is a number from 0");
            }
            offset = *value;
        }
        const long long since = periodStartMs(period, nowMs(settings));
        answer(response, 200,
               {{"board", request.matches[1].str()},
                {"entries", boardJson(storage.board(since, static_cast<int>(limit),
                                                    static_cast<int>(offset)))}});
    }

    void around(const httplib::Request& request, httplib::Response& response) {
        const Period period = *periodNamed(request.matches[1].str());
        const auto id = numberIn(request.matches[2].str(), 1, LLONG_MAX);
        // An id of 0 is out of range and ends as an absent entry, without asking the storage.
        const std::optional<Entry> entry = id ? storage.entry(*id) : std::nullopt;
        const long long since = periodStartMs(period, nowMs(settings));
        // An entry that exists but is older than the period gets the same 404 as an unknown one.
        if (!entry || entry->submittedMs < since) {
            return error(response, 404, "there is no such entry on this board");
        }
        const long long rank = storage.rankOf(*entry, since);
        // Rank 20 gives offset 14, and eleven entries from there are ranks 15 to 25 with the entry
        // in the middle. Rank 3 would give -3, so the page starts at 0 and shows ranks 1 to 11.
        const long long offset = std::max(0LL, rank - 1 - aroundEach);
        answer(response, 200,
               {{"board", request.matches[1].str()},
                {"rank", rank},
                {"entries",
                 boardJson(storage.board(since, 2 * aroundEach + 1, static_cast<int>(offset)))}});
    }

    void score(const httplib::Request& request, httplib::Response& response) {
        const auto id = numberIn(request.matches[1].str(), 1, LLONG_MAX);
        const std::optional<Entry> entry = id ? storage.entry(*id) : std::nullopt;
        if (!entry) {
            return error(response, 404, "there is no such entry");
        }
        answer(response, 200, entryJson(*entry, nowMs(settings)));
    }

    void replayOf(const httplib::Request& request, httplib::Response& response) {
        const auto id = numberIn(request.matches[1].str(), 1, LLONG_MAX);
        const std::optional<std::string> text = id ? storage.replay(*id) : std::nullopt;
        if (!text) {
            return error(response, 404, "there is no such entry");
        }
        // The route lets only digits into this match, so no quote or line break can get into the
        // header.
        response.set_header("Content-Disposition", "attachment; filename=\"lilyhop-" +
                                                       request.matches[1].str() + ".replay\"");
        response.set_content(*text, "text/plain; charset=utf-8");
    }
};

// What a browser may do with the board's answers. The API's and the replays' are data, to
// be shown nowhere; the page at / is HTML with its style inline and no script; the game's
// page runs its inline scripts and its WebAssembly, fetches its files from here and posts to
// the board its player names, wherever it is. None of them is shown inside another site's
// frame.
constexpr char answerPolicy[] = "default-src 'none'; frame-ancestors 'none'";
constexpr char boardPagePolicy[] = "default-src 'none'; style-src 'unsafe-inline'; "
                                   "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr char gamePagePolicy[] =
    "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; "
    "connect-src 'self' http: https:; object-src 'none'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'";

bool holdsControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Whether a path under /game names a file whose real path, links followed, is in the page's
// folder (or names nothing, which is answered 404 anyway).
bool insidePageFolder(const std::filesystem::path& realFolder, const std::string& folder,
                      std::string_view path) {
    std::string file = folder + std::string(path.substr(std::string_view("/game").size()));
    if (file.ends_with('/')) {
        file += "index.html";
    }
    std::error_code missing;
    const std::filesystem::path real = std::filesystem::canonical(file, missing);
    if (missing) {
        return true;
    }
    const std::string inside = realFolder.string() + "/";
    return real.string().starts_with(inside);
}

void logLine(const httplib::Request& request, const httplib::Response& response) {
    const json line = {{"time", utcText(static_cast<long long>(std::time(nullptr)) * 1000, true)},
                       {"method", request.method},
                       {"path", cutForLog(request.path)},
                       {"status", response.status},
                       {"peer", request.remote_addr},
                       {"bytes", response.body.size()}};
    const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fputs(text.c_str(), stderr);
}

} // namespace

int serve(const Settings& settings, const Key& key, Storage& storage, VerifierPool& verifiers) {
    httplib::Server server;
    Api api{settings, key, storage, verifiers};
    const unsigned threads = std::max(4U, 2 * std::thread::hardware_concurrency());
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(largestBody);
    // An answer goes out as headers and body: without this, Nagle's wait on the second
    // write meets the client's delayed acknowledgement, 40 ms a request.
    server.set_tcp_nodelay(true);
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"}});
    server.set_post_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Content-Security-Policy", request.path == "/" ? boardPagePolicy
                                                           : request.path.starts_with("/game/")
                                                               ? gamePagePolicy
                                                               : answerPolicy);
        });
    server.set_logger(logLine);
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            const char* message = response.status == 413   ? "the request is too large"
                                  : response.status == 404 ? "there is nothing here"
                                                           : "the request cannot be answered";
            error(response, response.status, message);
        }
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
            std::string what = "?";
            try {
                std::rethrow_exception(thrown);
            } catch (const std::exception& caught) {
                what = caught.what();
            } catch (...) {
            }
            std::fprintf(stderr, "lilyhop-board: %s\n", cutForLog(what).c_str());
            // A fault of the storage or the verifiers, not of the request: nothing was used
            // up, and the same request may be sent again.
            response.set_header("Retry-After", "5");
            error(response, 503, "the board cannot answer now; try again shortly");
        });

    std::error_code noFolder;
    const std::filesystem::path realPageFolder =
        settings.pageFolder.empty() ? std::filesystem::path()
                                    : std::filesystem::canonical(settings.pageFolder, noFolder);
    server.set_pre_routing_handler([&](const httplib::Request& request,
                                       httplib::Response& response) {
        // A NUL in a path ends the file's name before its extension, which says its type.
        if (holdsControl(request.path)) {
            error(response, 400, "the path holds a control character");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!realPageFolder.empty() && request.path.starts_with("/game") &&
            !insidePageFolder(realPageFolder, settings.pageFolder.string(), request.path)) {
            error(response, 404, "there is nothing here");
            return httplib::Server::HandlerResponse::Handled;
        }
        // cpp-httplib reads a form's body into parameters, and refuses one over 8 KB before any
        // handler sees it: curl's --data sends a form unless told otherwise.
        const bool form = request.get_header_value("Content-Type")
                              .starts_with("application/x-www-form-urlencoded");
        if (request.method == "POST" && form && request.get_header_value("Content-Length") != "0") {
            error(response, 400, "the request is a form: send it as application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Options(R"(/api/.*)", [](const httplib::Request&, httplib::Response& response) {
        response.status = 204;
        response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        response.set_header("Access-Control-Allow-Headers", "Content-Type");
        response.set_header("Access-Control-Max-Age", "86400");
    });
    server.Get("/api/v1/health", [&](const httplib::Request&, httplib::Response& response) {
        if (const std::optional<std::string> problem = storage.writeProblem()) {
            std::fprintf(stderr, "lilyhop-board: %s\n", cutForLog(*problem).c_str());
            return answer(response, 503,
                          {{"ok", false}, {"error", "the database cannot be written"}});
        }
        answer(response, 200, {{"ok", true}});
    });
    server.Post("/api/v1/sessions",
                [&](const httplib::Request& request, httplib::Response& response) {
                    api.newSession(request, response);
                });
    server.Post("/api/v1/scores",
                [&](const httplib::Request& request, httplib::Response& response) {
                    api.submit(request, response);
                });
    server.Get(R"(/api/v1/boards/(all|week|day))",
               [&](const httplib::Request& request, httplib::Response& response) {
                   api.readBoard(request, response);
               });
    server.Get(R"(/api/v1/boards/(all|week|day)/around/([0-9]{1,18}))",
               [&](const httplib::Request& request, httplib::Response& response) {
                   api.around(request, response);
               });
    server.Get(R"(/api/v1/scores/([0-9]{1,18}))",
               [&](const httplib::Request& request, httplib::Response& response) {
                   api.score(request, response);
               });
    server.Get(R"(/api/v1/scores/([0-9]{1,18})/replay)",
               [&](const httplib::Request& request, httplib::Response& response) {
                   api.replayOf(request, response);
               });
    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(boardPage(storage, nowMs(settings), !settings.pageFolder.empty()),
                             "text/html; charset=utf-8");
    });
    if (!settings.pageFolder.empty() &&
        !server.set_mount_point("/game", settings.pageFolder.string())) {
        std::fprintf(stderr, "lilyhop-board: %s is not a folder\n", settings.pageFolder.c_str());
        return 1;
    }

    int port = settings.port;
    if (port == 0) {
        port = server.bind_to_any_port(settings.host);
    } else if (!server.bind_to_port(settings.host, port)) {
        port = -1;
    }
    // An IPv6 address is bracketed before its port, as a URL writes it.
    const std::string host =
        settings.host.find(':') == std::string::npos ? settings.host : "[" + settings.host + "]";
    if (port < 0) {
        std::fprintf(stderr, "lilyhop-board: cannot listen on %s:%d\n", host.c_str(),
                     settings.port);
        return 1;
    }
    std::printf("lilyhop-board: listening on http://%s:%d/\n", host.c_str(), port);
    std::fflush(stdout);
    // SIGTERM (systemd's stop) and SIGINT end the server when the requests it is answering
    // are answered: they wait, blocked in every thread the server starts, for one thread.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server.stop();
    });
    const bool stopped = server.listen_after_bind();
    // Listening can end without a signal; the waiting thread is woken with one.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return stopped ? 0 : 1;
}

} // namespace leaderboard
