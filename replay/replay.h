// Replays: a game written as the headless runner's own instructions, and the reading of
// those instructions, which the runner and the game's --replay share. A replay is made at
// the kit's boundary (the keyboard snapshots, the clock and the random numbers the game was
// handed), and ends with checks of the state the game was left in.
#pragma once

#include "kit/kit.h"

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace replay {

// --- The instructions ----------------------------------------------------------------------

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
// What a game takes over from the games before it in the same run.
struct SetRiverPhase {
    std::int32_t phase;
};
struct SetScrollFraction {
    double fraction;
};
// What the kaeru's last jump left behind, which a new game does not reset.
struct SetKaeruBankPixel {
    std::int32_t x;
    std::int32_t y;
};
struct SetKaeruLongJump {
    bool longJump;
};
// The best score in result.txt, in a folder of the run's own.
struct SetResult {
    std::int32_t score;
};
// A field of the state as the runner prints it: a dotted path, and its value as written.
struct Expect {
    std::string path;
    std::string value;
};
using Instruction = std::variant<SetKeys, SetNow, SetTick, AddRandom, Start, Play, RunFrames,
                                 CloseWindow, SetPrint, SetRiverPhase, SetScrollFraction,
                                 SetKaeruBankPixel, SetKaeruLongJump, SetResult, Expect>;

// The instruction on a line; nothing for a line that holds only a comment or blanks.
// Throws BadInstruction.
std::optional<Instruction> readInstruction(std::string_view line);

// The value of --seed. Throws BadInstruction.
std::uint32_t readSeed(std::string_view text);

struct Line {
    int number;
    Instruction instruction;
};
// Every instruction of a whole script. Throws BadInstruction naming the line, and for input
// with no instruction at all.
std::vector<Line> readScript(std::istream& input);

// A visitor of an Instruction made of one lambda for each kind.
template <typename... Lambdas> struct Overloaded : Lambdas... { using Lambdas::operator()...; };
// clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Lambdas> Overloaded(Lambdas...) -> Overloaded<Lambdas...>;

// What a result instruction asks for. A replay is often run in the player's game folder,
// whose result.txt it must never touch: the first hold makes a new folder and works in it,
// until this ends, when the working folder is the one before and the new one is gone.
class ResultFolder {
  public:
    ResultFolder() = default;
    ResultFolder(const ResultFolder&) = delete;
    ResultFolder& operator=(const ResultFolder&) = delete;
    ~ResultFolder();

    // Makes score the content of result.txt there. Throws BadInstruction.
    void hold(std::int32_t score);

  private:
    std::filesystem::path before;
    std::filesystem::path own;
};

// --- The random numbers a script hands out -------------------------------------------------

// The scripted values in order, each with the line that gave it; once they are used up, a
// Mersenne Twister seeded with the run's seed answers mt() % (n + 1).
class RandomAnswers {
  public:
    explicit RandomAnswers(std::uint32_t seed) : generator(seed) {}

    void add(const std::vector<int>& values, int lineNumber);
    // Throws BadRandom for a scripted value outside 0..n.
    int next(int n);

    struct BadRandom {
        int value;
        int n;
        int lineNumber;
        std::string what() const;
    };

  private:
    std::mt19937 generator;
    std::deque<std::pair<int, int>> values; // value, the line that gave it
};

// --- The state, as JSON ----------------------------------------------------------------------

// The shortest text that reads back as the same value, in the form std::to_chars writes.
std::string doubleText(double value);

class Json {
  public:
    void key(std::string_view name);
    template <std::integral Number> void number(Number value) {
        comma();
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        out.append(text, result.ptr);
    }
    void number(double value);
    void boolean(bool value);
    void null();
    void string(std::string_view text);
    void open(char bracket);
    void close(char bracket);
    // Writes the line to standard output and starts the next.
    void flushLine();
    // The line so far, taken out.
    std::string take();

  private:
    void comma();
    void quoted(std::string_view text);

    std::string out;
    bool fresh = true; // nothing written yet at this level
};

// The scene, the menu cursors and every field of the play state, as keys of the open object.
void writeState(Json& json);

// The members of a JSON object written by Json, each its key and its value's text; empty
// when the text is not such an object.
std::vector<std::pair<std::string, std::string>> membersOf(std::string_view object);

// Checks an expect against the game's state: nothing when it agrees, else what differs.
std::optional<std::string> disagreement(const Expect& expect);

// --- Recording -------------------------------------------------------------------------------

// Keeps the answers of every pass of the frame loop and writes each game played, from the
// pass in which the title starts it to the one that shows its result, as a replay.
class Recorder final : public kit::AnswerFilter {
  public:
    void keyboard(std::uint8_t keys[kit::KeyCount]) override;
    std::int32_t clock(std::int32_t ms) override;
    int random(int n, int value) override;

    struct Game {
        std::string replay;
        // The game beat the best score it started with.
        bool beatBest;
    };
    // Called after each pass of the frame loop; the game that this pass ended.
    std::optional<Game> passDone();

  private:
    void startReplay();
    void addPass();
    void writeRandoms();
    void writeFrames();
    void finishReplay();

    // What the pass so far was handed.
    std::array<std::uint8_t, kit::KeyCount> passKeys{};
    std::optional<std::int32_t> passClock;
    std::vector<int> passRandoms;

    // The replay being written, and what a runner reading it would have at its end.
    bool recording = false;
    std::string text;
    std::array<std::uint8_t, kit::KeyCount> keysWritten{};
    std::int32_t clockWritten = 0; // what nowMs returns in the runner's next pass
    long long framesPending = 0;
    std::int32_t bestAtStart = 0;
};

} // namespace replay
