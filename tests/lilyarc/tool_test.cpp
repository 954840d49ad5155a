// The archive tool's command line: exit status, messages, and what it leaves on disk.
#include "pack.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using lilyarc_test::Bytes;

struct ToolResult {
    // The tool's exit status, or -1 when it did not exit by itself, as when a signal ended it; 127
    // means that it could not be started.
    int status = -1;
    std::string out;
    std::string err;
};

// A limit on one of the tool's resources (setrlimit).
struct Limit {
    int resource;
    // Set as both the soft and the hard limit; in bytes for the two resources limited below,
    // RLIMIT_FSIZE and RLIMIT_AS.
    rlim_t value;
};

// Runs lilyarc with arguments, under a limit when one is given; its output goes through
// files in scratch.
ToolResult runTool(const std::vector<std::string>& arguments,
                   std::optional<Limit> limit = std::nullopt) {
    // One folder serves all runs of this test program. Each run overwrites out and err, so their
    // contents are copied into the result before returning, and two runs must not overlap.
    static lilyarc_test::TempDir scratch;
    const fs::path out = scratch.path / "out";
    const fs::path err = scratch.path / "err";
    std::vector<std::string> line{LILYARC_TOOL};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of line, which must stay unchanged until execv. The
    // list is built before the fork so that the child has no memory to allocate.
    std::vector<char*> argv;
    for (std::string& argument : line) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Past a file size limit a write fails rather than ending the program.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is set in the child alone, so the test program keeps its own, and it lasts
        // through execv, as does the ignored signal. Without a limit, value is a placeholder that
        // setrlimit never sees.
        const rlimit value = limit ? rlimit{limit->value, limit->value} : rlimit{};
        if (outFile >= 0 && errFile >= 0 && ::dup2(outFile, 1) == 1 && ::dup2(errFile, 2) == 2 &&
            (!limit || setrlimit(limit->resource, &value) == 0)) {
            execv(LILYARC_TOOL, argv.data());
        }
        // Reached only when a step above or execv itself fails. _exit leaves out the exit handlers
        // and buffered output that the child copied from the test program. No test expects 127, so
        // a tool that did not start cannot pass for one that failed as it should.
        _exit(127);
    }
    int status = 0;
    // Waiting comes before reading: once the child has ended, out and err hold all that it wrote.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    const Bytes outBytes = lilyarc_test::readFile(out);
    const Bytes errBytes = lilyarc_test::readFile(err);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::string(outBytes.begin(), outBytes.end()),
            std::string(errBytes.begin(), errBytes.end())};
}

// Every file below folder, by relative path, with its content.
std::map<std::string, Bytes> filesBelow(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are listed too, with empty content, so comparing two maps also finds a missing
        // or extra folder. An empty file and a folder of the same name look alike here.
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? lilyarc_test::readFile(entry.path()) : Bytes{};
    }
    return files;
}

// Gives each test a new temporary folder, since GoogleTest makes a fixture object per test. It
// holds a source folder with four files: one that packs well, an empty one, one that does not
// compress, and one whose path is not ASCII. The archive path lies beside source, not in it, so
// packing never meets its own output, and nothing exists there until a test packs.
class Tool : public testing::Test {
  protected:
    void SetUp() override {
        lilyarc_test::writeFile(source() / "Title.PNG", lilyarc_test::wordBytes(4000, 1));
        lilyarc_test::writeFile(source() / "empty.txt", "");
        lilyarc_test::writeFile(source() / "sub/noise.bin", lilyarc_test::randomBytes(500, 2));
        lilyarc_test::writeFile(source() / "音楽/蛙.mp3", lilyarc_test::wordBytes(3000, 3));
    }
    fs::path source() const { return work.path / "source"; }
    fs::path archivePath() const { return work.path / "assets.data"; }

    lilyarc_test::TempDir work;
};

// The whole round trip under one key. Only the pack is an ASSERT, since without an archive the
// later steps mean nothing.
TEST_F(Tool, PacksListsVerifiesAndExtracts) {
    const std::string key = "kaeru-to-masu/lilyhop-1.0.0.8";
    ToolResult result = runTool({"pack", source().string(), archivePath().string(), "--key", key});
    ASSERT_EQ(result.status, 0) << result.err;

    result = runTool({"list", archivePath().string(), "--key", key});
    EXPECT_EQ(result.status, 0) << result.err;
    // The check stops after the unpacked size: the field that follows depends on how well the
    // words compress. For the empty and the random file it is known, 0 and 500, so those lines are
    // compared to their end.
    EXPECT_NE(result.out.find("Title.PNG\t4000\t"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\tpacked\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("empty.txt\t0\t0\tstored\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("sub/noise.bin\t500\t500\tstored\n"), std::string::npos);
    EXPECT_NE(result.out.find("音楽/蛙.mp3\t3000\t"), std::string::npos) << result.out;

    result = runTool({"verify", archivePath().string(), "--key", key});
    EXPECT_EQ(result.status, 0) << result.err;

    const fs::path extracted = work.path / "extracted";
    result = runTool({"extract", archivePath().string(), extracted.string(), "--key", key});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(filesBelow(extracted), filesBelow(source()));
}

TEST_F(Tool, ExtractGivesFilesAndFoldersTheTimesTheArchiveHolds) {
    // 2020-01-02 03:04:05.1234567 UTC and a day earlier: times to 100 ns, as archives hold
    // them.
    const timespec written{1577934245, 123456700};
    // 500 ns is five steps of 100 ns: a time cut to whole microseconds would come back as 0 ns and
    // fail the comparison below.
    const timespec earlier{1577934245 - 86400, 500};
    for (const auto& [path, time] : {std::pair{source() / "Title.PNG", written},
                                     {source() / "sub/noise.bin", earlier},
                                     {source() / "sub", earlier},
                                     {source() / "音楽", written}}) {
        // utimensat takes the access time first and the modification time second. Both are set,
        // but only the second is checked after extraction.
        const timespec times[2] = {time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    ASSERT_EQ(runTool({"pack", source().string(), archivePath().string()}).status, 0);
    const fs::path extracted = work.path / "extracted";
    const ToolResult result = runTool({"extract", archivePath().string(), extracted.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // The folders are the harder case: creating or renaming a file inside a folder renews the
    // folder's own time, so sub keeps the earlier time only if it is set after noise.bin is in
    // place.
    for (const auto& [path, time] : {std::pair{"Title.PNG", written},
                                     {"sub/noise.bin", earlier},
                                     {"sub", earlier},
                                     {"音楽", written}}) {
        struct stat status {};
        ASSERT_EQ(::stat((extracted / path).c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mtim.tv_sec, time.tv_sec) << path;
        EXPECT_EQ(status.st_mtim.tv_nsec, time.tv_nsec) << path;
    }
}

TEST_F(Tool, ExtractLeavesOutADamagedMemberAndWritesTheRest) {
    ASSERT_EQ(runTool({"pack", source().string(), archivePath().string()}).status, 0);
    {
        // The first byte of Title.PNG's packed block: its unpacked size no longer agrees.
        const archive::ArchivePtr opened =
            archive::loadArchiveTables(archivePath().string(), std::nullopt);
        ASSERT_TRUE(opened);
        const auto entry = archive::findFileEntry(*opened, "TITLE.PNG");
        // The damage below relies on a packed block, so a stored Title.PNG would make the test
        // meaningless and ends it here.
        ASSERT_TRUE(entry && !archive::isStored(*entry, 6));
        Bytes bytes = lilyarc_test::readFile(archivePath());
        // dataOffset counts from the end of the header, so the header's size is added to get the
        // position in the file. Flipping one bit with XOR changes the byte whatever its value was,
        // and at() throws if the position lies outside the file.
        bytes.at(archive::headerSize(6) + entry->dataOffset) ^= 0x40;
        lilyarc_test::writeFile(archivePath(), bytes);
    }
    const fs::path extracted = work.path / "extracted";
    const ToolResult result = runTool({"extract", archivePath().string(), extracted.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Title.PNG"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
    auto expected = filesBelow(source());
    // Comparing the whole map then shows both that the other members arrived intact and that
    // nothing of Title.PNG was left, under its own name or another.
    expected.erase("Title.PNG");
    EXPECT_EQ(filesBelow(extracted), expected);
}

// A name as long as the system allows (255 bytes) is extracted too: the temporary file it
// is written under first needs a name of its own that fits.
TEST_F(Tool, ExtractWritesAMemberWhoseNameIsAsLongAsTheSystemAllows) {
    const fs::path folder = work.path / "long";
    const std::string name(255, 'n');
    lilyarc_test::writeFile(folder / name, lilyarc_test::randomBytes(100, 4));
    ASSERT_EQ(runTool({"pack", folder.string(), archivePath().string()}).status, 0);
    const fs::path extracted = work.path / "extracted";
    const ToolResult result = runTool({"extract", archivePath().string(), extracted.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(filesBelow(extracted), filesBelow(folder));
}

TEST_F(Tool, ExtractStopsAtTheFirstFileItCannotWriteAndSaysWhy) {
    // Files are written in name order; no file may grow past 64 KiB.
    const fs::path folder = work.path / "three";
    // Against the limit of 65,536 bytes, a.bin and c.bin fit with 1,000 bytes and b.bin does not
    // with 100,000. As c.bin could be written, its absence shows that extraction stopped and did
    // not just skip b.bin.
    lilyarc_test::writeFile(folder / "a.bin", lilyarc_test::randomBytes(1000, 1));
    lilyarc_test::writeFile(folder / "b.bin", lilyarc_test::randomBytes(100'000, 2));
    lilyarc_test::writeFile(folder / "c.bin", lilyarc_test::randomBytes(1000, 3));
    // Packed without the limit: random bytes do not shrink, so the archive itself, with some
    // 102,000 bytes of content, would not fit under it.
    ASSERT_EQ(runTool({"pack", folder.string(), archivePath().string()}).status, 0);
    const fs::path extracted = work.path / "extracted";
    const ToolResult result = runTool({"extract", archivePath().string(), extracted.string()},
                                      Limit{RLIMIT_FSIZE, 64 << 10});
    EXPECT_EQ(result.status, 1);
    // EFBIG is what write reports past the limit while SIGXFSZ is ignored, as runTool arranges;
    // otherwise the signal would end the tool before it could print this.
    EXPECT_EQ(result.err, "lilyarc: cannot extract the member b.bin: cannot write " +
                              (extracted / "b.bin").string() + ": " + std::strerror(EFBIG) + "\n");
    // a.bin whole, and nothing of b.bin, not even under a temporary name.
    const auto left = filesBelow(extracted);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.contains("a.bin") && left.at("a.bin") == filesBelow(folder).at("a.bin"));
}

TEST_F(Tool, HelpAndWrongCommandLines) {
    const ToolResult help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: lilyarc pack FOLDER ARCHIVE"), std::string::npos);

    const std::string folder = source().string();
    const std::string archive = archivePath().string();
    // Each line has one thing wrong, and the rest would do. Status 2 marks a wrong command line, 1
    // a command that failed. The list and verify lines name an archive that does not exist, which
    // by itself would give 1, so they also show that the arguments are checked before the archive
    // is opened.
    const std::vector<std::vector<std::string>> wrongLines{
        {},
        {"unpack", archive},
        {"pack", folder},
        {"list", archive, "extra"},
        {"pack", folder, archive, "--version", "7"},
        {"pack", folder, archive, "--version", "six"},
        {"pack", folder, archive, "--code-page", "437"},
        {"pack", folder, archive, "--key", "k", "--no-key"},
        {"pack", folder, archive, "--key"},
        {"pack", folder, archive, "--level", "max"},
        {"list", archive, "--version", "6"},
        {"verify", archive, "--level", "best"},
        {"verify", archive, "--fast"},
    };
    for (const auto& line : wrongLines) {
        const ToolResult result = runTool(line);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(line);
        EXPECT_NE(result.err.find("lilyarc: "), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(archivePath()));
}

TEST_F(Tool, BadArchivesFailWithAMessage) {
    ASSERT_EQ(runTool({"pack", source().string(), archivePath().string(), "--key", "right"}).status,
              0);
    const Bytes whole = lilyarc_test::readFile(archivePath());
    const fs::path garbage = work.path / "garbage.data";
    lilyarc_test::writeFile(garbage, lilyarc_test::randomBytes(4000, 9));
    const fs::path truncated = work.path / "truncated.data";
    // The cut takes the last 40 bytes, and verify gets the right key for this file, so the failure
    // comes from the missing end and not from the key.
    lilyarc_test::writeFile(truncated, std::span(whole).first(whole.size() - 40));

    const std::vector<std::vector<std::string>> failing{
        {"list", (work.path / "missing.data").string()},
        {"list", garbage.string()},
        {"verify", garbage.string()},
        {"extract", garbage.string(), (work.path / "out").string()},
        {"verify", archivePath().string(), "--key", "wrong"},
        {"verify", truncated.string(), "--key", "right"},
    };
    for (const auto& line : failing) {
        const ToolResult result = runTool(line);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(line);
        EXPECT_NE(result.err.find("lilyarc: "), std::string::npos) << testing::PrintToString(line);
    }
    // Extracting garbage must fail before the target folder is made.
    EXPECT_FALSE(fs::exists(work.path / "out"));
}

TEST_F(Tool, ExtractRefusesPathsThatLeaveTheFolder) {
    // Makes a folder when given entries and otherwise a file that holds "escaped". An empty list
    // therefore means a file; isDirectory has to be set before the list is moved away.
    const auto entry = [](std::string name, std::vector<lilyarc::TreeEntry> entries = {}) {
        lilyarc::TreeEntry made;
        made.name = std::move(name);
        made.isDirectory = !entries.empty();
        made.content = lilyarc_test::bytesOf("escaped");
        made.entries = std::move(entries);
        return made;
    };
    // These trees go straight to writeArchive because a real folder could not supply them all: no
    // file on disk can have an empty name, or one with a slash in it.
    const std::vector<std::vector<lilyarc::TreeEntry>> escaping{
        {entry("..", {entry("escaped.txt")})},
        {entry("sub", {entry("../../escaped.txt")})},
        {entry("", {entry("escaped.txt")})},
        {entry("..\\escaped.txt")},
    };
    for (const auto& entries : escaping) {
        SCOPED_TRACE(entries[0].name);
        lilyarc_test::TempDir scratch;
        lilyarc::TreeEntry root;
        root.isDirectory = true;
        root.entries = entries;
        // A member with nothing wrong, placed last. If the tool skipped the bad path and carried
        // on, this file would appear and the count below would be 2 or more.
        root.entries.push_back(entry("harmless.txt"));
        const fs::path archive = scratch.path / "evil.data";
        lilyarc::writeArchive(root, archive, {});
        // Two levels below scratch, so that a path that climbs out still lands where filesBelow
        // looks: from a/b, sub/../../escaped.txt ends up as a/escaped.txt.
        const fs::path target = scratch.path / "a" / "b";

        const ToolResult result = runTool({"extract", archive.string(), target.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("refusing"), std::string::npos) << result.err;
        // Nothing at all was written, inside the folder or outside it.
        EXPECT_EQ(filesBelow(scratch.path).size(), 1u);
    }
}

TEST_F(Tool, AFailedPackLeavesNoPartialArchive) {
    const fs::path folder = work.path / "output";
    fs::create_directories(folder);
    const fs::path existing = folder / "existing.data";
    ASSERT_EQ(runTool({"pack", source().string(), existing.string()}).status, 0);
    const Bytes before = lilyarc_test::readFile(existing);
    const fs::path fifoFolder = work.path / "with-fifo";
    fs::create_directories(fifoFolder);
    // A pipe is neither a file nor a folder. Opening one to read normally waits for a writer, and
    // none comes here, so a tool that tried would hang the test.
    ASSERT_EQ(::mkfifo((fifoFolder / "pipe").c_str(), 0600), 0);
    fs::create_directories(folder / "taken.data");

    struct FailedPack {
        std::string why;
        fs::path folder;
        fs::path archive;
    };
    // The first two aim at a path where nothing exists and must leave it so; the third aims at a
    // finished archive, which must keep its old bytes.
    const std::vector<FailedPack> failures{
        {"missing folder", work.path / "missing", folder / "new.data"},
        {"a file for a folder", source() / "Title.PNG", folder / "new.data"},
        {"a folder that holds a pipe", fifoFolder, existing},
        // The archive is written in full before this fails: renaming it onto a folder.
        {"the archive path is a folder", source(), folder / "taken.data"},
    };
    for (const FailedPack& failure : failures) {
        SCOPED_TRACE(failure.why);
        const ToolResult result =
            runTool({"pack", failure.folder.string(), failure.archive.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("lilyarc: "), std::string::npos);
        // Counted after each failure, so a leftover temporary file is noticed under any name and
        // is traced to the case that left it.
        const auto left = filesBelow(folder);
        EXPECT_EQ(left.size(), 2u) << testing::PrintToString(left.size()); // existing, taken.data
        EXPECT_TRUE(left.at("existing.data") == before);
        EXPECT_TRUE(fs::is_empty(folder / "taken.data"));
    }
}

// The sanitizers reserve far more address space than any limit a test could set.
#if defined(__SANITIZE_ADDRESS__)
#define TOOL_UNDER_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang's way of telling. It has an #if of its own because a preprocessor without __has_feature
// could not parse the call, even behind a defined() check in the same condition.
#define TOOL_UNDER_SANITIZERS 1
#endif
#endif
#if defined(TOOL_UNDER_SANITIZERS)
// A constant instead of an #if around the test: the test is compiled in both kinds of build and
// reports itself as skipped.
constexpr bool ToolRunsUnderSanitizers = true;
#else
constexpr bool ToolRunsUnderSanitizers = false;
#endif

TEST_F(Tool, PacksAFolderOneFileAtATime) {
    if (ToolRunsUnderSanitizers) {
        GTEST_SKIP() << "the sanitizers need more address space than the limit";
    }
    // 32 MiB in files of 1 MiB, which pack quickly, packed in 24 MiB of memory.
    const fs::path folder = work.path / "large";
    for (int i = 0; i < 32; ++i) {
        lilyarc_test::writeFile(folder / ("part" + std::to_string(i)), Bytes(1 << 20, 0));
    }
    // RLIMIT_AS counts the whole address space, the program and its libraries included, so less
    // than 24 MiB is left for contents. A tool that held all 32 files at once would run out.
    const ToolResult packed =
        runTool({"pack", folder.string(), archivePath().string()}, Limit{RLIMIT_AS, 24 << 20});
    EXPECT_EQ(packed.status, 0) << packed.err;
    // Verified without the limit, which is there for packing only. The count shows that no file
    // was dropped to save memory.
    EXPECT_EQ(runTool({"verify", archivePath().string()}).out, "32 files read whole\n");
}

} // namespace
