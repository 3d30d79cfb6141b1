// The message center: the employee's notifications, the company's
// announcements and system messages with their read and hidden marks per
// device, the call log (a manager's also their team's) with redial, and the
// work phone that calls are told apart by.
//
// Reads and deletes reach only the employee's own notifications; marking
// read, hiding and cancelling twice answer as the first time did.
#include <algorithm>

#include "backend/auth/accounts.h"
#include "backend/core/service.h"
#include "backend/leads/leads.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// Each list has a default length, and those that accept a `limit` also have a ceiling, so one
// request cannot ask for a whole table.
constexpr int64_t kNotificationsLimit = 80;
constexpr int64_t kNotificationsMax = 200;
constexpr int64_t kNoticesLimit = 200;
constexpr int64_t kCallLogsLimit = 200;
constexpr int64_t kCallLogsMax = 500;

// The `limit` query as a number in [1, max]; `fallback` when absent or not
// a number.
int64_t LimitOf(const ApiRequest& req, int64_t fallback, int64_t max) {
  auto it = req.query.find("limit");
  // Digits only, so "-5" and "1 0" give the fallback. At most six of them, so std::stoll below
  // cannot overflow.
  if (it == req.query.end() || it->second.empty() || it->second.size() > 6 ||
      DigitsOf(it->second) != it->second) {
    return fallback;
  }
  // A number out of range is pulled in, not refused: with a maximum of 200, "500" gives 200 and
  // "0" gives 1.
  return std::clamp<int64_t>(std::stoll(it->second), 1, max);
}

// ---- Notifications ----

ApiError NotificationMissing() { return ApiError(404, "通知不存在"); }

// An id that cannot be read gets the same 404 as one that does not exist.
int64_t NotificationId(const ApiRequest& req) {
  auto id = IdParam(req);
  if (!id) throw NotificationMissing();
  return *id;
}

Json ListNotifications(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t limit = LimitOf(req, kNotificationsLimit, kNotificationsMax);
  auto conn = req.service.Db().Acquire();
  // Runs before the select, so that any notification it adds is already in this list and in the
  // unread count.
  NoteReturningLeads(*conn, caller.employee.id, req.now);
  // The id breaks ties between rows of the same second and keeps the order stable between
  // requests.
  auto q = conn->Prepare(
      "SELECT id, title, body, category, ref_type, related_id, is_read, created_at, kind "
      "FROM messages WHERE employee_id = ? ORDER BY created_at DESC, id DESC LIMIT ?");
  q.With(caller.employee.id, limit);
  Json items = Json::array();
  while (q.Next()) {
    const std::string category = q.Text(3);
    items.push_back(Json{{"id", q.Int(0)},
                         {"title", q.Text(1)},
                         {"body", q.Text(2)},
                         {"category", category},
                         {"categoryLabel", CategoryLabel(category)},
                         {"refType", q.Text(4)},
                         {"refId", q.OptionalInt(5).value_or(0)},
                         {"isRead", q.Int(6) != 0},
                         {"createdAt", BackendTime(q.Int(7))},
                         {"kind", q.Text(8)}});
  }
  // Counts all the employee's unread rows, not just those within the limit, so it can exceed the
  // number of items.
  return Json{{"items", std::move(items)},
              {"unread", UnreadNotifications(*conn, caller.employee.id)}};
}

Json ReadNotification(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t id = NotificationId(req);
  auto conn = req.service.Db().Acquire();
  // Someone else's id matches no row and looks the same as a missing one. SQLite counts a matched
  // row as changed even if it was read before, so a repeat still succeeds.
  conn->Prepare("UPDATE messages SET is_read = 1 WHERE id = ? AND employee_id = ?")
      .With(id, caller.employee.id)
      .Run();
  if (conn->Changes() == 0) throw NotificationMissing();
  return Json::object();
}

Json DeleteNotification(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t id = NotificationId(req);
  auto conn = req.service.Db().Acquire();
  conn->Prepare("DELETE FROM messages WHERE id = ? AND employee_id = ?")
      .With(id, caller.employee.id)
      .Run();
  // A second delete of the same id finds nothing and answers 404, unlike marking read.
  if (conn->Changes() == 0) throw NotificationMissing();
  return Json::object();
}

Json ReadAll(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  // The test on is_read keeps the reported number to rows that were really unread; a repeat
  // answers 0.
  conn->Prepare("UPDATE messages SET is_read = 1 WHERE employee_id = ? AND is_read = 0")
      .With(caller.employee.id)
      .Run();
  return Json{{"updated", conn->Changes()}};
}

Json Clear(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  // Removes read and unread rows alike.
  conn->Prepare("DELETE FROM messages WHERE employee_id = ?").With(caller.employee.id).Run();
  return Json{{"deleted", conn->Changes()}};
}

// ---- Notices ----

// The notices the employee sees on this device, newest first: published,
// not withdrawn, to everyone or to them, not hidden here.
Json ListNotices(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  // Both kinds of notice are listed. Marks count if they carry this device's id or an empty one,
  // which stands for every device. A seen notice stays in the list with its flag set, while a
  // hidden one disappears.
  auto q = conn->Prepare(
      "SELECT n.id, n.kind, n.title, n.body, n.published_at, n.author_name, EXISTS (SELECT 1 "
      "FROM notice_marks m WHERE m.notice_id = n.id AND m.employee_id = ?1 AND m.device_id IN "
      "(?2, '') AND m.seen_at IS NOT NULL) FROM notices n WHERE n.published_at <= ?3 AND "
      "n.withdrawn_at IS NULL AND (n.employee_id IS NULL OR n.employee_id = ?1) AND NOT EXISTS "
      "(SELECT 1 FROM notice_marks m WHERE m.notice_id = n.id AND m.employee_id = ?1 AND "
      "m.device_id IN (?2, '') AND m.hidden_at IS NOT NULL) "
      "ORDER BY n.published_at DESC, n.id DESC LIMIT ?4");
  q.With(caller.employee.id, req.device_id, req.now, kNoticesLimit);
  Json items = Json::array();
  while (q.Next()) {
    items.push_back(Json{{"id", q.Int(0)},
                         {"kind", q.Text(1)},
                         {"title", q.Text(2)},
                         {"body", q.Text(3)},
                         {"publishedAt", BackendTime(q.Int(4))},
                         {"authorName", q.Text(5)},
                         {"seen", q.Int(6) != 0}});
  }
  return Json{{"items", std::move(items)}};
}

// Marks a notice read (`seen_at`) or hidden (`hidden_at`) on the caller's
// device. A withdrawn notice, or one marked already, answers ok unchanged.
Json MarkNotice(ApiRequest& req, std::string_view column) {
  Caller caller = RequireCaller(req);
  // A mark belongs to one device, so this route insists on a device id, where the list above
  // merely uses what the request carries.
  const std::string device = RequireDeviceId(req);
  const int64_t id = field::Integer(req.body, "id", 1, INT64_MAX);
  auto conn = req.service.Db().Acquire();
  bool withdrawn = false;
  {
    // A notice that is not yet published, or is addressed to another employee, is reported as
    // missing.
    auto q = conn->Prepare(
        "SELECT withdrawn_at IS NOT NULL FROM notices WHERE id = ? AND published_at <= ? AND "
        "(employee_id IS NULL OR employee_id = ?)");
    q.With(id, req.now, caller.employee.id);
    if (!q.Next()) throw ApiError(404, "公告不存在");
    withdrawn = q.Int(0) != 0;
  }
  // A notice may be withdrawn while it is still on someone's screen; the tap then succeeds without
  // writing a mark.
  if (withdrawn) return Json::object();
  // The column name comes from the two callers below, never from the request.
  const std::string col(column);
  // One row per notice, employee and device holds both times. COALESCE keeps the first: read at
  // 100 and again at 200, seen_at stays 100. Hiding it later fills hidden_at in the same row and
  // leaves seen_at alone.
  conn->Prepare("INSERT INTO notice_marks (notice_id, employee_id, device_id, " + col +
                ") VALUES (?1, ?2, ?3, ?4) ON CONFLICT (notice_id, employee_id, device_id) DO "
                "UPDATE SET " +
                col + " = COALESCE(" + col + ", ?4)")
      .With(id, caller.employee.id, device, req.now)
      .Run();
  return Json::object();
}

Json ReadNotice(ApiRequest& req) { return MarkNotice(req, "seen_at"); }
Json HideNotice(ApiRequest& req) { return MarkNotice(req, "hidden_at"); }

// ---- Call logs ----

// The call logs the caller reaches: their own, a manager's also their
// direct subordinates'.
constexpr std::string_view kCallSelect =
    "SELECT c.id, c.party, c.phone, c.display_name, e.display_name, c.created_at, c.order_no, "
    "COALESCE(o.origin, ''), COALESCE(o.dest, ''), COALESCE(c.order_id, 0), "
    "o.id IS NOT NULL AND o.employee_id IS NOT NULL AND (o.employee_id = ?1 OR "
    "(?2 AND oe.manager_id = ?1)), c.employee_id, c.order_id, c.contact_id "
    "FROM call_reveals c JOIN employees e ON e.id = c.employee_id "
    "LEFT JOIN orders o ON o.id = c.order_id LEFT JOIN employees oe ON oe.id = o.employee_id "
    "WHERE c.purpose = 'dial' AND (c.employee_id = ?1 OR (?3 AND e.manager_id = ?1)) ";

// Reads columns by their position in kCallSelect, whose last columns serve Redial only. The full
// number never leaves here: the client gets a masked one and has to ask Redial for the real one.
Json CallLogJson(const Query& q) {
  const std::string phone = q.Text(2);
  return Json{{"id", q.Int(0)},
              {"party", q.Text(1)},
              {"phoneMasked", MaskPhone(DigitsOf(phone))},
              {"displayName", q.Text(3)},
              {"employeeName", q.Text(4)},
              {"createdAt", BackendTime(q.Int(5))},
              {"orderNo", q.Text(6)},
              {"origin", q.Text(7)},
              {"dest", q.Text(8)},
              {"orderId", q.Int(9)},
              {"canRedial", DigitsOf(phone).size() >= 7},
              {"canOpen", q.Int(10) != 0}};
}

Json ListCallLogs(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto scope = req.query.find("scope");
  const std::string scope_text = scope == req.query.end() ? "" : scope->second;
  // An unknown scope is refused, whereas "team" from someone who is not a manager quietly becomes
  // their own calls.
  if (!scope_text.empty() && scope_text != "mine" && scope_text != "team") {
    throw ApiError(400, "通话范围不正确");
  }
  const bool manager = caller.employee.is_manager;
  const bool team = manager && scope_text == "team";  // anyone else's team is their own
  const int64_t limit = LimitOf(req, kCallLogsLimit, kCallLogsMax);
  auto conn = req.service.Db().Acquire();
  auto q =
      conn->Prepare(std::string(kCallSelect) + "ORDER BY c.created_at DESC, c.id DESC LIMIT ?4");
  // The second value decides which orders can be opened, the third whose calls are listed. A
  // manager viewing only their own calls can therefore still open a subordinate's order. The team
  // scope includes the manager's own calls.
  q.With(caller.employee.id, manager, team, limit);
  Json items = Json::array();
  while (q.Next()) items.push_back(CallLogJson(q));
  return Json{{"items", std::move(items)}};
}

// The number of one of the caller's (or their team's) logged calls, to call
// again; the new call is logged as the caller's.
Json Redial(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto missing = [] { return ApiError(404, "通话记录不存在"); };
  auto id = IdParam(req);
  if (!id) throw missing();
  const bool manager = caller.employee.is_manager;
  auto conn = req.service.Db().Acquire();
  // The new entry takes its employee, device and time from this request, not from the old call.
  NewCall call{.employee_id = caller.employee.id, .device_id = req.device_id, .at = req.now};
  // NewCall keeps party as a view, so the text has to live out here until LogCall has run.
  std::string party;
  {
    auto q = conn->Prepare(std::string(kCallSelect) + "AND c.id = ?4");
    // The manager flag is passed for both conditions: there is no scope here, so a manager reaches
    // any call of their team.
    q.With(caller.employee.id, manager, manager, *id);
    if (!q.Next()) throw missing();
    party = q.Text(1);
    call.phone = DigitsOf(q.Text(2));
    call.display_name = q.Text(3);
    call.order_no = q.Text(6);
    // Taken from the raw columns, not the one that turns NULL into 0, so a call without an order
    // does not get logged against order 0.
    call.order_id = q.OptionalInt(12);
    call.contact_id = q.OptionalInt(13);
  }
  // Checked before logging, so a refused redial leaves no entry; a service line such as 95105 ends
  // here.
  if (call.phone.size() < 7) throw ApiError(409, "没有可回拨的号码");
  call.party = party;
  LogCall(*conn, call);
  return Json{{"phone", call.phone}};
}

// ---- Work phone ----

Json WorkPhone(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  auto q = conn->Prepare("SELECT work_phone FROM employees WHERE id = ?");
  q.With(caller.employee.id);
  return Json{{"phone", q.Next() ? q.Text(0) : ""}};
}

// Empty clears it; otherwise a mobile number of 11 digits.
Json SaveWorkPhone(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  // A missing field and one of blanks both become empty, and so clear the number.
  const std::string phone = TrimText(field::OptionalText(req.body, "phone", 64).value_or(""));
  // The value is compared after trimming, so spaces around it are accepted but any inside, or a
  // +86 prefix, are refused.
  if (!phone.empty() && (phone.size() != 11 || phone[0] != '1' || DigitsOf(phone) != phone)) {
    throw ApiError(400, "工作手机要填1开头的11位手机号");
  }
  auto conn = req.service.Db().Acquire();
  conn->Prepare("UPDATE employees SET work_phone = ? WHERE id = ?")
      .With(phone, caller.employee.id)
      .Run();
  return Json{{"phone", phone}};
}

}  // namespace

// The fixed paths and those with an {id} differ in their number of segments, so "read-all" cannot
// be taken for an id. Notices carry their id in the body instead.
void RegisterMessageRoutes(Router& router) {
  router.Get("/notifications", ListNotifications);
  router.Post("/notifications/read-all", ReadAll);
  router.Post("/notifications/clear", Clear);
  router.Post("/notifications/{id}/read", ReadNotification);
  router.Post("/notifications/{id}/delete", DeleteNotification);
  router.Get("/notices", ListNotices);
  router.Post("/notices/read", ReadNotice);
  router.Post("/notices/hide", HideNotice);
  router.Get("/calls/logs", ListCallLogs);
  router.Post("/calls/logs/{id}/redial", Redial);
  router.Get("/calls/work-phone", WorkPhone);
  router.Post("/calls/work-phone", SaveWorkPhone);
}

}  // namespace backend
