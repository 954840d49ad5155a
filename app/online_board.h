// The online board, for a player who names one (board=URL in the settings file, --board
// URL): a session is kept ready, asked for in the background at the title and after each
// game; a game started with one draws its river from the session's seed, from a fresh start,
// and its replay is sent to the board from the result screen, whose added line tells what the
// board made of it. Nothing waits for the network: the answers are taken once a step, and
// what they say changes no step of a game, only the seed chosen before it starts.
#pragma once

#include "app/player_settings.h"
#include "game/game.h"
#include "net/net.h"
#include "replay/replay.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

// The replays not yet sent that are kept at the most, the latest ones.
inline constexpr std::size_t MaxUnsentReplays = 20;

class OnlineBoard {
  public:
    // unsentFolder: where the replays that could not be sent wait, beside the game's own.
    // timeoutMs: of each request.
    OnlineBoard(BoardChoice choice, std::filesystem::path unsentFolder, int timeoutMs = 15000);

    // Before each step of the frame loop: takes the answers that have come, asks for a
    // session when none is held or asked for, and on the title makes a session the next
    // game's: the kit's random numbers from its seed, the river and the kaeru as a fresh
    // start leaves them, and its name in the replay the recorder writes.
    void beforeStep(replay::Recorder& recorder);

    // After the step that ended a game, with its replay: a game played for the board is sent,
    // kept in the unsent folder until the board has taken it or refused it for good.
    void gameEnded(const std::string& replay);

  private:
    // A replay in the unsent folder, and the game that made it, numbered from 1 in this run
    // (0: an earlier run's or game's, sent with a later one); its text when the folder could
    // not keep it.
    struct Unsent {
        std::filesystem::path file;
        int game;
        std::optional<std::string> text;
    };
    struct Sending {
        Unsent replay;
        net::Pending pending;
    };

    void askForSession();
    void takeSession(const net::Answer& answer);
    void send(const Unsent& replay);
    void takeVerdict(const Unsent& sent, const net::Answer& answer);
    // The unsent replays whose sessions are still open, oldest first, queued to be sent; the
    // rest are dropped.
    void queueUnsent();
    // Whether a replay kept in unsent/ names the session token.
    bool keptReplayNames(const std::string& token) const;
    // On the result screen of the game, while it is shown.
    void showOnResult(int game, std::string line);

    BoardChoice choice;
    std::filesystem::path unsent;
    int timeoutMs;
    std::optional<net::Pending> sessionAsked;
    struct Session {
        std::string token;
        std::uint32_t seed;
    };
    std::optional<Session> ready; // not yet the next game's
    std::optional<Session> bound; // the next game's, or the one being played
    bool wantSession = true;
    SceneId lastScene = SceneId::Title;
    int gamesEnded = 0;
    std::optional<Sending> sending;
    std::deque<Unsent> toSend;
};
