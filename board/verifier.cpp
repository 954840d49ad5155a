// Verification: a replay played through the game's own frame pass on the recording kit, as
// the headless runner plays it, in worker processes that each hold one game state.
#include "board/board.h"

#include "game/game.h"
#include "kit/recording/recording_kit.h"
#include "loop/loop.h"
#include "replay/replay.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace leaderboard {

namespace {

// The game as a board plays it: one game from a fresh start, nothing printed.
class BoardHost final : public replay::Host {
  public:
    void start(int /*lineNumber*/) override {
        resetGame();
        startUp();
        loop = FrameLoop{};
    }
    void play() override {
        KeyInputData::instance().update();
        startGame();
    }
    bool step() override { return loop.step(); }
    void close(int /*lineNumber*/) override {}
    void print(replay::Print) override {}

  private:
    FrameLoop loop;
};

Verdict refused(std::string message) {
    Verdict verdict;
    verdict.message = std::move(message);
    return verdict;
}

} // namespace

Verdict verifyHere(const std::string& replayText, const std::string& sessionToken,
                   std::uint32_t seed) {
    // The kit's own state too, before the interpreter becomes its answer filter; a board
    // wants the game's outcome alone, not its calls.
    recording::reset();
    recording::script.keepsCalls = false;
    BoardHost host;
    try {
        std::istringstream input(replayText);
        const std::vector<replay::Line> lines = replay::readScript(input);
        replay::checkReplay(lines);
        if (replay::sessionOf(lines) != sessionToken) {
            return refused("the replay does not name this session");
        }
        replay::Interpreter interpreter(host, seed, true, replay::Rules::BoardGame);
        kit::setAnswerFilter(&interpreter);
        struct Detach {
            ~Detach() { kit::setAnswerFilter(nullptr); }
        } detach;
        host.start(0);
        for (const replay::Line& line : lines) {
            if (!interpreter.carryOut(line)) {
                break;
            }
        }
        if (currentScene != SceneId::Result) {
            return refused("the replay ends before its game does");
        }
        Verdict verdict;
        verdict.accepted = true;
        verdict.score = score;
        verdict.gameMs = interpreter.gameMs();
        verdict.steps = interpreter.gameSteps();
        return verdict;
    } catch (const replay::BadInstruction& bad) {
        return refused("the replay cannot be played: " + bad.what);
    } catch (const replay::Disagreement& disagreement) {
        return refused("the replay does not agree with the game at " + disagreement.what);
    }
}

int runWorker() {
    // A game's end saves result.txt and syncs it to disk, in a folder a board throws away:
    // in memory, where there is a memory file system, that costs no wait on the disk.
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error)) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    // The game may write on standard output; the verdicts go on a descriptor of their own.
    const int verdicts = dup(STDOUT_FILENO);
    if (verdicts < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("lilyhop-board worker");
        return 1;
    }
    FILE* out = fdopen(verdicts, "w");
    if (out == nullptr) {
        std::perror("lilyhop-board worker");
        return 1;
    }
    // Requests are long lines: read through the stream's own buffer, not a character at a
    // time through the C library's.
    std::ios::sync_with_stdio(false);
    for (std::string request; std::getline(std::cin, request);) {
        nlohmann::json answer;
        try {
            const nlohmann::json asked = nlohmann::json::parse(request);
            const Verdict verdict = verifyHere(asked.at("replay").get<std::string>(),
                                               asked.at("session").get<std::string>(),
                                               asked.at("seed").get<std::uint32_t>());
            answer = {{"accepted", verdict.accepted},
                      {"message", verdict.message},
                      {"score", verdict.score},
                      {"gameMs", verdict.gameMs},
                      {"steps", verdict.steps}};
        } catch (const nlohmann::json::exception& bad) {
            answer = {{"accepted", false}, {"message", std::string("bad request: ") + bad.what()}};
        }
        const std::string line =
            answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (std::fputs(line.c_str(), out) < 0 || std::fflush(out) != 0) {
            return 1;
        }
    }
    return 0;
}

// --- The pool ----------------------------------------------------------------------------

struct VerifierPool::Worker {
    pid_t pid = -1;
    FILE* requests = nullptr;
    FILE* verdicts = nullptr;

    ~Worker() {
        if (requests != nullptr) {
            std::fclose(requests); // the worker's input ends, and so does the worker
        }
        if (verdicts != nullptr) {
            std::fclose(verdicts);
        }
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
};

namespace {

// A new worker: this program again, with posix_spawn, which is safe from a process whose
// other threads serve requests (a bare fork there could copy a lock another thread holds).
std::unique_ptr<VerifierPool::Worker> spawnWorker(const std::filesystem::path& program) {
    int toWorker[2];
    int fromWorker[2];
    if (pipe2(toWorker, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    if (pipe2(fromWorker, O_CLOEXEC) != 0) {
        close(toWorker[0]);
        close(toWorker[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toWorker[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromWorker[1], STDOUT_FILENO);
    // The server's threads block the signals that stop it; a worker takes them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const std::string path = program.string();
    char* arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>("worker"), nullptr};
    auto worker = std::make_unique<VerifierPool::Worker>();
    const int error =
        posix_spawn(&worker->pid, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(toWorker[0]);
    close(fromWorker[1]);
    worker->requests = fdopen(toWorker[1], "w");
    worker->verdicts = fdopen(fromWorker[0], "r");
    if (error != 0) {
        worker->pid = -1;
        throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(error));
    }
    return worker;
}

// The longest a replay's verification may take, and a request's wait for a free worker: a
// 64 KiB replay plays in well under a second, so a worker past this has hung.
constexpr auto verifyDeadline = std::chrono::seconds(10);

// A worker's answer, a line, read from its descriptor until the deadline; nothing when it
// ends, fails or hangs. A worker writes one line a request, so nothing is read past it.
std::optional<std::string> readLine(int from, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{from, POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char bytes[4096];
        const ssize_t got = read(from, bytes, sizeof bytes);
        if (got <= 0) {
            return std::nullopt;
        }
        line.append(bytes, static_cast<std::size_t>(got));
        if (const std::size_t end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return line;
        }
    }
}

} // namespace

VerifierPool::VerifierPool(const std::filesystem::path& workerProgram, int workers)
    : program(workerProgram) {
    // A worker that dies must not take the server with it on the next write.
    signal(SIGPIPE, SIG_IGN);
    for (int i = 0; i < workers; ++i) {
        idle.push_back(spawnWorker(program));
    }
}

VerifierPool::~VerifierPool() = default;

Verdict VerifierPool::verify(const std::string& replayText, const std::string& sessionToken,
                             std::uint32_t seed) {
    std::unique_ptr<Worker> worker;
    {
        std::unique_lock held(lock);
        if (!freed.wait_for(held, verifyDeadline, [&] { return !idle.empty(); })) {
            throw std::runtime_error("every verifier is busy");
        }
        worker = std::move(idle.back());
        idle.pop_back();
    }
    const nlohmann::json request = {
        {"replay", replayText}, {"session", sessionToken}, {"seed", seed}};
    const std::string line =
        request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::optional<std::string> answer;
    if (std::fputs(line.c_str(), worker->requests) >= 0 && std::fflush(worker->requests) == 0) {
        answer =
            readLine(fileno(worker->verdicts), std::chrono::steady_clock::now() + verifyDeadline);
    }
    Verdict verdict;
    bool understood = false;
    if (answer) {
        try {
            const nlohmann::json got = nlohmann::json::parse(*answer);
            verdict.accepted = got.at("accepted").get<bool>();
            verdict.message = got.at("message").get<std::string>();
            verdict.score = got.value("score", 0);
            verdict.gameMs = got.value("gameMs", 0LL);
            verdict.steps = got.value("steps", 0LL);
            understood = true;
        } catch (const nlohmann::json::exception&) {
        }
    }
    if (!understood) {
        // The worker died, hung or lost its way: a new one takes its place.
        if (worker->pid > 0) {
            kill(worker->pid, SIGKILL);
        }
        worker.reset();
        worker = spawnWorker(program);
        verdict = refused("the replay could not be verified");
    }
    {
        std::lock_guard held(lock);
        idle.push_back(std::move(worker));
    }
    freed.notify_one();
    if (!understood) {
        throw std::runtime_error(verdict.message);
    }
    return verdict;
}

} // namespace leaderboard
