// Font faces found through DirectWrite, which knows every face by each of its localised
// names and tells the file and the face's place in it. (GDI would put another face in the
// place of a missing one without telling.)
#include "internal.h"

#include "archive/wide_text.h"

#include <dwrite.h>
#include <windows.h>

#include <string_view>

namespace kit::sdl {

namespace {

// Windows writes the Latin letters of its Gothic face's Japanese name full-width; the
// game writes them half-width.
struct FaceName {
    std::string_view face;
    const char* family;
};
constexpr FaceName windowsNames[] = {
    {"MS ゴシック", "ＭＳ ゴシック"},
};

// Holds a COM interface and releases it.
template <typename Interface> class Com {
  public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (pointer != nullptr) {
            pointer->Release();
        }
    }
    Interface* operator->() const { return pointer; }
    Interface* get() const { return pointer; }
    Interface** out() { return &pointer; }
    explicit operator bool() const { return pointer != nullptr; }

  private:
    Interface* pointer = nullptr;
};

// The face that Windows shows where a program asks for a face it lacks: the face of its
// message boxes, or what the system's font mapper puts in that one's place.
std::string defaultUiFamily() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return {};
    }
    wchar_t face[LF_FACESIZE] = {};
    const HDC screen = GetDC(nullptr);
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (screen != nullptr && font != nullptr) {
        const HGDIOBJ before = SelectObject(screen, font);
        GetTextFaceW(screen, LF_FACESIZE, face);
        SelectObject(screen, before);
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return archive::utf8Text(face).value_or("");
}

// Finds the family's font nearest to the weight and slant; false when the family is
// not installed.
bool findFont(IDWriteFontCollection* collection, const std::string& family, int weight, bool italic,
              Com<IDWriteFont>& font) {
    const std::optional<std::wstring> name = archive::wideText(family);
    UINT32 index = 0;
    BOOL exists = FALSE;
    Com<IDWriteFontFamily> fontFamily;
    return name && SUCCEEDED(collection->FindFamilyName(name->c_str(), &index, &exists)) &&
           exists && SUCCEEDED(collection->GetFontFamily(index, fontFamily.out())) &&
           SUCCEEDED(fontFamily->GetFirstMatchingFont(
               static_cast<DWRITE_FONT_WEIGHT>(weight), DWRITE_FONT_STRETCH_NORMAL,
               italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, font.out()));
}

// The file on disk that holds the font, and the font's place in it.
std::optional<FontFile> fileOf(IDWriteFont* font) {
    Com<IDWriteFontFace> face;
    UINT32 fileCount = 1;
    Com<IDWriteFontFile> file;
    const void* key = nullptr;
    UINT32 keySize = 0;
    Com<IDWriteFontFileLoader> loader;
    Com<IDWriteLocalFontFileLoader> localLoader;
    UINT32 pathLength = 0;
    if (FAILED(font->CreateFontFace(face.out())) ||
        FAILED(face->GetFiles(&fileCount, file.out())) || !file ||
        FAILED(file->GetReferenceKey(&key, &keySize)) || FAILED(file->GetLoader(loader.out())) ||
        FAILED(loader->QueryInterface(__uuidof(IDWriteLocalFontFileLoader),
                                      reinterpret_cast<void**>(localLoader.out()))) ||
        FAILED(localLoader->GetFilePathLengthFromKey(key, keySize, &pathLength))) {
        return std::nullopt;
    }
    std::wstring path(pathLength + 1, L'\0');
    if (FAILED(localLoader->GetFilePathFromKey(key, keySize, path.data(), pathLength + 1))) {
        return std::nullopt;
    }
    FontFile found;
    found.path = archive::utf8Text(std::wstring_view(path.c_str(), pathLength)).value_or("");
    found.index = static_cast<int>(face->GetIndex());
    // A weight or slant that DirectWrite would simulate is left to FreeType to make.
    const DWRITE_FONT_SIMULATIONS simulated = face->GetSimulations();
    found.bold = font->GetWeight() >= DWRITE_FONT_WEIGHT_DEMI_BOLD &&
                 (simulated & DWRITE_FONT_SIMULATIONS_BOLD) == 0;
    found.italic = font->GetStyle() != DWRITE_FONT_STYLE_NORMAL &&
                   (simulated & DWRITE_FONT_SIMULATIONS_OBLIQUE) == 0;
    if (found.path.empty()) {
        return std::nullopt;
    }
    return found;
}

} // namespace

std::optional<FontFile> findFontFile(const char* face, int weight, bool italic) {
    std::string family = face;
    for (const FaceName& name : windowsNames) {
        if (name.face == face) {
            family = name.family;
        }
    }
    Com<IDWriteFactory> factory;
    Com<IDWriteFontCollection> collection;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(factory.out()))) ||
        FAILED(factory->GetSystemFontCollection(collection.out(), FALSE))) {
        return std::nullopt;
    }
    Com<IDWriteFont> font;
    if (!findFont(collection.get(), family, weight, italic, font) &&
        !findFont(collection.get(), defaultUiFamily(), weight, italic, font)) {
        return std::nullopt;
    }
    return fileOf(font.get());
}

} // namespace kit::sdl
