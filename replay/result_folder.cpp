/*
 * Gives a replay a folder of its own under the system's temporary directory and makes that the
 * current directory. Holding a score enters the folder first if need be; later entries change
 * nothing. Destruction goes back to the earlier directory and deletes the folder.
 */
#include "replay/replay.h"

#include "game/game.h"

#include <random>
#include <string>
#include <system_error>

namespace replay {

namespace fs = std::filesystem;

ResultFolder::~ResultFolder() {
    if (!own.empty()) {
        std::error_code error;
        // Left before it is deleted, since some platforms refuse to remove the current directory.
        fs::current_path(before, error);
        fs::remove_all(own, error);
    }
}

void ResultFolder::enter() {
    if (!own.empty()) {
        return;
    }
    std::error_code error;
    before = fs::current_path(error);
    // A name no folder has yet: create_directory makes only a new one.
    std::random_device entropy;
    const fs::path temporary = fs::temp_directory_path(error);
    // A folder already there gives false without an error, so another name is tried.
    for (int attempt = 0; !error && own.empty() && attempt < 100; ++attempt) {
        const fs::path name = temporary / ("lilyhop-replay-" + std::to_string(entropy()));
        if (fs::create_directory(name, error)) {
            own = name;
        }
    }
    if (own.empty()) {
        throw BadInstruction{"no folder of its own could be made for it to play in"};
    }
    fs::current_path(own, error);
    if (error) {
        throw BadInstruction{"it cannot play in the folder made for it, " + own.string()};
    }
}

void ResultFolder::hold(std::int32_t score) {
    enter();
    if (!replaceFile("result.txt", std::to_string(score))) {
        throw BadInstruction{"its result.txt could not be written in " + own.string()};
    }
}

} // namespace replay
