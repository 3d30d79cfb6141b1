// Database schema, one migration step per version. Steps are only appended:
// a released step never changes, later features add their tables in new
// steps.
#include "backend/db.h"

namespace backend {

// Holds the SQL that builds the database as an ordered list of scripts, where a script's place in
// the list is its step number, counted from 1. The accounts table is the centre of the script:
// sessions, PIN failures and uploads refer to it by employee id, while login failures keep a bare
// username and so need no matching account. Usernames compare without regard to ASCII case in both
// tables, so Lina and lina cannot be two accounts.
const std::vector<std::string_view>& SchemaSteps() {
  // Built on the first call and shared by reference afterwards; the views point at string
  // literals, so they stay valid for the whole run.
  static const std::vector<std::string_view> steps = {
      // 1: accounts, sessions, failure counters, upload grants.
      R"sql(
CREATE TABLE employees (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL,
  group_type TEXT NOT NULL,
  is_manager INTEGER NOT NULL DEFAULT 0,
  manager_id INTEGER REFERENCES employees(id),
  permissions TEXT NOT NULL DEFAULT '[]',
  work_status TEXT NOT NULL DEFAULT 'accepting',
  password_hash TEXT NOT NULL,
  pin_hash TEXT,
  lock_device_id TEXT,
  lock_device_name TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  device_name TEXT NOT NULL,
  client TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_employee ON sessions(employee_id);
CREATE TABLE login_failures (
  username TEXT NOT NULL COLLATE NOCASE,
  at INTEGER NOT NULL
);
CREATE INDEX login_failures_by_user ON login_failures(username, at);
CREATE TABLE pin_failures (
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  at INTEGER NOT NULL
);
CREATE INDEX pin_failures_by_employee ON pin_failures(employee_id, at);
CREATE TABLE uploads (
  key TEXT PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id),
  purpose TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  file_name TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  stored_at INTEGER
);
)sql",
  };
  return steps;
}

}  // namespace backend
