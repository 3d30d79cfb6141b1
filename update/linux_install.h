// install_app_update on Linux. The release is a Debian package published
// beside the disk image, with its signature beside it. The package is
// downloaded the way the disk image is (same site, limits and progress),
// checked against the key fixed in this build, and handed to the system's
// package installer behind the desktop's authorisation prompt; once it is
// installed, the application is started again after this process has ended.
//
// Where the running copy cannot be replaced that way (no prompt or installer,
// or a copy the installed package did not put in place, such as a build
// folder), the same checked package is saved for the user to install instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/install.h"

namespace update {

inline constexpr std::string_view kDebianPackageFileName = "korvane-desktop-linux-amd64.deb";
// The signature's name is the package's with this added.
inline constexpr std::string_view kSignatureSuffix = ".sig";
// A DER P-256 signature has at most 72 bytes; a larger answer is not one.
inline constexpr std::size_t kSignatureLimit = 4096;

// The Debian archive check: the ar magic "!<arch>\n", then a first member
// named "debian-binary" holding a format version "2.x".
bool DebianArchiveOk(const std::filesystem::path& file);

// The program's package is far smaller than the disk image: its executable
// compresses to about half a megabyte. Below this it cannot hold the program.
inline constexpr std::uint64_t kDebianPackageFloor = 131'072;  // 128 KiB

// The Linux package.
inline constexpr PackageFormat kDebianPackage{kDebianPackageFileName, kDebianPackageFloor,
                                              &DebianArchiveOk};

// The system's package tools, at their fixed places under `root` ("/" but in
// tests): the authorisation prompt, the package installer, and the list of
// files the installed package put in place.
struct SystemTools {
  std::filesystem::path root = "/";
  std::string package = "korvane-desktop";

  std::filesystem::path Prompt() const { return root / "usr/bin/pkexec"; }
  std::filesystem::path Installer() const { return root / "usr/bin/apt-get"; }
  std::filesystem::path PackageFiles() const {
    return root / "var/lib/dpkg/info" / (package + ".list");
  }
};

// Whether installing the package replaces this running copy: the prompt and
// the installer are there, and the executable is one of the files that the
// installed package put in place.
bool CanInstallInPlace(const SystemTools& tools, std::string_view executable);

// The installer's command line for the package: the prompt running the
// installer on the file, every piece a word of its own (no shell).
std::vector<std::string> InstallCommand(const SystemTools& tools,
                                        const std::filesystem::path& package);

// Exit statuses of the prompt when the user dismissed it or was not allowed
// (126), and when nobody could be asked or authenticated (127).
inline constexpr int kPromptDismissed = 126;
inline constexpr int kPromptUnavailable = 127;

// Everything the Linux install depends on outside this module.
struct LinuxInstallEnv {
  InstallEnv base;          // site, executable path, download folder, progress, pid
  std::string package_key;  // base64 DER of the P-256 key that signs releases
  SystemTools tools;
  // Runs argv (argv[0] a path) and waits for it: its exit status, -1 when it
  // could not be started or did not exit by itself.
  std::function<int(const std::vector<std::string>& argv)> run;
  // Starts `executable` anew once the process `pid` has ended, without
  // waiting; false when that cannot be started.
  std::function<bool(const std::string& executable, long pid)> relaunch;

  static LinuxInstallEnv FromBuild(
      std::function<void(int)> progress,
      std::function<std::optional<std::filesystem::path>()> download_dir);
};

// The real `run` and `relaunch`.
int RunAndWait(const std::vector<std::string>& argv);
bool RelaunchAfter(const std::string& executable, long pid);

// The published signature of the release's package.
Result<std::string> FetchPackageSignature(const InstallEnv& env, std::uint32_t code);

// The release's package, downloaded, checked and found signed by the build's
// key; its path in the download folder.
Result<std::filesystem::path> DownloadSignedPackage(const LinuxInstallEnv& env, std::uint32_t code);

// The install without the guard: nothing once the new version is installed
// and its start is scheduled, else the failure text.
std::optional<std::string> InstallLinuxInner(const LinuxInstallEnv& env);

// install_app_update on Linux: refuses with "正在下载" while another install
// or save runs. On success the guard stays set: the application quits.
std::optional<std::string> InstallLinuxUpdate(const LinuxInstallEnv& env);

// Moves the checked package where the user finds it; the path it now has.
using KeepPackage =
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

// Saving instead of installing: the release's checked package, handed to
// `keep`; the path it was kept at, or the failure text ("保存失败" when it
// cannot be kept). Shares the guard with the install.
Result<std::filesystem::path> SaveLinuxUpdate(const LinuxInstallEnv& env, const KeepPackage& keep);

}  // namespace update
