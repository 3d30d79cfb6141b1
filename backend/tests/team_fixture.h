// Calls through the client's own gateway on the injected clock, answering
// the payload or the error text the interface shows (the leads, contacts and
// messages tests); and a sales team: 王建国 manages 李娜, 张伟 and 刘洋; 刘洋
// manages 周敏 in turn; 陈静 has no manager.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "backend/tests/backend_fixture.h"
#include "gateway/api.h"
#include "gateway/http_client.h"

namespace backend::testing {

inline constexpr const char* kOk = "(success)";

// While alive, the process (and so the service under test) runs in New
// York's zone: days and months must not follow it.
class ServerInNewYork {
 public:
  ServerInNewYork() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "America/New_York", 1);
    tzset();
  }
  ServerInNewYork(const ServerInNewYork&) = delete;
  ServerInNewYork& operator=(const ServerInNewYork&) = delete;
  ~ServerInNewYork() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

class ClientFixture : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    gateway::HttpClientOptions http;
    http.ca_pem = ReadText(DevFile("ca.pem"));
    client_ = std::make_unique<gateway::HttpClient>(http);
    backend_.base_url = "https://localhost:" + std::to_string(port_) + "/api/v1";
    backend_.key = key_;
    backend_.clock = ClientClock();
  }
  void TearDown() override {
    client_.reset();
    BackendFixture::TearDown();
  }

  gateway::CallResult Api(const std::string& method, const std::string& path,
                          const std::string& token, Json body = Json::object(),
                          gateway::Query query = {}, const std::string& device = kDevice) {
    gateway::CallRequest req;
    req.method = method;
    req.path = path;
    req.query = std::move(query);
    if (method != "GET") req.body = std::move(body);
    req.token = token;
    req.device_id = device;
    return gateway::call_and_wait(*client_, backend_, std::move(req));
  }
  static std::string ErrorOf(const gateway::CallResult& r) {
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : kOk;
  }
  // Fatal when the call failed: the test goes on to read the payload (see
  // test_main.cpp).
  static Json PayloadOf(const gateway::CallResult& r) {
    [&] { ASSERT_EQ(ErrorOf(r), kOk); }();
    if (!std::holds_alternative<Json>(r)) return Json::object();
    Json payload = std::get<Json>(r);
    payload.erase("ok");
    return payload;
  }
  Json Get(const std::string& token, const std::string& path, gateway::Query query = {},
           const std::string& device = kDevice) {
    return PayloadOf(Api("GET", path, token, Json::object(), std::move(query), device));
  }
  // The error text of the outcome, or kOk.
  std::string Post(const std::string& token, const std::string& path, Json body = Json::object(),
                   const std::string& device = kDevice) {
    return ErrorOf(Api("POST", path, token, std::move(body), {}, device));
  }
  // The payload of a call that must succeed.
  Json PostOk(const std::string& token, const std::string& path, Json body = Json::object(),
              const std::string& device = kDevice) {
    return PayloadOf(Api("POST", path, token, std::move(body), {}, device));
  }

  std::unique_ptr<gateway::HttpClient> client_;
  gateway::Backend backend_;
};

class TeamFixture : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    wang_ = AddEmployee("wang", "pw-wang", true, "王建国");
    lina_ = AddEmployee("lina", "pw-lina", false, "李娜");
    zhang_ = AddEmployee("zhang", "pw-zhang", false, "张伟");
    liu_ = AddEmployee("liu", "pw-liu", true, "刘洋");
    zhou_ = AddEmployee("zhou", "pw-zhou", false, "周敏");
    chen_ = AddEmployee("chen", "pw-chen", false, "陈静");
    Sql("UPDATE employees SET manager_id = " + std::to_string(wang_) + " WHERE id IN (" +
        std::to_string(lina_) + ", " + std::to_string(zhang_) + ", " + std::to_string(liu_) + ")");
    Sql("UPDATE employees SET manager_id = " + std::to_string(liu_) +
        " WHERE id = " + std::to_string(zhou_));
    wang_token_ = Login("wang", "pw-wang");
    lina_token_ = Login("lina", "pw-lina");
    zhang_token_ = Login("zhang", "pw-zhang");
    liu_token_ = Login("liu", "pw-liu");
    zhou_token_ = Login("zhou", "pw-zhou");
    chen_token_ = Login("chen", "pw-chen");
  }

  int64_t wang_ = 0, lina_ = 0, zhang_ = 0, liu_ = 0, zhou_ = 0, chen_ = 0;
  std::string wang_token_, lina_token_, zhang_token_, liu_token_, zhou_token_, chen_token_;
};

}  // namespace backend::testing
