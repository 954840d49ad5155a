// lilyhop-board: the online board of scores that prove themselves. A score is recorded only
// after the server has played its replay through the game's own rules, in a game whose random
// numbers came from a session the server signed. What the board's files share.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leaderboard {

// --- Settings -------------------------------------------------------------------------------

struct Settings {
    // Storage: a folder for the SQLite database, or a PostgreSQL connection string.
    std::filesystem::path dataFolder;
    std::string databaseUrl;
    std::string host = "127.0.0.1";
    int port = 8081; // 0: any free port, printed when listening
    // The signing key: read from this file, else from LILYHOP_BOARD_KEY.
    std::filesystem::path keyFile;
    // A key made in the data folder when there is none, for a board on one's own machine.
    bool makeKey = false;
    // The browser build the page links to and serves, for one origin.
    std::filesystem::path pageFolder;
    int workers = 2;
    // Sessions an address may ask for in a minute; 0 for no limit.
    int sessionsPerMinute = 10;
    // Peers whose X-Forwarded-For names the client.
    std::vector<std::string> trustedProxies;
    // A file holding the time in Unix ms, read at every use, for tests; empty: real time.
    std::filesystem::path clockFile;
};

// The server's clock in Unix ms: real time, or the clock file's.
long long nowMs(const Settings& settings);

// --- Sessions -------------------------------------------------------------------------------

struct Session {
    std::string token; // what the client holds and the replay names
    std::string id;
    long long createdMs = 0;
    std::uint32_t seed = 0;
};

// The key of the board's signatures and keyed hashes.
struct Key {
    std::string bytes;
};

// The key from the settings' file or the environment; makes one in the data folder when
// asked. A key file must be this user's, unreadable and unwritable by others; a key must hold
// 16 bytes (32 hex digits), not all one. Throws std::runtime_error when there is none or it
// is refused.
Key loadKey(const Settings& settings);
// Makes the data folder, if missing, for this user alone (0700).
void makeDataFolder(const std::filesystem::path& folder);

Session makeSession(const Key& key, long long nowMs);
// The session a token names, when its signature holds; nothing for any other text.
std::optional<Session> readSession(const Key& key, std::string_view token);
// An address as the board stores it: keyed, so that it cannot be read back by trying them all.
std::string addressHash(const Key& key, std::string_view address);
// An address in one form for comparing: an IPv4-mapped IPv6 address (a dual-stack listener's
// IPv4 peer) as its IPv4 form, IPv6 as inet_ntop writes it, anything else as it is.
std::string plainAddress(std::string_view address);
// The addresses one client holds, counted together: an IPv4 address alone, an IPv6 one's /64
// (one household's or one host's usually), anything else as it is.
std::string addressGroup(std::string_view address);

// --- Names ----------------------------------------------------------------------------------

// Why a player's name is refused; nothing for a good one: 1 to 16 code points of valid
// UTF-8, in NFC, printable, without control, format, invisible or blank characters (spaces
// only single, between words), not beginning with a combining mark, and at most two
// nonspacing marks on a letter.
std::optional<std::string> nameProblem(std::string_view name);
// What a name looks like, as Unicode's confusables see it: two names with one skeleton are
// hard to tell apart, so hiding one hides the other. Throws std::runtime_error without ICU's
// data.
std::string nameSkeleton(std::string_view name);

// --- Verification ---------------------------------------------------------------------------

struct Verdict {
    bool accepted = false;
    std::string message; // why not
    std::int32_t score = 0;
    long long gameMs = 0; // on the replay's own clock, from play to the last step
    long long steps = 0;
};

// Plays a replay for a session, in this process: its game state is the game's globals.
Verdict verifyHere(const std::string& replayText, const std::string& sessionToken,
                   std::uint32_t seed);

// The loop of a worker process: a request a line on standard input, a verdict a line out.
int runWorker();

// Worker processes, each re-running one replay at a time, so that requests on many threads
// never share the game's global state. A worker that dies is replaced.
class VerifierPool {
  public:
    VerifierPool(const std::filesystem::path& program, int workers);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    Verdict verify(const std::string& replayText, const std::string& sessionToken,
                   std::uint32_t seed);

    struct Worker;

  private:
    std::filesystem::path program;
    std::mutex lock;
    std::condition_variable freed;
    std::vector<std::unique_ptr<Worker>> idle;
};

// --- Storage --------------------------------------------------------------------------------

enum class Period { All, Week, Day };
std::optional<Period> periodNamed(std::string_view name);
// Where a board of the period begins, in Unix ms (UTC days, weeks from Monday).
long long periodStartMs(Period period, long long nowMs);

struct NewScore {
    std::string name;
    std::int32_t score = 0;
    std::string replay;
    std::string session;
    long long submittedMs = 0;
    long long gameMs = 0;
};

struct Entry {
    long long id = 0;
    std::string name;
    std::int32_t score = 0;
    long long submittedMs = 0;
    long long rank = 0; // in the board it was read from
};

// One small interface, two engines. Every method is safe from many threads.
class Storage {
  public:
    virtual ~Storage() = default;

    // Marks a session used, for a refused replay; false when it already was.
    virtual bool useSession(const std::string& id, long long nowMs) = 0;
    // Whether a session has been used.
    virtual bool sessionUsed(const std::string& id) = 0;
    // Marks the score's session used and records the score, in one transaction, durably
    // before it returns: a failure leaves the session usable. Its id, or nothing when the
    // session already was used.
    virtual std::optional<long long> addScore(const NewScore& score) = 0;
    // The visible entries submitted since sinceMs, best first, ties by the earlier one.
    virtual std::vector<Entry> board(long long sinceMs, int limit, int offset) = 0;
    // A visible entry, without a rank.
    virtual std::optional<Entry> entry(long long id) = 0;
    // Its rank among the visible entries submitted since sinceMs.
    virtual long long rankOf(const Entry& entry, long long sinceMs) = 0;
    virtual std::optional<std::string> replay(long long id) = 0;
    // The token of the session an address group was last given, while it is unused and was
    // made after givenAgainSinceMs; else fresh's, given to the group from now on. Drops what
    // was made before droppedBeforeMs.
    virtual std::string openSession(const std::string& addressHash, const Session& fresh,
                                    long long givenAgainSinceMs, long long droppedBeforeMs) = 0;
    // Counts a request of an address in a minute, unless it has made limit requests in that
    // minute already: then nothing is written. Whether it was counted. Drops counts older than
    // a day, at most once a minute.
    virtual bool countRequest(const std::string& addressHash, long long minute, int limit) = 0;
    // Hides an entry, or every entry of a name and the name's later ones; false when there
    // was nothing to hide.
    virtual bool hideEntry(long long id) = 0;
    virtual bool hideName(const std::string& name) = 0;
    // Whether a score could be written now: a write tried and undone. Why not, else nothing.
    virtual std::optional<std::string> writeProblem() = 0;
};

// The schema's version this server writes; an older one is migrated on opening.
inline constexpr int SchemaVersion = 3;

std::unique_ptr<Storage> openSqlite(const std::filesystem::path& folder);
std::unique_ptr<Storage> openPostgres(const std::string& url);
// The engine the settings name. Throws std::runtime_error.
std::unique_ptr<Storage> openStorage(const Settings& settings);

// --- The server -----------------------------------------------------------------------------

// Serves the API and the page until the process is stopped; prints the address it listens
// on first. 0 after a stop, 1 when it cannot listen.
int serve(const Settings& settings, const Key& key, Storage& storage, VerifierPool& verifiers);

// The page at /: the three boards' top 50.
std::string boardPage(Storage& storage, long long nowMs, bool withGamePage);

// Text for HTML.
std::string escapedHtml(std::string_view text);
// Unix ms as YYYY-MM-DD HH:MM UTC for the page, or with iso as the API answers it
// (YYYY-MM-DDTHH:MM:SSZ).
std::string utcText(long long ms, bool iso);

} // namespace leaderboard
