// What the game's tests share: a fixture that gives every test a fresh recording kit and
// the game's state as it is when the program starts.
#pragma once

#include "app/app.h"
#include "app/assets.h"
#include "app/reset.h"
#include "scene/scene.h"
#include "screens/screens.h"
#include "tests/recording_kit/recording_kit.h"

#include <gtest/gtest.h>

#include <string>

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recording::reset();
        resetGame();
    }
};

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
