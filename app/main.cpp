#include "app/app.h"
#include "app/game_folders.h"
#include "app/player_settings.h"

int main() {
    useGameFolders();
    usePlayerSettings();
    return runGame();
}
