#include "game/game.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr char bestScoreFile[] = "result.txt";

// The file's full path in UTF-8, as the player would look for it; the name alone when the
// working folder is not known.
std::string bestScorePath() {
    std::error_code error;
    const std::u8string path = (std::filesystem::current_path(error) / bestScoreFile).u8string();
    return error ? bestScoreFile : std::string(path.begin(), path.end());
}

} // namespace

std::int32_t loadBestScore() {
    // At most 9 characters, on which atoi cannot overflow.
    char text[10];
    const char* read = nullptr;
    if (std::FILE* file = std::fopen(bestScoreFile, "r")) {
        read = std::fgets(text, sizeof text, file);
        std::fclose(file);
    }
    return std::atoi(read != nullptr ? read : "0");
}

// Emptying the old file first would lose the best score to a crash or a full disk in
// between.
void saveBestScore(std::int32_t value) {
    if (replaceFile(bestScoreFile, std::to_string(value))) {
        return;
    }
    const std::string why = std::strerror(errno);
    const std::string text = "The best score " + std::to_string(value) + " cannot be saved in " +
                             bestScorePath() + ": " + why +
                             ". The game keeps it until it is closed.";
    std::fprintf(stderr, "lilyhop: %s\n", text.c_str());
    kit::messageBox(kit::mainWindow(), text.c_str(), "Lilyhop");
}
