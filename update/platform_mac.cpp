// macOS: the disk image and the bundle swap; there is nothing to save instead.
#include "update/platform.h"
#include "update/texts.h"

namespace update {

std::optional<InstallChoices> ThisPlatformChoices() { return std::nullopt; }

std::optional<std::string> InstallThisPlatform(ProgressSink progress, DownloadDir download_dir) {
  return InstallAppUpdate(InstallEnv::FromBuild(std::move(progress), std::move(download_dir)));
}

Result<std::filesystem::path> SaveThisPlatform(
    ProgressSink, DownloadDir,
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>) {
  return Result<std::filesystem::path>::Fail(text::kSaveFailed);
}

}  // namespace update
