// Where the real program finds its data and keeps its best score.
#include "kit/sdl/game_folders.h"
#include "kit/sdl/internal.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kit::sdl {

namespace {

namespace fs = std::filesystem;

bool holdsGameData(const fs::path& folder) {
    std::error_code error;
    for (const char* name : {"image.data", "image", "sound.data", "sound"}) {
        if (fs::exists(folder / name, error)) {
            return true;
        }
    }
    return false;
}

fs::path executableFolder() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return {};
    }
    fs::path folder = base;
    SDL_free(base);
    // SDL ends the path with a separator; asset paths are joined to it with one.
    return folder.has_filename() ? folder : folder.parent_path();
}

// The user's data folder as the XDG base directories define it: XDG_DATA_HOME when it is
// an absolute path, else ~/.local/share.
fs::path userDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && fs::path(dataHome).is_absolute()) {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return {};
    }
    return fs::path(home) / ".local" / "share";
}

} // namespace

void useGameFolders() {
    std::error_code error;
    if (holdsGameData(fs::current_path(error))) {
        return;
    }
    const fs::path executable = executableFolder();
    if (executable.empty()) {
        return;
    }
    if (holdsGameData(executable)) {
        setDataFolder(executable.string());
        return;
    }
    const fs::path installed = fs::weakly_canonical(executable / ".." / "share" / "lilyhop", error);
    if (error || !holdsGameData(installed)) {
        return;
    }
    setDataFolder(installed.string());
    const fs::path userData = userDataFolder();
    if (userData.empty()) {
        return;
    }
    // When the folder cannot be made the game still runs; only its best score cannot be
    // kept, which the game reports when it tries.
    fs::create_directories(userData / "lilyhop", error);
    fs::current_path(userData / "lilyhop", error);
}

} // namespace kit::sdl
