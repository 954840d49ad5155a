// Fuzzing the archive reader. Each input is an archive file: it is opened with and without
// a key, listed, every member is looked up and read, and members are read again through
// the file layer, with seeks and partial reads. The input is unpacked as a packed block as
// well, on every unpacking path, which must all agree.
#include "archive/archive.h"
#include "archive/internal.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string workDirectory;

void removeWorkDirectory() {
    std::error_code error;
    std::filesystem::remove_all(workDirectory, error);
}

// Lookups with the awkward paths: the root, the parent, empty elements.
const char* const awkwardPaths[] = {"", ".", "..", "/", "\\\\", "A/../B", "SUB/", "/SUB//X"};

std::vector<std::string> exercise(const std::string& archivePath,
                                  std::optional<std::string_view> key) {
    std::vector<std::string> paths;
    const archive::ArchivePtr context = archive::loadArchiveTables(archivePath, key);
    if (!context) {
        return paths;
    }
    for (const archive::ListedEntry& listed : archive::listEntries(*context)) {
        paths.push_back(listed.path);
        archive::readMember(*context, listed.entry);
        if (const auto found = archive::findFileEntry(*context, listed.path)) {
            archive::readMember(*context, *found);
        }
        archive::walkDirectories(*context, listed.path);
    }
    for (const char* path : awkwardPaths) {
        archive::walkDirectories(*context, path);
        archive::findFileEntry(*context, path);
    }
    return paths;
}

void readThroughFileLayer(const std::string& path) {
    const std::unique_ptr<archive::File> file = archive::openFile(path);
    if (!file) {
        return;
    }
    char buffer[64];
    while (file->read(buffer, 1, sizeof buffer) != 0) {
    }
    file->seek(-7, archive::Whence::End);
    file->read(buffer, 3, 5);
    file->seek(3, archive::Whence::Start);
    file->read(buffer, 1, 10);
}

// Outputs up to 128 KiB: larger ones would only slow the run down.
void unpackOnEveryPath(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> block(data, size);
    const auto head = archive::readPackedHead(block);
    if (!head || head->unpackedSize > (1u << 17)) {
        return;
    }
    std::vector<std::uint8_t> exact(head->unpackedSize);
    std::vector<std::uint8_t> fast(head->unpackedSize);
    const bool exactVerdict = archive::unpackBlockWith(archive::UnpackPath::Exact, block, exact);
    for (const archive::UnpackPath path : {
             archive::UnpackPath::Words,
#if defined(__SSE2__)
                 archive::UnpackPath::Sse2,
#endif
         }) {
        const bool verdict = archive::unpackBlockWith(path, block, fast);
        if (verdict != exactVerdict || (verdict && fast != exact)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "archive_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::abort();
    }
    workDirectory = pattern;
    std::atexit(removeWorkDirectory);
    archive::setArchiveExtension("data");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unpackOnEveryPath(data, size);
    const std::string archivePath = workDirectory + "/fuzz.data";
    {
        std::ofstream out(archivePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> paths = exercise(archivePath, std::nullopt);
    const std::vector<std::string> keyedPaths = exercise(archivePath, "fuzz");
    paths.insert(paths.end(), keyedPaths.begin(), keyedPaths.end());
    paths.insert(paths.end(), std::begin(awkwardPaths), std::end(awkwardPaths));
    for (const char* key : {static_cast<const char*>(nullptr), "fuzz"}) {
        archive::setArchiveKey(key);
        for (const std::string& path : paths) {
            readThroughFileLayer(workDirectory + "/fuzz/" + path);
        }
        archive::closeUnusedArchives();
    }
    return 0;
}
