#include "app/player_settings.h"

#include "folders.h"
#include "game/game.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FullscreenName = "fullscreen";
constexpr std::string_view MuteName = "mute";
constexpr std::string_view BoardName = "board";
constexpr std::string_view PlayerName = "name";
// Far more than the game writes; a bigger file is not a settings file.
constexpr std::size_t MaxFileSize = 64 * 1024;

// Without spaces, tabs, and the carriage return of a file written on Windows, at both ends.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Notepad and other Windows editors may begin a UTF-8 file with a byte order mark.
std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.starts_with(mark) ? text.substr(mark.size()) : text;
}

// Calls each(line) for every line of the text, without its newline; a newline at the end
// does not begin another line.
template <typename Each> void forEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

// The name of a name=value line; empty for any other line.
std::string_view nameOf(std::string_view line) {
    const std::size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, equals));
}

// The path as the kit and the game's files take it, UTF-8. On Windows string() would give
// the system's code page instead, and throw for a character it lacks (a user's name among
// them).
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The value of a name=value line, without the blanks at its ends.
std::string_view valueOf(std::string_view line) {
    return trimmed(line.substr(line.find('=') + 1));
}

bool isOptionName(std::string_view name) {
    return name == FullscreenName || name == MuteName;
}

// An option's value as the game reads and writes it.
bool isOptionValue(std::string_view value) {
    return value == "0" || value == "1";
}

fs::path configFolder() {
    const fs::path user = userConfigFolder();
    return user.empty() ? fs::path() : user / "lilyhop";
}

// The settings file's text: empty when there is no file, nothing when it cannot be read as
// text (why tells the reason).
std::optional<std::string> readSettingsFile(const fs::path& file, std::string& why) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return std::string();
    }
    if (error || status.type() != fs::file_type::regular) {
        why = error ? error.message() : "not a file";
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary);
    std::string text;
    if (stream) {
        text.resize(MaxFileSize + 1);
        stream.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(stream.gcount()));
    }
    if (!stream && !stream.eof()) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (text.size() > MaxFileSize) {
        why = "larger than 64 KiB";
        return std::nullopt;
    }
    // Any text file will do; one with NUL bytes is not one (a UTF-16 file among them), and
    // writing into it would spoil it.
    if (text.find('\0') != std::string::npos) {
        why = "not a text file (it holds NUL bytes)";
        return std::nullopt;
    }
    return text;
}

void tell(const fs::path& file, const char* what, std::string_view why) {
    std::fprintf(stderr, "lilyhop: %s %s: %.*s\n", utf8(file).c_str(), what,
                 static_cast<int>(why.size()), why.data());
}

// The first few of the lines' faults, and how many more there are: one line on standard
// error, however odd the file.
std::string listed(const std::vector<std::string>& faults) {
    constexpr std::size_t MaxListed = 3;
    std::string list;
    for (std::size_t i = 0; i < faults.size() && i < MaxListed; ++i) {
        list.append(i == 0 ? "" : "; ").append(faults[i]);
    }
    if (faults.size() > MaxListed) {
        list.append("; and ").append(std::to_string(faults.size() - MaxListed)).append(" more");
    }
    return list;
}

// What is wrong with the value of a board or name line; nothing when it is readable.
std::optional<std::string> boardValueProblem(std::string_view name, std::string_view value) {
    if (name == BoardName && !value.empty() && !value.starts_with("http://") &&
        !value.starts_with("https://")) {
        return "board=http://... or board=https://...";
    }
    if (name == PlayerName && value.empty()) {
        return "name=NAME with a name";
    }
    return std::nullopt;
}

} // namespace

SettingsText parseSettings(std::string_view text) {
    SettingsText read;
    int lineNumber = 0;
    forEachLine(withoutByteOrderMark(text), [&](std::string_view line) {
        ++lineNumber;
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') {
            return;
        }
        const std::string_view name = nameOf(content);
        const std::string_view value = valueOf(content);
        const bool known = isOptionName(name);
        if (name.empty() || (known && !isOptionValue(value))) {
            const std::string expected =
                known ? std::string(name) + "=0 or " + std::string(name) + "=1" : "name=value";
            read.unreadable.push_back("line " + std::to_string(lineNumber) + " is not " + expected);
            return;
        }
        if (known) {
            (name == FullscreenName ? read.options.fullscreen : read.options.muted) = value == "1";
        } else if (const std::optional<std::string> problem = boardValueProblem(name, value)) {
            read.unreadable.push_back("line " + std::to_string(lineNumber) + " is not " + *problem);
        } else if (name == BoardName) {
            read.board.url = value;
        } else if (name == PlayerName) {
            read.board.name = value;
        }
    });
    return read;
}

std::string settingsWith(std::string_view text, kit::PlayerOptions options) {
    const std::string_view lines = withoutByteOrderMark(text);
    std::string written(text.substr(0, text.size() - lines.size()));
    // The line end of the lines the game writes: the file's own, so that a file kept with
    // Windows' line ends is not given a mix.
    const std::string_view newline = lines.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    bool fullscreenWritten = false;
    bool muteWritten = false;
    const auto writeOption = [&](std::string_view name, bool value, bool& done) {
        if (!done) {
            written.append(name).append(value ? "=1" : "=0").append(newline);
            done = true;
        }
    };
    forEachLine(lines, [&](std::string_view line) {
        const std::string_view name = nameOf(line);
        // A line of an option's name that the game cannot read stays as the hand wrote it.
        if (!isOptionName(name) || !isOptionValue(valueOf(line))) {
            written.append(line).append(line.ends_with('\r') ? "\n" : newline);
        } else if (name == FullscreenName) {
            writeOption(FullscreenName, options.fullscreen, fullscreenWritten);
        } else {
            writeOption(MuteName, options.muted, muteWritten);
        }
    });
    writeOption(FullscreenName, options.fullscreen, fullscreenWritten);
    writeOption(MuteName, options.muted, muteWritten);
    return written;
}

BoardChoice usePlayerSettings() {
    const fs::path folder = configFolder();
    kit::PlayerOptions options;
    BoardChoice chosen;
    if (!folder.empty()) {
        const fs::path file = folder / "settings";
        std::string why;
        if (const std::optional<std::string> text = readSettingsFile(file, why)) {
            const SettingsText read = parseSettings(*text);
            options = read.options;
            chosen = read.board;
            if (!read.unreadable.empty()) {
                tell(file, "has lines the game cannot read and leaves as they are",
                     listed(read.unreadable));
            }
        } else {
            tell(file, "is not used", why);
        }
    }
    kit::setConfigFolder(utf8(folder).c_str());
    kit::setPlayerOptions(options, savePlayerSettings);
    return chosen;
}

void savePlayerSettings(kit::PlayerOptions options) {
    const fs::path folder = configFolder();
    if (folder.empty()) {
        tell("settings", "not saved", "the user's configuration folder is not known");
        return;
    }
    const fs::path file = folder / "settings";
    std::string why;
    const std::optional<std::string> text = readSettingsFile(file, why);
    std::error_code error;
    fs::create_directories(folder, error);
    if (!text || error) {
        tell(file, "not saved", text ? error.message() : why);
        return;
    }
    if (!replaceFile(utf8(file).c_str(), settingsWith(*text, options))) {
        tell(file, "not saved", std::strerror(errno));
    }
}
