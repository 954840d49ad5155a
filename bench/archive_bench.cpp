// Keying against memcpy, unpacking against LZ4's and zlib's decoders, and the packer's
// ratio against LZ4's and zlib's, all in one run. After the usual table the run prints the
// comparisons as ratios.
//
// The corpus is built at run time from files that every Debian system has: every file in
// /usr/share/common-licenses in name order (the license texts), then /usr/bin/bash (a
// program). About a fifth of it is text, the rest machine code and data.
#include "pack.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes buildCorpus() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses", error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    files.push_back("/usr/bin/bash");
    Bytes corpus;
    for (const fs::path& file : files) {
        const Bytes content = readWhole(file);
        corpus.insert(corpus.end(), content.begin(), content.end());
    }
    return corpus;
}

// The corpus and its three compressed forms, made once.
struct Corpus {
    Bytes content = buildCorpus();
    Bytes packed = lilyarc::packBlock(content).value_or(Bytes{});
    Bytes lz4 = compressLz4(content);
    Bytes zlib = compressZlib(content);

    static Bytes compressLz4(const Bytes& content) {
        Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(content.size()))));
        const int size = LZ4_compress_default(
            reinterpret_cast<const char*>(content.data()), reinterpret_cast<char*>(out.data()),
            static_cast<int>(content.size()), static_cast<int>(out.size()));
        out.resize(static_cast<std::size_t>(std::max(size, 0)));
        return out;
    }
    static Bytes compressZlib(const Bytes& content) {
        uLongf size = compressBound(content.size());
        Bytes out(size);
        if (compress2(out.data(), &size, content.data(), content.size(), 6) != Z_OK) {
            size = 0;
        }
        out.resize(size);
        return out;
    }
};

const Corpus& corpus() {
    static const Corpus made;
    return made;
}

bool corpusReady(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.content.empty() || c.packed.empty() || c.lz4.empty() || c.zlib.empty()) {
        state.SkipWithError("the corpus could not be built or compressed");
        return false;
    }
    return true;
}

void setRatio(benchmark::State& state, const Bytes& compressed) {
    state.counters["ratio"] =
        static_cast<double>(compressed.size()) / static_cast<double>(corpus().content.size());
}

void setBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// --- Keying -------------------------------------------------------------------------------

void keyApplyKey(benchmark::State& state) {
    Bytes buffer(static_cast<std::size_t>(state.range(0)), 0x5A);
    const archive::KeyBytes key = archive::deriveKeyBytes("kaeru-to-masu/lilyhop-1.0.0.8");
    for (auto _ : state) {
        // Position 5: the run starts and ends off the 12-byte grid, as a member's does.
        archive::applyKey(buffer, key, 5);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, buffer.size());
}

void keyMemcpy(benchmark::State& state) {
    const Bytes source(static_cast<std::size_t>(state.range(0)), 0x5A);
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, source.size());
}

// --- Unpacking ----------------------------------------------------------------------------

void unpackBlock(benchmark::State& state) {
    if (!corpusReady(state)) {
        return;
    }
    Bytes out(corpus().content.size());
    for (auto _ : state) {
        if (!archive::unpackBlock(corpus().packed, out)) {
            state.SkipWithError("unpackBlock failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, out.size());
}

void unpackLz4(benchmark::State& state) {
    if (!corpusReady(state)) {
        return;
    }
    const Bytes& packed = corpus().lz4;
    Bytes out(corpus().content.size());
    for (auto _ : state) {
        const int size = LZ4_decompress_safe(
            reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
            static_cast<int>(packed.size()), static_cast<int>(out.size()));
        if (size != static_cast<int>(out.size())) {
            state.SkipWithError("LZ4_decompress_safe failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, out.size());
}

void unpackZlib(benchmark::State& state) {
    if (!corpusReady(state)) {
        return;
    }
    const Bytes& packed = corpus().zlib;
    Bytes out(corpus().content.size());
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, packed.data(), packed.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, out.size());
}

// --- Packing ------------------------------------------------------------------------------

void packBlock(benchmark::State& state) {
    if (!corpusReady(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lilyarc::packBlock(corpus().content));
    }
    setBytes(state, corpus().content.size());
    setRatio(state, corpus().packed);
}

void packLz4(benchmark::State& state) {
    if (!corpusReady(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Corpus::compressLz4(corpus().content));
    }
    setBytes(state, corpus().content.size());
    setRatio(state, corpus().lz4);
}

void packZlib6(benchmark::State& state) {
    if (!corpusReady(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Corpus::compressZlib(corpus().content));
    }
    setBytes(state, corpus().content.size());
    setRatio(state, corpus().zlib);
}

BENCHMARK(keyApplyKey)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(keyMemcpy)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(unpackBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(unpackLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(unpackZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(packBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(packLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(packZlib6)->Unit(benchmark::kMillisecond);

// The console table, and the CPU time per iteration of every benchmark for the comparisons
// printed after it (the best of repetitions).
class ComparingReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, as the library's own console output does.
    ComparingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            const auto [at, added] = seconds_.emplace(run.benchmark_name(), seconds);
            at->second = std::min(at->second, seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // How many times as fast as peer subject ran, on the same bytes.
    void printSpeed(const std::string& what, const std::string& subject,
                    const std::string& peer) const {
        const auto a = seconds_.find(subject);
        const auto b = seconds_.find(peer);
        if (a != seconds_.end() && b != seconds_.end()) {
            std::cout << what << ": " << b->second / a->second << '\n';
        }
    }

  private:
    std::map<std::string, double> seconds_;
};

void printSize(const std::string& what, const Bytes& subject, const Bytes& peer) {
    if (!peer.empty()) {
        std::cout << what << ": "
                  << static_cast<double>(subject.size()) / static_cast<double>(peer.size()) << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const Corpus& c = corpus();
    std::cout << "\nCorpus: " << c.content.size()
              << " bytes (/usr/share/common-licenses/*, then /usr/bin/bash)\n"
              << "Throughput as a multiple of the peer's (above 1: faster than the peer)\n";
    reporter.printSpeed("  applyKey / memcpy, 64 KiB (aim: 0.8 or more)", "keyApplyKey/65536",
                        "keyMemcpy/65536");
    reporter.printSpeed("  applyKey / memcpy, 4 MiB (aim: 0.8 or more)", "keyApplyKey/4194304",
                        "keyMemcpy/4194304");
    reporter.printSpeed("  unpackBlock / zlib uncompress (aim: 1.5 or more)", "unpackBlock",
                        "unpackZlib");
    reporter.printSpeed("  unpackBlock / LZ4_decompress_safe", "unpackBlock", "unpackLz4");
    reporter.printSpeed("  packBlock / zlib level 6", "packBlock", "packZlib6");
    reporter.printSpeed("  packBlock / LZ4_compress_default", "packBlock", "packLz4");
    std::cout << "Compressed size as a multiple of the peer's (below 1: smaller than the peer)\n";
    printSize("  packBlock / LZ4_compress_default", c.packed, c.lz4);
    printSize("  packBlock / zlib level 6", c.packed, c.zlib);
    return 0;
}
