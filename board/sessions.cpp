// Sessions: an id, the time the board made it and a signature, so that any server with the key
// reads them back and no process keeps them. The seed is the key's too, drawn from the id.
#include "board/board.h"

#include "protocol/protocol.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace leaderboard {

namespace {

// The key's first bytes are enough for HMAC-SHA256; shorter ones are too easy to guess.
constexpr std::size_t shortestKey = 16;

std::string hex(const unsigned char* bytes, std::size_t count) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string mac(const Key& key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return {reinterpret_cast<const char*>(digest), length};
}

std::string signature(const Key& key, std::string_view id, long long createdMs) {
    const std::string digest =
        mac(key, "session 1 " + std::string(id) + " " + std::to_string(createdMs));
    return hex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

std::uint32_t seedOf(const Key& key, std::string_view id, long long createdMs) {
    const std::string digest =
        mac(key, "seed 1 " + std::string(id) + " " + std::to_string(createdMs));
    std::uint32_t seed = 0;
    for (int i = 0; i < 4; ++i) {
        seed = seed << 8 | static_cast<unsigned char>(digest[static_cast<std::size_t>(i)]);
    }
    return seed;
}

std::string trimmedKey(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::optional<std::string> readWhole(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(input), {});
}

Key checked(std::string bytes, const std::string& from) {
    if (bytes.size() < shortestKey) {
        throw std::runtime_error("the key in " + from + " is shorter than " +
                                 std::to_string(shortestKey) + " bytes");
    }
    return Key{std::move(bytes)};
}

} // namespace

Key loadKey(const Settings& settings) {
    if (!settings.keyFile.empty()) {
        const std::optional<std::string> text = readWhole(settings.keyFile);
        if (!text) {
            throw std::runtime_error("the key file " + settings.keyFile.string() +
                                     " cannot be read");
        }
        return checked(trimmedKey(*text), settings.keyFile.string());
    }
    if (const char* fromEnvironment = std::getenv("LILYHOP_BOARD_KEY")) {
        return checked(fromEnvironment, "LILYHOP_BOARD_KEY");
    }
    if (settings.makeKey && !settings.dataFolder.empty()) {
        const std::filesystem::path file = settings.dataFolder / "key";
        if (const std::optional<std::string> text = readWhole(file)) {
            return checked(trimmedKey(*text), file.string());
        }
        unsigned char random[32];
        if (RAND_bytes(random, sizeof random) != 1) {
            throw std::runtime_error("no random bytes for a key");
        }
        const std::string made = hex(random, sizeof random);
        {
            std::ofstream out(file, std::ios::binary);
            out << made << '\n';
            if (!out.flush()) {
                throw std::runtime_error("the key cannot be written to " + file.string());
            }
        }
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
        return Key{made};
    }
    throw std::runtime_error("there is no key: give --key-file FILE or LILYHOP_BOARD_KEY, or "
                             "--make-key for a board on this machine");
}

Session makeSession(const Key& key, long long nowMs) {
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) {
        throw std::runtime_error("no random bytes for a session");
    }
    Session session;
    session.id = hex(random, sizeof random);
    session.createdMs = nowMs;
    session.seed = seedOf(key, session.id, nowMs);
    session.token = protocol::makeToken(session.id, nowMs, signature(key, session.id, nowMs));
    return session;
}

std::optional<Session> readSession(const Key& key, std::string_view token) {
    const std::optional<protocol::Token> read = protocol::readToken(token);
    if (!read) {
        return std::nullopt;
    }
    const std::string expected = signature(key, read->id, read->createdMs);
    // A comparison that takes as long whatever differs, so that timing tells nothing.
    if (expected.size() != read->signature.size() ||
        CRYPTO_memcmp(expected.data(), read->signature.data(), expected.size()) != 0) {
        return std::nullopt;
    }
    Session session;
    session.token = std::string(token);
    session.id = std::string(read->id);
    session.createdMs = read->createdMs;
    session.seed = seedOf(key, session.id, read->createdMs);
    return session;
}

std::string addressHash(const Key& key, std::string_view address) {
    const std::string digest = mac(key, "address " + std::string(address));
    return hex(reinterpret_cast<const unsigned char*>(digest.data()), 16);
}

} // namespace leaderboard
