/*
 * Finds out whether the update site offers a newer release: a small text file is fetched, parsed
 * and compared with this build's version. Site carries the address, the trusted host and the local
 * version through these steps. A failure on the way yields an empty optional without a reason.
 */
#include "update/check.h"

#include <chrono>

#include "korvane_config.h"
#include "update/build_version.h"

namespace update {
namespace {

// The version file is three short lines; anything much larger is not one.
constexpr std::size_t kVersionFileLimit = 64 * 1024;

}  // namespace

Site Site::FromBuild() {
  Site s;
  s.base = std::string(korvane::config::kUpdateBase);
  s.trusted_host = std::string(korvane::config::kUpdateHost);
  const BuildVersion version = ThisBuildVersion();
  s.local_code = version.code;
  s.local_name = std::string(version.name);
  return s;
}

std::uint64_t NowMillis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge number.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<RemoteVersion> FetchRemote(const Site& site) {
  auto client = UpdateClient::Build(site.client);
  if (!client) return std::nullopt;
  // The changing time value makes each URL new, so a cache cannot answer with an old file.
  const std::string url =
      site.base + "/download/desktop-mac-version.txt?t=" + std::to_string(NowMillis());
  if (!AssertUpdateUrl(url, site.trusted_host)) return std::nullopt;
  auto answer =
      GetWhole(*client, url, {"cache-control: no-cache", "accept: text/plain"}, kVersionFileLimit);
  if (!answer) return std::nullopt;
  if (answer->head.status < 200 || answer->head.status > 299) return std::nullopt;
  if (!AssertUpdateUrl(answer->head.url, site.trusted_host)) return std::nullopt;
  return ParseVersionFile(DecodeUtf8Lossy(answer->body));
}

UpdateCheck CompareVersions(const Site& site, const RemoteVersion& remote) {
  UpdateCheck c;
  c.local_code = site.local_code;
  c.local_name = site.local_name;
  c.remote_code = remote.code;
  c.remote_name = remote.name;
  // Only the codes decide; the names are passed along. Local 7 and remote 7 means nothing is
  // available, and then force stays false even if the remote file asks for it.
  c.available = remote.code > site.local_code;
  c.force = c.available && remote.force;
  return c;
}

std::optional<UpdateCheck> CheckAppUpdate(const Site& site) {
  auto remote = FetchRemote(site);
  if (!remote) return std::nullopt;
  return CompareVersions(site, *remote);
}

}  // namespace update
