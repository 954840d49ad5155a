#include "app/game_folders.h"

#include "folders.h"
#include "kit/kit.h"

#include <system_error>

namespace fs = std::filesystem;

bool holdsGameData(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / "image.data", error) ||
           fs::is_regular_file(folder / "image" / "title.png", error);
}

bool useGameFolders() {
    std::error_code error;
    if (holdsGameData(fs::current_path(error))) {
        return true;
    }
    const fs::path executable = executableFolder();
    if (executable.empty()) {
        return false;
    }
    if (holdsGameData(executable)) {
        kit::setDataFolder(executable.string().c_str());
        return true;
    }
    const fs::path installed = fs::weakly_canonical(executable / ".." / "share" / "lilyhop", error);
    if (error || !holdsGameData(installed)) {
        return false;
    }
    kit::setDataFolder(installed.string().c_str());
    const fs::path userData = userDataFolder();
    if (userData.empty()) {
        return true;
    }
    // When the folder cannot be made the game still runs; only its best score cannot be
    // kept, which the game reports when it tries.
    fs::create_directories(userData / "lilyhop", error);
    fs::current_path(userData / "lilyhop", error);
    return true;
}
