// The game's side of the online board. Its HTTP client against a local board and against
// servers that misbehave: what each answer, or the lack of one, comes back as. And the game's
// keeping of a session and of the replays not yet sent, on the recording kit. The board is
// the real lilyhop-board; the misbehaving servers are made here.
#include "app/app.h"
#include "app/online_board.h"
#include "app/replays.h"
#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "net/net.h"
#include "screens/screens.h"
#include "tests/archive/test_files.h"
#include "tests/support/board_process.h"
#include "tests/support/session_tokens.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using board_test::Program;
using board_test::textOf;
using board_test::writeText;

constexpr long long startOfTime = 1'800'000'000'000;

// A port nobody listens on: one the system gave and took back.
int closedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// A server that takes connections and never answers: the system accepts them into its
// backlog, and nobody reads.
class SilentServer {
  public:
    SilentServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listening, reinterpret_cast<sockaddr*>(&address), size);
        listen(listening, 8);
        getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(listening); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int listening = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
};

// A server that answers every request with the same status and body, and counts them.
class FixedServer {
  public:
    FixedServer(int status, std::string body) {
        server.Post(".*",
                    [this, status, body](const httplib::Request&, httplib::Response& response) {
                        response.status = status;
                        response.set_content(body, "application/json");
                        ++answered;
                    });
        // Bound and listening: requests wait in the backlog until the thread accepts them.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~FixedServer() {
        server.stop();
        thread.join();
    }
    FixedServer(const FixedServer&) = delete;
    FixedServer& operator=(const FixedServer&) = delete;

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> answered = 0;
};

// The answer, waited for here as the game never waits: taken once every few ms.
net::Answer answerTo(net::Request request) {
    net::Pending pending = net::send(std::move(request));
    for (;;) {
        if (std::optional<net::Answer> answer = pending.take()) {
            EXPECT_FALSE(pending.take()) << "an answer is taken once";
            return *answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string local(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

class BoardClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeText(temp.path / "key", "a key for the client's tests only\n");
        // The board reads a key only from a file that is its own alone.
        fs::permissions(temp.path / "key", fs::perms::owner_read | fs::perms::owner_write);
        setClock(startOfTime);
    }

    // A board on a free port; more: its options beside the data, key and clock.
    std::unique_ptr<Program> startBoard(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{LILYHOP_BOARD,
                                           "--data",
                                           (temp.path / "data").string(),
                                           "--key-file",
                                           (temp.path / "key").string(),
                                           "--clock-file",
                                           (temp.path / "clock").string(),
                                           "--listen",
                                           "127.0.0.1:0"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        auto board = std::make_unique<Program>(arguments, temp.path / "board.log");
        boardPort = board->port;
        return board;
    }

    void setClock(long long ms) {
        writeText(temp.path / "clock.new", std::to_string(ms));
        fs::rename(temp.path / "clock.new", temp.path / "clock");
    }

    // A game for the session, recorded by the runner with the session's seed.
    std::string recordedGame(const json& session) {
        return board_test::recordReplay(LILYHOP_HEADLESS, temp.path,
                                        "print none\nsession " +
                                            session["session"].get<std::string>() +
                                            "\nstart\ntick 17\nkeys 28\nframes 1\nkeys 205\n"
                                            "frames 3700\n",
                                        session["seed"].get<std::uint32_t>());
    }

    net::Request submission(const json& session, const std::string& replay) const {
        return {local(boardPort, "/api/v1/scores"), true,
                json{{"session", session["session"]}, {"name", "Kaeru"}, {"replay", replay}}.dump(),
                10000};
    }

    archive_test::TempDir temp;
    int boardPort = 0;
};

TEST_F(BoardClientTest, ASessionAndAGameSubmittedToTheBoardAreAnsweredAsTheBoardAnswers) {
    const auto board = startBoard({"--sessions-per-minute", "2"});
    const net::Request askForSession{local(boardPort, "/api/v1/sessions"), true, "", 10000};

    const net::Answer made = answerTo(askForSession);
    ASSERT_EQ(made.failure, net::Failure::None) << made.detail;
    ASSERT_EQ(made.status, 201) << made.body;
    const json session = json::parse(made.body);
    const std::string honest = recordedGame(session);
    setClock(startOfTime + 100'000);

    // A replay edited after the game is refused, naming what disagrees; the session is
    // used up by it, so the honest game goes with a second one.
    std::string edited = honest;
    const std::size_t check = edited.find("expect play.score ");
    edited.insert(check + 18, "1");
    const net::Answer refused = answerTo(submission(session, edited));
    EXPECT_EQ(refused.failure, net::Failure::None);
    EXPECT_EQ(refused.status, 422) << refused.body;
    EXPECT_NE(refused.body.find("does not agree"), std::string::npos) << refused.body;

    setClock(startOfTime + 200'000);
    const json second = json::parse(answerTo(askForSession).body);
    const std::string game = recordedGame(second);
    setClock(startOfTime + 300'000);
    const net::Answer accepted = answerTo(submission(second, game));
    ASSERT_EQ(accepted.failure, net::Failure::None) << accepted.detail;
    EXPECT_EQ(accepted.status, 201) << accepted.body;
    EXPECT_EQ(json::parse(accepted.body)["ranks"]["all"], 1) << accepted.body;

    // Past the sessions an address may ask for in a minute.
    setClock(startOfTime + 400'000);
    EXPECT_EQ(answerTo(askForSession).status, 201);
    EXPECT_EQ(answerTo(askForSession).status, 201);
    const net::Answer busy = answerTo(askForSession);
    EXPECT_EQ(busy.failure, net::Failure::None);
    EXPECT_EQ(busy.status, 429) << busy.body;
}

TEST_F(BoardClientTest, WhatGoesWrongOnTheWayComesBackAsAFailure) {
    const SilentServer silent;
    const FixedServer failing(500, R"({"error":"the database is away"})");
    const FixedServer flooding(201, std::string(net::MaxAnswerBytes + 1, 'x'));
    const FixedServer justUnderTheCap(201, std::string(net::MaxAnswerBytes, 'x'));

    // A board on HTTPS whose certificate nobody signed.
    const std::string tlsKey = (temp.path / "tls.key").string();
    const std::string tlsCertificate = (temp.path / "tls.crt").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                           "/CN=127.0.0.1 -keyout '" +
                           tlsKey + "' -out '" + tlsCertificate + "' 2> /dev/null")
                              .c_str()),
              0);
    const int tlsPort = closedPort();
    // s_server says ACCEPT on its standard output once it listens.
    const Program selfSigned({"/usr/bin/openssl", "s_server", "-accept", std::to_string(tlsPort),
                              "-cert", tlsCertificate, "-key", tlsKey, "-www"},
                             temp.path / "tls.log");

    struct Case {
        const char* what;
        net::Request request;
        net::Failure failure;
        int status;
    };
    const Case cases[] = {
        {"nobody listening",
         {local(closedPort(), "/api/v1/sessions"), true, "", 5000},
         net::Failure::Offline,
         0},
        {"a server that never answers",
         {local(silent.port, "/api/v1/sessions"), true, "", 1000},
         net::Failure::TimedOut,
         0},
        {"a server error",
         {local(failing.port, "/api/v1/sessions"), true, "", 5000},
         net::Failure::None,
         500},
        {"an answer over the cap",
         {local(flooding.port, "/api/v1/sessions"), true, "", 5000},
         net::Failure::TooLarge,
         0},
        {"an answer at the cap",
         {local(justUnderTheCap.port, "/api/v1/sessions"), true, "", 5000},
         net::Failure::None,
         201},
        {"a self-signed certificate",
         {"https://127.0.0.1:" + std::to_string(tlsPort) + "/", false, "", 5000},
         net::Failure::Certificate,
         0},
        {"a request over the cap",
         {local(failing.port, "/api/v1/scores"), true, std::string(net::MaxRequestBytes + 1, 'x'),
          5000},
         net::Failure::TooLarge,
         0},
        {"an address of another kind",
         {"ftp://127.0.0.1/", false, "", 5000},
         net::Failure::BadAddress,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const net::Answer answer = answerTo(c.request);
        EXPECT_EQ(answer.failure, c.failure) << answer.detail;
        EXPECT_EQ(answer.status, c.status);
        if (c.failure == net::Failure::None) {
            EXPECT_FALSE(answer.body.empty());
        }
    }
}

// The game's side, step by step as the frame loop takes it: a session made the next game's at
// the title, the game sent from the result screen with its line there, and the replays kept
// from before: the latest 20 at the most, sent after a game that reaches the board when
// their session is open, else dropped.
TEST_F(BoardClientTest, AGameReachesTheBoardAndTakesTheKeptReplaysOfOpenSessionsWithIt) {
    const auto board = startBoard({"--sessions-per-minute", "0"});
    const net::Request askForSession{local(boardPort, "/api/v1/sessions"), true, "", 10000};
    const auto session = [&] { return json::parse(answerTo(askForSession).body); };
    // The client reads a session's age on the player's clock: the board's is real time here.
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const long long minute = 60'000;
    // Kept from before: 20 replays that name no session, then a game of a session made two
    // hours ago, expired, and one of 25 minutes ago, still open but no longer the one the
    // address is given.
    const fs::path unsent = temp.path / "unsent";
    fs::create_directories(unsent);
    for (int i = 10; i < 30; ++i) {
        writeText(unsent / ("00000000000000" + std::to_string(i) + ".replay"), "junk\n");
    }
    setClock(now - 120 * minute);
    writeText(unsent / "0000000000000050.replay", recordedGame(session()));
    setClock(now - 25 * minute);
    const json kept = session();
    writeText(unsent / "0000000000000051.replay", recordedGame(kept));
    // The game this run plays, recorded by the runner for the session the address has now.
    setClock(now - minute);
    const std::string played = recordedGame(session());
    setClock(now);

    resetGame();
    recording::reset();
    replay::Recorder recorder;
    OnlineBoard online({local(boardPort, "/"), "Kaeru"}, unsent, 10000);
    const auto stepUntil = [&](const std::function<bool()>& done) {
        for (int step = 0; step < 2000 && !done(); ++step) {
            online.beforeStep(recorder);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    const auto unsentNames = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(unsent)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // At the title, a session becomes the next game's: the kit's generator is seeded from it.
    ASSERT_TRUE(stepUntil([] { return recording::countOf("seedRandom") == 1; }));

    currentScene = SceneId::Play;
    online.beforeStep(recorder);
    currentScene = SceneId::Result;
    online.gameEnded(played);
    EXPECT_EQ(resultNote, "Board: sending...");
    // The latest 20 are kept: the new one and the 19 before it.
    const std::vector<std::string> keptNow = unsentNames();
    ASSERT_EQ(keptNow.size(), MaxUnsentReplays);
    EXPECT_EQ(keptNow.front(), "0000000000000013.replay");

    ASSERT_TRUE(stepUntil([] { return resultNote != "Board: sending..."; }));
    EXPECT_EQ(resultNote, "Board: #1 all time, #1 today");
    // Then the kept game of the open session goes, and the rest are dropped.
    ASSERT_TRUE(stepUntil([&] { return unsentNames().empty(); })) << unsentNames().size();
    httplib::Client reader("127.0.0.1", boardPort);
    const json entries = json::parse(reader.Get("/api/v1/boards/all")->body)["entries"];
    EXPECT_EQ(entries.size(), 2U) << entries;
    // The expired one was dropped, not sent: two submissions reached the board.
    std::istringstream log(textOf(temp.path / "board.log"));
    int submissions = 0;
    for (std::string line; std::getline(log, line);) {
        const json request = json::parse(line, nullptr, false);
        submissions += request.is_object() && request.value("path", "") == "/api/v1/scores";
    }
    EXPECT_EQ(submissions, 2);
    // The line is the game's: leaving the result screen takes it away.
    currentScene = SceneId::Title;
    online.beforeStep(recorder);
    EXPECT_EQ(resultNote, "");
}

// A replay the board could not take now is kept, to be sent again: on any 5xx and when no
// answer comes. Only a refusal of the replay itself, a 4xx, drops it.
TEST_F(BoardClientTest, AReplayIsKeptOnAServerErrorOrNoAnswerAndDroppedOnlyOnARefusal) {
    struct Case {
        const char* what;
        int status; // 0: no answer before the game stops waiting
        bool kept;
    };
    for (const Case& answered :
         {Case{"503", 503, true}, Case{"500", 500, true}, Case{"no answer", 0, true},
          Case{"409", 409, false}, Case{"422", 422, false}, Case{"400", 400, false}}) {
        SCOPED_TRACE(answered.what);
        httplib::Server server;
        server.Post("/api/v1/sessions", [](const httplib::Request&, httplib::Response& response) {
            response.status = 201;
            response.set_content(json{{"session", token_test::formOfTheBoard}, {"seed", 7}}.dump(),
                                 "application/json");
        });
        server.Post("/api/v1/scores", [&](const httplib::Request&, httplib::Response& response) {
            if (answered.status == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            response.status = answered.status == 0 ? 201 : answered.status;
            response.set_content(R"({"error":"not now"})", "application/json");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread serving([&] { server.listen_after_bind(); });

        const fs::path unsent = temp.path / ("unsent-" + std::to_string(answered.status));
        resetGame();
        recording::reset();
        replay::Recorder recorder;
        OnlineBoard online({local(port, "/"), "Kaeru"}, unsent, 500);
        const auto stepUntil = [&](const std::function<bool()>& done) {
            for (int step = 0; step < 1000 && !done(); ++step) {
                online.beforeStep(recorder);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return done();
        };
        currentScene = SceneId::Title;
        ASSERT_TRUE(stepUntil([] { return recording::countOf("seedRandom") == 1; }));
        currentScene = SceneId::Play;
        online.beforeStep(recorder);
        currentScene = SceneId::Result;
        online.gameEnded("session " + token_test::formOfTheBoard + "\n");
        ASSERT_TRUE(stepUntil([] { return resultNote != "Board: sending..."; }));
        EXPECT_EQ(std::distance(fs::directory_iterator(unsent), fs::directory_iterator()),
                  answered.kept ? 1 : 0)
            << resultNote;
        server.stop();
        serving.join();
    }
}

// The game takes a session only in the form a replay can name, which is the board's: the
// same tokens that the replay reader and the board's server take.
TEST_F(BoardClientTest, TheGameTakesExactlyTheSessionTokensOfTheBoardsForm) {
    for (const token_test::TokenCase& c : token_test::tokenCases(token_test::formOfTheBoard)) {
        SCOPED_TRACE(c.what);
        const FixedServer board(201, json{{"session", c.token}, {"seed", 5}}.dump());
        resetGame();
        recording::reset();
        replay::Recorder recorder;
        OnlineBoard online({local(board.port, "/"), "Kaeru"}, temp.path / "unsent", 10000);
        // Until the answer has come, and a little longer for the game to take it.
        for (int step = 0; step < 400 && board.answered == 0; ++step) {
            online.beforeStep(recorder);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(board.answered, 1);
        for (int step = 0; step < 40 && recording::countOf("seedRandom") == 0; ++step) {
            online.beforeStep(recorder);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(recording::countOf("seedRandom"), c.valid ? 1 : 0);
    }
}

// Two real games in one run, the second for the board: what the first leaves behind (the
// river moved on, the kaeru's last jump) must not reach the second, whose replay the board's
// verifier, a process of its own, confirms.
TEST_F(BoardClientTest, TheSecondGameOfARunIsConfirmedByTheBoard) {
    const auto board = startBoard({"--sessions-per-minute", "0"});
    const fs::path before = fs::current_path();
    fs::current_path(temp.path);
    resetGame();
    recording::reset();
    for (int frame = 0; frame < 20000; ++frame) {
        recording::script.clock[frame] = 17 * frame;
    }
    // The kit's generator, seeded as the real kit seeds it: from the session's seed.
    std::optional<replay::RandomAnswers> generator;
    recording::script.afterCall = [&](const recording::Call& call) {
        if (call.name == "seedRandom") {
            generator.emplace(static_cast<std::uint32_t>(call.args[0].number));
        }
    };
    recording::script.randomWhenEmpty = [&](int n) { return generator ? generator->next(n) : 0; };
    startUp();
    FrameLoop loop;
    GameRecorder recorder;
    const auto step = [&](std::vector<int> keys = {}) {
        recording::script.keys[recording::currentFrame() + 1] = std::move(keys);
        ASSERT_TRUE(recorder.step(loop));
    };
    // From the title: a game with a jump to the right, played out; back to the title.
    const auto playAGame = [&] {
        step({28});
        step();
        for (int i = 0; i < 30; ++i) {
            step({205});
        }
        for (int i = 0; i < 5000 && currentScene == SceneId::Play; ++i) {
            step();
        }
        ASSERT_EQ(currentScene, SceneId::Result);
    };
    step();
    playAGame();
    step({28});
    step();
    ASSERT_EQ(currentScene, SceneId::Title);
    ASSERT_NE(riverPhase, PlayState{}.riverPhase) << "the first game leaves the river moved on";

    playForBoard({local(boardPort, "/"), "Kaeru"});
    recording::forgetCalls();
    for (int i = 0; i < 2000 && recording::countOf("seedRandom") == 0; ++i) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(recording::countOf("seedRandom"), 1) << "the board gave no session";
    // The board's clock goes on by more than a game lasts.
    setClock(startOfTime + 120'000);
    playAGame();
    for (int i = 0; i < 2000 && (resultNote.empty() || resultNote == "Board: sending..."); ++i) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(resultNote, "Board: #1 all time, #1 today") << textOf(temp.path / "board.log");
    fs::current_path(before);
}

} // namespace
