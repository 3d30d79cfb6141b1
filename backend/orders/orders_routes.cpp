// Orders: the employee's lists, one order with its follow-ups, the orders
// employees type in themselves, every action on an order, the managers'
// reviews of deals and corrections, and the claim feed that hands out loads
// from the pool.
//
// Each change of state is one conditional update (or one transaction that
// starts with it): it only writes when the order still has the status and
// stage it was read with, so the loser of a race gets 409 and nothing else
// is written.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>

#include "backend/auth/accounts.h"
#include "backend/core/service.h"
#include "backend/drivers/drivers.h"
#include "backend/leads/leads.h"
#include "backend/lookup/lookup.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"
#include "backend/orders/orders_self.h"

namespace backend {

namespace {

constexpr size_t kAnyLength = 256 * 1024;  // the body limit bounds these
// These limits count characters, not bytes, through CharCount. The refusal texts further down
// quote the numbers for the note, the wechat id, the follow-up and the reject reason, so a changed
// limit needs its text changed as well.
constexpr size_t kNoteMaxChars = 500;
constexpr size_t kWechatMaxChars = 32;
constexpr size_t kFollowUpMaxChars = 1000;
constexpr size_t kRejectReasonMaxChars = 200;
constexpr size_t kSearchMaxChars = 64;

// A text field, trimmed, refused with `too_long` beyond max_chars.
std::string LimitedText(const Json& body, std::string_view name, size_t max_chars,
                        std::string_view too_long) {
  // A missing field reads as empty text, so callers that need a value test for empty themselves.
  // The length is measured after trimming and with kAnyLength as the reader's own bound, so
  // surrounding blanks don't count and the refusal carries the caller's wording.
  std::string text = TrimText(field::OptionalText(body, name, kAnyLength).value_or(""));
  if (CharCount(text) > max_chars) throw ApiError(400, std::string(too_long));
  return text;
}

// The order for an action: only its owner acts.
// A reported deal (录业绩) is stored as an order row only to carry its review;
// it never went through the order flow, so no order action applies to it.
bool IsManualDeal(Connection& conn, int64_t id) {
  // Order has no member for this column, hence the separate query. An id without a row answers
  // false.
  auto q = conn.Prepare("SELECT manual_deal FROM orders WHERE id = ?");
  q.With(id);
  return q.Next() && q.Int(0) != 0;
}

// Three refusals in order: 404 from ReadableOrder for an order the caller may not even see, 403
// for a manager acting on a subordinate's order, and 404 for the caller's own reported deal. The
// actions below start here, before Decide looks at the state.
Order OwnedOrder(Connection& conn, const Caller& caller, int64_t id) {
  OrderAccess access = ReadableOrder(conn, caller.employee, id);
  if (!access.owner) throw ApiError(403, std::string(order_msg::kNotOwner));
  if (IsManualDeal(conn, id)) throw ApiError(404, std::string(order_msg::kNotFound));
  return std::move(access.order);
}

// Reads the change count of the last statement, so it must directly follow the guarded write.
// Another write in between would replace the count and hide a lost race.
void ExpectWritten(Connection& conn) {
  if (conn.Changes() == 0) throw ApiError(409, std::string(order_msg::kChanged));
}

// The order as the client reads it, with the latest lead feedback recorded
// on it.
Json OrderWithFeedback(Connection& conn, const Order& o, int64_t now, bool owner) {
  Json j = OrderJson(o, now, owner);
  j["leadFeedback"] = OrderLeadFeedbackJson(conn, o.id);
  return j;
}

// The order as its detail shows it: with the shipper's history as the
// reader sees it (their own deals are theirs).
Json OrderForDetail(Connection& conn, const Order& o, int64_t now, bool owner, int64_t reader_id) {
  Json j = OrderWithFeedback(conn, o, now, owner);
  // OrderJson has already put an imported history in place, and computing one here would overwrite
  // it. The reader's id is passed rather than the owner's, so a manager opening a subordinate's
  // order sees which deals are the manager's own.
  if (!HasImportedField(o, "shipperHistory")) {
    j["shipperHistory"] = ShipperHistoryJson(conn, o, reader_id);
  }
  return j;
}

// Reads the order again after the write, so the answer shows the stored row and not the copy the
// action was decided on. The owner flag is fixed to true because the callers have passed
// OwnedOrder first; don't use it for a manager's reading.
Json OrderAnswer(Connection& conn, int64_t id, int64_t now) {
  auto order = LoadOrder(conn, id);
  if (!order) throw ApiError(404, std::string(order_msg::kNotFound));
  return Json{{"order", OrderWithFeedback(conn, *order, now, true)}};
}

// Writes without a condition on the order, so it belongs inside a transaction whose guarded update
// has already succeeded, as in Contacted. FollowUp carries its guard in its own INSERT instead.
void AddFollowUp(Connection& conn, int64_t order_id, int64_t employee_id, std::string_view content,
                 std::string_view type, int64_t now) {
  conn.Prepare(
          "INSERT INTO order_follow_ups (order_id, employee_id, content, follow_type, created_at) "
          "VALUES (?, ?, ?, ?, ?)")
      .With(order_id, employee_id, content, type, now)
      .Run();
}

// "LC2605010001 · 寿光 → 北京 · 黄瓜": what the order has of these.
std::string OrderLine(const Order& o) {
  // An order without a number is named by its row id, for example "订单#42", so the text of a
  // notification still points to one order. An empty route or cargo drops out together with its
  // separator.
  std::string out = o.order_no.empty() ? "订单#" + std::to_string(o.id) : o.order_no;
  const std::string route = RouteText(o.origin, o.dest);
  if (!route.empty()) out += " · " + route;
  if (!o.cargo_name.empty()) out += " · " + o.cargo_name;
  return out;
}

// Tells the submitter's manager that a review waits (a submitter without a
// manager is decided outside the client).
void NotifyReviewer(Connection& conn, const Employee& submitter, const Order& o,
                    std::string_view type, int64_t now) {
  // Runs inside the submitter's transaction, so the notice appears together with the review or not
  // at all. Any type other than "deal" is worded as a correction.
  if (!submitter.manager_id) return;
  const bool deal = type == "deal";
  AddNotification(conn, {.employee_id = *submitter.manager_id,
                         .kind = notification_kind::kTodo,
                         .category = notification_category::kReviewPending,
                         .title = deal ? "成交待审批" : "纠错待审批",
                         .body = submitter.display_name + "提交了" + (deal ? "成交" : "纠错") +
                                 "：" + OrderLine(o),
                         .ref_type = ref_type::kOrderReview,
                         .ref_id = o.id,
                         .at = now});
}

// ---- Lists and detail ----

OrderFilter ReadFilter(const ApiRequest& req) {
  // A parameter that is absent and one that is blank both come out as empty text, which means no
  // filter.
  auto get = [&req](const char* key) {
    auto it = req.query.find(key);
    return it == req.query.end() ? std::string() : TrimText(it->second);
  };
  OrderFilter f;
  f.phone_digits = DigitsOf(get("phone"));
  f.query = get("q");
  f.dest = get("dest");
  if (CharCount(f.query) > kSearchMaxChars || CharCount(f.dest) > kSearchMaxChars ||
      f.phone_digits.size() > 32) {
    throw ApiError(400, "搜索内容太长");
  }
  // Both bounds go through the same parsing by pointer to their field. An empty bound stays unset,
  // leaving that side open; a date that doesn't exist is refused and not ignored, since ignoring
  // it would silently widen the list.
  for (auto [key, day] : {std::pair{"from", &f.from_day}, std::pair{"to", &f.to_day}}) {
    std::string text = get(key);
    if (text.empty()) continue;
    *day = ParseDay(text);
    if (!*day) throw ApiError(400, "日期不正确，应为 年-月-日");
  }
  // Reversed bounds are accepted: from 2026-05-10 to 2026-05-01 searches 1 to 10 May. With one
  // bound missing there is nothing to swap.
  if (f.from_day && f.to_day && *f.from_day > *f.to_day) std::swap(f.from_day, f.to_day);
  std::string entry = get("entry");
  if (!entry.empty() && entry != "self") throw ApiError(400, "来源筛选不正确");
  f.self_entered_only = entry == "self";
  return f;
}

Json ListOrders(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto tab_it = req.query.find("tab");
  auto tab = ParseTab(tab_it == req.query.end() ? "" : tab_it->second);
  if (!tab) throw ApiError(400, "订单分类不正确");
  OrderFilter filter = ReadFilter(req);
  auto conn = req.service.Db().Acquire();
  std::set<int64_t> reported_deals;
  {
    // Reported deals share the orders table but are no part of the order flow. Their ids are
    // collected in one query up front, because the loaded orders don't say which they are, and
    // asking IsManualDeal for each would cost a query per row.
    auto q = conn->Prepare("SELECT id FROM orders WHERE employee_id = ? AND manual_deal = 1");
    q.With(caller.employee.id);
    while (q.Next()) reported_deals.insert(q.Int(0));
  }
  std::vector<Order> orders;
  // Tab and filter are applied here and not in SQL, because the tab depends on the request's
  // clock: a pending order changes its reading when its deadline passes, without any write to its
  // row.
  for (auto& o : LoadEmployeeOrders(*conn, caller.employee.id)) {
    if (reported_deals.count(o.id) == 0 && InTab(o, *tab, req.now) && Matches(o, filter))
      orders.push_back(std::move(o));
  }
  SortForList(orders, req.now);
  // The cut must come after the sort. That way the rows dropped are the last in deadline order;
  // cutting first could lose an order that is due next.
  if (orders.size() > kListLimit) orders.resize(kListLimit);
  // Feedback for the whole list is fetched at once and looked up by order id, where
  // OrderWithFeedback would run a query per order. An order without an entry keeps what OrderJson
  // gave it.
  auto feedbacks = OrderLeadFeedbacks(*conn, caller.employee.id);
  Json items = Json::array();
  for (const auto& o : orders) {
    Json j = OrderJson(o, req.now, true);
    if (auto it = feedbacks.find(o.id); it != feedbacks.end()) j["leadFeedback"] = it->second;
    items.push_back(std::move(j));
  }
  return Json{{"items", std::move(items)}};
}

Json OrderDetail(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  OrderAccess access = ReadableOrder(*conn, caller.employee, OrderIdParam(req));
  Json follow_ups = Json::array();
  // The outer join keeps follow-ups that have no employee, such as the entry for a review decided
  // outside the client; their name reads as empty. The id breaks ties between entries of the same
  // second, newest first.
  auto q = conn->Prepare(
      "SELECT f.id, f.content, f.follow_type, f.created_at, COALESCE(e.display_name, '') "
      "FROM order_follow_ups f LEFT JOIN employees e ON e.id = f.employee_id "
      "WHERE f.order_id = ? ORDER BY f.created_at DESC, f.id DESC");
  q.With(access.order.id);
  while (q.Next()) {
    follow_ups.push_back(Json{{"id", q.Int(0)},
                              {"content", q.Text(1)},
                              {"followType", q.Text(2)},
                              {"createdAt", BackendTime(q.Int(3))},
                              {"employeeName", q.Text(4)}});
  }
  // A manager may open a subordinate's order here, so the real owner flag is passed on, and
  // OrderJson masks and withholds offers accordingly.
  return Json{
      {"order", OrderForDetail(*conn, access.order, req.now, access.owner, caller.employee.id)},
      {"followUps", std::move(follow_ups)}};
}

// ---- Self-entered orders ----

// What earlier orders with the number know of its shipper: the name the
// latest one gives, and whether they have dealt with us before.
struct KnownShipper {
  std::string name;
  bool is_enterprise = false;
  std::string enterprise_name;
  bool is_returning = false;
};

KnownShipper FindShipper(Connection& conn, const std::string& phone) {
  KnownShipper s;
  {
    // Looks at orders of all employees, not just the caller's. Rows without a shipper name are
    // skipped, so a newer nameless order doesn't hide an older one that has a name.
    auto q = conn.Prepare(
        "SELECT shipper_name, is_enterprise, enterprise_name FROM orders "
        "WHERE contact_phone = ? AND shipper_name <> '' ORDER BY created_at DESC, id DESC LIMIT 1");
    q.With(phone);
    if (q.Next()) s = {q.Text(0), q.Int(1) != 0, q.Text(2), false};
  }
  // The mark is inherited: one completed order makes the number returning, and so does any earlier
  // row already marked. The query must run before the new order is inserted, so that it looks at
  // earlier rows alone.
  auto q = conn.Prepare(
      "SELECT EXISTS (SELECT 1 FROM orders WHERE contact_phone = ? AND "
      "(status = ? OR is_returning = 1))");
  q.With(phone, order_status::kCompleted);
  s.is_returning = q.Next() && q.Int(0) != 0;
  return s;
}

// "ZL2605010042": the UTC+8 day of entry and the row's id, so numbers given
// out at the same moment can never meet.
std::string SelfOrderNo(int64_t now, int64_t id) {
  // BackendTime gives "2026-05-01 ...", from which positions 2, 5 and 8 yield 26, 05 and 01. The
  // id is padded to at least four digits: 42 gives "ZL2605010042", while 12345 is written in full
  // as "ZL26050112345". The id is what makes the number unique.
  const std::string day = BackendTime(now);
  char buf[64];
  std::snprintf(buf, sizeof buf, "ZL%s%s%s%04lld", day.substr(2, 2).c_str(),
                day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), static_cast<long long>(id));
  return buf;
}

// A typed-in order skips the pool and the accept step and starts out as followed at lp_inquiry.
// The repeat check, the shipper lookup, the insert and the numbering share one transaction.
Json CreateSelfOrder(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  SelfOrderInput in = ReadSelfOrder(req.body);
  auto conn = req.service.Db().Acquire();
  // One writer at a time: a second press arriving together with the first
  // finds the first one's order.
  Transaction tx(*conn);
  {
    // A repeat is the same employee, number, origin and destination within the window. Cargo,
    // weight or price don't make it a different order. The comparison is strict, so an order
    // exactly kSelfOrderRepeatSeconds old no longer blocks.
    auto q = conn->Prepare(
        "SELECT 1 FROM orders WHERE employee_id = ? AND self_entered = 1 AND created_at > ? AND "
        "contact_phone = ? AND origin = ? AND dest = ? LIMIT 1");
    q.With(caller.employee.id, req.now - kSelfOrderRepeatSeconds, in.contact_phone, in.origin,
           in.dest);
    if (q.Next()) throw ApiError(409, std::string(self_order_msg::kRepeated));
  }
  KnownShipper shipper = FindShipper(*conn, in.contact_phone);
  Order o;
  o.employee_id = caller.employee.id;
  o.status = order_status::kFollowing;
  o.logistics = stage::kInquiry;
  o.self_entered = true;
  // A number without a known shipper name falls back to the contact just typed in, and later
  // orders with this number will then find that name through FindShipper.
  o.shipper_name = shipper.name.empty() ? in.contact_name : shipper.name;
  o.is_enterprise = shipper.is_enterprise;
  o.enterprise_name = shipper.enterprise_name;
  o.is_returning = shipper.is_returning;
  o.contact_name = in.contact_name;
  o.contact_phone = in.contact_phone;
  o.origin = in.origin;
  o.dest = in.dest;
  o.cargo_name = in.cargo_name;
  o.weight_tons = in.weight_tons;
  o.vehicle_type = in.vehicle_type;
  o.vehicle_length = in.vehicle_length;
  o.loading_time = in.loading_time;
  o.freight_amount = in.freight_amount;
  o.remark = in.remark;
  o.distance_km = CityDistanceKm(in.origin, in.dest);
  o.created_at = req.now;
  // Entering counts as accepting, so all clocks start at the same moment and accept_deadline stays
  // unset. stage_started_at starts the time allowed for assigning a driver.
  o.accepted_at = req.now;
  o.stage_started_at = req.now;
  o.status_updated_at = req.now;
  const int64_t id = InsertOrder(*conn, o);
  // The number contains the row's id, which exists only after the insert. Doing both before the
  // commit means no other connection can read the order without its number.
  conn->Prepare("UPDATE orders SET order_no = ? WHERE id = ?")
      .With(SelfOrderNo(req.now, id), id)
      .Run();
  tx.Commit();
  auto created = LoadOrder(*conn, id);
  if (!created) throw ApiError(404, std::string(order_msg::kNotFound));
  return Json{{"order", OrderForDetail(*conn, *created, req.now, true, caller.employee.id)}};
}

// ---- Actions ----

Json Accept(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  // Decide judges the order as of now, while the update below compares with the stored status and
  // stage. o.status has to stay the raw value from the row: an effective status, such as the
  // reassigned one, is derived on reading and would not match.
  Transition t = Decide(OrderAction::kAccept, o, req.now);
  // The deadline is tested once more in the write, in case it changed after the order was read. A
  // deadline equal to now counts as passed, and an order without one can be accepted at any time.
  // accepted_at and stage_started_at both start here, which begins the first stage.
  conn->Prepare(
          "UPDATE orders SET status = ?, logistics = ?, accepted_at = ?, stage_started_at = ?, "
          "status_updated_at = ? WHERE id = ? AND status = ? AND logistics = ? AND "
          "(accept_deadline IS NULL OR accept_deadline > ?)")
      .With(t.status, t.stage, req.now, req.now, req.now, o.id, o.status, o.logistics, req.now)
      .Run();
  ExpectWritten(*conn);
  return OrderAnswer(*conn, o.id, req.now);
}

Json Advance(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  // NextStage gives no stage at lp_inquiry, because a driver is assigned there instead, nor at
  // lp_delivered, where the deal follows. Only the stage moves; the status stays as it was.
  Transition t = Decide(OrderAction::kAdvance, o, req.now);
  // Matching the old stage makes a double press harmless: both requests may read lp_loading, but
  // the first moves the row to lp_in_transit and the second then finds no row, instead of skipping
  // a stage. Restarting stage_started_at gives the new stage its full time.
  conn->Prepare(
          "UPDATE orders SET logistics = ?, stage_started_at = ?, status_updated_at = ? "
          "WHERE id = ? AND status = ? AND logistics = ?")
      .With(t.stage, req.now, req.now, o.id, o.status, o.logistics)
      .Run();
  ExpectWritten(*conn);
  return OrderAnswer(*conn, o.id, req.now);
}

// Sends the order to the manager's review together with the payment receipt. The order's row and a
// new review row change in one transaction, with the order first, so a second press fails on the
// order before it can add a second review.
Json SubmitDeal(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string receipt = TrimText(field::Text(req.body, "receiptUrl", 300));
  std::string file_name = LimitedText(req.body, "receiptFileName", 100, "凭证文件名太长");
  auto conn = req.service.Db().Acquire();
  {
    // The receipt must be a picture this employee uploaded for a deal.
    auto q = conn->Prepare(
        "SELECT 1 FROM uploads WHERE key = ? AND employee_id = ? AND purpose = 'deal_receipt' "
        "AND stored_at IS NOT NULL");
    q.With(receipt, caller.employee.id);
    if (!q.Next()) throw ApiError(400, "请先上传收款凭证");
  }
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  Transition t = Decide(OrderAction::kSubmitDeal, o, req.now);
  Transaction tx(*conn);
  // The earlier reject reason is cleared with the new submission, since it speaks of the previous
  // receipt. The receipt is kept on the order and also on the review, so each review row keeps the
  // one it was submitted with even if a later submission replaces the order's.
  conn->Prepare(
          "UPDATE orders SET status = ?, receipt_key = ?, receipt_file_name = ?, "
          "deal_reject_reason = '', status_updated_at = ? "
          "WHERE id = ? AND status = ? AND logistics = ?")
      .With(t.status, receipt, file_name, req.now, o.id, o.status, o.logistics)
      .Run();
  ExpectWritten(*conn);
  conn->Prepare(
          "INSERT INTO order_reviews (order_id, review_type, submitter_id, receipt_key, "
          "receipt_file_name, created_at) VALUES (?, 'deal', ?, ?, ?, ?)")
      .With(o.id, caller.employee.id, receipt, file_name, req.now)
      .Run();
  NotifyReviewer(*conn, caller.employee, o, "deal", req.now);
  tx.Commit();
  return OrderAnswer(*conn, o.id, req.now);
}

// Withdraws the pending review of the order: back to following.
Json Withdraw(ApiRequest& req, OrderAction action) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  Transition t = Decide(action, o, req.now);
  Transaction tx(*conn);
  // A withdrawn correction takes its reason and remark off the order; the review row isn't touched
  // in those columns. A withdrawn deal changes the status alone. Neither restarts
  // stage_started_at, so time spent under review counts against the stage, unlike after a rejected
  // deal.
  if (action == OrderAction::kCancelInvalid) {
    conn->Prepare(
            "UPDATE orders SET status = ?, invalid_reason = '', invalid_remark = '', "
            "status_updated_at = ? WHERE id = ? AND status = ? AND logistics = ?")
        .With(t.status, req.now, o.id, o.status, o.logistics)
        .Run();
  } else {
    conn->Prepare(
            "UPDATE orders SET status = ?, status_updated_at = ? "
            "WHERE id = ? AND status = ? AND logistics = ?")
        .With(t.status, req.now, o.id, o.status, o.logistics)
        .Run();
  }
  // This settles a race with the manager. If the decision came first, the order has left the
  // review status and the withdrawal ends here; if the withdrawal came first, ApplyReviewDecision
  // finds the review no longer pending and refuses.
  ExpectWritten(*conn);
  conn->Prepare(
          "UPDATE order_reviews SET state = 'withdrawn', decided_at = ? "
          "WHERE order_id = ? AND state = 'pending'")
      .With(req.now, o.id)
      .Run();
  tx.Commit();
  return OrderAnswer(*conn, o.id, req.now);
}

Json CancelDeal(ApiRequest& req) { return Withdraw(req, OrderAction::kCancelDeal); }
Json CancelInvalid(ApiRequest& req) { return Withdraw(req, OrderAction::kCancelInvalid); }

Json ReportInvalid(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string reason = field::OptionalText(req.body, "reason", 64).value_or("");
  // The label table doubles as the list of allowed keys: an unknown or missing reason has no label
  // and is refused. The remark below is optional and may be empty.
  if (CorrectionReasonLabel(reason).empty()) throw ApiError(400, "请选择纠错原因");
  std::string remark =
      LimitedText(req.body, "remark", kCorrectionRemarkMaxChars, "补充说明不能超过200字");
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  Transition t = Decide(OrderAction::kReportInvalid, o, req.now);
  // Same order of steps as SubmitDeal: the guarded update of the order, then the review, then the
  // notice to the manager. The reason is stored on both rows, so the review keeps it when a
  // rejection or withdrawal clears it from the order.
  Transaction tx(*conn);
  conn->Prepare(
          "UPDATE orders SET status = ?, invalid_reason = ?, invalid_remark = ?, "
          "status_updated_at = ? WHERE id = ? AND status = ? AND logistics = ?")
      .With(t.status, reason, remark, req.now, o.id, o.status, o.logistics)
      .Run();
  ExpectWritten(*conn);
  conn->Prepare(
          "INSERT INTO order_reviews (order_id, review_type, submitter_id, invalid_reason, "
          "invalid_remark, created_at) VALUES (?, 'invalid_source', ?, ?, ?, ?)")
      .With(o.id, caller.employee.id, reason, remark, req.now)
      .Run();
  NotifyReviewer(*conn, caller.employee, o, "invalid_source", req.now);
  tx.Commit();
  return OrderAnswer(*conn, o.id, req.now);
}

Json Mark(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const Json& body = req.body;
  // Counts the marks that are really given: null is the same as absent, but false counts, since it
  // removes a mark. So {"pinned": false, "note": null} is one change and passes. Exactly one is
  // required so that a single UPDATE runs and ExpectWritten below reads the count of that one.
  int present = 0;
  for (const char* key : {"pinned", "locked", "watched", "note"}) {
    if (body.contains(key) && !body[key].is_null()) ++present;
  }
  if (present != 1) throw ApiError(400, "每次只能修改一项标记");
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  // Called for its refusal alone; the transition is not used because a mark changes neither status
  // nor stage. The write is tied to the status but not to the stage, so an advance happening
  // meanwhile doesn't cost the employee the mark.
  Decide(OrderAction::kMark, o, req.now);
  constexpr std::string_view kWhere = " WHERE id = ? AND status = ?";
  if (body.contains("note") && !body["note"].is_null()) {
    // An empty note is allowed here and clears the stored one, unlike the content of a follow-up.
    std::string note = LimitedText(body, "note", kNoteMaxChars, "备注不能超过500字");
    conn->Prepare("UPDATE orders SET staff_note = ?" + std::string(kWhere))
        .With(note, o.id, o.status)
        .Run();
  } else {
    // Column names come from this fixed list, never from the request.
    for (const char* key : {"pinned", "locked", "watched"}) {
      if (!body.contains(key) || body[key].is_null()) continue;
      bool value = field::Flag(body, key);
      conn->Prepare("UPDATE orders SET " + std::string(key) + " = ?" + std::string(kWhere))
          .With(value, o.id, o.status)
          .Run();
    }
  }
  ExpectWritten(*conn);
  return OrderAnswer(*conn, o.id, req.now);
}

Json FollowUp(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string content =
      LimitedText(req.body, "content", kFollowUpMaxChars, "跟进内容不能超过1000字");
  if (content.empty()) throw ApiError(400, "请填写跟进内容");
  std::string type = field::OptionalText(req.body, "followType", 32).value_or("");
  if (type.empty()) type = "note";
  // Clients can write plain notes only. The types "contact" and "review" also occur in this table,
  // but they come from Contacted and from ApplyReviewDecision.
  if (type != "note") throw ApiError(400, "跟进类型不正确");
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  Decide(OrderAction::kFollowUp, o, req.now);
  // Selecting the order's id under the status condition folds check and insert into one statement.
  // If the status has changed, no row is selected, nothing is inserted and ExpectWritten refuses,
  // so no transaction is needed.
  conn->Prepare(
          "INSERT INTO order_follow_ups (order_id, employee_id, content, follow_type, created_at) "
          "SELECT id, ?, ?, ?, ? FROM orders WHERE id = ? AND status = ?")
      .With(caller.employee.id, content, type, req.now, o.id, o.status)
      .Run();
  ExpectWritten(*conn);
  return OrderAnswer(*conn, o.id, req.now);
}

Json Contacted(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto text = field::OptionalText(req.body, "nextContactAt", 64);
  // A missing time becomes empty text, which fails to parse, so it gets the same 400 as a
  // malformed one.
  auto next = ParseBackendTime(TrimText(text.value_or("")));
  if (!next) throw ApiError(400, "下次联系时间不正确");
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  Decide(OrderAction::kContacted, o, req.now);
  Transaction tx(*conn);
  conn->Prepare("UPDATE orders SET next_contact_at = ? WHERE id = ? AND status = ?")
      .With(*next, o.id, o.status)
      .Run();
  ExpectWritten(*conn);
  // The date on the order and the entry in its history are two writes, hence the transaction. The
  // first 16 characters drop the seconds: "2026-05-01 09:30:00" is logged as "2026-05-01 09:30".
  AddFollowUp(*conn, o.id, caller.employee.id,
              "已联系，下次联系 " + BackendTime(*next).substr(0, 16), "contact", req.now);
  tx.Commit();
  return OrderAnswer(*conn, o.id, req.now);
}

Json Wechat(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string wechat = LimitedText(req.body, "wechatId", kWechatMaxChars, "微信号不能超过32个字符");
  // Blank input is refused, so this action can replace the stored id but not clear it.
  if (wechat.empty()) throw ApiError(400, "请填写微信号");
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  Decide(OrderAction::kWechat, o, req.now);
  conn->Prepare("UPDATE orders SET wechat_id = ? WHERE id = ? AND status = ?")
      .With(wechat, o.id, o.status)
      .Run();
  ExpectWritten(*conn);
  return OrderAnswer(*conn, o.id, req.now);
}

// What the call with the order's shipper gave, as for a lead. Only while
// following; a feedback of 信息部 is stored as `invalid` with the blacklist
// reason `from_info_dept`.
Json OrderLeadFeedback(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const FeedbackInput input = ReadFeedbackInput(req.body, true);
  auto conn = req.service.Db().Acquire();
  Order o = OwnedOrder(*conn, caller, OrderIdParam(req));
  // There is no OrderAction for feedback, so the effective status is tested directly. The insert
  // then repeats the check against the stored status in the same way as FollowUp. Feedback is
  // added as a new row and leaves the order itself unchanged.
  if (EffectiveStatus(o, req.now) != order_status::kFollowing) {
    throw ApiError(409, std::string(lead_msg::kOrderNotFollowing));
  }
  conn->Prepare(
          "INSERT INTO lead_feedbacks (order_id, employee_id, result, next_contact_at, note, "
          "blacklist_reason, created_at) SELECT id, ?, ?, ?, ?, ?, ? FROM orders "
          "WHERE id = ? AND status = ?")
      .With(caller.employee.id, input.result, input.next_contact_at, input.note,
            input.blacklist_reason, req.now, o.id, o.status)
      .Run();
  ExpectWritten(*conn);
  return OrderAnswer(*conn, o.id, req.now);
}

// ---- Reviews ----
//
// A review is decided by the submitter's manager only, and each manager
// sees only their own team's. A submission whose submitter has no manager
// waits for the decision made outside the client (korvane-backend
// --decide-deal).

std::string MoneyText(double amount) {
  char buf[48];
  // Whole amounts lose their decimals and others get two: 1200 reads "1200" and 1200.5 reads
  // "1200.50".
  if (std::floor(amount) == amount) {
    std::snprintf(buf, sizeof buf, "%.0f", amount);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", amount);
  }
  return buf;
}

std::string JoinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// What a manager reads about a deal at a glance; a correction shows its
// reason instead. A manual deal has no route: its prices and source tell it.
std::string ReviewSummary(const Order& o, std::string_view type, std::string_view file_name,
                          bool manual, std::string_view deal_source) {
  // Type decides first, then whether the deal was reported by hand. The parts are collected in a
  // list so that missing ones leave no stray separators behind.
  if (type != "deal") return {};
  std::vector<std::string> parts;
  if (manual) {
    parts.push_back("录业绩");
    if (auto label = DealSourceLabel(deal_source); !label.empty()) parts.emplace_back(label);
    // Prices are shown only as a pair, because the profit needs both. With 3000 from the shipper
    // and 2600.5 for the driver, the three parts read 3000, 2600.50 and 399.50.
    if (o.shipper_price && o.driver_price) {
      parts.push_back("货主价 " + MoneyText(*o.shipper_price) + " 元");
      parts.push_back("司机价 " + MoneyText(*o.driver_price) + " 元");
      parts.push_back("盈利 " + MoneyText(*o.shipper_price - *o.driver_price) + " 元");
    }
    if (!o.driver_name.empty()) parts.push_back("司机 " + o.driver_name);
    return JoinDots(parts);
  }
  if (!o.origin.empty() || !o.dest.empty()) parts.push_back(o.origin + " → " + o.dest);
  if (!o.cargo_name.empty()) parts.push_back(o.cargo_name);
  if (o.freight_amount) parts.push_back("运费 " + MoneyText(*o.freight_amount) + " 元");
  if (!file_name.empty()) parts.push_back("凭证 " + std::string(file_name));
  return JoinDots(parts);
}

Caller RequireReviewer(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  // This checks the role only. Whose reviews a manager may see or decide is checked separately, by
  // manager_id in PendingReviews and DecideReview.
  if (!caller.employee.is_manager) throw ApiError(403, "只有经理可以审批");
  return caller;
}

Json PendingReviews(ApiRequest& req) {
  Caller caller = RequireReviewer(req);
  auto conn = req.service.Db().Acquire();
  // Membership of the team is read from the submitter's present manager, so reviews waiting when
  // an employee changes manager move to the new one. The oldest submission comes first.
  auto q = conn->Prepare(
      "SELECT r.id, r.review_type, r.created_at, r.invalid_reason, r.invalid_remark, "
      "r.receipt_file_name, e.display_name, r.order_id, o.manual_deal, o.deal_source "
      "FROM order_reviews r JOIN employees e ON e.id = r.submitter_id "
      "JOIN orders o ON o.id = r.order_id "
      "WHERE r.state = 'pending' AND e.manager_id = ? ORDER BY r.created_at, r.id");
  q.With(caller.employee.id);
  Json items = Json::array();
  while (q.Next()) {
    auto order = LoadOrder(*conn, q.Int(7));
    if (!order) continue;
    std::string type = q.Text(1);
    std::string reason = q.Text(3);
    items.push_back(
        Json{{"id", q.Int(0)},
             {"orderId", order->id},
             {"orderNo", order->order_no},
             {"statusLabel", StatusLabel(EffectiveStatus(*order, req.now))},
             {"reviewType", type},
             {"employeeName", q.Text(6)},
             {"shipperName", order->shipper_name},
             {"summary", ReviewSummary(*order, type, q.Text(5), q.Int(8) != 0, q.Text(9))},
             {"statusUpdatedAt", BackendTime(q.Int(2))},
             {"invalidReasonLabel", CorrectionReasonLabel(reason)},
             {"invalidRemark", q.Text(4)}});
  }
  return Json{{"items", std::move(items)}};
}

Json DecideReview(ApiRequest& req, bool approve) {
  Caller caller = RequireReviewer(req);
  auto id = IdParam(req);
  if (!id) throw ApiError(404, std::string(order_msg::kReviewNotFound));
  auto conn = req.service.Db().Acquire();
  {
    auto q = conn->Prepare(
        "SELECT r.review_type, e.manager_id FROM order_reviews r "
        "JOIN employees e ON e.id = r.submitter_id WHERE r.id = ?");
    q.With(*id);
    if (!q.Next()) throw ApiError(404, std::string(order_msg::kReviewNotFound));
    // A submitter without a manager has no value here, which differs from every id, so no manager
    // can decide such a review through the client.
    if (q.OptionalInt(1) != caller.employee.id) throw ApiError(403, "这条审批不归你处理");
    std::string type = field::OptionalText(req.body, "type", 40).value_or("");
    // The client must repeat the type it showed, so a decision can't land on a review of another
    // kind than the manager had on screen. A missing type is refused too.
    if (type != q.Text(0)) throw ApiError(400, "审批类型不对，请刷新");
  }
  std::string reason;
  if (!approve) {
    reason = LimitedText(req.body, "reason", kRejectReasonMaxChars, "驳回原因不能超过200字");
    if (reason.empty()) throw ApiError(400, std::string(order_msg::kRejectReasonMissing));
  }
  // The checks above ran outside this transaction, and that is enough: whether the review is still
  // pending is tested again by the update inside ApplyReviewDecision. On approval the reason stays
  // empty, whatever the body contains.
  Transaction tx(*conn);
  int64_t order_id = ApplyReviewDecision(*conn, *id, approve, reason, caller.employee.id, req.now);
  tx.Commit();
  return Json{{"orderId", order_id}};
}

Json Approve(ApiRequest& req) { return DecideReview(req, true); }
Json Reject(ApiRequest& req) { return DecideReview(req, false); }

// ---- Claim feed ----

// Whole minutes until the employee may claim again, rounded up; 0 when now.
int64_t ClaimWaitMinutes(Connection& conn, const Service& service, int64_t employee_id,
                         int64_t now) {
  // An employee who has not claimed yet has no row and need not wait.
  auto q = conn.Prepare("SELECT last_claim_at FROM order_claims WHERE employee_id = ?");
  q.With(employee_id);
  if (!q.Next()) return 0;
  // With a pace of 300 seconds, a last claim at 1000 and now at 1181, 119 seconds are left and
  // (119 + 59) / 60 gives 2 minutes. Rounding up matters because callers take 0 as permission: one
  // remaining second still answers 1.
  int64_t left = q.Int(0) + service.Options().claim_pace - now;
  return left <= 0 ? 0 : (left + 59) / 60;
}

int64_t PoolCount(Connection& conn) {
  auto q = conn.Prepare("SELECT COUNT(*) FROM orders WHERE employee_id IS NULL AND status = ?");
  q.With(order_status::kPool);
  return q.Next() ? q.Int(0) : 0;
}

Json ClaimFeedState(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return Json{{"waitMinutes", ClaimWaitMinutes(*conn, req.service, caller.employee.id, req.now)},
              {"poolCount", PoolCount(*conn)}};
}

// Builds the error without throwing it, because ClaimInTransaction has to store it in the ticket
// while Claim throws it directly.
ApiError TooEarly(int64_t minutes) {
  return ApiError(429, "更新太频繁，请" + std::to_string(minutes) + "分钟后再试");
}

// One employee's claim waiting to be written.
struct ClaimTicket {
  Service* service = nullptr;
  int64_t employee_id = 0;
  int64_t now = 0;
  std::vector<int64_t> ids;         // loads handed out
  std::optional<ApiError> refusal;  // too early or the pool is empty
  std::exception_ptr failure;       // the write itself failed
  bool done = false;
};

// Hands out up to claim_batch loads to the ticket's employee inside the
// caller's transaction, or records why not.
void ClaimInTransaction(Connection& conn, ClaimTicket& t) {
  // Two claims by one employee can sit in the same round. The second sees the last_claim_at the
  // first has just written on this connection and is refused. A refusal returns instead of
  // throwing, so the other claims in the transaction go on.
  if (int64_t wait = ClaimWaitMinutes(conn, *t.service, t.employee_id, t.now)) {
    t.refusal = TooEarly(wait);
    return;
  }
  {
    // Newest loads go out first, with the id settling equal times. The ids are collected before
    // any update, so the rows aren't changed while the query is still walking over them.
    auto q = conn.Prepare(
        "SELECT id FROM orders WHERE employee_id IS NULL AND status = ? "
        "ORDER BY created_at DESC, id LIMIT ?");
    q.With(order_status::kPool, static_cast<int64_t>(t.service->Options().claim_batch));
    while (q.Next()) t.ids.push_back(q.Int(0));
  }
  if (t.ids.empty()) {
    t.refusal = ApiError(409, std::string(order_msg::kPoolEmpty));
    return;
  }
  for (int64_t id : t.ids) {
    conn.Prepare(
            "UPDATE orders SET employee_id = ?, status = ?, logistics = ?, accepted_at = ?, "
            "stage_started_at = ?, status_updated_at = ? WHERE id = ? AND employee_id IS NULL")
        .With(t.employee_id, order_status::kFollowing, stage::kInquiry, t.now, t.now, t.now, id)
        .Run();
    // Throwing leaves the transaction uncommitted and fails all tickets of this service in the
    // round, not just this one.
    if (conn.Changes() == 0) throw DbError("a pool load changed hands inside a transaction");
    if (auto o = LoadOrder(conn, id)) {
      AddNotification(conn, {.employee_id = t.employee_id,
                             .kind = notification_kind::kTodo,
                             .category = notification_category::kOrderAssigned,
                             .title = "新订单已分到你名下",
                             .body = OrderLine(*o) + "，请尽快配车。",
                             .ref_type = ref_type::kOrder,
                             .ref_id = id,
                             .at = t.now});
    }
  }
  // One row per employee, overwritten at each claim. It is reached only after loads were handed
  // out, so a refused attempt doesn't push the next allowed claim further away.
  conn.Prepare(
          "INSERT INTO order_claims (employee_id, last_claim_at) VALUES (?, ?) "
          "ON CONFLICT(employee_id) DO UPDATE SET last_claim_at = excluded.last_claim_at")
      .With(t.employee_id, t.now)
      .Run();
}

// Claims arriving together are written together: the first to arrive
// writes every claim queued so far in one transaction while the rest wait,
// then the next writes the ones that queued meanwhile. Under a burst of
// claims this takes one commit per round instead of one per claim, and
// nobody waits on SQLite's busy handler, which sleeps in growing steps.
class ClaimDesk {
 public:
  // Returns once the ticket is settled, and the pointer in the queue stays valid because the
  // caller is held here until then. A ticket that is not done while nobody writes must still be in
  // queue_, so a thread that becomes the writer always finds its own ticket in the round it takes
  // and writes one round at most.
  void Submit(ClaimTicket& ticket) {
    std::unique_lock lock(mutex_);
    queue_.push_back(&ticket);
    while (!ticket.done) {
      if (writing_) {
        written_.wait(lock);
        continue;
      }
      writing_ = true;
      std::vector<ClaimTicket*> round;
      round.swap(queue_);
      // The lock is released while the database works, so new claims can queue for the next round;
      // writing_ keeps a second writer out meanwhile. Results are stored in the tickets without
      // the lock, but their owners read them only after seeing done under it.
      lock.unlock();
      Write(round);
      lock.lock();
      for (auto* t : round) t->done = true;
      writing_ = false;
      // Everyone has to wake: the owners of finished tickets so they can leave, and the rest so
      // that one of them becomes the next writer.
      written_.notify_all();
    }
  }

 private:
  static void Write(const std::vector<ClaimTicket*>& round) {
    // Tests run services one after another in one process; keep each
    // service's claims in its own database.
    std::vector<Service*> services;
    for (auto* t : round) {
      if (std::find(services.begin(), services.end(), t->service) == services.end()) {
        services.push_back(t->service);
      }
    }
    for (Service* service : services) {
      // Exceptions are kept in the tickets instead of leaving Write. One that escaped would skip
      // resetting writing_ in Submit, and the waiting claims would hang.
      try {
        auto conn = service->Db().Acquire();
        Transaction tx(*conn);
        for (auto* t : round) {
          if (t->service == service) ClaimInTransaction(*conn, *t);
        }
        tx.Commit();
      } catch (...) {
        for (auto* t : round) {
          if (t->service != service) continue;
          // The tickets may already hold ids or refusals from a transaction that didn't commit.
          // They are wiped so that no request reports loads it didn't get; every ticket of this
          // service receives the same failure.
          t->ids.clear();
          t->refusal.reset();
          t->failure = std::current_exception();
        }
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<ClaimTicket*> queue_;
  bool writing_ = false;
};

Json Claim(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const auto& options = req.service.Options();
  {
    // Early clicks and an empty pool are mostly refused here, without the
    // write lock; the checks in the transaction are the ones that count.
    auto conn = req.service.Db().Acquire();
    if (int64_t wait = ClaimWaitMinutes(*conn, req.service, caller.employee.id, req.now)) {
      throw TooEarly(wait);
    }
    if (PoolCount(*conn) == 0) throw ApiError(409, std::string(order_msg::kPoolEmpty));
  }
  // One desk serves the whole process, which is what lets separate requests share a round. The
  // connection used for the early checks was given back at the end of the block above, so a
  // waiting claim doesn't hold one while the writer acquires its own.
  static ClaimDesk desk;
  ClaimTicket ticket;
  ticket.service = &req.service;
  ticket.employee_id = caller.employee.id;
  ticket.now = req.now;
  desk.Submit(ticket);
  // The failure is thrown again on the thread of the request it belongs to, not on the one that
  // happened to write the round.
  if (ticket.failure) std::rethrow_exception(ticket.failure);
  if (ticket.refusal) throw *ticket.refusal;

  auto conn = req.service.Db().Acquire();
  Json items = Json::array();
  for (int64_t id : ticket.ids) {
    if (auto o = LoadOrder(*conn, id)) items.push_back(OrderWithFeedback(*conn, *o, req.now, true));
  }
  // The claim has just been made, so the full pace lies ahead. It is rounded up as in
  // ClaimWaitMinutes: a pace of 90 seconds is announced as 2 minutes.
  int64_t wait = (options.claim_pace + 59) / 60;
  return Json{{"message", "已领到" + std::to_string(ticket.ids.size()) + "条新货源"},
              {"waitMinutes", wait},
              {"items", std::move(items)}};
}

}  // namespace

// The caller must hold an open transaction and commit only on return, since several of the
// refusals below come after the review row has been changed. The review is settled first, then the
// order, then the figures, the history entry and the notice.
int64_t ApplyReviewDecision(Connection& conn, int64_t review_id, bool approve,
                            std::string_view reason, std::optional<int64_t> decided_by,
                            int64_t now) {
  int64_t order_id = 0;
  int64_t submitter_id = 0;
  std::string type;
  {
    auto q =
        conn.Prepare("SELECT order_id, submitter_id, review_type FROM order_reviews WHERE id = ?");
    q.With(review_id);
    if (!q.Next()) throw ApiError(404, std::string(order_msg::kReviewNotFound));
    order_id = q.Int(0);
    submitter_id = q.Int(1);
    type = q.Text(2);
  }
  // The pending condition lets one decision through. A second one, or one arriving after a
  // withdrawal, changes nothing and is refused before the order is touched.
  conn.Prepare(
          "UPDATE order_reviews SET state = ?, reject_reason = ?, decided_by = ?, decided_at = ? "
          "WHERE id = ? AND state = 'pending'")
      .With(approve ? "approved" : "rejected", reason, decided_by, now, review_id)
      .Run();
  if (conn.Changes() == 0) throw ApiError(409, std::string(order_msg::kReviewDecided));
  // Loaded before the order is updated, so its status is the old one from here on. The prices,
  // route, driver and number used below are not changed by the updates that follow.
  auto order = LoadOrder(conn, order_id);
  if (!order) throw ApiError(409, std::string(order_msg::kChanged));
  const bool manual = IsManualDeal(conn, order_id);
  const bool deal = type == "deal";
  std::string_view under_review =
      deal ? order_status::kDealPendingReview : order_status::kInvalidPendingReview;
  std::string content;
  if (deal && approve) {
    conn.Prepare("UPDATE orders SET status = ?, status_updated_at = ? WHERE id = ? AND status = ?")
        .With(order_status::kCompleted, now, order_id, under_review)
        .Run();
    content = "成交已通过";
  } else if (deal && manual) {
    // A manual deal has no order to go back to: it ends with the reason.
    conn.Prepare(
            "UPDATE orders SET status = ?, deal_reject_reason = ?, status_updated_at = ? "
            "WHERE id = ? AND status = ?")
        .With(order_status::kCancelled, reason, now, order_id, under_review)
        .Run();
    content = "成交被驳回：" + std::string(reason);
  } else if (deal) {
    // Back to work on the delivered order; the deal clock starts again.
    conn.Prepare(
            "UPDATE orders SET status = ?, deal_reject_reason = ?, stage_started_at = ?, "
            "status_updated_at = ? WHERE id = ? AND status = ?")
        .With(order_status::kFollowing, reason, now, now, order_id, under_review)
        .Run();
    content = "成交被驳回：" + std::string(reason);
  } else if (approve) {
    // An approved correction keeps its reason and remark on the order as the explanation of its
    // end. The rejecting branch below clears both, and it leaves stage_started_at alone, so the
    // stage's deadline keeps running.
    conn.Prepare("UPDATE orders SET status = ?, status_updated_at = ? WHERE id = ? AND status = ?")
        .With(order_status::kInvalidSource, now, order_id, under_review)
        .Run();
    content = "纠错已通过";
  } else {
    conn.Prepare(
            "UPDATE orders SET status = ?, invalid_reason = '', invalid_remark = '', "
            "status_updated_at = ? WHERE id = ? AND status = ?")
        .With(order_status::kFollowing, now, order_id, under_review)
        .Run();
    content = "纠错被驳回：" + std::string(reason);
  }
  // One check covers all five branches, because each runs a single UPDATE tied to the review
  // status. Keep any further statement out of the branches, or the count read here would belong to
  // that one. A refusal here also undoes the decided review, provided the caller doesn't commit.
  ExpectWritten(conn);
  if (deal && approve) {
    // What the deal earned is kept as approved, so that a later change of
    // the order's prices never rewrites the employee's figures. The
    // company's service fee on a deal is the price difference.
    std::optional<double> spread;
    // With 3000 from the shipper and 2600 for the driver, 400 is stored as both spread and service
    // fee. If either price is missing the value stays empty and not 0, so an unknown profit can be
    // told from none.
    if (order->shipper_price && order->driver_price) {
      spread = *order->shipper_price - *order->driver_price;
    }
    conn.Prepare("UPDATE order_reviews SET spread = ?, service_fee = ? WHERE id = ?")
        .With(spread, spread, review_id)
        .Run();
  }
  // Only a deal reported by hand records its driver and trip here. It also needs both prices for
  // the trip's fee and a phone number for the driver; without them the approval still stands and
  // just no trip is written.
  if (deal && approve && manual && order->shipper_price && order->driver_price &&
      !order->driver_phone.empty()) {
    // The driver ran for this shipper: its run on the route, and the
    // driver known; recommendations count the completed order as the deal.
    Driver driver{0, order->driver_name, order->driver_phone, order->driver_plate, "", ""};
    const int64_t driver_id = RememberDriver(conn, driver, now);
    conn.Prepare(
            "INSERT INTO driver_trips (driver_id, origin, dest, shipper_phone, service_fee, at) "
            "VALUES (?, ?, ?, ?, ?, ?)")
        .With(driver_id, order->origin, order->dest, order->contact_phone,
              *order->shipper_price - *order->driver_price, now)
        .Run();
  }
  // AddFollowUp isn't used because it requires an employee. A decision made outside the client has
  // none, and OrderDetail then shows the entry with an empty name.
  conn.Prepare(
          "INSERT INTO order_follow_ups (order_id, employee_id, content, follow_type, created_at) "
          "VALUES (?, ?, ?, 'review', ?)")
      .With(order_id, decided_by, content, now)
      .Run();
  // A rejection is sent as an alert with its reason, an approval as a plain system message. The
  // notice refers to the order, where the submitter can carry on.
  AddNotification(
      conn, {.employee_id = submitter_id,
             .kind = approve ? notification_kind::kSystem : notification_kind::kAlert,
             .category = notification_category::kReviewResult,
             .title = std::string(deal ? "成交" : "纠错") + (approve ? "已通过" : "被驳回"),
             .body = OrderLine(*order) + (approve ? "" : "。驳回原因：" + std::string(reason)),
             .ref_type = ref_type::kOrder,
             .ref_id = order_id,
             .at = now});
  return order_id;
}

// The fixed paths claim-feed and self occupy the same position as {id}. Read as an order id,
// either word is malformed and OrderIdParam would answer 404, so keep them distinct from the {id}
// routes when adding or reordering entries.
void RegisterOrderRoutes(Router& router) {
  router.Get("/orders", ListOrders);
  router.Get("/orders/claim-feed", ClaimFeedState);
  router.Post("/orders/claim-feed", Claim);
  router.Post("/orders/self", CreateSelfOrder);
  router.Get("/orders/{id}", OrderDetail);
  router.Post("/orders/{id}/accept", Accept);
  router.Post("/orders/{id}/mark", Mark);
  router.Post("/orders/{id}/logistics/advance", Advance);
  router.Post("/orders/{id}/deal/submit", SubmitDeal);
  router.Post("/orders/{id}/deal/cancel", CancelDeal);
  router.Post("/orders/{id}/invalid-source", ReportInvalid);
  router.Post("/orders/{id}/invalid-source/cancel", CancelInvalid);
  router.Post("/orders/{id}/follow-up", FollowUp);
  router.Post("/orders/{id}/contacted", Contacted);
  router.Post("/orders/{id}/wechat", Wechat);
  router.Post("/orders/{id}/lead-feedback", OrderLeadFeedback);
  router.Get("/reviews/pending", PendingReviews);
  router.Post("/reviews/{id}/approve", Approve);
  router.Post("/reviews/{id}/reject", Reject);
}

}  // namespace backend
