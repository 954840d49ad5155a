// The game's replays: every game played is recorded beside result.txt, and a replay given on
// the command line is played in the window before the player goes on.
#pragma once

#include "app/app.h"
#include "app/player_settings.h"
#include "replay/replay.h"

#include <filesystem>
#include <optional>
#include <vector>

// The replay of --replay FILE, read whole and checked (at most replay::MaxReplaySteps, ending
// with its checks), or the exit code when the file cannot be read or played, told on
// standard error and in a message box.
struct ReplayArgument {
    std::vector<replay::Line> replay;
    std::optional<int> exitCode;
};
ReplayArgument readReplayFile(const std::filesystem::path& file);

// The frame loop until the game ends, with every game recorded: last.replay after each
// game, and best.replay after one that raised the best score in result.txt; and with a board
// chosen, the games played for it sent there (app/online_board.h), the replays not yet sent
// kept in unsent/.
void runRecordedFrames(FrameLoop& loop);

// Has runRecordedFrames play for the online board; called before it, when the player named
// one.
void playForBoard(BoardChoice chosen);

// Plays a replay from the title: the game at the replay's keys, clock and random numbers, in
// a folder of its own (whatever the replay does, the player's files stay as they are), then
// its checks; the title again after it.
// Nothing when the player goes on; the exit code when the game is to end: 0 on a live
// Escape or a closed window, 2 for a replay that cannot be played, 3 for one that does not
// agree with the game (both told on standard error and in a message box).
std::optional<int> playReplay(FrameLoop& loop, const std::vector<replay::Line>& replay);
