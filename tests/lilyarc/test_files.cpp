#include "test_files.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <stdlib.h>

namespace lilyarc_test {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "lilyarc-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, std::span<const std::uint8_t> content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    bytes.resize(size);
    return bytes;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace lilyarc_test
