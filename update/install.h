// install_app_update: download the published disk image, check it, and
// schedule the script that swaps the application bundle once we have quit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "update/check.h"

namespace update {

inline constexpr std::string_view kPackageFileName = "korvane-desktop-mac-intel.dmg";
inline constexpr std::uint64_t kSizeCeiling = 209'715'200;  // 200 MiB, declared or received
inline constexpr std::uint64_t kSizeFloor = 1'048'576;      // 1 MiB
inline constexpr std::string_view kProbeName = ".kr-update-probe";
inline constexpr std::string_view kNewCopyName = ".kr-update-app";
inline constexpr std::string_view kBackupName = ".kr-update-app.bak";

// A value, or the failure text to answer with.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  static Result Fail(std::string_view text) {
    return Result(std::in_place_index<1>, std::string(text));
  }
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <std::size_t I>
  Result(std::in_place_index_t<I> i, auto&& arg) : v_(i, std::forward<decltype(arg)>(arg)) {}
  std::variant<T, std::string> v_;
};

// A kind of published package: its file name on the site and in the download
// folder, the size below which it cannot be one, and the check its first or
// last bytes must pass.
struct PackageFormat {
  std::string_view file_name;
  std::uint64_t size_floor;
  bool (*header_ok)(const std::filesystem::path& file);
};

// Everything the install depends on outside this module. FromBuild gives the
// real one; tests build their own.
struct InstallEnv {
  Site site;
  // Path of the running executable; nothing when it is unavailable.
  std::function<std::optional<std::string>()> executable_path;
  // The download folder; nothing when it cannot be resolved.
  std::function<std::optional<std::filesystem::path>()> download_dir;
  // The platform's temporary directory, where the private swap folder goes.
  std::filesystem::path temp_dir;
  long pid = 0;
  std::uint64_t size_ceiling = kSizeCeiling;
  // Receives update-progress percentages.
  std::function<void(int)> progress;
  // Starts `sh <script>` without waiting for it; false when it cannot start.
  std::function<bool(const std::filesystem::path& script)> launch;

  // The running program's settings; `download_dir` is the host's
  // "<per-user configuration folder>/updates".
  static InstallEnv FromBuild(std::function<void(int)> progress,
                              std::function<std::optional<std::filesystem::path>()> download_dir);
};

// The running executable's path.
std::optional<std::string> RunningExecutablePath();
// Starts `sh <script>` (found through the search path) detached, inheriting
// environment and standard streams.
bool LaunchShell(const std::filesystem::path& script);

// The bundle holding the executable: everything up to and including the
// ".app" of the first ".app/Contents/MacOS/".
Result<std::string> AppBundle(std::string_view executable);

// The path as a single-quoted shell word.
Result<std::string> ShLiteral(std::string_view path);

// The disk-image check: "koly" 512 bytes before the end.
bool PackageHeaderOk(const std::filesystem::path& file);

// The macOS disk image.
inline constexpr PackageFormat kDiskImage{kPackageFileName, kSizeFloor, &PackageHeaderOk};

// Checks that the folder holding the bundle can be written; the failure text
// when it cannot.
std::optional<std::string> EnsureReplaceable(std::string_view executable);

// Downloads and checks the package of the given release; its path.
Result<std::filesystem::path> DownloadPackage(const InstallEnv& env, std::uint32_t code,
                                              const PackageFormat& format = kDiskImage);

// The quoted words of the swap script.
struct SwapWords {
  std::string app, new_copy, backup, package, mount, script, folder;
};
// The text of the swap script.
std::string SwapScript(long pid, const SwapWords& words);

// Writes the swap script into a new folder private to this user and starts
// it; the script's path.
Result<std::filesystem::path> ScheduleSwap(const InstallEnv& env, std::string_view executable,
                                           const std::filesystem::path& package);

// The install without the guard against a second one: nothing on success
// (the swap is scheduled), else the failure text.
std::optional<std::string> InstallInner(const InstallEnv& env);

// The one install (or package download) of the process: false when another
// is already running. EndInstall lets the next one start.
bool BeginInstall();
void EndInstall();

// install_app_update: refuses with "正在下载" while another install runs.
// On success the guard stays set, since the application is about to quit.
std::optional<std::string> InstallAppUpdate(const InstallEnv& env);

}  // namespace update
