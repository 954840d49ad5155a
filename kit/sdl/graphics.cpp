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
#include <string>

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

std::map<Handle, Picture> pictures;
std::map<Handle, Font> fonts;

// A picture without alpha (the river) in another format than the back buffer's would go
// through the software renderer's general conversion on every draw, at several times the
// cost.
SurfacePtr loadSurface(const char* file) {
    SDL_RWops* stream = openAsset(file);
    SurfacePtr decoded(stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr);
    if (!decoded || decoded->format->format == BackBufferFormat) {
        return decoded;
    }
    return SurfacePtr(SDL_ConvertSurfaceFormat(decoded.get(), BackBufferFormat, 0));
}

TexturePtr makeTexture(SDL_Surface* surface) {
    SDL_Texture* texture = SDL_CreateTextureFromSurface(video.renderer, surface);
    return texture != nullptr ? TexturePtr(texture, SDL_DestroyTexture) : nullptr;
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
    if (video.renderer == nullptr) {
        return NoHandle;
    }
    const sdl::SurfacePtr surface = sdl::loadSurface(file);
    sdl::TexturePtr texture = surface ? sdl::makeTexture(surface.get()) : nullptr;
    if (!texture) {
        return NoHandle;
    }
    const Handle handle = sdl::newHandle();
    sdl::pictures[handle] = {std::move(texture), {0, 0, surface->w, surface->h}};
    return handle;
}

int loadTiles(const char* file, int tileCount, int tilesAcross, int /*tilesDown*/, int tileWidth,
              int tileHeight, Handle* handles, bool /*notForDevice*/) {
    if (handles == nullptr || tileCount <= 0) {
        return -1;
    }
    std::fill_n(handles, tileCount, NoHandle);
    if (video.renderer == nullptr || tilesAcross <= 0 || tileWidth <= 0 || tileHeight <= 0) {
        return -1;
    }
    const sdl::SurfacePtr surface = sdl::loadSurface(file);
    if (!surface) {
        return -1;
    }
    // Tile j's top-left corner; every corner must lie inside the picture.
    const auto corner = [&](int j) {
        return SDL_Point{static_cast<int>(std::min<long long>(
                             static_cast<long long>(tileWidth) * (j % tilesAcross), INT32_MAX)),
                         static_cast<int>(std::min<long long>(
                             static_cast<long long>(tileHeight) * (j / tilesAcross), INT32_MAX))};
    };
    for (int j = 0; j < tileCount; ++j) {
        const SDL_Point at = corner(j);
        if (at.x >= surface->w || at.y >= surface->h) {
            return -1;
        }
    }
    const sdl::TexturePtr texture = sdl::makeTexture(surface.get());
    if (!texture) {
        return -1;
    }
    for (int j = 0; j < tileCount; ++j) {
        const SDL_Point at = corner(j);
        // A tile that overhangs the picture's edge is cut short.
        const SDL_Rect source{at.x, at.y, std::min(tileWidth, surface->w - at.x),
                              std::min(tileHeight, surface->h - at.y)};
        handles[j] = sdl::newHandle();
        sdl::pictures[handles[j]] = {texture, source};
    }
    return 0;
}

int drawPicture(int x, int y, Handle picture, bool transparent) {
    const auto found = sdl::pictures.find(picture);
    if (video.renderer == nullptr || found == sdl::pictures.end()) {
        return -1;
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
