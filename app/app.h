// The application frame: the entry point of the game and the screen being run.
#pragma once

#include <cstdint>
#include <locale>
#include <span>

enum class SceneId : std::int32_t { Title = 0, Explanation = 1, Result = 2, Play = 3 };

// The screen whose step the frame loop runs. Only the screens' entry routines change it;
// a change made inside a step takes effect at the next frame.
extern SceneId currentScene;

// Starts the kit, enters the title screen and runs one screen step per displayed frame
// until Escape or the window is closed; the kit is ended on every way out. 0 after a
// normal end, -1 after the error notice.
int runGame();

// The locale the game runs in: the user's locale (the classic one when the user's is
// missing), with collation and character classes from the first of japaneseLocales that
// the system has.
std::locale gameLocale(std::span<const char* const> japaneseLocales);
