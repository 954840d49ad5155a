#include "loop/loop.h"

#include "game/game.h"
#include "kit/kit.h"
#include "screens/screens.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace {

// The key the game's archives were packed with; the build sets it in one place.
constexpr char archiveKey[] = LILYHOP_ARCHIVE_KEY;
static_assert(sizeof archiveKey == 30, "the archive key has 29 characters");
static_assert(std::all_of(std::begin(archiveKey), std::end(archiveKey) - 1,
                          [](char c) { return c >= ' ' && c <= '~'; }),
              "the archive key is printable ASCII");

void configureKit() {
    kit::setLogFileEnabled(false);
    kit::setWindowed(true);
    kit::setWindowIcon(101);
    kit::setWindowCaption("Lilyhop");
    kit::setWindowResizable(true, true);
    kit::setArchiveExtension("data");
    kit::setArchiveKey(archiveKey);
}

} // namespace

void startUp() {
    configureKit();
    // Without a window there is nothing to play on; the notice tells the player so.
    if (kit::init() != 0) {
        throw std::runtime_error("the media kit did not start");
    }
    kit::setDrawTarget(kit::BackBuffer);
    KeyInputData::instance().update();
    enterScreen(SceneId::Title);
}

void showErrorNotice() {
    // The notice says nothing more; what went wrong is told on standard error.
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            std::fprintf(stderr, "lilyhop: %s\n", caught.what());
        } catch (...) {
            std::fputs("lilyhop: an error of no known kind\n", stderr);
        }
    }
    kit::setWindowed(true);
    kit::messageBox(kit::mainWindow(), "エラーが起こりました。終了します", "unknown");
}

bool FrameLoop::startRefresh() {
    if (kit::processMessages() != 0) {
        return false;
    }
    stepsLeft = kit::stepsDue();
    if (stepsLeft == 0) {
        kit::presentFrame(); // the last picture again, until the next step is due
    }
    return true;
}

bool FrameLoop::step() {
    while (stepsLeft == 0) {
        if (!startRefresh()) {
            return false;
        }
    }
    --stepsLeft;
    KeyInputData& keys = KeyInputData::instance();
    // Escape as the previous step saw it, so the step it was first seen in was still run
    // and shown.
    if (keys.held(Key::Escape)) {
        return false;
    }
    keys.update();
    kit::clearFrame();
    runCurrentScreen();
    if (stepsLeft == 0) {
        kit::presentFrame();
    }
    return true;
}
