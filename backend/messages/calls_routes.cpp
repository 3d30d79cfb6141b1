// Number reveal: a masked number's dial token is exchanged for the real
// number. Shipper numbers belong to orders; reveals made to call someone
// ("dial") are logged for the call log. Driver tokens belong to the
// employee they were issued to; every driver reveal is logged.
#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"
#include "backend/core/service.h"
#include "backend/drivers/drivers.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

ApiError Expired() { return ApiError(404, std::string(order_msg::kDialTokenInvalid)); }

// The shipper's number of an order the caller may read, when the token is
// that order's and the order still lets its number out.
Order ShipperOrder(Connection& conn, const Caller& caller, int64_t order_id, std::string_view token,
                   int64_t now) {
  std::optional<Order> order;
  try {
    order = ReadableOrder(conn, caller.employee, order_id).order;
  } catch (const ApiError&) {
    throw Expired();  // an order out of reach looks like any stale token
  }
  if (!DialAllowed(*order, now) || order->contact_phone.size() < 7 ||
      !SecureEquals(token, order->dial_token)) {
    throw Expired();
  }
  return std::move(*order);
}

// A driver's number: to call ("dial", anywhere) or to work one of the
// caller's own orders ("assign").
Json RevealDriver(ApiRequest& req, const Caller& caller, std::string_view token,
                  std::string_view purpose, std::string_view display_name) {
  std::optional<Order> order;
  auto conn = req.service.Db().Acquire();
  if (purpose == "assign") {
    int64_t order_id = field::Integer(req.body, "orderId", 1, INT64_MAX);
    OrderAccess access = ReadableOrder(*conn, caller.employee, order_id);
    if (!access.owner) throw ApiError(403, std::string(order_msg::kNotOwner));
    order = std::move(access.order);
  }
  Driver driver = RedeemDriverToken(*conn, token, caller.employee.id, req.now);
  conn->Prepare(
          "INSERT INTO call_reveals (employee_id, order_id, order_no, party, purpose, phone, "
          "display_name, driver_id, device_id, created_at) VALUES (?, ?, ?, 'driver', ?, ?, ?, "
          "?, ?, ?)")
      .With(caller.employee.id, order ? std::optional<int64_t>(order->id) : std::nullopt,
            order ? order->order_no : std::string(), purpose, driver.phone,
            display_name.empty() ? driver.name : std::string(display_name), driver.id,
            req.device_id, req.now)
      .Run();
  return Json{{"phone", driver.phone}};
}

Json Reveal(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string token = field::Text(req.body, "dialToken", 200);
  std::string purpose = field::Text(req.body, "purpose", 16);
  std::string party = field::Text(req.body, "party", 16);
  std::string display_name =
      TrimText(field::OptionalText(req.body, "displayName", 400).value_or(""));
  if (purpose != "dial" && purpose != "assign") field::Fail("purpose");
  if (party != "shipper" && party != "driver") field::Fail("party");
  if (token.empty()) throw Expired();
  if (party == "driver") return RevealDriver(req, caller, token, purpose, display_name);
  int64_t order_id = field::Integer(req.body, "orderId", 1, INT64_MAX);

  auto conn = req.service.Db().Acquire();
  Order order = ShipperOrder(*conn, caller, order_id, token, req.now);
  if (purpose == "dial") {
    conn->Prepare(
            "INSERT INTO call_reveals (employee_id, order_id, order_no, party, purpose, phone, "
            "display_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .With(caller.employee.id, order.id, order.order_no, party, purpose, order.contact_phone,
              display_name, req.now)
        .Run();
  }
  return Json{{"phone", order.contact_phone}};
}

}  // namespace

void RegisterCallRoutes(Router& router) { router.Post("/calls/reveal", Reveal); }

}  // namespace backend
