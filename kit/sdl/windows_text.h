// Text for the wide-character calls of Windows, shared by the kit's Windows files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kit::sdl {

// UTF-8 as UTF-16; nothing when it is not UTF-8.
inline std::optional<std::wstring> wideText(std::string_view utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (length == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size,
                                           wide.data(), length) != length) {
        return std::nullopt;
    }
    return wide;
}

// UTF-16 as UTF-8; nothing when it is not UTF-16 (a lone surrogate).
inline std::optional<std::string> utf8Text(std::wstring_view wide) {
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size,
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length == 0 || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size,
                                           text.data(), length, nullptr, nullptr) != length) {
        return std::nullopt;
    }
    return text;
}

} // namespace kit::sdl
