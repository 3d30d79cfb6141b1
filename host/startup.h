// Start-up pieces shared by the desktop program and the command runner.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_state.h"
#include "host/assets.h"

namespace host {

// Ends the process after a start-up failure: the message on standard error,
// exit status 101.
[[noreturn]] void Stop(std::string_view message);

// What the shell needs before it runs: the embedded interface.
struct AppContext {
  std::span<const Asset> assets;
};

// Builds the context on a thread with an 8 MiB stack and waits for it.
// Stops with "unable to create thread with 8MiB stack" when the thread cannot
// be made; exits with status 101 after one line on standard error when the
// context is unusable (no entry page).
AppContext BuildAppContext(std::span<const Asset> assets);

// The setup hook's work: device identity, then the backend client. Stops
// with "http client" when the client cannot be built.
std::shared_ptr<const AppState> BuildAppState();

// This process's command line, as the kernel holds it.
std::vector<std::string> CommandLine();

// The current working folder ("" when it cannot be read).
std::string WorkingDir();

}  // namespace host
