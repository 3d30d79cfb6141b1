// The signed-in employee's own shell data: badge counts, work status, the
// work score and the performance page.
#include "backend/auth/accounts.h"
#include "backend/core/service.h"
#include "backend/leads/leads.h"
#include "backend/me/score.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"
#include "backend/workbench/workbench.h"

namespace backend {

namespace {

// The messages badge counts unread notifications and the announcements not
// yet read on this device; the workbench badge, what GET /me/todos counts.
Json Badges(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  NoteReturningLeads(*conn, caller.employee.id, req.now);
  const int64_t unread = UnreadNotifications(*conn, caller.employee.id);
  const int64_t unseen = UnseenAnnouncements(*conn, caller.employee.id, req.device_id, req.now);
  // Every to-do of the workbench, listed or not, and a manager's approvals.
  const int64_t workbench = WorkbenchBadge(LoadTodos(*conn, caller.employee, req.now));
  return Json{{"messageBadge", unread + unseen},
              {"unreadNotifications", unread},
              {"workbenchBadge", workbench},
              {"pendingAcceptCount", PendingAcceptCount(*conn, caller.employee.id, req.now)}};
}

Json WorkStatus(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string status = field::Text(req.body, "workStatus", 32);
  if (status != "accepting" && status != "resting") throw ApiError(400, "接单状态不正确");
  auto conn = req.service.Db().Acquire();
  conn->Prepare("UPDATE employees SET work_status = ? WHERE id = ?")
      .With(status, caller.employee.id)
      .Run();
  return Json{{"workStatus", status}};
}

Json TaskProgress(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return TaskProgressJson(*conn, caller.employee.id, req.now);
}

// ---- Performance ----

// Deals shown among the recent ones.
constexpr int64_t kRecentDeals = 20;

// The employee's deals approved in [from, to) (manual deals too), what they
// earned as approved, and the follow-ups written meanwhile as the work score
// counts them.
Json PerformancePeriodJson(Connection& conn, int64_t employee_id, const WorkPeriod& period) {
  Json out{{"dealCount", 0}, {"serviceFee", 0.0}, {"spread", 0.0}, {"followUpCount", 0}};
  auto d = conn.Prepare(
      "SELECT COUNT(*), COALESCE(SUM(service_fee), 0), COALESCE(SUM(spread), 0) "
      "FROM order_reviews WHERE submitter_id = ? AND state = 'approved' "
      "AND decided_at >= ? AND decided_at < ? AND review_type = 'deal'");
  d.With(employee_id, period.from, period.to);
  if (d.Next()) {
    out["dealCount"] = d.Int(0);
    out["serviceFee"] = d.Real(1);
    out["spread"] = d.Real(2);
  }
  auto f = conn.Prepare(
      "SELECT COUNT(*) FROM order_follow_ups WHERE employee_id = ? "
      "AND created_at >= ? AND created_at < ? AND follow_type IN ('note', 'contact')");
  f.With(employee_id, period.from, period.to);
  if (f.Next()) out["followUpCount"] = f.Int(0);
  return out;
}

// Orders as the orders list counts them in its tabs: a reported manual deal
// is no order to work, and a pending order stays in its tab until it reads
// as reassigned.
int64_t CountInTab(Connection& conn, int64_t employee_id, std::string_view status, int64_t now) {
  auto q = conn.Prepare(
      "SELECT COUNT(*) FROM orders WHERE employee_id = ? AND status = ? AND manual_deal = 0 "
      "AND (accept_deadline IS NULL OR status <> ? OR accept_deadline + ? > ?)");
  q.With(employee_id, status, order_status::kPendingAccept, kReassignAfter, now);
  return q.Next() ? q.Int(0) : 0;
}

// The latest approved deals on orders (a manual deal has no order to open).
Json RecentDealsJson(Connection& conn, int64_t employee_id) {
  auto q = conn.Prepare(
      "SELECT o.id, o.order_no, COALESCE(r.service_fee, 0), COALESCE(r.spread, 0), "
      "o.shipper_name, r.decided_at FROM order_reviews r JOIN orders o ON o.id = r.order_id "
      "WHERE r.submitter_id = ? AND r.state = 'approved' AND r.review_type = 'deal' "
      "AND o.manual_deal = 0 ORDER BY r.decided_at DESC, r.id DESC LIMIT ?");
  q.With(employee_id, kRecentDeals);
  Json items = Json::array();
  while (q.Next()) {
    items.push_back(Json{{"orderId", q.Int(0)},
                         {"orderNo", q.Text(1)},
                         {"serviceFee", q.Real(2)},
                         {"spread", q.Real(3)},
                         {"shipperName", q.Text(4)},
                         {"reviewedAt", BackendTime(q.Int(5))}});
  }
  return items;
}

Json Performance(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t me = caller.employee.id;
  const auto periods = WorkPeriods(req.now);  // today, week, month, year in UTC+8
  auto conn = req.service.Db().Acquire();
  return Json{{"today", PerformancePeriodJson(*conn, me, periods[0])},
              {"month", PerformancePeriodJson(*conn, me, periods[2])},
              {"pendingAccept", CountInTab(*conn, me, order_status::kPendingAccept, req.now)},
              {"following", CountInTab(*conn, me, order_status::kFollowing, req.now)},
              {"recentDeals", RecentDealsJson(*conn, me)}};
}

}  // namespace

void RegisterMeRoutes(Router& router) {
  router.Get("/me/badges", Badges);
  router.Post("/me/work-status", WorkStatus);
  router.Get("/me/task-progress", TaskProgress);
  router.Get("/me/performance", Performance);
}

}  // namespace backend
