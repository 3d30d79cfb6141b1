// Sign-in, sessions, device lock, login password and lock PIN.
#include "backend/auth/accounts.h"
#include "backend/tests/backend_fixture.h"

namespace backend::testing {
namespace {

// Exercises sign-in, session life, device binding, password change and the lock PIN by sending
// requests to a running service, then checks the answers and, in places, the rows left behind.
// SetUp gives each test a new service with one employee, lina, whose password is secret-1. A test
// signs in, carries the returned token into later calls and reads both status and message.
// LoginAnswer returns the whole answer so that a refusal can be examined, while the inherited
// Login fails the test when sign-in does. Time moves only when a test adds to offset_, which the
// service reads through its clock.
class AuthTest : public BackendFixture {
 protected:
  // The base SetUp has to run first: AddEmployee takes a connection from the service created
  // there.
  void SetUp() override {
    BackendFixture::SetUp();
    id_ = AddEmployee("lina", "secret-1", false, "李娜");
  }
  // Sends the same device in the body and in the x-device-id header, and an empty token, so no
  // authorization header goes out.
  Answer LoginAnswer(const std::string& username, const std::string& password,
                     const std::string& device = kDevice) {
    return Call("POST", "/auth/login",
                {{"username", username},
                 {"password", password},
                 {"deviceId", device},
                 {"deviceName", "前台电脑"}},
                "", device);
  }
  // Id returned when lina was inserted, compared with the one in the login answer.
  int64_t id_ = 0;
};

TEST_F(AuthTest, LoginAnswersTheSessionShape) {
  // Sent with spaces around the name and answered as plain "lina" below, so the name is trimmed
  // before the lookup.
  Answer a = LoginAnswer("  lina ", "secret-1");
  ASSERT_TRUE(a.Ok()) << a.status << a.raw;
  const Json& p = *a.payload;
  ASSERT_TRUE(p["token"].is_string());
  EXPECT_GE(p["token"].get<std::string>().size(), 40u);
  // Exact equality holds because the test clock stands still between issuing the session and
  // answering.
  EXPECT_EQ(p["expiresIn"], options_.session_ttl);
  EXPECT_EQ(p["pendingAcceptCount"], 0);
  const Json& e = p["employee"];
  EXPECT_EQ(e["id"], id_);
  EXPECT_EQ(e["username"], "lina");
  EXPECT_EQ(e["displayName"], "李娜");
  EXPECT_EQ(e["groupType"], "sales");
  EXPECT_EQ(e["isManager"], false);
  EXPECT_EQ(e["permissions"], Json::array({"orders.claim"}));
  EXPECT_EQ(e["workStatus"], "accepting");
  // Compares the whole object: an unbound account still carries all three fields, with an empty
  // name instead of null, and an additional field would fail the test.
  EXPECT_EQ(p["deviceLock"], Json({{"enabled", false}, {"deviceName", ""}, {"thisDevice", false}}));
  // The token itself is never stored, only its hash.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM sessions WHERE token_hash = '" +
                   p["token"].get<std::string>() + "'"),
            0);
  // Gives the zero above its meaning: a session row does exist, and the plain token is not what it
  // holds.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM sessions"), 1);
}

TEST_F(AuthTest, WrongCredentialsAre401WithTheBackendsMessage) {
  // Wrong password, unknown name and empty name must be indistinguishable in status and text.
  // Spelling out std::pair once fixes the element type; the bare braces after it convert to that
  // type.
  for (auto [user, pass] : {std::pair{"lina", "secret-2"}, {"nobody", "secret-1"}, {"", "x"}}) {
    Answer a = LoginAnswer(user, pass);
    EXPECT_EQ(a.status, 401) << user;
    EXPECT_EQ(a.Message(), "账号或密码错误");
  }
}

TEST_F(AuthTest, RepeatedFailuresAre429UntilTheWindowPasses) {
  // Each of the first login_failure_limit failures still answers 401; the 429 begins with the
  // attempt after them.
  for (int i = 0; i < options_.login_failure_limit; ++i) {
    EXPECT_EQ(LoginAnswer("lina", "wrong").status, 401);
  }
  // Even the right password is refused while the account is throttled.
  Answer a = LoginAnswer("LINA", "secret-1");
  // The failures were made as "lina" and this attempt as "LINA", so the limit applies whatever the
  // case of the name.
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.Message(), "登录太频繁，请稍后再试");
  // Other accounts are not affected.
  AddEmployee("chenjing", "secret-3");
  EXPECT_TRUE(LoginAnswer("chenjing", "secret-3").Ok());

  // All attempts above share one clock value, so a step of the window plus one second puts them
  // all outside it, whichever of them the window is measured from.
  offset_ += options_.login_failure_window + 1;
  EXPECT_TRUE(LoginAnswer("lina", "secret-1").Ok());
}

TEST_F(AuthTest, MeAcceptsOnlyALiveTokenFromItsDevice) {
  std::string token = Login("lina", "secret-1");
  Answer good = Call("GET", "/auth/me", {}, token);
  ASSERT_TRUE(good.Ok()) << good.raw;
  // Asking for the profile hands back the same token; it is not exchanged for a new one.
  EXPECT_EQ((*good.payload)["token"], token);
  EXPECT_EQ((*good.payload)["employee"]["displayName"], "李娜");
  EXPECT_LE((*good.payload)["expiresIn"].get<int64_t>(), options_.session_ttl);
  EXPECT_TRUE(good.payload->contains("deviceLock"));
  EXPECT_TRUE(good.payload->contains("pendingAcceptCount"));

  // The last case uses a token that is still live, with only the x-device-id header changed, so
  // its 401 comes from the device alone.
  struct Case {
    const char* name;
    std::string token;
    std::string device;
  } cases[] = {
      {"no token", "", kDevice},
      {"unknown token", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", kDevice},
      {"token of another device", token, kOtherDevice},
  };
  for (const auto& c : cases) {
    Answer a = Call("GET", "/auth/me", {}, c.token, c.device);
    EXPECT_EQ(a.status, 401) << c.name;
    EXPECT_EQ(a.Message(), "登录已失效，请重新登录") << c.name;
  }

  // Expires the session by editing its row, with the clock untouched; SessionExpiresWithTime takes
  // the other way and moves the clock.
  Sql("UPDATE sessions SET expires_at = 0");
  Answer expired = Call("GET", "/auth/me", {}, token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.Message(), "登录已失效，请重新登录");
}

TEST_F(AuthTest, SessionExpiresWithTime) {
  std::string token = Login("lina", "secret-1");
  // Ten seconds before the end the session still works; 11 more make session_ttl + 1, and it is
  // refused. The successful call in between must not prolong it, or the last check would fail.
  offset_ += options_.session_ttl - 10;
  EXPECT_TRUE(Call("GET", "/auth/me", {}, token).Ok());
  offset_ += 11;
  EXPECT_EQ(Call("GET", "/auth/me", {}, token).status, 401);
}

TEST_F(AuthTest, LogoutAndAdminRevocationEndSessions) {
  std::string first = Login("lina", "secret-1");
  // A second sign-in on the same computer opens a session of its own and leaves the first alive,
  // which is why logging out the first must not touch this one.
  std::string second = Login("lina", "secret-1");
  ASSERT_TRUE(Call("POST", "/auth/logout", {}, first).Ok());
  EXPECT_EQ(Call("GET", "/auth/me", {}, first).status, 401);
  EXPECT_TRUE(Call("GET", "/auth/me", {}, second).Ok());

  auto conn = service_->Db().Acquire();
  // Called directly on a connection, not through an endpoint. It returns the number of sessions
  // ended: 1, since the first is already logged out. The mixed case shows that the name is matched
  // regardless of case.
  EXPECT_EQ(RevokeAccountSessions(*conn, "LiNa"), 1);
  EXPECT_EQ(Call("GET", "/auth/me", {}, second).status, 401);
}

TEST_F(AuthTest, DeviceLockRefusesOtherDevices) {
  // Has to be opened before the lock is enabled, because afterwards a login from this device is
  // refused.
  std::string other = Login("lina", "secret-1", kOtherDevice);
  std::string token = Login("lina", "secret-1");
  Answer on = Call("POST", "/auth/device-lock",
                   {{"enabled", true}, {"deviceId", kDevice}, {"deviceName", "前台电脑"}}, token);
  ASSERT_TRUE(on.Ok()) << on.raw;
  EXPECT_EQ((*on.payload)["deviceLock"],
            Json({{"enabled", true}, {"deviceName", "前台电脑"}, {"thisDevice", true}}));

  // The session on the other computer ended with the binding, and a new
  // login there is refused with a clear message; this device still works.
  EXPECT_EQ(Call("GET", "/auth/me", {}, other, kOtherDevice).status, 401);
  // With the right password the refusal is 403 and names the bound device. With a wrong one,
  // below, it is 401, so the password is judged before the binding.
  Answer refused = LoginAnswer("lina", "secret-1", kOtherDevice);
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(refused.Message().find("已绑定其他设备（前台电脑）"), std::string::npos)
      << refused.Message();
  Answer me = Call("GET", "/auth/me", {}, token);
  ASSERT_TRUE(me.Ok());
  EXPECT_EQ((*me.payload)["deviceLock"]["thisDevice"], true);
  // A wrong password from the other device is still just a wrong password.
  EXPECT_EQ(LoginAnswer("lina", "nope", kOtherDevice).status, 401);

  // Once the bound device releases the lock, the other one can sign in again at once.
  Answer off = Call("POST", "/auth/device-lock",
                    {{"enabled", false}, {"deviceId", kDevice}, {"deviceName", "前台电脑"}}, token);
  ASSERT_TRUE(off.Ok());
  EXPECT_EQ((*off.payload)["deviceLock"]["enabled"], false);
  EXPECT_TRUE(LoginAnswer("lina", "secret-1", kOtherDevice).Ok());
}

TEST_F(AuthTest, DeviceLockChecksItsFields) {
  std::string token = Login("lina", "secret-1");
  struct Case {
    const char* name;
    // Kept as Json so that a case can leave out a field or give it the wrong type. In the third
    // case the body names a device other than the one in the request's header.
    Json body;
  } cases[] = {
      {"enabled missing", {{"deviceId", kDevice}}},
      {"enabled as text", {{"enabled", "true"}, {"deviceId", kDevice}}},
      {"device of someone else", {{"enabled", true}, {"deviceId", kOtherDevice}}},
      {"name not text", {{"enabled", true}, {"deviceName", 12}}},
  };
  for (const auto& c : cases) {
    Answer a = Call("POST", "/auth/device-lock", c.body, token);
    EXPECT_EQ(a.status, 400) << c.name;
    EXPECT_FALSE(a.Message().empty()) << c.name;
  }
  // No refused body may leave a binding behind, not even a partial one.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM employees WHERE lock_device_id IS NOT NULL"), 0);
}

TEST_F(AuthTest, PasswordChange) {
  std::string token = Login("lina", "secret-1");
  std::string other = Login("lina", "secret-1", kOtherDevice);
  // The minimum length counts characters, not bytes: "密码五个字" is five characters but 15 bytes in
  // UTF-8, and is still too short. A wrong current password answers 400, and the session stays
  // usable for the next case.
  struct Case {
    const char* old_password;
    const char* new_password;
    int status;
    const char* message;
  } cases[] = {
      {"wrong", "secret-22", 400, "当前密码不对"},
      {"secret-1", "12345", 400, "新密码至少 6 位"},
      {"secret-1", "密码五个字", 400, "新密码至少 6 位"},
  };
  for (const auto& c : cases) {
    Answer a = Call(
        "POST", "/auth/password",
        {{"oldPassword", c.old_password}, {"newPassword", c.new_password}, {"deviceId", kDevice}},
        token);
    EXPECT_EQ(a.status, c.status) << c.new_password;
    EXPECT_EQ(a.Message(), c.message);
  }
  // Six Chinese characters are exactly the minimum and must be accepted.
  Answer ok = Call(
      "POST", "/auth/password",
      {{"oldPassword", "secret-1"}, {"newPassword", "六个汉字密码"}, {"deviceId", kDevice}}, token);
  ASSERT_TRUE(ok.Ok()) << ok.raw;
  // This window stays signed in; the other computer's session ends.
  EXPECT_TRUE(Call("GET", "/auth/me", {}, token).Ok());
  EXPECT_EQ(Call("GET", "/auth/me", {}, other, kOtherDevice).status, 401);
  EXPECT_EQ(LoginAnswer("lina", "secret-1").status, 401);
  EXPECT_TRUE(LoginAnswer("lina", "六个汉字密码").Ok());
}

TEST_F(AuthTest, LockPinLifecycle) {
  std::string token = Login("lina", "secret-1");
  // Asks the service anew on each call. If the answer can't be opened, value_or supplies a null
  // Json and the result is null, which equals neither true nor false, so either check fails. The
  // value is returned as a copy, not as a reference into the temporary payload.
  auto status = [&] {
    return Call("GET", "/auth/desktop-lock", {}, token).payload.value_or(Json())["desktopLockSet"];
  };
  EXPECT_EQ(status(), false);

  // Three and nine digits fall just outside the 4–8 range. The last entry has four full-width
  // digits, which must not pass as ASCII ones.
  for (const char* bad : {"123", "123456789", "12a4", "", "１２３４"}) {
    Answer a = Call("POST", "/auth/desktop-lock", {{"pin", bad}}, token);
    EXPECT_EQ(a.status, 400) << bad;
    EXPECT_EQ(a.Message(), "锁屏密码需要 4–8 位数字");
  }
  // A PIN is text: "0000" has to keep its leading zeros and differ from "0001".
  ASSERT_TRUE(Call("POST", "/auth/desktop-lock", {{"pin", "0000"}}, token).Ok());
  EXPECT_EQ(status(), true);
  // Set only works once; afterwards change or reset.
  EXPECT_EQ(Call("POST", "/auth/desktop-lock", {{"pin", "1111"}}, token).status, 409);
  // The stored value must start with the hash format's prefix, so the digits themselves are not
  // what is kept.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM employees WHERE pin_hash LIKE 'pbkdf2-sha256$%'"), 1);

  EXPECT_TRUE(Call("POST", "/auth/desktop-lock/verify", {{"pin", "0000"}}, token).Ok());
  Answer wrong = Call("POST", "/auth/desktop-lock/verify", {{"pin", "0001"}}, token);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_NE(wrong.Message().find("锁屏密码不对"), std::string::npos);

  // The new PIN is valid, at the upper limit of eight digits, so the refusal can only come from
  // the old one.
  Answer bad_old = Call("POST", "/auth/desktop-lock/change",
                        {{"oldPin", "9999"}, {"newPin", "12345678"}}, token);
  EXPECT_EQ(bad_old.status, 400);
  EXPECT_NE(bad_old.Message().find("锁屏密码不对"), std::string::npos);
  ASSERT_TRUE(
      Call("POST", "/auth/desktop-lock/change", {{"oldPin", "0000"}, {"newPin", "12345678"}}, token)
          .Ok());
  EXPECT_FALSE(Call("POST", "/auth/desktop-lock/verify", {{"pin", "0000"}}, token).Ok());
  EXPECT_TRUE(Call("POST", "/auth/desktop-lock/verify", {{"pin", "12345678"}}, token).Ok());

  Answer bad_password = Call("POST", "/auth/desktop-lock/reset",
                             {{"loginPassword", "nope"}, {"newPin", "4321"}}, token);
  EXPECT_EQ(bad_password.status, 400);  // not 401: the session is fine
  EXPECT_EQ(bad_password.Message(), "登录密码不对");
  ASSERT_TRUE(Call("POST", "/auth/desktop-lock/reset",
                   {{"loginPassword", "secret-1"}, {"newPin", "4321"}}, token)
                  .Ok());
  EXPECT_TRUE(Call("POST", "/auth/desktop-lock/verify", {{"pin", "4321"}}, token).Ok());
  // The PIN belongs to the account, not to the computer.
  std::string elsewhere = Login("lina", "secret-1", kOtherDevice);
  EXPECT_TRUE(
      Call("POST", "/auth/desktop-lock/verify", {{"pin", "4321"}}, elsewhere, kOtherDevice).Ok());
}

TEST_F(AuthTest, LockPinAttemptsAreLimitedAndResetClearsThem) {
  std::string token = Login("lina", "secret-1");
  ASSERT_TRUE(Call("POST", "/auth/desktop-lock", {{"pin", "2468"}}, token).Ok());
  for (int i = 0; i < options_.pin_failure_limit; ++i) {
    EXPECT_EQ(Call("POST", "/auth/desktop-lock/verify", {{"pin", "1357"}}, token).status, 400);
  }
  // This is the correct PIN, refused only because of the failures before it; the message therefore
  // must not say that the PIN is wrong.
  Answer limited = Call("POST", "/auth/desktop-lock/verify", {{"pin", "2468"}}, token);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Message().find("锁屏密码不对"), std::string::npos);
  // The clock has not moved, so the verification after this succeeds because the reset cleared the
  // count, not because time passed.
  ASSERT_TRUE(Call("POST", "/auth/desktop-lock/reset",
                   {{"loginPassword", "secret-1"}, {"newPin", "8642"}}, token)
                  .Ok());
  EXPECT_TRUE(Call("POST", "/auth/desktop-lock/verify", {{"pin", "8642"}}, token).Ok());
}

TEST_F(AuthTest, ShellBadgesAndWorkStatus) {
  std::string token = Login("lina", "secret-1");
  Answer badges = Call("GET", "/me/badges", {}, token);
  ASSERT_TRUE(badges.Ok());
  for (const char* k :
       {"messageBadge", "unreadNotifications", "workbenchBadge", "pendingAcceptCount"}) {
    // Only the type is checked. A missing key reads as null here and fails the test by name.
    EXPECT_TRUE((*badges.payload)[k].is_number_integer()) << k;
  }
  EXPECT_EQ(Call("GET", "/me/badges").status, 401);

  Answer rest = Call("POST", "/me/work-status", {{"workStatus", "resting"}}, token);
  ASSERT_TRUE(rest.Ok());
  EXPECT_EQ((*rest.payload)["workStatus"], "resting");
  EXPECT_EQ(Call("GET", "/auth/me", {}, token).payload.value_or(Json())["employee"]["workStatus"],
            "resting");
  // The number and the null reach the service with those JSON types, so the type is tested as well
  // as the word.
  for (const Json& bad : {Json("sleeping"), Json(1), Json(nullptr)}) {
    EXPECT_EQ(Call("POST", "/me/work-status", {{"workStatus", bad}}, token).status, 400);
  }
  // The refused values must have left the stored status as it was.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM employees WHERE work_status = 'resting'"), 1);
}

}  // namespace
}  // namespace backend::testing
