// The game's locale where the C library has the named locales of glibc: LC_ALL's names,
// C.UTF-8, and the names of locales of mixed categories.
#include "app/app.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale>
#include <optional>
#include <string>
#include <vector>

// C.UTF-8, which every Debian system has, stands in for a Japanese locale here.
TEST(GameLocale, TakesCollationAndCharacterClassesFromTheFirstJapaneseLocaleThereIs) {
    struct Case {
        const char* user; // LC_ALL
        std::vector<const char*> japanese;
        std::string ctypeAndCollate;
        std::string others;
    };
    const Case cases[] = {
        {"C", {"xx_XX.missing", "C.UTF-8", "C"}, "C.UTF-8", "C"},
        {"C.UTF-8", {"C"}, "C", "C.UTF-8"},
        {"xx_XX.missing", {"C.UTF-8"}, "C.UTF-8", "C"},
        {"C.UTF-8", {"xx_XX.missing"}, "C.UTF-8", "C.UTF-8"},
        {"xx_XX.missing", {}, "C", "C"},
    };
    const char* saved = std::getenv("LC_ALL");
    const std::optional<std::string> savedLcAll =
        saved == nullptr ? std::nullopt : std::optional<std::string>(saved);
    for (const Case& c : cases) {
        setEnvironment("LC_ALL", c.user);
        const std::locale locale = gameLocale(c.japanese);
        // A locale of mixed categories names each; one of a single locale has that name.
        const std::string& a = c.ctypeAndCollate;
        const std::string& o = c.others;
        const std::string expected =
            a == o ? a
                   : "LC_CTYPE=" + a + ";LC_NUMERIC=" + o + ";LC_TIME=" + o + ";LC_COLLATE=" + a +
                         ";LC_MONETARY=" + o + ";LC_MESSAGES=" + o + ";LC_PAPER=" + o +
                         ";LC_NAME=" + o + ";LC_ADDRESS=" + o + ";LC_TELEPHONE=" + o +
                         ";LC_MEASUREMENT=" + o + ";LC_IDENTIFICATION=" + o;
        EXPECT_EQ(locale.name(), expected) << "LC_ALL=" << c.user;
    }
    setEnvironment("LC_ALL", savedLcAll ? savedLcAll->c_str() : nullptr);
}
