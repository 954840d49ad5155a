// The error notice as Windows' own message box. SDL's message box on Windows is a task
// dialog, or a dialog of SDL's own where there is none, not the system's message box.
#include "internal.h"

#include "archive/wide_text.h"

#include <SDL_syswm.h>
#include <windows.h>

namespace kit::sdl {

bool showMessageBox(SDL_Window* owner, const char* text, const char* caption) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const HWND window =
        owner != nullptr && SDL_GetWindowWMInfo(owner, &info) ? info.info.win.window : nullptr;
    const std::optional<std::wstring> wideMessage = archive::wideText(text);
    const std::optional<std::wstring> wideCaption = archive::wideText(caption);
    return wideMessage && wideCaption &&
           MessageBoxW(window, wideMessage->c_str(), wideCaption->c_str(), MB_OK) != 0;
}

} // namespace kit::sdl
