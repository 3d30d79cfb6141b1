/*
 * Turns a JSON body into checked values and a call path into a handler. The field readers share
 * one lookup and report a bad field by throwing a 400 error with its name, so a caller can use a
 * returned value without testing for failure. The router splits patterns and paths the same way
 * and compares them segment by segment. Routes are tried in registration order, which decides
 * between patterns that match the same path and method.
 */
#include "backend/core/api.h"

namespace backend {

namespace field {

void Fail(std::string_view name) {
  throw ApiError(400, std::string(msg::kBadRequest) + "：" + std::string(name));
}

namespace {

// The pointer refers into body, so it must not be used after body changes. A body that is not an
// object reads as having no fields.
const Json* Find(const Json& body, std::string_view name) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(std::string(name));
  return it == body.end() ? nullptr : &*it;
}

}  // namespace

std::string Text(const Json& body, std::string_view name, size_t max_bytes) {
  auto value = OptionalText(body, name, max_bytes);
  if (!value) Fail(name);
  return *value;
}

std::optional<std::string> OptionalText(const Json& body, std::string_view name, size_t max_bytes) {
  const Json* v = Find(body, name);
  // An explicit null counts as missing; any other non-string is an error.
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) Fail(name);
  const auto& text = v->get_ref<const std::string&>();
  if (text.size() > max_bytes || text.find('\0') != std::string::npos) Fail(name);
  return text;
}

bool Flag(const Json& body, std::string_view name) {
  const Json* v = Find(body, name);
  if (v == nullptr || !v->is_boolean()) Fail(name);
  return v->get<bool>();
}

int64_t Integer(const Json& body, std::string_view name, int64_t min, int64_t max) {
  const Json* v = Find(body, name);
  if (v == nullptr) Fail(name);
  int64_t out = 0;
  // is_number_integer is also true for unsigned values, so they are excluded here and take the
  // branch below.
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<int64_t>();
  } else if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    // Compared before the cast: 9223372036854775808 would turn negative as an int64_t and could
    // pass a negative min.
    if (u > static_cast<uint64_t>(max)) Fail(name);
    out = static_cast<int64_t>(u);
  } else {
    Fail(name);
  }
  if (out < min || out > max) Fail(name);
  return out;
}

}  // namespace field

std::string RequireDeviceId(const ApiRequest& req) {
  const Json* v = nullptr;
  if (auto it = req.body.find("deviceId"); it != req.body.end()) v = &*it;
  if (v == nullptr || !v->is_string() || v->get_ref<const std::string&>() != req.device_id) {
    throw ApiError(400, "设备标识不一致");
  }
  return req.device_id;
}

namespace {

std::vector<std::string> Split(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  // The <= keeps an empty last segment after a trailing slash: "/a/" gives "", "a" and "", so it
  // does not match "/a".
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// "{}" has no name inside and is compared as literal text.
bool IsParam(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

void Router::Get(std::string_view pattern, Handler handler) {
  Add("GET", pattern, std::move(handler));
}

void Router::Post(std::string_view pattern, Handler handler) {
  Add("POST", pattern, std::move(handler));
}

void Router::Add(std::string_view method, std::string_view pattern, Handler handler) {
  routes_.push_back(Route{std::string(method), Split(pattern), std::move(handler)});
}

Router::Match Router::Find(std::string_view method, std::string_view path, const Handler** handler,
                           std::map<std::string, std::string>& params) const {
  auto segments = Split(path);
  Match result = Match::kNone;
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    std::map<std::string, std::string> found;
    bool same = true;
    for (size_t i = 0; i < segments.size() && same; ++i) {
      const auto& want = route.segments[i];
      if (IsParam(want)) {
        if (segments[i].empty())
          same = false;
        else
          found[want.substr(1, want.size() - 2)] = segments[i];
      } else {
        same = want == segments[i];
      }
    }
    if (!same) continue;
    if (route.method != method) {
      // Only remembered, because a later route may have the same path with the right method.
      result = Match::kWrongMethod;
      continue;
    }
    *handler = &route.handler;
    params = std::move(found);
    return Match::kFound;
  }
  return result;
}

}  // namespace backend
