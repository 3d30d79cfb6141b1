// A backend started in-process on a free port with a temporary database and
// the dev certificate, and a client that speaks its sealed protocol.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "backend/core/service.h"
#include "gateway/envelope.h"

namespace backend::testing {

inline constexpr const char* kDevice = "device-test-1";
inline constexpr const char* kOtherDevice = "device-test-2";

std::string DevFile(const char* name);
// A whole file as bytes (empty when unreadable).
std::string ReadText(const std::string& path);

struct Answer {
  int status = 0;               // 0: no HTTP answer
  std::optional<Json> payload;  // the opened payload; nullopt when it did not open
  std::string raw;              // body as received

  bool Ok() const { return status == 200 && payload && payload->value("ok", false) == true; }
  std::string Message() const {
    return payload && payload->contains("message") && (*payload)["message"].is_string()
               ? (*payload)["message"].get<std::string>()
               : std::string();
  }
};

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Options the fixture starts the service with; tests may change them in
  // their own SetUp before calling the fixture's.
  ServiceOptions options_;

  // The clock of both the service and the client stands still at kStart
  // (2026-05-01 02:00:00 UTC) plus offset_: a case that sits on a boundary
  // stays on it however long the machine takes between two steps.
  static constexpr int64_t kStart = 1777600800;
  std::atomic<int64_t> offset_{0};
  int64_t Now() const;
  gateway::Clock ClientClock() const;

  // A sealed call as the desktop client makes it.
  Answer Call(const std::string& method, const std::string& path, const Json& body = Json::object(),
              const std::string& token = "", const std::string& device = kDevice,
              const httplib::Params& query = {});
  // A POST whose body is sent exactly as given (for envelope tests).
  Answer PostRaw(const std::string& path, const std::string& raw_body,
                 const std::string& token = "", const std::string& device = kDevice);
  // Opens an answer to method + path.
  std::optional<Json> OpenAnswer(const std::string& method, const std::string& path,
                                 const std::string& body) const;
  // A plain PUT (the upload's second step).
  int Put(const std::string& path_and_query, const std::string& content_type,
          const std::string& body);

  // Creates an account directly in the database.
  int64_t AddEmployee(const std::string& username, const std::string& password,
                      bool manager = false, const std::string& display_name = "测试员工");
  // Logs in and answers the token (stops the test otherwise).
  std::string Login(const std::string& username, const std::string& password,
                    const std::string& device = kDevice);
  // Runs one SQL statement on the service's database (test set-up only).
  void Sql(const std::string& sql);
  int64_t SqlInt(const std::string& sql);

  std::filesystem::path dir_;
  std::unique_ptr<Service> service_;
  int port_ = 0;
  gateway::EnvelopeKey key_{};

 private:
  std::unique_ptr<httplib::SSLClient> NewClient() const;
  std::thread thread_;
};

}  // namespace backend::testing
