// The one backend HTTPS client of the process, built by the setup hook.
#pragma once

#include <memory>

namespace gateway {
class HttpClient;
}

namespace host {

// Builds the backend client (connection pool, 20 s total time-out per
// request). nullptr when it cannot be built; start-up then stops with
// "http client". Defined with the gateway commands.
std::shared_ptr<gateway::HttpClient> MakeBackendClient();

}  // namespace host
