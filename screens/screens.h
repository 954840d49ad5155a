// The screens around play: the title (the hub), the explanation and the result.
#pragma once

#include "game/game.h"

#include <array>
#include <cstdint>
#include <string>

// The step of a two-entry menu: a newly pressed Up takes the cursor to the first entry and
// Down to the second, Up first, so that both together end on the second; the cursor does not
// wrap. Whether Z or Return confirms the entry under it.
bool stepMenu(std::int32_t& cursor);

// Each entry routine loads its screen's assets on first need, resets its cursor and makes
// its screen the current one; each update reads the keys and draws the whole screen.
// enterResult, which play calls, is declared in game/game.h.
void enterTitle();
void updateTitle();
void enterExplanation();
void updateExplanation();
void updateResult();

// A screen: its entry and its step.
struct Screen {
    void (*enter)();
    void (*update)();
};
// Every screen, at its SceneId's number: play's among them (startGame and updatePlay).
extern const std::array<Screen, 4> screens;

// Enters the screen of the scene.
void enterScreen(SceneId scene);
// The step of the current screen, which the frame loop runs. Throws std::logic_error for a
// scene that no screen has.
void runCurrentScreen();

// The address of the service's page for a new post, its text filled in with the score and
// percent-encoded as UTF-8, so that the address itself is plain ASCII.
std::string shareAddress(std::int32_t gameScore);
// Opens the share address for the current score in the user's browser; the game goes on.
void openShareLink();
