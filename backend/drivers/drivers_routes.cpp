// Drivers: the finder's matches, the search of the assignment dialog, an
// order's recommended drivers and the assignment of a driver to an order.
// Numbers leave masked with a dial token issued to the caller, except for
// drivers the caller keeps in the address book.
#include "backend/auth/accounts.h"
#include "backend/core/service.h"
#include "backend/drivers/drivers.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr size_t kPlaceMaxChars = 64;

std::string QueryText(const ApiRequest& req, const char* key, size_t max_chars) {
  auto it = req.query.find(key);
  std::string text = it == req.query.end() ? std::string() : TrimText(it->second);
  if (CharCount(text) > max_chars) throw ApiError(400, "查询内容太长");
  return text;
}

// The length is read, not checked: the assignment dialog sends a
// self-entered order's 车长 (free text), and one without a length searches
// as if none was given.
RouteWanted WantedFromQuery(const ApiRequest& req) {
  return RouteWanted{QueryText(req, "origin", kPlaceMaxChars),
                     QueryText(req, "dest", kPlaceMaxChars), QueryText(req, "vehicleType", 16),
                     TruckLength(QueryText(req, "vehicleLength", SIZE_MAX))};
}

Json DriverList(Connection& conn, const Caller& caller, const std::vector<DriverMatch>& matches,
                const RouteWanted& wanted, int64_t now) {
  Json items = Json::array();
  for (const auto& m : matches) {
    std::optional<std::string> token;
    if (!InAddressBook(conn, caller.employee.id, m.driver.phone)) {
      token = IssueDriverToken(conn, m.driver.id, caller.employee.id, now);
    }
    items.push_back(DriverJson(m, MatchReasons(m, wanted), std::move(token)));
  }
  return items;
}

// Tokens of one list are written together.
Json AnswerList(ApiRequest& req, const Caller& caller, const std::vector<DriverMatch>& matches,
                const RouteWanted& wanted, Connection& conn) {
  Transaction tx(conn);
  conn.Prepare("DELETE FROM driver_dial_tokens WHERE expires_at <= ?").With(req.now).Run();
  Json items = DriverList(conn, caller, matches, wanted, req.now);
  tx.Commit();
  return Json{{"items", std::move(items)}};
}

Json Match(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RouteWanted wanted = WantedFromQuery(req);
  auto conn = req.service.Db().Acquire();
  auto matches = MatchDrivers(*conn, wanted, kDriverMatchLimit);
  return AnswerList(req, caller, matches, wanted, *conn);
}

Json Search(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string text = QueryText(req, "q", kPlaceMaxChars);
  if (text.empty()) throw ApiError(400, "请输入司机姓名、电话或车牌");
  RouteWanted wanted = WantedFromQuery(req);
  auto conn = req.service.Db().Acquire();
  auto matches = SearchDrivers(*conn, caller.employee.id, text, wanted, kDriverSearchLimit);
  return AnswerList(req, caller, matches, wanted, *conn);
}

// The caller's own order while it looks for a driver.
Order InquiryOrder(Connection& conn, const Caller& caller, int64_t id, int64_t now) {
  OrderAccess access = ReadableOrder(conn, caller.employee, id);
  if (!access.owner) throw ApiError(403, std::string(order_msg::kNotOwner));
  const Order& o = access.order;
  if (!o.driver_phone.empty()) throw ApiError(409, std::string(driver_msg::kAlreadyAssigned));
  if (EffectiveStatus(o, now) != order_status::kFollowing ||
      FoldStage(o.logistics) != stage::kInquiry) {
    throw ApiError(409, std::string(driver_msg::kNotInquiry));
  }
  return std::move(access.order);
}

Json Recommendations(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  Order o = InquiryOrder(*conn, caller, OrderIdParam(req), req.now);
  RouteWanted wanted{o.origin, o.dest, o.vehicle_type, TruckLength(o.vehicle_length)};
  auto matches = RecommendDrivers(*conn, o.contact_phone, wanted, kRecommendationLimit);
  return AnswerList(req, caller, matches, wanted, *conn);
}

Json AssignDriver(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  DriverAssignment a = ReadAssignment(req.body);
  auto conn = req.service.Db().Acquire();
  Order o = InquiryOrder(*conn, caller, OrderIdParam(req), req.now);

  Transaction tx(*conn);
  // The order first: of two assignments racing, the loser is told the
  // order moved on, whatever its pictures.
  conn->Prepare(
          "UPDATE orders SET driver_name = ?, driver_phone = ?, driver_plate = ?, "
          "trade_channel = ?, online_platform = ?, platform_order_no = ?, shipper_price = ?, "
          "driver_price = ?, driver_documents = ?, logistics = ?, stage_started_at = ?, "
          "status_updated_at = ? WHERE id = ? AND employee_id = ? AND status = ? AND "
          "logistics = ? AND driver_phone = ''")
      .With(a.name, a.phone, a.plate, a.trade_channel, a.online_platform, a.platform_order_no,
            a.shipper_price, a.driver_price, a.documents.dump(), stage::kDriverAssigned, req.now,
            req.now, o.id, caller.employee.id, order_status::kFollowing, o.logistics)
      .Run();
  if (conn->Changes() == 0) throw ApiError(409, std::string(order_msg::kChanged));
  UseUploads(*conn, caller.employee.id, a.uploads, req.now);
  Driver driver{0, a.name, a.phone, a.plate, o.vehicle_type, TruckLength(o.vehicle_length)};
  int64_t driver_id = RememberDriver(*conn, driver, req.now);
  // A run on the route; whether it becomes a deal for the shipper is the
  // deal review's to say (RecommendDrivers counts approved deals only).
  conn->Prepare(
          "INSERT INTO driver_trips (driver_id, origin, dest, vehicle_type, vehicle_length, at) "
          "VALUES (?, ?, ?, ?, ?, ?)")
      .With(driver_id, o.origin, o.dest, o.vehicle_type, TruckLength(o.vehicle_length), req.now)
      .Run();
  conn->Prepare(
          "INSERT INTO order_follow_ups (order_id, employee_id, content, follow_type, created_at) "
          "VALUES (?, ?, ?, 'driver', ?)")
      .With(o.id, caller.employee.id,
            "已配司机：" + a.name + (a.plate.empty() ? "" : " " + a.plate), req.now)
      .Run();
  tx.Commit();
  auto updated = LoadOrder(*conn, o.id);
  if (!updated) throw ApiError(404, std::string(order_msg::kNotFound));
  return Json{{"order", OrderJson(*updated, req.now, true)}};
}

}  // namespace

void RegisterDriverRoutes(Router& router) {
  router.Get("/drivers/match", Match);
  router.Get("/drivers/search", Search);
  router.Get("/orders/{id}/driver-recommendations", Recommendations);
  router.Post("/orders/{id}/assign-driver", AssignDriver);
}

}  // namespace backend
