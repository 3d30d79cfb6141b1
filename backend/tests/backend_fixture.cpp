/*
 * Runs a real service for each test, in a temporary directory of its own, and talks to it over TLS
 * as the desktop client would. SetUp fills the options, loads the envelope key, binds a port and
 * runs the service on a second thread; TearDown undoes this in reverse. Call seals a request,
 * sends it and opens the answer with the same key. Service and client both take their time from
 * Now(), so changing offset_ moves them together. The SQL helpers go through the service's own
 * database, past the endpoints.
 */
#include "backend/tests/backend_fixture.h"

#include <fstream>
#include <sstream>

#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"

namespace backend::testing {

std::string DevFile(const char* name) { return std::string(KORVANE_TEST_DEV_DIR) + "/" + name; }

// Binary mode keeps the bytes unchanged. A file that can't be opened yields an empty string, not
// an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// Strips trailing whitespace, such as a final newline, so that only the key text reaches FromText.
// The cast to unsigned char is needed because isspace is undefined for negative values.
std::string ReadKey() {
  std::ifstream in(DevFile("envelope.key"));
  std::stringstream ss;
  ss << in.rdbuf();
  std::string key = ss.str();
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
  return key;
}

}  // namespace

void BackendFixture::SetUp() {
  // The random suffix keeps test processes running side by side out of each other's files.
  dir_ = std::filesystem::temp_directory_path() / ("korvane-backend-test-" + Hex(RandomBytes(8)));
  std::filesystem::create_directories(dir_);
  options_.db_path = (dir_ / "test.db").string();
  options_.data_dir = (dir_ / "uploads").string();
  options_.envelope_key = ReadKey();
  options_.cert_file = DevFile("server.pem");
  options_.cert_key_file = DevFile("server.key");
  // Port 0 lets the system choose a free one; Bind returns the choice.
  options_.port = 0;
  options_.threads = 8;
  options_.hash_iterations = 1000;  // fast tests; the format keeps the count
  options_.clock = [this] { return Now(); };
  // A failed assertion leaves SetUp before the service exists, which is why TearDown tests
  // service_ and the thread first.
  auto key = gateway::EnvelopeKey::FromText(options_.envelope_key);
  ASSERT_TRUE(key.has_value()) << "dev envelope key missing";
  key_ = *key;
  service_ = std::make_unique<Service>(options_);
  // Bound before the thread starts, so port_ is known by the time a client is built.
  port_ = service_->Bind();
  thread_ = std::thread([this] { service_->Run(); });
}

void BackendFixture::TearDown() {
  // The order matters: Stop lets Run return, join waits for that, and only then may the service be
  // destroyed. The directory goes last, and the error_code overload keeps a failed removal from
  // throwing.
  if (service_) service_->Stop();
  if (thread_.joinable()) thread_.join();
  service_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// The offset is loaded atomically because service threads read it while a test may be changing it.
int64_t BackendFixture::Now() const { return kStart + offset_.load(); }

gateway::Clock BackendFixture::ClientClock() const {
  return [this] { return Now(); };
}

// Each request gets a client of its own, so threads can use Call at the same time without sharing
// a connection.
std::unique_ptr<httplib::SSLClient> BackendFixture::NewClient() const {
  auto client = std::make_unique<httplib::SSLClient>("localhost", port_);
  // The certificate is checked against "localhost", but the service listens on
  // the loopback address itself: a bare system without /etc/hosts cannot
  // resolve the name.
  client->set_hostname_addr_map({{"localhost", "127.0.0.1"}});
  client->set_ca_cert_path(DevFile("ca.pem").c_str());
  client->enable_server_certificate_verification(true);
  client->set_connection_timeout(5);
  client->set_read_timeout(20);
  return client;
}

// The method and full path must match those of the request, without the query string. A body that
// isn't JSON gives nullopt, since parsing here reports errors without throwing.
std::optional<Json> BackendFixture::OpenAnswer(const std::string& method, const std::string& path,
                                               const std::string& body) const {
  Json envelope = Json::parse(body, nullptr, false);
  if (envelope.is_discarded()) return std::nullopt;
  return gateway::open(key_, method, "/api/v1" + path, envelope, ClientClock());
}

// A GET carries the query and ignores body; other methods seal body and ignore query. Without a
// response the Answer keeps its defaults.
Answer BackendFixture::Call(const std::string& method, const std::string& path, const Json& body,
                            const std::string& token, const std::string& device,
                            const httplib::Params& query) {
  auto client = NewClient();
  httplib::Headers headers = {
      {"accept", "application/json"}, {"x-device-id", device}, {"x-client", "desktop"}};
  if (!token.empty()) headers.emplace("authorization", "Bearer " + token);
  httplib::Result res = [&] {
    if (method == "GET") {
      return client->Get(httplib::append_query_params("/api/v1" + path, query), headers);
    }
    auto sealed = gateway::seal(key_, method, "/api/v1" + path, body, ClientClock());
    // ASSERT_ can't be used in a lambda that returns a value, so a failed seal is recorded and an
    // empty body is sent.
    EXPECT_TRUE(std::holds_alternative<Json>(sealed));
    httplib::Request req;
    req.method = method;
    req.path = "/api/v1" + path;
    req.headers = headers;
    req.body = std::holds_alternative<Json>(sealed) ? std::get<Json>(sealed).dump() : "";
    req.set_header("content-type", "application/json");
    return client->send(req);
  }();
  Answer answer;
  if (!res) return answer;
  answer.status = res->status;
  answer.raw = res->body;
  answer.payload = OpenAnswer(method, path, res->body);
  return answer;
}

// Sends the body as given, without sealing it, so a test can post something that is no valid
// envelope.
Answer BackendFixture::PostRaw(const std::string& path, const std::string& raw_body,
                               const std::string& token, const std::string& device) {
  auto client = NewClient();
  httplib::Headers headers = {{"x-device-id", device}, {"x-client", "desktop"}};
  if (!token.empty()) headers.emplace("authorization", "Bearer " + token);
  auto res = client->Post(("/api/v1" + path).c_str(), headers, raw_body, "application/json");
  Answer answer;
  if (!res) return answer;
  answer.status = res->status;
  answer.raw = res->body;
  answer.payload = OpenAnswer("POST", path, res->body);
  return answer;
}

// Takes the complete path, adding neither the /api/v1 prefix nor a token or device header. Returns
// 0 when no response came.
int BackendFixture::Put(const std::string& path_and_query, const std::string& content_type,
                        const std::string& body) {
  auto client = NewClient();
  auto res = client->Put(path_and_query.c_str(), body, content_type.c_str());
  return res ? res->status : 0;
}

int64_t BackendFixture::AddEmployee(const std::string& username, const std::string& password,
                                    bool manager, const std::string& display_name) {
  auto conn = service_->Db().Acquire();
  return CreateEmployee(*conn,
                        {username, display_name, manager ? "manager" : "sales", manager,
                         std::nullopt, R"(["orders.claim"])", password},
                        options_.hash_iterations, Now());
}

std::string BackendFixture::Login(const std::string& username, const std::string& password,
                                  const std::string& device) {
  Answer a = Call("POST", "/auth/login",
                  {{"username", username},
                   {"password", password},
                   {"deviceId", device},
                   {"deviceName", "测试电脑"}},
                  "", device);
  std::string token;
  // Fatal: whatever comes next acts as this employee (see test_main.cpp).
  [&] {
    // ASSERT_ needs a function returning void, hence the lambda. On its own it would leave only
    // the lambda, with token still empty.
    ASSERT_TRUE(a.Ok()) << "sign-in as " << username << ": " << a.status << " " << a.Message();
    ASSERT_TRUE((*a.payload)["token"].is_string()) << a.raw;
    token = (*a.payload)["token"].get<std::string>();
  }();
  return token;
}

void BackendFixture::Sql(const std::string& sql) {
  auto conn = service_->Db().Acquire();
  conn->Exec(sql);
}

// Reads the first column of the first row; -1 means that no row came back, which differs from a
// count of 0.
int64_t BackendFixture::SqlInt(const std::string& sql) {
  auto conn = service_->Db().Acquire();
  auto q = conn->Prepare(sql);
  return q.Next() ? q.Int(0) : -1;
}

}  // namespace backend::testing
