// The install of the platform this program is built for, chosen when it is
// built (platform_mac.cpp or platform_linux.cpp): macOS swaps the application
// bundle (install.h), Linux installs the signed Debian package
// (linux_install.h). The host's update commands reach the install only here.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "update/install.h"

namespace update {

// What the update dialog may offer on this computer, for the check answer;
// nothing where the platform always installs in place (macOS).
struct InstallChoices {
  bool in_place = true;       // "立即更新" can replace the running copy
  bool save_instead = false;  // the package can be saved for the user instead
};
std::optional<InstallChoices> ThisPlatformChoices();

using ProgressSink = std::function<void(int)>;
using DownloadDir = std::function<std::optional<std::filesystem::path>()>;

// install_app_update: nothing once the new version is on its way in and the
// application is to quit, else the failure text.
std::optional<std::string> InstallThisPlatform(ProgressSink progress, DownloadDir download_dir);

// Saving the checked package instead of installing it; where it was kept.
Result<std::filesystem::path> SaveThisPlatform(
    ProgressSink progress, DownloadDir download_dir,
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> keep);

}  // namespace update
