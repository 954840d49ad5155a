/*
 * Answers the kit's functions from a script and keeps a list of the calls made. A recorded kit
 * function hands its name and arguments to record, which stamps them with the current frame, and
 * then works out its answer from script, from the handle tables in state, or both. processMessages
 * moves the frame count on, and the clock and the steps due are looked up by that count, while key
 * snapshots go by the number of keyboard reads. An answer filter, when set, gets the scripted
 * answer before the game does. The globals script, state and answerFilter hold all of this, and
 * reset restores them together.
 */
#include "kit/recording/recording_kit.h"

#include "kit/kit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace recording {

Script script;

namespace {

struct State {
    // The first callCount are the calls recorded; the rest are kept for reuse, so that a long
    // run that forgets its calls every frame records without allocating.
    std::vector<Call> calls;
    std::size_t callCount = 0;
    std::map<kit::Handle, std::string> names;
    int frame = 0;
    // Counts reads apart from frames, since script.keys is indexed by the read and not by the pass
    // of the loop.
    int keyboardReads = 0;
    bool started = false;
    kit::Handle lastHandle = 0;
    // By handle: whether the kit gave it out (handles count up from 1, and none is freed).
    std::vector<bool> liveHandles;
    std::set<kit::Handle> playingSounds;
    std::map<kit::Handle, std::string> files;
};

State state;

kit::AnswerFilter* answerFilter = nullptr;

// Something that can stand as the main window's address.
int windowStandIn = 0;

// Runs before the calling kit function works out its answer, so an afterCall that throws stops
// that function before it touches handles, sounds or scripted random numbers.
template <typename... Args> void record(std::string_view name, const Args&... args) {
    static_assert(sizeof...(Args) <= Call::MaxArgs);
    if (!script.keepsCalls) {
        return;
    }
    if (state.callCount == state.calls.size()) {
        state.calls.emplace_back();
    }
    // The slot may hold a forgotten call, so every field is set again here. Arguments past
    // argCount keep their old contents, and readers must stop at argCount.
    Call& call = state.calls[state.callCount++];
    call.frame = state.frame;
    // Only a view is stored, so the name must outlive the recording; the kit functions below pass
    // string literals.
    call.name = name;
    call.argCount = 0;
    call.value.reset();
    (setArg(call.args[call.argCount++], args), ...);
    if (script.afterCall) {
        script.afterCall(call);
    }
}

// The null test has to come first, as a string_view cannot be made from a null pointer. A null
// name counts as a failed load, which also keeps null away from newHandle.
bool loadFails(const char* file) {
    return file == nullptr || script.failingLoads.contains(std::string_view(file));
}

// name: what the handle holds, when it is more than the file.
kit::Handle newHandle(const char* file, std::string name = {}) {
    // Handles index the vector directly and slot 0 stays unused: the first handle is 1 and makes
    // the size 2. Slots added by the resize start as false.
    state.liveHandles.resize(static_cast<std::size_t>(++state.lastHandle) + 1);
    state.liveHandles[static_cast<std::size_t>(state.lastHandle)] = true;
    state.files[state.lastHandle] = file;
    state.names[state.lastHandle] = name.empty() ? file : std::move(name);
    return state.lastHandle;
}

// A failed load's -1, a number not yet given out and a handle from before end all count as not
// live.
bool isLive(kit::Handle handle) {
    return handle > 0 && static_cast<std::size_t>(handle) < state.liveHandles.size() &&
           state.liveHandles[static_cast<std::size_t>(handle)];
}

// The entry of a script schedule in effect at `at`: the last one not after it.
template <typename Value> const Value* scheduled(const std::map<int, Value>& schedule, int at) {
    // upper_bound finds the first entry after `at`, so the one before it is in effect. With
    // entries at 0 and 5, 3 gives the entry at 0 and 5 gives its own. Before the first entry the
    // result is null and the caller supplies its default.
    auto next = schedule.upper_bound(at);
    return next == schedule.begin() ? nullptr : &std::prev(next)->second;
}

} // namespace

// The setters for numbers leave arg.text alone, so a reused Arg may still hold old text; kind
// decides which field counts.
void setArg(Arg& arg, bool value) {
    arg.kind = Arg::Kind::Bool;
    arg.number = value ? 1 : 0;
}
void setArg(Arg& arg, int value) {
    arg.kind = Arg::Kind::Int;
    arg.number = value;
}
void setArg(Arg& arg, HandleArg value) {
    arg.kind = Arg::Kind::Handle;
    arg.number = value.handle;
}
void setArg(Arg& arg, kit::Color value) {
    arg.kind = Arg::Kind::Color;
    arg.number = value;
}
void setArg(Arg& arg, const char* text) {
    // Null gets its own kind, so that a null string reads as null in a recording and an empty one
    // as nothing.
    arg.kind = text == nullptr ? Arg::Kind::Null : Arg::Kind::Text;
    arg.text.assign(text == nullptr ? "" : text);
}
// The address itself is not kept, so recorded text does not vary with where an object lies in
// memory.
void setArg(Arg& arg, const void* pointer) {
    arg.kind = pointer == nullptr ? Arg::Kind::Null : Arg::Kind::Window;
}

std::string argText(const Arg& arg) {
    switch (arg.kind) {
    case Arg::Kind::Bool:
        return arg.number != 0 ? "true" : "false";
    case Arg::Kind::Int:
    case Arg::Kind::Handle:
        return std::to_string(arg.number);
    case Arg::Kind::Color: {
        char text[16];
        // Pads to six digits, so 255 becomes 0x0000ff.
        std::snprintf(text, sizeof text, "0x%06llx", static_cast<unsigned long long>(arg.number));
        return text;
    }
    case Arg::Kind::Text:
        return arg.text;
    case Arg::Kind::Window:
        return "window";
    case Arg::Kind::Null:
        break;
    }
    return "null";
}

std::string Call::text() const {
    std::string text = std::string(name) + "(";
    for (std::size_t i = 0; i < argCount; ++i) {
        text += (i == 0 ? "" : ", ") + argText(args[i]);
    }
    return text + ")";
}

// Also drops whatever a test has put in script, so it must run before the script is filled in.
// Handles start from 1 again. The filter is only forgotten, not deleted.
void reset() {
    script = Script{};
    state = State{};
    answerFilter = nullptr;
}

std::span<const Call> calls() {
    return {state.calls.data(), state.callCount};
}

void forgetCalls() {
    state.callCount = 0;
}

std::vector<std::string> linesOf(int frame) {
    std::vector<std::string> lines;
    for (const Call& call : calls()) {
        if (call.frame == frame) {
            lines.push_back(call.text());
        }
    }
    return lines;
}

std::vector<std::string> linesNamed(std::initializer_list<std::string_view> names) {
    std::vector<std::string> lines;
    for (const Call& call : calls()) {
        if (std::find(names.begin(), names.end(), call.name) != names.end()) {
            lines.push_back(call.text());
        }
    }
    return lines;
}

int countOf(std::string_view name) {
    const std::span<const Call> all = calls();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const Call& call) { return call.name == name; }));
}

std::string fileOf(kit::Handle handle) {
    auto file = state.files.find(handle);
    return file == state.files.end() ? "" : file->second;
}

std::string nameOf(kit::Handle handle) {
    auto name = state.names.find(handle);
    return name == state.names.end() ? "" : name->second;
}

int currentFrame() {
    return state.frame;
}

} // namespace recording

using recording::record;
using recording::script;
using recording::state;

namespace kit {

// This setter and those down to setPlayerOptions change nothing in the kit: they are recorded and
// answer 0, and a test checks them by reading the calls.
int setLogFileEnabled(bool enabled) {
    record("setLogFileEnabled", enabled);
    return 0;
}

int setWindowed(bool windowed) {
    record("setWindowed", windowed);
    return 0;
}

int setWindowIcon(int iconId) {
    record("setWindowIcon", iconId);
    return 0;
}

int setWindowCaption(const char* caption) {
    record("setWindowCaption", caption);
    return 0;
}

int setWindowResizable(bool resizable, bool scaleToWindow) {
    record("setWindowResizable", resizable, scaleToWindow);
    return 0;
}

int setArchiveExtension(const char* extension) {
    record("setArchiveExtension", extension);
    return 0;
}

int setArchiveKey(const char* key) {
    record("setArchiveKey", key);
    return 0;
}

int setDataFolder(const char* folder) {
    record("setDataFolder", folder);
    return 0;
}

int setConfigFolder(const char* folder) {
    record("setConfigFolder", folder);
    return 0;
}

// The options are recorded as two plain bools, fullscreen then muted. The callback is neither
// recorded nor kept, so it is not called from here.
int setPlayerOptions(PlayerOptions options, PlayerOptionsChanged /*changed*/) {
    record("setPlayerOptions", options.fullscreen, options.muted);
    return 0;
}

int init() {
    record("init");
    if (script.initFails) {
        return -1;
    }
    state.started = true;
    return 0;
}

int end() {
    record("end");
    state.started = false;
    // Handles given out so far stop being live, but files, names and lastHandle stay. A recording
    // can still be read by name afterwards, and a later load gets a new number: after handles 1 to
    // 5, the next is 6 and the first five stay dead.
    state.liveHandles.clear();
    state.playingSounds.clear();
    return 0;
}

int processMessages() {
    // Counted before recording, so that this call belongs to the frame it opens; the first call is
    // in frame 1.
    ++state.frame;
    record("processMessages");
    // The hook runs before closeAtFrame is compared, so it can still end the game in this very
    // frame, or change the keys and clock that the frame will see.
    if (auto hook = script.atFrame.find(state.frame); hook != script.atFrame.end()) {
        hook->second();
    }
    return state.frame >= script.closeAtFrame ? -1 : 0;
}

void* mainWindow() {
    record("mainWindow");
    // Gives an address only between a successful init and end. It merely has to be non-null, and
    // nothing is read through it.
    return state.started ? &recording::windowStandIn : nullptr;
}

int setDrawTarget(int target) {
    record("setDrawTarget", target);
    return 0;
}

// Not recorded, as it asks nothing of the game's picture or sound.
int stepsDue() {
    const int* steps = recording::scheduled(script.stepsDue, state.frame);
    return steps == nullptr ? 1 : *steps;
}

int presentFrame() {
    record("presentFrame");
    return 0;
}

// Not recorded: a run that keeps no calls looks at nothing drawn.
bool framesSeen() {
    return script.keepsCalls;
}

int clearFrame() {
    record("clearFrame");
    return 0;
}

int readKeyboard(std::uint8_t keys[KeyCount]) {
    record("readKeyboard");
    // Each snapshot starts with all keys up, so a schedule entry lists every key held and not just
    // the newly pressed ones; an empty entry releases them all.
    std::fill(keys, keys + KeyCount, std::uint8_t{0});
    if (const auto* down = recording::scheduled(script.keys, state.keyboardReads)) {
        for (int code : *down) {
            // Scripted codes index the array directly and must lie in 0..KeyCount - 1.
            keys[code] = 1;
        }
    }
    ++state.keyboardReads;
    if (recording::answerFilter != nullptr) {
        recording::answerFilter->keyboard(keys);
    }
    return 0;
}

Handle loadPicture(const char* file, bool notForDevice) {
    record("loadPicture", file, notForDevice);
    return recording::loadFails(file) ? NoHandle : recording::newHandle(file);
}

int loadTiles(const char* file, int tileCount, int tilesAcross, int tilesDown, int tileWidth,
              int tileHeight, Handle* handles, bool notForDevice) {
    record("loadTiles", file, tileCount, tilesAcross, tilesDown, tileWidth, tileHeight,
           notForDevice);
    if (recording::loadFails(file)) {
        // Every slot is filled even on failure, so the caller's array holds no leftover handles.
        std::fill(handles, handles + tileCount, NoHandle);
        return -1;
    }
    for (int tile = 0; tile < tileCount; ++tile) {
        // Each tile gets a handle of its own. Four tiles of a.png loaded first are handles 1 to 4,
        // named a.png#0 to a.png#3, and fileOf gives a.png for each.
        handles[tile] = recording::newHandle(file, std::string(file) + "#" + std::to_string(tile));
    }
    return 0;
}

int drawPicture(int x, int y, Handle picture, bool transparent) {
    record("drawPicture", x, y, recording::HandleArg{picture}, transparent);
    return recording::isLive(picture) ? 0 : -1;
}

// The face plays the part of the file, both in failingLoads and in fileOf. The reuse handle is
// only recorded: a success always gives a new handle.
Handle createFont(const char* face, int size, int thickness, int fontType, int characterSet,
                  int edgeSize, bool italic, Handle reuse) {
    record("createFont", face, size, thickness, fontType, characterSet, edgeSize, italic,
           recording::HandleArg{reuse});
    return recording::loadFails(face)
               ? NoHandle
               : recording::newHandle(face, std::string(face) + "/" + std::to_string(size));
}

// The format and its value are recorded apart and never expanded, so a test compares both as the
// game passed them.
int drawText(int x, int y, Color textColor, Handle font, const char* format, int value) {
    record("drawText", x, y, textColor, recording::HandleArg{font}, format, value);
    return recording::isLive(font) ? 0 : -1;
}

Color color(int red, int green, int blue) {
    record("color", red, green, blue);
    // Each channel keeps its low 8 bits: 255, 128, 0 gives 0xff8000, and a channel of 256 wraps to
    // 0.
    return static_cast<Color>((red & 0xff) << 16 | (green & 0xff) << 8 | (blue & 0xff));
}

Handle loadSound(const char* file, int bufferCount, Handle unionHandle) {
    record("loadSound", file, bufferCount, recording::HandleArg{unionHandle});
    return recording::loadFails(file) ? NoHandle : recording::newHandle(file);
}

Handle loadStreamedSound(const char* file) {
    record("loadStreamedSound", file);
    return recording::loadFails(file) ? NoHandle : recording::newHandle(file);
}

// A sound played in the background or looped counts as playing until it is stopped; a
// waited-for sound has ended when the call returns, and here it returns at once.
int playSound(Handle sound, int playType, bool fromTop) {
    record("playSound", recording::HandleArg{sound}, playType, fromTop);
    if (!recording::isLive(sound)) {
        return -1;
    }
    // The set holds a sound once however often it is started, so a single stopSound ends it.
    if (playType != PlayWait) {
        state.playingSounds.insert(sound);
    }
    return 0;
}

int soundStatus(Handle sound) {
    record("soundStatus", recording::HandleArg{sound});
    if (!recording::isLive(sound)) {
        return -1;
    }
    return state.playingSounds.contains(sound) ? 1 : 0;
}

int stopSound(Handle sound) {
    record("stopSound", recording::HandleArg{sound});
    if (!recording::isLive(sound)) {
        return -1;
    }
    state.playingSounds.erase(sound);
    return 0;
}

int setSoundPosition(int positionMs, Handle sound) {
    record("setSoundPosition", positionMs, recording::HandleArg{sound});
    return recording::isLive(sound) ? 0 : -1;
}

// No handle is given out for music, so it does not show up in playingSounds.
int playMusic(const char* file, int playType) {
    record("playMusic", file, playType);
    return recording::loadFails(file) ? -1 : 0;
}

std::int32_t nowMs() {
    record("nowMs");
    // Time stands still within a frame unless the script or the filter changes it, as the lookup
    // goes by frame and not by call.
    const std::int32_t* now = recording::scheduled(script.clock, state.frame);
    const std::int32_t ms = now == nullptr ? 0 : *now;
    return recording::answerFilter != nullptr ? recording::answerFilter->clock(ms) : ms;
}

// The script answers every random number; the seed is recorded with the other calls.
void seedRandom(std::uint32_t seed) {
    record("seedRandom", seed);
}

int random(int n) {
    record("random", n);
    int value = 0;
    if (!script.randomValues.empty()) {
        value = script.randomValues.front();
        script.randomValues.pop_front();
    } else if (script.randomWhenEmpty) {
        value = script.randomWhenEmpty(n);
    }
    // Both ends are allowed, so random(5) may give six values, 0 to 5. A negative n aborts too,
    // since even the default 0 is above it. The filter's answer comes later and is not checked
    // here.
    if (value < 0 || value > n) {
        // A script that breaks the kit's promise would test a game that cannot happen.
        std::fprintf(stderr, "recording kit: scripted random value %d is not in 0..%d\n", value, n);
        std::abort();
    }
    if (recording::answerFilter != nullptr) {
        value = recording::answerFilter->random(n, value);
    }
    if (script.keepsCalls) {
        // Fills in the call that record added at the top of this function, so randomWhenEmpty and
        // the filter must not make recorded kit calls in between. afterCall has already run and
        // saw no value. Without kept calls there may be no last call to index.
        state.calls[state.callCount - 1].value = value;
    }
    return value;
}

// The kit does not own the filter, which must stay alive until it is replaced, set to null or
// dropped by reset.
void setAnswerFilter(AnswerFilter* filter) {
    recording::answerFilter = filter;
}

int messageBox(void* owner, const char* text, const char* caption) {
    record("messageBox", owner, text, caption);
    return 0;
}

int openUrl(const char* url) {
    record("openUrl", url);
    // Only a filter that refuses turns the answer into -1; nothing is opened either way.
    return recording::answerFilter != nullptr && !recording::answerFilter->mayOpenUrl() ? -1 : 0;
}

} // namespace kit
