#include "app/app.h"
#include "app/command_line.h"
#include "app/game_folders.h"
#include "app/player_settings.h"
#include "app/replays.h"
#include "kit/kit.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

namespace {

// Without its data the game would open a black window and say nothing. Most often it is the
// program alone, taken out of the zip by a double-click in Explorer.
constexpr char dataNotFound[] =
    "The game's data is not found: image.data is neither in the folder Lilyhop was started in "
    "nor beside the program. Unpack the whole lilyhop folder, not the program alone, and "
    "start the game in it.";

} // namespace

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
    if (!useGameFolders()) {
        // In a message box for the player without a terminal, on standard error for the one
        // with.
        std::cerr << "lilyhop: " << dataNotFound << '\n';
        kit::messageBox(nullptr, dataNotFound, "Lilyhop");
        return 1;
    }
    BoardChoice chosenBoard = usePlayerSettings();
    if (commandLine.boardUrl) {
        chosenBoard.url = *commandLine.boardUrl;
    }
    if (commandLine.playerName) {
        chosenBoard.name = *commandLine.playerName;
    }
    if (!chosenBoard.url.empty()) {
        playForBoard(std::move(chosenBoard));
    }
    ReplayArgument replay;
    if (commandLine.replayFile) {
        replay = readReplayFile(replayFile);
        if (replay.exitCode) {
            return *replay.exitCode;
        }
    }
    // Through exit: in the browser runGame hands the frame loop to the page and returns
    // only when the game cannot start, and only exit ends the page's program.
    std::exit(runGame(replay.replay));
}
