/*
 * Defines the current screen shared by the modules; it starts at the title.
 */
#include "scene/scene.h"

SceneId currentScene = SceneId::Title;
