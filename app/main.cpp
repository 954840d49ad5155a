#include "app/app.h"
#include "app/command_line.h"
#include "app/game_folders.h"
#include "app/player_settings.h"
#include "app/replays.h"

#include <cstdlib>
#include <iostream>
#include <optional>

int main(int argc, char** argv) {
    const CommandLine commandLine = parseCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc});
    if (const std::optional<int> exitCode = answerCommandLine(commandLine, std::cout, std::cerr)) {
        return *exitCode;
    }
    useGameFolders();
    usePlayerSettings();
    ReplayArgument replay;
    if (commandLine.replayFile) {
        replay = readReplayFile(commandLine.replayFile->c_str());
        if (replay.exitCode) {
            return *replay.exitCode;
        }
    }
    // Through exit: in the browser, a main that has waited for the page between frames
    // returns to no one, and only exit ends the page's program.
    std::exit(runGame(replay.replay));
}
