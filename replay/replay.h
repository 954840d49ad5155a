// Reading the runner's input: the instructions of the script, one a line, and the seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace headless {

// Input that cannot be carried out, and why.
struct BadInstruction {
    std::string what;
};

enum class Print { None, State, Calls, All };

struct SetKeys {
    std::vector<int> codes;
};
struct SetNow {
    std::int32_t ms;
};
struct SetTick {
    std::int32_t ms;
};
struct AddRandom {
    std::vector<int> values;
};
struct Start {};
struct Play {};
struct RunFrames {
    long long passes;
};
struct CloseWindow {};
struct SetPrint {
    Print print;
};
using Instruction = std::variant<SetKeys, SetNow, SetTick, AddRandom, Start, Play, RunFrames,
                                 CloseWindow, SetPrint>;

// The instruction on a line of the script; nothing for a line that holds only a comment or
// blanks. Throws BadInstruction.
std::optional<Instruction> readInstruction(std::string_view line);

// The value of --seed. Throws BadInstruction.
std::uint32_t readSeed(std::string_view text);

} // namespace headless
