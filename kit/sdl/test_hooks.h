// Windows into the SDL2 backend for its own tests and benchmarks, compiled into them only:
// the game's program holds none of this.
#pragma once

#include "kit/kit.h"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit::sdl {

// The DirectInput scan code readKeyboard reports for a key; 0 for a key without one (the
// backend's own table, which its tests read whole).
std::uint8_t directInputCode(SDL_Scancode scancode);

// The back buffer's 640 x 480 pixels as 0xAARRGGBB, row by row; empty when the kit is not
// started.
std::vector<std::uint32_t> readBackBuffer();

// The family name of the face a font handle was made from; empty for a bad handle.
std::string fontFamily(Handle font);

// Where play buffer `buffer` of a sound is, in milliseconds from the sound's start: the
// part already mixed while it plays, else where its next play without fromTop begins.
// -1 for a bad handle or buffer.
int bufferPositionMs(Handle sound, int buffer);

// The samples of a sound loaded whole, as the mixer plays them: 16-bit, one for each
// output channel in turn. Empty for a bad handle or a streamed sound.
std::vector<std::int16_t> decodedSamples(Handle sound);

} // namespace kit::sdl
