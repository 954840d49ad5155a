#include "app/app.h"

#include "game/game.h"
#include "kit/kit.h"
#include "play/play.h"
#include "screens/screens.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <locale>
#include <optional>
#include <stdexcept>

namespace {

// The key the game's archives were packed with; the build sets it in one place.
constexpr char archiveKey[] = LILYHOP_ARCHIVE_KEY;
static_assert(sizeof archiveKey == 30, "the archive key has 29 characters");
static_assert(std::all_of(std::begin(archiveKey), std::end(archiveKey) - 1,
                          [](char c) { return c >= ' ' && c <= '~'; }),
              "the archive key is printable ASCII");

// A LANG naming a locale the system lacks makes the user's default unavailable; the game
// is more use started in the classic locale than stopped by the error notice.
std::locale userLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

// Shift_JIS first, the Japanese code set of the game's texts; then UTF-8.
constexpr std::array<const char*, 5> JapaneseLocales = {
    "ja_JP.SJIS", "ja_JP.sjis", "ja_JP.Shift_JIS", "ja_JP.UTF-8", "ja_JP.utf8"};

// Installing the locale globally sets the C library's locale as well.
void setGameLocale() {
    std::locale::global(gameLocale(JapaneseLocales));
}

void configureKit() {
    kit::setLogFileEnabled(false);
    kit::setWindowed(true);
    kit::setWindowIcon(101);
    kit::setWindowCaption("Lilyhop");
    kit::setWindowResizable(true, true);
    kit::setArchiveExtension("data");
    kit::setArchiveKey(archiveKey);
}

void runCurrentScreen() {
    switch (currentScene) {
    case SceneId::Title:
        updateTitle();
        return;
    case SceneId::Explanation:
        updateExplanation();
        return;
    case SceneId::Result:
        updateResult();
        return;
    case SceneId::Play:
        updatePlay();
        return;
    }
    throw 0; // no screen has this number
}

} // namespace

void startUp() {
    setGameLocale();
    configureKit();
    // Without a window there is nothing to play on; the notice tells the player so.
    if (kit::init() != 0) {
        throw std::runtime_error("the media kit did not start");
    }
    kit::setDrawTarget(kit::BackBuffer);
    KeyInputData::instance().update();
    enterTitle();
}

void showErrorNotice() {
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

std::locale gameLocale(std::span<const char* const> japaneseLocales) {
    const std::locale user = userLocale();
    for (const char* name : japaneseLocales) {
        try {
            return std::locale(user, std::locale(name), std::locale::collate | std::locale::ctype);
        } catch (const std::runtime_error&) {
        }
    }
    return user;
}
