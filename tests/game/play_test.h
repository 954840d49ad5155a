// What the tests of play share: a game started in a folder of its own, a board laid out
// from text, and frames run through the game's own frame pass.
#pragma once

#include "game/game.h"
#include "tests/archive/test_files.h"
#include "tests/game/game_test.h"

#include <deque>
#include <string>
#include <vector>

inline constexpr int cKey = 0x2E;
inline constexpr int leftKey = 0xCB;
inline constexpr int rightKey = 0xCD;

class PlayTest : public GameTest {
  protected:
    // A game as the title starts it: the snapshot is taken, then startGame runs, so that
    // the snapshot of frame n is keyboard read n (recording::script.keys) and frame n is
    // pass n (recording::script.clock). The scatter draws nothing unless told.
    void startPlay(std::deque<int> randomValues = std::deque<int>(18, 0)) {
        recording::script.randomValues = std::move(randomValues);
        KeyInputData::instance().update();
        startGame();
    }

    // Rows 0 to 7, a character per column: 0 water, 1 lily pad, 2 bank.
    static void setBoard(const std::vector<std::string>& rows) {
        for (int column = 0; column < BoardColumns; ++column) {
            for (int row = 0; row < BoardRows; ++row) {
                board[column][row] = static_cast<CellKind>(rows[row][column] - '0');
            }
        }
    }

    // The banks and open water.
    static void clearRiver() { setBoard(std::vector<std::string>(BoardRows, "2000000002")); }

    // Steps of the frame loop, each of which must go on; on the recording kit each is a
    // refresh of its own.
    static void runFrames(int count) {
        FrameLoop loop;
        for (int pass = 0; pass < count; ++pass) {
            ASSERT_TRUE(loop.step()) << "step " << pass + 1 << " of " << count;
        }
    }

    archive_test::TempDir temp;
    archive_test::CurrentDirectory inTemp{temp.path};
};

// Cells and points in failure messages.
inline std::ostream& operator<<(std::ostream& out, const Cell& cell) {
    return out << "(" << cell.x << ", " << cell.y << ")";
}
inline std::ostream& operator<<(std::ostream& out, const PixelPoint& point) {
    return out << "(" << point.x << ", " << point.y << ")";
}
