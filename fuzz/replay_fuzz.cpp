// Fuzzing the replay reader. Each input is a replay file as the game's --replay and the runner
// read it: every line read within its limits, the instructions parsed, and the whole checked
// as the game checks a replay before it plays it. Nothing may crash, hang or read without end;
// input that is refused is refused with a reason.
#include "replay/replay.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const std::vector<replay::Line> lines = replay::readScript(input);
        replay::checkReplay(lines);
        // A replay that passed holds no more than a game's steps, and no line past its limit.
        long long steps = 0;
        for (const replay::Line& line : lines) {
            if (const auto* run = std::get_if<replay::RunFrames>(&line.instruction)) {
                steps += run->passes;
            }
        }
        if (steps > replay::MaxReplaySteps) {
            std::abort();
        }
    } catch (const replay::BadInstruction& bad) {
        if (bad.what.empty()) {
            std::abort();
        }
    }
    return 0;
}
