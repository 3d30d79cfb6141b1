// Linux: the signed Debian package through the system's package installer.
#include "update/linux_install.h"
#include "update/platform.h"

namespace update {

std::optional<InstallChoices> ThisPlatformChoices() {
  // Only env.tools is read here, so the progress and download folder callbacks can be null.
  const LinuxInstallEnv env = LinuxInstallEnv::FromBuild(nullptr, nullptr);
  const std::optional<std::string> exe = RunningExecutablePath();
  InstallChoices choices;
  // An unknown executable path gives false before *exe is evaluated, and the dialog is then left
  // with saving, which is offered in either case.
  choices.in_place = exe && CanInstallInPlace(env.tools, *exe);
  choices.save_instead = true;
  return choices;
}

std::optional<std::string> InstallThisPlatform(ProgressSink progress, DownloadDir download_dir) {
  // Both callbacks are taken by value and moved on into the environment.
  return InstallLinuxUpdate(
      LinuxInstallEnv::FromBuild(std::move(progress), std::move(download_dir)));
}

Result<std::filesystem::path> SaveThisPlatform(
    ProgressSink progress, DownloadDir download_dir,
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> keep) {
  return SaveLinuxUpdate(LinuxInstallEnv::FromBuild(std::move(progress), std::move(download_dir)),
                         keep);
}

}  // namespace update
