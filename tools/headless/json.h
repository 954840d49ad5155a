// Writing the runner's output: JSON, one line at a time, and the game's state and the kit's
// calls in it.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace headless {

class Json {
  public:
    void key(std::string_view name);
    template <typename Number> void number(Number value) {
        comma();
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        out.append(text, result.ptr);
    }
    void boolean(bool value);
    void null();
    void string(std::string_view text);
    void open(char bracket);
    void close(char bracket);
    // Writes the line and starts the next.
    void flushLine();

  private:
    void comma();
    void quoted(std::string_view text);

    std::string out;
    bool fresh = true; // nothing written yet at this level
};

// The scene, the menu cursors and every field of the play state, as keys of the open object.
void writeState(Json& json);
// The kit calls recorded since they were last forgotten, as the key "calls".
void writeCalls(Json& json);

} // namespace headless
