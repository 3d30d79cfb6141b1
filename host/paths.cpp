/*
 * Works out per-user folders from an injected environment lookup, and restricts a folder to its
 * owner. The three folder getters share XdgDir, which falls back to HomeDir and passes on its
 * nullopt. They only compute paths; creating one takes a separate MakePrivateDir call.
 */
#include "host/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace host {

namespace fs = std::filesystem;

EnvReader ProcessEnv() {
  return [](const char* name) { return std::getenv(name); };
}

std::optional<fs::path> HomeDir(const EnvReader& env) {
  if (const char* home = env("HOME"); home != nullptr && home[0] == '/') return fs::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest; the buffer is then 16384 bytes.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    // pw_dir points into buf, so the path copies it before buf goes away.
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

namespace {

// XDG rule: the variable counts only when it holds an absolute path.
std::optional<fs::path> XdgDir(const EnvReader& env, const char* var, const char* fallback,
                               std::string_view app_id) {
  if (const char* v = env(var); v != nullptr && v[0] == '/') return fs::path(v) / app_id;
  // With HOME=/home/u and XDG_CACHE_HOME=tmp (relative), app_id "x" gives /home/u/.cache/x.
  if (auto home = HomeDir(env)) return *home / fallback / app_id;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> ConfigDir(const EnvReader& env, std::string_view app_id) {
  return XdgDir(env, "XDG_CONFIG_HOME", ".config", app_id);
}

std::optional<fs::path> DataDir(const EnvReader& env, std::string_view app_id) {
  return XdgDir(env, "XDG_DATA_HOME", ".local/share", app_id);
}

std::optional<fs::path> CacheDir(const EnvReader& env, std::string_view app_id) {
  return XdgDir(env, "XDG_CACHE_HOME", ".cache", app_id);
}

bool MakePrivateDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return false;
  // The leaf is made private from the start, not after the fact.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // EEXIST also covers files and links; lstat does not follow a link, so even one to a folder is
  // refused.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // mkdir leaves an existing folder's mode alone, so this call narrows it.
  return ::chmod(dir.c_str(), 0700) == 0;
}

}  // namespace host
