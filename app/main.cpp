#include "app/app.h"
#include "kit/sdl/game_folders.h"

int main() {
    kit::sdl::useGameFolders();
    return runGame();
}
