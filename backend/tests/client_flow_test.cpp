// The desktop client's own gateway (pipeline and upload) against the
// backend: what the interface will see, error texts included.
#include <fstream>
#include <memory>
#include <sstream>

#include "backend/auth/accounts.h"
#include "backend/tests/backend_fixture.h"
#include "gateway/api.h"
#include "gateway/http_client.h"
#include "gateway/upload.h"

namespace backend::testing {
namespace {

// Runs the desktop client's calls over HTTPS against a backend in the same process and compares
// the texts they end in. SetUp starts the backend, adds one manager account and points a client at
// it; the base SetUp has to run first, because the port and the key used here come from it. Api
// sends one call and waits, ErrorOf turns the result into a string to compare, and SignIn yields
// the token that later calls carry.
class ClientFlowTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    AddEmployee("wangjianguo", "manager-pw", true, "王建国");
    gateway::HttpClientOptions http;
    http.ca_pem = ReadText(DevFile("ca.pem"));
    client_ = std::make_unique<gateway::HttpClient>(http);
    backend_.base_url = "https://localhost:" + std::to_string(port_) + "/api/v1";
    backend_.key = key_;
    backend_.clock = ClientClock();
  }
  void TearDown() override {
    // The client goes first, while the backend it is connected to is still there.
    client_.reset();
    BackendFixture::TearDown();
  }
  gateway::CallResult Api(const std::string& method, const std::string& path, Json body,
                          std::optional<std::string> token, const std::string& device = kDevice) {
    gateway::CallRequest req;
    req.method = method;
    req.path = path;
    // A GET goes out without a body, so whatever the caller passed is dropped; tests pass nullptr
    // there.
    if (method != "GET") req.body = std::move(body);
    req.token = std::move(token);
    req.device_id = device;
    return gateway::call_and_wait(*client_, backend_, std::move(req));
  }
  static std::string ErrorOf(const gateway::CallResult& r) {
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "(success)";
  }
  std::string SignIn(const std::string& device = kDevice) {
    auto r = Api("POST", "/auth/login",
                 {{"username", "wangjianguo"},
                  {"password", "manager-pw"},
                  {"deviceId", device},
                  {"deviceName", "经理的电脑"}},
                 std::nullopt, device);
    // EXPECT and not ASSERT, since GoogleTest's fatal checks need a void function. A failed login
    // therefore returns an empty token and the test runs on.
    EXPECT_TRUE(std::holds_alternative<gateway::Json>(r)) << ErrorOf(r);
    return std::holds_alternative<gateway::Json>(r) ? std::get<gateway::Json>(r)["token"] : "";
  }

  std::unique_ptr<gateway::HttpClient> client_;
  gateway::Backend backend_;
};

TEST_F(ClientFlowTest, SignInRestoreAndRevocation) {
  std::string token = SignIn();
  auto me = Api("GET", "/auth/me", nullptr, token);
  ASSERT_TRUE(std::holds_alternative<gateway::Json>(me)) << ErrorOf(me);
  const auto& p = std::get<gateway::Json>(me);
  EXPECT_EQ(p["ok"], true);
  EXPECT_EQ(p["employee"]["isManager"], true);
  EXPECT_EQ(p["employee"]["displayName"], "王建国");

  // Revoked on the backend: the next call is the 401 that ends the session.
  auto conn = service_->Db().Acquire();
  // The clock stands still, so the 401 below can come from the revocation alone and not from a
  // session running out.
  RevokeAccountSessions(*conn, "wangjianguo");
  EXPECT_EQ(ErrorOf(Api("GET", "/me/badges", nullptr, token)), "401:登录已失效，请重新登录");
}

TEST_F(ClientFlowTest, RefusalsReachTheInterfaceAsTheirTexts) {
  auto wrong = [&] {
    return ErrorOf(
        Api("POST", "/auth/login", {{"username", "wangjianguo"}, {"password", "x"}}, std::nullopt));
  };
  EXPECT_EQ(wrong(), "401:账号或密码错误");
  // The call above was failure one and the loop adds limit - 1 more. With a limit of 5 that makes
  // 1 + 4 = 5 wrong passwords, and the sixth try is the first to get 429.
  for (int i = 1; i < options_.login_failure_limit; ++i) wrong();
  EXPECT_EQ(wrong(), "429:登录太频繁，请稍后再试");
}

TEST_F(ClientFlowTest, LockPinAndDeviceLockTexts) {
  std::string token = SignIn();
  ASSERT_EQ(ErrorOf(Api("POST", "/auth/desktop-lock", {{"pin", "2580"}}, token)), "(success)");
  EXPECT_EQ(ErrorOf(Api("POST", "/auth/desktop-lock/verify", {{"pin", "0852"}}, token)),
            "400:锁屏密码不对");
  ASSERT_EQ(
      ErrorOf(Api("POST", "/auth/device-lock",
                  {{"enabled", true}, {"deviceId", kDevice}, {"deviceName", "经理的电脑"}}, token)),
      "(success)");
  std::string refused = ErrorOf(
      Api("POST", "/auth/login",
          {{"username", "wangjianguo"}, {"password", "manager-pw"}, {"deviceId", kOtherDevice}},
          std::nullopt, kOtherDevice));
  // rfind with position 0 is a starts-with test: the message may go on after the device name.
  EXPECT_EQ(refused.rfind("403:这个账号已绑定其他设备（经理的电脑）", 0), 0u) << refused;
}

TEST_F(ClientFlowTest, UploadThroughTheClient) {
  std::string token = SignIn();
  // Only the eight signature bytes are genuine PNG; the upload is expected to pass on them, with
  // no decodable picture behind.
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
  gateway::UploadRequest up;
  up.token = token;
  up.purpose = "vehicle_license";
  up.file_name = "行驶证.png";
  up.content_type = "image/png";
  up.data_b64 = gateway::base64_encode(png);
  up.device_id = kDevice;
  auto r = gateway::upload_image_and_wait(*client_, backend_, up);
  ASSERT_TRUE(std::holds_alternative<gateway::Json>(r)) << ErrorOf(r);
  const auto& answer = std::get<gateway::Json>(r);
  EXPECT_EQ(answer["fileName"], "行驶证.png");
  std::string key = answer["key"];
  EXPECT_EQ(ReadText((std::filesystem::path(options_.data_dir) / key).string()), png);

  // The 415 of the refused upload arrives inside the text, while the number before the colon is 0.
  up.content_type = "image/jpeg";  // bytes that are not a JPEG
  EXPECT_EQ(ErrorOf(gateway::upload_image_and_wait(*client_, backend_, up)),
            "0:图片上传失败（415）");
  up.content_type = "application/pdf";
  EXPECT_EQ(ErrorOf(gateway::upload_image_and_wait(*client_, backend_, up)),
            "400:只能上传图片（JPG、PNG、WEBP、GIF）");
}

}  // namespace
}  // namespace backend::testing
