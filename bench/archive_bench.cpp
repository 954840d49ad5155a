// Keying against memcpy, unpacking against LZ4's and zlib's decoders, and the packer's levels
// against LZ4HC and zlib in speed and size, all in one run. After the usual table the run
// prints the comparisons as ratios.
//
// Two corpora, built at run time:
// - text and a program: every file in /usr/share/common-licenses in name order (the license
//   texts), then /usr/bin/bash. About a fifth of it is text.
// - pictures, sounds and a program: the game's own PNG and MP3 files, when the build has
//   put them in its game folder (the members of build/game/image.data and sound.data, or the
//   loose files of build/game/image and sound), else stand-ins: the 512 x 512 PNG icons of
//   /usr/share/icons/Adwaita, and 1 MiB of MP3-like frames (a 4-byte frame head, then bytes
//   that do not compress); then /usr/bin/bash.
#include "bench/timing_reporter.h"
#include "pack.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using lilyarc::PackLevel;

// A file that cannot be opened gives an empty result and no error, so a missing input only makes
// the corpus shorter.
Bytes readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The regular files under folder whose names end in one of extensions, in path order.
std::vector<fs::path> filesUnder(const fs::path& folder,
                                 std::initializer_list<std::string_view> extensions) {
    std::vector<fs::path> files;
    std::error_code error;
    // The calls taking an error code end the walk instead of throwing: a missing folder gives no
    // files, and a failed step keeps those found so far. The extension is compared with its dot
    // and its case, so ".PNG" does not match ".png".
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() &&
            std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no promised order. Sorting keeps the corpus bytes, and with them the
    // packed sizes and times, the same from run to run over the same files.
    std::sort(files.begin(), files.end());
    return files;
}

void append(Bytes& corpus, const fs::path& file) {
    const Bytes content = readWhole(file);
    corpus.insert(corpus.end(), content.begin(), content.end());
}

// MP3 frames are a 4-byte head and compressed sound, which packs no further.
Bytes mp3LikeFrames(std::size_t size) {
    // The frame size counts the head, so each frame is 4 fixed bytes and 414 random ones.
    constexpr std::size_t FrameSize = 418;
    // The fixed seed gives the same bytes on every run, so results can be compared between runs.
    std::mt19937 random(2024);
    Bytes frames;
    while (frames.size() < size) {
        frames.insert(frames.end(), {0xFF, 0xFB, 0x90, 0x64});
        for (std::size_t i = 4; i < FrameSize; ++i) {
            frames.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    // The loop stops at the first whole frame that reaches size, and the surplus is cut here. For
    // 1 MiB, 2509 frames make 1048762 bytes, so the last one loses 186 and the result is exactly
    // 1048576.
    frames.resize(size);
    return frames;
}

// One input and its compressed forms. An empty form means that its compression failed; corpusReady
// and printSize rely on that. The builders initialise it by position, so a new or moved field
// changes their brace lists too.
struct Corpus {
    std::string name;
    std::string description;
    Bytes content;
    // Holds a block for each of lilyarc::PackLevels once makeCorpora has run. Readers use at(),
    // which throws for a level that was not filled in.
    std::map<PackLevel, Bytes> packed;
    Bytes lz4hc9;
    Bytes lz4hc12;
    Bytes zlib6;
    Bytes zlib9;
};

// The buffer has the worst-case size, so incompressible input still fits. LZ4 counts in int, so
// content must stay within that range.
Bytes compressLz4hc(const Bytes& content, int level) {
    Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(content.size()))));
    const int size = LZ4_compress_HC(
        reinterpret_cast<const char*>(content.data()), reinterpret_cast<char*>(out.data()),
        static_cast<int>(content.size()), static_cast<int>(out.size()), level);
    // LZ4 returns 0 when it fails, which leaves an empty result as the mark of failure.
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    return out;
}

Bytes compressZlib(const Bytes& content, int level) {
    // size goes into compress2 as the buffer's capacity and comes back as the compressed length.
    // Any failure sets it to 0, giving the same empty result as compressLz4hc.
    uLongf size = compressBound(content.size());
    Bytes out(size);
    if (compress2(out.data(), &size, content.data(), content.size(), level) != Z_OK) {
        size = 0;
    }
    out.resize(size);
    return out;
}

Corpus textAndProgram() {
    Corpus corpus{"text", "/usr/share/common-licenses/*, then /usr/bin/bash", {}, {}, {}, {}, {},
                  {}};
    std::vector<fs::path> files;
    // With the error code a missing license folder is simply an empty listing, and the corpus is
    // then the program alone.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses", error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        append(corpus.content, file);
    }
    append(corpus.content, "/usr/bin/bash");
    return corpus;
}

// The game's files of one of its folders (image or sound): the members of its archive
// folder.data, or the loose files of the folder when the build lays them out so; nothing
// when the build has not made them.
std::vector<Bytes> gameFiles(const std::string& folder, std::string_view extension) {
    const fs::path game = LILYHOP_GAME_DIR;
    std::vector<Bytes> files;
    // An archive that opens decides the result, even when it lists no files; the loose files are
    // tried only when it does not open. The extension filters just the loose files, while from the
    // archive every member that is not a directory is taken.
    if (const archive::ArchivePtr opened =
            archive::loadArchiveTables((game / (folder + ".data")).string(), LILYHOP_ARCHIVE_KEY)) {
        for (const archive::ListedEntry& listed : archive::listEntries(*opened)) {
            if (!listed.entry.isDirectory()) {
                // A member that cannot be read stays in the list as an empty entry, so it still
                // counts in the description's totals.
                files.push_back(archive::readMember(*opened, listed.entry).value_or(Bytes{}));
            }
        }
        return files;
    }
    for (const fs::path& file : filesUnder(game / folder, {extension})) {
        files.push_back(readWhole(file));
    }
    return files;
}

Corpus picturesSoundsAndProgram() {
    Corpus corpus{"media", "", {}, {}, {}, {}, {}, {}};
    const std::vector<Bytes> pictures = gameFiles("image", ".png");
    const std::vector<Bytes> sounds = gameFiles("sound", ".mp3");
    if (!pictures.empty() || !sounds.empty()) {
        corpus.description = "the game's " + std::to_string(pictures.size()) + " pictures and " +
                             std::to_string(sounds.size()) + " sounds from " + LILYHOP_GAME_DIR;
        // Pictures go in before sounds, each in the order gameFiles returned them.
        for (const std::vector<Bytes>* files : {&pictures, &sounds}) {
            for (const Bytes& file : *files) {
                corpus.content.insert(corpus.content.end(), file.begin(), file.end());
            }
        }
    } else {
        const std::vector<fs::path> icons =
            filesUnder("/usr/share/icons/Adwaita/512x512", {".png"});
        corpus.description = "stand-ins: " + std::to_string(icons.size()) +
                             " PNG icons of /usr/share/icons/Adwaita/512x512, 1 MiB of "
                             "MP3-like frames";
        for (const fs::path& file : icons) {
            append(corpus.content, file);
        }
        const Bytes frames = mp3LikeFrames(1 << 20);
        corpus.content.insert(corpus.content.end(), frames.begin(), frames.end());
    }
    // Both branches end with the same program, so its name and its bytes are added once here.
    corpus.description += ", then /usr/bin/bash";
    append(corpus.content, "/usr/bin/bash");
    return corpus;
}

// Both corpora in every packed form, made once before the benchmarks run.
std::vector<Corpus> makeCorpora() {
    // The contents are complete before any packing starts, so every form of a corpus is made from
    // the same bytes and the size ratios compare like with like.
    std::vector<Corpus> corpora{textAndProgram(), picturesSoundsAndProgram()};
    for (Corpus& corpus : corpora) {
        for (const PackLevel level : lilyarc::PackLevels) {
            // A failed pack is stored as an empty block, which makes corpusReady skip this
            // corpus's benchmarks.
            corpus.packed[level] = lilyarc::packBlock(corpus.content, level).value_or(Bytes{});
        }
        corpus.lz4hc9 = compressLz4hc(corpus.content, 9);
        corpus.lz4hc12 = compressLz4hc(corpus.content, 12);
        corpus.zlib6 = compressZlib(corpus.content, 6);
        corpus.zlib9 = compressZlib(corpus.content, 9);
    }
    return corpora;
}

// Checks the content and the forms that the benchmarks decode or time. The LZ4HC 12 and zlib 9
// forms serve only the size comparison, where printSize leaves out an empty peer.
bool corpusReady(benchmark::State& state, const Corpus& corpus) {
    const bool ready = !corpus.content.empty() && !corpus.lz4hc9.empty() && !corpus.zlib6.empty() &&
                       std::all_of(corpus.packed.begin(), corpus.packed.end(),
                                   [](const auto& packed) { return !packed.second.empty(); });
    if (!ready) {
        state.SkipWithError("the corpus could not be built or compressed");
    }
    return ready;
}

// Callers pass the unpacked size, for packing and unpacking alike, so throughputs compare whatever
// the compression ratio. For example, 10 iterations over 2000000 bytes count as 20000000.
void setBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// --- Keying -------------------------------------------------------------------------------

void keyApplyKey(benchmark::State& state) {
    Bytes buffer(static_cast<std::size_t>(state.range(0)), 0x5A);
    // The key is derived before the loop, so the time covers applyKey alone.
    const archive::KeyBytes key = archive::deriveKeyBytes("kaeru-to-masu/lilyhop-1.0.0.8");
    for (auto _ : state) {
        // Position 5: the run starts and ends off the 12-byte grid, as a member's does.
        archive::applyKey(buffer, key, 5);
        // These two calls make the compiler treat the buffer as read and memory as changed, so it
        // cannot drop or merge the passes.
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

// The sizes become part of the run names, 64 << 10 as "/65536" and 4 << 20 as "/4194304". main
// looks the times up under those names, so change both together.
BENCHMARK(keyApplyKey)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(keyMemcpy)->Arg(64 << 10)->Arg(4 << 20);

// --- Unpacking and packing, per corpus -------------------------------------------------------

// Unpacks the default level's block, the form in which the game's archives ship.
void unpackBlock(benchmark::State& state, const Corpus& corpus) {
    if (!corpusReady(state, corpus)) {
        return;
    }
    const Bytes& packed = corpus.packed.at(PackLevel::Default);
    // Allocated once, outside the timed loop, at exactly the unpacked size. The packed block is
    // handed over without that size, so it has to come from the corpus.
    Bytes out(corpus.content.size());
    for (auto _ : state) {
        if (!archive::unpackBlock(packed, out)) {
            state.SkipWithError("unpackBlock failed");
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, out.size());
}

void unpackLz4(benchmark::State& state, const Corpus& corpus) {
    if (!corpusReady(state, corpus)) {
        return;
    }
    Bytes out(corpus.content.size());
    for (auto _ : state) {
        const int size = LZ4_decompress_safe(reinterpret_cast<const char*>(corpus.lz4hc9.data()),
                                             reinterpret_cast<char*>(out.data()),
                                             static_cast<int>(corpus.lz4hc9.size()),
                                             static_cast<int>(out.size()));
        // LZ4 returns a negative number for a malformed block and otherwise the count of bytes
        // written, so only a full-length result counts as success.
        if (size != static_cast<int>(out.size())) {
            state.SkipWithError("LZ4_decompress_safe failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, out.size());
}

void unpackZlib(benchmark::State& state, const Corpus& corpus) {
    if (!corpusReady(state, corpus)) {
        return;
    }
    Bytes out(corpus.content.size());
    for (auto _ : state) {
        // uncompress reads size as the room in out and overwrites it with the decoded length, so
        // each pass starts again from the full capacity.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, corpus.zlib6.data(), corpus.zlib6.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, out.size());
}

void packBlock(benchmark::State& state, const Corpus& corpus, PackLevel level) {
    if (!corpusReady(state, corpus)) {
        return;
    }
    for (auto _ : state) {
        // Handing the result over keeps the packing from being optimised away. The time includes
        // creating and freeing that result.
        benchmark::DoNotOptimize(lilyarc::packBlock(corpus.content, level));
    }
    setBytes(state, corpus.content.size());
}

void packLz4hc9(benchmark::State& state, const Corpus& corpus) {
    if (!corpusReady(state, corpus)) {
        return;
    }
    for (auto _ : state) {
        // Times the whole helper, so allocating and zero-filling the worst-case output buffer
        // counts as well as LZ4's own work.
        benchmark::DoNotOptimize(compressLz4hc(corpus.content, 9));
    }
    setBytes(state, corpus.content.size());
}

// Registration and the printed comparisons both build the name here, since a time is found only
// under the exact name it ran with.
std::string packName(PackLevel level, const Corpus& corpus) {
    return "pack/" + std::string(lilyarc::nameOf(level)) + "/" + corpus.name;
}

void registerCorpus(const Corpus& corpus) {
    // std::cref stores a reference where the registration would otherwise copy the whole corpus
    // with its packed forms. The corpus must therefore outlive the run.
    benchmark::RegisterBenchmark(("unpack/" + corpus.name).c_str(), unpackBlock, std::cref(corpus))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("unpackLz4/" + corpus.name).c_str(), unpackLz4, std::cref(corpus))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("unpackZlib/" + corpus.name).c_str(), unpackZlib,
                                 std::cref(corpus))
        ->Unit(benchmark::kMillisecond);
    for (const PackLevel level : lilyarc::PackLevels) {
        benchmark::RegisterBenchmark(packName(level, std::cref(corpus)).c_str(), packBlock, corpus,
                                     level)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("packLz4hc9/" + corpus.name).c_str(), packLz4hc9,
                                 std::cref(corpus))
        ->Unit(benchmark::kMillisecond);
}

// How many times as fast as peer subject ran, on the same bytes (the best CPU time per
// iteration of each over the repetitions).
void printSpeed(const TimingReporter& reporter, const std::string& what, const std::string& subject,
                const std::string& peer) {
    const double subjectSeconds = reporter.times(subject).cpu;
    const double peerSeconds = reporter.times(peer).cpu;
    // Without a positive time on both sides there is no ratio, and the line is left out instead of
    // dividing by zero.
    if (subjectSeconds > 0 && peerSeconds > 0) {
        // Over equal bytes the throughput ratio is the inverse of the time ratio, hence the peer
        // on top: 0.02 s for the peer and 0.01 s for the subject print 2.
        std::cout << what << ": " << peerSeconds / subjectSeconds << '\n';
    }
}

// The best CPU time per iteration of subject.
void printSeconds(const TimingReporter& reporter, const std::string& what,
                  const std::string& subject) {
    const double seconds = reporter.times(subject).cpu;
    if (seconds > 0) {
        std::cout << what << ": " << seconds << " s\n";
    }
}

void printSize(const std::string& what, const Bytes& subject, const Bytes& peer) {
    // An empty peer is a failed compression; skipping it also avoids a division by zero. Otherwise
    // 900000 bytes against 1000000 print 0.9.
    if (!peer.empty()) {
        std::cout << what << ": "
                  << static_cast<double>(subject.size()) / static_cast<double>(peer.size()) << '\n';
    }
}

void printComparisons(const TimingReporter& reporter, const Corpus& corpus) {
    const std::string& name = corpus.name;
    std::cout << "\nCorpus \"" << name << "\": " << corpus.content.size() << " bytes ("
              << corpus.description << ")\n"
              << "Throughput as a multiple of the peer's (above 1: faster than the peer)\n";
    // Each decoder reads its own format: the default level's block here, LZ4HC 9 and zlib 6 output
    // for the peers. What they share is the unpacked bytes, so the inputs differ in length.
    printSpeed(reporter, "  unpackBlock (default level) / LZ4_decompress_safe (aim: 0.5 or more)",
               "unpack/" + name, "unpackLz4/" + name);
    printSpeed(reporter, "  unpackBlock (default level) / zlib uncompress (aim: 3 or more)",
               "unpack/" + name, "unpackZlib/" + name);
    // LZ4HC 9 is the one peer whose packing is timed, so every level is set against that same
    // time.
    for (const PackLevel level : lilyarc::PackLevels) {
        printSpeed(reporter, "  packBlock " + std::string(lilyarc::nameOf(level)) + " / LZ4HC 9",
                   packName(level, corpus), "packLz4hc9/" + name);
    }
    printSeconds(reporter, "  packBlock default, time per pack of the whole corpus",
                 packName(PackLevel::Default, corpus));
    std::cout << "Packed size as a multiple of the peer's (below 1: smaller than the peer)\n";
    for (const PackLevel level : lilyarc::PackLevels) {
        const std::string subject = "  packBlock " + std::string(lilyarc::nameOf(level));
        const Bytes& packed = corpus.packed.at(level);
        // Only Best and Default have a size aim, and it is measured against LZ4HC 9, so the other
        // three lines go without one.
        const char* aim = level == PackLevel::Best      ? " (aim: 0.9 or less)"
                          : level == PackLevel::Default ? " (aim: 1 or less)"
                                                        : "";
        printSize(subject + " / LZ4HC 9" + aim, packed, corpus.lz4hc9);
        printSize(subject + " / LZ4HC 12", packed, corpus.lz4hc12);
        printSize(subject + " / zlib level 6", packed, corpus.zlib6);
        printSize(subject + " / zlib level 9", packed, corpus.zlib9);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Initialize takes out the flags it knows, and whatever remains is reported as an error. Doing
    // this first makes a mistyped flag fail before the slow building of the corpora.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Must stay alive and unmoved until the run is over, because registered benchmarks refer to
    // its elements.
    const std::vector<Corpus> corpora = makeCorpora();
    for (const Corpus& corpus : corpora) {
        registerCorpus(corpus);
    }
    // Keeps the measured times after the run, so the ratios below can be worked out once all
    // benchmarks have finished.
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << "\nKeying throughput as a multiple of memcpy's\n";
    printSpeed(reporter, "  applyKey / memcpy, 64 KiB (aim: 0.8 or more)", "keyApplyKey/65536",
               "keyMemcpy/65536");
    printSpeed(reporter, "  applyKey / memcpy, 4 MiB (aim: 0.8 or more)", "keyApplyKey/4194304",
               "keyMemcpy/4194304");
    for (const Corpus& corpus : corpora) {
        printComparisons(reporter, corpus);
    }
    return 0;
}
