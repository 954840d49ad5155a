// The online board: its names and sessions, its storage's ranks on both engines, and the
// server as a program, on both engines: replays verified or refused, many clients at once, a
// server killed during a burst, two servers sharing one PostgreSQL.
#include "board/board.h"
#include "protocol/protocol.h"
#include "replay/replay.h"
#include "tests/archive/test_files.h"
#include "tests/support/board_process.h"
#include "tests/support/session_tokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using board_test::Program;
using board_test::recordReplay;
using board_test::textOf;
using board_test::writeText;
using nlohmann::json;
using protocol::SessionLifeMs;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// --- PostgreSQL: one cluster of the tests' own, started when a test first needs it ---------

class PostgresCluster : public ::testing::Environment {
  public:
    // The URL of the cluster; nothing when PostgreSQL is not installed.
    static std::optional<std::string> url() {
        // tried is set before the attempt, so a cluster that cannot start is attempted once and
        // later calls return the empty started at once. The tests that need PostgreSQL then skip
        // instead of waiting for the script again.
        if (!tried) {
            tried = true;
            FILE* out = popen(LILYHOP_POSTGRES_CLUSTER " start", "r");
            char line[512];
            if (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) {
                // The script's first line is the cluster's folder and its second the URL. fgets
                // keeps the line end, which the - 1 drops. folder is stored before the URL is
                // read, so a start that printed just the folder is still stopped in TearDown.
                folder = std::string(line, std::strlen(line) - 1);
                if (std::fgets(line, sizeof line, out) != nullptr) {
                    started = std::string(line, std::strlen(line) - 1);
                }
            }
            if (out != nullptr) {
                pclose(out);
            }
        }
        return started;
    }

    // Runs once, after the last test. folder is empty when no test asked for the cluster or the
    // start printed nothing, and then there is nothing to stop.
    void TearDown() override {
        if (!folder.empty()) {
            std::system((std::string(LILYHOP_POSTGRES_CLUSTER " stop ") + folder).c_str());
        }
    }

    // A new, empty database on the cluster, so that each test starts from nothing.
    static std::optional<std::string> freshDatabase() {
        // url() starts the cluster on first use, so asking for a database is all a test does to
        // get one. An empty result means either no cluster or a failed CREATE DATABASE, and
        // callers treat both as a reason to skip.
        const std::optional<std::string> cluster = url();
        if (!cluster) {
            return std::nullopt;
        }
        // The counter only goes up, also when the creation below fails, so a name is not handed
        // out twice in one run: board1, board2 and so on.
        const std::string name = "board" + std::to_string(++databases);
        const std::string command = "psql -q '" + *cluster + "' -c 'CREATE DATABASE " + name + "'";
        if (std::system(command.c_str()) != 0) {
            return std::nullopt;
        }
        // Keeps the URL up to and including its last slash and puts the new name after it: a URL
        // ending in /postgres becomes one ending in /board1. This needs a cluster URL whose last
        // slash stands before the database name.
        return cluster->substr(0, cluster->rfind('/') + 1) + name;
    }

    // Stops the cluster's server, or starts it again, as an operator's restart does.
    static void halt() { clusterCommand("halt"); }
    static void resume() { clusterCommand("resume"); }

  private:
    // Needs a folder, so a test must have obtained a database before it halts or resumes the
    // cluster. ASSERT_EQ returns from this helper alone: a failed command is recorded, and the
    // calling test goes on.
    static void clusterCommand(const std::string& what) {
        const std::string command = LILYHOP_POSTGRES_CLUSTER " " + what + " " + folder;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Static, because tests reach the cluster through the class while googletest holds the
    // registered instance. TearDown, run on that instance, reads the folder that url() stored
    // here.
    static inline bool tried = false;
    static inline std::string folder;
    static inline std::optional<std::string> started;
    static inline int databases = 0;
};

// googletest takes ownership of the environment and deletes it. The registration happens during
// static initialisation, before the tests run, and starts nothing by itself, since SetUp is not
// overridden.
const auto* const cluster = ::testing::AddGlobalTestEnvironment(new PostgresCluster);

enum class Engine { Sqlite, Postgres };

// Becomes the last part of a test's full name, as in
// Engines/BoardTest.ManyClientsSubmitAtOnce/SQLite. googletest takes letters, digits and
// underscores here, and two engines must not share a name.
std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

// --- The server as a program --------------------------------------------------------------

constexpr long long startOfTime = 1'800'000'000'000; // a Friday, 2027-01-15 08:00 UTC

// What a test looks at in an HTTP answer. A status of 0 means that no answer came, for instance
// because the server was killed while the request was under way; as no HTTP status is 0, it cannot
// pass for an expected one.
struct Answer {
    int status = 0;
    json body;
    std::string retryAfter;
};

Answer answerOf(const httplib::Result& result) {
    if (!result) {
        return {0, json(), ""};
    }
    // With nullptr and false the parser does not throw: a body that is not JSON becomes a
    // discarded value and the test still sees the status. An absent Retry-After header gives an
    // empty string.
    return {result->status, json::parse(result->body, nullptr, false),
            result->get_header_value("Retry-After")};
}

// A game from the title's confirm to its result, the same keys every time: the runner records
// it with the session's seed, naming the session.
std::string recordedGame(const fs::path& folder, const std::string& session, std::uint32_t seed,
                         int tickMs = 17) {
    // The session line ties the recording to one session, and tickMs sets how far the game's clock
    // moves in a step. The step that follows keys 28 confirms the title, so the game proper starts
    // after it.
    std::string script = "print none\nsession " + session + "\nstart\ntick " +
                         std::to_string(tickMs) + "\nkeys 28\nframes 1\n";
    // A fixed seed makes the choice of keys the same in each recording, and the standard fixes
    // mt19937's output on all platforms. The loop runs 370 times with 10 frames each, so 3,700
    // steps: 62.9 seconds of game at 17 ms a step, 55.5 seconds at 15 ms.
    std::mt19937 generator(5);
    for (int step = 0; step < 3700; step += 10) {
        script += generator() % 2 == 0 ? "keys 205\nframes 10\n" : "keys 200,205\nframes 10\n";
    }
    return recordReplay(LILYHOP_HEADLESS, folder, script, seed);
}

// Each test gets a folder, key, clock and empty storage of its own, and talks HTTP to a board
// running as a separate process. The storage options are kept so that a second board, or the hide
// command, can open the same data.
class BoardTest : public ::testing::TestWithParam<Engine> {
  protected:
    // The key and the clock file are in place before a board is started with their paths. The
    // key's mode is narrowed to its owner because the board refuses a key file that others may
    // read or write.
    void SetUp() override {
        writeText(temp.path / "key", "a key for the board's tests only\n");
        fs::permissions(temp.path / "key", fs::perms::owner_read | fs::perms::owner_write);
        setClock(startOfTime);
        if (GetParam() == Engine::Postgres) {
            const std::optional<std::string> database = PostgresCluster::freshDatabase();
            if (!database) {
                // A skip in SetUp also keeps the test's body from running, so the bodies may take
                // storageOptions as filled.
                GTEST_SKIP() << "PostgreSQL is not installed: scripts/setup test installs it";
            }
            storageOptions = {"--database", *database};
        } else {
            storageOptions = {"--data", (temp.path / "data").string()};
        }
    }

    std::vector<std::string> options(std::vector<std::string> more = {}) const {
        std::vector<std::string> all{LILYHOP_BOARD};
        all.insert(all.end(), storageOptions.begin(), storageOptions.end());
        // Port 0 lets the system pick a free port, so several boards can run side by side. The
        // chosen one is read from the started program.
        for (const char* option : {"--listen", "127.0.0.1:0", "--key-file"}) {
            all.emplace_back(option);
        }
        all.push_back((temp.path / "key").string());
        all.emplace_back("--clock-file");
        all.push_back((temp.path / "clock").string());
        // The tests' own sessions come from addresses of their own, through 127.0.0.1.
        if (std::find(more.begin(), more.end(), "--trusted-proxy") == more.end()) {
            all.insert(all.end(), {"--trusted-proxy", "127.0.0.1"});
        }
        // The test's own options come last. A test that passes --listen repeats an option given
        // above, and the IPv6 cases depend on the later one holding. The default proxy is left out
        // when the test names one, so that a board meant to distrust its peer is not given
        // loopback here.
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    std::unique_ptr<Program> startBoard(std::vector<std::string> more = {}) {
        return std::make_unique<Program>(options(std::move(more)), temp.path / "board.log");
    }

    // Writes the time beside the clock file and renames it into place. A rename within one folder
    // replaces the file in one step, so a running board reads the old time or the new one and not
    // an empty or half-written file.
    void setClock(long long ms) {
        writeText(temp.path / "clock.new", std::to_string(ms));
        fs::rename(temp.path / "clock.new", temp.path / "clock");
    }

    static Answer post(int port, const std::string& path, const std::string& body,
                       const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", port);
        // The read timeout must outlast the verification of a whole game, and also the time a
        // board waits for a stopped worker before it answers 503. If the client gave up sooner,
        // the test would see status 0. The client is local to the call, so several threads can
        // post at once.
        client.set_read_timeout(30);
        return answerOf(client.Post(path.c_str(), headers, body, "application/json"));
    }
    static Answer get(int port, const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        return answerOf(client.Get(path.c_str()));
    }

    struct Session {
        std::string token;
        std::uint32_t seed = 0;
    };
    // A session from an address of its own: an address has one open session at a time.
    Session newSession(int port) {
        // The counter fills the third group of the address, which lies within its first 64 bits.
        // The board counts IPv6 clients by that half, so a counter in the last group would make
        // all of these one client. sessionsAsked has no lock: tests make their sessions before
        // they start threads.
        char address[40];
        std::snprintf(address, sizeof address, "2001:db8:%x::1", ++sessionsAsked);
        return sessionFrom(port, address);
    }
    static Session sessionFrom(int port, const std::string& address) {
        const Answer made = post(port, "/api/v1/sessions", "", {{"X-Forwarded-For", address}});
        EXPECT_EQ(made.status, 201) << made.body;
        // An answer without these fields, such as an error object, gives an empty token and seed
        // 0. The EXPECT above has then already recorded the failure, and the caller goes on with a
        // session the board will not take.
        return {made.body.value("session", ""), made.body.value("seed", 0U)};
    }
    static Answer submit(int port, const Session& session, const std::string& name,
                         const std::string& replay) {
        return post(port, "/api/v1/scores",
                    json{{"session", session.token}, {"name", name}, {"replay", replay}}.dump());
    }

    archive_test::TempDir temp;
    std::vector<std::string> storageOptions;
    int sessionsAsked = 0;
};

// --- What the board takes and what it refuses ---------------------------------------------

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Changes the first occurrence only and returns the text as it was when there is none. An edit
    // that no longer matches therefore submits the honest game, and the case fails because it gets
    // 201 instead of its refusal.
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A replay edited the way a cheat would, given the checks of the state the runner's own play
// of it ends in, so that only the board's rules can refuse it.
std::string checkedAsPlayed(const fs::path& folder, const std::string& replay, std::uint32_t seed) {
    // Works in three steps: copy the replay without its checks and random values, let the runner
    // play it from the same seed with its states printed, then turn the last printed state into
    // new expect lines at the script's end.
    std::string script;
    std::istringstream lines(replay);
    for (std::string line; std::getline(lines, line);) {
        // The random values come from the seed, where the runner draws them too.
        if (!line.starts_with("expect ") && !line.starts_with("random ")) {
            script += (line == "print none" ? "print state" : line) + "\n";
        }
    }
    writeText(folder / "edited", script);
    // The seed must be the session's, because the random lines were left out and the runner now
    // draws those values itself. Another seed would play another game and write checks that do not
    // belong to this session.
    const std::string command = std::string(LILYHOP_HEADLESS) + " --seed " + std::to_string(seed) +
                                " < '" + (folder / "edited").string() + "' > '" +
                                (folder / "states").string() + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the runner did not play the edited replay");
    }
    const std::string states = textOf(folder / "states");
    // The output ends in a newline, so the search starts before it and finds the end of the last
    // line but one. For "a\nbc\n", 5 characters, it starts at 3 and finds 1, and the part taken
    // below is 2 characters from 2: "bc". With a single line rfind gives npos, and the unsigned
    // sums wrap to take that line from 0.
    const std::size_t last = states.rfind('\n', states.size() - 2);
    for (const auto& [key, value] :
         replay::membersOf(states.substr(last + 1, states.size() - last - 2))) {
        // The play member is itself an object, so its fields are written with a prefix, as in
        // expect play.score, which is the form that scoreOf looks for. The other members become
        // plain expect lines, except frame, which gets no check.
        if (key == "play") {
            for (const auto& [field, fieldValue] : replay::membersOf(value)) {
                script += "expect play." + field + " " + fieldValue + "\n";
            }
        } else if (key != "frame") {
            script += "expect " + key + " " + value + "\n";
        }
    }
    // Printing was on just for the run above. The script goes back to print none, as the recorded
    // games have it, so that it differs from the input in the edit and its checks alone.
    return replaced(script, "print state", "print none");
}

// The number of the line that holds text.
int lineOf(const std::string& replay, const std::string& text) {
    // Lines count from 1: the result is one more than the number of line ends before the text. A
    // text that begins with a newline is found at the end of the line before it, so its callers
    // add 1. The text must occur in the replay.
    const std::size_t at = replay.find(text);
    return 1 + static_cast<int>(
                   std::count(replay.begin(), replay.begin() + static_cast<long>(at), '\n'));
}

// The score the runner's play of the game ended with, as its check writes it.
int scoreOf(const std::string& replay) {
    const std::size_t at = replay.find("expect play.score ");
    // 18 is the length of "expect play.score ", so reading starts at the number's first digit, and
    // atoi stops at the line's end.
    return std::atoi(replay.c_str() + at + 18);
}

// The result begins with the newline before the line and leaves out the one after it. Passed to
// replaced, it matches at the start of a line, and swapping two of them leaves the number of lines
// as it was.
std::string sessionLine(const std::string& replay) {
    const std::size_t at = replay.find("\nsession ");
    return replay.substr(at, replay.find('\n', at + 1) - at);
}

// The first value of the first random line, changed to another the game could draw.
std::string firstRandomChanged(const std::string& replay) {
    // 8 is the length of "\nrandom ", so at is the value's first digit. A 0 becomes 1 and any
    // other digit 0: 57 turns into 07, 0 into 1. The value changes in each case while the text
    // keeps its length and line numbers.
    const std::size_t at = replay.find("\nrandom ") + 8;
    std::string edited = replay;
    edited[at] = edited[at] == '0' ? '1' : '0';
    return edited;
}

// One submission and the answer it must get. message is a part of the expected error text and
// stays empty for a game that is taken, where it is not read.
struct Submission {
    const char* what;
    int status;
    std::string message; // in the answer's error
    // What is submitted, from an honest game of this session, the other's, and the session.
    std::function<std::string(const std::string& honest, const std::string& others)> replay;
    std::string name = "Kaeru";
    // The recorded game takes about 63 seconds, so 100 seconds after the session was made is late
    // enough for it to have been played. A case that tests the time rule sets a smaller value.
    long long submittedAfterMs = 100'000;
};

TEST_P(BoardTest, AReplayIsVerifiedBeforeItsScoreCountsAndRefusedWhereItDisagrees) {
    // 0 switches the limit on sessions a minute off. The loop asks for two sessions per case while
    // the clock keeps returning to the same minute.
    const auto board = startBoard({"--sessions-per-minute", "0"});
    const auto same = [](const std::string& honest, const std::string&) { return honest; };
    const Submission cases[] = {
        {"an honest game", 201, "", same},
        {"its score edited", 422, "play.score",
         [](const std::string& honest, const std::string&) {
             // The newline belongs to the match, so the whole number is replaced: a score of 1250
             // becomes 125000. The game's steps stay honest, and the board must find the
             // difference by playing them.
             const std::string score = "expect play.score " + std::to_string(scoreOf(honest));
             return replaced(honest, score + "\n", score + "00\n");
         }},
        {"one expect edited", 422, "play.elapsedMs",
         [](const std::string& honest, const std::string&) {
             // Puts a 1 in front of the number, so 62900 would read 162900.
             return replaced(honest, "expect play.elapsedMs ", "expect play.elapsedMs 1");
         }},
        {"one random value edited", 422, "where the session's seed gives",
         [](const std::string& honest, const std::string&) { return firstRandomChanged(honest); }},
        {"another session's game", 422, "does not name this session",
         [](const std::string&, const std::string& others) { return others; }},
        {"another session's game, named as this one", 422, "where the session's seed gives",
         [](const std::string& honest, const std::string& others) {
             // The replay now names the right session, which gets it past the check of the case
             // above. Its random values still come from the other session's seed, and there it
             // must be refused.
             return replaced(others, sessionLine(others), sessionLine(honest));
         }},
        {"an unknown replay version", 422, "format 2",
         [](const std::string& honest, const std::string&) {
             return replaced(honest, "format 1", "format 2");
         }},
        {"a river of the player's choosing", 422, "starts from the river",
         [](const std::string& honest, const std::string&) {
             return replaced(honest, "riverPhase 0", "riverPhase 3");
         }},
        {"a clock that runs backwards", 422, "the clock runs backwards by 17 ms",
         [](const std::string& honest, const std::string&) {
             return replaced(honest, "\nframes ", "\nticks 17,-17\nframes ");
         }},
        {"a second game", 422, "a board's replay plays one game",
         [](const std::string& honest, const std::string&) {
             return replaced(honest, "\nexpect ", "\nplay\nexpect ");
         }},
        {"the program's start-up", 422, "a board's game has no start",
         [](const std::string& honest, const std::string&) {
             return replaced(honest, "\nplay\n", "\nstart\nplay\n");
         }},
        {"cut short", 422, "does not end with the checks",
         [](const std::string& honest, const std::string&) {
             return honest.substr(0, honest.find("expect "));
         }},
        {"over 64 KiB", 413, "64 KiB",
         [](const std::string& honest, const std::string&) {
             std::string padded = honest;
             // 700 comment lines of 103 bytes are 72,100 bytes, over the limit of 65,536 whatever
             // the game's own length. Comments do not change how a replay plays, so its size is
             // the one thing wrong with it.
             for (int i = 0; i < 700; ++i) {
                 padded += "# " + std::string(100, 'x') + "\n";
             }
             return padded;
         }},
        {"a line of 1 MiB", 413, "too large",
         [](const std::string& honest, const std::string&) {
             // The expected text differs from that of the case above: a body of a megabyte meets
             // another limit than a replay slightly over 64 KiB, though both are answered 413.
             return std::string(1 << 20, 'x') + "\n" + honest;
         }},
        {"sooner than its game could be played", 422, "submitted 1000 ms after", same, "Kaeru",
         1000},
        {"a name with a control character", 400, "control", same, "Kae\x07ru"},
        {"a name of 17 characters", 400, "longer than 16", same, "kaerukaerukaeruka"},
        {"a name with a right-to-left mark", 400, "format", same, "Kaeru\u200f"},
        {"a name not in NFC", 400, "NFC", same, "Kae\u0301ru"},
        {"a name that looks like another", 400, "invisible", same, "Tester\u3164"},
        {"a name with quotes and SQL", 201, "", same, "'; DROP TABLE--\""},
        {"a name of 16 characters beyond ASCII", 201, "", same, "かえるかえるかえるかえるかえるか"},
    };
    for (const Submission& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock goes back for each case, so that both sessions are made at startOfTime and
        // submittedAfterMs is the exact age of the session when its game arrives.
        setClock(startOfTime);
        const Session session = newSession(board->port);
        const Session other = newSession(board->port);
        const std::string honest = recordedGame(temp.path, session.token, session.seed);
        const std::string others = recordedGame(temp.path, other.token, other.seed);
        setClock(startOfTime + c.submittedAfterMs);
        const Answer answer = submit(board->port, session, c.name, c.replay(honest, others));
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // What is read back is compared with honest, so a case that expects 201 must submit the
        // honest game unchanged. The rank read afterwards equals the one in the answer because
        // nothing else is submitted in between.
        if (c.status == 201) {
            EXPECT_EQ(answer.body["name"], c.name);
            EXPECT_EQ(answer.body["score"], scoreOf(honest));
            const Answer read = get(board->port, "/api/v1/scores/" + answer.body["id"].dump());
            EXPECT_EQ(read.body["name"], c.name);
            EXPECT_EQ(read.body["ranks"]["all"], answer.body["ranks"]["all"]);
            httplib::Client client("127.0.0.1", board->port);
            const auto replay = client.Get(answer.body["replay"].get<std::string>().c_str());
            ASSERT_TRUE(replay);
            EXPECT_EQ(replay->body, honest);
        } else {
            EXPECT_THAT(answer.body.value("error", ""), HasSubstr(c.message));
        }
    }
}

// Under the board's rules the game is the one play starts, from the replay's first step to
// the one that shows its result: steps before play (the title's confirm, a river moved on, a
// clock no rule looks at) or after the result (on to another game) are refused.
TEST_P(BoardTest, AReplayPlaysOneGameFromPlayToItsResult) {
    const auto board = startBoard({"--sessions-per-minute", "0"});
    // Rewrites an honest game so that it starts on the title: play becomes a single step, in which
    // the confirm key is down, the first tick line gets another length, and with steps above 0
    // that many more are run before the first check.
    const auto fromTheTitle = [](const std::string& honest, int tickMs, int steps) {
        std::string edited = replaced(honest, "\nplay\n", "\nframes 1\n");
        edited = replaced(edited, "\ntick 17\n", "\ntick " + std::to_string(tickMs) + "\n");
        return steps == 0 ? edited
                          : replaced(edited, "\nexpect ",
                                     "\nframes " + std::to_string(steps) + "\nexpect ");
    };
    const struct {
        const char* what;
        std::string message;
        std::function<std::string(const std::string& honest)> edit;
    } cases[] = {
        {"the title's confirm run as a step", "begins with play",
         [&](const std::string& honest) { return fromTheTitle(honest, 17, 0); }},
        {"a clock of 1 ms a step", "begins with play",
         [&](const std::string& honest) { return fromTheTitle(honest, 1, 0); }},
        {"3,999 steps of 15 ms", "begins with play",
         [&](const std::string& honest) { return fromTheTitle(honest, 15, 400); }},
        {"steps on the title before play", "begins with play",
         [](const std::string& honest) {
             return replaced(honest, "\nprint none\n", "\nprint none\nkeys 0\nframes 600\n");
         }},
        {"steps on the result screen", "no step after it",
         [](const std::string& honest) {
             return replaced(honest, "\nexpect ", "\nkeys 0\nframes 100\nexpect ");
         }},
        {"a second game from the result screen", "no step after it",
         [](const std::string& honest) {
             return replaced(honest, "\nexpect ",
                             "\nkeys 0\nframes 30\nkeys 28\nframes 1\nkeys 0\nframes 30\n"
                             "keys 28\nframes 1\nkeys 0\nframes 2000\nexpect ");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setClock(startOfTime);
        const Session session = newSession(board->port);
        const std::string honest = recordedGame(temp.path, session.token, session.seed);
        // The edit changes what the game ends in, so the old checks would fail first and hide the
        // rule under test. With checks made from the edited game, the refusal has to come from the
        // rule that the message names.
        const std::string edited = checkedAsPlayed(temp.path, c.edit(honest), session.seed);
        setClock(startOfTime + 100'000);
        const Answer answer = submit(board->port, session, "Kaeru", edited);
        EXPECT_EQ(answer.status, 422) << answer.body;
        EXPECT_THAT(answer.body.value("error", ""), HasSubstr(c.message));
        EXPECT_THAT(answer.body.value("error", ""), HasSubstr("line "));
    }
}

// What the board keeps is the replay it verified, byte for byte: a control character (a NUL
// above all, which a C string ends at) is refused before verification, leaving the session
// for the game as it should be.
TEST_P(BoardTest, AReplayIsKeptByteForByteAndOneWithAControlCharacterIsRefusedUnplayed) {
    const auto board = startBoard();
    const Session session = newSession(board->port);
    const std::string honest = recordedGame(temp.path, session.token, session.seed);
    std::string comment = "# ";
    // All printable ASCII from the space to the tilde. 0x7F is left out because it counts as a
    // control character and is one of those refused below.
    for (char c = 0x20; c < 0x7F; ++c) {
        comment += c;
    }
    comment += " かえる Zoë ß 🐸 \u00a0\u2028\n";
    const std::size_t second = honest.find('\n') + 1;
    const std::string submitted = honest.substr(0, second) + comment + honest.substr(second);
    setClock(startOfTime + 100'000);
    // All of these use the one session that the accepted submission needs afterwards, so a refusal
    // that used it up would show there as 409. The NUL is built by count, since a string made from
    // a literal would end before it. U+0085 is two bytes in UTF-8, so the check has to work on
    // characters and not on bytes.
    for (const std::string& control :
         {std::string(1, '\0'), std::string("\x01"), std::string("\t"), std::string("\r"),
          std::string("\x1b"), std::string("\x7f"), std::string("\u0085")}) {
        SCOPED_TRACE(json(control).dump());
        const Answer refused =
            submit(board->port, session, "Kaeru", replaced(submitted, "かえる", "か" + control));
        EXPECT_EQ(refused.status, 400) << refused.body;
        EXPECT_THAT(refused.body.value("error", ""), HasSubstr("control character at line 2"));
    }
    const Answer taken = submit(board->port, session, "Kaeru", submitted);
    ASSERT_EQ(taken.status, 201) << taken.body;
    httplib::Client client("127.0.0.1", board->port);
    const auto replay = client.Get(taken.body["replay"].get<std::string>().c_str());
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->body, submitted);
}

// JSON that parses but is no submission, or is no JSON the board can hold, is the client's
// mistake: 400 with a reason, and a log line of its usual size.
TEST_P(BoardTest, AnyJsonTheBoardCannotTakeIs400AndItsLogLineStaysShort) {
    const auto board = startBoard();
    const std::string strings = R"("session": "1.x", "name": "Kaeru", "replay": "format 1")";
    // Numbers beyond a double's range are the parser's out-of-range errors. 18446744073709551616
    // is one past the largest 64-bit integer and still fits a double, so it parses and fails
    // later, for not being a string. The nesting cases go from a short run of arrays beside valid
    // fields to 100,000 brackets, which must not use up the parser's stack.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"session": 1e400})", "out of range"},
        {R"({"session": -1e400, "name": "Kaeru", "replay": "format 1"})", "out of range"},
        {"{" + strings + R"(, "more": 1e999})", "out of range"},
        {R"({"session": 1)" + std::string(200'000, '0') + "}", "out of range"},
        {R"({"session": 18446744073709551616, "name": "Kaeru", "replay": "format 1"})",
         "as strings"},
        {R"({"session": "1.x", "name": ["Kaeru"], "replay": "format 1"})", "as strings"},
        {R"({"session": "1.x", "name": "Kaeru", "replay": {"format": 1}})", "as strings"},
        {R"({"session": "1.x", "name": "Kaeru"})", "as strings"},
        {R"("just a string")", "as strings"},
        {std::string(100'000, '[') + std::string(100'000, ']'), "nests deeper"},
        {"{" + strings + R"(, "more": [[[[[[[[[[1]]]]]]]]]]})", "nests deeper"},
    };
    for (const auto& [body, message] : cases) {
        // Some bodies are 200,000 characters long; their first 80 are enough to tell the cases
        // apart in a failure.
        SCOPED_TRACE(body.substr(0, 80));
        const Answer answer = post(board->port, "/api/v1/scores", body);
        EXPECT_EQ(answer.status, 400) << answer.body;
        EXPECT_THAT(answer.body.value("error", ""), HasSubstr(message));
    }
    // Asked after the deeply nested body, so it also shows that the server process is still
    // running.
    EXPECT_EQ(get(board->port, "/api/v1/health").status, 200);
    const std::string log = textOf(temp.path / "board.log");
    std::size_t longest = 0;
    for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
        // A last line without a line end is measured too: find then gives npos, and min turns that
        // into the log's size.
        end = std::min(log.find('\n', at), log.size());
        longest = std::max(longest, end - at);
    }
    // The largest bodies above are 200,000 bytes, so a line that repeated a body, or the parser's
    // message with the number in it, would be far over this.
    EXPECT_LT(longest, 500U);
}

// Every answer tells the browser what it is and what it may do; the page's folder is served
// and nothing a link in it leads to outside; a path with a control character is no path.
TEST_P(BoardTest, AnswersCarryTheirPoliciesAndThePageFolderServesOnlyWhatIsInIt) {
    fs::create_directories(temp.path / "page");
    fs::create_directories(temp.path / "outside");
    writeText(temp.path / "page" / "lilyhop.html", "<!DOCTYPE html><title>Lilyhop</title>");
    writeText(temp.path / "page" / "board.js", "// the page's board");
    writeText(temp.path / "outside" / "key", "not for the web");
    // Two links lead out of the page's folder, one to a folder and one to a file. The third,
    // index.html, has a relative target that stays inside and must be served for /game/. The board
    // thus has to judge where a path ends up and not whether a link is on the way.
    fs::create_directory_symlink(temp.path / "outside", temp.path / "page" / "linked");
    fs::create_symlink(temp.path / "outside" / "key", temp.path / "page" / "key.txt");
    fs::create_symlink("lilyhop.html", temp.path / "page" / "index.html");
    const auto board = startBoard({"--page", (temp.path / "page").string()});
    httplib::Client client("127.0.0.1", board->port);
    const std::pair<const char*, int> paths[] = {
        {"/game/lilyhop.html", 200},
        {"/game/", 200}, // a link inside the folder to a file inside it
        {"/game/linked/key", 404},
        {"/game/key.txt", 404},
        {"/game/board.js%00.html", 400},
        {"/game/board.js%0a", 400},
        {"/game/board.js%7f", 400},
        {"/api/v1/scores/1%00", 400},
    };
    for (const auto& [path, status] : paths) {
        SCOPED_TRACE(path);
        const auto answer = client.Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        // Looks at the body as well as the status, so that an error answer carrying the outside
        // file's text would fail too.
        EXPECT_THAT(answer->body, ::testing::Not(HasSubstr("not for the web")));
    }
    const std::pair<const char*, const char*> policies[] = {
        {"/", "default-src 'none'; style-src 'unsafe-inline';"},
        {"/game/lilyhop.html", "script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval';"},
        {"/api/v1/health", "default-src 'none';"},
        {"/api/v1/boards/all", "default-src 'none';"},
        {"/api/v1/scores/999/replay", "default-src 'none';"},
    };
    for (const auto& [path, policy] : policies) {
        SCOPED_TRACE(path);
        const auto answer = client.Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "no-referrer");
        // Exactly one header: a browser applies all the policies it receives together, so a second
        // one would narrow what the first allows. The list includes a replay that does not exist,
        // so error answers are held to the same headers.
        EXPECT_EQ(answer->get_header_value_count("Content-Security-Policy"), 1U);
        EXPECT_THAT(answer->get_header_value("Content-Security-Policy"), HasSubstr(policy));
        EXPECT_THAT(answer->get_header_value("Content-Security-Policy"),
                    HasSubstr("frame-ancestors 'none'"));
    }
}

TEST_P(BoardTest, TheRefusalNamesTheFirstLineThatDisagrees) {
    const auto board = startBoard();
    const Session session = newSession(board->port);
    const std::string honest = recordedGame(temp.path, session.token, session.seed);
    setClock(startOfTime + 100'000);
    const Answer answer = submit(board->port, session, "Kaeru", firstRandomChanged(honest));
    EXPECT_EQ(answer.status, 422);
    // The edit changes one digit in place, so the honest replay's line numbers hold for the
    // submitted one as well. The search text begins with a newline and finds the end of the line
    // before, hence the + 1.
    EXPECT_THAT(answer.body.value("error", ""),
                HasSubstr("at line " + std::to_string(lineOf(honest, "\nrandom ") + 1) + ": "));
}

TEST_P(BoardTest, ASessionIsUsedOnceAndExpiresAfterADayAndAFastClockIsRefused) {
    const auto board = startBoard();
    Session session = newSession(board->port);
    std::string honest = recordedGame(temp.path, session.token, session.seed);
    setClock(startOfTime + 100'000);
    // A refused submission uses the session up too.
    EXPECT_EQ(submit(board->port, session, "Kaeru", firstRandomChanged(honest)).status, 422);
    // The game is now the honest one and would be taken on a fresh session. 409 shows that the
    // session was already used up by the refused submission.
    const Answer again = submit(board->port, session, "Kaeru", honest);
    EXPECT_EQ(again.status, 409) << again.body;

    // The clock goes back so that the new session's age starts from startOfTime. One millisecond
    // past its life is then the first moment at which it must have expired.
    setClock(startOfTime);
    session = newSession(board->port);
    honest = recordedGame(temp.path, session.token, session.seed);
    setClock(startOfTime + SessionLifeMs + 1);
    const Answer late = submit(board->port, session, "Kaeru", honest);
    EXPECT_EQ(late.status, 410) << late.body;

    // 15 ms a step on the game's own clock: 67 steps a second.
    setClock(startOfTime);
    session = newSession(board->port);
    // 3,700 steps at 60 a second take 61.7 seconds, but at 15 ms they take 55.5. Submitting 100
    // seconds after the session leaves enough real time, so the refusal has to come from the
    // game's own clock.
    const std::string fast = recordedGame(temp.path, session.token, session.seed, 15);
    setClock(startOfTime + 100'000);
    const Answer tooFast = submit(board->port, session, "Kaeru", fast);
    EXPECT_EQ(tooFast.status, 422);
    EXPECT_THAT(tooFast.body.value("error", ""), HasSubstr("sooner than 60 steps a second"));

    session = newSession(board->port);
    Session forged = session;
    // Changes the last character of the token, which belongs to its signature. The rest still
    // names a valid session, so 400 instead of 409 or 422 shows that the signature is checked
    // before the session or the replay.
    forged.token.back() = forged.token.back() == '0' ? '1' : '0';
    EXPECT_EQ(submit(board->port, forged, "Kaeru", honest).status, 400);
    EXPECT_EQ(post(board->port, "/api/v1/scores", "{\"session\": ").status, 400);
    EXPECT_EQ(post(board->port, "/api/v1/scores", "[1, 2]").status, 400);
    httplib::Client client("127.0.0.1", board->port);
    // A long body of the wrong type must get the board's own 400, which says what type it takes,
    // and not an answer of the HTTP library about forms.
    const Answer form = answerOf(client.Post("/api/v1/scores", std::string(20'000, 'x'),
                                             "application/x-www-form-urlencoded"));
    EXPECT_EQ(form.status, 400);
    EXPECT_THAT(form.body.value("error", ""), HasSubstr("application/json"));
}

TEST_P(BoardTest, SessionsPastTheRateOfAnAddressAreRefusedAndOnlyATrustedProxyNamesOne) {
    const auto board = startBoard({"--sessions-per-minute", "2", "--trusted-proxy", "127.0.0.1"});
    const auto from = [&](const std::string& address) {
        return post(board->port, "/api/v1/sessions", "", {{"X-Forwarded-For", address}}).status;
    };
    // Both of the first requests count for the same address: where the header lists several, the
    // last one counts, which the proxy added. Asking again while a session is open is counted too,
    // so the third request is refused. Another address is not affected, and the next minute starts
    // a new count.
    EXPECT_EQ(from("203.0.113.1"), 201);
    EXPECT_EQ(from("198.51.100.7, 203.0.113.1"), 201);
    EXPECT_EQ(from("203.0.113.1"), 429);
    EXPECT_EQ(from("203.0.113.2"), 201);
    setClock(startOfTime + 60'000);
    EXPECT_EQ(from("203.0.113.1"), 201);

    // From a peer that is no trusted proxy, the header names nobody: the peer is counted.
    const auto untrusted =
        startBoard({"--sessions-per-minute", "2", "--trusted-proxy", "192.0.2.1"});
    const auto direct = [&](const std::string& address) {
        return post(untrusted->port, "/api/v1/sessions", "", {{"X-Forwarded-For", address}}).status;
    };
    // Three different addresses in the header and still a 429 at the third: all three requests are
    // counted for the one peer they really come from. The first board runs on the same storage,
    // but it counted its requests under the forwarded addresses.
    EXPECT_EQ(direct("203.0.113.3"), 201);
    EXPECT_EQ(direct("203.0.113.4"), 201);
    EXPECT_EQ(direct("203.0.113.5"), 429);
}

// The rate counts each client however it arrives: behind a proxy that appends its own line
// of X-Forwarded-For to the client's, behind a listener on both families whose IPv4 peers are
// IPv4-mapped, and from an IPv6 network, counted by its /64.
TEST_P(BoardTest, TheRateCountsEachClientHoweverItArrives) {
    struct Request {
        std::vector<std::string> forwarded; // a line of X-Forwarded-For each
        int status = 0;
    };
    struct Case {
        const char* what;
        std::string listen;
        std::string proxy;
        std::vector<Request> requests;
    };
    const std::string seenByProxy = "198.51.100.9"; // the line the proxy appends
    // In the first case the last header line counts, so the three requests share the proxy's
    // address and the third is refused. In the second the IPv4 peer appears in its IPv6-mapped
    // form and must still match the plain proxy address. In the third two addresses with the same
    // first 64 bits share a count whatever their case, and so do a mapped IPv4 address and the
    // plain one.
    const std::vector<Case> cases = {
        {"the client's own first line is not read",
         "127.0.0.1:0",
         "127.0.0.1",
         {{{"203.0.113.1", seenByProxy}, 201},
          {{"203.0.113.2", seenByProxy}, 201},
          {{"203.0.113.3", seenByProxy}, 429},
          {{"198.51.100.10"}, 201}}},
        {"a peer on both families is the trusted proxy",
         "[::]:0",
         "127.0.0.1",
         {{{"203.0.113.1"}, 201},
          {{"203.0.113.2"}, 201},
          {{"203.0.113.3"}, 201},
          {{"203.0.113.1"}, 201},
          {{"203.0.113.1"}, 429}}},
        {"IPv6 by its /64, a mapped IPv4 as itself",
         "127.0.0.1:0",
         "::ffff:127.0.0.1",
         {{{"2001:db8:1:2::1"}, 201},
          {{"2001:DB8:1:2:ffff:ffff:ffff:ffff"}, 201},
          {{"2001:db8:1:2::abcd"}, 429},
          {{"2001:db8:1:3::1"}, 201},
          {{"::ffff:203.0.113.7"}, 201},
          {{"203.0.113.7"}, 201},
          {{"::ffff:203.0.113.7"}, 429}}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& each = cases[index];
        SCOPED_TRACE(each.what);
        // The boards of this loop share the test's storage, so counts made in the same minute
        // would carry over from one case to the next.
        setClock(startOfTime + 60'000 * static_cast<long long>(index)); // a minute of its own
        const auto board = startBoard(
            {"--listen", each.listen, "--trusted-proxy", each.proxy, "--sessions-per-minute", "2"});
        for (const Request& request : each.requests) {
            // Headers is a multimap, so each emplace adds another header of the same name instead
            // of replacing the one before.
            httplib::Headers headers;
            for (const std::string& line : request.forwarded) {
                headers.emplace("X-Forwarded-For", line);
            }
            EXPECT_EQ(post(board->port, "/api/v1/sessions", "", headers).status, request.status)
                << ::testing::PrintToString(request.forwarded);
        }
    }

    const auto onIpv6 = startBoard({"--listen", "[::1]:0"});
    EXPECT_THAT(onIpv6->firstLine, HasSubstr("listening on http://[::1]:"));
    EXPECT_GT(onIpv6->port, 0);
}

// An address has one open session: asking again answers it until its game is sent or it has
// too little of its life left, so a seed is not chosen among many by asking. IPv6 addresses
// of one /64 are one address.
TEST_P(BoardTest, AnAddressHasOneOpenSessionUntilItIsUsed) {
    const auto board = startBoard({"--sessions-per-minute", "0"});
    const Session first = sessionFrom(board->port, "203.0.113.1");
    const Session again = sessionFrom(board->port, "203.0.113.1");
    EXPECT_EQ(again.token, first.token);
    EXPECT_EQ(again.seed, first.seed);
    EXPECT_NE(sessionFrom(board->port, "203.0.113.2").token, first.token);
    // The IPv6-mapped form of the first address is the same client as its plain form, so the open
    // session is found under either.
    EXPECT_EQ(sessionFrom(board->port, "::ffff:203.0.113.1").token, first.token);

    const Session inOneNet = sessionFrom(board->port, "2001:db8:1:2::1");
    EXPECT_EQ(sessionFrom(board->port, "2001:db8:1:2:ffff:1:2:3").token, inOneNet.token);
    EXPECT_NE(sessionFrom(board->port, "2001:db8:1:3::1").token, inOneNet.token);

    // Once its game is sent, the next is another.
    setClock(startOfTime + 100'000);
    const std::string honest = recordedGame(temp.path, first.token, first.seed);
    EXPECT_EQ(submit(board->port, first, "Kaeru", honest).status, 201);
    // The first session is used, so the address gets another one, made at the clock's present
    // time, 100 seconds after startOfTime. The times below are counted from there.
    const Session next = sessionFrom(board->port, "203.0.113.1");
    EXPECT_NE(next.token, first.token);
    EXPECT_EQ(sessionFrom(board->port, "203.0.113.1").token, next.token);

    // Given again while a game fits in what is left of its life, then replaced.
    setClock(startOfTime + 100'000 + SessionLifeMs / 2);
    EXPECT_EQ(sessionFrom(board->port, "203.0.113.1").token, next.token);
    // Leaves 60 seconds of the session's life, less than the 63 or so that a recorded game takes.
    // Half of its life, as above, is plenty, and there the same token came back.
    setClock(startOfTime + 100'000 + SessionLifeMs - 60'000);
    EXPECT_NE(sessionFrom(board->port, "203.0.113.1").token, next.token);
}

// Many clients submit at once, through two verifying workers: every game is verified as its
// own and recorded once.
TEST_P(BoardTest, ManyClientsSubmitAtOnce) {
    const auto board = startBoard({"--workers", "2", "--sessions-per-minute", "0"});
    constexpr int clients = 12;
    std::vector<Session> sessions;
    std::vector<std::string> replays;
    for (int i = 0; i < clients; ++i) {
        // Sessions and recordings are made one after another on this thread, because both the
        // address counter and the recording folder are shared. Only the submissions run at once.
        sessions.push_back(newSession(board->port));
        replays.push_back(recordedGame(temp.path, sessions.back().token, sessions.back().seed));
    }
    setClock(startOfTime + 100'000);
    // Sized before the threads start: each writes its own element and the vector does not grow, so
    // no lock is needed.
    std::vector<Answer> answers(clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // i is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, since they are joined in this function.
        threads.emplace_back([&, i] {
            answers[static_cast<std::size_t>(i)] =
                submit(board->port, sessions[static_cast<std::size_t>(i)],
                       "client" + std::to_string(i), replays[static_cast<std::size_t>(i)]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<long long> ids;
    for (const Answer& answer : answers) {
        ASSERT_EQ(answer.status, 201) << answer.body;
        ids.insert(answer.body["id"].get<long long>());
    }
    // A set keeps an id once, so its size shows that no two clients were given the same entry. The
    // board's own list must then hold as many entries.
    EXPECT_EQ(ids.size(), std::size_t{clients});
    const Answer all = get(board->port, "/api/v1/boards/all?limit=100");
    EXPECT_EQ(all.body["entries"].size(), std::size_t{clients});
}

// A server killed with SIGKILL during a burst: every score it acknowledged is there after a
// restart, and none twice. SIGTERM stops it as it should be stopped.
TEST_P(BoardTest, EveryAcknowledgedScoreOutlivesASigkill) {
    auto board = startBoard({"--workers", "2", "--sessions-per-minute", "0"});
    constexpr int games = 16;
    std::vector<Session> sessions;
    std::vector<std::string> replays;
    for (int i = 0; i < games; ++i) {
        sessions.push_back(newSession(board->port));
        replays.push_back(recordedGame(temp.path, sessions.back().token, sessions.back().seed));
    }
    setClock(startOfTime + 100'000);
    std::mutex lock;
    std::map<long long, std::string> acknowledged; // id, name
    std::atomic<int> next{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    // A copy for the threads, so that they do not read board while this thread kills the server
    // behind it.
    const int port = board->port;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // The atomic counter hands each game to one thread. After the kill the remaining
            // submissions fail to connect, give status 0 and are counted as answered without being
            // acknowledged.
            for (int i; (i = next++) < games;) {
                const std::string name = "burst" + std::to_string(i);
                const Answer answer = submit(port, sessions[static_cast<std::size_t>(i)], name,
                                             replays[static_cast<std::size_t>(i)]);
                if (answer.status == 201) {
                    std::lock_guard held(lock);
                    acknowledged[answer.body["id"].get<long long>()] = name;
                }
                ++answered;
            }
        });
    }
    // Waits for 8 of the 16 answers, so that the kill comes with scores already stored and the
    // other threads in the middle of their submissions.
    while (answered < games / 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    board->kill9();
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Makes sure that the check below has something to look for: if nearly nothing had been
    // acknowledged before the kill, finding all of it again would prove little.
    EXPECT_GE(acknowledged.size(), std::size_t{games / 2 - 4});

    // The new process opens the same storage with the same key and clock, so the sessions made
    // before the kill remain valid. It listens on another port, which is why the calls below use
    // board->port and not the copy.
    board = startBoard();
    const Answer all = get(board->port, "/api/v1/boards/all?limit=100");
    std::map<long long, int> seen;
    std::set<std::string> names;
    for (const json& entry : all.body["entries"]) {
        ++seen[entry["id"].get<long long>()];
        // insert reports false for a name that is already there, which catches a game stored twice
        // under two ids.
        EXPECT_TRUE(names.insert(entry["name"].get<std::string>()).second) << entry;
    }
    for (const auto& [id, name] : acknowledged) {
        // operator[] gives 0 for an id that the board does not list, so a lost score and a doubled
        // one both fail here.
        EXPECT_EQ(seen[id], 1) << name;
        EXPECT_EQ(get(board->port, "/api/v1/scores/" + std::to_string(id)).body["name"], name);
    }
    // Every game not answered 201 is taken when its game sends it again, unless it was stored
    // and only its answer lost: none is lost.
    for (int i = 0; i < games; ++i) {
        const std::string name = "burst" + std::to_string(i);
        if (names.contains(name)) {
            continue;
        }
        const Answer again = submit(board->port, sessions[static_cast<std::size_t>(i)], name,
                                    replays[static_cast<std::size_t>(i)]);
        // Covers games that were never sent before the kill and those cut off during verification.
        // For the latter, 201 shows that the interrupted attempt did not leave the session marked
        // as used.
        EXPECT_EQ(again.status, 201) << name << ": " << again.body;
    }
    EXPECT_EQ(get(board->port, "/api/v1/boards/all?limit=100").body["entries"].size(),
              std::size_t{games});
    EXPECT_EQ(board->stop(), 0);
}

// The board's verifier processes: this program's grandchildren that run as workers.
std::vector<pid_t> verifierWorkers() {
    // The parent is the fourth field of a process's stat file. Applied twice, it leads from a
    // worker over the board to this program, so workers of other boards on the machine are not
    // touched.
    const auto parentOf = [](pid_t pid) {
        std::istringstream stat(textOf("/proc/" + std::to_string(pid) + "/stat"));
        std::string skip;
        pid_t parent = 0;
        // pid (name) state ppid: the name holds no space here.
        stat >> skip >> skip >> skip >> parent;
        return parent;
    };
    std::vector<pid_t> workers;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // The folders in /proc whose names are all digits are processes; the other entries are
        // skipped before stoi sees them.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = std::stoi(name);
        const std::string command = textOf(entry.path() / "cmdline");
        // Arguments in cmdline are each ended by a NUL, so this matches a last argument that is
        // exactly worker and not one that merely ends so. The length 8 is given because the
        // literal itself begins with a NUL.
        if (command.ends_with(std::string("\0worker\0", 8)) &&
            parentOf(parentOf(pid)) == getpid()) {
            workers.push_back(pid);
        }
    }
    return workers;
}

// A fault between a game's arrival and its score's commit: the board answers 503 with
// Retry-After, the session stays usable, and the game sent again is taken.
struct Fault {
    // make returns false when the fault could not be put in place, which ends the test before it
    // draws conclusions from a healthy board. options are added to the board's command line.
    const char* what;
    std::vector<std::string> options;
    // Puts the fault in place before the game is sent; takes it away after.
    std::function<bool(const fs::path& data)> make;
    std::function<void(const fs::path& data)> mend;
};

TEST_P(BoardTest, AGameCaughtInAFaultIsTakenWhenSentAgain) {
    const std::vector<Fault> faults = {
        {"the workers killed",
         {"--workers", "2"},
         [](const fs::path&) {
             // The count must equal the number given to --workers, so that no healthy worker is
             // left to take the game. mend does nothing here: the board has to replace its workers
             // by itself.
             const std::vector<pid_t> workers = verifierWorkers();
             for (const pid_t worker : workers) {
                 kill(worker, SIGKILL);
             }
             return workers.size() == 2;
         },
         [](const fs::path&) {}},
        {"a worker hung",
         {"--workers", "1"},
         [](const fs::path&) {
             const std::vector<pid_t> workers = verifierWorkers();
             // A stopped process stays alive but answers nothing, so the board cannot learn of the
             // fault from an exit. Nothing continues the process later, so the game sent again
             // needs a working verifier from the board.
             return workers.size() == 1 && kill(workers[0], SIGSTOP) == 0;
         },
         [](const fs::path&) {}},
        {"the disk full",
         {},
         [&](const fs::path& data) {
             // SQLite's folder on a disk of its own, filled to the last byte.
             std::FILE* filler = std::fopen((data / "filler").c_str(), "w");
             if (filler == nullptr) {
                 return false;
             }
             // Small blocks, each flushed at once, so that the loop ends at the first write the
             // disk refuses and little room remains. This runs after the board has opened its
             // storage, so what fails is the storing of a score and not the start.
             const std::string block(512, 'x');
             while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                    std::fflush(filler) == 0) {
             }
             std::fclose(filler);
             return true;
         },
         [](const fs::path& data) { fs::remove(data / "filler"); }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        const fs::path data = temp.path / "data";
        const bool fullDisk = std::string(fault.what) == "the disk full";
        if (fullDisk && GetParam() == Engine::Postgres) {
            continue; // the cluster's own folder is shared by every test
        }
        if (fullDisk) {
            // The small disk is mounted before the board starts, so that the board creates its
            // database on it.
            fs::create_directories(data);
            const std::string mount = "mount -t tmpfs -o size=2m tmpfs '" + data.string() + "'";
            if (std::system(mount.c_str()) != 0) {
                ADD_FAILURE() << "cannot mount a small disk (tests run as root): " << mount;
                continue;
            }
        }
        std::vector<std::string> more = {"--sessions-per-minute", "0"};
        more.insert(more.end(), fault.options.begin(), fault.options.end());
        auto board = startBoard(more);
        setClock(startOfTime);
        const Session session = newSession(board->port);
        const std::string replay = recordedGame(temp.path, session.token, session.seed);
        setClock(startOfTime + 100'000);
        ASSERT_TRUE(fault.make(data));
        const Answer faulted = submit(board->port, session, "Kaeru", replay);
        EXPECT_EQ(faulted.status, 503) << faulted.body;
        EXPECT_FALSE(faulted.retryAfter.empty());
        fault.mend(data);
        // The same session and replay again: 201 means that the faulted attempt did not use the
        // session up. The single entry below means that the attempt did not store the score
        // either.
        const Answer again = submit(board->port, session, "Kaeru", replay);
        EXPECT_EQ(again.status, 201) << again.body;
        EXPECT_EQ(get(board->port, "/api/v1/boards/all").body["entries"].size(), 1U);
        // The board is stopped before the disk is unmounted, because a mount with open files on it
        // is busy. The folder is then removed, or a new PostgreSQL database made, so that the next
        // fault starts from an empty board and may expect one entry.
        EXPECT_EQ(board->stop(), 0);
        if (fullDisk) {
            EXPECT_EQ(std::system(("umount '" + data.string() + "'").c_str()), 0);
        }
        fs::remove_all(data);
        if (GetParam() == Engine::Postgres) {
            storageOptions = {"--database", PostgresCluster::freshDatabase().value()};
        }
    }
}

// PostgreSQL stopped and started again under a running board: 503 while it is away, and
// after, the pooled connections it closed cost no answer.
TEST_P(BoardTest, APostgresRestartAnswers503MeanwhileAndNo500After) {
    if (GetParam() != Engine::Postgres) {
        GTEST_SKIP() << "a restart of the database server is PostgreSQL's";
    }
    const auto board = startBoard({"--sessions-per-minute", "0", "--workers", "2"});
    const Session session = newSession(board->port);
    const std::string replay = recordedGame(temp.path, session.token, session.seed);
    setClock(startOfTime + 100'000);
    // Connections for the pool: reads at once on several threads.
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] { get(board->port, "/api/v1/boards/all"); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    PostgresCluster::halt();
    // While the database is away the board can neither store the score nor mark the session as
    // used. The same submission is therefore taken once the database is back.
    const Answer away = submit(board->port, session, "Kaeru", replay);
    EXPECT_EQ(away.status, 503) << away.body;
    EXPECT_FALSE(away.retryAfter.empty());
    EXPECT_EQ(get(board->port, "/api/v1/boards/all").status, 503);
    PostgresCluster::resume();
    // Six reads in a row, more than the four readers above, so that connections left in the pool
    // from before the restart come up for use. A read that meets a closed one must still answer
    // 200.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(get(board->port, "/api/v1/boards/all").status, 200) << i;
    }
    EXPECT_EQ(submit(board->port, session, "Kaeru", replay).status, 201);
    EXPECT_EQ(board->stop(), 0);
}

// Runs the board program with these arguments; its exit code and what it printed.
std::pair<int, std::string> runBoardCommand(const std::vector<std::string>& arguments) {
    // Arguments are put in single quotes for the shell, so they must not contain one. Error output
    // is joined to the standard output, and both come back as one text.
    std::string command = LILYHOP_BOARD;
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    FILE* out = popen((command + " 2>&1").c_str(), "r");
    std::string printed;
    char chunk[256];
    while (out != nullptr && std::fgets(chunk, sizeof chunk, out) != nullptr) {
        printed += chunk;
    }
    const int status = out != nullptr ? pclose(out) : -1;
    // The exit code, or -1 when the program could not be run or was ended by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
}

TEST_P(BoardTest, BoardsAreReadByPageAndAroundAnEntryAndAnEntryCanBeHidden) {
    // The browser build's folder, served beside the API.
    fs::create_directories(temp.path / "page");
    writeText(temp.path / "page" / "lilyhop.html", "<!DOCTYPE html><title>Lilyhop</title>");
    const auto board = startBoard({"--page", (temp.path / "page").string()});
    std::vector<long long> ids;
    std::vector<int> scores;
    for (int i = 0; i < 3; ++i) {
        // The games are submitted one second apart, each 100 seconds after its own session, so
        // that games of equal score have a definite order.
        setClock(startOfTime + i * 1000);
        const Session session = newSession(board->port);
        const std::string replay = recordedGame(temp.path, session.token, session.seed);
        setClock(startOfTime + 100'000 + i * 1000);
        const Answer added = submit(board->port, session, "p" + std::to_string(i), replay);
        ASSERT_EQ(added.status, 201) << added.body;
        ids.push_back(added.body["id"].get<long long>());
        scores.push_back(scoreOf(replay));
    }
    // The games' order: by the runner's scores, and equal ones by the earlier submission.
    std::vector<int> order = {0, 1, 2};
    // The sort is stable and order starts as 0, 1, 2, the order of submission. Games of equal
    // score therefore stay as the board ranks them, earlier first.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return scores[a] > scores[b]; });
    const auto rankOf = [&](int game) {
        return std::find(order.begin(), order.end(), game) - order.begin() + 1;
    };
    for (int i = 0; i < 3; ++i) {
        const Answer read = get(board->port, "/api/v1/scores/" + std::to_string(ids[i]));
        EXPECT_EQ(read.body["ranks"]["all"], rankOf(i));
        EXPECT_EQ(read.body["ranks"]["day"], rankOf(i));
    }
    // Skipping one entry and taking two gives ranks 2 and 3, which are order[1] and order[2].
    Answer read = get(board->port, "/api/v1/boards/week?limit=2&offset=1");
    ASSERT_EQ(read.status, 200);
    ASSERT_EQ(read.body["entries"].size(), 2U);
    EXPECT_EQ(read.body["entries"][0]["name"], "p" + std::to_string(order[1]));
    EXPECT_EQ(read.body["entries"][1]["name"], "p" + std::to_string(order[2]));
    EXPECT_EQ(read.body["entries"][1]["rank"], 3);
    read = get(board->port, "/api/v1/boards/day/around/" + std::to_string(ids[2]));
    EXPECT_EQ(read.body["rank"], rankOf(2));
    EXPECT_EQ(read.body["entries"].size(), 3U);
    // A limit above 100, one that is no number and a negative offset are refused rather than
    // adjusted.
    for (const char* bad : {"/api/v1/boards/all?limit=101", "/api/v1/boards/all?limit=x",
                            "/api/v1/boards/all?offset=-1"}) {
        EXPECT_EQ(get(board->port, bad).status, 400) << bad;
    }
    for (const char* missing : {"/api/v1/scores/999", "/api/v1/scores/999/replay",
                                "/api/v1/boards/year", "/api/v1/boards/all/around/999"}) {
        const Answer answer = get(board->port, missing);
        EXPECT_EQ(answer.status, 404) << missing;
        EXPECT_TRUE(answer.body.contains("error")) << missing;
    }
    EXPECT_EQ(get(board->port, "/api/v1/health").body["ok"], true);
    httplib::Client client("127.0.0.1", board->port);
    const auto game = client.Get("/game/lilyhop.html");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->body, "<!DOCTYPE html><title>Lilyhop</title>");
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_THAT(page->body, HasSubstr("<a href=\"/game/lilyhop.html\">"));
    // The request a browser sends by itself before it posts JSON to another origin. Without these
    // headers in the answer it would not send the score.
    const auto preflight = client.Options("/api/v1/scores");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_THAT(preflight->get_header_value("Access-Control-Allow-Methods"), HasSubstr("POST"));

    // The command runs as a process of its own on the storage of the running board, which must
    // show the change without a restart. A second hide of the same entry finds nothing to do and
    // exits with 1.
    std::vector<std::string> hide = {"hide"};
    hide.insert(hide.end(), storageOptions.begin(), storageOptions.end());
    hide.insert(hide.end(), {"entry", std::to_string(ids[0])});
    EXPECT_EQ(runBoardCommand(hide), std::make_pair(0, std::string("hidden\n")));
    EXPECT_EQ(runBoardCommand(hide).first, 1);
    // The last two arguments are the kind and its value, so they change from entry and an id to
    // name and p2.
    hide.back() = "p2";
    hide[hide.size() - 2] = "name";
    EXPECT_EQ(runBoardCommand(hide).first, 0);
    // One game was hidden by its id and one by its name. The one left has rank 1 whatever it had
    // before: hidden entries leave no gap.
    read = get(board->port, "/api/v1/boards/all");
    ASSERT_EQ(read.body["entries"].size(), 1U);
    EXPECT_EQ(read.body["entries"][0]["name"], "p1");
    EXPECT_EQ(read.body["entries"][0]["rank"], 1);
    EXPECT_EQ(get(board->port, "/api/v1/scores/" + std::to_string(ids[0])).status, 404);
}

// The page as a browser shows it: the three boards, and a score submitted through the API
// at its rank, with its name as written.
TEST_P(BoardTest, ThePageShowsTheThreeBoardsInABrowser) {
    if (std::system("command -v chromium > /dev/null") != 0) {
        GTEST_SKIP() << "Chromium is not installed: scripts/setup test installs it";
    }
    const auto board = startBoard();
    std::vector<int> scores;
    // The second name holds markup and an ampersand. Both games are submitted at the same clock
    // time, so if their scores are equal the first one stays ahead, which is why the comparison
    // below is a strict one.
    for (const char* name : {"first", "<b>2nd</b> & co"}) {
        setClock(startOfTime);
        const Session session = newSession(board->port);
        const std::string replay = recordedGame(temp.path, session.token, session.seed);
        setClock(startOfTime + 100'000);
        ASSERT_EQ(submit(board->port, session, name, replay).status, 201);
        scores.push_back(scoreOf(replay));
    }
    const bool secondAhead = scores[1] > scores[0];
    // --dump-dom prints the page's document as text after the browser has loaded it, so the test
    // sees what the browser made of the page and not the bytes the board sent.
    const std::string command = "chromium --headless=new --no-sandbox --disable-gpu "
                                "--user-data-dir='" +
                                (temp.path / "browser").string() +
                                "' --dump-dom http://127.0.0.1:" + std::to_string(board->port) +
                                "/ 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string dom;
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, out) != nullptr) {
        dom += chunk;
    }
    pclose(out);
    for (const char* section :
         {"<section id=\"all\">", "<section id=\"week\">", "<section id=\"day\">"}) {
        EXPECT_THAT(dom, HasSubstr(section));
    }
    // The browser writes a name held as text with its special characters escaped. A name taken as
    // markup would appear here as a real b element, and the search would fail.
    EXPECT_THAT(dom, HasSubstr(std::string("<td>") + (secondAhead ? "1" : "2") +
                               "</td><td class=\"name\">&lt;b&gt;2nd&lt;/b&gt; &amp; co"));
    EXPECT_THAT(dom, HasSubstr(std::string("<td>") + (secondAhead ? "2" : "1") +
                               "</td><td class=\"name\">first"));
    EXPECT_THAT(dom, HasSubstr("<td class=\"score\">" + std::to_string(scores[1]) + "</td>"));
}

INSTANTIATE_TEST_SUITE_P(Engines, BoardTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

// --- The storage's ranks, on both engines ------------------------------------------------

class StorageTest : public ::testing::TestWithParam<Engine> {
  protected:
    // After a skip storage stays null, which does no harm because the test's body does not run.
    void SetUp() override {
        if (GetParam() == Engine::Postgres) {
            const std::optional<std::string> database = PostgresCluster::freshDatabase();
            if (!database) {
                GTEST_SKIP() << "PostgreSQL is not installed: scripts/setup test installs it";
            }
            url = *database;
        }
        storage = open();
    }

    // Opens the same database each time it is called, so a test can close the storage and open it
    // again to see what was kept.
    std::unique_ptr<leaderboard::Storage> open() const {
        return GetParam() == Engine::Postgres ? leaderboard::openPostgres(url)
                                              : leaderboard::openSqlite(temp.path / "data");
    }

    // The schema version the database says it has, as a newer server would leave it.
    void setSchemaVersion(int version) {
        // The engines keep the version in different places, PostgreSQL in a table of the board and
        // SQLite in its user_version field. The tests close the storage before they call this.
        if (GetParam() == Engine::Postgres) {
            const std::string command =
                "psql -q '" + url +
                "' -c 'UPDATE board_schema SET version = " + std::to_string(version) + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            return;
        }
        sqlite3* database = nullptr;
        const std::string file = (temp.path / "data" / "board.sqlite").string();
        ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
        const std::string set = "PRAGMA user_version = " + std::to_string(version);
        EXPECT_EQ(sqlite3_exec(database, set.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(database);
    }

    // One SQL statement on the database, through another connection; its rows' first column.
    std::string sql(const std::string& statement) {
        std::string text;
        if (GetParam() == Engine::Postgres) {
            // -t and -A print bare values, one row a line, and the SQLite branch below adds a
            // newline to each row to match, so a test compares one text for both engines. The
            // statement stands in double quotes for the shell: it may contain single quotes but no
            // double ones.
            const std::string command = "psql -tA '" + url + "' -c \"" + statement + "\"";
            FILE* out = popen(command.c_str(), "r");
            char chunk[256];
            while (out != nullptr && std::fgets(chunk, sizeof chunk, out) != nullptr) {
                text += chunk;
            }
            EXPECT_EQ(out != nullptr ? pclose(out) : -1, 0) << command;
            return text;
        }
        sqlite3* database = nullptr;
        const std::string file = (temp.path / "data" / "board.sqlite").string();
        EXPECT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
        sqlite3_stmt* read = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(database, statement.c_str(), -1, &read, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database);
        while (sqlite3_step(read) == SQLITE_ROW) {
            const auto* value = sqlite3_column_text(read, 0);
            text +=
                std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "") + "\n";
        }
        sqlite3_finalize(read);
        sqlite3_close(database);
        return text;
    }

    long long add(const std::string& name, std::int32_t score, long long submittedMs) {
        // The static counter gives each score a session of its own, across tests too. A repeated
        // session would be refused, and value() would then throw.
        static int sessions = 0;
        return storage
            ->addScore({name, score, "replay of " + name, "session" + std::to_string(++sessions),
                        submittedMs, 0})
            .value();
    }

    std::vector<std::string> names(long long sinceMs, int limit, int offset) {
        std::vector<std::string> found;
        for (const leaderboard::Entry& entry : storage->board(sinceMs, limit, offset)) {
            // Two ways to a rank must agree: the position on the page and the rank worked out for
            // the entry alone. With offset 2, the first entry found has rank 2 + 0 + 1 = 3.
            EXPECT_EQ(entry.rank, offset + static_cast<long long>(found.size()) + 1);
            EXPECT_EQ(storage->rankOf(entry, sinceMs), entry.rank) << entry.name;
            found.push_back(entry.name);
        }
        return found;
    }

    archive_test::TempDir temp;
    std::string url;
    std::unique_ptr<leaderboard::Storage> storage;
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_P(StorageTest, ThePageLinksEachEntryToItsWatchPageWhereTheBoardServesTheGame) {
    // The last argument says whether the board serves the game. With true an entry links to the
    // game's page with the replay in its query, with false to the replay itself as a download.
    const long long id = add("kaeru", 2000, startOfTime);
    const std::string replay = "/api/v1/scores/" + std::to_string(id) + "/replay";
    EXPECT_THAT(
        leaderboard::boardPage(*storage, startOfTime, true),
        ::testing::HasSubstr("<a href=\"/game/lilyhop.html?replay=" + replay + "\">watch</a>"));
    EXPECT_THAT(leaderboard::boardPage(*storage, startOfTime, false),
                ::testing::HasSubstr("<a href=\"" + replay + "\" download>replay</a>"));
}

TEST_P(StorageTest, TiesGoToTheEarlierSubmissionAndPagesMeetAtTheirEdges) {
    const long long t = startOfTime;
    // By score and then time the order is b and e with 9, d with 7, then a, c and f with 5. c and
    // f share even their millisecond, so the order in which they were added decides.
    add("a", 5, t);
    add("b", 9, t + 1);
    add("c", 5, t + 2);
    const long long d = add("d", 7, t + 3);
    const long long e = add("e", 9, t + 4);
    add("f", 5, t + 2); // as early as c, and after it
    EXPECT_THAT(names(0, 100, 0), ElementsAre("b", "e", "d", "a", "c", "f"));
    EXPECT_THAT(names(0, 2, 0), ElementsAre("b", "e"));
    EXPECT_THAT(names(0, 2, 2), ElementsAre("d", "a"));
    EXPECT_THAT(names(0, 2, 4), ElementsAre("c", "f"));
    // An odd offset cuts the last page to one entry, and an offset equal to the number of entries
    // gives an empty page, not an error.
    EXPECT_THAT(names(0, 2, 5), ElementsAre("f"));
    EXPECT_THAT(names(0, 2, 6), IsEmpty());

    // Hiding tells whether it changed something, so the second call returns false. The hidden
    // entry is gone from single reads and its replay with it.
    EXPECT_TRUE(storage->hideEntry(e));
    EXPECT_FALSE(storage->hideEntry(e));
    EXPECT_FALSE(storage->entry(e).has_value());
    EXPECT_FALSE(storage->replay(e).has_value());
    EXPECT_EQ(storage->replay(d), "replay of d");
    EXPECT_TRUE(storage->hideName("a"));
    // The score is still stored and add gets its id, but the entry does not appear, although 100
    // would have put it first.
    add("a", 100, t + 5); // a hidden name stays hidden
    EXPECT_THAT(names(0, 100, 0), ElementsAre("b", "d", "c", "f"));
}

// A hidden name hides the names a reader cannot tell from it, before and after: Latin and
// Cyrillic letters that look alike, a capital I and a small l.
TEST_P(StorageTest, HidingANameHidesItsLookAlikes) {
    add("Tester", 9, startOfTime);
    add("T\u0435ster", 8, startOfTime); // a Cyrillic e
    // Stays visible to the end: names are compared whole, so hiding Tester does not hide a name
    // that merely begins with it.
    add("Testers", 7, startOfTime);
    add("Bill", 6, startOfTime);
    EXPECT_TRUE(storage->hideName("Tester"));
    add("\u0422ester", 5, startOfTime + 1); // a Cyrillic T, later
    EXPECT_TRUE(storage->hideName("BiII"));
    EXPECT_THAT(names(0, 100, 0), ElementsAre("Testers"));
    EXPECT_FALSE(storage->hideName("Tester"));
}

TEST_P(StorageTest, TheDayAndTheWeekBeginAtMidnightAndMondayUtc) {
    // startOfTime is 08:00 on a Friday. The day begins 28,800,000 ms earlier, and the week four
    // days of 86,400,000 ms before that.
    const long long day = leaderboard::periodStartMs(leaderboard::Period::Day, startOfTime);
    const long long week = leaderboard::periodStartMs(leaderboard::Period::Week, startOfTime);
    EXPECT_EQ(day, 1'799'971'200'000);  // 2027-01-15 00:00 UTC
    EXPECT_EQ(week, 1'799'625'600'000); // Monday 2027-01-11
    // A Monday's midnight belongs to the week it begins, and the millisecond before it to the week
    // before. The entries below repeat this for the boards, whose start time is included.
    EXPECT_EQ(leaderboard::periodStartMs(leaderboard::Period::Week, week), week);
    EXPECT_EQ(leaderboard::periodStartMs(leaderboard::Period::Week, week - 1),
              week - 7 * 86'400'000);
    add("last week", 9, week - 1);
    add("this week", 8, week);
    add("yesterday", 7, day - 1);
    add("today", 6, day);
    EXPECT_THAT(names(week, 100, 0), ElementsAre("this week", "yesterday", "today"));
    EXPECT_THAT(names(day, 100, 0), ElementsAre("today"));
}

TEST_P(StorageTest, ASessionIsUsedOnceAndRequestsAreCountedByAddressAndMinuteForADay) {
    EXPECT_TRUE(storage->useSession("s1", startOfTime));
    EXPECT_FALSE(storage->useSession("s1", startOfTime + 1));
    EXPECT_TRUE(storage->useSession("s2", startOfTime));
    EXPECT_TRUE(storage->sessionUsed("s1"));
    EXPECT_FALSE(storage->sessionUsed("s3"));
    // A score uses its session in its own transaction: once, and not a refused one's.
    EXPECT_FALSE(storage->addScore({"a", 1, "replay", "s1", startOfTime, 0}));
    // s3 was only asked about before this, which does not use it. The score now uses it, so both
    // useSession and another score are refused afterwards.
    EXPECT_TRUE(storage->addScore({"b", 2, "replay", "s3", startOfTime, 0}));
    EXPECT_TRUE(storage->sessionUsed("s3"));
    EXPECT_FALSE(storage->useSession("s3", startOfTime));
    EXPECT_FALSE(storage->addScore({"c", 3, "replay", "s3", startOfTime, 0}));
    EXPECT_THAT(names(0, 10, 0), ElementsAre("b"));
    // Two requests a minute, by address and minute; one past them is refused.
    EXPECT_TRUE(storage->countRequest("x", 100, 2));
    EXPECT_TRUE(storage->countRequest("x", 100, 2));
    EXPECT_FALSE(storage->countRequest("x", 100, 2));
    EXPECT_TRUE(storage->countRequest("y", 100, 2));
    EXPECT_TRUE(storage->countRequest("x", 101, 2));
    // A day on, a request drops what is older: the count of minute 100 starts again.
    EXPECT_TRUE(storage->countRequest("z", 100 + 24 * 60 + 1, 2));
    // Minute 100 lies 1,441 minutes before that request, more than the 1,440 of a day, so its
    // count is gone and two requests fit again before the third is refused.
    EXPECT_TRUE(storage->countRequest("x", 100, 2));
    EXPECT_TRUE(storage->countRequest("x", 100, 2));
    EXPECT_FALSE(storage->countRequest("x", 100, 2));
}

// A request past its limit is refused by a read alone: it commits nothing, so that a flood of
// them costs no sync. What shows a write: SQLite's data version as another connection sees
// it; each PostgreSQL row's versions (an update or a row lock changes them).
TEST_P(StorageTest, ARequestPastItsLimitWritesNothing) {
    // Stays open across the calls of written: SQLite's data_version is comparable only between
    // reads on the same connection, where it changes when another connection commits.
    sqlite3* other = nullptr;
    const auto written = [&]() -> std::string {
        if (GetParam() == Engine::Postgres) {
            return sql("SELECT string_agg(concat_ws('/', address, minute, count, xmin, xmax),"
                       " ' ' ORDER BY address, minute) FROM requests");
        }
        if (other == nullptr) {
            const std::string file = (temp.path / "data" / "board.sqlite").string();
            EXPECT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        }
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(other, "PRAGMA data_version", -1, &read, nullptr);
        sqlite3_step(read);
        const std::string version = std::to_string(sqlite3_column_int64(read, 0));
        sqlite3_finalize(read);
        return version;
    };
    EXPECT_TRUE(storage->countRequest("x", 100, 2));
    EXPECT_TRUE(storage->countRequest("x", 100, 2));
    const std::string before = written();
    for (int refused = 0; refused < 20; ++refused) {
        EXPECT_FALSE(storage->countRequest("x", 100, 2));
    }
    EXPECT_EQ(written(), before);
    // The counterpart to the check above: a request that is counted must change what written
    // returns, which shows that the equality before was not for want of a working measure.
    EXPECT_TRUE(storage->countRequest("y", 100, 2));
    EXPECT_NE(written(), before);
    // For PostgreSQL other is still null, and closing a null connection does nothing.
    sqlite3_close(other);
}

// The server makes its schema, opens it again as it is, and refuses a newer one rather than
// write to what it does not know.
TEST_P(StorageTest, TheSchemaIsMadeOnceAndANewerOneRefused) {
    add("kept", 5, startOfTime);
    storage.reset();
    storage = open();
    EXPECT_THAT(names(0, 10, 0), ElementsAre("kept"));
    // A database of the first version gains the index on the requests' minute.
    storage.reset();
    // Takes the database back to its first version: the index is dropped and the version set to 1
    // while no storage is open. Opening it must then bring the index back. The name pattern in the
    // query keeps other indexes of the table out of the result.
    sql("DROP INDEX requests_by_minute");
    setSchemaVersion(1);
    storage = open();
    EXPECT_EQ(sql(GetParam() == Engine::Postgres
                      ? "SELECT indexname FROM pg_indexes WHERE tablename = 'requests'"
                        " AND indexname LIKE '%minute'"
                      : "SELECT name FROM sqlite_master WHERE type = 'index'"
                        " AND tbl_name = 'requests' AND name LIKE '%minute'"),
              "requests_by_minute\n");
    storage.reset();
    // One above what the program knows is the smallest version it must refuse, whatever
    // SchemaVersion is at the time.
    setSchemaVersion(leaderboard::SchemaVersion + 1);
    try {
        open();
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const std::runtime_error& refused) {
        EXPECT_THAT(refused.what(), HasSubstr("newer than this server's"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StorageTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

// --- Names and sessions -------------------------------------------------------------------

TEST(BoardNamesTest, ANameIsTakenAsWrittenOrRefused) {
    // A name may contain combining marks where no single character exists for the pair: q with two
    // marks is taken, while e with an acute accent is refused below, because NFC has one character
    // for it. Two marks on a letter are the most allowed.
    for (const char* good :
         {"Kaeru", "a", "かえる", "O'Brien \"x\"", "Zoë", "名前 です", "Nguy\u1ec5n",
          "\u0e01\u0e34\u0e48", "\u0921\u093c\u0940\u0902", "q\u0301\u0302"}) {
        EXPECT_EQ(leaderboard::nameProblem(good), std::nullopt) << good;
    }
    for (const char* bad : {"", "   ", "tab\there", "new\nline", "\xff\xfe", "a\u202eb",
                            "\u200bzero", "e\u0301", "12345678901234567"}) {
        EXPECT_NE(leaderboard::nameProblem(bad), std::nullopt) << bad;
    }
    // What a reader cannot see: each beside a plain name, which it must not pass for.
    const std::pair<const char*, const char*> unseen[] = {
        {"Tester\u3164", "invisible or blank"},
        {"Tester\u115f", "invisible or blank"},
        {"Tester\u1160", "invisible or blank"},
        {"Tester\uffa0", "invisible or blank"},
        {"Tester\u2800", "invisible or blank"},
        {"Tes\u034fter", "invisible or blank"},
        {"Tester\u17b4", "invisible or blank"},
        {"Tester\u17b5", "invisible or blank"},
        {"Tester\ufe0f", "invisible or blank"},
        {"Tester\ufe00", "invisible or blank"},
        {"Tester\u180e", "format"},
        {"Tester\u3000", "invisible or blank"},
        {"Tester\u00a0", "invisible or blank"},
        {"Tester\u2003", "invisible or blank"},
        {"Tester\u200b", "format"},
        {"Tester\u2060", "format"},
        {"\u0301", "begins with a combining mark"},
        {"\u0301\u0302", "begins with a combining"},
        {"\u093eTester", "begins with a combining"},
        {"Tester ", "ends with a space"},
        {" Tester", "begins with a space"},
        {"Tes  ter", "two in a row"},
        {"q\u0301\u0302\u0303", "more than 2 marks"},
        {"T\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
         "\u0301",
         "more than 2 marks"},
    };
    for (const auto& [name, problem] : unseen) {
        // A name that is taken has no problem text, so the word taken stands in and the failure
        // message says what happened.
        EXPECT_THAT(leaderboard::nameProblem(name).value_or("taken"), HasSubstr(problem)) << name;
    }
}

TEST(BoardSessionsTest, ASessionReadsBackOnlyWithItsSignatureAndKey) {
    const leaderboard::Key key{"a key for the board's tests only"};
    const leaderboard::Session made = leaderboard::makeSession(key, startOfTime);
    const std::optional<leaderboard::Session> read = leaderboard::readSession(key, made.token);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->seed, made.seed);
    EXPECT_EQ(read->createdMs, startOfTime);
    // Two sessions made with the same key at the same millisecond differ in their seed, so the
    // seed does not follow from the time.
    EXPECT_NE(leaderboard::makeSession(key, startOfTime).seed, made.seed);
    EXPECT_FALSE(
        leaderboard::readSession(leaderboard::Key{"another key, as long as it"}, made.token));
    std::string later = made.token;
    // Finds the creation time in the token by the dot and its first digits, 18, and replaces its
    // 13 digits with a time one millisecond later. The form stays valid, so it is the signature
    // that no longer fits.
    later.replace(later.find(".18") + 1, 13, std::to_string(startOfTime + 1));
    EXPECT_FALSE(leaderboard::readSession(key, later));
    EXPECT_FALSE(leaderboard::readSession(key, made.token.substr(0, made.token.size() - 1)));
    EXPECT_FALSE(leaderboard::readSession(key, "1..."));
    // A token of another form is refused before its signature is looked at: a leading 0 in
    // the time, which the signature does not see, among them.
    for (const token_test::TokenCase& c : token_test::tokenCases(made.token)) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(leaderboard::readSession(key, c.token).has_value(), c.valid);
    }
}

// The key and its folder: made for this user alone in one step, and a key read only from a
// file no one else may read or change, holding 16 bytes that are not one byte repeated.
TEST(BoardKeyTest, AKeyFileIsTheServersAloneAndHoldsSixteenBytes) {
    archive_test::TempDir temp;
    const auto keyIn = [&](const std::string& text, fs::perms mode) {
        leaderboard::Settings settings;
        settings.keyFile = temp.path / "key";
        // The file of the case before may be read-only or belong to another user. Removing it
        // first means that writing starts from a new file, and the mode is set last, when the text
        // is already in it.
        fs::remove(settings.keyFile);
        writeText(settings.keyFile, text);
        fs::permissions(settings.keyFile, mode);
        return settings;
    };
    // Turns the outcome into a text: empty when the key was loaded, otherwise the reason for the
    // refusal.
    const auto problem = [](const leaderboard::Settings& settings) -> std::string {
        try {
            leaderboard::loadKey(settings);
            return "";
        } catch (const std::runtime_error& refused) {
            return refused.what();
        }
    };
    using fs::perms;
    const perms owner = perms::owner_read | perms::owner_write;
    const std::string good = "a key for the board's tests only";
    // A text of hex digits counts two digits a byte: 32 digits are just enough, while 30 are 15
    // bytes and too few, though as plain text they would be long enough. For the same reason aA
    // followed by 30 times a is one byte repeated, whatever the case of its letters.
    const std::tuple<const char*, std::string, perms, std::string> cases[] = {
        {"a key of the owner's", good + "\n", owner, ""},
        {"read only", good, perms::owner_read, ""},
        {"32 hex digits", "0123456789abcdef0123456789abcdef\n", owner, ""},
        {"readable by all", good, owner | perms::group_read | perms::others_read, "mode 0644"},
        {"readable by the group", good, owner | perms::group_read, "mode 0640"},
        {"writable by others", good, owner | perms::others_write, "mode 0602"},
        {"sixteen spaces", std::string(16, ' ') + "\n", owner, "one byte repeated"},
        {"one letter", std::string(40, 'k'), owner, "one byte repeated"},
        {"one byte in hex, in both cases", "aA" + std::string(30, 'a'), owner, "one byte repeated"},
        {"15 bytes", "fifteen bytes!!", owner, "fewer than 16 bytes"},
        {"15 bytes in hex", "0123456789abcdef0123456789abcd", owner, "(two hex digits a byte)"},
    };
    for (const auto& [what, text, mode, refusal] : cases) {
        SCOPED_TRACE(what);
        const std::string said = problem(keyIn(text, mode));
        if (refusal.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_THAT(said, HasSubstr(refusal));
            EXPECT_THAT(said, HasSubstr((temp.path / "key").string()));
        }
    }
    // Only root may give a file to another user. The mode is right here, so the owner alone must
    // cause the refusal.
    if (geteuid() == 0) {
        const leaderboard::Settings settings = keyIn(good, owner);
        ASSERT_EQ(chown(settings.keyFile.c_str(), 65534, 65534), 0);
        EXPECT_THAT(problem(settings), HasSubstr("(mode 0600) belongs to user 65534"));
    }
    // 20 spaces are long enough for a key, so it is the repetition that is refused, and the
    // message names the variable since there is no file. The variable is removed at once, because
    // the calls below run in the same process.
    setenv("LILYHOP_BOARD_KEY", std::string(20, ' ').c_str(), 1);
    EXPECT_THAT(problem({}), HasSubstr("LILYHOP_BOARD_KEY is one byte repeated"));
    unsetenv("LILYHOP_BOARD_KEY");

    // --make-key as the server runs it, the storage first, under a umask that takes nothing.
    const auto made = [&](const fs::path& folder) {
        leaderboard::Settings settings;
        settings.dataFolder = folder;
        settings.makeKey = true;
        // With a umask of 0 a file gets exactly the mode it was created with, so the checks below
        // see what the program itself asked for. The umask belongs to the whole process and is put
        // back afterwards.
        const mode_t before = umask(0);
        leaderboard::openSqlite(folder);
        const std::string said = problem(settings);
        umask(before);
        return said;
    };
    EXPECT_EQ(made(temp.path / "data"), "");
    EXPECT_EQ(fs::status(temp.path / "data").permissions(), perms::owner_all);
    EXPECT_EQ(fs::status(temp.path / "data" / "key").permissions(), owner);
    // A second run with makeKey set finds the key already there and must return that one.
    // Replacing it would make all sessions signed with it unreadable.
    leaderboard::Settings again;
    again.dataFolder = temp.path / "data";
    again.makeKey = true;
    EXPECT_EQ(leaderboard::loadKey(again).bytes, textOf(temp.path / "data" / "key").substr(0, 64));
    // A key in the folder that is a link, to a good key or to nothing, is not followed.
    for (const char* target : {"data/key", "nothing"}) {
        SCOPED_TRACE(target);
        const fs::path folder = temp.path / ("linked-" + std::string(target).substr(0, 4));
        fs::create_directories(folder);
        // One link leads to a good key and one to a name that does not exist. The refusal names
        // the link, and for the second the file must still be absent afterwards: the key was not
        // created through the link.
        fs::create_symlink(temp.path / target, folder / "key");
        EXPECT_THAT(made(folder), HasSubstr((folder / "key").string()));
        EXPECT_FALSE(fs::exists(temp.path / "nothing"));
    }
}

// Two servers on one PostgreSQL: a session one makes, the other takes, since sessions are
// signed and no server keeps them.
TEST(BoardOnPostgresTest, ASessionMadeByOneServerIsAcceptedByAnother) {
    const std::optional<std::string> database = PostgresCluster::freshDatabase();
    if (!database) {
        GTEST_SKIP() << "PostgreSQL is not installed: scripts/setup test installs it";
    }
    archive_test::TempDir temp;
    writeText(temp.path / "key", "a key both servers share\n");
    fs::permissions(temp.path / "key", fs::perms::owner_read | fs::perms::owner_write);
    writeText(temp.path / "clock", std::to_string(startOfTime));
    const std::vector<std::string> options = {LILYHOP_BOARD,
                                              "--database",
                                              *database,
                                              "--listen",
                                              "127.0.0.1:0",
                                              "--key-file",
                                              (temp.path / "key").string(),
                                              "--clock-file",
                                              (temp.path / "clock").string()};
    // Both servers get the same database, key and clock, and each has a port of its own, as the
    // system picks it.
    Program first(options, temp.path / "first.log");
    Program second(options, temp.path / "second.log");
    httplib::Client toFirst("127.0.0.1", first.port);
    const Answer made = answerOf(toFirst.Post("/api/v1/sessions", "", "application/json"));
    ASSERT_EQ(made.status, 201);
    const std::string token = made.body["session"];
    const std::string replay =
        recordedGame(temp.path, token, made.body["seed"].get<std::uint32_t>());
    writeText(temp.path / "clock", std::to_string(startOfTime + 100'000));
    httplib::Client toSecond("127.0.0.1", second.port);
    const json body = {{"session", token}, {"name", "Kaeru"}, {"replay", replay}};
    const Answer taken = answerOf(toSecond.Post("/api/v1/scores", body.dump(), "application/json"));
    EXPECT_EQ(taken.status, 201) << taken.body;
    // The first server refuses the session that the second one took: its use is recorded in the
    // database they share, although neither keeps the session itself.
    const Answer again = answerOf(toFirst.Post("/api/v1/scores", body.dump(), "application/json"));
    EXPECT_EQ(again.status, 409) << again.body;
}

// A database the server can read but not write is no board: the health check says so. Here
// PostgreSQL makes every transaction of the database read-only, and ends the connections
// that began before.
TEST(BoardOnPostgresTest, TheHealthCheckSaysWhenTheDatabaseCannotBeWritten) {
    const std::optional<std::string> database = PostgresCluster::freshDatabase();
    if (!database) {
        GTEST_SKIP() << "PostgreSQL is not installed: scripts/setup installs it";
    }
    archive_test::TempDir temp;
    writeText(temp.path / "key", "a key for the board's tests only\n");
    fs::permissions(temp.path / "key", fs::perms::owner_read | fs::perms::owner_write);
    const Program board({LILYHOP_BOARD, "--database", *database, "--listen", "127.0.0.1:0",
                         "--key-file", (temp.path / "key").string()},
                        temp.path / "board.log");
    httplib::Client client("127.0.0.1", board.port);
    Answer health = answerOf(client.Get("/api/v1/health"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["ok"], true);
    // The database's name is what follows the last slash, the part that freshDatabase put there.
    const std::string name = database->substr(database->rfind('/') + 1);
    // The read-only default applies to connections opened after it is set, so the existing ones
    // have to be ended. The command goes through the cluster's own URL, which keeps psql's
    // connection out of those it ends.
    const std::string command =
        "psql -q '" + *PostgresCluster::url() + "' -c 'ALTER DATABASE " + name +
        " SET default_transaction_read_only = on' -c \"SELECT " +
        "pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name +
        "'\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The first request may meet the connection PostgreSQL ended; the next opens another.
    client.Get("/api/v1/health");
    // 503 and a false ok here, where the same request gave 200 and true above: reading still
    // works, so the check must have tried whether the database can be written.
    health = answerOf(client.Get("/api/v1/health"));
    EXPECT_EQ(health.status, 503) << health.body;
    EXPECT_EQ(health.body["ok"], false);
    EXPECT_THAT(health.body.value("error", ""), HasSubstr("cannot be written"));
}

} // namespace
