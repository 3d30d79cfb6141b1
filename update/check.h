// The version check: the build's own version and the published one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "update/update_client.h"
#include "update/version.h"

namespace update {

// Where the update site is and how it is reached. The defaults are this
// build's settings; tests point it at a local site with their own roots.
struct Site {
  std::string base;          // origin the client reaches, "https://host[:port]"
  std::string trusted_host;  // the only host update addresses may name
  std::uint32_t local_code = 0;
  std::string local_name;
  ClientOptions client;

  static Site FromBuild();
};

// The answer of check_app_update.
struct UpdateCheck {
  std::uint32_t local_code = 0;
  std::string local_name;
  std::uint32_t remote_code = 0;
  std::string remote_name;
  bool available = false;
  bool force = false;
};

// Current time in milliseconds since 1970-01-01 UTC, 0 before that date.
std::uint64_t NowMillis();

// Fetches and parses the published version file; nothing on any failure.
std::optional<RemoteVersion> FetchRemote(const Site& site);

// Compares a published version with the build's own.
UpdateCheck CompareVersions(const Site& site, const RemoteVersion& remote);

// check_app_update: nothing means the check failed ("暂时无法检查更新").
std::optional<UpdateCheck> CheckAppUpdate(const Site& site);

}  // namespace update
