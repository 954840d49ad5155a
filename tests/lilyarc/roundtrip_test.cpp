// Packing a folder and reading every member back through the game's file layer.
#include "pack.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using lilyarc_test::Bytes;

// 2020-01-02 03:04:05.5 UTC, in seconds since 1970 and as a Windows file time.
constexpr std::time_t SampleSeconds = 1577934245;
// A Windows file time counts 100 ns ticks from 1601, which lies 11644473600 seconds before 1970.
// Ten million ticks make a second, so the half second of the sample time is the 5'000'000 added at
// the end.
constexpr std::uint64_t SampleFileTime = (SampleSeconds + 11644473600ull) * 10'000'000 + 5'000'000;

// The files of the sample folder, by path below it.
const std::vector<std::pair<std::string, Bytes>>& sampleFiles() {
    static const std::vector<std::pair<std::string, Bytes>> files = [] {
        // One member of 2.5 MiB with three kinds of content: 1 MiB of words, 1 MiB of noise and
        // 512 KiB of zeros. The round trip counts it among the members that pack, although the
        // noise in its middle does not shrink.
        Bytes large = lilyarc_test::wordBytes(1 << 20, 11);
        const Bytes noise = lilyarc_test::randomBytes(1 << 20, 12);
        large.insert(large.end(), noise.begin(), noise.end());
        large.insert(large.end(), std::size_t{1} << 19, 0);
        return std::vector<std::pair<std::string, Bytes>>{
            {"Title.PNG", lilyarc_test::wordBytes(5000, 1)},
            {"empty.txt", {}},
            {"noise.bin", lilyarc_test::randomBytes(3000, 2)},
            {"large.bin", large},
            {"sub/deeper/Notes.txt", lilyarc_test::wordBytes(700, 3)},
            {"sub/a.txt", lilyarc_test::bytesOf("ab")},
            // Shift_JIS names whose second bytes look like a backslash (表) and a letter (葉).
            {"表示.png", lilyarc_test::wordBytes(900, 4)},
            {"池/蓮の葉.png", lilyarc_test::wordBytes(1200, 5)},
        };
    }();
    return files;
}

// The sample folder, made once for all cases.
const fs::path& sampleFolder() {
    static lilyarc_test::TempDir folder;
    // The initialiser of a static runs on the first call only, so later calls reuse the files. It
    // uses folder, which therefore has to be declared before it.
    static const bool written = [] {
        for (const auto& [path, content] : sampleFiles()) {
            lilyarc_test::writeFile(folder.path / path, content);
        }
        // The first element is the access time, the second the modification time. They are set
        // after the loop because writing the file would move its modification time again.
        // 500'000'000 ns is the same half second as in SampleFileTime.
        const timespec times[2] = {{SampleSeconds, 500'000'000}, {SampleSeconds, 500'000'000}};
        return ::utimensat(AT_FDCWD, (folder.path / "Title.PNG").c_str(), times, 0) == 0;
    }();
    // This runs on every call, not just the first, so a sample folder that could not be prepared
    // fails each test that uses it.
    EXPECT_TRUE(written);
    return folder.path;
}

struct RoundTripCase {
    std::uint16_t version;
    std::optional<std::string> key;
    std::uint32_t codePage = archive::DefaultCodePage;
};

// GoogleTest finds this function through the parameter's namespace and uses it to describe the
// case when a test fails.
void PrintTo(const RoundTripCase& testCase, std::ostream* out) {
    *out << "version " << testCase.version << ", key " << testCase.key.value_or("(none)")
         << ", code page " << testCase.codePage;
}

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique. The
// name tells whether there is a key but not which: two keyed cases with the same version and code
// page would clash.
std::string caseName(const testing::TestParamInfo<RoundTripCase>& info) {
    return "Version" + std::to_string(info.param.version) + (info.param.key ? "Key" : "NoKey") +
           "CodePage" + std::to_string(info.param.codePage);
}

// Versions 0 to 6, each without and with a key, give 14 cases in the default code page; the three
// added after the loop use other code pages.
std::vector<RoundTripCase> roundTripCases() {
    std::vector<RoundTripCase> cases;
    for (std::uint16_t version = 0; version <= 6; ++version) {
        cases.push_back({version, std::nullopt});
        cases.push_back({version, "kaeru-to-masu/lilyhop-1.0.0.8"});
    }
    cases.push_back({4, "short", 65001});
    cases.push_back({6, std::nullopt, 65001});
    cases.push_back({6, "short", 1200});
    return cases;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, EveryMemberReadsBackThroughTheFileLayer) {
    const RoundTripCase& testCase = GetParam();
    lilyarc_test::TempDir work;
    const fs::path archivePath = work.path / "assets.data";
    lilyarc::writeArchive(lilyarc::readFolder(sampleFolder()), archivePath,
                          {testCase.version, testCase.key, testCase.codePage});
    {
        // No loose folder "assets" exists here: every member must come from the archive.
        lilyarc_test::CurrentDirectory inWork(work.path);
        archive::setArchiveExtension("data");
        // The extension and the key are set through free functions and so outlast a case. Every
        // case sets the key, with nullptr for none, so that the key of the case before does not
        // stay in force.
        archive::setArchiveKey(testCase.key ? testCase.key->c_str() : nullptr);
        for (const auto& [path, content] : sampleFiles()) {
            SCOPED_TRACE(path);
            const auto file = archive::openFile("assets/" + path);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->size(), static_cast<std::int64_t>(content.size()));
            EXPECT_TRUE(lilyarc_test::bytesOf(lilyarc_test::readAll(*file)) == content);
        }
        // Names match without regard to the case of a to z.
        EXPECT_NE(archive::openFile("ASSETS/title.png"), nullptr);
    }
    // The files opened above are destroyed by now, each at the end of its loop pass, so none of
    // them still holds the archive when this is called.
    archive::closeUnusedArchives();

    // The view points into the string of the test parameter, which outlives the test body.
    const std::optional<std::string_view> key =
        testCase.key ? std::optional<std::string_view>(*testCase.key) : std::nullopt;
    const auto opened = archive::loadArchiveTables(archivePath.string(), key);
    ASSERT_NE(opened, nullptr);
    // Written under the archive's own key, not one the reader only falls back to.
    EXPECT_EQ(archive::archiveKey(*opened), archive::deriveKeyBytes(key));
    EXPECT_EQ(archive::archiveVersion(*opened), testCase.version);
    EXPECT_EQ(archive::archiveCodePage(*opened), testCase.codePage);
    const auto entries = archive::listEntries(*opened);
    EXPECT_EQ(entries.size(), sampleFiles().size() + 3); // and sub, sub/deeper, 池
    std::size_t packedCount = 0;
    for (const archive::ListedEntry& listed : entries) {
        // Each entry adds 0 or 1. Directories are left out first, so that the count can be
        // compared with the number of sample files.
        packedCount +=
            !listed.entry.isDirectory() && !archive::isStored(listed.entry, testCase.version);
        // Only this file was given a fixed time; the others carry the moment at which they were
        // written.
        if (listed.path == "Title.PNG") {
            EXPECT_EQ(listed.entry.lastWriteTime, SampleFileTime);
        }
    }
    // In versions that pack, the text members pack; the noise, the empty file and "ab"
    // would only grow.
    EXPECT_EQ(packedCount,
              archive::versionHasPacking(testCase.version) ? sampleFiles().size() - 3 : 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, RoundTrip, testing::ValuesIn(roundTripCases()), caseName);

// The folder is read anew for each archive, so a result that depended on the moment of packing or
// on state left by the first run would show as a difference.
TEST(Packing, TheSameFolderPacksToTheSameBytes) {
    lilyarc_test::TempDir work;
    const lilyarc::ArchiveOptions options{6, "key", archive::DefaultCodePage};
    lilyarc::writeArchive(lilyarc::readFolder(sampleFolder()), work.path / "first.data", options);
    lilyarc::writeArchive(lilyarc::readFolder(sampleFolder()), work.path / "second.data", options);
    EXPECT_TRUE(lilyarc_test::readFile(work.path / "first.data") ==
                lilyarc_test::readFile(work.path / "second.data"));
}

TEST(Packing, RefusesNamesItCouldNotGiveBackNamingTheFileAndItsFolder) {
    struct RefusedCase {
        // The last file must lie in the folder that the message is to name, since the expected
        // folder is taken from files.back().
        std::vector<std::string> files; // below the folder packed
        lilyarc::ArchiveOptions options;
        std::vector<std::string> told; // besides the folder the name is in
    };
    const std::string wave = "\u301C", tilde = "\uFF5E"; // 〜 and ～ share one code in 932
    const std::vector<RefusedCase> cases{
        {{"pond/" + wave + ".png"}, {}, {wave + ".png", "read back as " + tilde + ".png", "65001"}},
        {{"pond/\u2212"}, {}, {"\u2212", "read back as \uFF0D"}}, // − as －
        {{"pond/\u2016"}, {}, {"\u2016", "read back as \u2225"}}, // ‖ as ∥
        {{"pond/\u00A2"}, {}, {"\u00A2", "read back as \uFFE0"}}, // ¢ as ￠
        {{"pond/\u2014"}, {}, {"\u2014", "read back as \u2015"}}, // — as ―
        {{"pond/" + tilde, "pond/" + wave}, {}, {wave, "read back as " + tilde}},
        {{"pond/a.png", "pond/A.PNG"}, {}, {"A.PNG and a.png", "the case of a to z"}},
        {{"pond/\U0001F438.png"}, {}, {"\U0001F438.png", "cannot be written", "65001"}},
        {{"pond/\u00E9.png", "pond/x/\u3042"}, {6, {}, 1252}, {"\u3042", "cannot be written"}},
    };
    for (const RefusedCase& testCase : cases) {
        SCOPED_TRACE(testCase.files.back());
        lilyarc_test::TempDir work;
        for (const std::string& file : testCase.files) {
            lilyarc_test::writeFile(work.path / "source" / file, "x");
        }
        // The archive gets a folder of its own beside the source: it is not packed into itself,
        // and whatever a refused run leaves behind is easy to see.
        const fs::path archivePath = work.path / "out" / "assets.data";
        fs::create_directories(archivePath.parent_path());
        const fs::path folder =
            work.path / "source" / fs::path(testCase.files.back()).parent_path();
        // The message has to be examined, so the exception is caught by hand; reaching the line
        // after the call means that nothing was refused.
        try {
            lilyarc::writeArchive(lilyarc::readFolder(work.path / "source"), archivePath,
                                  testCase.options);
            ADD_FAILURE() << "packed";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(" in the folder " + folder.string() + " "), std::string::npos)
                << message;
            for (const std::string& told : testCase.told) {
                EXPECT_NE(message.find(told), std::string::npos) << told << " in " << message;
            }
        }
        EXPECT_TRUE(fs::is_empty(archivePath.parent_path())); // no archive, no temporary file
    }
}

TEST(Packing, UTF8KeepsNamesThatCodePage932WouldChange) {
    // The names stand in ascending order of their UTF-8 bytes, from C2 A2 to EF BD 9E, because the
    // listing is compared with them in order. A name added here has to go in its place.
    const std::vector<std::string> names{"\u00A2", "\u2014", "\u2016",
                                         "\u2212", "\u301C", "\uFF5E"};
    lilyarc_test::TempDir work;
    for (const std::string& name : names) {
        lilyarc_test::writeFile(work.path / "source" / name, name);
    }
    const fs::path archivePath = work.path / "assets.data";
    lilyarc::writeArchive(lilyarc::readFolder(work.path / "source"), archivePath,
                          {6, std::nullopt, 65001});
    const auto opened = archive::loadArchiveTables(archivePath.string(), std::nullopt);
    ASSERT_NE(opened, nullptr);
    std::vector<std::string> listed;
    for (const archive::ListedEntry& entry : archive::listEntries(*opened)) {
        listed.push_back(entry.path);
        // Each file holds its own name as content, so this also shows that a name was not paired
        // with another member's data.
        EXPECT_EQ(lilyarc_test::asText(archive::readMember(*opened, entry.entry)), entry.path);
    }
    EXPECT_EQ(listed, names);
}

// The tree is built in memory with a plain ASCII name, so the refusal comes from the options. Code
// page 65001 is refused with version 3 here, while the round trip accepts it with version 4.
TEST(Packing, RefusesOptionsThatCannotHoldTheNames) {
    lilyarc::TreeEntry root;
    root.isDirectory = true;
    root.entries.emplace_back().name = "a.png";
    const std::vector<lilyarc::ArchiveOptions> refused{{3, {}, 65001}, {6, {}, 437}};
    for (const lilyarc::ArchiveOptions& options : refused) {
        lilyarc_test::TempDir work;
        EXPECT_THROW(lilyarc::writeArchive(root, work.path / "out.data", options),
                     std::runtime_error);
        EXPECT_TRUE(fs::is_empty(work.path));
    }
}

} // namespace
