// Text for the wide-character calls of Windows: the one conversion between the game's UTF-8
// and the system's UTF-16, which the archive layer's files, the kit and the game's own files
// all use. Windows only (text_windows.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archive {

// UTF-8 as UTF-16; nothing when it is not UTF-8.
std::optional<std::wstring> wideText(std::string_view utf8);
// UTF-16 as UTF-8; nothing when it is not UTF-16 (a lone surrogate).
std::optional<std::string> utf8Text(std::wstring_view wide);

} // namespace archive
