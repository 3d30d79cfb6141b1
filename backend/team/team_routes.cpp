// Team dispatch: every route is a manager's, and acts only on the manager's
// direct subordinates (employees whose manager is the caller), whatever the
// interface offers.
#include "backend/auth/accounts.h"
#include "backend/core/service.h"
#include "backend/orders/orders.h"
#include "backend/team/team.h"

namespace backend {

namespace {

// Answers the routes with which a manager sees the team and hands out loads. The handlers begin
// with RequireManager, and the two that change something for one employee also pass through
// Subordinate, which checks that the employee reports to the caller. Refusals are thrown as
// ApiError, so a handler that throws never reaches its commit. The handlers keep no state between
// requests; pool, orders, reviews and locks all live in the database.
constexpr int64_t kDay = 86400;

Caller RequireManager(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  if (!caller.employee.is_manager) throw ApiError(403, "只有经理可以管理团队");
  return caller;
}

// The subordinate of the route or body; 403 for anyone else's employee.
Employee Subordinate(Connection& conn, const Caller& manager, int64_t id) {
  // Someone unknown or already gone gives 404, someone else's employee 403. An employee without a
  // manager is refused as well, because an empty manager_id equals no id. Only the direct manager
  // passes, not a manager further up.
  auto e = LoadEmployee(conn, id);
  if (!e || e->left_at) throw ApiError(404, "员工不存在");
  if (e->manager_id != manager.employee.id) throw ApiError(403, "只能管理自己的下级");
  return std::move(*e);
}

// A missing or empty parameter gives the fallback, which is not checked against the range.
// Anything else must be a plain number from min to max, or the request ends in a 400 with the
// given text.
int64_t QueryNumber(const ApiRequest& req, const char* key, int64_t fallback, int64_t min,
                    int64_t max, std::string_view refusal) {
  auto it = req.query.find(key);
  if (it == req.query.end() || it->second.empty()) return fallback;
  const std::string& text = it->second;
  // Nine digits at most means stoll cannot overflow, and allowing digits only rules out signs,
  // spaces and trailing text that stoll would accept.
  if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw ApiError(400, std::string(refusal));
  }
  int64_t v = std::stoll(text);
  if (v < min || v > max) throw ApiError(400, std::string(refusal));
  return v;
}

Json Pool(ApiRequest& req) {
  // The caller is checked but not kept, as the pool is the same for all managers.
  RequireManager(req);
  int64_t page = QueryNumber(req, "page", 1, 1, 1000000, "页码不正确");
  int64_t size = QueryNumber(req, "pageSize", 20, 1, 100, "每页条数应为1到100");
  auto conn = req.service.Db().Acquire();
  auto count = conn->Prepare("SELECT COUNT(*) FROM dispatch_pool WHERE assigned_to IS NULL");
  int64_t total = count.Next() ? count.Int(0) : 0;
  // The id settles the order of loads created in the same second; without it a row could show up
  // on two pages or on none.
  auto q = conn->Prepare(
      "SELECT id, demand_no, shipper_name, origin, dest, freight_amount, cargo_name, created_at "
      "FROM dispatch_pool WHERE assigned_to IS NULL ORDER BY created_at DESC, id DESC "
      "LIMIT ? OFFSET ?");
  // Page 3 with 20 per page skips 40 rows. A page past the end gives an empty list, still with the
  // full total.
  q.With(size, (page - 1) * size);
  Json items = Json::array();
  while (q.Next()) {
    items.push_back(Json{{"id", q.Int(0)},
                         {"demandNo", q.Text(1)},
                         {"shipperName", q.Text(2)},
                         {"origin", q.Text(3)},
                         {"dest", q.Text(4)},
                         {"freightAmount", q.IsNull(5) ? Json(nullptr) : Json(q.Real(5))},
                         {"cargoName", q.Text(6)},
                         {"createdAt", BackendTime(q.Int(7))}});
  }
  return Json{{"data", Json{{"items", std::move(items)}, {"total", total}}}};
}

Json Assign(ApiRequest& req) {
  Caller caller = RequireManager(req);
  int64_t demand_id = field::Integer(req.body, "demandId", 1, INT64_MAX);
  int64_t employee_id = field::Integer(req.body, "employeeId", 1, INT64_MAX);
  auto conn = req.service.Db().Acquire();
  // Checked before the pool is read, so a refused employee never costs a load.
  Employee member = Subordinate(*conn, caller, employee_id);
  Transaction tx(*conn);
  auto q = conn->Prepare(
      "SELECT demand_no, shipper_name, contact_name, contact_phone, cargo_name, vehicle_type, "
      "vehicle_length, origin, dest, freight_amount, assigned_to FROM dispatch_pool WHERE id = ?");
  q.With(demand_id);
  if (!q.Next()) throw ApiError(404, "这条货源不存在");
  // Refuses a load that was already taken when read. The condition in the update below is what
  // settles a race.
  if (!q.IsNull(10)) throw ApiError(409, "这条货源已分配");
  Order o;
  o.employee_id = member.id;
  o.order_no = q.Text(0);
  o.status = std::string(order_status::kPendingAccept);
  o.logistics = std::string(stage::kInquiry);
  o.shipper_name = q.Text(1);
  o.contact_name = q.Text(2);
  o.contact_phone = q.Text(3);
  o.cargo_name = q.Text(4);
  o.vehicle_type = q.Text(5);
  o.vehicle_length = q.Text(6);
  o.origin = q.Text(7);
  o.dest = q.Text(8);
  // An unknown freight stays unset in the order, so it is not mistaken for an amount of 0.
  if (!q.IsNull(9)) o.freight_amount = q.Real(9);
  o.created_at = req.now;
  // Thirty minutes from now; once that has passed, Team no longer counts the order as pending.
  o.accept_deadline = req.now + kDispatchAcceptWindow;
  o.status_updated_at = req.now;
  // The demand is taken first and only while free: of two managers handing
  // it out at once, one writes and the other is refused.
  conn->Prepare(
          "UPDATE dispatch_pool SET assigned_to = ?, assigned_by = ?, assigned_at = ? "
          "WHERE id = ? AND assigned_to IS NULL")
      .With(member.id, caller.employee.id, req.now, demand_id)
      .Run();
  // Must directly follow the update, because the count belongs to the latest data change. Zero
  // means that another manager took the load after it was read.
  if (conn->Changes() == 0) throw ApiError(409, "这条货源已分配");
  int64_t order_id = InsertOrder(*conn, o);
  // A load without a demand number is named after its order, so the insert has to come first:
  // order 42 becomes PD42.
  if (o.order_no.empty()) {
    conn->Prepare("UPDATE orders SET order_no = ? WHERE id = ?")
        .With("PD" + std::to_string(order_id), order_id)
        .Run();
  }
  // The link needs a second update: the load had to be claimed before the insert, when the order
  // had no id yet.
  conn->Prepare("UPDATE dispatch_pool SET order_id = ? WHERE id = ?")
      .With(order_id, demand_id)
      .Run();
  tx.Commit();
  return Json{{"message", "已分配给" + member.display_name}, {"orderId", order_id}};
}

Json Subordinates(ApiRequest& req) {
  Caller caller = RequireManager(req);
  auto conn = req.service.Db().Acquire();
  auto q = conn->Prepare(
      "SELECT id, display_name FROM employees WHERE manager_id = ? AND left_at IS NULL "
      "ORDER BY id");
  q.With(caller.employee.id);
  Json items = Json::array();
  while (q.Next()) items.push_back(Json{{"id", q.Int(0)}, {"displayName", q.Text(1)}});
  return Json{{"items", std::move(items)}};
}

Json Team(ApiRequest& req) {
  Caller caller = RequireManager(req);
  auto conn = req.service.Db().Acquire();
  // UTC+8 day and month starts.
  const int64_t day = ChinaDay(req.now);
  // The day number times 86400 is midnight as if in UTC; China's midnight comes 8 hours earlier.
  // Day 1 gives 57600, which is 16:00 UTC on 1 January 1970 and 00:00 on 2 January in UTC+8.
  const int64_t today_start = day * kDay - 8 * 3600;
  // The first 8 characters are year and month with their dashes, so 2026-03-15 becomes 2026-03-01
  // 00:00:00. If that could not be parsed, the month would start today.
  std::string month_text = BackendTime(req.now).substr(0, 8) + "01 00:00:00";
  const int64_t month_start = ParseBackendTime(month_text).value_or(today_start);
  // Counts by the date of approval, not of the deal. Employees who have left still count while
  // their manager_id names the caller, although the list below omits them.
  auto deals = [&](int64_t since) {
    auto q = conn->Prepare(
        "SELECT COUNT(*) FROM order_reviews r JOIN employees e ON e.id = r.submitter_id "
        "WHERE e.manager_id = ? AND r.review_type = 'deal' AND r.state = 'approved' "
        "AND r.decided_at >= ?");
    q.With(caller.employee.id, since);
    return q.Next() ? q.Int(0) : 0;
  };
  // Waiting orders past their deadline are left out, while those without a deadline count. The
  // placeholders are filled in the order they appear in the text, so the two subqueries take their
  // values before the manager's id.
  auto q = conn->Prepare(
      "SELECT e.id, e.display_name, e.lock_device_id IS NOT NULL, "
      "(SELECT COUNT(*) FROM orders o WHERE o.employee_id = e.id AND o.status = ? AND "
      "(o.accept_deadline IS NULL OR o.accept_deadline > ?)), "
      "(SELECT COUNT(*) FROM orders o WHERE o.employee_id = e.id AND o.status = ?) "
      "FROM employees e WHERE e.manager_id = ? AND e.left_at IS NULL ORDER BY e.id");
  q.With(order_status::kPendingAccept, req.now, order_status::kFollowing, caller.employee.id);
  Json items = Json::array();
  int64_t pending = 0, following = 0;
  while (q.Next()) {
    // The team's totals are summed from the listed rows, so they agree with the items in the same
    // answer.
    pending += q.Int(3);
    following += q.Int(4);
    items.push_back(Json{{"id", q.Int(0)},
                         {"displayName", q.Text(1)},
                         {"deviceLockEnabled", q.Int(2) != 0},
                         {"pendingAccept", q.Int(3)},
                         {"following", q.Int(4)}});
  }
  Json team{{"today", Json{{"dealCount", deals(today_start)}}},
            {"month", Json{{"dealCount", deals(month_start)}}},
            {"pendingAccept", pending},
            {"following", following}};
  return Json{{"team", std::move(team)}, {"items", std::move(items)}};
}

Json ResetDeviceLock(ApiRequest& req) {
  Caller caller = RequireManager(req);
  auto id = IdParam(req);
  if (!id) throw ApiError(404, "员工不存在");
  auto conn = req.service.Db().Acquire();
  // Loaded before the lock is cleared, and this copy supplies the old device to the log entry
  // below. An employee without a lock is accepted too, and the entry then holds empty strings.
  Employee member = Subordinate(*conn, caller, *id);
  Transaction tx(*conn);
  // Clearing the lock and logging it share one transaction, so neither is saved without the other.
  conn->Prepare("UPDATE employees SET lock_device_id = NULL, lock_device_name = NULL WHERE id = ?")
      .With(member.id)
      .Run();
  conn->Prepare(
          "INSERT INTO device_lock_resets (employee_id, by_employee_id, device_id, device_name, "
          "created_at) VALUES (?, ?, ?, ?, ?)")
      .With(member.id, caller.employee.id, member.lock_device_id.value_or(""),
            member.lock_device_name.value_or(""), req.now)
      .Run();
  tx.Commit();
  return Json{{"message", "已解除设备锁"}};
}

}  // namespace

void RegisterTeamRoutes(Router& router) {
  router.Get("/employee/dispatch/pool", Pool);
  router.Post("/employee/dispatch/assign", Assign);
  router.Get("/employee/subordinates", Subordinates);
  router.Get("/employee/team", Team);
  router.Post("/employee/subordinates/{id}/device-lock/reset", ResetDeviceLock);
}

}  // namespace backend
