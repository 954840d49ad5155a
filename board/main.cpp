// lilyhop-board: serves the online board, or hides an entry or a name on it.
#include "board/board.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <unistd.h>

namespace leaderboard {

namespace {

// Turns the command line into Settings and runs one of the program's modes: the server, the hide
// command, the worker loop, or the help text. Control goes from main to run, which answers --help
// and worker at once and sends everything else through readOptions before storage is opened. Bad
// input at any depth is thrown as BadArguments and caught in run, so the exit status is decided
// there.
constexpr char usage[] =
    "usage: lilyhop-board (--data DIR | --database postgresql://...) [options]\n"
    "       lilyhop-board hide (--data DIR | --database URL) (entry ID | name NAME)\n"
    "Serves the online board of Lilyhop's scores; see docs/board.md.\n"
    "  --listen HOST:PORT        where to listen (127.0.0.1:8081; port 0: any free port)\n"
    "  --key-file FILE           the signing key (else LILYHOP_BOARD_KEY)\n"
    "  --make-key                make a key in the data folder if there is none\n"
    "  --page DIR                the browser build, served at /game/\n"
    "  --workers N               verifying processes (2)\n"
    "  --sessions-per-minute N   sessions an address may ask for in a minute (10; 0: any)\n"
    "  --trusted-proxy ADDRESS   a proxy whose X-Forwarded-For names the client (repeatable)\n"
    "  --clock-file FILE         the time in Unix ms, read from FILE at every use (for tests)\n";

// Not derived from std::exception, so run can tell a mistyped command line (usage shown, status 2)
// from a failure while working (message alone, status 1).
struct BadArguments {
    std::string what;
};

// Both bounds are allowed values. from_chars skips no spaces and stops at the first character that
// is not a digit, so the end check is what refuses "80x"; empty and overflowing text come back as
// an error.
int numberArgument(std::string_view option, std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw BadArguments{std::string(option) + " takes a number from " + std::to_string(low) +
                           " to " + std::to_string(high)};
    }
    return value;
}

// The options of both commands; what is left over (hide's words) in rest.
Settings readOptions(int argc, char** argv, int first, std::vector<std::string>& rest) {
    // A repeated option overwrites its earlier value, except --trusted-proxy, which adds to a
    // list.
    Settings settings;
    for (int i = first; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. It must therefore be called just once per option.
        const auto value = [&]() -> std::string {
            if (i + 1 == argc) {
                throw BadArguments{std::string(option) + " takes a value"};
            }
            return argv[++i];
        };
        if (option == "--data") {
            settings.dataFolder = value();
        } else if (option == "--database") {
            settings.databaseUrl = value();
        } else if (option == "--listen") {
            const std::string where = value();
            // The last colon splits host from port, so ::1:8081 gives ::1 and 8081. A missing host
            // (":8081") is refused here, a missing port ("localhost:") by numberArgument.
            const std::size_t colon = where.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                throw BadArguments{"--listen takes HOST:PORT"};
            }
            settings.host = where.substr(0, colon);
            // [::1]:8081, as a URL writes an IPv6 address, or ::1:8081.
            if (settings.host.size() > 2 && settings.host.front() == '[' &&
                settings.host.back() == ']') {
                settings.host = settings.host.substr(1, settings.host.size() - 2);
            }
            settings.port =
                numberArgument(option, std::string_view(where).substr(colon + 1), 0, 65535);
        } else if (option == "--key-file") {
            settings.keyFile = value();
        } else if (option == "--make-key") {
            settings.makeKey = true;
        } else if (option == "--page") {
            settings.pageFolder = value();
        } else if (option == "--workers") {
            settings.workers = numberArgument(option, value(), 1, 256);
        } else if (option == "--sessions-per-minute") {
            settings.sessionsPerMinute = numberArgument(option, value(), 0, 1'000'000);
        } else if (option == "--trusted-proxy") {
            settings.trustedProxies.push_back(value());
        } else if (option == "--clock-file") {
            settings.clockFile = value();
        } else if (option.starts_with("--")) {
            throw BadArguments{"no option " + std::string(option)};
        } else {
            rest.emplace_back(option);
        }
    }
    // Equal means both empty or both given, and either is refused. An empty value counts as not
    // given.
    if (settings.dataFolder.empty() == settings.databaseUrl.empty()) {
        throw BadArguments{"give one of --data DIR and --database URL"};
    }
    return settings;
}

// Exit status 0 when something was hidden, 1 when nothing was.
int hide(Storage& storage, const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[0] != "entry" && words[0] != "name")) {
        throw BadArguments{"hide takes entry ID or name NAME"};
    }
    bool hidden = false;
    if (words[0] == "entry") {
        hidden = storage.hideEntry(numberArgument("entry", words[1], 1, INT32_MAX));
    } else {
        hidden = storage.hideName(words[1]);
    }
    std::printf("%s\n", hidden ? "hidden" : "nothing to hide");
    return hidden ? 0 : 1;
}

int run(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    // Recognised only as the first argument; after another option, readOptions refuses it as
    // unknown.
    if (command == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == "worker") {
        return runWorker();
    }
    try {
        const bool hiding = command == "hide";
        std::vector<std::string> rest;
        // Hiding skips the command word as well as the program name. With no arguments at all, the
        // loop reads nothing and the storage check in readOptions ends the run with the usage
        // text.
        const Settings settings = readOptions(argc, argv, hiding ? 2 : 1, rest);
        if (!hiding && !rest.empty()) {
            throw BadArguments{"unexpected " + rest.front()};
        }
        // Opened before the key is loaded, since hiding needs storage but neither a key nor
        // workers.
        const std::unique_ptr<Storage> storage = openStorage(settings);
        if (hiding) {
            return hide(*storage, rest);
        }
        const Key key = loadKey(settings);
        // On Linux this path is the running executable itself, wherever it was started from.
        // Declared last, the pool is destroyed before the key and the storage.
        VerifierPool verifiers("/proc/self/exe", settings.workers);
        return serve(settings, key, *storage, verifiers);
    } catch (const BadArguments& bad) {
        std::fprintf(stderr, "lilyhop-board: %s\n%s", bad.what.c_str(), usage);
        return 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "lilyhop-board: %s\n", failure.what());
        return 1;
    }
}

} // namespace

// The database URL wins if both are set; settings from readOptions hold exactly one.
std::unique_ptr<Storage> openStorage(const Settings& settings) {
    if (!settings.databaseUrl.empty()) {
        return openPostgres(settings.databaseUrl);
    }
    return openSqlite(settings.dataFolder);
}

} // namespace leaderboard

int main(int argc, char** argv) {
    return leaderboard::run(argc, argv);
}
