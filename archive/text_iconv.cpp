// Text conversion between the archives' code pages and UTF-8 by the C library's iconv.
#include "internal.h"

#include <iconv.h>

namespace archive {

namespace {

// iconv's name for each code page that has a text conversion.
const char* converterName(std::uint32_t codePage) {
    switch (codePage) {
    case 932:
        return "CP932";
    case 936:
        return "GBK";
    case 949:
        return "CP949";
    case 950:
        return "BIG5";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 1252:
        return "CP1252";
    case 32766:
        return "UTF-32LE";
    case 32767:
        return "UTF-32BE";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

} // namespace

std::optional<std::string> convertText(std::string_view text, std::uint32_t fromCodePage,
                                       std::uint32_t toCodePage) {
    const char* from = converterName(fromCodePage);
    const char* to = converterName(toCodePage);
    const iconv_t converter = from && to ? iconv_open(to, from) : reinterpret_cast<iconv_t>(-1);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // A byte of any of the code pages becomes at most 4 bytes, and so does one of UTF-8.
    std::string input(text);
    std::string output(4 * input.size() + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace archive
