// lilyhop-headless: the whole game on the recording kit, driven frame by frame by
// instructions on standard input, printing each frame as one JSON line. It runs the game's
// own start-up and frame pass in the current folder, so result.txt is read and written
// there.
#include "app/app.h"
#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "play/play.h"
#include "screens/screens.h"
#include "tests/support/reset.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char usage[] = "usage: lilyhop-headless [--seed N] < instructions\n"
                         "Runs the game on the recording kit; see the README for the "
                         "instructions.\n";

// A line of input that cannot be carried out.
struct BadInstruction {
    std::string what;
};

enum class Print { None, State, Calls, All };

// --- Reading ---------------------------------------------------------------------------

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

template <typename Number> Number number(std::string_view text, Number low, Number high) {
    text = trimmed(text);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        throw BadInstruction{"\"" + std::string(text) + "\" is not a number from " +
                             std::to_string(low) + " to " + std::to_string(high)};
    }
    return value;
}

template <typename Number>
std::vector<Number> numbers(std::string_view text, Number low, Number high) {
    std::vector<Number> values;
    while (true) {
        const std::size_t comma = text.find(',');
        values.push_back(number(text.substr(0, comma), low, high));
        if (comma == std::string_view::npos) {
            return values;
        }
        text.remove_prefix(comma + 1);
    }
}

// --- Writing ---------------------------------------------------------------------------

class Json {
  public:
    void key(std::string_view name) {
        comma();
        quoted(name);
        out += ':';
        fresh = true;
    }
    template <typename Number> void number(Number value) {
        comma();
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        out.append(text, result.ptr);
    }
    void boolean(bool value) {
        comma();
        out += value ? "true" : "false";
    }
    void null() {
        comma();
        out += "null";
    }
    void string(std::string_view text) {
        comma();
        quoted(text);
    }
    void open(char bracket) {
        comma();
        out += bracket;
        fresh = true;
    }
    void close(char bracket) {
        out += bracket;
        fresh = false;
    }
    // Writes the line and starts the next.
    void flushLine() {
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
        out.clear();
        fresh = true;
    }

  private:
    void comma() {
        if (!fresh) {
            out += ',';
        }
        fresh = false;
    }

    void quoted(std::string_view text) {
        out += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
        out += '"';
    }

    std::string out;
    bool fresh = true; // nothing written yet at this level
};

void writePair(Json& json, std::string_view name, std::int32_t x, std::int32_t y) {
    json.key(name);
    json.open('[');
    json.number(x);
    json.number(y);
    json.close(']');
}

void writePiece(Json& json, std::string_view name, const Piece& piece) {
    json.key(name);
    json.open('{');
    writePair(json, "cell", piece.cell.x, piece.cell.y);
    writePair(json, "target", piece.target.x, piece.target.y);
    writePair(json, "bankPixel", piece.bankPixel.x, piece.bankPixel.y);
    json.key("progress");
    json.number(piece.progress);
    json.key("frame");
    json.number(piece.frame);
    json.key("longJump");
    json.boolean(piece.longJump);
    json.close('}');
}

void writeState(Json& json) {
    json.key("scene");
    json.number(static_cast<std::int32_t>(currentScene));
    json.key("titleCursor");
    json.number(titleCursor);
    json.key("resultCursor");
    json.number(resultCursor);
    json.key("play");
    json.open('{');
    json.key("board");
    json.open('[');
    for (int row = 0; row < BoardRows; ++row) {
        std::string text(BoardColumns, '0');
        for (int column = 0; column < BoardColumns; ++column) {
            text[column] = static_cast<char>('0' + static_cast<int>(board[column][row]));
        }
        json.string(text);
    }
    json.close(']');
    writePiece(json, "masu", masu);
    writePiece(json, "kaeru", kaeru);
    json.key("kaeruSelected");
    json.boolean(kaeruSelected);
    json.key("scrollFraction");
    json.number(scrollFraction);
    json.key("riverPhase");
    json.number(riverPhase);
    json.key("score");
    json.number(score);
    json.key("bestScore");
    json.number(bestScore);
    json.key("startTime");
    json.number(startTime);
    json.key("elapsedMs");
    json.number(elapsedMs);
    json.close('}');
}

void writeArg(Json& json, const recording::Arg& arg) {
    using Kind = recording::Arg::Kind;
    switch (arg.kind) {
    case Kind::Bool:
        json.boolean(arg.number != 0);
        return;
    case Kind::Handle:
        if (const std::string name = recording::nameOf(static_cast<kit::Handle>(arg.number));
            !name.empty()) {
            json.string(name);
            return;
        }
        json.number(arg.number);
        return;
    case Kind::Int:
    case Kind::Color:
        json.number(arg.number);
        return;
    case Kind::Text:
        json.string(arg.text);
        return;
    case Kind::Window:
        json.string("window");
        return;
    case Kind::Null:
        json.null();
        return;
    }
}

void writeCalls(Json& json) {
    json.key("calls");
    json.open('[');
    for (const recording::Call& call : recording::calls()) {
        json.open('[');
        json.string(call.name);
        for (const recording::Arg& arg : call.arguments()) {
            writeArg(json, arg);
        }
        if (call.value) {
            json.number(*call.value);
        }
        json.close(']');
    }
    json.close(']');
}

// --- Running ---------------------------------------------------------------------------

class Runner {
  public:
    explicit Runner(std::uint32_t seed) : generator(seed) {
        recording::script.closeAtFrame = INT_MAX;
        recording::script.randomWhenEmpty = [this](int n) { return nextRandom(n); };
        setKeys({});
        setNow(0);
    }

    // Carries out one instruction; false when the game has ended.
    bool carryOut(std::string_view word, std::string_view rest, int lineNumber) {
        const auto noArguments = [&] {
            if (!rest.empty()) {
                throw BadInstruction{std::string(word) + " takes nothing after it"};
            }
        };
        if (word == "keys") {
            setKeys(rest == "-" ? std::vector<int>{} : numbers(rest, 0, kit::KeyCount - 1));
        } else if (word == "now") {
            setNow(number(rest, INT32_MIN, INT32_MAX));
        } else if (word == "tick") {
            tick = number(rest, INT32_MIN, INT32_MAX);
        } else if (word == "random") {
            for (int value : numbers(rest, 0, INT_MAX)) {
                randomValues.push_back({value, lineNumber});
            }
        } else if (word == "start") {
            noArguments();
            resetGame();
            startUp();
            frame = 0;
            printFrame();
        } else if (word == "play") {
            noArguments();
            KeyInputData::instance().update();
            startGame();
            frame = 0;
            printFrame();
        } else if (word == "frames") {
            for (long long pass = number(rest, 0LL, LLONG_MAX); pass > 0; --pass) {
                if (!runFramePass()) {
                    return false;
                }
                ++frame;
                printFrame();
                setNow(static_cast<std::int32_t>(static_cast<std::uint32_t>(now) +
                                                 static_cast<std::uint32_t>(tick)));
            }
        } else if (word == "close") {
            noArguments();
            recording::script.closeAtFrame = recording::currentFrame() + 1;
        } else if (word == "print") {
            print = rest == "none"    ? Print::None
                    : rest == "state" ? Print::State
                    : rest == "calls" ? Print::Calls
                    : rest == "all"   ? Print::All
                                    : throw BadInstruction{"print takes none, state, calls or all"};
        } else {
            throw BadInstruction{"no instruction \"" + std::string(word) + "\""};
        }
        return true;
    }

    // A scripted value that breaks the kit's promise, found when the game draws it.
    struct BadRandom {
        int value;
        int n;
        int lineNumber;
    };

  private:
    void setKeys(const std::vector<int>& codes) { recording::script.keys = {{0, codes}}; }

    void setNow(std::int32_t ms) {
        now = ms;
        recording::script.clock = {{0, ms}};
    }

    int nextRandom(int n) {
        if (!randomValues.empty()) {
            const auto [value, lineNumber] = randomValues.front();
            randomValues.pop_front();
            if (value > n) {
                throw BadRandom{value, n, lineNumber};
            }
            return value;
        }
        return n <= 0 ? 0 : static_cast<int>(generator() % (static_cast<unsigned>(n) + 1U));
    }

    void printFrame() {
        if (print != Print::None) {
            json.open('{');
            json.key("frame");
            json.number(frame);
            if (print != Print::Calls) {
                writeState(json);
            }
            if (print != Print::State) {
                writeCalls(json);
            }
            json.close('}');
            json.flushLine();
        }
        recording::forgetCalls();
    }

    std::mt19937 generator;
    std::deque<std::pair<int, int>> randomValues; // value, the line that gave it
    std::int32_t now = 0;
    std::int32_t tick = 0;
    Print print = Print::All;
    long long frame = 0;
    Json json;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "lilyhop-headless: %s\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (option != "--seed" || i + 1 == argc) {
            std::fputs(usage, stderr);
            return 2;
        }
        try {
            seed = number(argv[++i], 0U, UINT32_MAX);
        } catch (const BadInstruction& bad) {
            return fail("--seed: " + bad.what);
        }
    }

    Runner runner(seed);
    std::string line;
    for (int lineNumber = 1; std::getline(std::cin, line); ++lineNumber) {
        std::string_view text = line;
        text = trimmed(text.substr(0, text.find('#')));
        if (text.empty()) {
            continue;
        }
        const std::size_t space = text.find_first_of(" \t");
        const std::string_view word = text.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : trimmed(text.substr(space));
        try {
            if (!runner.carryOut(word, rest, lineNumber)) {
                return 0;
            }
        } catch (const BadInstruction& bad) {
            return fail("line " + std::to_string(lineNumber) + ": " + bad.what);
        } catch (const Runner::BadRandom& bad) {
            return fail("line " + std::to_string(bad.lineNumber) + ": random value " +
                        std::to_string(bad.value) + " drawn as random(" + std::to_string(bad.n) +
                        "), which gives 0 to " + std::to_string(bad.n));
        }
    }
    return 0;
}
