// The update HTTP client: built afresh for every check and every download,
// never follows redirects, trusts only the root list carried inside the
// program (the system store is not read at run time).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace update {

struct ClientOptions {
  // Roots to verify the server against (PEM); empty means the carried list.
  std::string ca_pem;
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds total_timeout{180000};
};

// What is known of the answer once its head has arrived.
struct ResponseHead {
  long status = 0;
  std::string url;                      // address of the response
  std::optional<std::uint64_t> length;  // declared body length
};

// Receives one streamed answer. Returning false from either call ends the
// transfer at once.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // Called once, before the first piece of the body (or after the transfer
  // when the body is empty).
  virtual bool OnHead(const ResponseHead& head) = 0;
  virtual bool OnData(const char* data, std::size_t size) = 0;
};

enum class FetchResult {
  kDone,       // the whole answer was received
  kStopped,    // the sink ended the transfer
  kTransport,  // no usable answer: lookup, connection, TLS, time-out, cut-off body
};

class UpdateClient {
 public:
  // Nothing when the client cannot be built.
  static std::unique_ptr<UpdateClient> Build(const ClientOptions& options);
  ~UpdateClient();
  UpdateClient(const UpdateClient&) = delete;
  UpdateClient& operator=(const UpdateClient&) = delete;

  // Sends one GET with the given headers ("name: value") and streams the
  // answer into the sink.
  FetchResult Get(const std::string& url, const std::vector<std::string>& headers,
                  ResponseSink& sink);

 private:
  UpdateClient() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads a whole (small) answer into memory, up to `limit` bytes.
struct WholeResponse {
  ResponseHead head;
  std::string body;
};
std::optional<WholeResponse> GetWhole(UpdateClient& client, const std::string& url,
                                      const std::vector<std::string>& headers, std::size_t limit);

}  // namespace update
