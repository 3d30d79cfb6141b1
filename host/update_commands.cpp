// Commands of the self-update subsystem.
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "host/dispatcher.h"
#include "host/paths.h"
#include "korvane_config.h"
#include "update/check.h"
#include "update/install.h"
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

}  // namespace

void RegisterUpdateCommands(Dispatcher& d) {
  d.Register("app_version", Dispatcher::Kind::kSync,
             [](const Json&, const CommandContext&, Responder respond) {
               Json v = Json::object();
               v["code"] = korvane::config::kVersionCode;
               v["name"] = std::string(korvane::config::kVersionName);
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
                 r(Outcome::Value(std::move(v)));
               });
             });

  d.Register("install_app_update", Dispatcher::Kind::kAsync,
             [](const Json&, const CommandContext& ctx, Responder respond) {
               // The context lives only for this call; keep a copy of the services.
               HostServices services = ctx.host;
               RunTask(std::move(respond), update::text::kDownloadFailed, [services](Responder& r) {
                 update::InstallEnv env = update::InstallEnv::FromBuild(
                     [&services](int p) {
                       if (services.emit) services.emit("update-progress", Json(p));
                     },
                     &DownloadDir);
                 std::optional<std::string> failure = update::InstallAppUpdate(env);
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
}

}  // namespace host
