#include "update/linux_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

#include "korvane_config.h"
#include "update/package_signature.h"
#include "update/texts.h"

extern char** environ;

namespace update {
namespace fs = std::filesystem;

namespace {

void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

bool Executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Reads the published signature; a failure of the connection is a failed
// download, any other answer without a signature (missing, moved elsewhere,
// too large) leaves the package unsigned.
class SignatureSink : public ResponseSink {
 public:
  explicit SignatureSink(const InstallEnv& env) : env_(env) {}
  bool OnHead(const ResponseHead& head) override {
    if (head.status < 200 || head.status > 299 ||
        !AssertUpdateUrl(head.url, env_.site.trusted_host) ||
        (head.length && *head.length > kSignatureLimit)) {
      return false;
    }
    return true;
  }
  bool OnData(const char* data, std::size_t size) override {
    if (body_.size() + size > kSignatureLimit) return false;
    body_.append(data, size);
    return true;
  }
  std::string& body() { return body_; }

 private:
  const InstallEnv& env_;
  std::string body_;
};

// Tells the running program where to reach the stand-ins of an end-to-end
// run (automation builds only): a folder laid out like "/" with its own
// prompt, installer and package file list.
fs::path ToolsRoot() {
  if constexpr (korvane::config::kAutomationAllowed) {
    if (const char* p = std::getenv("KORVANE_E2E_SYSTEM_ROOT"); p != nullptr && p[0] == '/') {
      return p;
    }
  }
  return "/";
}

}  // namespace

bool DebianArchiveOk(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // "!<arch>\n", then a 60-byte member header: name (16), date (12), owner
  // (6), group (6), mode (8), size (10), "`\n"; then the member's bytes.
  char head[8 + 60 + 4] = {};
  if (!in.read(head, sizeof head)) return false;
  const std::string_view magic(head, 8);
  const std::string_view name(head + 8, 16);
  const std::string_view end(head + 8 + 58, 2);
  const std::string_view version(head + 8 + 60, 2);
  return magic == "!<arch>\n" && (name == "debian-binary   " || name == "debian-binary/  ") &&
         end == "`\n" && version == "2.";
}

bool CanInstallInPlace(const SystemTools& tools, std::string_view executable) {
  if (!Executable(tools.Prompt()) || !Executable(tools.Installer())) return false;
  std::ifstream list(tools.PackageFiles());
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line.front() != '/') continue;
    if ((tools.root / line.substr(1)).string() == executable) return true;
  }
  return false;
}

std::vector<std::string> InstallCommand(const SystemTools& tools, const fs::path& package) {
  return {tools.Prompt().string(), tools.Installer().string(), "install", "-y", package.string()};
}

int RunAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RelaunchAfter(const std::string& executable, long pid) {
  // The new start must wait for this process: it would otherwise find the
  // single-instance lock still held and hand over to the instance that is
  // about to quit. The path travels as an argument, never inside the script.
  static const char kScript[] = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\"";
  const std::string pid_text = std::to_string(pid);
  std::vector<char*> argv = {const_cast<char*>("sh"),
                             const_cast<char*>("-c"),
                             const_cast<char*>(kScript),
                             const_cast<char*>(executable.c_str()),
                             const_cast<char*>(pid_text.c_str()),
                             nullptr};
  posix_spawnattr_t attr;
  if (::posix_spawnattr_init(&attr) != 0) return false;
  // A session of its own: the new start outlives this one's terminal too.
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const bool started = ::posix_spawn(&child, "/bin/sh", nullptr, &attr, argv.data(), environ) == 0;
  ::posix_spawnattr_destroy(&attr);
  if (!started) return false;
  try {
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // Reaped by whoever inherits it once this process has ended.
  }
  return true;
}

LinuxInstallEnv LinuxInstallEnv::FromBuild(std::function<void(int)> progress,
                                           std::function<std::optional<fs::path>()> download_dir) {
  LinuxInstallEnv env;
  env.base = InstallEnv::FromBuild(std::move(progress), std::move(download_dir));
  env.package_key = std::string(korvane::config::kUpdatePublicKey);
  env.tools.root = ToolsRoot();
  env.tools.package = std::string(korvane::config::kPackageName);
  env.run = &RunAndWait;
  env.relaunch = &RelaunchAfter;
  return env;
}

Result<std::string> FetchPackageSignature(const InstallEnv& env, std::uint32_t code) {
  using R = Result<std::string>;
  auto client = UpdateClient::Build(env.site.client);
  if (!client) return R::Fail(text::kDownloadFailed);
  const std::string url = env.site.base + "/download/" + std::string(kDebianPackageFileName) +
                          std::string(kSignatureSuffix) + "?v=" + std::to_string(code);
  if (!AssertUpdateUrl(url, env.site.trusted_host)) return R::Fail(text::kDownloadFailed);
  SignatureSink sink(env);
  const FetchResult fetched = client->Get(url, {"cache-control: no-cache"}, sink);
  if (fetched == FetchResult::kTransport) return R::Fail(text::kDownloadFailed);
  if (fetched == FetchResult::kStopped || sink.body().empty()) return R::Fail(text::kBadPackage);
  return std::move(sink.body());
}

Result<fs::path> DownloadSignedPackage(const LinuxInstallEnv& env, std::uint32_t code) {
  // The signature first: without one there is nothing worth downloading.
  Result<std::string> signature = FetchPackageSignature(env.base, code);
  if (!signature.ok()) return Result<fs::path>::Fail(signature.error());
  Result<fs::path> package = DownloadPackage(env.base, code, kDebianPackage);
  if (!package.ok()) return package;
  if (!PackageSignatureOk(package.value(), signature.value(), env.package_key)) {
    RemoveQuietly(package.value());
    return Result<fs::path>::Fail(text::kBadPackage);
  }
  return package;
}

std::optional<std::string> InstallLinuxInner(const LinuxInstallEnv& env) {
  std::optional<RemoteVersion> remote = FetchRemote(env.base.site);
  if (!remote) return std::string(text::kDownloadFailed);
  if (remote->code <= env.base.site.local_code) return std::string(text::kUpToDate);
  std::optional<std::string> exe =
      env.base.executable_path ? env.base.executable_path() : std::nullopt;
  if (!exe || !CanInstallInPlace(env.tools, *exe)) return std::string(text::kNoPermission);
  Result<fs::path> package = DownloadSignedPackage(env, remote->code);
  if (!package.ok()) return package.error();
  const int status = env.run ? env.run(InstallCommand(env.tools, package.value())) : -1;
  RemoveQuietly(package.value());
  // The running program is left as it was whenever the installer did not
  // finish: a dismissed or refused prompt, or an installer that failed.
  if (status == kPromptDismissed || status == kPromptUnavailable) {
    return std::string(text::kNoPermission);
  }
  if (status != 0) return std::string(text::kCannotStart);
  if (!env.relaunch || !env.relaunch(*exe, env.base.pid)) return std::string(text::kCannotStart);
  return std::nullopt;
}

std::optional<std::string> InstallLinuxUpdate(const LinuxInstallEnv& env) {
  if (!BeginInstall()) return std::string(text::kBusy);
  std::optional<std::string> failure;
  try {
    failure = InstallLinuxInner(env);
  } catch (const std::exception&) {
    failure = std::string(text::kDownloadFailed);
  }
  if (failure) EndInstall();
  return failure;
}

Result<fs::path> SaveLinuxUpdate(const LinuxInstallEnv& env, const KeepPackage& keep) {
  using R = Result<fs::path>;
  if (!BeginInstall()) return R::Fail(text::kBusy);
  const auto inner = [&]() -> R {
    std::optional<RemoteVersion> remote = FetchRemote(env.base.site);
    if (!remote) return R::Fail(text::kDownloadFailed);
    if (remote->code <= env.base.site.local_code) return R::Fail(text::kUpToDate);
    R package = DownloadSignedPackage(env, remote->code);
    if (!package.ok()) return package;
    std::optional<fs::path> kept = keep ? keep(package.value()) : std::nullopt;
    RemoveQuietly(package.value());
    if (!kept) return R::Fail(text::kSaveFailed);
    return *kept;
  };
  R result = R::Fail(text::kDownloadFailed);
  try {
    result = inner();
  } catch (const std::exception&) {
    result = R::Fail(text::kDownloadFailed);
  }
  EndInstall();
  return result;
}

}  // namespace update
