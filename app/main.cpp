#include "app/app.h"
#include "app/game_folders.h"
#include "app/replays.h"

int main(int argc, char** argv) {
    useGameFolders();
    const ReplayArgument replay = readReplayArgument(argc, argv);
    if (replay.exitCode) {
        return *replay.exitCode;
    }
    return runGame(replay.replay);
}
