// A media kit that shows and plays nothing: it records every kit call the game makes, in
// order, with the frame it was made in, and answers from a script that the test sets up
// (the keys of each snapshot, the clock, the random numbers, failing loads, when the window
// closes). Tests run the game on it and read back the calls of one frame at a time.
//
// Handles are fresh increasing integers from 1 on; a failed load returns -1.
#pragma once

#include "kit/kit.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace recording {

// Arguments as the recording shows them: numbers in decimal, colours in hex (0xffffff),
// bools as true/false, strings as they are, pointers as window or null.
std::string argText(bool value);
std::string argText(int value);
std::string argText(unsigned value);
std::string argText(const char* text);
std::string argText(const void* pointer);

// "0, 0, 3, true"
template <typename... Args> std::string argsText(const Args&... args) {
    std::string text;
    bool first = true;
    ((text += (first ? "" : ", ") + argText(args), first = false), ...);
    return text;
}

// The text of a call: line("drawPicture", 0, 0, 3, true) is "drawPicture(0, 0, 3, true)".
template <typename... Args> std::string line(std::string_view name, const Args&... args) {
    return std::string(name) + "(" + argsText(args...) + ")";
}

// One kit call. frame is the pass of the frame loop the call was made in: 0 for start-up
// and for calls made outside the loop, then 1, 2, ... as processMessages counts them.
struct Call {
    int frame = 0;
    std::string name; // "drawPicture"
    std::string args; // the arguments as text: "0, 0, 3, true"

    // "drawPicture(0, 0, 3, true)"
    std::string text() const;
};

struct Script {
    // Scan codes down from the n-th readKeyboard call on, until a later entry. The start-up
    // snapshot is call 0, so in the running game call n is the snapshot of frame n.
    std::map<int, std::vector<int>> keys;
    // What nowMs returns from a frame on, until a later entry; 0 before the first.
    std::map<int, std::int32_t> clock;
    // What random returns, in order; 0 once they are used up. Each must lie in 0..n.
    std::deque<int> randomValues;
    // Files, and font faces, whose loads fail.
    std::set<std::string, std::less<>> failingLoads;
    bool initFails = false;
    // processMessages returns -1 from this frame on, so the game ends at its start. The
    // default keeps a test that forgets to end the game from running forever.
    int closeAtFrame = 1000;
    // Run inside processMessages at the start of a frame, after the call is recorded.
    std::map<int, std::function<void()>> atFrame;
    // Run after every recorded call; it may throw, to make that kit call fail.
    std::function<void(const Call&)> afterCall;
};

// The script the kit answers from; tests fill it in before they run the game.
extern Script script;

// Forgets the recorded calls, the script and the kit's own state (handles, sounds playing,
// frame count).
void reset();

// The texts of the calls of one frame, in order.
std::vector<std::string> linesOf(int frame);
// The texts of every call with one of these names, in order.
std::vector<std::string> linesNamed(std::initializer_list<std::string_view> names);
// How many calls were made with this name.
int countOf(std::string_view name);
// The file, or font face, a handle was loaded from; "" for a handle the kit never gave out.
std::string fileOf(kit::Handle handle);
// The frame the kit is in: the number of processMessages calls so far.
int currentFrame();

} // namespace recording
