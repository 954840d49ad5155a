/*
 * Turns the recorded kit calls into JSON, each an array of its name, its arguments in order and
 * then its result, if it has one. A call with arguments 3 and true and result 0 ends in 3, true,
 * 0.
 */
#include "json.h"

#include "kit/recording/recording_kit.h"

namespace headless {

using replay::Json;

namespace {

void writeArg(Json& json, const recording::Arg& arg) {
    using Kind = recording::Arg::Kind;
    switch (arg.kind) {
    case Kind::Bool:
        json.boolean(arg.number != 0);
        return;
    case Kind::Handle:
        // A handle is written by its recorded name when it has one, and otherwise by its number.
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

// Begins with a key, so the caller must have an object open.
void writeCalls(Json& json) {
    json.key("calls");
    json.open('[');
    for (const recording::Call& call : recording::calls()) {
        json.open('[');
        json.string(call.name);
        for (const recording::Arg& arg : call.arguments()) {
            writeArg(json, arg);
        }
        // Nothing marks the result apart from the arguments; only its place at the end does.
        if (call.value) {
            json.number(*call.value);
        }
        json.close(']');
    }
    json.close(']');
}

} // namespace headless
