#include "replay/replay.h"

#include "game/game.h"
#include "play/play.h"

#include <algorithm>
#include <string>

namespace replay {

namespace {

std::string onLine(int number) {
    return "line " + std::to_string(number) + ": ";
}

// The difference between two readings of the clock, which wraps as the kit's does.
std::int32_t clockDifference(std::int32_t later, std::int32_t earlier) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) -
                                     static_cast<std::uint32_t>(earlier));
}

// What a board allows a game's clock beside 60 steps a second. The step that starts the game
// may read the clock late (the title's confirm sound, a busy machine), and the kit's pacing
// lets the refresh after a late one catch up at once: the real game on a loaded machine was
// seen reading up to 2.9 steps' time early, so a board allows 6 steps, a tenth of a second
// of a game's 60. The kit runs one step a refresh on a display within 0.5 % of 60 Hz
// (kit/sdl/step_clock.cpp), so a game may run that much faster, and a board allows twice
// that: the Windows build under Wine on a loaded machine was seen 10 steps ahead at step 695.
// And the game reads whole ms, at a point of its step's work that moves by a fraction of a ms.
constexpr long long SlackSteps = 6;
constexpr long long FasterPerMille = 10;
constexpr long long ClockRoundingMs = 2;

} // namespace

Interpreter::Interpreter(Host& gameHost, std::uint32_t seed, bool inFolderOfItsOwn, Rules chosen)
    : host(gameHost), rules(chosen), randoms(seed, chosen == Rules::BoardGame) {
    if (inFolderOfItsOwn) {
        folder.enter();
    }
}

bool Interpreter::carryOut(const Line& line) {
    const int number = line.number;
    if (rules == Rules::BoardGame) {
        boardGameOnly(line);
    }
    if (!std::holds_alternative<Expect>(line.instruction)) {
        stateSeen.clear();
    }
    std::visit(
        Overloaded{
            [](const SetFormat&) {},
            [&](const SetKeys& set) { keyCodes = set.codes; },
            [&](const SetNow& set) {
                if (played) {
                    moveClock(clockDifference(set.ms, now), number);
                }
                now = set.ms;
            },
            [&](const SetTick& set) { tick = set.ms; },
            [&](const AddTicks& add) { ticks.insert(ticks.end(), add.ms.begin(), add.ms.end()); },
            [&](const AddRandom& add) { randoms.add(add.values, number); },
            [&](const Start&) { host.start(number); },
            [&](const Play&) {
                host.play();
                played = true;
                stepsSincePlay = msSincePlay = lastStepMs = 0;
            },
            [&](const RunFrames& run) { runSteps(run.passes, number); },
            [&](const CloseWindow&) { host.close(number); },
            [&](const SetPrint& set) { host.print(set.print); },
            [&](const SetRiverPhase& set) { riverPhase = set.phase; },
            [&](const SetScrollFraction& set) { scrollFraction = set.fraction; },
            [&](const SetKaeruBankPixel& set) {
                kaeru.bankPixel = {set.x, set.y};
            },
            [&](const SetKaeruLongJump& set) { kaeru.longJump = set.longJump; },
            [&](const SetResult& set) { folder.hold(set.score); },
            [](const SetSession&) {},
            [&](const Expect& expect) {
                if (stateSeen.empty()) {
                    stateSeen = stateText();
                }
                if (const std::optional<std::string> what = disagreement(expect, stateSeen)) {
                    throw Disagreement{"line " + std::to_string(number) + ": " + *what};
                }
            },
        },
        line.instruction);
    return running;
}

// What a board refuses before it is carried out: what a player could choose of a game's start.
// What a game carries over is the fresh start's, and an instruction that sets it may only
// say so, before play or after.
void Interpreter::boardGameOnly(const Line& line) {
    const PlayState start = freshStart();
    const auto fresh = [&](const auto& value, const auto& atStart, const auto& current,
                           const char* what) {
        if (!(value == atStart && value == current)) {
            throw Disagreement{onLine(line.number) + "a board's game starts from the " + what +
                               " a fresh start leaves"};
        }
    };
    std::visit(
        Overloaded{
            [&](const Start&) {
                throw BadInstruction{onLine(line.number) + "a board's game has no start"};
            },
            [&](const CloseWindow&) {
                throw BadInstruction{onLine(line.number) + "a board's game has no close"};
            },
            [&](const Play&) {
                if (played) {
                    throw BadInstruction{onLine(line.number) + "a board's replay plays one game"};
                }
            },
            // Steps before play would choose the game's river and clock from the title;
            // steps after its result would leave for the title and another game.
            [&](const RunFrames&) {
                if (!played) {
                    throw BadInstruction{onLine(line.number) +
                                         "a board's game begins with play, before any step"};
                }
            },
            [&](const SetRiverPhase& set) {
                fresh(set.phase, start.riverPhase, riverPhase, "river");
            },
            [&](const SetScrollFraction& set) {
                fresh(set.fraction, start.scrollFraction, scrollFraction, "river");
            },
            [&](const SetKaeruBankPixel& set) {
                fresh(PixelPoint{set.x, set.y}, start.kaeru.bankPixel, kaeru.bankPixel, "kaeru");
            },
            [&](const SetKaeruLongJump& set) {
                fresh(set.longJump, start.kaeru.longJump, kaeru.longJump, "kaeru");
            },
            [](const auto&) {},
        },
        line.instruction);
}

// On a board, the clock of a game never runs backwards.
void Interpreter::moveClock(std::int32_t moved, int lineNumber) {
    if (rules == Rules::BoardGame && moved < 0) {
        throw Disagreement{onLine(lineNumber) + "the clock runs backwards by " +
                           std::to_string(-static_cast<long long>(moved)) + " ms"};
    }
    msSincePlay += moved;
}

void Interpreter::runSteps(long long steps, int lineNumber) {
    for (; steps > 0 && running; --steps) {
        if (rules == Rules::BoardGame && ended) {
            throw BadInstruction{onLine(lineNumber) +
                                 "a board's game ends at its result, with no step after it"};
        }
        if (played) {
            ++stepsSincePlay;
            lastStepMs = msSincePlay;
            // At 60 steps a second, step k reads at least (k - SlackSteps) * 1000 / 60 ms;
            // less what the kit's pacing and its clock allow (above).
            if (rules == Rules::BoardGame &&
                (stepsSincePlay - SlackSteps) * 1000 * (1000 - FasterPerMille) >
                    (lastStepMs + ClockRoundingMs) * 60 * 1000) {
                throw Disagreement{onLine(lineNumber) + "step " + std::to_string(stepsSincePlay) +
                                   " of the game reads " + std::to_string(lastStepMs) +
                                   " ms on its clock, sooner than 60 steps a second allow"};
            }
        }
        running = host.step() && !escapeHeld;
        ended = played && currentScene != SceneId::Play;
        // The clock moves in wrapping 32-bit arithmetic, as the kit's does.
        std::int32_t moved = tick;
        if (!ticks.empty()) {
            moved = ticks.front();
            ticks.pop_front();
        }
        if (played) {
            moveClock(moved, lineNumber);
        }
        now = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) +
                                        static_cast<std::uint32_t>(moved));
    }
}

void Interpreter::keyboard(std::uint8_t keys[kit::KeyCount]) {
    escapeHeld = escapeHeld || keys[static_cast<int>(Key::Escape)] != 0;
    std::fill_n(keys, kit::KeyCount, std::uint8_t{0});
    for (int code : keyCodes) {
        keys[code] = 1;
    }
}

std::int32_t Interpreter::clock(std::int32_t /*ms*/) {
    return now;
}

int Interpreter::random(int n, int /*value*/) {
    return randoms.next(n);
}

} // namespace replay
