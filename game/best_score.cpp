#include "game/game.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char bestScoreFile[] = "result.txt";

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
// between. perror of the failure's error number is the only report.
void saveBestScore(std::int32_t value) {
    if (!replaceFile(bestScoreFile, std::to_string(value))) {
        std::perror(nullptr);
    }
}
