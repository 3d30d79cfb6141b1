// Runs one host command without a window:
//
//   korvane-hostcmd <command> ['<json args>']
//
// Prints the command's JSON value and exits 0, or prints its error text and
// exits 1. Events the command sends appear on standard error as
// "event <name> <payload>". save_text_file "chooses" the path in
// KORVANE_SAVE_PATH; unset or empty means the user cancels.
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

#include "host/dispatcher.h"
#include "host/startup.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: korvane-hostcmd <command> ['<json args>']\n";
    return 2;
  }
  host::Json args = host::Json::object();
  if (argc == 3) {
    args = host::Json::parse(argv[2], nullptr, false);
    if (args.is_discarded()) {
      std::cerr << "arguments are not JSON\n";
      return 2;
    }
  }

  std::optional<std::string> save_path;
  if (const char* p = std::getenv("KORVANE_SAVE_PATH"); p != nullptr && p[0] != '\0') {
    save_path = p;
  }

  std::mutex mu;
  std::condition_variable cv;
  std::optional<host::Outcome> outcome;

  host::HostServices services;
  services.emit = [&mu](const std::string& name, const host::Json& payload) {
    std::lock_guard lock(mu);
    std::cerr << "event " << name << " "
              << payload.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)
              << std::endl;
  };
  services.quit = [] {};  // the process ends after the answer anyway
  services.save_dialog = std::make_shared<host::ScriptedSaveDialog>(save_path);

  host::Dispatcher dispatcher;
  host::RegisterAllCommands(dispatcher);
  dispatcher.SetServices(services);
  dispatcher.SetState(host::BuildAppState());

  dispatcher.Dispatch(argv[1], args, [&](host::Outcome o) {
    std::lock_guard lock(mu);
    if (!outcome) outcome = std::move(o);
    cv.notify_all();
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return outcome.has_value(); });
  if (outcome->ok) {
    std::cout << outcome->value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)
              << std::endl;
    std::cout.flush();
    std::_Exit(0);
  }
  std::cout << outcome->error << std::endl;
  std::cout.flush();
  std::_Exit(1);
}
