#include "replay/replay.h"

#include "game/game.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace replay {

namespace fs = std::filesystem;

ResultFolder::~ResultFolder() {
    if (!own.empty()) {
        std::error_code error;
        fs::current_path(before, error);
        fs::remove_all(own, error);
    }
}

void ResultFolder::hold(std::int32_t score) {
    std::error_code error;
    if (own.empty()) {
        before = fs::current_path(error);
        std::string name = (fs::temp_directory_path(error) / "lilyhop-replay-XXXXXX").string();
        if (error || ::mkdtemp(name.data()) == nullptr) {
            throw BadInstruction{"no folder could be made for its result.txt"};
        }
        own = name;
        fs::current_path(own, error);
    }
    if (error || !replaceFile("result.txt", std::to_string(score))) {
        throw BadInstruction{"its result.txt could not be written in " + own.string()};
    }
}

} // namespace replay
