#include "replay/replay.h"

#include "game/game.h"
#include "play/play.h"
#include "screens/screens.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace replay {

void Json::key(std::string_view name) {
    comma();
    quoted(name);
    out += ':';
    fresh = true;
}

namespace {

// One stream of each kind in the classic locale, reused: making a stream costs far more than
// the few digits each one writes or reads, and a replay's checks write many numbers.
template <typename Stream> Stream& classicStream() {
    thread_local Stream stream = [] {
        Stream made;
        made.imbue(std::locale::classic());
        return made;
    }();
    stream.clear();
    return stream;
}

// The value as the C locale writes it, in a notation with the given digits after the point.
std::string classicText(double value, std::ios_base::fmtflags notation, int precision) {
    std::ostringstream& text = classicStream<std::ostringstream>();
    text.str({});
    text.setf(notation, std::ios_base::floatfield);
    text << std::setprecision(precision) << value;
    return text.str();
}

// The value the text reads as; NaN for one out of range, which the stream reads as the
// largest double.
double readBack(const std::string& text) {
    std::istringstream& stream = classicStream<std::istringstream>();
    stream.str(text);
    double value = 0;
    stream >> value;
    return stream.fail() ? std::nan("") : value;
}

} // namespace

// The first precision whose correctly rounded digits read back as the value gives the
// shortest such digits, and the nearest of them; they are then laid out as std::to_chars
// lays out its shortest form: fixed, unless scientific is shorter. Written by hand because
// not every platform's C++ library has to_chars for doubles. The texts are built by
// appending: g++ 12 at -O3 warns falsely (-Wrestrict) of the insert at the front that
// operator+ may make.
std::string doubleText(double value) {
    std::string text = std::signbit(value) && !std::isnan(value) ? "-" : "";
    if (std::isnan(value) || std::isinf(value) || value == 0) {
        text += std::isnan(value) ? "nan" : std::isinf(value) ? "inf" : "0";
        return text;
    }
    std::string scientific;
    for (int precision = 0; precision <= 16; ++precision) {
        scientific = classicText(std::fabs(value), std::ios_base::scientific, precision);
        if (readBack(scientific) == std::fabs(value)) {
            break;
        }
    }
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    std::erase(digits, '.');
    const int exponent = std::stoi(scientific.substr(e + 1));
    const std::size_t size = digits.size();

    std::string fixed;
    if (exponent < 0) {
        fixed = "0.";
        fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
        fixed += digits;
    } else if (size <= static_cast<std::size_t>(exponent) + 1) {
        // A whole number is written with all its digits, exactly, at the same length.
        fixed = classicText(std::fabs(value), std::ios_base::fixed, 0);
    } else {
        fixed = digits;
        fixed.insert(static_cast<std::size_t>(exponent) + 1, 1, '.');
    }
    std::string exponential = digits;
    if (size > 1) {
        exponential.insert(1, 1, '.');
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    exponential += exponent < 0 ? "e-" : "e+";
    exponential += magnitude < 10 ? "0" : "";
    exponential += std::to_string(magnitude);
    text += fixed.size() <= exponential.size() ? fixed : exponential;
    return text;
}

void Json::number(double value) {
    comma();
    out += doubleText(value);
}

void Json::boolean(bool value) {
    comma();
    out += value ? "true" : "false";
}

void Json::null() {
    comma();
    out += "null";
}

void Json::string(std::string_view text) {
    comma();
    quoted(text);
}

void Json::open(char bracket) {
    comma();
    out += bracket;
    fresh = true;
}

void Json::close(char bracket) {
    out += bracket;
    fresh = false;
}

void Json::flushLine() {
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    out.clear();
    fresh = true;
}

std::string Json::take() {
    std::string line = std::move(out);
    out.clear();
    fresh = true;
    return line;
}

void Json::comma() {
    if (!fresh) {
        out += ',';
    }
    fresh = false;
}

void Json::quoted(std::string_view text) {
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

namespace {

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
    // Named as replays have always checked it.
    json.key("frame");
    json.number(piece.tile);
    json.key("longJump");
    json.boolean(piece.longJump);
    json.close('}');
}

} // namespace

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

namespace {

// The length of the JSON string at the start of text, quotes included; 0 when it is not one.
std::size_t stringLength(std::string_view text) {
    if (text.empty() || text[0] != '"') {
        return 0;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return 0;
}

// The length of the JSON value at the start of text: up to the comma or bracket that ends
// it at its own level.
std::size_t valueLength(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t length = stringLength(text.substr(i));
            if (length == 0) {
                return 0;
            }
            i += length - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ',') {
            if (depth == 0) {
                return i;
            }
            depth -= c == ',' ? 0 : 1;
        }
    }
    return depth == 0 ? text.size() : 0;
}

} // namespace

std::vector<std::pair<std::string, std::string>> membersOf(std::string_view object) {
    std::vector<std::pair<std::string, std::string>> members;
    if (object.size() < 2 || object.front() != '{' || object.back() != '}') {
        return {};
    }
    std::string_view rest = object.substr(1, object.size() - 2);
    while (!rest.empty()) {
        const std::size_t keyLength = stringLength(rest);
        if (keyLength == 0 || keyLength >= rest.size() || rest[keyLength] != ':') {
            return {};
        }
        std::string key(rest.substr(1, keyLength - 2));
        rest.remove_prefix(keyLength + 1);
        const std::size_t length = valueLength(rest);
        if (length == 0) {
            return {};
        }
        members.emplace_back(std::move(key), std::string(rest.substr(0, length)));
        rest.remove_prefix(std::min(length + 1, rest.size()));
    }
    return members;
}

std::string stateText() {
    Json json;
    json.open('{');
    writeState(json);
    json.close('}');
    return json.take();
}

std::optional<std::string> disagreement(const Expect& expect, std::string_view state) {
    std::string value(state);
    for (std::string_view path = expect.path; !path.empty();) {
        const std::string_view name = path.substr(0, path.find('.'));
        path.remove_prefix(std::min(name.size() + 1, path.size()));
        const auto members = membersOf(value);
        const auto member = std::find_if(members.begin(), members.end(), [&](const auto& m) {
            return std::string_view(m.first) == name;
        });
        if (member == members.end()) {
            return "the state has no field " + expect.path;
        }
        value = member->second;
    }
    if (value == expect.value) {
        return std::nullopt;
    }
    return expect.path + " is " + value + ", not " + expect.value;
}

} // namespace replay
