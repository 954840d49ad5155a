// The kit's file layer: an asset opened by the archive library, seen by SDL's loaders as
// an SDL_RWops.
#include "internal.h"

#include "archive/archive.h"

#include <memory>
#include <string>
#include <utility>

namespace kit::sdl {

namespace {

std::string dataFolder;

// Works only on streams made by openAsset, whose data1 owns the archive::File until closeFile
// runs.
archive::File& fileOf(SDL_RWops* stream) {
    return *static_cast<archive::File*>(stream->hidden.unknown.data1);
}

Sint64 SDLCALL sizeOf(SDL_RWops* stream) {
    return fileOf(stream).size();
}

Sint64 SDLCALL seekIn(SDL_RWops* stream, Sint64 offset, int whence) {
    // Any whence other than RW_SEEK_SET and RW_SEEK_CUR is taken as the end.
    const archive::Whence from = whence == RW_SEEK_SET   ? archive::Whence::Start
                                 : whence == RW_SEEK_CUR ? archive::Whence::Current
                                                         : archive::Whence::End;
    return fileOf(stream).seek(offset, from);
}

size_t SDLCALL readFrom(SDL_RWops* stream, void* buffer, size_t size, size_t count) {
    return fileOf(stream).read(buffer, size, count);
}

size_t SDLCALL refuseWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("assets are read-only");
    return 0;
}

int SDLCALL closeFile(SDL_RWops* stream) {
    // The file goes first, because its pointer is stored inside the stream that SDL_FreeRW
    // releases.
    delete &fileOf(stream);
    SDL_FreeRW(stream);
    return 0;
}

} // namespace

SDL_RWops* openAsset(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    // A leading slash of either kind bypasses the data folder: with the folder data, a/b.png opens
    // data/a/b.png, while /a/b.png is opened as it stands.
    const bool relative = path[0] != '/' && path[0] != '\\';
    std::unique_ptr<archive::File> file =
        archive::openFile(relative && !dataFolder.empty() ? dataFolder + "/" + path : path);
    if (!file) {
        SDL_SetError("cannot open %s", path);
        return nullptr;
    }
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) {
        return nullptr;
    }
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->size = sizeOf;
    stream->seek = seekIn;
    stream->read = readFrom;
    stream->write = refuseWrite;
    stream->close = closeFile;
    // Ownership passes to the stream only after the last step that can fail; until then the
    // unique_ptr closes the file on an early return.
    stream->hidden.unknown.data1 = file.release();
    return stream;
}

void setDataFolder(std::string folder) {
    dataFolder = std::move(folder);
}

std::optional<std::vector<std::uint8_t>> readAsset(const char* path) {
    SDL_RWops* stream = openAsset(path);
    if (stream == nullptr) {
        return std::nullopt;
    }
    const Sint64 size = SDL_RWsize(stream);
    std::optional<std::vector<std::uint8_t>> bytes;
    // A negative size is SDL's error answer and leaves the result empty. A file of zero bytes
    // gives an empty vector instead, so callers can tell the two apart.
    if (size >= 0) {
        bytes.emplace(static_cast<std::size_t>(size));
        // A short read discards everything, so a caller never gets a partly filled buffer.
        if (SDL_RWread(stream, bytes->data(), 1, bytes->size()) != bytes->size()) {
            bytes.reset();
        }
    }
    SDL_RWclose(stream);
    return bytes;
}

} // namespace kit::sdl
