// Text conversion in the browser, whose C library converts the byte code pages otherwise than
// glibc or not at all: by the tables of glibc's answers, from the file that the page puts
// beside the game's data after its first frame (web/later_data.js).
#include "code_page_tables.h"
#include "internal.h"

namespace archive {

namespace {

std::string& tablesFile() {
    static std::string file = "/usr/share/lilyhop/code_pages.data";
    return file;
}

} // namespace

void setCodePageTablesFile(std::string path) {
    tablesFile() = std::move(path);
}

std::optional<std::string> convertText(std::string_view text, std::uint32_t fromCodePage,
                                       std::uint32_t toCodePage) {
    return convertByTables(text, fromCodePage, toCodePage, tablesFile());
}

} // namespace archive
