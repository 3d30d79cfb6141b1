// The sealed transport: envelope guard, routing and hostile input.
#include "backend/tests/backend_fixture.h"

namespace backend::testing {
namespace {

// Sends requests through the whole service and checks how it treats sound, stale, altered and
// malformed ones. Each test starts with a single employee, lina, and no sessions of its own.
// Sealed builds an envelope that PostRaw sends as it stands, so a test can repeat, age or damage
// it first, while Call takes a plain payload. After refusals the tests count rows in the database,
// which shows that a refused request also left nothing behind.
class ApiTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    AddEmployee("lina", "secret-1");
  }
  std::string Sealed(const std::string& method, const std::string& path, const Json& payload,
                     int64_t skew = 0) {
    // Only the sealing clock is shifted, so a negative skew makes the request look old to the
    // service and a positive one makes it come from the future.
    gateway::Clock clock = [this, skew] { return Now() + skew; };
    auto sealed = gateway::seal(key_, method, "/api/v1" + path, payload, clock);
    return std::get<Json>(sealed).dump();
  }
  Json LoginBody() const {
    return {{"username", "lina"}, {"password", "secret-1"}, {"deviceId", kDevice}};
  }
};

TEST_F(ApiTest, ReplayedRequestIsRefused) {
  // The same bytes are sent twice. Sealing again would make a new request, which would not test
  // the replay check.
  std::string body = Sealed("POST", "/auth/login", LoginBody());
  EXPECT_TRUE(PostRaw("/auth/login", body).Ok());
  Answer again = PostRaw("/auth/login", body);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.Message(), "重复的请求已拒绝");
  // One session, from the first request: the repeat was stopped before it could log in.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM sessions"), 1);
}

TEST_F(ApiTest, FreshnessWindowIsThreeHundredSecondsEachWay) {
  // The limits themselves are accepted and one second beyond is refused, so both edges are pinned
  // exactly.
  struct Case {
    int64_t skew;
    bool accepted;
  } cases[] = {{-300, true}, {300, true}, {-301, false}, {301, false}, {-86400, false}};
  for (const auto& c : cases) {
    Answer a = PostRaw("/auth/login", Sealed("POST", "/auth/login", LoginBody(), c.skew));
    EXPECT_EQ(a.Ok(), c.accepted) << c.skew;
    if (!c.accepted) {
      EXPECT_EQ(a.status, 400) << c.skew;
      EXPECT_EQ(a.Message(), "请求已过期，请检查电脑时间") << c.skew;
    }
  }
}

TEST_F(ApiTest, UnsealedOrMisboundBodiesAreRefused) {
  // The cases go to the login path with POST, and several contain valid credentials, so a refusal
  // must come from the envelope and not from the login.
  struct Case {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      {"plain JSON", LoginBody().dump(), 400},
      {"not JSON", "username=lina&password=secret-1", 400},
      {"empty", "", 400},
      {"sealed for another path", Sealed("POST", "/auth/me", LoginBody()), 400},
      {"sealed for another method", Sealed("PUT", "/auth/login", LoginBody()), 400},
      {"version 2",
       [&] {
         Json e = Json::parse(Sealed("POST", "/auth/login", LoginBody()));
         // Changed after sealing, so only the version field differs from a request that would be
         // accepted.
         e["v"] = 2;
         return e.dump();
       }(),
       400},
      {"altered byte",
       [&] {
         Json e = Json::parse(Sealed("POST", "/auth/login", LoginBody()));
         std::string d = e["d"];
         // Picks a letter that surely differs from the present one; writing a fixed letter could
         // leave the text unchanged.
         d[30] = d[30] == 'A' ? 'B' : 'A';
         e["d"] = d;
         return e.dump();
       }(),
       400},
      {"payload is an array", Sealed("POST", "/auth/login", Json::array({1, 2})), 400},
      {"oversized", std::string(300 * 1024, ' ') + "{}", 413},
  };
  for (const auto& c : cases) {
    Answer a = PostRaw("/auth/login", c.body);
    EXPECT_EQ(a.status, c.status) << c.name;
    // Even refusals are sealed answers with a message.
    ASSERT_TRUE(a.payload.has_value()) << c.name << ": " << a.raw;
    EXPECT_EQ((*a.payload)["ok"], false) << c.name;
    EXPECT_FALSE(a.Message().empty()) << c.name;
  }
  // Holds for all the cases together: none of them logged in, even those with the right password.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM sessions"), 0);
}

TEST_F(ApiTest, RoutingAndIdentification) {
  // A known path with the wrong method gives 405, an unknown path 404. A request without a device
  // id gives 400, before the absent token could matter.
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    std::string device;
    int status;
  } cases[] = {
      {"unknown path", "GET", "/no/such/thing", kDevice, 404},
      {"wrong method", "GET", "/auth/login", kDevice, 405},
      {"missing device id", "GET", "/auth/me", "", 400},
      {"other method", "DELETE", "/auth/me", kDevice, 405},
  };
  for (const auto& c : cases) {
    Answer a = Call(c.method, c.path, Json::object(), "", c.device);
    EXPECT_EQ(a.status, c.status) << c.name;
    ASSERT_TRUE(a.payload.has_value()) << c.name << ": answer not sealed for " << c.method;
    EXPECT_FALSE(a.Message().empty()) << c.name;
  }
}

TEST_F(ApiTest, WrongFieldTypesAreClear400s) {
  // The NUL case passes the length 5 explicitly, since a string built from the bare literal would
  // end after "li".
  struct Case {
    const char* name;
    Json body;
  } cases[] = {
      {"username a number", {{"username", 12}, {"password", "secret-1"}}},
      {"username missing", {{"password", "secret-1"}}},
      {"password null", {{"username", "lina"}, {"password", nullptr}}},
      {"password an object", {{"username", "lina"}, {"password", {{"a", 1}}}}},
      {"deviceId a list", {{"username", "lina"}, {"password", "secret-1"}, {"deviceId", {1}}}},
      {"username too long", {{"username", std::string(1000, 'a')}, {"password", "x"}}},
      {"username with NUL", {{"username", std::string("li\0na", 5)}, {"password", "secret-1"}}},
  };
  for (const auto& c : cases) {
    Answer a = Call("POST", "/auth/login", c.body);
    EXPECT_EQ(a.status, 400) << c.name;
    // The shared wording shows that the field check refused the request, and not some other cause
    // of a 400.
    EXPECT_NE(a.Message().find("请求参数不正确"), std::string::npos) << c.name << a.Message();
  }
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM sessions"), 0);
}

TEST_F(ApiTest, SqlMetacharactersAreStoredAsPlainText) {
  const std::string hostile = "x'); DROP TABLE employees; --\"%_\\";
  // The answer is 401, as for any unknown user: the text is a valid string that simply matches no
  // account. A 400 or a server error would mean it was treated specially.
  for (const std::string& text : {hostile, std::string("' OR '1'='1"), std::string("lina' --")}) {
    Answer a = Call("POST", "/auth/login", {{"username", text}, {"password", text}});
    EXPECT_EQ(a.status, 401) << text;
  }
  Answer login = Call("POST", "/auth/login",
                      {{"username", "lina"},
                       {"password", "secret-1"},
                       {"deviceId", kDevice},
                       {"deviceName", hostile}});
  ASSERT_TRUE(login.Ok());
  std::string token = (*login.payload)["token"];
  // The name is written to a second place and must come back in the answer character for
  // character.
  Answer lock = Call("POST", "/auth/device-lock",
                     {{"enabled", true}, {"deviceId", kDevice}, {"deviceName", hostile}}, token);
  ASSERT_TRUE(lock.Ok());
  EXPECT_EQ((*lock.payload)["deviceLock"]["deviceName"], hostile);
  // Unlike names, a PIN has a fixed form, so this text is refused with 400 before it could be
  // stored or compared. The same goes for the status and purpose below.
  for (const char* path : {"/auth/desktop-lock", "/auth/desktop-lock/verify"}) {
    EXPECT_EQ(Call("POST", path, {{"pin", "1' OR '1'='1"}}, token).status, 400) << path;
  }
  EXPECT_EQ(Call("POST", "/me/work-status", {{"workStatus", "resting' --"}}, token).status, 400);
  EXPECT_EQ(Call("POST", "/uploads/sign",
                 {{"contentType", "image/png"}, {"fileSize", 10}, {"purpose", "receipt'--"}}, token)
                .status,
            400);
  // A hostile device id is just an identifier too.
  EXPECT_EQ(Call("GET", "/auth/me", {}, token, hostile).status, 401);

  // Would fail if the table had been dropped or the texts had added a row.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM employees"), 1);
  // Shows that the refused status and PIN changed nothing on the account.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM employees WHERE work_status = 'accepting' AND pin_hash "
                   "IS NULL"),
            1);
  // Reads the column directly, so the check does not depend on how an answer would present the
  // name.
  auto conn = service_->Db().Acquire();
  auto q = conn->Prepare("SELECT device_name FROM sessions");
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Text(0), hostile);
}

TEST_F(ApiTest, QueryParametersReachHandlersDecoded) {
  // GET carries no body: identification is by header and token only, and the
  // answer is sealed for GET and the path without the query.
  std::string token = Login("lina", "secret-1");
  // The space, the slash and the Chinese character need escaping in a URL. The query is passed
  // apart from the path because the seal covers the path alone; a mismatch there would make the
  // call fail.
  Answer a = Call("GET", "/me/badges", {}, token, kDevice, {{"q", "a b/c"}, {"x", "中"}});
  EXPECT_TRUE(a.Ok()) << a.raw;
}

}  // namespace
}  // namespace backend::testing
