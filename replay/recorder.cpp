#include "replay/replay.h"

#include "game/game.h"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <ctime>

namespace replay {

namespace {

// What the replay asks the runner to add to the clock after each step unless a ticks line
// says otherwise: a step lasts 16 2/3 ms.
constexpr std::int32_t tickMs = 17;
// The most ticks a line holds: 12 characters each at the most, well within a line's limit.
constexpr std::size_t ticksPerLine = 300;

template <std::integral Number> void append(std::string& text, Number value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

void append(std::string& text, double value) {
    text += doubleText(value);
}

void appendKeys(std::string& text, const std::array<std::uint8_t, kit::KeyCount>& keys) {
    text += "keys ";
    bool any = false;
    for (int code = 0; code < kit::KeyCount; ++code) {
        if (keys[code] != 0) {
            text += any ? "," : "";
            append(text, code);
            any = true;
        }
    }
    text += any ? "\n" : "-\n";
}

std::string header(std::int32_t score) {
    char date[32];
    const std::time_t now = std::time(nullptr);
    // The game runs on one thread, so std::gmtime's shared result is safe here.
    const std::tm* utc = std::gmtime(&now);
    const bool dated =
        utc != nullptr && std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", utc) > 0;
    return "# Lilyhop " LILYHOP_VERSION " replay, recorded " + std::string(dated ? date : "?") +
           "\n# score " + std::to_string(score) + "; check it with lilyhop-headless < FILE\n";
}

} // namespace

void Recorder::keyboard(std::uint8_t keys[kit::KeyCount]) {
    std::copy_n(keys, kit::KeyCount, passKeys.begin());
}

// The runner's clock stands still within a pass; the game reads it at most once in one.
std::int32_t Recorder::clock(std::int32_t ms) {
    if (!passClock) {
        passClock = ms;
    }
    return ms;
}

int Recorder::random(int /*n*/, int value) {
    passRandoms.push_back(value);
    return value;
}

std::optional<Recorder::Game> Recorder::stepDone() {
    std::optional<Game> ended;
    if (!recording && currentScene == SceneId::Play) {
        startReplay();
    } else if (recording) {
        addStep();
        if (currentScene != SceneId::Play) {
            finishReplay();
            ended = Game{std::move(text), score > bestAtStart};
        }
    }
    passClock.reset();
    passRandoms.clear();
    return ended;
}

// The pass in which the title started the game: in the runner, play takes a snapshot and
// starts the game, with what this game took over from the ones before it set first.
void Recorder::startReplay() {
    recording = true;
    bestAtStart = bestScore;
    text.clear();
    text += "format ";
    append(text, Format);
    if (!session.empty()) {
        text += "\nsession " + session;
    }
    text += "\nresult ";
    append(text, bestScore);
    text += "\nriverPhase ";
    append(text, riverPhase);
    text += "\nscrollFraction ";
    append(text, scrollFraction);
    text += "\nkaeruBankPixel ";
    append(text, kaeru.bankPixel.x);
    text += ',';
    append(text, kaeru.bankPixel.y);
    text += kaeru.longJump ? "\nkaeruLongJump true" : "\nkaeruLongJump false";
    text += "\ntick ";
    append(text, tickMs);
    text += "\nprint none\n";
    keysWritten = passKeys;
    appendKeys(text, keysWritten);
    clockWritten = passClock.value_or(0);
    text += "now ";
    append(text, clockWritten);
    text += '\n';
    writeRandoms();
    text += "play\n";
    framesPending = 0;
}

// The steps written so far leave the runner's clock at clockWritten for this one; where the
// game read another, the difference goes into the ticks of the steps not yet written.
void Recorder::addStep() {
    if (passClock && *passClock != clockWritten) {
        const std::int32_t off = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(*passClock) - static_cast<std::uint32_t>(clockWritten));
        if (framesPending > 0) {
            // The tick after the last step not yet written was the default one.
            pendingTicks.resize(static_cast<std::size_t>(framesPending), tickMs);
            pendingTicks.back() = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(pendingTicks.back()) + static_cast<std::uint32_t>(off));
        } else {
            text += "now ";
            append(text, *passClock);
            text += '\n';
        }
        clockWritten = *passClock;
    }
    const bool keysChanged = passKeys != keysWritten;
    if (keysChanged || !passRandoms.empty() || pendingTicks.size() >= ticksPerLine) {
        writeFrames();
    }
    if (keysChanged) {
        keysWritten = passKeys;
        appendKeys(text, keysWritten);
    }
    writeRandoms();
    ++framesPending;
    clockWritten = static_cast<std::int32_t>(static_cast<std::uint32_t>(clockWritten) + tickMs);
}

void Recorder::writeRandoms() {
    if (passRandoms.empty()) {
        return;
    }
    text += "random ";
    for (std::size_t i = 0; i < passRandoms.size(); ++i) {
        text += i == 0 ? "" : ",";
        append(text, passRandoms[i]);
    }
    text += '\n';
}

void Recorder::writeFrames() {
    if (framesPending == 0) {
        return;
    }
    if (!pendingTicks.empty()) {
        text += "ticks ";
        for (std::size_t i = 0; i < pendingTicks.size(); ++i) {
            text += i == 0 ? "" : ",";
            append(text, pendingTicks[i]);
        }
        text += '\n';
        pendingTicks.clear();
    }
    text += "frames ";
    append(text, framesPending);
    text += '\n';
    framesPending = 0;
}

// The checks of the state the game ended in: every field the runner prints, the play
// state's one by one.
void Recorder::finishReplay() {
    writeFrames();
    recording = false;
    Json json;
    json.open('{');
    writeState(json);
    json.close('}');
    for (const auto& [key, value] : membersOf(json.take())) {
        if (key == "play") {
            for (const auto& [field, fieldValue] : membersOf(value)) {
                text += "expect play." + field + " " + fieldValue + "\n";
            }
        } else {
            text += "expect " + key + " " + value + "\n";
        }
    }
    text.insert(0, header(score));
}

} // namespace replay
