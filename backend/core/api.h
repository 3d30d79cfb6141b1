// The API layer shared by every area of the backend: the request as a
// handler sees it, the error a handler raises, field readers and the router.
// Each area (auth, me, uploads, orders, calls, contacts, ...) registers its
// routes in its own file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace backend {

using Json = nlohmann::ordered_json;

class Service;

// Raised by handlers: the answer becomes {"ok": false, "message": message}
// with this HTTP status.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string message)
      : std::runtime_error(message), status_(status), message_(std::move(message)) {}
  int Status() const { return status_; }
  const std::string& Message() const { return message_; }

 private:
  int status_;
  std::string message_;
};

// Messages shared by several areas.
namespace msg {
inline constexpr std::string_view kSessionExpired = "登录已失效，请重新登录";
inline constexpr std::string_view kBadRequest = "请求参数不正确";
inline constexpr std::string_view kTooManyLogins = "登录太频繁，请稍后再试";
}  // namespace msg

struct ApiRequest {
  ApiRequest(Service& s, std::string m, std::string p)
      : service(s), method(std::move(m)), path(std::move(p)) {}

  Service& service;
  std::string method;                         // "GET" or "POST"
  std::string path;                           // call path below /api/v1, e.g. "/auth/login"
  std::map<std::string, std::string> query;   // first value of each key
  std::map<std::string, std::string> params;  // "{name}" segments of the route
  Json body = Json::object();                 // opened payload (always an object)
  std::string device_id;                      // "x-device-id"
  std::string client;                         // "x-client"
  std::string token;                          // bearer token, empty when none
  int64_t now = 0;                            // seconds since 1970 at arrival
};

// Field readers: each raises ApiError 400 "请求参数不正确：<name>" when the
// field is missing (for required ones) or of the wrong type or size.
namespace field {
std::string Text(const Json& body, std::string_view name, size_t max_bytes = 200);
std::optional<std::string> OptionalText(const Json& body, std::string_view name,
                                        size_t max_bytes = 200);
bool Flag(const Json& body, std::string_view name);
int64_t Integer(const Json& body, std::string_view name, int64_t min, int64_t max);
[[noreturn]] void Fail(std::string_view name);
}  // namespace field

// The body's `deviceId` of a call that writes the employee's own records:
// ApiError 400 "设备标识不一致" unless it is the request's "x-device-id".
std::string RequireDeviceId(const ApiRequest& req);

// Routes by method and call path. A route segment written "{name}" matches
// any one non-empty segment and lands in ApiRequest::params.
class Router {
 public:
  // Answers the success payload; "ok": true is put first by the server.
  using Handler = std::function<Json(ApiRequest&)>;

  void Get(std::string_view pattern, Handler handler);
  void Post(std::string_view pattern, Handler handler);

  enum class Match { kFound, kWrongMethod, kNone };
  // On kFound, *handler points at the route's handler and params are filled.
  Match Find(std::string_view method, std::string_view path, const Handler** handler,
             std::map<std::string, std::string>& params) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  void Add(std::string_view method, std::string_view pattern, Handler handler);
  std::vector<Route> routes_;
};

// Route registration of each area.
void RegisterAuthRoutes(Router& router);
void RegisterMeRoutes(Router& router);
void RegisterUploadRoutes(Router& router);
void RegisterOrderRoutes(Router& router);
void RegisterCallRoutes(Router& router);
void RegisterContactRoutes(Router& router);
void RegisterLeadRoutes(Router& router);
void RegisterMessageRoutes(Router& router);

}  // namespace backend
