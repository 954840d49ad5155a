#include "app/app.h"
#include "app/game_folders.h"

int main() {
    useGameFolders();
    return runGame();
}
