// Font faces found through fontconfig.
#include "internal.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string_view>

namespace kit::sdl {

namespace {

// The two Windows faces the game asks for, and the metric-compatible faces that stand in
// for them here.
struct FaceSubstitute {
    std::string_view face;
    const char* family;
};
constexpr FaceSubstitute faceSubstitutes[] = {
    {"MS ゴシック", "IPAGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
};

struct PatternDestroy {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDestroy>;

// The file of the installed face that fontconfig finds best for a family, an OpenType
// weight and a slant.
std::optional<FontFile> matchFontFile(const char* family, int weight, bool italic) {
    const PatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        return std::nullopt;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* path = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch) {
        return std::nullopt;
    }
    FontFile found;
    found.path = reinterpret_cast<const char*>(path);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &found.index);
    int matchedWeight = FC_WEIGHT_REGULAR;
    int matchedSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match.get(), FC_SLANT, 0, &matchedSlant);
    found.bold = matchedWeight >= FC_WEIGHT_DEMIBOLD;
    found.italic = matchedSlant != FC_SLANT_ROMAN;
    return found;
}

} // namespace

std::optional<FontFile> findFontFile(const char* face, int weight, bool italic) {
    const char* family = face;
    for (const FaceSubstitute& substitute : faceSubstitutes) {
        if (substitute.face == face) {
            family = substitute.family;
        }
    }
    return matchFontFile(family, weight, italic);
}

} // namespace kit::sdl
