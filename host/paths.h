// Per-user folders of the application.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace host {

// Reads one environment variable (nullptr when unset). Injectable for tests.
using EnvReader = std::function<const char*(const char*)>;

// The process environment.
EnvReader ProcessEnv();

// The home folder: $HOME, else the password database; nullopt when neither
// gives an absolute path.
std::optional<std::filesystem::path> HomeDir(const EnvReader& env);

// The per-user configuration folder: $XDG_CONFIG_HOME (else ~/.config)
// joined with the application identifier. Holds "device-id".
std::optional<std::filesystem::path> ConfigDir(const EnvReader& env, std::string_view app_id);

// The per-user data folder: $XDG_DATA_HOME (else ~/.local/share) joined with
// the application identifier. Holds the web view's storage.
std::optional<std::filesystem::path> DataDir(const EnvReader& env, std::string_view app_id);

// The per-user cache folder: $XDG_CACHE_HOME (else ~/.cache) joined with the
// application identifier.
std::optional<std::filesystem::path> CacheDir(const EnvReader& env, std::string_view app_id);

// Creates `dir` with its parents and makes it private to the user (0700),
// also when it already existed. False when that fails.
bool MakePrivateDir(const std::filesystem::path& dir);

}  // namespace host
