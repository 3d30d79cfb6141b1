// The backend commands with an explicit backend (base URL, envelope key,
// clock), for tests that run against a local server. The host itself uses
// RegisterGatewayCommands (dispatcher.h), which takes the build's settings.
#pragma once

#include "gateway/api.h"
#include "host/dispatcher.h"

namespace host {

void RegisterGatewayCommandsWith(Dispatcher& d, gateway::Backend backend);

}  // namespace host
