#include "game/game.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char bestScoreFile[] = "result.txt";
// Beside the real file, so that the rename stays within one folder and one file system.
constexpr char newBestScoreFile[] = "result.txt.new";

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

// The value goes to a new file that is renamed over the old one only when it is complete:
// emptying the old file first would lose the best score to a crash or a full disk in
// between. perror of the first failure's error number is the only report.
void saveBestScore(std::int32_t value) {
    std::FILE* file = std::fopen(newBestScoreFile, "w");
    if (file == nullptr) {
        std::perror(nullptr);
        return;
    }
    const bool written = std::fprintf(file, "%d", value) > 0 && std::fflush(file) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) {
        errno = writeError;
    }
    if (written && closed && std::rename(newBestScoreFile, bestScoreFile) == 0) {
        return;
    }
    const int error = errno;
    std::remove(newBestScoreFile);
    errno = error;
    std::perror(nullptr);
}
