// Employees and sessions: loading accounts, the JSON shapes the client
// reads, session tokens and the failure counters behind rate limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/core/api.h"
#include "backend/core/db.h"

namespace backend {

struct Employee {
  int64_t id = 0;
  std::string username;
  std::string display_name;
  std::string group_type;
  bool is_manager = false;
  std::optional<int64_t> manager_id;
  std::string permissions = "[]";  // JSON array of texts
  std::string work_status = "accepting";
  std::string password_hash;
  std::optional<std::string> pin_hash;
  std::optional<std::string> lock_device_id;
  std::optional<std::string> lock_device_name;
  std::optional<int64_t> left_at;  // has left the company: signs in no more
};

std::optional<Employee> LoadEmployee(Connection& conn, int64_t id);
std::optional<Employee> FindEmployee(Connection& conn, std::string_view username);

// What a new account needs; the password is hashed here.
struct NewEmployee {
  std::string username;
  std::string display_name;
  std::string group_type;
  bool is_manager = false;
  std::optional<int64_t> manager_id;
  std::string permissions = "[]";
  std::string password;
};
int64_t CreateEmployee(Connection& conn, const NewEmployee& employee, uint32_t iterations,
                       int64_t now);

// The "employee" object of the login and session answers.
Json EmployeeJson(const Employee& employee);
// The "deviceLock" object, seen from the device that asks.
Json DeviceLockJson(const Employee& employee, std::string_view device_id);

// The signed-in caller of a request.
struct Caller {
  Employee employee;
  std::string token_hash;
  int64_t expires_at = 0;
};

// Resolves the bearer token of the request. ApiError 401 "登录已失效，请重新
// 登录" when the token is missing, unknown, expired, was issued to another
// device, or its employee has left.
Caller RequireCaller(ApiRequest& req);

// Issues a session for the employee on the request's device; answers the
// token (shown once, stored only as its SHA-256).
std::string CreateSession(Connection& conn, const ApiRequest& req, int64_t employee_id,
                          std::string_view device_name, int64_t expires_at);

// Ends sessions: one token, all of an employee's sessions except one, or all
// sessions of an account (the local admin tool). Answers how many ended.
int RevokeSession(Connection& conn, std::string_view token_hash);
int RevokeOtherSessions(Connection& conn, int64_t employee_id, std::string_view keep_token_hash);
int RevokeAccountSessions(Connection& conn, std::string_view username);
// Puts an account's sign-in state back to how it was created: no lock PIN,
// no device lock, no sessions, no failure counts, taking orders. False for
// an unknown account. (Local admin tool; end-to-end tests start from it.)
bool ResetAccountState(Connection& conn, std::string_view username);

// Failure counters over a sliding window.
int RecentLoginFailures(Connection& conn, std::string_view username, int64_t since);
void RecordLoginFailure(Connection& conn, std::string_view username, int64_t now);
void ClearLoginFailures(Connection& conn, std::string_view username);
int RecentPinFailures(Connection& conn, int64_t employee_id, int64_t since);
void RecordPinFailure(Connection& conn, int64_t employee_id, int64_t now);
void ClearPinFailures(Connection& conn, int64_t employee_id);

// Orders waiting for the employee to accept and not yet past their accept
// deadline at `now` (shown at sign-in and on the orders badge).
int64_t PendingAcceptCount(Connection& conn, int64_t employee_id, int64_t now);

// Number of characters (UTF-8 code points) of a text.
size_t CharCount(std::string_view text);

}  // namespace backend
