// Pictures, tiles, fonts and text, drawn into the back buffer.
#include "internal.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::sdl {

namespace {

using TexturePtr = std::shared_ptr<SDL_Texture>;

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// A picture, or one tile of a strip: a rectangle of a texture that the strip's tiles
// share.
struct Picture {
    TexturePtr texture;
    SDL_Rect source;
};

// How a strip is cut into tiles.
struct Tiling {
    int tilesAcross;
    int tileWidth;
    int tileHeight;
};

// A picture or a strip whose file had not come when it was loaded: the page fetches every
// picture but the title's after its first frame (picturesToCome). Its handles draw
// nothing until the pictures are in; the first draw after that loads every one waiting.
struct AwaitedPictures {
    std::string file;
    std::optional<Tiling> tiling; // none: a picture
    std::vector<Handle> handles;
};

std::map<Handle, Picture> pictures;
std::vector<AwaitedPictures> awaitedPictures;
std::map<Handle, Font> fonts;

// A picture without alpha (the river) in another format than the back buffer's would go
// through the software renderer's general conversion on every draw, at several times the
// cost. Closes the stream.
SurfacePtr loadSurface(SDL_RWops* stream) {
    SurfacePtr decoded(IMG_Load_RW(stream, 1));
    if (!decoded || decoded->format->format == BackBufferFormat) {
        return decoded;
    }
    return SurfacePtr(SDL_ConvertSurfaceFormat(decoded.get(), BackBufferFormat, 0));
}

TexturePtr makeTexture(SDL_Surface* surface) {
    SDL_Texture* texture = SDL_CreateTextureFromSurface(video.renderer, surface);
    return texture != nullptr ? TexturePtr(texture, SDL_DestroyTexture) : nullptr;
}

// The pictures of a file: the whole picture, or count tiles of the strip in turn, one that
// overhangs the picture's edge cut short. None when the file does not load or a tile's
// corner lies outside the picture. Closes the stream.
std::vector<Picture> cutPictures(SDL_RWops* stream, const std::optional<Tiling>& tiling,
                                 std::size_t count) {
    const SurfacePtr surface = loadSurface(stream);
    if (!surface) {
        return {};
    }
    const Tiling cut = tiling.value_or(Tiling{1, surface->w, surface->h});
    std::vector<SDL_Rect> sources;
    for (std::size_t j = 0; j < count; ++j) {
        const auto across = static_cast<std::size_t>(cut.tilesAcross);
        const long long x = static_cast<long long>(cut.tileWidth) * (j % across);
        const long long y = static_cast<long long>(cut.tileHeight) * (j / across);
        if (x >= surface->w || y >= surface->h) {
            return {};
        }
        const int left = static_cast<int>(x);
        const int top = static_cast<int>(y);
        sources.push_back({left, top, std::min(cut.tileWidth, surface->w - left),
                           std::min(cut.tileHeight, surface->h - top)});
    }
    const TexturePtr texture = makeTexture(surface.get());
    if (!texture) {
        return {};
    }
    std::vector<Picture> cutOut;
    for (const SDL_Rect& source : sources) {
        cutOut.push_back({texture, source});
    }
    return cutOut;
}

// Handles for count pictures of a file (cutPictures): loaded now, or, when the file is
// still to come, waiting for it. None when the file does not load.
std::vector<Handle> loadPictures(const char* file, const std::optional<Tiling>& tiling,
                                 std::size_t count) {
    SDL_RWops* stream = openAsset(file);
    const bool toCome = stream == nullptr && picturesToCome();
    const std::vector<Picture> cutOut =
        stream != nullptr ? cutPictures(stream, tiling, count) : std::vector<Picture>();
    if (cutOut.empty() && !toCome) {
        return {};
    }
    std::vector<Handle> handles(count);
    std::generate(handles.begin(), handles.end(), newHandle);
    if (toCome) {
        awaitedPictures.push_back({file, tiling, handles});
    }
    for (std::size_t j = 0; j < cutOut.size(); ++j) {
        pictures[handles[j]] = cutOut[j];
    }
    return handles;
}

// Loads the pictures that waited for their files, once these are in; whether any did. One
// whose file still does not load leaves its handles drawing nothing.
bool takeAwaitedPictures() {
    if (awaitedPictures.empty() || picturesToCome()) {
        return false;
    }
    for (const AwaitedPictures& awaited : awaitedPictures) {
        SDL_RWops* stream = openAsset(awaited.file.c_str());
        const std::vector<Picture> cutOut =
            stream != nullptr ? cutPictures(stream, awaited.tiling, awaited.handles.size())
                              : std::vector<Picture>();
        for (std::size_t j = 0; j < cutOut.size(); ++j) {
            pictures[awaited.handles[j]] = cutOut[j];
        }
    }
    awaitedPictures.clear();
    return true;
}

bool awaited(Handle handle) {
    return std::any_of(awaitedPictures.begin(), awaitedPictures.end(),
                       [&](const AwaitedPictures& awaited) {
                           return std::find(awaited.handles.begin(), awaited.handles.end(),
                                            handle) != awaited.handles.end();
                       });
}

// Whether a printf format reads at most one int: conversions d i o u x X c with flags,
// width and precision, and "%%". Any other conversion would read an argument that
// drawText does not pass.
bool readsOneInt(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
            ++p;
        }
        while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
            ++p;
        }
        if (*p == '.') {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
                ++p;
            }
        }
        if (*p == '\0' || std::strchr("diouxXc", *p) == nullptr) {
            return false;
        }
        ++conversions;
    }
    return conversions <= 1;
}

} // namespace

void startGraphics() {
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
}

void releaseGraphics() {
    pictures.clear();
    awaitedPictures.clear();
    fonts.clear();
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
    IMG_Quit();
}

const Font* findFont(Handle font) {
    const auto found = fonts.find(font);
    return found != fonts.end() ? &found->second : nullptr;
}

} // namespace kit::sdl

namespace kit {

using sdl::video;

Handle loadPicture(const char* file, bool /*notForDevice*/) {
    if (video.renderer == nullptr || file == nullptr) {
        return NoHandle;
    }
    const std::vector<Handle> handles = sdl::loadPictures(file, std::nullopt, 1);
    return handles.empty() ? NoHandle : handles.front();
}

int loadTiles(const char* file, int tileCount, int tilesAcross, int /*tilesDown*/, int tileWidth,
              int tileHeight, Handle* handles, bool /*notForDevice*/) {
    if (handles == nullptr || tileCount <= 0) {
        return -1;
    }
    std::fill_n(handles, tileCount, NoHandle);
    if (video.renderer == nullptr || file == nullptr || tilesAcross <= 0 || tileWidth <= 0 ||
        tileHeight <= 0) {
        return -1;
    }
    const std::vector<Handle> loaded = sdl::loadPictures(
        file, sdl::Tiling{tilesAcross, tileWidth, tileHeight}, static_cast<std::size_t>(tileCount));
    if (loaded.empty()) {
        return -1;
    }
    std::copy(loaded.begin(), loaded.end(), handles);
    return 0;
}

int drawPicture(int x, int y, Handle picture, bool transparent) {
    auto found = sdl::pictures.find(picture);
    if (found == sdl::pictures.end() && sdl::takeAwaitedPictures()) {
        found = sdl::pictures.find(picture);
    }
    if (video.renderer == nullptr || found == sdl::pictures.end()) {
        return sdl::awaited(picture) ? 0 : -1;
    }
    const sdl::Picture& drawn = found->second;
    SDL_SetTextureBlendMode(drawn.texture.get(),
                            transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    const SDL_Rect place{x, y, drawn.source.w, drawn.source.h};
    return SDL_RenderCopy(video.renderer, drawn.texture.get(), &drawn.source, &place) == 0 ? 0 : -1;
}

Handle createFont(const char* face, int size, int thickness, int fontType, int /*characterSet*/,
                  int /*edgeSize*/, bool italic, Handle reuse) {
    if (TTF_WasInit() == 0 || face == nullptr || size <= 0) {
        return NoHandle;
    }
    const int weight = thickness < 0 ? 400 : 100 * std::clamp(thickness, 1, 9);
    const std::optional<sdl::FontFile> file = sdl::findFontFile(face, weight, italic);
    if (!file) {
        return NoHandle;
    }
    sdl::Font font;
    font.face.reset(TTF_OpenFontIndex(file->path.c_str(), size, file->index));
    if (!font.face) {
        return NoHandle;
    }
    // Where the family has no face as heavy or as slanted as asked, FreeType makes one.
    int style = TTF_STYLE_NORMAL;
    if (weight >= 600 && !file->bold) {
        style |= TTF_STYLE_BOLD;
    }
    if (italic && !file->italic) {
        style |= TTF_STYLE_ITALIC;
    }
    TTF_SetFontStyle(font.face.get(), style);
    font.antiAliased = fontType != 0 && fontType != -1;
    if (!font.antiAliased) {
        TTF_SetFontHinting(font.face.get(), TTF_HINTING_MONO);
    }
    const Handle handle = sdl::findFont(reuse) != nullptr ? reuse : sdl::newHandle();
    sdl::fonts[handle] = std::move(font);
    return handle;
}

int drawText(int x, int y, Color color, Handle font, const char* format, int value) {
    const sdl::Font* found = sdl::findFont(font);
    if (video.renderer == nullptr || found == nullptr || format == nullptr ||
        !sdl::readsOneInt(format)) {
        return -1;
    }
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length < 0) {
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value);
    const SDL_Color ink{static_cast<Uint8>(color >> 16), static_cast<Uint8>(color >> 8),
                        static_cast<Uint8>(color), 255};
    TTF_Font* face = found->face.get();
    const sdl::SurfacePtr surface(found->antiAliased
                                      ? TTF_RenderUTF8_Blended(face, text.c_str(), ink)
                                      : TTF_RenderUTF8_Solid(face, text.c_str(), ink));
    if (!surface) {
        return -1;
    }
    const sdl::TexturePtr texture = sdl::makeTexture(surface.get());
    if (!texture) {
        return -1;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    const SDL_Rect place{x, y, surface->w, surface->h};
    return SDL_RenderCopy(video.renderer, texture.get(), nullptr, &place) == 0 ? 0 : -1;
}

Color color(int red, int green, int blue) {
    const auto channel = [](int value) { return static_cast<Color>(std::clamp(value, 0, 255)); };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

} // namespace kit
