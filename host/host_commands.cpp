// The host's own small commands: device_profile, save_text_file, save_download
// and forget_notification_refusal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/dispatcher.h"
#include "host/downloads.h"

namespace host {

namespace {

constexpr char kSaveFailed[] = "保存失败";

// Writes the bytes unchanged, creating or replacing the file.
bool WriteFile(const std::string& path, const std::string& contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

void RegisterHostCommands(Dispatcher& d) {
  d.Register("device_profile", Dispatcher::Kind::kSync,
             [](const Json&, const CommandContext& ctx, Responder respond) {
               Json v = Json::object();
               v["id"] = ctx.state.device_id;
               v["name"] = ctx.state.device_name;
               respond(Outcome::Value(std::move(v)));
             });

  d.Register("save_text_file", Dispatcher::Kind::kSync,
             [](const Json& json, const CommandContext& ctx, Responder respond) {
               const Args args(json, "save_text_file");
               const std::string default_name = args.Text("defaultName");
               const std::string contents = args.Text("contents");
               if (!ctx.host.save_dialog) {
                 respond(Outcome::Error(kSaveFailed));
                 return;
               }
               const auto path = ctx.host.save_dialog->Choose(
                   SaveRequest{"导出推荐司机", default_name, "CSV", "*.csv"});
               if (!path) {
                 respond(Outcome::Value(false));
                 return;
               }
               if (!WriteFile(*path, contents)) {
                 respond(Outcome::Error(kSaveFailed));
                 return;
               }
               respond(Outcome::Value(true));
             });

  // A file the page made (a calendar file) saved straight into the downloads
  // folder, never over another file; answers the name it was saved under.
  d.Register("save_download", Dispatcher::Kind::kSync,
             [](const Json& json, const CommandContext& ctx, Responder respond) {
               const Args args(json, "save_download");
               const std::string name = SafeFileName(args.Text("fileName"));
               const std::string contents = args.Text("contents");
               if (ctx.host.downloads_dir.empty()) {
                 respond(Outcome::Error(kSaveFailed));
                 return;
               }
               const auto saved = SaveNewFile(ctx.host.downloads_dir, name, contents);
               if (!saved) {
                 respond(Outcome::Error(kSaveFailed));
                 return;
               }
               respond(Outcome::Value(saved->filename().string()));
             });

  // Sync: the shell's answers change on the main thread only. The page asks
  // again right after, in the same user gesture.
  d.Register("forget_notification_refusal", Dispatcher::Kind::kSync,
             [](const Json&, const CommandContext& ctx, Responder respond) {
               const bool forgotten =
                   ctx.host.forget_notification_refusal && ctx.host.forget_notification_refusal();
               respond(Outcome::Value(forgotten));
             });
}

}  // namespace host
