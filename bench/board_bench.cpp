// The online board's throughput: verified submissions a second (a whole game each) and top-50
// reads a second, on SQLite and on PostgreSQL, each beside the same server answering a fixed
// response (the CORS preflight, which no storage answers), the HTTP floor. The server runs on one
// core (CPU 0) with one verifying worker; the load is a bounded client of a few connections on
// 127.0.0.1, on the other cores. Not a test: run build/bench/board_bench by hand.
#include "tests/support/board_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr long long clockAtStart = 1'800'000'000'000;
constexpr int connections = 4;
constexpr int submissions = 300;
constexpr int reads = 3000;
int portInUse = 0; // of the board being measured

// Runs count requests through a bounded client of a few connections; requests a second.
double rate(int count, const std::function<bool(httplib::Client&, int)>& request) {
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", portInUse);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(60);
            for (int i; (i = next++) < count;) {
                if (!request(client, i)) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed > 0) {
        std::fprintf(stderr, "%d requests failed\n", failed.load());
        std::exit(1);
    }
    return count / seconds;
}

// A whole game for a session, recorded by the runner with the session's seed. The scripted
// player hands control to the masu at once and keeps it swimming upstream (up, a diagonal or
// a side step every 10 steps), so that the river seldom carries it off before the 60 seconds
// are up.
std::string recordedGame(const fs::path& folder, const std::string& session, std::uint32_t seed) {
    std::string script = "print none\nsession " + session +
                         "\nstart\ntick 17\nkeys 28\nframes 1\nkeys -\nframes 1\nkeys 44\nframes "
                         "1\nkeys -\nframes 1\n";
    constexpr const char* strokes[] = {"200", "200,203", "200,205", "203", "205"};
    std::mt19937 generator(seed);
    for (int step = 0; step < 3700; step += 10) {
        script +=
            std::string("keys ") + strokes[generator() % std::size(strokes)] + "\nframes 10\n";
    }
    return board_test::recordReplay(LILYHOP_HEADLESS, folder, script, seed);
}

// The game's length on its own clock, from the replay's last check of it.
double gameSeconds(const std::string& replay) {
    const std::string mark = "expect play.elapsedMs ";
    const std::size_t at = replay.rfind(mark);
    return at == std::string::npos ? 0 : std::atof(replay.c_str() + at + mark.size()) / 1000;
}

void measure(const char* engine, const std::vector<std::string>& storage, const fs::path& folder) {
    board_test::writeText(folder / "clock", std::to_string(clockAtStart));
    // On CPU 0 alone, the request log thrown away.
    std::vector<std::string> command = {"taskset", "-c", "0", LILYHOP_BOARD};
    command.insert(command.end(), storage.begin(), storage.end());
    command.insert(command.end(),
                   {"--listen", "127.0.0.1:0", "--workers", "1", "--sessions-per-minute", "0",
                    "--trusted-proxy", "127.0.0.1", "--key-file", (folder / "key").string(),
                    "--clock-file", (folder / "clock").string()});
    const board_test::Program board(command, "/dev/null");
    const int port = board.port;
    portInUse = port;

    std::vector<std::string> bodies;
    {
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < submissions; ++i) {
            // An address has one open session: each game comes from an address of its own.
            const httplib::Headers from = {
                {"X-Forwarded-For", "2001:db8:" + std::to_string(i) + "::1"}};
            const auto made = client.Post("/api/v1/sessions", from, "", "application/json");
            const json session = json::parse(made->body);
            bodies.push_back(json{{"session", session["session"]},
                                  {"name", "bench" + std::to_string(i)},
                                  {"replay", recordedGame(folder, session["session"],
                                                          session["seed"].get<std::uint32_t>())}}
                                 .dump());
        }
    }
    board_test::writeText(folder / "clock", std::to_string(clockAtStart + 600'000));
    double seconds = 0;
    for (const std::string& body : bodies) {
        seconds += gameSeconds(json::parse(body)["replay"].get<std::string>());
    }

    const auto health = [](httplib::Client& client, int) {
        const auto answer = client.Options("/api/v1/scores");
        return answer && answer->status == 204;
    };
    const double floorBefore = rate(reads, health);
    const double submitted = rate(submissions, [&](httplib::Client& client, int i) {
        const auto answer =
            client.Post("/api/v1/scores", bodies[static_cast<std::size_t>(i)], "application/json");
        return answer && answer->status == 201;
    });
    const double top50 = rate(reads, [](httplib::Client& client, int) {
        const auto answer = client.Get("/api/v1/boards/all?limit=50");
        return answer && answer->status == 200;
    });
    const double floorAfter = rate(reads, health);
    std::printf("%-10s  %8.0f  %10.0f  %10.0f  %10.0f  %9.1f s\n", engine, submitted, top50,
                floorBefore, floorAfter, seconds / submissions);
    std::fflush(stdout);
}

} // namespace

int main() {
    // The load and the PostgreSQL cluster stay off the board's core, where there is another.
    cpu_set_t others;
    sched_getaffinity(0, sizeof others, &others);
    CPU_CLR(0, &others);
    if (CPU_COUNT(&others) > 0) {
        sched_setaffinity(0, sizeof others, &others);
    }
    const fs::path folder = fs::temp_directory_path() / ("board_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    board_test::writeText(folder / "key", "a key for the board's benchmark\n");
    // The board reads a key only from a file that is its own alone.
    fs::permissions(folder / "key", fs::perms::owner_read | fs::perms::owner_write);
    std::printf("%d whole games submitted, %d reads; %d connections; server on CPU 0\n",
                submissions, reads, connections);
    std::printf("%-10s  %8s  %10s  %10s  %10s  %11s\n", "engine", "verified/s", "top-50/s",
                "floor/s", "floor/s after", "mean game");
    measure("SQLite", {"--data", (folder / "data").string()}, folder);

    FILE* cluster = popen(LILYHOP_POSTGRES_CLUSTER " start", "r");
    char line[512];
    std::string clusterFolder;
    std::string url;
    if (cluster != nullptr && std::fgets(line, sizeof line, cluster) != nullptr) {
        clusterFolder = std::string(line, std::strlen(line) - 1);
        if (std::fgets(line, sizeof line, cluster) != nullptr) {
            url = std::string(line, std::strlen(line) - 1);
        }
    }
    if (cluster != nullptr) {
        pclose(cluster);
    }
    if (!url.empty()) {
        measure("PostgreSQL", {"--database", url}, folder);
        std::system((std::string(LILYHOP_POSTGRES_CLUSTER " stop ") + clusterFolder).c_str());
    } else {
        std::printf("PostgreSQL: not installed\n");
    }
    fs::remove_all(folder);
    return 0;
}
