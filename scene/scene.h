// The screen being run. Below the game's other modules: the frame loop reads it, and the
// screens' entry routines and play set it.
#pragma once

#include <cstdint>

enum class SceneId : std::int32_t { Title = 0, Explanation = 1, Result = 2, Play = 3 };

// The screen whose step the frame loop runs. Only the screens' entry routines change it;
// a change made inside a step takes effect at the next frame.
extern SceneId currentScene;
