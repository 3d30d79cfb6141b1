// Commands of the self-update subsystem.
#include "host/dispatcher.h"
#include "korvane_config.h"

namespace host {

void RegisterUpdateCommands(Dispatcher& d) {
  d.Register("app_version", Dispatcher::Kind::kSync,
             [](const Json&, const CommandContext&, Responder respond) {
               Json v = Json::object();
               v["code"] = korvane::config::kVersionCode;
               v["name"] = std::string(korvane::config::kVersionName);
               respond(Outcome::Value(std::move(v)));
             });
}

}  // namespace host
