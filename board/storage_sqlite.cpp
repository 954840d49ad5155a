// The embedded engine: one SQLite database file in the data folder, in WAL mode with full
// syncs, so that a score is on disk before the server answers 201.
#include "board/board.h"

#include "protocol/protocol.h"

#include <sqlite3.h>

#include <climits>
#include <stdexcept>

namespace leaderboard {

namespace {

// Each version's statements, in order: a database at version n runs those after it.
constexpr const char* migrations[] = {
    // 1: scores, the sessions used, the addresses' requests by minute, the hidden names.
    "CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
    " score INTEGER NOT NULL, submitted_ms INTEGER NOT NULL, game_ms INTEGER NOT NULL,"
    " session TEXT NOT NULL UNIQUE, replay TEXT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX scores_by_rank ON scores (score DESC, submitted_ms, id);"
    "CREATE INDEX scores_by_time ON scores (submitted_ms);"
    "CREATE TABLE used_sessions (id TEXT PRIMARY KEY, used_ms INTEGER NOT NULL);"
    "CREATE INDEX used_sessions_by_time ON used_sessions (used_ms);"
    "CREATE TABLE requests (address TEXT NOT NULL, minute INTEGER NOT NULL,"
    " count INTEGER NOT NULL, PRIMARY KEY (address, minute));"
    "CREATE TABLE hidden_names (name TEXT PRIMARY KEY);",
    // 2: the requests by minute, for pruning the old without reading the rest.
    "CREATE INDEX IF NOT EXISTS requests_by_minute ON requests (minute);",
    // 3: each address group's open session, so that asking again answers the same one.
    "CREATE TABLE IF NOT EXISTS open_sessions (address TEXT PRIMARY KEY, token TEXT NOT NULL,"
    " id TEXT NOT NULL, created_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS open_sessions_by_time ON open_sessions (created_ms);",
};
// Keeps the list and the version in step: migrate() runs migrations[version] up to
// migrations[SchemaVersion - 1], so a new step needs SchemaVersion raised with it, and a shipped
// step keeps its place.
static_assert(std::size(migrations) == SchemaVersion);

// One prepared statement, finalized when it leaves scope. The database must outlive it, since
// sqlite3_close refuses to close while a statement is still open. Parameters count from 1, columns
// from 0.
class Statement {
  public:
    Statement(sqlite3* database, const char* sql) : db(database) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, long long value) {
        check(sqlite3_bind_int64(statement, index, value));
        return *this;
    }
    Statement& bind(int index, const std::string& value) {
        // The length is passed, so the text is not cut at a zero byte, and SQLITE_TRANSIENT makes
        // SQLite copy it, so the caller's string may go before step().
        check(sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // true while there is a row.
    bool step() {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
        }
        return false;
    }
    long long number(int column) { return sqlite3_column_int64(statement, column); }
    // Copies the bytes out, because SQLite's pointer holds only until the next step or the
    // finalize. A NULL column reads as an empty string.
    std::string text(int column) {
        const auto* bytes = sqlite3_column_text(statement, column);
        return bytes == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }

  private:
    void check(int result) {
        if (result != SQLITE_OK) {
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
        }
    }

    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
};

// All methods share one connection, so each public one takes the lock for its whole run. The
// private helpers take none: they run under the caller's lock, or in the constructor before anyone
// else has the object.
class SqliteStorage final : public Storage {
  public:
    explicit SqliteStorage(const std::filesystem::path& folder) {
        makeDataFolder(folder);
        const std::string file = (folder / "board.sqlite").string();
        if (sqlite3_open_v2(file.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still leaves a handle, which holds the message and has to be
            // closed; it is null only when memory ran out, and closing null does nothing. The
            // message is copied first because closing frees it.
            const std::string why = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("SQLite: " + file + ": " + why);
        }
        // A constructor that throws runs no destructor: the database is closed here.
        try {
            // Waits up to five seconds for a lock another process holds instead of failing at
            // once. It is set first so that the switch to WAL and the migrations wait too.
            sqlite3_busy_timeout(db, 5000);
            run("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
            migrate();
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }
    ~SqliteStorage() override { sqlite3_close(db); }

    // Returns true only for the first caller with this id. addScoreHere() claims the same row, so
    // whichever comes first makes the other refuse.
    bool useSession(const std::string& id, long long nowMs) override {
        std::lock_guard held(lock);
        // Marking the session needs no sync of its own: the score that may follow syncs the
        // log up to it, and a refusal lost to a power cut costs only a session the player
        // may try once more. One sync a submission, not two.
        run("PRAGMA synchronous=NORMAL");
        // Restores full syncs on every way out, exceptions included. Being declared after the lock
        // and before the statements, it is destroyed after they are finalized but before the lock
        // is released, so the next method finds FULL again.
        struct SyncAgain {
            sqlite3* db;
            ~SyncAgain() { sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); }
        } syncAgain{db};
        Statement prune(db, "DELETE FROM used_sessions WHERE used_ms < ?1");
        prune.bind(1, nowMs - 2 * protocol::SessionLifeMs).step();
        Statement use(db, "INSERT INTO used_sessions (id, used_ms) VALUES (?1, ?2)"
                          " ON CONFLICT (id) DO NOTHING");
        use.bind(1, id).bind(2, nowMs).step();
        // sqlite3_changes counts the latest INSERT, UPDATE or DELETE alone: 1 if the id was new, 0
        // if the conflict clause skipped it. The rows pruned above do not count.
        return sqlite3_changes(db) == 1;
    }

    bool sessionUsed(const std::string& id) override {
        std::lock_guard held(lock);
        Statement read(db, "SELECT 1 FROM used_sessions WHERE id = ?1");
        read.bind(1, id);
        return read.step();
    }

    std::optional<long long> addScore(const NewScore& score) override {
        std::lock_guard held(lock);
        // Takes the write lock at the start, so what is read inside cannot be outdated by another
        // process before the insert. It stands outside the try because a failed BEGIN leaves
        // nothing to roll back.
        run("BEGIN IMMEDIATE");
        try {
            const std::optional<long long> id = addScoreHere(score);
            // No id means the session was already used, and nothing is kept. On any exception, a
            // failed COMMIT included, the mark on the session is undone with the score, so the
            // session can be sent again.
            run(id ? "COMMIT" : "ROLLBACK");
            return id;
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<Entry> board(long long sinceMs, int limit, int offset) override {
        std::lock_guard held(lock);
        Statement read(db, "SELECT id, name, score, submitted_ms FROM scores"
                           " WHERE hidden = 0 AND submitted_ms >= ?1"
                           " ORDER BY score DESC, submitted_ms, id LIMIT ?2 OFFSET ?3");
        read.bind(1, sinceMs).bind(2, limit).bind(3, offset);
        std::vector<Entry> entries;
        while (read.step()) {
            // The last field is the place on this board, worked out before the entry is added:
            // with offset 20, the first row has 20 + 0 + 1 = 21.
            entries.push_back({read.number(0), read.text(1),
                               static_cast<std::int32_t>(read.number(2)), read.number(3),
                               offset + static_cast<long long>(entries.size()) + 1});
        }
        return entries;
    }

    std::optional<Entry> entry(long long id) override {
        std::lock_guard held(lock);
        Statement read(db, "SELECT id, name, score, submitted_ms FROM scores"
                           " WHERE id = ?1 AND hidden = 0");
        read.bind(1, id);
        if (!read.step()) {
            return std::nullopt;
        }
        // The place is left at 0 here; rankOf() works it out for a chosen period.
        return Entry{read.number(0), read.text(1), static_cast<std::int32_t>(read.number(2)),
                     read.number(3), 0};
    }

    // Counts the visible entries that come strictly before this one, and adds one. With scores
    // 900, 700 and 700, the later 700 has two before it and ranks 3. An entry never counts itself,
    // since its id is not less than its own.
    long long rankOf(const Entry& entry, long long sinceMs) override {
        std::lock_guard held(lock);
        Statement count(db, "SELECT COUNT(*) FROM scores WHERE hidden = 0 AND submitted_ms >= ?1"
                            " AND (score > ?2 OR (score = ?2 AND (submitted_ms < ?3"
                            " OR (submitted_ms = ?3 AND id < ?4))))");
        count.bind(1, sinceMs).bind(2, entry.score).bind(3, entry.submittedMs).bind(4, entry.id);
        count.step();
        return count.number(0) + 1;
    }

    std::optional<std::string> replay(long long id) override {
        std::lock_guard held(lock);
        Statement read(db, "SELECT replay FROM scores WHERE id = ?1 AND hidden = 0");
        read.bind(1, id);
        if (!read.step()) {
            return std::nullopt;
        }
        return read.text(0);
    }

    // Returns the token the address now holds, which may be an older one than fresh. The stored
    // session stays if it was created at givenAgainSinceMs or later and is not used yet; otherwise
    // fresh replaces it. With givenAgainSinceMs at 1000, an unused session from 1500 is given
    // again and one from 900 is replaced.
    std::string openSession(const std::string& address, const Session& fresh,
                            long long givenAgainSinceMs, long long droppedBeforeMs) override {
        std::lock_guard held(lock);
        Statement prune(db, "DELETE FROM open_sessions WHERE created_ms < ?1");
        prune.bind(1, droppedBeforeMs).step();
        Statement give(db, "INSERT INTO open_sessions (address, token, id, created_ms)"
                           " VALUES (?1, ?2, ?3, ?4) ON CONFLICT (address) DO UPDATE SET"
                           " token = excluded.token, id = excluded.id,"
                           " created_ms = excluded.created_ms"
                           " WHERE open_sessions.created_ms < ?5"
                           " OR open_sessions.id IN (SELECT id FROM used_sessions)");
        give.bind(1, address).bind(2, fresh.token).bind(3, fresh.id).bind(4, fresh.createdMs);
        give.bind(5, givenAgainSinceMs).step();
        // Read back rather than assumed, because the upsert does not say whether it kept the old
        // row or wrote the new one.
        Statement given(db, "SELECT token FROM open_sessions WHERE address = ?1");
        given.bind(1, address).step();
        return given.text(0);
    }

    bool countRequest(const std::string& address, long long minute, int limit) override {
        std::lock_guard held(lock);
        // A request past the limit is only read: refusing one writes nothing and syncs
        // nothing. The upsert's own check keeps the limit when servers count at once.
        {
            Statement read(db, "SELECT count FROM requests WHERE address = ?1 AND minute = ?2");
            read.bind(1, address).bind(2, minute);
            if (read.step() && read.number(0) >= limit) {
                return false;
            }
        }
        // Pruned once a minute, by the index on minute, not at every request.
        if (minute > prunedMinute) {
            Statement prune(db, "DELETE FROM requests WHERE minute < ?1");
            prune.bind(1, minute - 24 * 60).step();
            prunedMinute = minute;
        }
        // RETURNING gives a row only if the request was counted. With a limit of 3, the first
        // three requests of a minute store 1, 2 and 3 and each gets a row; at 3 the WHERE stops
        // the update and no row comes.
        Statement add(db, "INSERT INTO requests (address, minute, count) VALUES (?1, ?2, 1)"
                          " ON CONFLICT (address, minute) DO UPDATE SET count = count + 1"
                          " WHERE count < ?3 RETURNING count");
        add.bind(1, address).bind(2, minute).bind(3, limit);
        const bool counted = add.step();
        // Steps past the returned row to the end of the statement, so that an error in finishing
        // the write is thrown here; the destructor ignores what sqlite3_finalize reports.
        while (add.step()) {
        }
        return counted;
    }

    // Tries a real write and takes it back, so a full or read-only disk can show up without a row
    // being left behind. Returns nothing when the write worked, else SQLite's message.
    std::optional<std::string> writeProblem() override {
        std::lock_guard held(lock);
        const bool written =
            sqlite3_exec(db,
                         "BEGIN IMMEDIATE; INSERT INTO requests (address, minute, count)"
                         " VALUES ('', -1, 0)",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        // Copied before the ROLLBACK, which would replace the connection's message.
        const std::string why = sqlite3_errmsg(db);
        // Autocommit is off only inside a transaction. If BEGIN failed, or SQLite already rolled
        // back by itself, there is nothing to undo.
        if (!sqlite3_get_autocommit(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return written ? std::nullopt : std::optional<std::string>("SQLite: " + why);
    }

    bool hideEntry(long long id) override {
        std::lock_guard held(lock);
        // Matching only visible rows makes the result mean "hidden by this call": an unknown id or
        // one hidden earlier gives false.
        Statement hide(db, "UPDATE scores SET hidden = 1 WHERE id = ?1 AND hidden = 0");
        hide.bind(1, id).step();
        return sqlite3_changes(db) > 0;
    }

    // Remembers the name for scores to come, which addScoreHere() checks, and hides the present
    // scores whose names have the same skeleton. True if the name was newly remembered or at least
    // one score was hidden.
    bool hideName(const std::string& name) override {
        std::lock_guard held(lock);
        Statement remember(db,
                           "INSERT INTO hidden_names (name) VALUES (?1) ON CONFLICT DO NOTHING");
        remember.bind(1, name).step();
        bool hidden = sqlite3_changes(db) > 0;
        const std::string skeleton = nameSkeleton(name);
        Statement names(db, "SELECT DISTINCT name FROM scores WHERE hidden = 0");
        // The names are gathered first because the updates change the very column this query
        // filters on, and changing rows under a running SELECT leaves it open which ones it still
        // returns.
        std::vector<std::string> lookalikes;
        while (names.step()) {
            if (nameSkeleton(names.text(0)) == skeleton) {
                lookalikes.push_back(names.text(0));
            }
        }
        for (const std::string& lookalike : lookalikes) {
            Statement hide(db, "UPDATE scores SET hidden = 1 WHERE name = ?1 AND hidden = 0");
            hide.bind(1, lookalike).step();
            hidden = hidden || sqlite3_changes(db) > 0;
        }
        return hidden;
    }

  private:
    // The score's statements, inside its transaction.
    std::optional<long long> addScoreHere(const NewScore& score) {
        Statement use(db, "INSERT INTO used_sessions (id, used_ms) VALUES (?1, ?2)"
                          " ON CONFLICT (id) DO NOTHING");
        use.bind(1, score.session).bind(2, score.submittedMs).step();
        if (sqlite3_changes(db) != 1) {
            return std::nullopt;
        }
        // Skeletons are compared here, not in SQL, so a hidden name also catches its lookalikes. A
        // match does not refuse the score: it is stored as hidden and its id is returned as usual.
        const std::string skeleton = nameSkeleton(score.name);
        bool hidden = false;
        Statement names(db, "SELECT name FROM hidden_names");
        while (!hidden && names.step()) {
            hidden = nameSkeleton(names.text(0)) == skeleton;
        }
        Statement add(db, "INSERT INTO scores (name, score, submitted_ms, game_ms, session, replay,"
                          " hidden) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        add.bind(1, score.name).bind(2, score.score).bind(3, score.submittedMs);
        add.bind(4, score.gameMs).bind(5, score.session).bind(6, score.replay);
        add.bind(7, hidden ? 1 : 0).step();
        // The rowid is the scores table's id. It must be read straight after this insert, as the
        // one into used_sessions sets it too.
        return sqlite3_last_insert_rowid(db);
    }

    // For SQL without parameters or wanted rows; it may hold several statements, and the first
    // that fails stops the rest. SQLite allocates the error text, so it is copied and freed before
    // the throw.
    void run(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("SQLite: " + why);
        }
    }

    // The schema's version is SQLite's user_version; each step runs in one transaction.
    void migrate() {
        Statement read(db, "PRAGMA user_version");
        read.step();
        const long long version = read.number(0);
        if (version > SchemaVersion) {
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server's " + std::to_string(SchemaVersion));
        }
        // A new database reads 0 and runs every step; one at version 2 runs only migrations[2] and
        // becomes 3.
        for (long long next = version; next < SchemaVersion; ++next) {
            run("BEGIN IMMEDIATE");
            try {
                run(migrations[next]);
                run(("PRAGMA user_version = " + std::to_string(next + 1)).c_str());
                run("COMMIT");
            } catch (...) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }

    sqlite3* db = nullptr;
    // Also guards what belongs to the connection as a whole: its open transaction, sync level,
    // change count, last rowid and error message. Another thread's statement in between would
    // alter them. It is not recursive, so a public method must not call another.
    std::mutex lock;
    long long prunedMinute = LLONG_MIN;
};

} // namespace

std::unique_ptr<Storage> openSqlite(const std::filesystem::path& folder) {
    return std::make_unique<SqliteStorage>(folder);
}

} // namespace leaderboard
