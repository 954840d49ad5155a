// Game controllers, read as the keys the game knows. The game reads the keyboard once a
// frame and nothing else, so a controller's buttons and stick are handed over as scan codes
// in the same snapshot.
#include "internal.h"

#include <cstdio>
#include <map>
#include <memory>

namespace kit::sdl {

namespace {

struct ControllerClose {
    void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
};
using ControllerPtr = std::unique_ptr<SDL_GameController, ControllerClose>;

// The controllers plugged in, by their joystick's instance id.
std::map<SDL_JoystickID, ControllerPtr> controllers;

struct ButtonKey {
    SDL_GameControllerButton button;
    std::uint8_t code;
};

constexpr std::uint8_t UpCode = 0xC8;
constexpr std::uint8_t LeftCode = 0xCB;
constexpr std::uint8_t RightCode = 0xCD;
constexpr std::uint8_t DownCode = 0xD0;

constexpr ButtonKey buttonKeys[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, UpCode},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, DownCode},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, LeftCode},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, RightCode},
    {SDL_CONTROLLER_BUTTON_A, 0x2C},     // Z
    {SDL_CONTROLLER_BUTTON_B, 0x2E},     // C
    {SDL_CONTROLLER_BUTTON_X, 0x39},     // Space
    {SDL_CONTROLLER_BUTTON_START, 0x1C}, // Return
    {SDL_CONTROLLER_BUTTON_BACK, 0x01},  // Escape
};

// A stick counts as pushed past 40 % of its range: a worn stick at rest, or a thumb resting
// on it, stays inside.
constexpr int DeadZone = 32767 * 4 / 10;

void readStick(SDL_GameController* controller, std::uint8_t keys[KeyCount]) {
    const int x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    keys[LeftCode] |= x < -DeadZone ? 1 : 0;
    keys[RightCode] |= x > DeadZone ? 1 : 0;
    keys[UpCode] |= y < -DeadZone ? 1 : 0;
    keys[DownCode] |= y > DeadZone ? 1 : 0;
}

} // namespace

void startGamepads(const std::string& configFolder) {
    // The kit waits by itself while its window is inactive. Left to its default, SDL would
    // drop every press while no window has the keyboard focus, which a display without a
    // window manager may never give.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL's own mappings come with the joystick part; the player's file is added before the
    // controller part starts, which then announces every controller already plugged in,
    // those that only the file maps included.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        return;
    }
    // A file that does not open is taken for one that is not there; SDL passes over the lines
    // it cannot use, and only a file that breaks off while being read is worth a notice.
    const std::string file = configFolder + "/gamecontrollerdb.txt";
    SDL_RWops* mappings = configFolder.empty() ? nullptr : SDL_RWFromFile(file.c_str(), "rb");
    if (mappings != nullptr && SDL_GameControllerAddMappingsFromRW(mappings, 1) < 0) {
        std::fprintf(stderr, "%s: not read: %s\n", file.c_str(), SDL_GetError());
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void releaseGamepads() {
    controllers.clear();
}

void gamepadAdded(int deviceIndex) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || controllers.contains(id)) {
        return;
    }
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex)) {
        controllers.emplace(id, controller);
    }
}

void gamepadRemoved(SDL_JoystickID id) {
    controllers.erase(id);
}

void readGamepads(std::uint8_t keys[KeyCount]) {
    for (const auto& [id, controller] : controllers) {
        for (const ButtonKey& key : buttonKeys) {
            keys[key.code] |= SDL_GameControllerGetButton(controller.get(), key.button);
        }
        readStick(controller.get(), keys);
    }
}

} // namespace kit::sdl
