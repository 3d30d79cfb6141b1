// The host's shared state: written once by the setup hook, read-only after.
#pragma once

#include <memory>
#include <string>

namespace gateway {
class HttpClient;
}

namespace host {

struct AppState {
  std::string device_id;
  std::string device_name;
  // The one backend HTTPS client (connection pool, 20 s total time-out).
  std::shared_ptr<gateway::HttpClient> client;
};

}  // namespace host
