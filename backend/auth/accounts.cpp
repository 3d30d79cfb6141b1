/*
 * Keeps employees, their sessions and their failed attempts in the database, and shapes employees
 * for the client. CreateSession gives out a random token and stores its SHA-256; RequireCaller
 * goes the other way, hashing the token of a request to find the session and then the employee
 * behind it. Failures are stored as one row each, counted by time and deleted on success by the
 * sign-in routes. Apart from ResetAccountState nothing here opens a transaction, so a caller whose
 * changes must stand or fall together opens one around them.
 */
#include "backend/auth/accounts.h"

#include "backend/core/crypto.h"
#include "backend/core/service.h"

namespace backend {

namespace {

// ReadEmployee takes these columns by position, so a column added or moved here has to change
// there too.
constexpr std::string_view kEmployeeColumns =
    "id, username, display_name, group_type, is_manager, manager_id, permissions, work_status, "
    "password_hash, pin_hash, lock_device_id, lock_device_name, left_at";

Employee ReadEmployee(const Query& q) {
  Employee e;
  e.id = q.Int(0);
  e.username = q.Text(1);
  e.display_name = q.Text(2);
  e.group_type = q.Text(3);
  e.is_manager = q.Int(4) != 0;
  e.manager_id = q.OptionalInt(5);
  e.permissions = q.Text(6);
  e.work_status = q.Text(7);
  e.password_hash = q.Text(8);
  // NULL has a meaning in these columns and is kept apart from empty text: no PIN set, no device
  // bound and, for left_at, an employee who is still here.
  e.pin_hash = q.OptionalText(9);
  e.lock_device_id = q.OptionalText(10);
  e.lock_device_name = q.OptionalText(11);
  e.left_at = q.OptionalInt(12);
  return e;
}

}  // namespace

std::optional<Employee> LoadEmployee(Connection& conn, int64_t id) {
  auto q = conn.Prepare("SELECT " + std::string(kEmployeeColumns) + " FROM employees WHERE id = ?");
  q.With(id);
  if (!q.Next()) return std::nullopt;
  return ReadEmployee(q);
}

std::optional<Employee> FindEmployee(Connection& conn, std::string_view username) {
  auto q = conn.Prepare("SELECT " + std::string(kEmployeeColumns) +
                        " FROM employees WHERE username = ?");
  q.With(username);
  if (!q.Next()) return std::nullopt;
  return ReadEmployee(q);
}

// The new row names no work_status, PIN or device lock, so those columns start with whatever the
// table gives them.
int64_t CreateEmployee(Connection& conn, const NewEmployee& e, uint32_t iterations, int64_t now) {
  conn.Prepare(
          "INSERT INTO employees (username, display_name, group_type, is_manager, manager_id, "
          "permissions, password_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .With(e.username, e.display_name, e.group_type, e.is_manager, e.manager_id, e.permissions,
            HashSecret(e.password, iterations), now)
      .Run();
  // Has to follow the insert directly on the same connection, as a further insert there would
  // replace the id.
  return conn.LastInsertId();
}

Json EmployeeJson(const Employee& e) {
  // With exceptions turned off, malformed text yields a discarded value instead of a throw. That
  // is no array either, so the client gets an empty list and can rely on the type.
  Json permissions = Json::parse(e.permissions, nullptr, false);
  if (!permissions.is_array()) permissions = Json::array();
  Json out = Json::object();
  out["id"] = e.id;
  out["username"] = e.username;
  out["displayName"] = e.display_name;
  out["groupType"] = e.group_type;
  out["isManager"] = e.is_manager;
  // Without a manager the key is still present, with null as its value.
  out["managerId"] = e.manager_id ? Json(*e.manager_id) : Json(nullptr);
  out["permissions"] = std::move(permissions);
  out["workStatus"] = e.work_status;
  return out;
}

Json DeviceLockJson(const Employee& e, std::string_view device_id) {
  // Also guards the dereference of lock_device_id below: without a lock the && stops before it.
  bool enabled = e.lock_device_id.has_value();
  return Json{{"enabled", enabled},
              {"deviceName", enabled ? e.lock_device_name.value_or("") : ""},
              {"thisDevice", enabled && *e.lock_device_id == device_id}};
}

Caller RequireCaller(ApiRequest& req) {
  // Every refusal gives the same answer, so the client is not told which check failed.
  auto expired = [] { return ApiError(401, std::string(msg::kSessionExpired)); };
  if (req.token.empty()) throw expired();
  // The sessions table holds hashes only, so the lookup has to go by the hash.
  std::string hash = Sha256Hex(req.token);
  auto conn = req.service.Db().Acquire();
  int64_t employee_id = 0;
  int64_t expires_at = 0;
  {
    // The block ends this query before LoadEmployee runs its own on the same connection.
    auto q = conn->Prepare(
        "SELECT employee_id, device_id, expires_at FROM sessions WHERE token_hash = ?");
    q.With(hash);
    if (!q.Next()) throw expired();
    // A token works only from the device it was issued to.
    if (q.Text(1) != req.device_id || q.Int(2) <= req.now) throw expired();
    employee_id = q.Int(0);
    expires_at = q.Int(2);
  }
  auto employee = LoadEmployee(*conn, employee_id);
  // Checked on each request, so an employee who leaves is shut out at once even though the session
  // rows remain.
  if (!employee || employee->left_at) throw expired();
  // The hash goes along so that Logout and ChangePassword can name this very session.
  return Caller{std::move(*employee), std::move(hash), expires_at};
}

// The cleanup deletes at expires_at <= now, the same limit at which RequireCaller refuses, so it
// removes no session that would still work. It also runs over the row just inserted, so expires_at
// has to lie after the request's time.
std::string CreateSession(Connection& conn, const ApiRequest& req, int64_t employee_id,
                          std::string_view device_name, int64_t expires_at) {
  std::string token = Base64Url(RandomBytes(32));
  conn.Prepare(
          "INSERT INTO sessions (token_hash, employee_id, device_id, device_name, client, "
          "created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .With(Sha256Hex(token), employee_id, req.device_id, device_name, req.client, req.now,
            expires_at)
      .Run();
  // Housekeeping: drop this account's expired sessions.
  conn.Prepare("DELETE FROM sessions WHERE employee_id = ? AND expires_at <= ?")
      .With(employee_id, req.now)
      .Run();
  return token;
}

int RevokeSession(Connection& conn, std::string_view token_hash) {
  conn.Prepare("DELETE FROM sessions WHERE token_hash = ?").With(token_hash).Run();
  return conn.Changes();
}

// If the hash to keep matches no row, all of the employee's sessions end.
int RevokeOtherSessions(Connection& conn, int64_t employee_id, std::string_view keep_token_hash) {
  conn.Prepare("DELETE FROM sessions WHERE employee_id = ? AND token_hash <> ?")
      .With(employee_id, keep_token_hash)
      .Run();
  return conn.Changes();
}

int RevokeAccountSessions(Connection& conn, std::string_view username) {
  conn.Prepare(
          "DELETE FROM sessions WHERE employee_id IN (SELECT id FROM employees WHERE username = "
          "?)")
      .With(username)
      .Run();
  return conn.Changes();
}

// The password is left alone, so the account signs in with the one it has now.
bool ResetAccountState(Connection& conn, std::string_view username) {
  auto employee = FindEmployee(conn, username);
  if (!employee) return false;
  // Opened after the lookup, so an unknown username returns before there is anything to roll back.
  Transaction tx(conn);
  conn.Prepare(
          "UPDATE employees SET pin_hash = NULL, lock_device_id = NULL, lock_device_name = NULL, "
          "work_status = 'accepting' WHERE id = ?")
      .With(employee->id)
      .Run();
  conn.Prepare("DELETE FROM sessions WHERE employee_id = ?").With(employee->id).Run();
  conn.Prepare("DELETE FROM pin_failures WHERE employee_id = ?").With(employee->id).Run();
  // Login failures are kept by username and not by id, because attempts on names without an
  // account are recorded as well.
  conn.Prepare("DELETE FROM login_failures WHERE username = ?").With(employee->username).Run();
  tx.Commit();
  return true;
}

// A failure exactly at `since` no longer counts: with now 1000 and a window of 900, one at 100 is
// out and one at 101 is in.
int RecentLoginFailures(Connection& conn, std::string_view username, int64_t since) {
  auto q = conn.Prepare("SELECT COUNT(*) FROM login_failures WHERE username = ? AND at > ?");
  q.With(username, since);
  return q.Next() ? static_cast<int>(q.Int(0)) : 0;
}

// Each failure is a row with its own time; a plain counter could not let old failures drop out one
// by one.
void RecordLoginFailure(Connection& conn, std::string_view username, int64_t now) {
  conn.Prepare("INSERT INTO login_failures (username, at) VALUES (?, ?)").With(username, now).Run();
}

void ClearLoginFailures(Connection& conn, std::string_view username) {
  conn.Prepare("DELETE FROM login_failures WHERE username = ?").With(username).Run();
}

// Kept by employee id, since a PIN is only tried by a caller who is already signed in.
int RecentPinFailures(Connection& conn, int64_t employee_id, int64_t since) {
  auto q = conn.Prepare("SELECT COUNT(*) FROM pin_failures WHERE employee_id = ? AND at > ?");
  q.With(employee_id, since);
  return q.Next() ? static_cast<int>(q.Int(0)) : 0;
}

void RecordPinFailure(Connection& conn, int64_t employee_id, int64_t now) {
  conn.Prepare("INSERT INTO pin_failures (employee_id, at) VALUES (?, ?)")
      .With(employee_id, now)
      .Run();
}

void ClearPinFailures(Connection& conn, int64_t employee_id) {
  conn.Prepare("DELETE FROM pin_failures WHERE employee_id = ?").With(employee_id).Run();
}

size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    // Bytes of the form 10xxxxxx continue a character and are skipped. "中" is E4 B8 AD: only E4
    // counts, so the result is 1. The text is not checked for being valid UTF-8.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace backend
