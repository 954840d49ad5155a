// Checks the Windows builds of the libraries that scripts/cross-libs windows makes, run under
// Wine by tests/windows/run-libs-check: SDL starts on its dummy drivers, SDL2_image
// decodes a PNG held in memory, SDL2_ttf opens a font file and renders with it, and
// SDL2_mixer decodes an MP3 to exactly the frames that were encoded, without the
// encoder's delay and padding.
// Usage: libs_check FONT.ttf SOUND.mp3 EXPECTED_FRAMES
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A 2x2 RGBA PNG: red, green / blue, transparent white.
constexpr std::array<unsigned char, 76> png = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x0c, 0x81, 0x34, 0x08, 0x30, 0x00, 0x00, 0x48, 0xc9, 0x08, 0xf8, 0xc5, 0x34, 0xfd, 0x05,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

struct Pixel {
    int x, y;
    SDL_Color colour;
};
// What png must decode to. The last pixel keeps its white under alpha 0, so a decoder that cleared
// or premultiplied transparent pixels would not match.
constexpr std::array<Pixel, 4> pngPixels = {{
    {0, 0, {255, 0, 0, 255}},
    {1, 0, {0, 255, 0, 255}},
    {0, 1, {0, 0, 255, 255}},
    {1, 1, {255, 255, 255, 0}},
}};

// Returns false so that a check can report and leave in one statement. SDL_GetError serves the
// companion libraries too, since their error functions are names for SDL's own.
bool fail(const std::string& what) {
    std::printf("FAILED: %s: %s\n", what.c_str(), SDL_GetError());
    return false;
}

bool checkVideo() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail("SDL_Init(video)");
    std::printf("video driver: %s\n", SDL_GetCurrentVideoDriver());
    return true;
}

bool checkPng() {
    SDL_Surface* loaded = IMG_LoadPNG_RW(SDL_RWFromConstMem(png.data(), int(png.size())));
    if (loaded == nullptr)
        return fail("IMG_LoadPNG_RW");
    // RGBA32 names a byte order, not a packed integer: the bytes in memory are red, green, blue,
    // alpha on either endianness, which the comparison by index below relies on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr)
        return fail("SDL_ConvertSurfaceFormat");
    // The size is tested first, and the loop stops at the first mismatch, so no pixel is read from
    // an image of the wrong size.
    bool ok = rgba->w == 2 && rgba->h == 2;
    for (const Pixel& expected : pngPixels) {
        if (!ok)
            break;
        // Rows are pitch bytes apart, which may be more than width times 4. With a pitch of 8,
        // pixel (1, 1) starts at byte 8 + 4 = 12.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + expected.y * rgba->pitch;
        const std::uint8_t* p = row + expected.x * 4;
        const SDL_Color c = expected.colour;
        ok = p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == c.a;
    }
    std::printf("png: %dx%d, pixels %s\n", rgba->w, rgba->h, ok ? "as encoded" : "WRONG");
    SDL_FreeSurface(rgba);
    return ok;
}

bool checkFont(const char* path) {
    if (TTF_Init() != 0)
        return fail("TTF_Init");
    TTF_Font* font = TTF_OpenFont(path, 24);
    if (font == nullptr)
        return fail(std::string("TTF_OpenFont ") + path);
    SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Lilyhop", SDL_Color{255, 255, 255, 255});
    // A null surface is carried on as a failure rather than returned at once, so that the font is
    // still closed; the printout then shows 0x0, and SDL_FreeSurface accepts null.
    bool ok = text != nullptr && text->w > 0 && text->h > 0;
    std::printf("font: %s %s, \"Lilyhop\" at 24 px renders %dx%d\n", TTF_FontFaceFamilyName(font),
                TTF_FontFaceStyleName(font), text ? text->w : 0, text ? text->h : 0);
    SDL_FreeSurface(text);
    // The font has to be closed while the library is still up, so this comes before TTF_Quit.
    TTF_CloseFont(font);
    TTF_Quit();
    return ok || fail("TTF_RenderUTF8_Blended");
}

bool checkMp3(const char* path, long expectedFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail("SDL_InitSubSystem(audio)");
    // Mix_Init returns a mask of the formats that are ready, so the MP3 bit itself is tested.
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0)
        return fail("Mix_Init(MP3)");
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0)
        return fail("Mix_OpenAudio");
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may open with another rate or channel count than asked for, so the frame count
    // uses what it really has.
    Mix_QuerySpec(&rate, &format, &channels);
    // Loading converts the sound to the open device's format, so the device must be opened first.
    // The final 1 has the loader close the file stream.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
    if (chunk == nullptr)
        return fail(std::string("Mix_LoadWAV_RW ") + path);
    // alen is in bytes. For 16-bit stereo a frame is 16 / 8 * 2 = 4 bytes, so 176400 bytes are
    // 44100 frames.
    const long frames = long(chunk->alen) / (SDL_AUDIO_BITSIZE(format) / 8 * channels);
    std::printf("mp3: %ld frames decoded at %d Hz, %d channels (audio driver %s), expected %ld\n",
                frames, rate, channels, SDL_GetCurrentAudioDriver(), expectedFrames);
    Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    return frames == expectedFrames;
}

} // namespace

// Exits with 0 when all checks pass, 1 when one fails and 2 when the arguments are not three.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: libs_check FONT.ttf SOUND.mp3 EXPECTED_FRAMES\n");
        return 2;
    }
    // No display or sound card is needed: the drivers that need neither.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // SDL reads the driver hints when a subsystem starts, so both are set before the first check.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");

    SDL_version sdl;
    SDL_GetVersion(&sdl);
    // These report the libraries loaded at run time, not the headers compiled against.
    const SDL_version* image = IMG_Linked_Version();
    const SDL_version* ttf = TTF_Linked_Version();
    const SDL_version* mixer = Mix_Linked_Version();
    std::printf("SDL %d.%d.%d, SDL_image %d.%d.%d, SDL_ttf %d.%d.%d, SDL_mixer %d.%d.%d\n",
                sdl.major, sdl.minor, sdl.patch, image->major, image->minor, image->patch,
                ttf->major, ttf->minor, ttf->patch, mixer->major, mixer->minor, mixer->patch);

    bool ok = checkVideo();
    // The call stands left of &&, so each check runs even after an earlier one failed, and ok
    // stays false once it is false.
    ok = checkPng() && ok;
    ok = checkFont(argv[1]) && ok;
    ok = checkMp3(argv[2], std::strtol(argv[3], nullptr, 10)) && ok;
    SDL_Quit();
    std::printf("%s\n", ok ? "all passed" : "some FAILED");
    return ok ? 0 : 1;
}
