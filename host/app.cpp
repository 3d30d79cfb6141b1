#include "host/app.h"

#include <cstdlib>
#include <future>
#include <memory>

#include "host/paths.h"
#include "host/shell.h"
#include "host/single_instance.h"
#include "host/startup.h"
#include "korvane_config.h"

namespace host {

namespace {

// Automation builds only: tests point the lock somewhere private.
std::string LockPath() {
  if constexpr (korvane::config::kAutomationAllowed) {
    if (const char* p = std::getenv("KORVANE_SI_SOCKET"); p != nullptr && p[0] == '/') return p;
  }
  return LockSocketPath(korvane::config::kAppId);
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0';
}

}  // namespace

void run() {
  // 1. The shell, with its defaults.
  std::unique_ptr<Shell> shell = MakeShell();

  // 2. The single-instance lock and what a second start hands over.
  const std::string lock_path = LockPath();
  const std::string handover = EncodeHandover(WorkingDir(), CommandLine());

  // 3. The command table.
  Dispatcher dispatcher;
  RegisterAllCommands(dispatcher);
  dispatcher.SetServices(shell->Services());

  // 4. The application context, on its own thread.
  const AppContext context = BuildAppContext(EmbeddedAssets());

  // 5.1 Hand over to a running instance, or take the lock.
  std::unique_ptr<SingleInstance> lock = SingleInstance::Acquire(lock_path, handover);
  if (lock->role() == SingleInstance::Role::kHandedOver) std::exit(0);
  Shell* const shell_ptr = shell.get();
  lock->Listen([shell_ptr](Handover) { shell_ptr->Activate(); });

  // The setup hook's work (running "hostname", reading the device id,
  // loading the carried root certificates) goes on while the toolkit and the
  // web view start; the hook waits for it, so the state is still in place
  // before the first command is served.
  std::future<std::shared_ptr<const AppState>> state =
      std::async(std::launch::async, [] { return BuildAppState(); });

  const EnvReader env = ProcessEnv();
  const std::string_view app_id = korvane::config::kAppId;
  ShellConfig config;
  config.app_id = std::string(app_id);
  const auto data_dir = DataDir(env, app_id);
  const auto cache_dir = CacheDir(env, app_id);
  // The session token lives in the web view's storage: keep it private.
  if (data_dir && MakePrivateDir(*data_dir)) config.data_dir = *data_dir;
  if (cache_dir && MakePrivateDir(*cache_dir)) config.cache_dir = *cache_dir;
  if (auto dir = ConfigDir(env, app_id)) config.config_dir = *dir;
  if constexpr (korvane::config::kAutomationAllowed) {
    config.automation_allowed = true;
    // Started by WebKitWebDriver: the view belongs to its session.
    config.automated_view = EnvSet("WEBKIT_INSPECTOR_SERVER");
    config.report_first_paint = EnvSet("KORVANE_REPORT_FIRST_PAINT");
  }

  // 5.2, 5.3 The event loop; the window, then the setup hook.
  const bool ran = shell->Run(config, context.assets, dispatcher,
                              [&dispatcher, &state] { dispatcher.SetState(state.get()); });
  lock->Release();
  // 6.
  if (!ran) Stop("error while running 骆程CRM");
}

}  // namespace host
