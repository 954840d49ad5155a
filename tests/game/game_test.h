// What the game's tests share: a fixture that gives every test a fresh recording kit and
// the game's state as it is when the program starts.
#pragma once

#include "app/app.h"
#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "play/play.h"
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <string>

// The recording kit and the game as a new process finds them, but for the window, which
// closes at frame 1000, so that a test that forgets to end the game stops.
inline void resetForTest() {
    recording::reset();
    recording::script.closeAtFrame = 1000;
    resetGame();
}

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override { resetForTest(); }
};

// The board as 8 rows of text, row 0 first, each one character per column 0 to 9: 0 water,
// 1 lily pad, 2 bank.
inline std::vector<std::string> boardRows() {
    std::vector<std::string> rows(BoardRows, std::string(BoardColumns, ' '));
    for (int column = 0; column < BoardColumns; ++column) {
        for (int row = 0; row < BoardRows; ++row) {
            rows[row][column] = static_cast<char>('0' + static_cast<int>(board[column][row]));
        }
    }
    return rows;
}

// The kit calls that load an asset.
inline std::vector<std::string> loadLines() {
    return recording::linesNamed(
        {"loadPicture", "loadTiles", "loadSound", "loadStreamedSound", "createFont"});
}

inline constexpr int escapeKey = 0x01;
inline constexpr int returnKey = 0x1C;
inline constexpr int zKey = 0x2C;
inline constexpr int spaceKey = 0x39;
inline constexpr int upKey = 0xC8;
inline constexpr int downKey = 0xD0;
