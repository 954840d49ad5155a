#include "app/replays.h"

#include "app/app.h"
#include "app/game_folders.h"
#include "game/game.h"
#include "kit/kit.h"
#include "screens/screens.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr char replayCaption[] = "Lilyhop replay";

// On standard error, and in a message box where there is a display.
void tell(const std::string& text) {
    std::fprintf(stderr, "lilyhop: %s\n", text.c_str());
    kit::messageBox(kit::mainWindow(), text.c_str(), replayCaption);
}

// A replay from the game's own recorder ends with its checks; one that does not was cut
// short, or is no replay, and would confirm nothing.
void checkEnding(const std::vector<replay::Line>& lines) {
    if (!std::holds_alternative<replay::Expect>(lines.back().instruction)) {
        throw replay::BadInstruction{"it does not end with the checks of a game's end (line " +
                                     std::to_string(lines.back().number) +
                                     " is the last): it may have been cut short"};
    }
}

void save(const char* path, std::string_view text) {
    if (!replaceFile(path, text)) {
        std::perror(path);
    }
}

// The replay's answers in place of the live ones; a live Escape is kept, to end the replay.
class Player final : public kit::AnswerFilter {
  public:
    void keyboard(std::uint8_t keys[kit::KeyCount]) override {
        escaped = escaped || keys[static_cast<int>(Key::Escape)] != 0;
        std::fill_n(keys, kit::KeyCount, std::uint8_t{0});
        for (int code : codes) {
            keys[code] = 1;
        }
    }
    std::int32_t clock(std::int32_t /*ms*/) override { return now; }
    int random(int n, int /*value*/) override { return randoms.next(n); }

    std::vector<int> codes;
    std::int32_t now = 0;
    std::int32_t tick = 0;
    // The seed the runner takes by default, so that both agree on a hand-written replay.
    replay::RandomAnswers randoms{1};
    bool escaped = false;
};

struct Disagreement {
    int lineNumber;
    std::string what;
};

// The title's confirm without its sound: the title music stops, as it does there.
void startReplayedGame() {
    kit::stopSound(assets.titleMusic);
    kit::setSoundPosition(0, assets.titleMusic);
    KeyInputData::instance().update();
    startGame();
}

// false when the game is to end.
bool runFrames(Player& player, long long passes) {
    for (; passes > 0; --passes) {
        if (!runFramePass() || player.escaped) {
            return false;
        }
        player.now = static_cast<std::int32_t>(static_cast<std::uint32_t>(player.now) +
                                               static_cast<std::uint32_t>(player.tick));
    }
    return true;
}

// false when the game is to end.
bool carryOut(Player& player, replay::ResultFolder& folder, const replay::Line& line) {
    const auto runnerOnly = [&](const char* word) {
        throw replay::BadInstruction{"line " + std::to_string(line.number) + ": " + word +
                                     " is an instruction of the headless runner alone"};
    };
    bool goOn = true;
    std::visit(
        replay::Overloaded{
            [&](const replay::SetKeys& set) { player.codes = set.codes; },
            [&](const replay::SetNow& set) { player.now = set.ms; },
            [&](const replay::SetTick& set) { player.tick = set.ms; },
            [&](const replay::AddRandom& add) { player.randoms.add(add.values, line.number); },
            [&](const replay::Start&) { runnerOnly("start"); },
            [&](const replay::Play&) { startReplayedGame(); },
            [&](const replay::RunFrames& run) { goOn = runFrames(player, run.passes); },
            [&](const replay::CloseWindow&) { runnerOnly("close"); },
            [&](const replay::SetPrint&) {},
            [&](const replay::SetRiverPhase& set) { riverPhase = set.phase; },
            [&](const replay::SetScrollFraction& set) { scrollFraction = set.fraction; },
            [&](const replay::SetKaeruBankPixel& set) {
                kaeru.bankPixel = {set.x, set.y};
            },
            [&](const replay::SetKaeruLongJump& set) { kaeru.longJump = set.longJump; },
            [&](const replay::SetResult& set) { folder.hold(set.score); },
            [&](const replay::Expect& expect) {
                if (const auto what = replay::disagreement(expect)) {
                    throw Disagreement{line.number, *what};
                }
            },
        },
        line.instruction);
    return goOn;
}

} // namespace

ReplayArgument readReplayFile(const char* file) {
    std::ifstream input(file);
    if (!input) {
        tell(std::string("the replay ") + file + " cannot be read: " + std::strerror(errno));
        return {{}, 2};
    }
    try {
        ReplayArgument argument{replay::readScript(input), std::nullopt};
        checkEnding(argument.replay);
        // A replay keeps its best score in a folder of its own: the game's data must not be
        // looked for there.
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (!error && holdsGameData(current)) {
            kit::setDataFolder(current.string().c_str());
        }
        return argument;
    } catch (const replay::BadInstruction& bad) {
        tell(std::string("the replay ") + file + " cannot be played: " + bad.what);
        return {{}, 2};
    }
}

void runRecordedFrames() {
    replay::Recorder recorder;
    kit::setAnswerFilter(&recorder);
    struct Detach {
        ~Detach() { kit::setAnswerFilter(nullptr); }
    } detach;
    while (runFramePass()) {
        if (const std::optional<replay::Recorder::Game> game = recorder.passDone()) {
            save("last.replay", game->replay);
            // Exactly when result.txt was replaced: the game beat the best it started with,
            // and the file holds its score now.
            if (game->beatBest && loadBestScore() == score) {
                save("best.replay", game->replay);
            }
        }
    }
}

std::optional<int> playReplay(const std::vector<replay::Line>& replay) {
    Player player;
    kit::setAnswerFilter(&player);
    struct Detach {
        ~Detach() { kit::setAnswerFilter(nullptr); }
    } detach;
    replay::ResultFolder folder;
    try {
        for (const replay::Line& line : replay) {
            if (!carryOut(player, folder, line)) {
                return 0;
            }
        }
    } catch (const replay::BadInstruction& bad) {
        tell("this replay cannot be played: " + bad.what);
        return 2;
    } catch (const replay::RandomAnswers::BadRandom& bad) {
        tell("this replay does not agree with the game at " + bad.what());
        return 3;
    } catch (const Disagreement& disagreement) {
        tell("this replay does not agree with the game at line " +
             std::to_string(disagreement.lineNumber) + ": " + disagreement.what);
        return 3;
    }
    // Back to the title, as the result screen's first entry goes there.
    kit::stopSound(assets.gameMusic);
    enterTitle();
    return std::nullopt;
}
