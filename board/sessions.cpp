// Sessions: an id, the time the board made it and a signature, so that any server with the key
// reads them back and no process keeps them. The seed is the key's too, drawn from the id.
#include "board/board.h"

#include "protocol/protocol.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace leaderboard {

namespace {

// 128 bits: what a guess must match, however the key is written.
constexpr std::size_t shortestKey = 16;

// Writes two lowercase digits a byte, the high half first: 0x2F becomes "2f".
std::string hex(const unsigned char* bytes, std::size_t count) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// HMAC-SHA-256 as 32 raw bytes, which may include zeros, so the string is built from a length and
// not as C text. Each caller starts its message with a word of its own ("session", "seed",
// "address"), so a digest made for one use can't stand in for another.
std::string mac(const Key& key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return {reinterpret_cast<const char*>(digest), length};
}

// Covers the time as well as the id, so a token whose time is altered to prolong its life no
// longer matches. Changing the message's wording would make all tokens already handed out
// unreadable.
std::string signature(const Key& key, std::string_view id, long long createdMs) {
    const std::string digest =
        mac(key, "session 1 " + std::string(id) + " " + std::to_string(createdMs));
    return hex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

// The digest's first four bytes, the highest first: 01 02 03 04 gives 0x01020304. The order is
// fixed by the shifts, so servers of either byte order draw the same seed from one id.
std::uint32_t seedOf(const Key& key, std::string_view id, long long createdMs) {
    const std::string digest =
        mac(key, "seed 1 " + std::string(id) + " " + std::to_string(createdMs));
    std::uint32_t seed = 0;
    for (int i = 0; i < 4; ++i) {
        // Without the cast to unsigned, a byte of 0x80 or more would be negative where char is
        // signed, and would set all the bits above it.
        seed = seed << 8 | static_cast<unsigned char>(digest[static_cast<std::size_t>(i)]);
    }
    return seed;
}

// Takes off only line ends, which an editor or echo leaves; spaces and tabs at the end remain part
// of the key.
std::string trimmedKey(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// A key is used as it is written, but judged by what it holds: hex digits hold half a byte
// each (as --make-key writes them), other text a byte a character. 16 bytes of it, not all
// one byte: "0000…" and sixteen spaces are no secret.
Key checked(std::string text, const std::string& from) {
    const bool hexDigits =
        !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    std::string held = text;
    if (hexDigits) {
        held.clear();
        // An odd last digit counts for nothing: 33 digits hold 16 bytes and pass, 31 hold 15 and
        // are refused.
        for (std::size_t at = 0; at + 2 <= text.size(); at += 2) {
            held += static_cast<char>(std::stoi(text.substr(at, 2), nullptr, 16));
        }
    }
    if (held.size() < shortestKey) {
        throw std::runtime_error("the key in " + from + " holds fewer than " +
                                 std::to_string(shortestKey) + " bytes" +
                                 (hexDigits ? " (two hex digits a byte)" : ""));
    }
    // The length check above ensures there is a held[0]. Looking at the bytes held also catches
    // "abab…", which has two characters but one byte, 0xAB, repeated.
    if (held.find_first_not_of(held[0]) == std::string::npos) {
        throw std::runtime_error("the key in " + from + " is one byte repeated");
    }
    // The key is the text, not the bytes it was judged by: the same hex digits in the other case
    // are another key.
    return Key{std::move(text)};
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A key file's text, from a file that only this user can read or change. A key in the data
// folder is never followed through a link.
std::string keyFileText(const std::filesystem::path& file, bool followLinks) {
    // The file is opened first and examined through its descriptor, so the mode and owner checked
    // below belong to the very file that was read, even if its name is given to another meanwhile.
    const int descriptor =
        open(file.c_str(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (descriptor < 0) {
        throw std::runtime_error("the key file " + file.string() +
                                 " cannot be read: " + std::strerror(errno));
    }
    struct stat status {};
    std::string text;
    // The system's read needs its :: here, since the variable being set has the same name. When
    // fstat fails nothing is read, and status isn't looked at afterwards.
    const bool read = fstat(descriptor, &status) == 0 && [&] {
        char chunk[4096];
        for (ssize_t got; (got = ::read(descriptor, chunk, sizeof chunk)) != 0;) {
            if (got < 0) {
                return false;
            }
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }();
    // Closed before the checks, so that their exceptions don't leave it open.
    close(descriptor);
    if (!read) {
        throw std::runtime_error("the key file " + file.string() + " cannot be read");
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("the key file " + file.string() + " is not a file");
    }
    // Reading or writing by the group or others is refused: 0640 fails, 0600 and 0400 pass.
    if ((status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
        throw std::runtime_error("the key file " + file.string() + " has mode " +
                                 modeText(status.st_mode) +
                                 ": others may read or change it (chmod 600 it)");
    }
    if (status.st_uid != geteuid()) {
        throw std::runtime_error("the key file " + file.string() + " (mode " +
                                 modeText(status.st_mode) + ") belongs to user " +
                                 std::to_string(status.st_uid) + ", not to this server's " +
                                 std::to_string(geteuid()));
    }
    return trimmedKey(text);
}

} // namespace

void makeDataFolder(const std::filesystem::path& folder) {
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path());
    }
    // The folder gets its mode as it is made, with no moment when it is open to others. One that
    // exists already is kept with the mode it has.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("the data folder " + folder.string() +
                                 " cannot be made: " + std::strerror(errno));
    }
}

// The first source that is set decides: the key file, then the environment, then a key made in the
// data folder. If it fails, that is an exception and not a step to the next, so a mistyped path
// can't quietly start the board with a different key.
Key loadKey(const Settings& settings) {
    if (!settings.keyFile.empty()) {
        return checked(keyFileText(settings.keyFile, true), settings.keyFile.string());
    }
    // A variable that is set but empty counts as given, and is refused as too short.
    if (const char* fromEnvironment = std::getenv("LILYHOP_BOARD_KEY")) {
        return checked(fromEnvironment, "LILYHOP_BOARD_KEY");
    }
    if (settings.makeKey && !settings.dataFolder.empty()) {
        makeDataFolder(settings.dataFolder);
        const std::filesystem::path file = settings.dataFolder / "key";
        unsigned char random[32];
        if (RAND_bytes(random, sizeof random) != 1) {
            throw std::runtime_error("no random bytes for a key");
        }
        const std::string made = hex(random, sizeof random);
        // Made with its mode, or not at all: no moment when another user could open it, and
        // never through a link someone left in its place.
        const int descriptor =
            open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The usual way from the second start on: the key made earlier is read back, so sessions
        // signed before a restart still hold.
        if (descriptor < 0 && errno == EEXIST) {
            return checked(keyFileText(file, false), file.string());
        }
        const std::string line = made + "\n";
        // A write of fewer bytes than the line counts as a failure, and fsync has the key on disk
        // before any session is signed with it.
        const bool written =
            descriptor >= 0 &&
            write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
            fsync(descriptor) == 0;
        // Kept now, because close may change errno before the message is written.
        const int lastError = errno;
        if (descriptor >= 0) {
            close(descriptor);
        }
        if (!written) {
            throw std::runtime_error("the key cannot be written to " + file.string() + ": " +
                                     std::strerror(lastError));
        }
        // Returned without the line feed, just as trimmedKey will give it at the next start.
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

// Tells only that the key signed this id and time. Age and earlier use are for the caller to
// check, as submit does.
std::optional<Session> readSession(const Key& key, std::string_view token) {
    const std::optional<protocol::Token> read = protocol::readToken(token);
    if (!read) {
        return std::nullopt;
    }
    // The lengths are compared before the bytes, because the comparison reads as many from both.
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
    // The token is made without the seed, so it is drawn again here, equal to the one makeSession
    // gave.
    session.seed = seedOf(key, session.id, read->createdMs);
    return session;
}

// Keyed, because IPv4 addresses are few enough to hash them all and look one up. Half of the
// digest is kept: 16 bytes, 32 digits.
std::string addressHash(const Key& key, std::string_view address) {
    const std::string digest = mac(key, "address " + std::string(address));
    return hex(reinterpret_cast<const unsigned char*>(digest.data()), 16);
}

// One spelling for each address, so that clientAddress can compare them as text. What doesn't
// parse as IPv6, an IPv4 address included, comes back unchanged.
std::string plainAddress(std::string_view address) {
    const std::string text(address);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return text;
    }
    char written[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        // A mapped address holds its IPv4 one in the last 4 of its 16 bytes.
        inet_ntop(AF_INET, &v6.s6_addr[12], written, sizeof written);
    } else {
        inet_ntop(AF_INET6, &v6, written, sizeof written);
    }
    return written;
}

// An IPv6 client commonly has a whole /64 to pick addresses from, so all of it counts as one; an
// IPv4 address counts alone.
std::string addressGroup(std::string_view address) {
    // Mapped IPv4 addresses must become plain first: cleared below, they would all fall into a
    // single group.
    const std::string plain = plainAddress(address);
    in6_addr v6{};
    if (inet_pton(AF_INET6, plain.c_str(), &v6) != 1) {
        return plain;
    }
    std::fill(std::begin(v6.s6_addr) + 8, std::end(v6.s6_addr), 0);
    char written[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, written, sizeof written);
    return std::string(written) + "/64";
}

} // namespace leaderboard
