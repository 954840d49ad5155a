#include "app/online_board.h"

#include "game/game.h"
#include "kit/kit.h"
#include "protocol/protocol.h"
#include "screens/screens.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Wall-clock time, because it is compared with the creation time inside a session's token and has
// to sort across runs of the program.
long long unixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The full detail goes to standard error; the player sees only the short line passed to
// showOnResult.
void tell(const std::string& text) {
    std::fprintf(stderr, "lilyhop: online board: %s\n", text.c_str());
}

std::string address(const std::string& board, std::string_view path) {
    std::string url = board;
    // The paths appended here begin with a slash, so a board given with trailing slashes would
    // otherwise get two in a row.
    while (url.ends_with('/')) {
        url.pop_back();
    }
    return url.append(path);
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    // The state of input tells whether the file opened, so an empty file gives an empty string and
    // a missing one gives nothing.
    return input ? std::optional(text.str()) : std::nullopt;
}

// The session a replay's text names.
std::optional<std::string> sessionNamed(const std::string& replayText) {
    try {
        std::istringstream input(replayText);
        return replay::sessionOf(replay::readScript(input));
    } catch (const replay::BadInstruction&) {
        return std::nullopt;
    }
}

// The board's message in an error answer, else the status.
std::string messageOf(const net::Answer& answer) {
    // With exceptions off, text that is not JSON gives a discarded value; it is no object, so the
    // status is used.
    const json body = json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        return body["error"].get<std::string>();
    }
    return "status " + std::to_string(answer.status);
}

// A word for the player for a refusal or a failure.
std::string reasonWord(const net::Answer& answer) {
    if (answer.failure != net::Failure::None) {
        return net::failureWord(answer.failure);
    }
    switch (answer.status) {
    case 409:
        return "already sent";
    case 410:
        return "expired";
    case 413:
        return "too large";
    case 422:
        return "refused";
    case 429:
        return "busy";
    default:
        break;
    }
    // For example, 503 gives "server error 503" and 404 gives "refused (404)".
    return answer.status >= 500 ? "server error " + std::to_string(answer.status)
                                : "refused (" + std::to_string(answer.status) + ")";
}

// Whether the board may still take the replay later: it did not answer, or answered that it
// could not look at it now.
bool worthKeeping(const net::Answer& answer) {
    // Any other status is final, and takeVerdict deletes the file for it.
    return answer.failure != net::Failure::None || answer.status == 429 || answer.status >= 500;
}

// A rank of the answer's ranks, as the line shows it.
std::string rankText(const json& ranks, const char* board) {
    // The order of the tests matters: a const json may be indexed only with a key it contains. A
    // missing rank shows as "-", and 12 shows as "#12".
    if (!ranks.is_object() || !ranks.contains(board) || !ranks[board].is_number_integer()) {
        return "-";
    }
    return "#" + std::to_string(ranks[board].get<long long>());
}

} // namespace

OnlineBoard::OnlineBoard(BoardChoice chosen, fs::path unsentFolder, int timeout)
    : choice(std::move(chosen)), unsent(std::move(unsentFolder)), timeoutMs(timeout) {
    if (choice.name.empty()) {
        choice.name = "kaeru";
    }
}

void OnlineBoard::beforeStep(replay::Recorder& recorder) {
    if (sessionAsked) {
        if (std::optional<net::Answer> answer = sessionAsked->take()) {
            sessionAsked.reset();
            takeSession(*answer);
        }
    }
    if (sending) {
        if (std::optional<net::Answer> answer = sending->pending.take()) {
            const Unsent sent = sending->replay;
            sending.reset();
            takeVerdict(sent, *answer);
        }
    }
    if (!sending && !toSend.empty()) {
        const Unsent next = toSend.front();
        toSend.pop_front();
        send(next);
    }
    if (currentScene != SceneId::Result) {
        resultNote.clear();
    }
    // A board that did not give a session is asked again each time the title comes back.
    if (currentScene == SceneId::Title && lastScene != SceneId::Title) {
        wantSession = true;
    }
    lastScene = currentScene;
    // The board answers an address's open session until its game is sent: a session is asked
    // for once the games are sent, not while they are on their way.
    if (wantSession && !sessionAsked && !ready && !bound && !sending && toSend.empty() &&
        (currentScene == SceneId::Title || currentScene == SceneId::Result)) {
        askForSession();
    }
    if (currentScene == SceneId::Title && ready && !bound) {
        bound = std::move(ready);
        ready.reset();
        // As the board's own run of the game begins.
        playState = freshStart();
        kit::seedRandom(bound->seed);
        recorder.setSession(bound->token);
    }
}

void OnlineBoard::askForSession() {
    // Cleared when asking, not when answered, so a failed request is not repeated at the next
    // step.
    wantSession = false;
    sessionAsked = net::send({address(choice.url, "/api/v1/sessions"), true, "", timeoutMs});
}

void OnlineBoard::takeSession(const net::Answer& answer) {
    if (answer.failure != net::Failure::None || answer.status != 201) {
        tell("no session: " +
             (answer.failure != net::Failure::None
                  ? std::string(net::failureWord(answer.failure)) + ", " + answer.detail
                  : messageOf(answer)));
        return; // asked again when the title comes back, or after the next game
    }
    const json body = json::parse(answer.body, nullptr, false);
    if (!body.is_object() || !body.contains("session") || !body["session"].is_string() ||
        !body.contains("seed") || !body["seed"].is_number_unsigned() ||
        body["seed"].get<unsigned long long>() > UINT32_MAX) {
        tell("no session: the board's answer is not a session");
        return;
    }
    const std::string token = body["session"].get<std::string>();
    if (!protocol::readToken(token)) {
        tell("no session: the board's session is not one a replay can name");
        return;
    }
    // A game kept while the board was away may have been played on the session it answers
    // again: that one goes first, and the next game gets the session after it.
    if (keptReplayNames(token)) {
        queueUnsent();
        wantSession = true;
        return;
    }
    ready = Session{token, static_cast<std::uint32_t>(body["seed"].get<unsigned long long>())};
}

bool OnlineBoard::keptReplayNames(const std::string& token) const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(unsent, error)) {
        const std::optional<std::string> text =
            entry.path().extension() == ".replay" ? readFile(entry.path()) : std::nullopt;
        if (text && sessionNamed(*text) == token) {
            return true;
        }
    }
    return false;
}

void OnlineBoard::gameEnded(const std::string& replay) {
    // Counted for games without a session too, so that a late answer about an earlier game is not
    // shown on this one's result.
    ++gamesEnded;
    if (!bound) {
        wantSession = true;
        return;
    }
    // A session serves one game; the next game needs a new one.
    bound.reset();
    wantSession = true;
    std::error_code error;
    fs::create_directories(unsent, error);
    // Named by the time, so that the names sort oldest first.
    char name[32];
    // The zero padding makes the order of the names the order of time: 1700000000000 becomes
    // "0001700000000000.replay".
    std::snprintf(name, sizeof name, "%016lld.replay", unixMs());
    const fs::path file = unsent / name;
    // As the game saves its replays: in the browser, into its storage too.
    std::optional<std::string> unkept;
    if (!replaceFile(file.string().c_str(), replay)) {
        tell("the replay cannot be kept in " + unsent.string() + " until it is sent");
        // With no file to read back, the text itself travels with the queue entry.
        unkept = replay;
    }
    // The latest MaxUnsentReplays are kept.
    std::vector<fs::path> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(unsent, error)) {
        if (entry.path().extension() == ".replay") {
            kept.push_back(entry.path());
        }
    }
    std::sort(kept.begin(), kept.end());
    // Adding on the left avoids an unsigned subtraction that would wrap when fewer files than the
    // limit exist. With three too many, the indices 0, 1 and 2 go, which are the oldest after the
    // sort.
    for (std::size_t i = 0; i + MaxUnsentReplays < kept.size(); ++i) {
        fs::remove(kept[i], error);
    }
    showOnResult(gamesEnded, "Board: sending...");
    // One request at a time: this game's goes first.
    toSend.push_front({file, gamesEnded, std::move(unkept)});
    // While another request is under way the entry stays at the front, and beforeStep sends it
    // next.
    if (!sending) {
        send(toSend.front());
        toSend.pop_front();
    }
}

void OnlineBoard::send(const Unsent& replay) {
    // Text held in memory comes first; it is set when the file could not be written.
    const std::optional<std::string> text = replay.text ? replay.text : readFile(replay.file);
    const std::optional<std::string> session = text ? sessionNamed(*text) : std::nullopt;
    // Without a session in the replay there is nothing to send it under. sending stays empty, so
    // beforeStep goes on with the next entry.
    if (!session) {
        std::error_code error;
        fs::remove(replay.file, error);
        showOnResult(replay.game, "Not sent: the replay is lost");
        return;
    }
    const json body = {{"session", *session}, {"name", choice.name}, {"replay", *text}};
    // The replace handler puts a substitute character for bytes that are not UTF-8, in a player's
    // name for instance, where dump would otherwise throw.
    sending = Sending{
        replay, net::send({address(choice.url, "/api/v1/scores"), true,
                           body.dump(-1, ' ', false, json::error_handler_t::replace), timeoutMs})};
}

void OnlineBoard::takeVerdict(const Unsent& sent, const net::Answer& answer) {
    std::error_code error;
    if (answer.failure == net::Failure::None && answer.status == 201) {
        // Removed before queueUnsent reads the folder, which would otherwise queue the same replay
        // again.
        fs::remove(sent.file, error);
        const json entry = json::parse(answer.body, nullptr, false);
        const json ranks = entry.is_object() && entry.contains("ranks") ? entry["ranks"] : json();
        showOnResult(sent.game, "Board: " + rankText(ranks, "all") + " all time, " +
                                    rankText(ranks, "day") + " today");
        // The board has just taken a new game, so the older replays are worth trying now. Those
        // carry game 0 and do not start another search when they are accepted.
        if (sent.game != 0) {
            queueUnsent();
        }
        return;
    }
    const std::string word = reasonWord(answer);
    tell(sent.file.filename().string() + " not sent: " +
         (answer.failure != net::Failure::None ? answer.detail : messageOf(answer)));
    if (!worthKeeping(answer)) {
        fs::remove(sent.file, error);
    }
    showOnResult(sent.game, "Not sent: " + word);
}

void OnlineBoard::queueUnsent() {
    std::error_code error;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(unsent, error)) {
        if (entry.path().extension() == ".replay") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    const long long now = unixMs();
    for (const fs::path& file : files) {
        if (std::any_of(toSend.begin(), toSend.end(),
                        [&](const Unsent& queued) { return queued.file == file; })) {
            continue;
        }
        const std::optional<std::string> text = readFile(file);
        const std::optional<std::string> session = text ? sessionNamed(*text) : std::nullopt;
        const std::optional<protocol::Token> made =
            session ? protocol::readToken(*session) : std::nullopt;
        if (made && now - made->createdMs < protocol::SessionLifeMs) {
            toSend.push_back({file, 0, std::nullopt});
        } else {
            fs::remove(file, error);
        }
    }
}

void OnlineBoard::showOnResult(int game, std::string line) {
    // Shows a line only for the game whose result is on the screen: an answer about game 3 that
    // comes after game 4 has ended is dropped.
    if (game != 0 && game == gamesEnded && currentScene == SceneId::Result) {
        resultNote = std::move(line);
    }
}
