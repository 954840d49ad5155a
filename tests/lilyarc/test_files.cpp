/*
 * Draws test contents from a seeded std::mt19937, whose sequence the C++ standard fixes, so a size
 * and a seed give the same bytes on each run.
 */
#include "test_files.h"

#include <random>
#include <string>

namespace lilyarc_test {

Bytes randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator() >> 24);
    }
    return bytes;
}

Bytes wordBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::string> words(300);
    for (std::string& word : words) {
        const std::size_t length = 2 + generator() % 9;
        for (std::size_t i = 0; i < length; ++i) {
            word += static_cast<char>('a' + generator() % 26);
        }
    }
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string& word = words[generator() % words.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(generator() % 12 == 0 ? '\n' : ' ');
    }
    // The loop adds whole words, so the last one may run past size and is cut here; size 0 skips
    // the loop and gives no bytes.
    bytes.resize(size);
    return bytes;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace lilyarc_test
