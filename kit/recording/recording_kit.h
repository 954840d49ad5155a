// A media kit that shows and plays nothing: it records every kit call the game makes, in
// order, with the frame it was made in, and answers from a script that the test sets up
// (the keys of each snapshot, the clock, the random numbers, failing loads, when the window
// closes). Tests run the game on it and read back the calls of one frame at a time.
//
// Handles are fresh increasing integers from 1 on; a failed load returns -1.
#pragma once

#include "kit/kit.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace recording {

// A handle passed to the kit, told apart from a plain number so that a recording can name
// the file it was loaded from.
struct HandleArg {
    kit::Handle handle;
};

// One argument of a kit call, as it was passed.
struct Arg {
    enum class Kind { Bool, Int, Handle, Color, Text, Window, Null };
    Kind kind = Kind::Null;
    std::int64_t number = 0; // Bool, Int, Handle and Color
    std::string text;        // Text
};

// Sets arg to a value as a kit call passed it.
void setArg(Arg& arg, bool value);
void setArg(Arg& arg, int value);
void setArg(Arg& arg, HandleArg value);
void setArg(Arg& arg, kit::Color value);
void setArg(Arg& arg, const char* text);
void setArg(Arg& arg, const void* pointer);

// An argument as the recording's text shows it: numbers and handles in decimal, colours in
// hex (0xffffff), bools as true/false, strings as they are, pointers as window or null.
std::string argText(const Arg& arg);

// "0, 0, 3, true"
template <typename... Args> std::string argsText(const Args&... args) {
    std::string text;
    bool first = true;
    Arg arg;
    ((setArg(arg, args), text += (first ? "" : ", ") + argText(arg), first = false), ...);
    return text;
}

// The text of a call: line("drawPicture", 0, 0, 3, true) is "drawPicture(0, 0, 3, true)".
template <typename... Args> std::string line(std::string_view name, const Args&... args) {
    return std::string(name) + "(" + argsText(args...) + ")";
}

// One kit call. frame is the refresh the call was made in, as processMessages counts them:
// 0 for start-up and for calls made outside the loop, then 1, 2, ... A recording asks for
// one step a refresh unless its script says otherwise, so there a frame is also a step.
struct Call {
    static constexpr std::size_t MaxArgs = 8;

    int frame = 0;
    std::string_view name; // "drawPicture"
    std::array<Arg, MaxArgs> args;
    std::size_t argCount = 0;
    std::optional<int> value; // random: the number it gave

    std::span<const Arg> arguments() const { return {args.data(), argCount}; }
    // "drawPicture(0, 0, 3, true)"
    std::string text() const;
};

struct Script {
    // Scan codes down from the n-th readKeyboard call on, until a later entry. The start-up
    // snapshot is call 0, so in the running game call n is the snapshot of frame n.
    std::map<int, std::vector<int>> keys;
    // What nowMs returns from a frame on, until a later entry; 0 before the first.
    std::map<int, std::int32_t> clock;
    // How many steps stepsDue asks for from a frame on, until a later entry; 1 before the
    // first, so that each frame of a recording is one step.
    std::map<int, int> stepsDue;
    // What random returns, in order. Each must lie in 0..n.
    std::deque<int> randomValues;
    // Answers random(n) once randomValues are used up; without it, 0.
    std::function<int(int n)> randomWhenEmpty;
    // Files, and font faces, whose loads fail.
    std::set<std::string, std::less<>> failingLoads;
    bool initFails = false;
    // processMessages returns -1 from this frame on, so the game ends at its start; never
    // unless set. The game's tests set it (tests/game/game_test.h), so that a test that
    // forgets to end the game stops.
    int closeAtFrame = std::numeric_limits<int>::max();
    // Run inside processMessages at the start of a frame, after the call is recorded.
    std::map<int, std::function<void()>> atFrame;
    // Run after every recorded call; it may throw, to make that kit call fail.
    std::function<void(const Call&)> afterCall;
    // false: no call is recorded, afterCall is not run, and framesSeen() answers false. For a
    // run that only wants the game's outcome, such as the board's verifier, recording and
    // drawing are most of the game's cost.
    bool keepsCalls = true;
};

// The script the kit answers from; tests fill it in before they run the game.
extern Script script;

// Forgets the recorded calls, the script and the kit's own state (handles, sounds playing,
// frame count).
void reset();

// Every call recorded since the last reset or forgetCalls, in order; valid until the next
// kit call.
std::span<const Call> calls();
// Forgets the calls recorded so far, and nothing else; a long run calls it to stay small.
void forgetCalls();
// The texts of the calls of one frame, in order.
std::vector<std::string> linesOf(int frame);
// The texts of every call with one of these names, in order.
std::vector<std::string> linesNamed(std::initializer_list<std::string_view> names);
// How many calls were made with this name.
int countOf(std::string_view name);
// The file, or font face, a handle was loaded from; "" for a handle the kit never gave out.
std::string fileOf(kit::Handle handle);
// The handle by what it holds: the file, a tile as FILE#INDEX, a font as FACE/SIZE; "" for
// a handle the kit never gave out.
std::string nameOf(kit::Handle handle);
// The frame the kit is in: the number of processMessages calls so far.
int currentFrame();

} // namespace recording
