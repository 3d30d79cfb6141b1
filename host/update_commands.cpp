// Commands of the self-update subsystem.
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "host/dispatcher.h"
#include "host/downloads.h"
#include "host/paths.h"
#include "korvane_config.h"
#include "update/build_version.h"
#include "update/check.h"
#include "update/platform.h"
#include "update/texts.h"

namespace host {
namespace {

// The application ends this long after an install was scheduled, so that the
// answer reaches the page first.
constexpr auto kExitDelay = std::chrono::milliseconds(400);

// Update downloads go to "updates" in the per-user configuration folder.
std::optional<std::filesystem::path> DownloadDir() {
  std::optional<std::filesystem::path> config = ConfigDir(ProcessEnv(), korvane::config::kAppId);
  if (!config) return std::nullopt;
  return *config / "updates";
}

// Runs `work` as its own task; if no thread can be started, answers `busy`.
template <class Work>
void RunTask(Responder respond, std::string_view busy, Work work) {
  try {
    std::thread([respond, work = std::move(work)]() mutable { work(respond); }).detach();
  } catch (const std::system_error&) {
    respond(Outcome::Error(std::string(busy)));
  }
}

// Sends the download's percentages to the page.
update::ProgressSink ProgressTo(const HostServices& services) {
  return [emit = services.emit](int p) {
    if (emit) emit("update-progress", Json(p));
  };
}

}  // namespace

void RegisterUpdateCommands(Dispatcher& d) {
  d.Register("app_version", Dispatcher::Kind::kSync,
             [](const Json&, const CommandContext&, Responder respond) {
               const update::BuildVersion version = update::ThisBuildVersion();
               Json v = Json::object();
               v["code"] = version.code;
               v["name"] = std::string(version.name);
               respond(Outcome::Value(std::move(v)));
             });

  d.Register("check_app_update", Dispatcher::Kind::kAsync,
             [](const Json&, const CommandContext&, Responder respond) {
               RunTask(std::move(respond), update::text::kCheckFailed, [](Responder& r) {
                 std::optional<update::UpdateCheck> c =
                     update::CheckAppUpdate(update::Site::FromBuild());
                 if (!c) {
                   r(Outcome::Error(std::string(update::text::kCheckFailed)));
                   return;
                 }
                 Json v = Json::object();
                 v["localCode"] = c->local_code;
                 v["localName"] = c->local_name;
                 v["remoteCode"] = c->remote_code;
                 v["remoteName"] = c->remote_name;
                 v["available"] = c->available;
                 v["force"] = c->force;
                 if (const auto choices = update::ThisPlatformChoices()) {
                   v["canInstall"] = choices->in_place;
                   v["canSave"] = choices->save_instead;
                 }
                 r(Outcome::Value(std::move(v)));
               });
             });

  d.Register("install_app_update", Dispatcher::Kind::kAsync,
             [](const Json&, const CommandContext& ctx, Responder respond) {
               // The context lives only for this call; keep a copy of the services.
               HostServices services = ctx.host;
               RunTask(std::move(respond), update::text::kDownloadFailed, [services](Responder& r) {
                 std::optional<std::string> failure =
                     update::InstallThisPlatform(ProgressTo(services), &DownloadDir);
                 if (failure) {
                   r(Outcome::Error(*failure));
                   return;
                 }
                 std::thread([quit = services.quit] {
                   std::this_thread::sleep_for(kExitDelay);
                   if (quit) quit();
                 }).detach();
                 r(Outcome::Value(nullptr));
               });
             });

  // Where the running copy cannot be replaced: the same checked package,
  // moved into the user's downloads folder beside their other files; answers
  // the name it was saved under.
  d.Register("save_app_update", Dispatcher::Kind::kAsync,
             [](const Json&, const CommandContext& ctx, Responder respond) {
               HostServices services = ctx.host;
               RunTask(std::move(respond), update::text::kDownloadFailed, [services](Responder& r) {
                 const std::filesystem::path downloads = services.downloads_dir;
                 auto saved = update::SaveThisPlatform(
                     ProgressTo(services), &DownloadDir,
                     [&downloads](const std::filesystem::path& package)
                         -> std::optional<std::filesystem::path> {
                       if (downloads.empty()) return std::nullopt;
                       return MoveNewFile(downloads, package.filename().string(), package);
                     });
                 if (!saved.ok()) {
                   r(Outcome::Error(saved.error()));
                   return;
                 }
                 r(Outcome::Value(saved.value().filename().string()));
               });
             });
}

}  // namespace host
