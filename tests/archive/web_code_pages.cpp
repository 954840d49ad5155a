// The browser's conversion reads the code page tables that the build wrote, not the page's.
#include "archive/code_page_tables.h"

#include <gtest/gtest.h>

namespace {

struct CodePageTables : testing::Environment {
    void SetUp() override { archive::setCodePageTablesFile(CODE_PAGE_TABLES); }
};

const testing::Environment* const tables = testing::AddGlobalTestEnvironment(new CodePageTables);

} // namespace
