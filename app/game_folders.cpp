#include "app/game_folders.h"

#include "folders.h"
#include "kit/kit.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// The data folder of an installed game: share/lilyhop beside the bin/ of a CMake install, or
// share/games/lilyhop beside the games/ of a Debian package. Empty when neither holds it.
fs::path installedDataFolder(const fs::path& executable) {
    for (const char* data : {"share/lilyhop", "share/games/lilyhop"}) {
        std::error_code error;
        const fs::path folder = fs::weakly_canonical(executable / ".." / data, error);
        if (!error && holdsGameData(folder)) {
            return folder;
        }
    }
    return {};
}

} // namespace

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
    const fs::path installed = installedDataFolder(executable);
    if (installed.empty()) {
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
