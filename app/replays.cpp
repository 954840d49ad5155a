#include "app/replays.h"

#include "app/app.h"
#include "app/game_folders.h"
#include "app/online_board.h"
#include "game/game.h"
#include "kit/kit.h"
#include "screens/screens.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char replayCaption[] = "Lilyhop replay";

std::optional<OnlineBoard> onlineBoard;

// On standard error, and in a message box where there is a display.
void tell(const std::string& text) {
    std::fprintf(stderr, "lilyhop: %s\n", text.c_str());
    kit::messageBox(kit::mainWindow(), text.c_str(), replayCaption);
}

void save(const char* path, std::string_view text) {
    if (!replaceFile(path, text)) {
        std::perror(path);
    }
}

// What the game does where it differs from the runner: a replay plays one game from the
// title, shown in the window at the game's pace, until the player presses Escape or closes
// the window.
class GameHost final : public replay::Host {
  public:
    explicit GameHost(FrameLoop& frameLoop) : loop(frameLoop) {}

    void start(int lineNumber) override { runnerOnly("start", lineNumber); }

    // The title's confirm without its sound: the title music stops, as it does there.
    void play() override {
        kit::stopSound(assets.titleMusic);
        kit::setSoundPosition(0, assets.titleMusic);
        KeyInputData::instance().update();
        startGame();
    }

    bool step() override { return loop.step(); }

    void close(int lineNumber) override { runnerOnly("close", lineNumber); }

    void print(replay::Print) override {}

  private:
    [[noreturn]] static void runnerOnly(const char* word, int lineNumber) {
        throw replay::BadInstruction{"line " + std::to_string(lineNumber) + ": " + word +
                                     " is an instruction of the headless runner alone"};
    }

    FrameLoop& loop;
};

} // namespace

ReplayArgument readReplayFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        tell("the replay " + file.string() + " cannot be read: " + std::strerror(errno));
        return {{}, 2};
    }
    try {
        ReplayArgument argument{replay::readScript(input), std::nullopt};
        replay::checkReplay(argument.replay);
        // A replay plays in a folder of its own: the game's data must not be looked for there.
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (!error && holdsGameData(current)) {
            kit::setDataFolder(current.string().c_str());
        }
        return argument;
    } catch (const replay::BadInstruction& bad) {
        tell("the replay " + file.string() + " cannot be played: " + bad.what);
        return {{}, 2};
    }
}

void runRecordedFrames(FrameLoop& loop) {
    replay::Recorder recorder;
    kit::setAnswerFilter(&recorder);
    struct Detach {
        ~Detach() { kit::setAnswerFilter(nullptr); }
    } detach;
    for (;;) {
        if (onlineBoard) {
            onlineBoard->beforeStep(recorder);
        }
        if (!loop.step()) {
            break;
        }
        if (const std::optional<replay::Recorder::Game> game = recorder.stepDone()) {
            save("last.replay", game->replay);
            // Exactly when result.txt was replaced: the game beat the best it started with,
            // and the file holds its score now.
            if (game->beatBest && loadBestScore() == score) {
                save("best.replay", game->replay);
            }
            if (onlineBoard) {
                onlineBoard->gameEnded(game->replay);
            }
        }
    }
}

void playForBoard(BoardChoice chosen) {
    onlineBoard.emplace(std::move(chosen), "unsent");
}

std::optional<int> playReplay(FrameLoop& loop, const std::vector<replay::Line>& replay) {
    // The replay's game is not the player's: its score does not count as the best of the run.
    struct Afterwards {
        std::int32_t bestOfRunBefore = bestOfRun;
        ~Afterwards() {
            kit::setAnswerFilter(nullptr);
            bestOfRun = bestOfRunBefore;
        }
    } afterwards;
    try {
        GameHost host(loop);
        // The player's result.txt, replays and settings stay as they are, however the
        // replay ends: it plays in a folder of its own, gone when it ends.
        replay::Interpreter player(host, 1, true);
        kit::setAnswerFilter(&player);
        for (const replay::Line& line : replay) {
            if (!player.carryOut(line)) {
                return 0;
            }
        }
    } catch (const replay::BadInstruction& bad) {
        tell("this replay cannot be played: " + bad.what);
        return 2;
    } catch (const replay::Disagreement& disagreement) {
        tell("this replay does not agree with the game at " + disagreement.what);
        return 3;
    }
    // Back to the title, as the result screen's first entry goes there.
    kit::stopSound(assets.gameMusic);
    enterTitle();
    return std::nullopt;
}
