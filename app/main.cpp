#include "app/app.h"
#include "app/command_line.h"
#include "app/game_folders.h"
#include "app/player_settings.h"
#include "app/replays.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

int main(int argc, char** argv) {
    const CommandLine commandLine = parseCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc});
    if (const std::optional<int> exitCode = answerCommandLine(commandLine, std::cout, std::cerr)) {
        return *exitCode;
    }
    // A replay named by a relative path is found where the player started the game, before
    // the game moves to its folders.
    std::filesystem::path replayFile;
    if (commandLine.replayFile) {
        std::error_code error;
        replayFile = std::filesystem::absolute(*commandLine.replayFile, error);
        if (error) {
            replayFile = *commandLine.replayFile;
        }
    }
    useGameFolders();
    usePlayerSettings();
    ReplayArgument replay;
    if (commandLine.replayFile) {
        replay = readReplayFile(replayFile);
        if (replay.exitCode) {
            return *replay.exitCode;
        }
    }
    // Through exit: in the browser, a main that has waited for the page between frames
    // returns to no one, and only exit ends the page's program.
    std::exit(runGame(replay.replay));
}
