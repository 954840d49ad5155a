/*
 * Turns script text into typed instructions, refuses malformed or oversized input, and hands out a
 * script's random values. Text passes from LineReader, which bounds and numbers the lines, to
 * readInstruction, which splits off the first word and lets the number helpers check its
 * arguments. Everything refused on the way is thrown as BadInstruction, and the reader puts the
 * line number in front of the message. readScript collects a whole input before anything in it is
 * carried out, and checkReplay and sessionOf then work on that list. RandomAnswers is separate: it
 * queues scripted values and falls back on a seeded generator.
 */
#include "replay/replay.h"

#include "protocol/protocol.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <concepts>
#include <cstdio>
#include <istream>
#include <locale>
#include <sstream>
#include <utility>

namespace replay {

namespace {

// Dropping '\r' as well as blanks lets a script with CRLF line ends read the same as one with LF.
// Text of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole text as a number, in the C locale's form whatever the global locale is.
template <std::integral Number> bool read(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: from_chars stops quietly at the first character that does not fit, so
    // "12x" would otherwise read as 12. It takes no leading blank or '+', and reports a value too
    // large for Number as an error.
    return error == std::errc() && end == text.data() + text.size();
}

bool read(std::string_view text, double& value) {
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    stream >> value;
    // fail() must be asked before peek(), because peeking once the number has used up the text
    // sets the fail bit itself. The '+' is refused so that both overloads accept the same signs.
    return !text.starts_with('+') && !stream.fail() && stream.peek() == EOF;
}

// A word of the input as an error quotes it: cut short, so that a message stays readable
// whatever the input holds.
std::string quoted(std::string_view word) {
    constexpr std::size_t longest = 24;
    return "\"" + std::string(word.substr(0, longest)) + (word.size() > longest ? "...\"" : "\"");
}

template <typename Number> Number number(std::string_view text, Number low, Number high) {
    text = trimmed(text);
    Number value{};
    // The range test is written as a negated "inside" so that a NaN, which compares false with
    // everything, would be refused too.
    if (text.empty() || !read(text, value) || !(value >= low && value <= high)) {
        throw BadInstruction{quoted(text) + " is not a number from " + std::to_string(low) +
                             " to " + std::to_string(high)};
    }
    return value;
}

template <typename Number>
std::vector<Number> numbers(std::string_view text, Number low, Number high) {
    std::vector<Number> values;
    while (true) {
        const std::size_t comma = text.find(',');
        // Each piece is trimmed and checked by itself, so "3, 4" is fine, while "3,,4", "3," and
        // an empty text are refused for their empty piece. The result therefore holds at least one
        // number.
        values.push_back(number(text.substr(0, comma), low, high));
        if (comma == std::string_view::npos) {
            return values;
        }
        text.remove_prefix(comma + 1);
    }
}

constexpr std::pair<std::string_view, Print> printNames[] = {
    {"none", Print::None}, {"state", Print::State}, {"calls", Print::Calls}, {"all", Print::All}};

} // namespace

std::optional<Instruction> readInstruction(std::string_view line) {
    // A '#' starts a comment wherever it stands, even inside an argument, so no value can contain
    // one.
    const std::string_view text = trimmed(line.substr(0, line.find('#')));
    if (text.empty()) {
        return std::nullopt;
    }
    const std::size_t space = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : trimmed(text.substr(space));
    const auto noArguments = [&] {
        if (!rest.empty()) {
            throw BadInstruction{std::string(word) + " takes nothing after it"};
        }
    };
    if (word == "format") {
        const int format = number(rest, 0, INT_MAX);
        // Refused here, at the line itself, so a SetFormat that gets out holds Format.
        if (format != Format) {
            throw BadInstruction{"it is a replay of format " + std::to_string(format) +
                                 ", and this game reads format " + std::to_string(Format)};
        }
        return SetFormat{format};
    }
    if (word == "keys") {
        // No keys held has to be written as "-": a bare "keys" reaches numbers with an empty text
        // and is refused.
        return SetKeys{rest == "-" ? std::vector<int>{} : numbers(rest, 0, kit::KeyCount - 1)};
    }
    if (word == "now") {
        return SetNow{number(rest, INT32_MIN, INT32_MAX)};
    }
    if (word == "tick") {
        return SetTick{number(rest, INT32_MIN, INT32_MAX)};
    }
    if (word == "ticks") {
        return AddTicks{numbers(rest, INT32_MIN, INT32_MAX)};
    }
    if (word == "random") {
        return AddRandom{numbers(rest, 0, INT_MAX)};
    }
    if (word == "start") {
        noArguments();
        return Start{};
    }
    if (word == "play") {
        noArguments();
        return Play{};
    }
    if (word == "frames") {
        return RunFrames{number(rest, 0LL, LLONG_MAX)};
    }
    if (word == "close") {
        noArguments();
        return CloseWindow{};
    }
    if (word == "riverPhase") {
        return SetRiverPhase{number(rest, 0, 5)};
    }
    if (word == "scrollFraction") {
        return SetScrollFraction{number(rest, 0.0, 1.0)};
    }
    if (word == "kaeruBankPixel") {
        const std::vector<std::int32_t> pixel = numbers(rest, INT32_MIN, INT32_MAX);
        if (pixel.size() != 2) {
            throw BadInstruction{"kaeruBankPixel takes two numbers, x,y"};
        }
        return SetKaeruBankPixel{pixel[0], pixel[1]};
    }
    if (word == "kaeruLongJump") {
        if (rest != "true" && rest != "false") {
            throw BadInstruction{"kaeruLongJump takes true or false"};
        }
        return SetKaeruLongJump{rest == "true"};
    }
    if (word == "result") {
        return SetResult{number(rest, LowestResult, HighestResult)};
    }
    if (word == "session") {
        if (!protocol::readToken(rest)) {
            throw BadInstruction{"session takes a board's session token, "
                                 "1.ID.CREATED.SIGNATURE"};
        }
        return SetSession{std::string(rest)};
    }
    if (word == "expect") {
        // The field ends at the first blank and the rest is the value, inner blanks included:
        // "expect play.score 120" gives play.score and 120. As rest is already trimmed, a blank in
        // it means that a value follows. The value stays text, since it is compared as text with
        // the state's JSON.
        const std::size_t gap = rest.find_first_of(" \t");
        if (gap == std::string_view::npos) {
            throw BadInstruction{"expect takes a field and its value"};
        }
        return Expect{std::string(rest.substr(0, gap)), std::string(trimmed(rest.substr(gap)))};
    }
    if (word == "print") {
        for (const auto& [name, print] : printNames) {
            if (rest == name) {
                return SetPrint{print};
            }
        }
        throw BadInstruction{"print takes none, state, calls or all"};
    }
    throw BadInstruction{"no instruction " + quoted(word)};
}

std::uint32_t readSeed(std::string_view text) {
    return number(text, 0U, UINT32_MAX);
}

std::optional<Line> LineReader::next() {
    // Reading the buffer directly leaves the stream's own state flags alone, so the end of input
    // is known only from the EOF that sbumpc returns.
    std::streambuf& buffer = *input.rdbuf();
    std::string line;
    while (true) {
        line.clear();
        // Blank and comment lines are counted too, so the numbers in messages match those of a
        // text editor.
        ++lineNumber;
        // At most one byte past the limit is read, so that an endless line ends here. Read
        // from the stream's buffer: a whole game is some 10,000 lines.
        int c = 0;
        while ((c = buffer.sbumpc()) != EOF && c != '\n' && line.size() <= MaxLineBytes) {
            line += static_cast<char>(c);
        }
        bytesRead += line.size() + (c == '\n' ? 1 : 0);
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.size() > MaxLineBytes) {
            throw BadInstruction{where + "it is longer than " + std::to_string(MaxLineBytes) +
                                 " bytes"};
        }
        if (bytesRead > MaxScriptBytes) {
            throw BadInstruction{where + "the input is longer than " +
                                 std::to_string(MaxScriptBytes / (1024 * 1024)) + " MiB"};
        }
        // Only an empty line at EOF is the end: a last line without a newline is still carried
        // through, and the following call finds the end.
        if (c == EOF && line.empty()) {
            return std::nullopt;
        }
        try {
            if (std::optional<Instruction> instruction = readInstruction(line)) {
                return Line{lineNumber, std::move(*instruction)};
            }
        } catch (const BadInstruction& bad) {
            throw BadInstruction{where + bad.what};
        }
    }
}

std::vector<Line> readScript(std::istream& input) {
    LineReader reader(input);
    std::vector<Line> lines;
    while (std::optional<Line> line = reader.next()) {
        lines.push_back(std::move(*line));
    }
    if (lines.empty()) {
        throw BadInstruction{"there is no instruction in it"};
    }
    return lines;
}

void checkReplay(const std::vector<Line>& lines) {
    long long steps = 0;
    for (const Line& line : lines) {
        if (const auto* run = std::get_if<RunFrames>(&line.instruction)) {
            // A single line may ask for LLONG_MAX steps, so two of them would overflow the sum.
            // Capped at 4001, one line is still enough to exceed the limit, and the sum never
            // passes 4000 + 4001.
            steps += std::min(run->passes, MaxReplaySteps + 1);
            if (steps > MaxReplaySteps) {
                throw BadInstruction{"line " + std::to_string(line.number) +
                                     ": it runs more than " + std::to_string(MaxReplaySteps) +
                                     " steps, and a game is 3600"};
            }
        }
    }
    // The empty test comes first because back() on an empty vector is undefined.
    if (lines.empty() || !std::holds_alternative<Expect>(lines.back().instruction)) {
        throw BadInstruction{"it does not end with the checks of a game's end (line " +
                             std::to_string(lines.empty() ? 0 : lines.back().number) +
                             " is the last): it may have been cut short"};
    }
}

std::optional<std::string> sessionOf(const std::vector<Line>& lines) {
    std::optional<std::string> session;
    for (const Line& line : lines) {
        if (const auto* set = std::get_if<SetSession>(&line.instruction)) {
            session = set->id;
        }
    }
    return session;
}

void RandomAnswers::add(const std::vector<int>& added, int lineNumber) {
    for (int value : added) {
        values.push_back({value, lineNumber});
    }
}

int RandomAnswers::next(int n) {
    if (!values.empty()) {
        const auto [value, lineNumber] = values.front();
        values.pop_front();
        const std::string where = "line " + std::to_string(lineNumber) + ": random value " +
                                  std::to_string(value) + " drawn as random(" + std::to_string(n) +
                                  ")";
        // Only the upper bound needs a test, as readInstruction lets no negative random value
        // through.
        if (value > n) {
            throw Disagreement{where + ", which gives 0 to " + std::to_string(n)};
        }
        if (seedOnly) {
            // The generator is drawn from for each scripted value here, which keeps it in step:
            // once the queue is empty, the next draw carries on the seed's sequence. Without
            // seedOnly, scripted values leave the generator untouched, and its first number
            // answers the first draw after them.
            if (const int seeds = drawn(n); value != seeds) {
                throw Disagreement{where + ", where the session's seed gives " +
                                   std::to_string(seeds)};
            }
        }
        return value;
    }
    return drawn(n);
}

int RandomAnswers::drawn(int n) {
    // For n of 0 or less the answer is 0 and the generator does not advance, so such a call shifts
    // no later number. The sum is unsigned because n + 1 would overflow an int at INT_MAX. With n
    // = 5, a raw 17 gives 17 % 6 = 5.
    return n <= 0 ? 0 : static_cast<int>(generator() % (static_cast<unsigned>(n) + 1U));
}

} // namespace replay
