// The engine for boards that outgrow one machine: PostgreSQL through libpq, shared by any
// number of server processes. A commit returns once it is durable (synchronous_commit).
#include "board/board.h"

#include "protocol/protocol.h"

#include <libpq-fe.h>

#include <atomic>
#include <climits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace leaderboard {

namespace {

// Each version's statements, in order, as for SQLite.
constexpr const char* migrations[] = {
    "CREATE TABLE scores (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL,"
    " score INTEGER NOT NULL, submitted_ms BIGINT NOT NULL, game_ms BIGINT NOT NULL,"
    " session TEXT NOT NULL UNIQUE, replay TEXT NOT NULL, hidden BOOLEAN NOT NULL DEFAULT FALSE);"
    "CREATE INDEX scores_by_rank ON scores (score DESC, submitted_ms, id);"
    "CREATE INDEX scores_by_time ON scores (submitted_ms);"
    "CREATE TABLE used_sessions (id TEXT PRIMARY KEY, used_ms BIGINT NOT NULL);"
    "CREATE INDEX used_sessions_by_time ON used_sessions (used_ms);"
    "CREATE TABLE requests (address TEXT NOT NULL, minute BIGINT NOT NULL,"
    " count INTEGER NOT NULL, PRIMARY KEY (address, minute));"
    "CREATE TABLE hidden_names (name TEXT PRIMARY KEY);",
    // 2: the requests by minute, for pruning the old without reading the rest.
    "CREATE INDEX IF NOT EXISTS requests_by_minute ON requests (minute);",
    // 3: each address group's open session, so that asking again answers the same one.
    "CREATE TABLE IF NOT EXISTS open_sessions (address TEXT PRIMARY KEY, token TEXT NOT NULL,"
    " id TEXT NOT NULL, created_ms BIGINT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS open_sessions_by_time ON open_sessions (created_ms);",
};
// Adding a migration without raising SchemaVersion, or the reverse, stops the build.
static_assert(std::size(migrations) == SchemaVersion);

// Any number, for the lock that keeps two servers from migrating at once.
constexpr long long migrationLock = 0x6c696c79;

// Owns one libpq result and clears it once. Moving leaves a null pointer behind, on which PQclear
// does nothing.
class Result {
  public:
    explicit Result(PGresult* held) : result(held) {}
    ~Result() { PQclear(result); }
    Result(Result&& other) noexcept : result(std::exchange(other.result, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    const PGresult* raw() const { return result; }
    int rows() const { return PQntuples(result); }
    // Copies the value with its length, so the text may outlive the result.
    std::string text(int row, int column) const {
        return {PQgetvalue(result, row, column),
                static_cast<std::size_t>(PQgetlength(result, row, column))};
    }
    long long number(int row, int column) const { return std::stoll(text(row, column)); }
    // The count arrives as text, and is empty for commands that have none, where stoll would
    // throw: ask only after an INSERT, UPDATE or DELETE.
    long long changed() const { return std::stoll(PQcmdTuples(result)); }

  private:
    PGresult* result;
};

class PostgresStorage final : public Storage {
  public:
    explicit PostgresStorage(std::string url) : connectionUrl(std::move(url)) {
        // A constructor that throws runs no destructor: its connection is closed here.
        try {
            migrate();
        } catch (...) {
            closeAll();
            throw;
        }
    }

    ~PostgresStorage() override { closeAll(); }

    bool useSession(const std::string& id, long long nowMs) override {
        return withConnection([&](PGconn* connection) -> bool {
            // No wait for the disk here: the score that may follow waits for the log up to it
            // (see the SQLite engine).
            run(connection, "BEGIN");
            run(connection, "SET LOCAL synchronous_commit TO OFF");
            query(connection, "DELETE FROM used_sessions WHERE used_ms < $1",
                  {nowMs - 2 * protocol::SessionLifeMs});
            const bool fresh = query(connection,
                                     "INSERT INTO used_sessions (id, used_ms) VALUES ($1, $2) ON "
                                     "CONFLICT DO NOTHING",
                                     {id, nowMs})
                                   .changed() == 1;
            run(connection, "COMMIT");
            return fresh;
        });
    }

    bool sessionUsed(const std::string& id) override {
        return withConnection([&](PGconn* connection) -> bool {
            return query(connection, "SELECT 1 FROM used_sessions WHERE id = $1", {id}).rows() > 0;
        });
    }

    std::optional<long long> addScore(const NewScore& score) override {
        return withConnection([&](PGconn* connection) -> std::optional<long long> {
            const std::string skeleton = nameSkeleton(score.name);
            // A failure anywhere leaves the transaction open, and the connection is dropped with
            // it undone: the session stays usable.
            run(connection, "BEGIN");
            if (query(connection,
                      "INSERT INTO used_sessions (id, used_ms) VALUES ($1, $2) ON CONFLICT DO "
                      "NOTHING",
                      {score.session, score.submittedMs})
                    .changed() != 1) {
                run(connection, "ROLLBACK");
                return std::nullopt;
            }
            const Result names = query(connection, "SELECT name FROM hidden_names", {});
            bool hidden = false;
            for (int row = 0; row < names.rows() && !hidden; ++row) {
                hidden = nameSkeleton(names.text(row, 0)) == skeleton;
            }
            const long long id =
                query(connection,
                      "INSERT INTO scores (name, score, submitted_ms, game_ms, session, replay, "
                      "hidden) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                      {score.name, score.score, score.submittedMs, score.gameMs, score.session,
                       score.replay, hidden ? 1 : 0})
                    .number(0, 0);
            run(connection, "COMMIT");
            return id;
        });
    }

    std::vector<Entry> board(long long sinceMs, int limit, int offset) override {
        return withConnection([&](PGconn* connection) -> std::vector<Entry> {
            const Result read = query(connection,
                                      "SELECT id, name, score, submitted_ms FROM scores"
                                      " WHERE NOT hidden AND submitted_ms >= $1"
                                      " ORDER BY score DESC, submitted_ms, id LIMIT $2 OFFSET $3",
                                      {sinceMs, limit, offset});
            std::vector<Entry> entries;
            for (int row = 0; row < read.rows(); ++row) {
                entries.push_back({read.number(row, 0), read.text(row, 1),
                                   static_cast<std::int32_t>(read.number(row, 2)),
                                   read.number(row, 3), offset + static_cast<long long>(row) + 1});
            }
            return entries;
        });
    }

    std::optional<Entry> entry(long long id) override {
        return withConnection([&](PGconn* connection) -> std::optional<Entry> {
            const Result read = query(connection,
                                      "SELECT id, name, score, submitted_ms FROM scores"
                                      " WHERE id = $1 AND NOT hidden",
                                      {id});
            if (read.rows() == 0) {
                return std::nullopt;
            }
            return Entry{read.number(0, 0), read.text(0, 1),
                         static_cast<std::int32_t>(read.number(0, 2)), read.number(0, 3), 0};
        });
    }

    long long rankOf(const Entry& entry, long long sinceMs) override {
        return withConnection([&](PGconn* connection) -> long long {
            return query(connection,
                         "SELECT COUNT(*) FROM scores WHERE NOT hidden AND submitted_ms >= $1"
                         " AND (score > $2 OR (score = $2 AND (submitted_ms < $3"
                         " OR (submitted_ms = $3 AND id < $4))))",
                         {sinceMs, entry.score, entry.submittedMs, entry.id})
                       .number(0, 0) +
                   1;
        });
    }

    std::optional<std::string> replay(long long id) override {
        return withConnection([&](PGconn* connection) -> std::optional<std::string> {
            const Result read =
                query(connection, "SELECT replay FROM scores WHERE id = $1 AND NOT hidden", {id});
            if (read.rows() == 0) {
                return std::nullopt;
            }
            return read.text(0, 0);
        });
    }

    std::string openSession(const std::string& address, const Session& fresh,
                            long long givenAgainSinceMs, long long droppedBeforeMs) override {
        return withConnection([&](PGconn* connection) -> std::string {
            query(connection, "DELETE FROM open_sessions WHERE created_ms < $1", {droppedBeforeMs});
            query(connection,
                  "INSERT INTO open_sessions (address, token, id, created_ms)"
                  " VALUES ($1, $2, $3, $4) ON CONFLICT (address) DO UPDATE SET"
                  " token = excluded.token, id = excluded.id, created_ms = excluded.created_ms"
                  " WHERE open_sessions.created_ms < $5"
                  " OR open_sessions.id IN (SELECT id FROM used_sessions)",
                  {address, fresh.token, fresh.id, fresh.createdMs, givenAgainSinceMs});
            return query(connection, "SELECT token FROM open_sessions WHERE address = $1",
                         {address})
                .text(0, 0);
        });
    }

    bool countRequest(const std::string& address, long long minute, int limit) override {
        return withConnection([&](PGconn* connection) -> bool {
            // A request past the limit is only read: refusing one writes nothing and waits for
            // no commit. The upsert's own check keeps the limit when servers count at once.
            const Result read =
                query(connection, "SELECT count FROM requests WHERE address = $1 AND minute = $2",
                      {address, minute});
            if (read.rows() > 0 && read.number(0, 0) >= limit) {
                return false;
            }
            // Pruned once a minute a process, by the index on minute, not at every request.
            long long pruned = prunedMinute.load();
            if (minute > pruned && prunedMinute.compare_exchange_strong(pruned, minute)) {
                query(connection, "DELETE FROM requests WHERE minute < $1", {minute - 24 * 60});
            }
            return query(connection,
                         "INSERT INTO requests (address, minute, count) VALUES ($1, $2, 1)"
                         " ON CONFLICT (address, minute) DO UPDATE SET count = requests.count + 1"
                         " WHERE requests.count < $3 RETURNING count",
                         {address, minute, limit})
                       .rows() > 0;
        });
    }

    std::optional<std::string> writeProblem() override {
        try {
            Connection held(*this);
            run(held.connection, "BEGIN");
            try {
                run(held.connection,
                    "INSERT INTO requests (address, minute, count) VALUES ('', -1, 0)");
            } catch (...) {
                run(held.connection, "ROLLBACK");
                throw;
            }
            run(held.connection, "ROLLBACK");
            return std::nullopt;
        } catch (const std::runtime_error& failure) {
            return failure.what();
        }
    }

    bool hideEntry(long long id) override {
        return withConnection([&](PGconn* connection) -> bool {
            return query(connection, "UPDATE scores SET hidden = TRUE WHERE id = $1 AND NOT hidden",
                         {id})
                       .changed() > 0;
        });
    }

    bool hideName(const std::string& name) override {
        return withConnection([&](PGconn* connection) -> bool {
            bool hidden =
                query(connection,
                      "INSERT INTO hidden_names (name) VALUES ($1) ON CONFLICT DO NOTHING", {name})
                    .changed() > 0;
            const std::string skeleton = nameSkeleton(name);
            const Result names =
                query(connection, "SELECT DISTINCT name FROM scores WHERE NOT hidden", {});
            for (int row = 0; row < names.rows(); ++row) {
                if (nameSkeleton(names.text(row, 0)) == skeleton) {
                    hidden = query(connection,
                                   "UPDATE scores SET hidden = TRUE WHERE name = $1 AND NOT hidden",
                                   {names.text(row, 0)})
                                     .changed() > 0 ||
                             hidden;
                }
            }
            return hidden;
        });
    }

  private:
    // Creates or migrates the schema, one server at a time.
    void migrate() {
        Connection held(*this);
        run(held.connection, "BEGIN");
        query(held.connection, "SELECT pg_advisory_xact_lock($1)", {migrationLock});
        run(held.connection, "CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
        const Result read = query(held.connection, "SELECT version FROM board_schema", {});
        const long long version = read.rows() == 0 ? 0 : read.number(0, 0);
        if (version > SchemaVersion) {
            run(held.connection, "ROLLBACK");
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server's " + std::to_string(SchemaVersion));
        }
        for (long long next = version; next < SchemaVersion; ++next) {
            run(held.connection, migrations[next]);
        }
        if (read.rows() == 0) {
            query(held.connection, "INSERT INTO board_schema (version) VALUES ($1)",
                  {SchemaVersion});
        } else {
            query(held.connection, "UPDATE board_schema SET version = $1", {SchemaVersion});
        }
        run(held.connection, "COMMIT");
    }

    // Closes the idle connections only; one in use belongs to its Connection. Requests must
    // therefore be over before the storage is destroyed.
    void closeAll() {
        for (PGconn* connection : idle) {
            PQfinish(connection);
        }
        idle.clear();
    }

    // A connection of the storage's own for one request, given back when it is done; a
    // broken one is dropped and the next request opens another.
    struct Connection {
        explicit Connection(PostgresStorage& owner)
            : storage(owner), connection(owner.take(pooled)) {}
        ~Connection() { storage.giveBack(connection); }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        PostgresStorage& storage;
        bool pooled = false;
        PGconn* connection;
    };

    // Runs a request's statements on a connection. A pooled connection the database has
    // closed since (a restart) fails at its first statement: it is dropped and the work is
    // tried once more on a new one, so a restart costs no answer.
    template <typename Work> std::invoke_result_t<Work, PGconn*> withConnection(Work work) {
        for (int tries = 1;; ++tries) {
            Connection held(*this);
            try {
                return work(held.connection);
            } catch (const std::runtime_error&) {
                if (tries > 1 || !held.pooled || PQstatus(held.connection) == CONNECTION_OK) {
                    throw;
                }
            }
        }
    }

    PGconn* take(bool& pooled) {
        {
            std::lock_guard held(lock);
            if (!idle.empty()) {
                PGconn* connection = idle.back();
                idle.pop_back();
                pooled = true;
                return connection;
            }
        }
        // Bounded waits, so that a database that hangs answers 503 rather than holding
        // every request: for the connection, for each statement, and keepalives that notice
        // a peer gone without a word. The url comes last, so that its own settings win.
        const char* keys[] = {
            "connect_timeout",  "keepalives", "keepalives_idle", "keepalives_interval",
            "keepalives_count", "options",    "dbname",          nullptr};
        const char* values[] = {
            "5", "1", "10", "5", "3", "-c statement_timeout=10000", connectionUrl.c_str(), nullptr};
        PGconn* connection = PQconnectdbParams(keys, values, 1);
        if (PQstatus(connection) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(connection);
            PQfinish(connection);
            throw std::runtime_error("PostgreSQL: " + why);
        }
        // Notices (a table that already exists) are for a person at psql, not for the log.
        PQsetNoticeProcessor(
            connection, [](void*, const char*) {}, nullptr);
        return connection;
    }

    void giveBack(PGconn* connection) {
        // An exception between BEGIN and COMMIT leaves a transaction open. Closing such a
        // connection makes the server roll it back, where keeping it would pass the open
        // transaction on to the next request.
        if (PQstatus(connection) != CONNECTION_OK ||
            PQtransactionStatus(connection) != PQTRANS_IDLE) {
            PQfinish(connection);
            return;
        }
        std::lock_guard held(lock);
        idle.push_back(connection);
    }

    // PQexec takes several statements in one string, which the migrations need and PQexecParams
    // refuses.
    static void run(PGconn* connection, const char* sql) {
        Result result(PQexec(connection, sql));
        check(connection, PQresultStatus(result.raw()));
    }

    // A bound value: text goes as its bytes with their length (binary format, which for text
    // is the bytes themselves), so no byte of a replay or a name is read as its end; a number
    // goes in decimal.
    struct Value {
        Value(const std::string& text) : bytes(text), binary(true) {}
        Value(long long number) : bytes(std::to_string(number)), binary(false) {}
        std::string bytes;
        bool binary;
    };

    static Result query(PGconn* connection, const char* sql, const std::vector<Value>& values) {
        std::vector<const char*> data;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Value& value : values) {
            data.push_back(value.bytes.c_str());
            lengths.push_back(static_cast<int>(value.bytes.size()));
            formats.push_back(value.binary ? 1 : 0);
        }
        Result result(PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr,
                                   data.data(), lengths.data(), formats.data(), 0));
        check(connection, PQresultStatus(result.raw()));
        return result;
    }

    // A SELECT that finds no rows is still PGRES_TUPLES_OK, so it is the callers that test for an
    // empty result.
    static void check(PGconn* connection, ExecStatusType status) {
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(connection));
        }
    }

    std::string connectionUrl;
    std::mutex lock;
    std::vector<PGconn*> idle;
    std::atomic<long long> prunedMinute{LLONG_MIN};
};

} // namespace

// Connects and migrates before it returns, so an unreachable database or a newer schema throws
// here and not at the first request.
std::unique_ptr<Storage> openPostgres(const std::string& url) {
    return std::make_unique<PostgresStorage>(url);
}

} // namespace leaderboard
