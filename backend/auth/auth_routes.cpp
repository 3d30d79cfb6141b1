// Sign-in, session, device lock, login password and lock PIN.
#include <algorithm>

#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"
#include "backend/core/service.h"

namespace backend {

namespace {

constexpr size_t kMaxPasswordBytes = 256;
// Measured with CharCount, so six Chinese characters are enough, just as six Latin letters are.
constexpr size_t kMinPasswordChars = 6;
constexpr std::string_view kWrongCredentials = "账号或密码错误";
constexpr std::string_view kPinRule = "锁屏密码需要 4–8 位数字";
constexpr std::string_view kWrongPin = "锁屏密码不对";
constexpr std::string_view kTooManyPins = "锁屏密码错误次数太多，请稍后再试，或用登录密码重置";

// Strips ASCII blanks only; a full-width space stays. Text made of nothing but blanks becomes
// empty.
std::string TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A lock PIN: 4 to 8 decimal digits, blanks around it ignored.
std::string ReadPin(const Json& body, std::string_view name) {
  std::string pin = TrimBlanks(field::Text(body, name, 64));
  // all_of is true for empty text, so it is the length test below that refuses a PIN of blanks
  // alone. " 1234 " passes, as the blanks are gone by now.
  bool digits = std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || pin.size() < 4 || pin.size() > 8) throw ApiError(400, std::string(kPinRule));
  return pin;
}

// Shared by Login and Me so that the client reads one shape. expires_in is the time left in
// seconds: the full lifetime after a login, the remainder for Me.
Json SessionAnswer(Connection& conn, const Employee& employee, const std::string& token,
                   int64_t expires_in, std::string_view device_id, int64_t now) {
  return Json{{"token", token},
              {"expiresIn", expires_in},
              {"pendingAcceptCount", PendingAcceptCount(conn, employee.id, now)},
              {"employee", EmployeeJson(employee)},
              {"deviceLock", DeviceLockJson(employee, device_id)}};
}

// Refuses with 429 while the account has too many recent password failures.
void CheckLoginRate(Service& service, Connection& conn, std::string_view username, int64_t now) {
  const auto& o = service.Options();
  // With a limit of 5, the fifth failure is still answered as a wrong password and the next
  // attempt gets 429. Refused attempts are not recorded, so the pause ends as the old failures
  // leave the window. Login, ChangePassword and ResetPin share this count.
  if (RecentLoginFailures(conn, username, now - o.login_failure_window) >= o.login_failure_limit) {
    throw ApiError(429, std::string(msg::kTooManyLogins));
  }
}

// A separate count from the password's, shared by ChangePin and VerifyPin.
void CheckPinRate(Service& service, Connection& conn, int64_t employee_id, int64_t now) {
  const auto& o = service.Options();
  if (RecentPinFailures(conn, employee_id, now - o.pin_failure_window) >= o.pin_failure_limit) {
    throw ApiError(429, std::string(kTooManyPins));
  }
}

Json Login(ApiRequest& req) {
  auto& service = req.service;
  std::string username = TrimBlanks(field::Text(req.body, "username", 64));
  std::string password = field::Text(req.body, "password", kMaxPasswordBytes);
  auto body_device = field::OptionalText(req.body, "deviceId", 200);
  std::string device_name = field::OptionalText(req.body, "deviceName", 200).value_or("");
  // The body may leave the device out, but if it names one it must agree with the request's, which
  // is the one the session is bound to.
  if (body_device && !body_device->empty() && *body_device != req.device_id) {
    throw ApiError(400, "设备标识不一致");
  }
  auto conn = service.Db().Acquire();
  // Comes before the password is checked, so while the limit holds even the right password is
  // refused and no hashing is spent on it.
  CheckLoginRate(service, *conn, username, req.now);
  std::optional<Employee> employee;
  // An empty username is not looked up and then fails like an unknown one.
  if (!username.empty()) employee = FindEmployee(*conn, username);
  // Without an employee the password is still verified against a dummy hash and the result dropped
  // by the comma operator. An unknown name thus costs hashing work too, and the time taken does
  // not give it away.
  bool ok = employee ? VerifySecret(password, employee->password_hash)
                     : (VerifySecret(password, service.DummyHash()), false);
  if (!ok) {
    // Recorded under the typed name whether or not it exists, so unknown names reach the 429 just
    // as real ones do.
    RecordLoginFailure(*conn, username, req.now);
    throw ApiError(401, std::string(kWrongCredentials));
  }
  // This and the device check come after the password, so only someone who knows it learns that
  // the account is closed or bound elsewhere.
  if (employee->left_at) throw ApiError(403, "这个账号已停用");
  if (employee->lock_device_id && *employee->lock_device_id != req.device_id) {
    std::string name = employee->lock_device_name.value_or("");
    throw ApiError(403, "这个账号已绑定其他设备" + (name.empty() ? "" : "（" + name + "）") +
                            "，请在绑定的设备上登录，或在那台设备上关闭设备锁");
  }
  int64_t ttl = service.Options().session_ttl;
  // The cleared failures and the new session are committed together or not at all.
  Transaction tx(*conn);
  ClearLoginFailures(*conn, username);
  std::string token = CreateSession(*conn, req, employee->id, device_name, req.now + ttl);
  tx.Commit();
  return SessionAnswer(*conn, *employee, token, ttl, req.device_id, req.now);
}

// Answers with the token the request carried; no new one is issued and the expiry does not move.
// RequireCaller has refused expires_at <= now, so the time left is at least one second.
Json Me(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return SessionAnswer(*conn, caller.employee, req.token, caller.expires_at - req.now,
                       req.device_id, req.now);
}

Json Logout(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  RevokeSession(*conn, caller.token_hash);
  return Json::object();
}

Json DeviceLock(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  bool enabled = field::Flag(req.body, "enabled");
  auto body_device = field::OptionalText(req.body, "deviceId", 200);
  std::string device_name =
      TrimBlanks(field::OptionalText(req.body, "deviceName", 200).value_or(""));
  if (body_device && !body_device->empty() && *body_device != req.device_id) {
    throw ApiError(400, "设备标识不一致");
  }
  const Employee& e = caller.employee;
  // Once bound, the lock can be changed only from the bound device; an unbound account can be
  // bound from whichever device is signed in.
  if (e.lock_device_id && *e.lock_device_id != req.device_id) {
    throw ApiError(403, "这个账号已绑定其他设备，只能在那台设备上更改设备锁");
  }
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  if (enabled) {
    // Enabling again from the bound device is allowed and just stores the name anew.
    conn->Prepare("UPDATE employees SET lock_device_id = ?, lock_device_name = ? WHERE id = ?")
        .With(req.device_id, device_name, e.id)
        .Run();
    // Sessions on other computers end with the binding.
    conn->Prepare("DELETE FROM sessions WHERE employee_id = ? AND device_id <> ?")
        .With(e.id, req.device_id)
        .Run();
  } else {
    conn->Prepare(
            "UPDATE employees SET lock_device_id = NULL, lock_device_name = NULL WHERE id = ?")
        .With(e.id)
        .Run();
  }
  tx.Commit();
  // `e` was read before the update and still has the old lock, so the answer is built from a fresh
  // load.
  auto updated = LoadEmployee(*conn, e.id);
  if (!updated) throw ApiError(401, std::string(msg::kSessionExpired));
  return Json{{"deviceLock", DeviceLockJson(*updated, req.device_id)}};
}

Json ChangePassword(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string old_password = field::Text(req.body, "oldPassword", kMaxPasswordBytes);
  std::string new_password = field::Text(req.body, "newPassword", kMaxPasswordBytes);
  field::OptionalText(req.body, "deviceId", 200);
  auto& service = req.service;
  auto conn = service.Db().Acquire();
  const Employee& e = caller.employee;
  // Uses the login count, so wrong guesses at the current password here also use up the attempts
  // at sign-in.
  CheckLoginRate(service, *conn, e.username, req.now);
  if (!VerifySecret(old_password, e.password_hash)) {
    RecordLoginFailure(*conn, e.username, req.now);
    throw ApiError(400, "当前密码不对");
  }
  if (CharCount(new_password) < kMinPasswordChars) throw ApiError(400, "新密码至少 6 位");
  // Hashing is slow on purpose, so it is done before the transaction opens and does not lengthen
  // it.
  std::string hash = HashSecret(new_password, service.Options().hash_iterations);
  Transaction tx(*conn);
  conn->Prepare("UPDATE employees SET password_hash = ? WHERE id = ?").With(hash, e.id).Run();
  // Everywhere else the old password was used ends now; this window stays.
  RevokeOtherSessions(*conn, e.id, caller.token_hash);
  // Earlier mistakes were made against the old password and no longer count.
  ClearLoginFailures(*conn, e.username);
  tx.Commit();
  return Json::object();
}

// Overwrites a PIN without asking, so the caller must have checked the old PIN or the login
// password first, as ChangePin and ResetPin do.
void StorePin(Service& service, Connection& conn, int64_t employee_id, const std::string& pin) {
  conn.Prepare("UPDATE employees SET pin_hash = ? WHERE id = ?")
      .With(HashSecret(pin, service.Options().hash_iterations), employee_id)
      .Run();
}

Json PinStatus(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  return Json{{"desktopLockSet", caller.employee.pin_hash.has_value()}};
}

Json SetPin(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string pin = ReadPin(req.body, "pin");
  auto conn = req.service.Db().Acquire();
  // Only an account without a PIN may set one; changing needs the old PIN.
  conn->Prepare("UPDATE employees SET pin_hash = ? WHERE id = ? AND pin_hash IS NULL")
      .With(HashSecret(pin, req.service.Options().hash_iterations), caller.employee.id)
      .Run();
  // No changed row means a PIN was already there. Because the condition sits inside the UPDATE,
  // two requests arriving together cannot both set one.
  if (conn->Changes() == 0) throw ApiError(409, "已经设置过锁屏密码，请用修改或重置");
  return Json::object();
}

Json ChangePin(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  // Trimmed but not held to the PIN rule, so a malformed old PIN is treated as a wrong one and
  // counts as a failure.
  std::string old_pin = TrimBlanks(field::Text(req.body, "oldPin", 64));
  std::string new_pin = ReadPin(req.body, "newPin");
  const Employee& e = caller.employee;
  auto conn = req.service.Db().Acquire();
  CheckPinRate(req.service, *conn, e.id, req.now);
  // Not recorded as a failure, as there was no PIN to get wrong.
  if (!e.pin_hash) throw ApiError(400, "还没有设置锁屏密码");
  if (!VerifySecret(old_pin, *e.pin_hash)) {
    RecordPinFailure(*conn, e.id, req.now);
    throw ApiError(400, "当前锁屏密码不对");
  }
  Transaction tx(*conn);
  StorePin(req.service, *conn, e.id, new_pin);
  ClearPinFailures(*conn, e.id);
  tx.Commit();
  return Json::object();
}

Json VerifyPin(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string pin = TrimBlanks(field::Text(req.body, "pin", 64));
  const Employee& e = caller.employee;
  auto conn = req.service.Db().Acquire();
  CheckPinRate(req.service, *conn, e.id, req.now);
  // An account without a PIN takes the same path as a wrong PIN: it gets the same message and the
  // failure is recorded.
  if (!e.pin_hash || !VerifySecret(pin, *e.pin_hash)) {
    RecordPinFailure(*conn, e.id, req.now);
    throw ApiError(400, std::string(kWrongPin));
  }
  // Only failures since the last correct PIN add up towards the limit.
  ClearPinFailures(*conn, e.id);
  return Json::object();
}

// The way out for someone who forgot the PIN or used up the tries: it skips CheckPinRate and goes
// by the login password and its limit. Success clears both counts, so the new PIN works straight
// away.
Json ResetPin(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string password = field::Text(req.body, "loginPassword", kMaxPasswordBytes);
  std::string new_pin = ReadPin(req.body, "newPin");
  const Employee& e = caller.employee;
  auto& service = req.service;
  auto conn = service.Db().Acquire();
  CheckLoginRate(service, *conn, e.username, req.now);
  if (!VerifySecret(password, e.password_hash)) {
    // Not 401: the session is fine, only the password typed is wrong.
    RecordLoginFailure(*conn, e.username, req.now);
    throw ApiError(400, "登录密码不对");
  }
  // The new PIN and the cleared counts belong together; a PIN stored without them could still be
  // met with 429.
  Transaction tx(*conn);
  StorePin(service, *conn, e.id, new_pin);
  ClearPinFailures(*conn, e.id);
  ClearLoginFailures(*conn, e.username);
  tx.Commit();
  return Json::object();
}

}  // namespace

// Login is the only handler here that does not begin with RequireCaller; a new route for signed-in
// callers has to make that call itself.
void RegisterAuthRoutes(Router& router) {
  router.Post("/auth/login", Login);
  router.Get("/auth/me", Me);
  router.Post("/auth/logout", Logout);
  router.Post("/auth/device-lock", DeviceLock);
  router.Post("/auth/password", ChangePassword);
  router.Get("/auth/desktop-lock", PinStatus);
  router.Post("/auth/desktop-lock", SetPin);
  router.Post("/auth/desktop-lock/change", ChangePin);
  router.Post("/auth/desktop-lock/verify", VerifyPin);
  router.Post("/auth/desktop-lock/reset", ResetPin);
}

}  // namespace backend
