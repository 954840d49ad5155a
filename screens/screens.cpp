// The screens' table, which the frame loop dispatches through.
#include "screens/screens.h"

#include <stdexcept>
#include <string>

// Enters and steps the screens through one table indexed by SceneId's number, so its rows must
// keep the enum's order.
const std::array<Screen, 4> screens = {{
    {enterTitle, updateTitle},             // SceneId::Title
    {enterExplanation, updateExplanation}, // SceneId::Explanation
    {enterResult, updateResult},           // SceneId::Result
    {startGame, updatePlay},               // SceneId::Play
}};

namespace {

const Screen& screenOf(SceneId scene) {
    const auto number = static_cast<std::int32_t>(scene);
    // A SceneId can hold any int32_t, so values such as -1 or 4 must stop here.
    if (number < 0 || static_cast<std::size_t>(number) >= screens.size()) {
        throw std::logic_error("no screen has the scene " + std::to_string(number));
    }
    return screens[static_cast<std::size_t>(number)];
}

} // namespace

void enterScreen(SceneId scene) {
    screenOf(scene).enter();
}

// An update that enters another screen still runs to its end, drawing included.
void runCurrentScreen() {
    screenOf(currentScene).update();
}
