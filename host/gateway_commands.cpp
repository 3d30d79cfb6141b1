// Commands that reach the CRM backend: api_call and upload_image.
#include "host/dispatcher.h"

namespace host {

void RegisterGatewayCommands(Dispatcher&) {}

}  // namespace host
