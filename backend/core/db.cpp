/*
 * Runs SQLite through a pool of connections, each with its own cache of prepared statements.
 * Constructing a Database brings the schema up to date; after that a caller takes a Lease with
 * Acquire, prepares a Query, binds values and steps it. Destroying a Query makes its cached
 * statement reusable, and destroying a Lease offers the connection back to the pool, so a Query or
 * Transaction must end before the Lease it came from. Failures while preparing, binding or
 * stepping throw DbError.
 */
#include "backend/core/db.h"

#include <sqlite3.h>

namespace backend {

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kMaxIdleConnections = 128;

}  // namespace

Query::Query(sqlite3* db, sqlite3_stmt* stmt, bool owned) : db_(db), stmt_(stmt), owned_(owned) {}

Query::Query(Query&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), owned_(other.owned_), done_(other.done_) {
  other.stmt_ = nullptr;
}

Query::~Query() {
  if (stmt_ == nullptr) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    // The reset ends the busy state Prepare looks at, and clearing the bindings keeps these values
    // from reaching the statement's next user.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

void Query::Check(int rc, const char* what) const {
  if (rc != SQLITE_OK) {
    throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_));
  }
}

Query& Query::Bind(int index, int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value), "bind");
  return *this;
}

Query& Query::Bind(int index, double value) {
  Check(sqlite3_bind_double(stmt_, index, value), "bind");
  return *this;
}

Query& Query::Bind(int index, std::string_view value) {
  Check(
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
      "bind");
  return *this;
}

Query& Query::Bind(int index, std::nullptr_t) {
  Check(sqlite3_bind_null(stmt_, index), "bind");
  return *this;
}

bool Query::Next() {
  // Stepping a finished statement again would run it from the start, so done_ makes further calls
  // return false.
  if (done_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  done_ = true;
  if (rc == SQLITE_DONE) return false;
  throw DbError(std::string("step: ") + sqlite3_errmsg(db_));
}

void Query::Run() {
  while (Next()) {
  }
}

bool Query::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int64_t Query::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

double Query::Real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Query::Text(int column) const {
  // The text is fetched before its byte count, because the fetch may convert the value and the
  // count must describe the converted text. Null reads as empty; OptionalText tells the two apart.
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Query::OptionalText(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Text(column);
}

std::optional<int64_t> Query::OptionalInt(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

Connection::Connection(const std::string& path) {
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use one at
  // the same time.
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open database " + path + ": " + why);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  // SQLite keeps this setting per connection, so each new one has to turn it on.
  Exec("PRAGMA foreign_keys=ON");
  // Reads of the large tables (runs, leads) go through the operating system's
  // page cache mapped in, instead of copying every page into each
  // connection's own small cache.
  Exec("PRAGMA mmap_size=268435456");
}

Connection::~Connection() {
  // sqlite3_close refuses while statements are unfinalized, so the cache goes first.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// The cache key is the exact SQL text, and entries stay until the connection closes. Varying
// values belong in bindings; written into the text, they would add an entry for each new value.
Query Connection::Prepare(std::string_view sql) {
  std::string key(sql);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    // A cached statement that is still stepping belongs to an outer query;
    // give this caller a private one.
    if (sqlite3_stmt_busy(it->second) == 0) return Query(db_, it->second, false);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
  }
  if (it == cache_.end()) {
    cache_.emplace(std::move(key), stmt);
    return Query(db_, stmt, false);
  }
  return Query(db_, stmt, true);
}

void Connection::Exec(std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DbError("exec: " + why);
  }
}

int64_t Connection::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Connection::Changes() const { return sqlite3_changes(db_); }

// IMMEDIATE takes the write lock at once, so another connection cannot change what is read inside
// before the write follows. Transactions do not nest: a second BEGIN on the same connection fails.
Transaction::Transaction(Connection& conn) : conn_(conn) { conn_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!open_) return;
  try {
    conn_.Exec("ROLLBACK");
  } catch (const DbError&) {
    // The transaction may already have been rolled back by SQLite itself.
  }
}

void Transaction::Commit() {
  conn_.Exec("COMMIT");
  // Reached only when COMMIT succeeded; otherwise the destructor still tries to roll back.
  open_ = false;
}

Database::Database(std::string path) : path_(std::move(path)) { Migrate(); }

Database::~Database() = default;

Database::Lease::~Lease() {
  if (!conn_ || db_ == nullptr) return;
  std::lock_guard lock(db_->mutex_);
  // When the pool is full, the connection is closed as conn_ is destroyed.
  if (db_->idle_.size() < kMaxIdleConnections) db_->idle_.push_back(std::move(conn_));
}

Database::Lease Database::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(conn));
    }
  }
  // Opened outside the lock, so a slow open does not hold up other threads.
  return Lease(*this, std::make_unique<Connection>(path_));
}

int Database::SchemaVersion() {
  auto conn = Acquire();
  auto q = conn->Prepare("SELECT MAX(version) FROM schema_version");
  return q.Next() ? static_cast<int>(q.Int(0)) : 0;
}

void Database::Migrate() {
  auto conn = Acquire();
  conn->Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  Transaction tx(*conn);
  int current = 0;
  {
    // Read inside the transaction, so a second process starting at the same time waits and then
    // sees the new version. The inner block resets the statement before the steps run.
    auto q = conn->Prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    if (q.Next()) current = static_cast<int>(q.Int(0));
  }
  const auto& steps = SchemaSteps();
  if (current > static_cast<int>(steps.size())) {
    throw DbError("database schema version " + std::to_string(current) +
                  " is newer than this program knows");
  }
  // The version is the number of steps applied: at 3, steps[0] to steps[2] are done, steps[3] runs
  // next and 4 is stored. New steps therefore go at the end. The pending steps share one
  // transaction, so a failure undoes them together.
  for (size_t i = static_cast<size_t>(current); i < steps.size(); ++i) {
    conn->Exec(steps[i]);
    conn->Prepare("DELETE FROM schema_version").Run();
    conn->Prepare("INSERT INTO schema_version (version) VALUES (?)")
        .With(static_cast<int64_t>(i + 1))
        .Run();
  }
  tx.Commit();
}

}  // namespace backend
