// Text conversion in the browser, whose C library converts the byte code pages otherwise than
// glibc or not at all: by the tables of glibc's answers.
#include "code_page_tables.h"
#include "internal.h"

namespace archive {

std::optional<std::string> convertText(std::string_view text, std::uint32_t fromCodePage,
                                       std::uint32_t toCodePage) {
    return convertByTables(text, fromCodePage, toCodePage);
}

} // namespace archive
