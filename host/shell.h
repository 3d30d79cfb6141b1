// The window shell: the one window, its web view, the embedded interface and
// the bridge between page and host. This is the only interface to the
// platform's toolkit; nothing outside the shell's implementation includes
// toolkit or web-view headers (GTK + WebKitGTK now, WKWebView later).
//
// Bridge protocol, as the page sees it (ui/frame/bridge.ts relies on it):
//
//   Page → host: window.webkit.messageHandlers.kr.postMessage({cmd, args})
//     `cmd` is the command name, `args` one object of named arguments
//     (absent means {}). The call returns a Promise that resolves with the
//     command's JSON value or rejects with the command's error text. Answers
//     of asynchronous commands arrive later; any number may be in flight.
//
//   Host → page: the host evaluates
//       window.__krHostEvent && window.__krHostEvent(<name>, <payload>)
//     with the event name as a JSON string and the payload as a JSON value,
//     on the main loop. The page defines window.__krHostEvent itself; events
//     sent before it exists are dropped.
//
// The interface is served from the embedded table under "app://localhost/",
// a secure, CORS-enabled scheme; every path not in the table answers the
// entry page.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/assets.h"
#include "host/dispatcher.h"

namespace host {

struct ShellConfig {
  std::string app_id;
  std::string label = "main";
  std::string title = "骆程CRM";
  std::string entry_url = "app://localhost/index.html";
  int width = 1280;  // inner size of the page area, logical pixels
  int height = 820;
  int min_width = 1100;
  int min_height = 720;
  std::filesystem::path data_dir;    // web view storage (local storage survives restarts)
  std::filesystem::path cache_dir;   // web view caches
  std::filesystem::path config_dir;  // remembered notification answers
  bool automation_allowed = false;   // WebDriver may drive the window
  bool automated_view = false;       // the view is created for a WebDriver session
  bool report_first_paint = false;   // print "first-paint <unix ms>" on standard error
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs the event loop on the calling (main) thread. Once the loop runs,
  // starts loading the entry page, creates the window and, in the same
  // main-loop step, calls `setup`; page commands are served only after it.
  // Returns when the loop ends (window closed, Quit); false when the
  // application could not run at all.
  virtual bool Run(const ShellConfig& config, std::span<const Asset> assets,
                   const Dispatcher& dispatcher, const std::function<void()>& setup) = 0;

  // Any thread: un-minimises, shows and focuses the "main" window, if any.
  virtual void Activate() = 0;

  // Event emission, quitting and the save dialog; safe to hand out before
  // Run. emit and quit may be called from any thread.
  virtual HostServices Services() = 0;
};

// The shell of this platform. Make it before the process starts any other
// thread: it may set up the process environment for the toolkit.
std::unique_ptr<Shell> MakeShell();

}  // namespace host
