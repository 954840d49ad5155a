/*
 * Defines the globals screens and play share; a run starts at the title.
 */
#include "game/game.h"

SceneId currentScene = SceneId::Title;
Assets assets;
PlayState playState;
