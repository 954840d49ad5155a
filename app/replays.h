// The game's replays: every game played is recorded beside result.txt, and a replay given on
// the command line is played in the window before the player goes on.
#pragma once

#include "app/app.h"
#include "app/player_settings.h"
#include "replay/replay.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The replay of --replay FILE, read whole and checked (at most replay::MaxReplaySteps, ending
// with its checks), or the exit code when the file cannot be read or played, told on
// standard error and in a message box.
struct ReplayArgument {
    std::vector<replay::Line> replay;
    std::optional<int> exitCode;
};
ReplayArgument readReplayFile(const std::filesystem::path& file);

// Every game the frame loop steps, recorded: last.replay after each game, and best.replay
// after one that raised the best score in result.txt. It is the kit's answer filter while
// it lives.
class GameRecorder {
  public:
    GameRecorder();
    ~GameRecorder();
    GameRecorder(const GameRecorder&) = delete;
    GameRecorder& operator=(const GameRecorder&) = delete;

    // One step of the loop, with the game it ended saved; false when the game has ended.
    bool step(FrameLoop& loop);

  private:
    replay::Recorder recorder;
};

// The frame loop until the game ends, with every game recorded; and with a board chosen,
// the games played for it sent there (app/online_board.h), the replays not yet sent kept in
// unsent/.
void runRecordedFrames(FrameLoop& loop);

// Has the recorded games play for the online board; called before the first, when the
// player named one.
void playForBoard(BoardChoice chosen);

// Plays a replay from the title, one step at a time: the game at the replay's keys, clock
// and random numbers, in a folder of its own (whatever the replay does, the player's files
// stay as they are), then its checks; the title again after it. It is the kit's answer
// filter while it lives, and the best score of the run is as before it once it is gone.
class ReplayPlayer {
  public:
    ReplayPlayer(FrameLoop& loop, const std::vector<replay::Line>& replay);
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // Carries the replay out up to and including its next step. Stepped while it goes on;
    // Done once it has been played whole and the title is entered again, for the player to
    // go on; or the exit code when the game is to end: 0 on a live Escape or a closed
    // window, 2 for a replay that cannot be played, 3 for one that does not agree with the
    // game (both told on standard error and in a message box).
    enum class Progress { Stepped, Done };
    std::variant<Progress, int> step();

  private:
    class Host;
    std::unique_ptr<Host> host;
    std::unique_ptr<replay::Interpreter> player;
    const std::vector<replay::Line>& lines;
    std::size_t nextLine = 0;
    long long stepsLeftOfLine = -1; // of the frames line being carried out; -1 before it
    std::int32_t bestOfRunBefore;
};

// Plays a replay whole (ReplayPlayer). Nothing when the player goes on; else the exit code.
std::optional<int> playReplay(FrameLoop& loop, const std::vector<replay::Line>& replay);
