// Writes the fuzzer's seed archives into a directory: small archives of several versions,
// code pages and keys, with stored and packed members and a sub-directory, and a packed
// block on its own.
#include "archive_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    using namespace archive_test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s seed-directory\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);

    // "abc" and a reference of length 9, distance 3: "abcabcabcabc".
    const std::string repeated = packedBlock(12, 0xF0, "abc\xF0\x28\x02");
    // Long enough for the unpacker's fast loop: literal runs, escaped literals and references
    // of one- and two-byte distances, some overlapping. (A three-byte distance would make
    // the seeds as large as 64 KiB and the fuzzer slow.)
    BlockBuilder mixed{0x7E, {}, {}};
    for (int round = 0; round < 6; ++round) {
        mixed.literals(std::string_view("lily pads, kaeru ~ masu; "))
            .reference(9, 3)
            .literals(std::string_view("the river \x7E flows "))
            .reference(40, 30 + round)
            .reference(6, round == 0 ? 1 : 90);
    }
    mixed.reference(7, 500);
    const auto tree = [&](std::uint64_t codePage) {
        const auto name = [&](std::string_view text) { return encodeAscii(text, codePage); };
        return std::vector<Node>{
            file(name("title.png"), "picture"),
            packedFile(name("REPEAT.BIN"), "abcabcabcabc", repeated),
            packedFile(name("MIXED.BIN"), mixed.content, mixed.block()),
            dir(name("SUB"), {file(name("X.BIN"), "x"), packedFile(name("L.TXT"), "literal \xFE",
                                                                   literalBlock("literal \xFE"))}),
        };
    };
    struct Seed {
        const char* name;
        Layout layout;
        archive::KeyBytes key;
    };
    const archive::KeyBytes defaultKey = archive::deriveKeyBytes(std::nullopt);
    const archive::KeyBytes fuzzKey = archive::deriveKeyBytes("fuzz");
    const Seed seeds[] = {
        {"v6-932-default-key", {6, 932}, defaultKey},
        {"v6-utf32be-fuzz-key", {6, 32767, 3, true}, fuzzKey},
        {"v5-utf16le-default-key", {5, 1200}, defaultKey},
        {"v4-1252-fuzz-key", {4, 1252, 0, true}, fuzzKey},
        {"v2-default-key", {2, 0, 7}, defaultKey},
        {"v0-fallback-key", {0, 0, 1}, archive::fallbackKeyBytes()},
    };
    for (const Seed& seed : seeds) {
        const std::vector<std::uint8_t> bytes =
            buildImage(tree(seed.layout.codePage), seed.layout).keyed(seed.key);
        std::ofstream out(directory / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", seed.name);
            return 1;
        }
    }
    std::ofstream block(directory / "packed-block", std::ios::binary | std::ios::trunc);
    block << mixed.block();
    if (!block) {
        std::fprintf(stderr, "cannot write packed-block\n");
        return 1;
    }
    return 0;
}
