// Sample contents for the archive tool's tests; temporary folders and files come from the
// archive reader's tests.
#pragma once

#include "tests/archive/test_files.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lilyarc_test {

using Bytes = std::vector<std::uint8_t>;
using archive_test::asText;
using archive_test::CurrentDirectory;
using archive_test::readAll;
using archive_test::readFile;
using archive_test::TempDir;
using archive_test::writeFile;

// Bytes that do not compress, the same for the same seed.
Bytes randomBytes(std::size_t size, std::uint32_t seed);
// Text-like bytes made of a few hundred words, which compress well.
Bytes wordBytes(std::size_t size, std::uint32_t seed);
Bytes bytesOf(std::string_view text);

} // namespace lilyarc_test
