// A failed save of the best-score file, on POSIX systems: folder permissions and the
// error numbers of POSIX calls.
#include "game/game.h"
#include "tests/archive/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using archive_test::CurrentDirectory;
using archive_test::readFile;
using archive_test::TempDir;
using archive_test::writeFile;

// What a save prints on standard error, made in a child process that gives up root
// first when asked, so that folder permissions hold for it.
std::string saveInChild(std::int32_t value, bool withoutRoot) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        if (withoutRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        saveBestScore(value);
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string printed;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return printed;
}

struct FailureCase {
    const char* what;
    void (*arrange)(const std::filesystem::path& folder);
    bool withoutRoot;
    int error; // the error number whose message is printed
};

// A save that cannot be made leaves the old file and the folder as they were and prints
// the file and the reason, and nothing else, on standard error.
TEST(BestScoreFile, AFailedSaveKeepsTheOldFileAndPrintsTheReason) {
    const FailureCase cases[] = {
        {"a folder that cannot be written",
         [](const std::filesystem::path& folder) {
             writeFile(folder / "result.txt", "1500");
             chmod(folder.c_str(), 0555);
         },
         true, EACCES},
        {"a folder in place of the file",
         [](const std::filesystem::path& folder) {
             writeFile(folder / "result.txt" / "kept", "1500");
         },
         false, EISDIR},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        CurrentDirectory inFolder(folder.path);
        c.arrange(folder.path);
        const auto before = std::distance(std::filesystem::directory_iterator(folder.path),
                                          std::filesystem::directory_iterator());

        const std::string printed = saveInChild(2500, c.withoutRoot);

        chmod(folder.path.c_str(), 0700);
        EXPECT_EQ(printed, "lilyhop: The best score 2500 cannot be saved in " +
                               (std::filesystem::current_path() / "result.txt").string() + ": " +
                               std::strerror(c.error) +
                               ". The game keeps it until it is closed.\n");
        const std::filesystem::path old = std::filesystem::is_directory(folder.path / "result.txt")
                                              ? folder.path / "result.txt" / "kept"
                                              : folder.path / "result.txt";
        const std::vector<std::uint8_t> kept = readFile(old);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "1500");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                                std::filesystem::directory_iterator()),
                  before);
    }
}

} // namespace
