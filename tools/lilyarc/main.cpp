// lilyarc: packs a folder into a resource archive of the game, and lists, extracts and
// verifies archives.
#include "pack.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Turns a command line into one of four archive operations and reports how it went through the
// exit status. main calls run, which parses the arguments into a CommandLine and passes it to the
// handler of the named command. Each handler first calls expect to check operands and options, and
// only then reads the operands by index. The three reading commands share openArchive and walk the
// entry list it leads to, while pack hands its work to readFolder and writeArchive. Errors travel
// as exceptions up to main, but members that do not read are counted, so that the remaining ones
// are still handled.
constexpr const char* Usage =
    R"(usage: lilyarc pack FOLDER ARCHIVE [--version N] [--key STRING | --no-key] [--code-page N]
                    [--level fast|default|best]
       lilyarc list ARCHIVE [--key STRING]
       lilyarc extract ARCHIVE FOLDER [--key STRING]
       lilyarc verify ARCHIVE [--key STRING]
       lilyarc --help

pack     writes the tree under FOLDER as ARCHIVE. Members are packed when that makes
         them smaller (versions 2 and up). --version 0 to 6 (default 6); --code-page of
         the stored names (default 932; names on disk are UTF-8; a name the code page
         would change is refused, and 65001, UTF-8, keeps every name); --key the key
         string (only its first 12 bytes count), --no-key or no key option: the default
         key.
list     prints one line per entry: path, size, stored size, and how it is stored.
extract  recreates the tree of ARCHIVE under FOLDER, with the times the archive holds.
verify   reads every member back whole; fails when one does not read.

--level  how hard pack works: default finds the smallest form of each stretch of content
         among the matches it finds, best searches for them deeper, fast takes the first
         good match.

Exit status: 0 done, 1 failed, 2 wrong command line.
)";

constexpr int Failed = 1;
constexpr int WrongUsage = 2;

// Kept apart from other runtime errors so that main can answer with status 2 and a hint at the
// help. Since it is also a std::exception, main has to catch it before the general handler.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    std::string command;
    std::vector<std::string> operands;
    std::map<std::string, std::string> options; // valueless options map to ""
};

// Options may stand before, between or after the operands; the first argument that is not an
// option becomes the command. A repeated option keeps its last value. Whether an option suits the
// command is left to expect.
CommandLine parseCommandLine(int argc, char** argv) {
    static const std::map<std::string, bool> takesValue{{"--version", true},
                                                        {"--key", true},
                                                        {"--no-key", false},
                                                        {"--code-page", true},
                                                        {"--level", true}};
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--")) {
            // The whole argument has to match, so --level=fast is an unknown option; the value
            // must be the next argument.
            const auto known = takesValue.find(argument);
            if (known == takesValue.end()) {
                throw UsageError("unknown option " + argument);
            }
            // Guards the argv[++i] below, which would otherwise step past the last argument.
            if (known->second && i + 1 == argc) {
                throw UsageError(argument + " needs a value");
            }
            // Advancing i consumes the value, so it is never taken for an operand. The value is
            // not examined: in --key --no-key the key string is "--no-key".
            line.options[argument] = known->second ? argv[++i] : "";
        } else if (line.command.empty()) {
            line.command = argument;
        } else {
            line.operands.push_back(argument);
        }
    }
    return line;
}

// Narrows what the parser let through to what one command accepts. Handlers rely on the operand
// count checked here when they index line.operands.
void expect(const CommandLine& line, std::size_t operandCount,
            std::initializer_list<const char*> allowedOptions) {
    if (line.operands.size() != operandCount) {
        throw UsageError(line.command + " takes " + std::to_string(operandCount) +
                         (operandCount == 1 ? " operand" : " operands"));
    }
    for (const auto& [name, value] : line.options) {
        if (std::find(allowedOptions.begin(), allowedOptions.end(), name) == allowedOptions.end()) {
            throw UsageError(line.command + " takes no option " + name);
        }
    }
}

std::uint32_t numberOption(const CommandLine& line, const std::string& name,
                           std::uint32_t fallback) {
    const auto found = line.options.find(name);
    if (found == line.options.end()) {
        return fallback;
    }
    const std::string& text = found->second;
    std::uint32_t value = 0;
    // from_chars takes no sign or leading space for an unsigned value and reports overflow, so
    // "-1" and "4294967296" both fail. It stops at the first character that is not a digit, so for
    // "6x" only the comparison of end with the end of the text reveals the rest.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(name + " needs a number, not \"" + text + "\"");
    }
    return value;
}

// Nothing is returned when --key is absent, whether or not --no-key was given; --no-key matters
// only to the check in pack that the two are not combined.
std::optional<std::string> keyOption(const CommandLine& line) {
    const auto found = line.options.find("--key");
    return found == line.options.end() ? std::nullopt : std::optional(found->second);
}

int pack(const CommandLine& line) {
    expect(line, 2, {"--version", "--key", "--no-key", "--code-page", "--level"});
    if (line.options.contains("--key") && line.options.contains("--no-key")) {
        throw UsageError("--key and --no-key exclude each other");
    }
    lilyarc::ArchiveOptions options;
    const std::uint32_t version = numberOption(line, "--version", archive::NewestVersion);
    // Has to come before the cast to 16 bits: 65542 would wrap to 6 and pass for a valid version.
    if (version > archive::NewestVersion) {
        throw UsageError("--version is 0 to 6");
    }
    options.version = static_cast<std::uint16_t>(version);
    options.codePage = numberOption(line, "--code-page", archive::DefaultCodePage);
    // writeArchive makes the same check, but its failure would end with status 1; here it counts
    // as a wrong command line. A code page that does not go with an old version is found only by
    // writeArchive.
    if (!archive::hasTextConversion(options.codePage)) {
        throw UsageError("names cannot be written in code page " +
                         std::to_string(options.codePage));
    }
    options.key = keyOption(line);
    if (const auto level = line.options.find("--level"); level != line.options.end()) {
        const std::optional<lilyarc::PackLevel> named = lilyarc::packLevelNamed(level->second);
        if (!named) {
            throw UsageError("--level is fast, default or best");
        }
        options.level = *named;
    }
    // readFolder finishes before writeArchive creates its temporary file, so that file is not
    // packed even when the archive goes into the folder itself. The tree holds paths, and
    // writeArchive reads the contents later. The archive gets its final name only once complete,
    // so a failed run leaves an earlier archive of that name as it was.
    lilyarc::writeArchive(lilyarc::readFolder(line.operands[0]), line.operands[1], options);
    return 0;
}

// Needs the first operand, so expect must have run. Callers get an opened archive or an exception,
// never a null pointer.
archive::ArchivePtr openArchive(const CommandLine& line) {
    const std::string& path = line.operands[0];
    const std::optional<std::string> key = keyOption(line);
    // The view points into the local key string, which therefore has to be a named variable that
    // lives through the call.
    archive::ArchivePtr opened = archive::loadArchiveTables(
        path, key ? std::optional<std::string_view>(*key) : std::nullopt);
    if (!opened) {
        throw std::runtime_error(path + " is not an archive, or not one for this key");
    }
    return opened;
}

// A member path of the archive in UTF-8; nothing when its code page does not convert.
std::optional<std::string> utf8Path(const archive::ArchiveContext& context,
                                    const std::string& path) {
    return archive::textFromCodePage(path, archive::archiveCodePage(context));
}

int list(const CommandLine& line) {
    expect(line, 1, {"--key"});
    const archive::ArchivePtr opened = openArchive(line);
    for (const archive::ListedEntry& listed : archive::listEntries(*opened)) {
        // A name that does not convert is shown with its bytes as stored, so one bad name does not
        // stop the listing.
        const std::string path = utf8Path(*opened, listed.path).value_or(listed.path);
        const archive::FileEntry& entry = listed.entry;
        if (entry.isDirectory()) {
            std::cout << path << "/\t-\t-\tfolder\n";
        } else if (archive::isStored(entry, archive::archiveVersion(*opened))) {
            // The data size fills both columns because packedSize is no size for a stored member:
            // writeArchive sets all its bits, and versions without packing have no such field.
            std::cout << path << '\t' << entry.dataSize << '\t' << entry.dataSize << "\tstored\n";
        } else {
            std::cout << path << '\t' << entry.dataSize << '\t' << entry.packedSize << "\tpacked\n";
        }
    }
    return 0;
}

// The path of a member below the extraction folder, or nothing when it would leave it:
// the names come from the archive, an outside file.
std::optional<fs::path> safeRelativePath(const std::string& path) {
    // Both slashes separate elements, so a\b/c becomes a/b/c. An empty element is refused as well,
    // which covers an empty path, a leading slash as in /a, a doubled one as in a//b and a
    // trailing one as in a/.
    fs::path relative;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find_first_of("/\\", start);
        // For the last element end is npos, and the oversized count makes substr stop at the end
        // of the text.
        const std::string element = path.substr(start, end - start);
        if (element.empty() || element == "." || element == "..") {
            return std::nullopt;
        }
        // Appending an absolute path would replace what was gathered so far; an element cannot be
        // one, since it holds no slash.
        relative /= element;
        if (end == std::string::npos) {
            return relative;
        }
        start = end + 1;
    }
}

// A Windows file time as the system's: 100-nanosecond units since 1601.
timespec systemTime(std::uint64_t fileTime) {
    constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;
    // The division is done unsigned and the result made signed before subtracting, so times before
    // 1970 come out negative. The remainder counts forward from that second and stays below a full
    // one: 15,000,000 units give 1 - 11644473600 seconds and 500,000,000 nanoseconds.
    return {static_cast<std::time_t>(static_cast<std::int64_t>(fileTime / 10'000'000) -
                                     SecondsFrom1601To1970),
            static_cast<long>(fileTime % 10'000'000 * 100)};
}

// The last access and last write times that the archive holds for an entry; the system
// keeps no creation time that could be set.
void restoreTimes(const fs::path& path, const archive::FileEntry& entry) {
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {systemTime(entry.lastAccessTime), systemTime(entry.lastWriteTime)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the times of " + path.string() + ": " +
                                 std::strerror(errno));
    }
}

void createFolder(const fs::path& folder) {
    std::error_code error;
    // A folder that already exists is no error, so extract can call this for the parent of every
    // file.
    fs::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot create the folder " + folder.string() + ": " +
                                 error.message());
    }
}

// Works in three passes: check all paths, write folders and files, then set the folder times. With
// no entries, the target folder is not created.
int extract(const CommandLine& line) {
    expect(line, 2, {"--key"});
    const archive::ArchivePtr opened = openArchive(line);
    const fs::path folder = line.operands[1];
    const std::vector<archive::ListedEntry> entries = archive::listEntries(*opened);
    // Every path is checked before anything is written.
    std::vector<std::string> paths;
    std::vector<fs::path> targets;
    for (const archive::ListedEntry& listed : entries) {
        const auto path = utf8Path(*opened, listed.path);
        // A path that does not convert is refused like one that leaves the folder, and either ends
        // the extraction.
        const auto relative = path ? safeRelativePath(*path) : std::nullopt;
        if (!relative) {
            throw std::runtime_error("refusing the member path \"" + path.value_or(listed.path) +
                                     "\": it does not stay inside the folder");
        }
        // Each entry adds one element to both lists or throws, so an index means the same entry in
        // entries, paths and targets.
        paths.push_back(*path);
        targets.push_back(folder / *relative);
    }
    // A member that does not read is left out and the rest go on; a file that cannot be
    // written (a full disk) ends the extraction, since the next would fail the same way.
    std::size_t fileCount = 0;
    std::size_t damaged = 0;
    std::vector<std::size_t> folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const archive::FileEntry& entry = entries[i].entry;
        try {
            if (entry.isDirectory()) {
                createFolder(targets[i]);
                // Only remembered here, because every file later renamed into the folder would
                // change its modification time again.
                folders.push_back(i);
                continue;
            }
            ++fileCount;
            const auto content = archive::readMember(*opened, entry);
            if (!content) {
                std::cerr << "lilyarc: the member " << paths[i]
                          << " does not read whole: it is damaged; not extracted\n";
                ++damaged;
                continue;
            }
            // PendingFile creates its temporary file beside the target, so the parent must exist
            // by now; the archive need not list a folder before its files.
            createFolder(targets[i].parent_path());
            lilyarc::PendingFile out(targets[i]);
            out.writeAt(0, *content);
            out.commit();
            // Must follow commit: until the rename the target name does not refer to the new file.
            restoreTimes(targets[i], entry);
        } catch (const std::runtime_error& error) {
            // Adds the member's name to the error and ends the loop; the folder times are then not
            // restored.
            throw std::runtime_error("cannot extract the member " + paths[i] + ": " + error.what());
        }
    }
    // A folder's times once nothing more is written into it: the deepest first.
    std::stable_sort(folders.begin(), folders.end(), [&](std::size_t a, std::size_t b) {
        // Compares the number of path elements: out/a/b has three and comes before out/a with two.
        // Folders of equal depth keep the order of the archive.
        return std::distance(targets[a].begin(), targets[a].end()) >
               std::distance(targets[b].begin(), targets[b].end());
    });
    for (const std::size_t i : folders) {
        restoreTimes(targets[i], entries[i].entry);
    }
    if (damaged != 0) {
        std::cerr << "lilyarc: " << damaged << " of " << fileCount << " files not extracted\n";
        return Failed;
    }
    return 0;
}

int verify(const CommandLine& line) {
    expect(line, 1, {"--key"});
    const archive::ArchivePtr opened = openArchive(line);
    std::size_t fileCount = 0;
    std::size_t failures = 0;
    for (const archive::ListedEntry& listed : archive::listEntries(*opened)) {
        if (listed.entry.isDirectory()) {
            continue;
        }
        ++fileCount;
        const auto content = archive::readMember(*opened, listed.entry);
        // Content that was returned still has to have the length the file table states.
        if (!content || content->size() != listed.entry.dataSize) {
            std::cerr << "lilyarc: " << utf8Path(*opened, listed.path).value_or(listed.path)
                      << " does not read whole\n";
            ++failures;
        }
    }
    if (failures != 0) {
        std::cerr << "lilyarc: " << failures << " of " << fileCount << " files failed\n";
        return Failed;
    }
    std::cout << fileCount << " files read whole\n";
    return 0;
}

int run(int argc, char** argv) {
    // Looked for before parsing, since the parser does not know --help and would reject it. It
    // therefore wins anywhere on the line, even after an otherwise wrong option.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::cout << Usage;
            return 0;
        }
    }
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.command == "pack") {
        return pack(line);
    }
    if (line.command == "list") {
        return list(line);
    }
    if (line.command == "extract") {
        return extract(line);
    }
    if (line.command == "verify") {
        return verify(line);
    }
    throw UsageError(line.command.empty() ? "no command given" : "unknown command " + line.command);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "lilyarc: " << error.what() << "\n(lilyarc --help shows the usage)\n";
        return WrongUsage;
    } catch (const std::exception& error) {
        std::cerr << "lilyarc: " << error.what() << '\n';
        return Failed;
    }
}
