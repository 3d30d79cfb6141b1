// Commands that reach the CRM backend: api_call and upload_image.
#include <memory>
#include <string>
#include <utility>

#include "gateway/api.h"
#include "gateway/http_client.h"
#include "gateway/upload.h"
#include "host/backend_client.h"
#include "host/dispatcher.h"
#include "host/gateway_commands.h"

namespace host {

namespace {

// Hands a gateway result to the page; with `as_text`, a value as its JSON text.
gateway::CallDone ToResponder(Responder respond, bool as_text = false) {
  return [respond = std::move(respond), as_text](gateway::CallResult result) {
    if (auto* value = std::get_if<gateway::Json>(&result)) {
      if (as_text) {
        // Written here, on the network thread, so the main loop only copies one string.
        respond(
            Outcome::Value(value->dump(-1, ' ', false, gateway::Json::error_handler_t::replace)));
      } else {
        respond(Outcome::Value(std::move(*value)));
      }
    } else {
      respond(Outcome::Error(std::move(std::get<std::string>(result))));
    }
  };
}

// Answers without reaching the network when the client is missing (only in
// a host that was started without one).
bool HaveClient(const CommandContext& ctx, const Responder& respond, std::string_view failure) {
  if (ctx.state.client) return true;
  respond(Outcome::Error(std::string(failure)));
  return false;
}

}  // namespace

void RegisterGatewayCommands(Dispatcher& d) {
  RegisterGatewayCommandsWith(d, gateway::Backend::Configured());
}

void RegisterGatewayCommandsWith(Dispatcher& d, gateway::Backend settings) {
  // Shared by both commands and read-only from here on.
  auto backend = std::make_shared<const gateway::Backend>(std::move(settings));
  d.Register("api_call", Dispatcher::Kind::kAsync,
             [backend](const Json& args, const CommandContext& ctx, Responder respond) {
               const Args a(args, "api_call");
               gateway::CallRequest req;
               req.method = a.Text("method");
               req.path = a.Text("path");
               const Json& query = a.Object("query");
               for (const auto& [key, value] : query.items()) {
                 if (!value.is_string()) {
                   throw ArgumentError("invalid args `query` for command `api_call`: value of `" +
                                       key + "` is not a string");
                 }
                 req.query.emplace_back(key, value.get<std::string>());
               }
               if (const Json* body = a.Any("body"); body != nullptr && !body->is_null()) {
                 req.body = *body;
               }
               // null, absent and "" all mean: no token.
               if (auto token = a.OptionalText("token"); token && !token->empty()) {
                 req.token = std::move(*token);
               }
               // "text": the answer reaches the page as its JSON text, for the page to
               // parse. The web view hands a reply value over member by member (a list
               // of a thousand to-dos took 50-60 ms that way on a two-core machine),
               // while one text crosses in a single copy and parses in a few ms.
               const auto answer = a.OptionalText("answer");
               if (answer && *answer != "text") {
                 throw ArgumentError(
                     "invalid args `answer` for command `api_call`: expected \"text\" or null");
               }
               req.device_id = ctx.state.device_id;
               if (!HaveClient(ctx, respond, gateway::kNetworkFailed)) return;
               gateway::call(*ctx.state.client, *backend, std::move(req),
                             ToResponder(std::move(respond), answer.has_value()));
             });

  d.Register("upload_image", Dispatcher::Kind::kAsync,
             [backend](const Json& args, const CommandContext& ctx, Responder respond) {
               const Args a(args, "upload_image");
               gateway::UploadRequest req;
               req.token = a.Text("token");
               req.purpose = a.Text("purpose");
               req.file_name = a.Text("fileName");
               req.content_type = a.Text("contentType");
               req.data_b64 = a.Text("dataB64");
               req.device_id = ctx.state.device_id;
               if (!HaveClient(ctx, respond, gateway::kUploadFailed)) return;
               gateway::upload_image(*ctx.state.client, *backend, std::move(req),
                                     ToResponder(std::move(respond)));
             });
}

std::shared_ptr<gateway::HttpClient> MakeBackendClient() {
  try {
    return std::make_shared<gateway::HttpClient>();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace host
