#include "json.h"

#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "play/play.h"
#include "screens/screens.h"

#include <cstdint>
#include <cstdio>

namespace headless {

void Json::key(std::string_view name) {
    comma();
    quoted(name);
    out += ':';
    fresh = true;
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
    json.key("frame");
    json.number(piece.frame);
    json.key("longJump");
    json.boolean(piece.longJump);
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

} // namespace headless
