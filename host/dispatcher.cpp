/*
 * Routes a named command to its registered handler and gives handlers typed access to their JSON
 * arguments. Dispatch looks the name up, passes the state and services as a context, and turns an
 * ArgumentError into an error outcome. Nothing here locks, so registration, state and services
 * belong before the first Dispatch.
 */
#include "host/dispatcher.h"

#include <utility>

namespace host {

const Json* Args::Find(std::string_view key) const {
  // Arguments that are not an object read as if the key were absent, so optional reads still
  // succeed.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

void Args::Fail(std::string_view key, std::string_view why) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                      "`: " + std::string(why));
}

std::string Args::Text(std::string_view key) const {
  const Json* v = Find(key);
  // Fail never returns, so v is non-null from here on.
  if (v == nullptr) Fail(key, "command " + command_ + " missing required key " + std::string(key));
  if (!v->is_string()) Fail(key, "expected a string");
  return v->get<std::string>();
}

std::optional<std::string> Args::OptionalText(std::string_view key) const {
  const Json* v = Find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) Fail(key, "expected a string or null");
  return v->get<std::string>();
}

const Json& Args::Object(std::string_view key) const {
  const Json* v = Find(key);
  if (v == nullptr) Fail(key, "command " + command_ + " missing required key " + std::string(key));
  if (!v->is_object()) Fail(key, "expected an object");
  return *v;
}

const Json* Args::Any(std::string_view key) const { return Find(key); }

void Dispatcher::Register(std::string name, Kind kind, Handler handler) {
  // Registering a name again replaces its earlier entry.
  commands_[std::move(name)] = Entry{kind, std::move(handler)};
}

void Dispatcher::SetState(std::shared_ptr<const AppState> state) { state_ = std::move(state); }

void Dispatcher::SetServices(HostServices services) { services_ = std::move(services); }

bool Dispatcher::Has(std::string_view name) const {
  return commands_.find(name) != commands_.end();
}

void Dispatcher::Dispatch(const std::string& name, const Json& args, Responder respond) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    respond(Outcome::Error("command " + name + " not found"));
    return;
  }
  static const AppState kEmpty{};
  // Lives on this stack frame, so an async handler must copy what it needs before returning.
  const CommandContext ctx{state_ ? *state_ : kEmpty, services_};
  try {
    // Passes a copy of the responder, which keeps it usable in the catch.
    it->second.handler(args, ctx, respond);
  } catch (const ArgumentError& e) {
    respond(Outcome::Error(e.what()));
  }
}

}  // namespace host
