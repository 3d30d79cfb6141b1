/*
 * Downloads a published package, checks it and leaves a shell script behind that replaces the
 * application bundle after the program has quit. InstallAppUpdate takes the process-wide guard and
 * runs InstallInner, which compares versions, proves the bundle's folder writable, downloads
 * through PackageSink and hands the file to ScheduleSwap. The sink is fed by the client in a fixed
 * order: OnHead opens the partial file, OnData fills it, and Finish, called only after a complete
 * transfer, gives it its final name. Failures travel back as texts for the user, and each stage
 * removes what it created before reporting one.
 */
#include "update/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "korvane_config.h"
#include "update/texts.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstring>
#endif

extern char** environ;

namespace update {
namespace fs = std::filesystem;

namespace {

// True from a successful BeginInstall until EndInstall. InstallAppUpdate leaves it true after
// success, so a second install cannot start while the swap script waits for this process to end.
std::atomic<bool> g_installing{false};

// The first four characters must stay ".app", because AppBundle cuts the path four characters
// after the start of the match.
constexpr std::string_view kAppMarker = ".app/Contents/MacOS/";

// Writes all of `size` bytes, retrying interrupted and short writes.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The error is dropped, so the path may be absent. Callers use this for cleanup, where a failed
// removal must not replace the result they are about to return.
void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Streams the package into the partial file.
class PackageSink : public ResponseSink {
 public:
  PackageSink(const InstallEnv& env, const PackageFormat& format) : env_(env), format_(format) {}
  // Covers a transfer that broke off without Finish being called. After a successful Finish both
  // the descriptor and the partial name are cleared, so nothing is removed.
  ~PackageSink() override { Abandon(); }

  bool OnHead(const ResponseHead& head) override {
    // DownloadPackage checked the address it asked for; this checks the address the response
    // reports, before anything is created on disk.
    if (head.status < 200 || head.status > 299 ||
        !AssertUpdateUrl(head.url, env_.site.trusted_host)) {
      return Fail(text::kDownloadFailed);
    }
    if (head.length && *head.length > env_.size_ceiling) return Fail(text::kBadPackage);
    // Zero stands for an undeclared length. OnData then reports no percentages, but still enforces
    // the ceiling on the bytes received.
    declared_ = head.length.value_or(0);

    std::optional<fs::path> dir = env_.download_dir ? env_.download_dir() : std::nullopt;
    if (!dir) return Fail(text::kDownloadFailed);
    std::error_code ec;
    fs::create_directories(*dir, ec);  // 0777 before the user's mask
    if (ec) return Fail(text::kDownloadFailed);
    package_ = *dir / format_.file_name;
    partial_ = *dir / (std::string(format_.file_name) + ".part");
    // Clears the remains of an earlier attempt, a link included. O_NOFOLLOW then makes the open
    // fail if a link sits at that name again, instead of writing to its target.
    RemoveQuietly(partial_);
    fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return Fail(text::kDownloadFailed);
    Emit(0);
    return true;
  }

  bool OnData(const char* data, std::size_t size) override {
    // Counted before writing, so the chunk that crosses the ceiling never reaches the disk,
    // whatever length was declared.
    received_ += size;
    if (received_ > env_.size_ceiling) return Fail(text::kBadPackage);
    if (!WriteAll(fd_, data, size)) return Fail(text::kDownloadFailed);
    if (declared_ > 0) {
      // With 3,000,000 bytes declared and 1,000,000 received this gives 33. The cap keeps it at
      // 100 when more arrives than was declared, and repeated values are not reported again.
      const int percent =
          static_cast<int>(std::min<std::uint64_t>(received_ * 100 / declared_, 100));
      if (percent != last_percent_) {
        last_percent_ = percent;
        Emit(percent);
      }
    }
    return true;
  }

  // After the whole body: flush, check the image and move it into place.
  Result<fs::path> Finish() {
    // The data is flushed before the rename, so the final name is not given to a file whose
    // contents are still unwritten.
    if (::fsync(fd_) != 0) {
      Fail(text::kDownloadFailed);
      return Result<fs::path>::Fail(error_);
    }
    // A close can still report a write error, so its result counts. The descriptor is forgotten
    // either way, or Abandon would close it a second time.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) {
      Fail(text::kDownloadFailed);
      return Result<fs::path>::Fail(error_);
    }
    // Checked under the partial name, so a package that is too short or has the wrong header never
    // gets the final one. The check opens the file by path itself.
    if (received_ < format_.size_floor || !format_.header_ok(partial_)) {
      Fail(text::kBadPackage);
      return Result<fs::path>::Fail(error_);
    }
    RemoveQuietly(package_);
    std::error_code ec;
    fs::rename(partial_, package_, ec);
    if (ec) {
      Fail(text::kDownloadFailed);
      return Result<fs::path>::Fail(error_);
    }
    partial_.clear();
    Emit(100);
    return package_;
  }

  const std::string& error() const { return error_; }

 private:
  // Keeps the first reason if called again, and returns false so that OnHead and OnData can stop
  // the transfer with a single return.
  bool Fail(std::string_view text) {
    if (error_.empty()) error_ = std::string(text);
    Abandon();
    return false;
  }
  // Closes and deletes the partial file, so that no failure leaves one.
  void Abandon() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!partial_.empty()) {
      RemoveQuietly(partial_);
      partial_.clear();
    }
  }
  void Emit(int percent) {
    if (env_.progress) env_.progress(percent);
  }

  // Both are references: the environment and the format must outlive the sink.
  const InstallEnv& env_;
  const PackageFormat& format_;
  std::uint64_t declared_ = 0;
  std::uint64_t received_ = 0;
  int last_percent_ = -1;
  int fd_ = -1;
  fs::path package_;
  fs::path partial_;
  std::string error_;
};

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// Creates the swap script exclusively (never through a link) in the private
// folder, with permissions 0755.
bool WriteScript(const fs::path& path, const std::string& text) {
  // Created for the owner alone and opened up by fchmod only once the text is complete. Unlike the
  // mode given to open, the fchmod mode is not reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = WriteAll(fd, text.data(), text.size()) && ::fstat(fd, &st) == 0 &&
                  S_ISREG(st.st_mode) && ::fchmod(fd, 0755) == 0;
  const bool closed = ::close(fd) == 0;
  return ok && closed;
}

}  // namespace

std::optional<std::string> RunningExecutablePath() {
#if defined(__APPLE__)
  uint32_t size = 0;
  // The call with no buffer only fills in the size needed, terminator included. The second call
  // writes the path, which is then trimmed at its terminator and resolved through links.
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return std::nullopt;
  buf.resize(std::strlen(buf.c_str()));
  std::error_code ec;
  fs::path canonical = fs::canonical(buf, ec);
  if (ec) return std::nullopt;
  return canonical.string();
#else
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p.string();
#endif
}

bool LaunchShell(const fs::path& script) {
  const std::string path = script.string();
  char sh[] = "sh";
  std::vector<char*> argv = {sh, const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // The argument strings only have to live until the spawn returns. A true result means the shell
  // was started, not that the script succeeded.
  if (::posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The first run only restarts itself detached and ends; reap it.
  try {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // Left to be reaped when the process ends, which is soon.
  }
  return true;
}

InstallEnv InstallEnv::FromBuild(std::function<void(int)> progress,
                                 std::function<std::optional<fs::path>()> download_dir) {
  InstallEnv env;
  env.site = Site::FromBuild();
  env.executable_path = &RunningExecutablePath;
  env.download_dir = std::move(download_dir);
  const std::string tmp = EnvText("TMPDIR");
  env.temp_dir = tmp.empty() ? fs::path("/tmp") : fs::path(tmp);
  env.pid = static_cast<long>(::getpid());
  env.progress = std::move(progress);
  env.launch = &LaunchShell;
  return env;
}

// "/Applications/X.app/Contents/MacOS/x" gives "/Applications/X.app". Because the first match is
// used, a bundle nested in another one's MacOS folder yields the outer bundle.
Result<std::string> AppBundle(std::string_view executable) {
  if (!IsValidUtf8(executable)) return Result<std::string>::Fail(text::kBadPath);
  const std::size_t at = executable.find(kAppMarker);
  if (at == std::string_view::npos) return Result<std::string>::Fail(text::kNotReplaceable);
  return std::string(executable.substr(0, at + 4));
}

// Inside single quotes the shell expands nothing, and only another single quote ends the word.
// Paths holding one are therefore refused rather than escaped, as are line breaks and NUL. "/tmp/a
// b" becomes '/tmp/a b'.
Result<std::string> ShLiteral(std::string_view path) {
  if (!IsValidUtf8(path) || path.find_first_of("'\n\r") != std::string_view::npos ||
      path.find('\0') != std::string_view::npos) {
    return Result<std::string>::Fail(text::kBadPath);
  }
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap
  // (-Wrestrict) for "'" + std::string(path), which breaks the release build.
  std::string quoted;
  quoted.reserve(path.size() + 2);
  quoted += '\'';
  quoted += path;
  quoted += '\'';
  return quoted;
}

bool PackageHeaderOk(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = false;
  // The minimum keeps the read offset from going negative; a file of exactly 512 bytes is read
  // from offset 0.
  if (::fstat(fd, &st) == 0 && st.st_size >= 512) {
    char magic[4] = {};
    ok = ::pread(fd, magic, sizeof magic, st.st_size - 512) == sizeof magic &&
         std::string_view(magic, sizeof magic) == "koly";
  }
  ::close(fd);
  return ok;
}

// Tests by really creating and writing a file next to the bundle, since the swap renames entries
// in that folder. A bundle path without a parent folder is refused.
std::optional<std::string> EnsureReplaceable(std::string_view executable) {
  Result<std::string> bundle = AppBundle(executable);
  if (!bundle.ok()) return bundle.error();
  const fs::path folder = fs::path(bundle.value()).parent_path();
  if (folder.empty()) return std::string(text::kNotReplaceable);
  const fs::path probe = folder / kProbeName;
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::string(text::kNotReplaceable);
  const bool written = WriteAll(fd, "1", 1);
  const bool closed = ::close(fd) == 0;
  RemoveQuietly(probe);
  if (!written || !closed) return std::string(text::kNotReplaceable);
  return std::nullopt;
}

Result<fs::path> DownloadPackage(const InstallEnv& env, std::uint32_t code,
                                 const PackageFormat& format) {
  auto client = UpdateClient::Build(env.site.client);
  if (!client) return Result<fs::path>::Fail(text::kDownloadFailed);
  const std::string url =
      env.site.base + "/download/" + std::string(format.file_name) + "?v=" + std::to_string(code);
  if (!AssertUpdateUrl(url, env.site.trusted_host)) {
    return Result<fs::path>::Fail(text::kDownloadFailed);
  }
  PackageSink sink(env, format);
  const FetchResult fetched = client->Get(url, {"cache-control: no-cache"}, sink);
  // Stopped means the sink itself returned false, so its error text is set. A transport failure
  // has no such text and gets the general one.
  if (fetched == FetchResult::kStopped) return Result<fs::path>::Fail(sink.error());
  if (fetched == FetchResult::kTransport) return Result<fs::path>::Fail(text::kDownloadFailed);
  return sink.Finish();
}

// The words must already be quoted by ShLiteral, as they are pasted in unchanged. A suffix placed
// directly after a quoted word, such as /Contents/_CodeSignature, still belongs to the same shell
// word.
std::string SwapScript(long pid, const SwapWords& w) {
  const std::string p = std::to_string(pid);
  std::string s;
  // Joins the pieces with single spaces and ends the line. Text that must touch a word, like the
  // "; then" after the mount point, is therefore appended to it beforehand.
  const auto line = [&s](std::initializer_list<std::string_view> pieces) {
    bool first = true;
    for (std::string_view piece : pieces) {
      if (!first) s += ' ';
      s += piece;
      first = false;
    }
    s += '\n';
  };
  line({"#!/bin/sh"});
  // The first run starts the script again in the background and exits, which lets the waiting
  // thread in LaunchShell finish. The variable keeps the second run from doing the same.
  line({"if [ -z \"$KR_UPDATE_DETACHED\" ]; then"});
  line({"KR_UPDATE_DETACHED=1 nohup \"$0\" >/dev/null 2>&1 &"});
  line({"exit 0"});
  line({"fi"});
  // Signal 0 only tests whether the process exists, so the bundle is not touched while the program
  // is running.
  line({"while kill -0", p, "2>/dev/null; do sleep 0.2; done"});
  line({"sleep 0.4"});
  // Leftovers must go first: mv would put the old bundle inside an existing backup folder instead
  // of renaming it.
  line({"rm -rf", w.new_copy, w.backup});
  line({"mkdir -p", w.mount});
  line({"if /usr/bin/hdiutil attach", w.package, "-nobrowse -readonly -mountpoint",
        w.mount + "; then"});
  line({"src=$(/usr/bin/find", w.mount, "-maxdepth 2 -type d -name '*.app' -print -quit)"});
  line({"if [ -n \"$src\" ] && /usr/bin/ditto \"$src\"", w.new_copy + "; then"});
  // Downloaded code is not trusted on its own: when the running bundle is
  // signed, the new one must pass a strict check and carry the same team.
  line({"trusted=1"});
  line({"if [ -e", w.app + "/Contents/_CodeSignature ] || /usr/bin/codesign -d", w.app,
        ">/dev/null 2>&1; then"});
  line({"trusted=0"});
  // codesign prints these details on standard error, hence the redirection. An empty or "not set"
  // team leaves trusted at 0, and the installed bundle stays.
  line({"team=$(/usr/bin/codesign -d -v", w.app, "2>&1 | sed -n 's/^TeamIdentifier=//p')"});
  line(
      {"if [ -n \"$team\" ] && [ \"$team\" != \"not set\" ] && /usr/bin/codesign --verify "
       "--deep --strict",
       w.new_copy, ">/dev/null 2>&1 && [ \"$(/usr/bin/codesign -d -v", w.new_copy,
       "2>&1 | sed -n 's/^TeamIdentifier=//p')\" = \"$team\" ]; then"});
  line({"trusted=1"});
  line({"fi"});
  line({"fi"});
  line({"if [ \"$trusted\" = 1 ]; then"});
  // The old bundle is kept as the backup until the new one has its name; a failed step stops the
  // chain.
  line({"mv", w.app, w.backup, "&& mv", w.new_copy, w.app, "&& rm -rf", w.backup});
  line({"fi"});
  line({"fi"});
  line({"/usr/bin/hdiutil detach", w.mount, ">/dev/null 2>&1 || /usr/bin/hdiutil detach -force",
        w.mount, ">/dev/null 2>&1"});
  line({"fi"});
  // rmdir removes only an empty folder, so a disk image that is still attached is left alone.
  line({"rmdir", w.mount, "2>/dev/null"});
  line({"rm -rf", w.new_copy});
  // If the first mv worked and the second failed, the bundle is missing but the backup exists, so
  // the old version is put back and opened.
  line({"if [ -d", w.app, "]; then"});
  line({"open", w.app});
  line({"elif [ -d", w.backup, "]; then"});
  line({"mv", w.backup, w.app});
  line({"open", w.app});
  line({"fi"});
  // The script deletes itself, then its private folder, which has to be empty by that point.
  line({"rm -f", w.package, w.script});
  line({"rmdir", w.folder, "2>/dev/null"});
  return s;
}

Result<fs::path> ScheduleSwap(const InstallEnv& env, std::string_view executable,
                              const fs::path& package) {
  using R = Result<fs::path>;
  Result<std::string> bundle = AppBundle(executable);
  if (!bundle.ok()) return R::Fail(bundle.error());
  const fs::path app(bundle.value());
  const fs::path holder = app.parent_path();
  if (holder.empty()) return R::Fail(text::kBadPath);
  const std::string pid = std::to_string(env.pid);

  // The script and the mount point live in a fresh folder only this user
  // can enter, so no other account can plant or swap the script.
  std::string tmpl = (env.temp_dir / ("kr-update-" + pid + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place and creates the folder with mode 0700, so the
  // string holds the real name only after this call.
  if (::mkdtemp(tmpl.data()) == nullptr) return R::Fail(text::kCannotPrepare);
  const fs::path folder(tmpl);
  const fs::path mount = folder / ("kr-update-mount-" + pid);
  const fs::path script = folder / ("kr-update-" + pid + ".sh");
  // The script goes first because a folder is removed only when empty. The package is left to the
  // caller, and InstallInner deletes it.
  const auto give_up = [&](std::string_view text) {
    std::error_code ec;
    fs::remove(script, ec);
    fs::remove(folder, ec);
    return R::Fail(text);
  };

  SwapWords words;
  // The new copy and the backup sit beside the bundle, so the final moves are renames within one
  // folder. One path that cannot be quoted cancels the swap before a script is written.
  const std::pair<std::string*, std::string> order[] = {
      {&words.app, app.string()},
      {&words.new_copy, (holder / kNewCopyName).string()},
      {&words.backup, (holder / kBackupName).string()},
      {&words.package, package.string()},
      {&words.mount, mount.string()},
      {&words.script, script.string()},
      {&words.folder, folder.string()},
  };
  for (const auto& [word, path] : order) {
    Result<std::string> quoted = ShLiteral(path);
    if (!quoted.ok()) return give_up(quoted.error());
    *word = quoted.value();
  }

  if (!WriteScript(script, SwapScript(env.pid, words))) return give_up(text::kCannotPrepare);
  // Once the launch succeeds, the folder and the package belong to the script, which removes them
  // when it is done.
  if (!env.launch || !env.launch(script)) return give_up(text::kCannotStart);
  return script;
}

std::optional<std::string> InstallInner(const InstallEnv& env) {
  std::optional<RemoteVersion> remote = FetchRemote(env.site);
  if (!remote) return std::string(text::kDownloadFailed);
  // Equal and older releases both stop here: with local code 12, a published 12 or 11 counts as up
  // to date.
  if (remote->code <= env.site.local_code) return std::string(text::kUpToDate);
  std::optional<std::string> exe = env.executable_path ? env.executable_path() : std::nullopt;
  if (!exe) return std::string(text::kNoPermission);
  // Asked before the download, so a bundle that cannot be replaced costs no transfer.
  if (auto refused = EnsureReplaceable(*exe)) return refused;
  Result<fs::path> package = DownloadPackage(env, remote->code);
  if (!package.ok()) return package.error();
  Result<fs::path> scheduled = ScheduleSwap(env, *exe, package.value());
  if (!scheduled.ok()) {
    // Nothing will swap it in; do not leave the image behind.
    RemoveQuietly(package.value());
    return scheduled.error();
  }
  return std::nullopt;
}

// The exchange sets the flag and returns its former value in one step, so of two simultaneous
// callers only one gets true. Only that caller may call EndInstall.
bool BeginInstall() { return !g_installing.exchange(true); }

void EndInstall() { g_installing.store(false); }

std::optional<std::string> InstallAppUpdate(const InstallEnv& env) {
  if (!BeginInstall()) return std::string(text::kBusy);
  std::optional<std::string> failure;
  try {
    failure = InstallInner(env);
  } catch (const std::exception&) {
    failure = std::string(text::kDownloadFailed);
  }
  if (failure) EndInstall();
  return failure;
}

}  // namespace update
