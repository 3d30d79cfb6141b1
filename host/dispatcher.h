// Command dispatcher: every page invocation arrives here as a command name,
// one JSON object of named arguments and a responder.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/app_state.h"
#include "host/save_dialog.h"

namespace host {

// Ordered so that object members keep the order in which they were received.
using Json = nlohmann::ordered_json;

// The answer of one command: a JSON value, or an error text.
struct Outcome {
  bool ok = false;
  Json value;
  std::string error;

  static Outcome Value(Json v) { return Outcome{true, std::move(v), {}}; }
  static Outcome Error(std::string text) { return Outcome{false, nullptr, std::move(text)}; }
};

// Hands a command's outcome back to the page. Called exactly once, from any
// thread; the window shell marshals it to the main loop.
using Responder = std::function<void(Outcome)>;

// What the shell offers commands besides their arguments. Both are safe to
// call from any thread.
struct HostServices {
  // Sends a host-to-page event (for example "update-progress").
  std::function<void(const std::string& event, const Json& payload)> emit;
  // Ends the event loop, and with it the process.
  std::function<void()> quit;
  // The native save dialog (main thread only); the window shell's, or a
  // scripted one without a window.
  std::shared_ptr<SaveDialog> save_dialog = nullptr;
  // The folder files handed to the desktop land in (the user's downloads);
  // empty without a window.
  std::filesystem::path downloads_dir;
  // Forgets the user's "不允许" to the page's notification question, so that
  // the page's next request asks again; whether there was one. Main thread
  // only; null without a window.
  std::function<bool()> forget_notification_refusal;
};

struct CommandContext {
  const AppState& state;
  const HostServices& host;
};

// Raised while decoding arguments; the bridge rejects the call with what()
// and the command does not run. Its texts never start with digits and ":".
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads named arguments of one invocation, raising ArgumentError on a
// missing required argument or a value of the wrong type.
class Args {
 public:
  Args(const Json& args, std::string_view command) : args_(args), command_(command) {}

  std::string Text(std::string_view key) const;                         // required string
  std::optional<std::string> OptionalText(std::string_view key) const;  // string, null or absent
  const Json& Object(std::string_view key) const;                       // required object
  const Json* Any(std::string_view key) const;  // any value; nullptr when absent

 private:
  [[noreturn]] void Fail(std::string_view key, std::string_view why) const;
  const Json* Find(std::string_view key) const;

  const Json& args_;
  std::string command_;
};

class Dispatcher {
 public:
  enum class Kind { kSync, kAsync };
  // A handler answers through the responder. A sync handler answers before
  // it returns; an async handler starts its work and returns at once. A
  // handler may throw ArgumentError before it starts any work.
  using Handler = std::function<void(const Json& args, const CommandContext&, Responder)>;

  void Register(std::string name, Kind kind, Handler handler);

  // Set once by the setup hook, before the first command is served.
  void SetState(std::shared_ptr<const AppState> state);
  void SetServices(HostServices services);

  bool Has(std::string_view name) const;

  // Runs one invocation. Unknown commands and argument errors are rejected
  // through the responder with the bridge's own texts.
  void Dispatch(const std::string& name, const Json& args, Responder respond) const;

 private:
  struct Entry {
    Kind kind;
    Handler handler;
  };
  std::map<std::string, Entry, std::less<>> commands_;
  std::shared_ptr<const AppState> state_;
  HostServices services_;
};

// Registration of the command table, one function per module's commands.
// device_profile, save_text_file, save_download, forget_notification_refusal
void RegisterHostCommands(Dispatcher& d);
void RegisterGatewayCommands(Dispatcher& d);  // api_call, upload_image
void RegisterUpdateCommands(Dispatcher& d);   // app_version, check_app_update, install_app_update

inline void RegisterAllCommands(Dispatcher& d) {
  RegisterHostCommands(d);
  RegisterGatewayCommands(d);
  RegisterUpdateCommands(d);
}

}  // namespace host
