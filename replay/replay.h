// Replays: a game written as the headless runner's own instructions, and the one reader and
// interpreter of those instructions, which the runner and the game's --replay both drive. A
// replay is made at the kit's boundary (the keyboard snapshots, the clock and the random
// numbers the game was handed, step by step), and ends with checks of the state the game
// was left in.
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

// The replay format this game writes and reads, named by a replay's format instruction. A
// script without one is read as this format, which is where replays began.
inline constexpr int Format = 1;

// What is read of a script at the most: a replay of a game is a few dozen KB.
inline constexpr std::size_t MaxScriptBytes = 16 * 1024 * 1024;
inline constexpr std::size_t MaxLineBytes = 4 * 1024;
// The steps a replay may run in the game, or on a board that checks it: a game is 3,600.
// The runner's own scripts may run more, for soak runs.
inline constexpr long long MaxReplaySteps = 4000;
// The lowest and highest best score result.txt holds: the game reads 9 characters of it.
inline constexpr std::int32_t LowestResult = -99'999'999;
inline constexpr std::int32_t HighestResult = 999'999'999;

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
// How far the clock moves after each of the next steps in turn, before tick takes over again.
struct AddTicks {
    std::vector<std::int32_t> ms;
};
struct SetFormat {
    int format;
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
// The board's session the game was played for, which chose its random numbers: carried as
// data, for the board to read.
struct SetSession {
    std::string id;
};
// A field of the state as the runner prints it: a dotted path, and its value as written.
struct Expect {
    std::string path;
    std::string value;
};
using Instruction =
    std::variant<SetFormat, SetKeys, SetNow, SetTick, AddTicks, AddRandom, Start, Play, RunFrames,
                 CloseWindow, SetPrint, SetRiverPhase, SetScrollFraction, SetKaeruBankPixel,
                 SetKaeruLongJump, SetResult, SetSession, Expect>;

// The instruction on a line; nothing for a line that holds only a comment or blanks.
// Throws BadInstruction.
std::optional<Instruction> readInstruction(std::string_view line);

// The value of --seed. Throws BadInstruction.
std::uint32_t readSeed(std::string_view text);

struct Line {
    int number;
    Instruction instruction;
};

// Reads a script's lines one at a time, each at most MaxLineBytes and all of them at most
// MaxScriptBytes, so that no input (an endless line, /dev/zero) is read without end.
class LineReader {
  public:
    explicit LineReader(std::istream& from) : input(from) {}
    // The next instruction, skipping lines with none; nothing at the end of the input.
    // Throws BadInstruction naming the line.
    std::optional<Line> next();

  private:
    std::istream& input;
    int lineNumber = 0;
    std::size_t bytesRead = 0;
};

// Every instruction of a whole script. Throws BadInstruction naming the line, and for input
// with no instruction at all.
std::vector<Line> readScript(std::istream& input);

// What a replay must be before the game or a board plays it: at most MaxReplaySteps, ending
// with the checks of a game's end (one that does not was cut short, and would confirm
// nothing). Throws BadInstruction.
void checkReplay(const std::vector<Line>& lines);

// The session a script names in its session instruction (the last, if more than one).
std::optional<std::string> sessionOf(const std::vector<Line>& lines);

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

    // Makes the folder and works in it, if that is not done yet. Throws BadInstruction.
    void enter();
    // Makes score the content of result.txt there. Throws BadInstruction.
    void hold(std::int32_t score);

  private:
    std::filesystem::path before;
    std::filesystem::path own;
};

// An expect that the game's state does not meet, or a random value that the game cannot
// have drawn: the script does not agree with the game.
struct Disagreement {
    std::string what;
};

// --- The random numbers a script hands out -------------------------------------------------

// The scripted values in order, each with the line that gave it; once they are used up, a
// Mersenne Twister seeded with the run's seed answers mt() % (n + 1), as the kit draws them.
class RandomAnswers {
  public:
    // onlyTheSeeds: every value, scripted or not, must be the one the seed gives in turn, as
    // on a board, whose session chose the seed.
    explicit RandomAnswers(std::uint32_t seed, bool onlyTheSeeds = false)
        : generator(seed), seedOnly(onlyTheSeeds) {}

    void add(const std::vector<int>& values, int lineNumber);
    // Throws Disagreement for a scripted value outside 0..n, or, with onlyTheSeeds, for one
    // other than the seed's.
    int next(int n);

  private:
    int drawn(int n);

    std::mt19937 generator;
    bool seedOnly;
    std::deque<std::pair<int, int>> values; // value, the line that gave it
};

// --- Carrying out a script ----------------------------------------------------------------

// What a script's instructions ask of the program that runs the game, where the game and the
// runner differ.
class Host {
  public:
    // start: the game started afresh from its start-up; lineNumber for a refusal.
    virtual void start(int lineNumber) = 0;
    // play: a game started as the title's first entry starts it.
    virtual void play() = 0;
    // One step of the frame loop; false when the game has ended.
    virtual bool step() = 0;
    // close: the window is closed at the start of the next step; lineNumber for a refusal.
    virtual void close(int lineNumber) = 0;
    // print: what the host shows of each step from now on.
    virtual void print(Print print) = 0;

  protected:
    ~Host() = default;
};

// What a script may be. A board's game is one game from a fresh start: one play before any
// step and no step after the one that reaches its result, no start or close, the river and the
// kaeru as start-up leaves them, every random value the one the session's seed gives, and a clock
// that never runs backwards and gives at most 60 steps a second of its own readings (one step more
// is allowed for where a step falls in a refresh).
enum class Rules { Script, BoardGame };

// Carries out a script's instructions on the game, one line at a time. While it does, it is
// the kit's answer filter: it answers every keyboard snapshot, clock reading and random
// number from the script. Escape held by the player in a snapshot it answered ends the game,
// as Escape does.
class Interpreter final : public kit::AnswerFilter {
  public:
    // seed: where the random numbers come from once the script's own are used up. With
    // inFolderOfItsOwn, the game runs in a new folder of its own from the start, whatever
    // the script does; else only from a result instruction on.
    Interpreter(Host& gameHost, std::uint32_t seed, bool inFolderOfItsOwn,
                Rules rules = Rules::Script);

    // Carries out one instruction; false once the game has ended. Throws BadInstruction and
    // Disagreement, naming the line.
    bool carryOut(const Line& line);

    void keyboard(std::uint8_t keys[kit::KeyCount]) override;
    std::int32_t clock(std::int32_t ms) override;
    int random(int n, int value) override;
    // The share entry on a replay's result screen was the recorded player's choice.
    bool mayOpenUrl() override { return false; }

    // The steps run since play, and the clock the last of them read, in ms since play.
    long long gameSteps() const { return stepsSincePlay; }
    long long gameMs() const { return lastStepMs; }

  private:
    void runSteps(long long steps, int lineNumber);
    void boardGameOnly(const Line& line);
    void moveClock(std::int32_t moved, int lineNumber);

    Host& host;
    Rules rules;
    RandomAnswers randoms;
    ResultFolder folder;
    std::vector<int> keyCodes;
    std::int32_t now = 0;
    std::int32_t tick = 0;
    std::deque<std::int32_t> ticks;
    bool running = true;
    bool escapeHeld = false;
    bool played = false;
    bool ended = false; // a step since play left the game for its result
    long long stepsSincePlay = 0;
    long long msSincePlay = 0;
    long long lastStepMs = 0;
    // The state as the checks since the last other instruction saw it; "" until one looks.
    // A replay ends with a check of every field, and writing the state is most of a check.
    std::string stateSeen;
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

// The scene, the menu cursors and every field of the play state, as one JSON object.
std::string stateText();

// Checks an expect against the game's state as stateText wrote it: nothing when it agrees,
// else what differs.
std::optional<std::string> disagreement(const Expect& expect, std::string_view state);

// --- Recording -------------------------------------------------------------------------------

// Keeps the answers of every step of the game and writes each game played, from the step in
// which the title starts it to the one that shows its result, as a replay.
class Recorder final : public kit::AnswerFilter {
  public:
    // The board's session the games from now on are played for, named in their replays.
    void setSession(std::string id) { session = std::move(id); }

    void keyboard(std::uint8_t keys[kit::KeyCount]) override;
    std::int32_t clock(std::int32_t ms) override;
    int random(int n, int value) override;
    bool mayOpenUrl() override { return true; }

    struct Game {
        std::string replay;
        // The game beat the best score it started with.
        bool beatBest;
    };
    // Called after each step; the game that this step ended.
    std::optional<Game> stepDone();

  private:
    void startReplay();
    void addStep();
    void writeRandoms();
    void writeFrames();
    void finishReplay();

    // What the step so far was handed.
    std::array<std::uint8_t, kit::KeyCount> passKeys{};
    std::optional<std::int32_t> passClock;
    std::vector<int> passRandoms;

    // The replay being written, and what a runner reading it would have at its end.
    bool recording = false;
    std::string text;
    std::array<std::uint8_t, kit::KeyCount> keysWritten{};
    std::int32_t clockWritten = 0; // what nowMs returns in the runner's next step
    long long framesPending = 0;   // steps not yet written
    // How far the clock moved after each step not yet written, where that was not tickMs;
    // shorter than the steps when the last of them moved by tickMs.
    std::vector<std::int32_t> pendingTicks;
    std::int32_t bestAtStart = 0;
    std::string session;
};

} // namespace replay
