#include "replay/replay.h"

#include "game/game.h"
#include "play/play.h"

#include <algorithm>
#include <string>

namespace replay {

Interpreter::Interpreter(Host& gameHost, std::uint32_t seed, bool inFolderOfItsOwn)
    : host(gameHost), randoms(seed) {
    if (inFolderOfItsOwn) {
        folder.enter();
    }
}

bool Interpreter::carryOut(const Line& line) {
    const int number = line.number;
    std::visit(
        Overloaded{
            [](const SetFormat&) {},
            [&](const SetKeys& set) { keyCodes = set.codes; },
            [&](const SetNow& set) { now = set.ms; },
            [&](const SetTick& set) { tick = set.ms; },
            [&](const AddTicks& add) { ticks.insert(ticks.end(), add.ms.begin(), add.ms.end()); },
            [&](const AddRandom& add) { randoms.add(add.values, number); },
            [&](const Start&) { host.start(number); },
            [&](const Play&) { host.play(); },
            [&](const RunFrames& run) { runSteps(run.passes); },
            [&](const CloseWindow&) { host.close(number); },
            [&](const SetPrint& set) { host.print(set.print); },
            [&](const SetRiverPhase& set) { riverPhase = set.phase; },
            [&](const SetScrollFraction& set) { scrollFraction = set.fraction; },
            [&](const SetKaeruBankPixel& set) {
                kaeru.bankPixel = {set.x, set.y};
            },
            [&](const SetKaeruLongJump& set) { kaeru.longJump = set.longJump; },
            [&](const SetResult& set) { folder.hold(set.score); },
            [&](const Expect& expect) {
                if (const std::optional<std::string> what = disagreement(expect)) {
                    throw Disagreement{"line " + std::to_string(number) + ": " + *what};
                }
            },
        },
        line.instruction);
    return running;
}

void Interpreter::runSteps(long long steps) {
    for (; steps > 0 && running; --steps) {
        running = host.step() && !escapeHeld;
        // The clock moves in wrapping 32-bit arithmetic, as the kit's does.
        std::int32_t moved = tick;
        if (!ticks.empty()) {
            moved = ticks.front();
            ticks.pop_front();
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
