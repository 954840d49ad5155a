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
} // namespace

class ReplayPlayer::Host final : public replay::Host {
  public:
    explicit Host(FrameLoop& frameLoop) : loop(frameLoop) {}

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

GameRecorder::GameRecorder() {
    kit::setAnswerFilter(&recorder);
}

GameRecorder::~GameRecorder() {
    kit::setAnswerFilter(nullptr);
}

bool GameRecorder::step(FrameLoop& loop) {
    if (onlineBoard) {
        onlineBoard->beforeStep(recorder);
    }
    if (!loop.step()) {
        return false;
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
    return true;
}

void runRecordedFrames(FrameLoop& loop) {
    GameRecorder recorder;
    while (recorder.step(loop)) {
    }
}

void playForBoard(BoardChoice chosen) {
    onlineBoard.emplace(std::move(chosen), "unsent");
}

// The replay's game is not the player's: its score does not count as the best of the run.
ReplayPlayer::ReplayPlayer(FrameLoop& loop, const std::vector<replay::Line>& replay)
    : host(std::make_unique<Host>(loop)), lines(replay), bestOfRunBefore(bestOfRun) {}

ReplayPlayer::~ReplayPlayer() {
    kit::setAnswerFilter(nullptr);
    bestOfRun = bestOfRunBefore;
}

std::variant<ReplayPlayer::Progress, int> ReplayPlayer::step() {
    try {
        if (!player) {
            // The player's result.txt, replays and settings stay as they are, however the
            // replay ends: it plays in a folder of its own, gone when it ends.
            player = std::make_unique<replay::Interpreter>(*host, 1, true);
            kit::setAnswerFilter(player.get());
        }
        // A frames line runs its steps one at a time, as a frames line of one step each.
        for (; nextLine < lines.size(); ++nextLine, stepsLeftOfLine = -1) {
            const replay::Line& line = lines[nextLine];
            const auto* frames = std::get_if<replay::RunFrames>(&line.instruction);
            if (frames == nullptr) {
                if (!player->carryOut(line)) {
                    return 0;
                }
                continue;
            }
            if (stepsLeftOfLine < 0) {
                stepsLeftOfLine = frames->passes;
            }
            if (stepsLeftOfLine > 0) {
                --stepsLeftOfLine;
                if (!player->carryOut({line.number, replay::RunFrames{1}})) {
                    return 0;
                }
                return Progress::Stepped;
            }
        }
    } catch (const replay::BadInstruction& bad) {
        tell("this replay cannot be played: " + bad.what);
        return 2;
    } catch (const replay::Disagreement& disagreement) {
        tell("this replay does not agree with the game at " + disagreement.what);
        return 3;
    }
    kit::setAnswerFilter(nullptr);
    player.reset();
    // Back to the title, as the result screen's first entry goes there.
    kit::stopSound(assets.gameMusic);
    enterTitle();
    return Progress::Done;
}

std::optional<int> playReplay(FrameLoop& loop, const std::vector<replay::Line>& replay) {
    ReplayPlayer player(loop, replay);
    for (;;) {
        const std::variant<ReplayPlayer::Progress, int> progress = player.step();
        if (const int* end = std::get_if<int>(&progress)) {
            return *end;
        }
        if (std::get<ReplayPlayer::Progress>(progress) == ReplayPlayer::Progress::Done) {
            return std::nullopt;
        }
    }
}
