#include "backend/workbench/workbench.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <map>
#include <tuple>

#include "backend/contacts/contacts.h"

namespace backend {

namespace {

constexpr int64_t kDay = 86400;
// UTC+8 midnight falls eight hours before UTC midnight: day 1 starts at 86400 - 28800 = 57600,
// which is 1970-01-01 16:00 UTC.
constexpr int64_t kChinaOffset = 8 * 3600;

// The first moment of a UTC+8 calendar day given as a day number.
int64_t ChinaMidnight(int64_t day) { return day * kDay - kChinaOffset; }

// A read transaction: every query inside sees the database as it was at
// the first one, whatever other requests write meanwhile.
class ReadSnapshot {
 public:
  // Sends a plain BEGIN, so the connection must not be inside a transaction already. Declare
  // statements after the guard, so that they are destroyed before its COMMIT.
  explicit ReadSnapshot(Connection& conn) : conn_(conn) { conn_.Exec("BEGIN"); }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot() {
    // A destructor is noexcept by default, so a DbError leaving it would end the process.
    try {
      conn_.Exec("COMMIT");  // nothing was written; this only lets the snapshot go
    } catch (const DbError&) {
    }
  }

 private:
  Connection& conn_;
};

// The parts that are there, joined by " · ".
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    // Skipping empty parts keeps separators from doubling: "a", "", "b" gives "a · b".
    if (p.empty()) continue;
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

// What the reminder of an agreed time says; any other result with a time
// is just an agreement.
std::string_view ReminderLabel(std::string_view result) {
  if (result == "booked") return "约定发货";
  if (result == "idle") return "这阵不发";
  if (result == "has_cargo") return "这票有货要做";
  if (result == "no_answer") return "打不通";
  return "约定";
}

TodoItem Item(std::string_view lane, std::string id, int64_t ref_id, std::string tag,
              std::string title, std::string detail, std::optional<int64_t> at) {
  TodoItem item;
  item.id = std::move(id);
  item.lane = lane;
  item.ref_id = ref_id;
  item.tag = std::move(tag);
  item.title = std::move(title);
  item.detail = std::move(detail);
  item.when = at;
  item.due_at = at;
  return item;
}

// ---- Reading the lanes ----

// The columns ReadTodoLead reads, over `leads l LEFT JOIN lead_feedbacks f`:
// only what a to-do shows, not the shipper's deals of a full lead row.
constexpr std::string_view kLeadSelect =
    "SELECT l.id, l.channel, l.employee_id, l.contact_name, l.origin, l.dest, l.cargo_name, "
    "l.status_label, l.reclaim_kind, l.reclaim_at, l.pool_since, f.result, f.next_contact_at "
    "FROM leads l LEFT JOIN lead_feedbacks f ON f.id = l.feedback_id ";

// Columns are read by position, so this function and kLeadSelect must change together.
Lead ReadTodoLead(const Query& q) {
  Lead l;
  l.id = q.Int(0);
  l.channel = q.Text(1);
  l.employee_id = q.OptionalInt(2);
  l.contact_name = q.Text(3);
  l.origin = q.Text(4);
  l.dest = q.Text(5);
  l.cargo_name = q.Text(6);
  l.status_label = q.OptionalText(7);
  l.reclaim_kind = q.Text(8);
  l.reclaim_at = q.OptionalInt(9);
  l.pool_since = q.OptionalInt(10);
  // The LEFT JOIN leaves result NULL when no feedback matches. The feedback then stays unset,
  // which LeadTodo takes as a lead still waiting for one.
  if (!q.IsNull(11)) {
    l.feedback = LeadFeedback{};
    l.feedback->result = q.Text(11);
    l.feedback->next_contact_at = q.OptionalInt(12);
  }
  return l;
}

void AddLeadTodos(Connection& conn, const Employee& e, int64_t now, std::vector<TodoItem>& out) {
  // LeadTodo decides on each row; the two queries below only narrow the candidates.
  auto add = [&](Query& q) {
    while (q.Next()) {
      if (auto item = LeadTodo(ReadTodoLead(q), now)) out.push_back(std::move(*item));
    }
  };
  auto held = conn.Prepare(std::string(kLeadSelect) + "WHERE l.employee_id = ?");
  held.With(e.id);
  add(held);
  if (!HasChannel(e, kClaimChannel)) return;
  // Pool leads whose claim window ends soon, as the employee sees the pool.
  auto pool = conn.Prepare(std::string(kLeadSelect) +
                           "WHERE l.channel = 'a1' AND l.employee_id IS NULL AND "
                           "l.pool_since > ? AND l.pool_since <= ? AND NOT EXISTS (SELECT 1 FROM "
                           "lead_exclusions x WHERE x.lead_id = l.id AND x.employee_id = ?)");
  // These bounds are LeadTodo's deadline test solved for pool_since: the window's end, pool_since
  // + kLeadClaimWindow, must lie after now and at most kTodoClaimNear ahead. Change both together,
  // or the query drops leads the rule would accept.
  pool.With(now - kLeadClaimWindow, now - kLeadClaimWindow + kTodoClaimNear, e.id);
  add(pool);
}

void AddContactTodos(Connection& conn, const Employee& e, int64_t now, std::vector<TodoItem>& out) {
  // Appointments of today and tomorrow; earlier days' are history.
  const int64_t today = ChinaMidnight(ChinaDay(now));
  auto appts = conn.Prepare(
      "SELECT a.id, a.contact_id, a.purpose, a.scheduled_at, a.note, c.name, c.kind "
      "FROM contacts c JOIN contact_appointments a ON a.contact_id = c.id "
      "WHERE c.employee_id = ? AND c.deleted_at IS NULL AND a.cancelled_at IS NULL "
      "AND a.scheduled_at >= ? AND a.scheduled_at < ?");
  // The range starts at today's midnight, not at now, so an appointment from earlier today stays
  // listed as overdue.
  appts.With(e.id, today, today + 2 * kDay);
  while (appts.Next()) {
    const std::string purpose = appts.Text(2);
    std::string_view label = PurposeLabel(purpose);
    // An unknown purpose is shown as stored, an empty one as 预约. The label may point into
    // `purpose`, which therefore has to outlive it.
    if (label.empty()) label = purpose.empty() ? std::string_view("预约") : purpose;
    const std::string name = appts.Text(5);
    const std::string note = appts.Text(4);
    out.push_back(Item(todo_lane::kContact, "appt-" + std::to_string(appts.Int(0)), appts.Int(1),
                       std::string(label), name.empty() ? "未命名" : name,
                       Joined({appts.Text(6) == contact_kind::kDriver ? "司机" : "货主", note}),
                       appts.Int(3)));
  }
  // Shippers gone quiet (see FollowStale), overdue since the day they did.
  auto stale = conn.Prepare(
      "SELECT id, name, last_follow_at, COALESCE(last_follow_at, created_at) FROM contacts "
      "WHERE employee_id = ? AND kind = 'owner' AND deleted_at IS NULL "
      "AND COALESCE(last_follow_at, created_at) <= ?");
  // Through the COALESCE, a shipper never followed up counts from the day the contact was created.
  stale.With(e.id, now - kContactStaleAfter);
  while (stale.Next()) {
    const std::string name = stale.Text(1);
    const auto last = stale.OptionalInt(2);
    TodoItem item =
        Item(todo_lane::kContact, "contact-" + std::to_string(stale.Int(0)), stale.Int(0),
             "久未跟进", name.empty() ? "未命名" : name,
             Joined({"超过 3 天没有跟进",
                     last ? "上次跟进 " + BackendTime(*last).substr(5, 11) : std::string()}),
             std::nullopt);
    // `when` stays empty, so no time is shown, but due_at is needed for sorting. The query's bound
    // puts it at or before now, so each of these items counts as overdue.
    item.due_at = stale.Int(3) + kContactStaleAfter;
    out.push_back(std::move(item));
  }
}

void AddOrderTodos(Connection& conn, const Employee& e, int64_t now, std::vector<TodoItem>& out) {
  std::map<int64_t, SentBack> sent_back;
  {
    auto q = conn.Prepare(
        "SELECT order_id, decided_at, reject_reason FROM order_reviews WHERE submitter_id = ? "
        "AND state = 'rejected' AND decided_at > ? AND review_type = 'invalid_source'");
    // The same strict limit as in OrderTodo: a rejection exactly kTodoSentBackShownFor old is
    // already out.
    q.With(e.id, now - kTodoSentBackShownFor);
    while (q.Next()) {
      SentBack s{q.Int(1), q.Text(2)};
      // The rows come in no set order and an order may have several rejections, so the latest is
      // kept: with 200 stored, a row decided at 100 is ignored and one at 300 replaces it.
      auto [it, added] = sent_back.emplace(q.Int(0), s);
      if (!added && it->second.decided_at < s.decided_at) it->second = s;
    }
  }
  auto q = conn.Prepare("SELECT " + std::string(OrderColumns()) +
                        " FROM orders WHERE employee_id = ? AND status = ?");
  q.With(e.id, order_status::kFollowing);
  int64_t callbacks = 0;
  std::optional<int64_t> first_callback;
  while (q.Next()) {
    const Order o = ReadOrder(q);
    auto it = sent_back.find(o.id);
    auto item = OrderTodo(o, it == sent_back.end() ? std::nullopt : std::optional(it->second), now);
    if (item) out.push_back(std::move(*item));
    // Counted apart from the order's own item, so one order can stand behind both.
    if (o.next_contact_at && *o.next_contact_at <= now) {
      ++callbacks;
      // value_or makes the first callback compare with itself; after that the earliest time wins
      // and dates the combined item.
      first_callback = std::min(*o.next_contact_at, first_callback.value_or(*o.next_contact_at));
    }
  }
  // One item for all of them: it opens the list of followed orders.
  if (callbacks > 0) {
    out.push_back(Item(todo_lane::kOther, "following-callback", 0, "该回访", "该回访的订单",
                       std::to_string(callbacks) + " 张跟单中的订单到了约定回访时间",
                       first_callback));
  }
}

TodoLaneItems Finish(std::vector<TodoItem> items, int64_t now) {
  SortByUrgency(items);
  TodoLaneItems lane;
  const int64_t tomorrow = ChinaMidnight(ChinaDay(now) + 1);
  // Overdue items and those due later today count; an item without due_at doesn't. This has to
  // happen before `items` is moved into the lane.
  for (const auto& item : items) lane.due += item.due_at && *item.due_at < tomorrow;
  lane.items = std::move(items);
  return lane;
}

}  // namespace

// ---- Rules ----

std::optional<TodoItem> LeadTodo(const Lead& l, int64_t now) {
  const bool a1 = l.channel == kClaimChannel;
  // The client opens a1 leads by their claim- id only.
  auto make = [&](std::string_view kind, std::string tag, std::optional<int64_t> at) {
    TodoItem item =
        Item(todo_lane::kLead, std::string(a1 ? "claim-" : kind) + std::to_string(l.id), l.id,
             std::move(tag), l.contact_name.empty() ? "货主" : l.contact_name,
             Joined({ChannelLabel(l.channel), RouteText(l.origin, l.dest), l.cargo_name}), at);
    item.channel = l.channel;
    return item;
  };
  if (!l.employee_id) {
    if (!CanClaim(l, now) || !l.pool_since) return std::nullopt;
    // For an unclaimed lead the item's time is the end of the claim window. With 5 hours left it
    // is listed, with 7 it isn't, as kTodoClaimNear is 6 hours.
    const int64_t deadline = *l.pool_since + kLeadClaimWindow;
    if (deadline - now > kTodoClaimNear) return std::nullopt;
    return make("claim-", "即将过期", deadline);
  }
  // A reclaim kind counts only together with a time, which is what allows reclaim_at to be
  // dereferenced below.
  const bool hold = l.reclaim_kind == lead_kind::kHold && l.reclaim_at;
  const bool pool = l.reclaim_kind == lead_kind::kPool && l.reclaim_at;
  // Its deadline has passed: it is leaving the employee right now.
  if ((hold || pool) && *l.reclaim_at <= now) return std::nullopt;

  // An agreed time outranks the deadline tags. Days are compared, not moments, so a call agreed
  // for 18:00 shows from midnight on, and one from an earlier day still shows.
  if (l.feedback && l.feedback->next_contact_at &&
      ChinaDay(*l.feedback->next_contact_at) <= ChinaDay(now)) {
    return make("booked-", std::string(ReminderLabel(l.feedback->result)),
                l.feedback->next_contact_at);
  }
  // Passed deadlines have returned above, so the difference is positive here: 86400 seconds ahead
  // is still near, 86401 isn't.
  const bool near = (hold || pool) && *l.reclaim_at - now <= kTodoLeadDeadlineNear;
  if (!l.feedback) {
    if (hold && near) return make("hold-", a1 ? "即将回池" : "即将收回", l.reclaim_at);
    // Still a to-do when no deadline is near. A hold lends its time for sorting; any other lead
    // here has none and goes last.
    return make("lead-", l.status_label.value_or("待跟进"),
                hold ? l.reclaim_at : std::optional<int64_t>());
  }
  // Once feedback exists and no agreed time is due, only a near return to the pool makes an item;
  // a hold doesn't.
  if (pool && near) return make("return-", "即将回池", l.reclaim_at);
  return std::nullopt;
}

std::optional<TodoItem> OrderTodo(const Order& o, const std::optional<SentBack>& sent_back,
                                  int64_t now) {
  // The query selects by stored status, while this status is worked out for `now`, so an order
  // that no longer counts as followed is dropped here.
  if (EffectiveStatus(o, now) != order_status::kFollowing) return std::nullopt;
  const Deadline deadline = CurrentDeadline(o, now);
  std::string tag;
  std::string what;
  // The first match wins: a rejected deal hides a rejected correction, which in turn hides a near
  // deadline. The item carries the deadline's time in all three cases, if there is one.
  if (!o.deal_reject_reason.empty()) {
    tag = "成交被驳回";
    what = "驳回原因：" + o.deal_reject_reason;
  } else if (sent_back && now - sent_back->decided_at < kTodoSentBackShownFor) {
    tag = "纠错被驳回";
    what = sent_back->reason.empty() ? std::string() : "驳回原因：" + sent_back->reason;
  } else if (deadline.at && *deadline.at - now <= kTodoOrderDeadlineNear) {
    // A passed deadline also meets the condition above, since its difference is negative: -60
    // gives 已超时, 1800 gives 即将超时.
    tag = *deadline.at <= now ? "已超时" : "即将超时";
    what = deadline.label;
  } else {
    return std::nullopt;
  }
  std::string title = !o.shipper_name.empty()   ? o.shipper_name
                      : !o.contact_name.empty() ? o.contact_name
                                                : "货主";
  const std::string number = o.order_no.empty() ? "#" + std::to_string(o.id) : o.order_no;
  TodoItem item =
      Item(todo_lane::kOther, "order-" + std::to_string(o.id), o.id, std::move(tag),
           std::move(title), Joined({number, RouteText(o.origin, o.dest), what}), deadline.at);
  // A rejection can come without any stage deadline. The time of the last status change then sets
  // the urgency, while `when` stays empty and no time is shown.
  if (!item.due_at) item.due_at = o.status_updated_at;
  return item;
}

void SortByUrgency(std::vector<TodoItem>& items) {
  std::sort(items.begin(), items.end(), [](const TodoItem& a, const TodoItem& b) {
    // The leading 0 or 1 puts undated items last; without it their value_or(0) would sort them as
    // the most overdue. Items can share a time and a ref_id, as two appointments of one contact
    // do, so the id settles the rest and the order is the same on every load.
    auto key = [](const TodoItem& i) {
      return std::tuple(i.due_at ? 0 : 1, i.due_at.value_or(0), i.ref_id);
    };
    if (key(a) != key(b)) return key(a) < key(b);
    return a.id < b.id;
  });
}

std::string WhenText(int64_t at, int64_t now) {
  // The cuts below rely on the layout of BackendTime: in "2024-05-03 08:00", substr(11, 5) is
  // "08:00" and substr(5, 11) is "05-03 08:00".
  const std::string text = BackendTime(at);
  // Calendar days are subtracted, not hours: at 23:00, a time two hours ahead is already 明天.
  // Yesterday gives -1 and takes the dated form.
  const int64_t days = ChinaDay(at) - ChinaDay(now);
  if (days == 0) return "今天 " + text.substr(11, 5);
  if (days == 1) return "明天 " + text.substr(11, 5);
  return text.substr(5, 11);
}

// ---- Lanes ----

Todos LoadTodos(Connection& conn, const Employee& e, int64_t now) {
  // Runs before the snapshot opens, so the lanes see its changes and the transaction around them
  // only reads.
  ApplyLeadDeadlines(conn, now);
  std::vector<TodoItem> lead, contact, other;
  Todos todos;
  {
    ReadSnapshot snapshot(conn);
    AddLeadTodos(conn, e, now, lead);
    AddContactTodos(conn, e, now, contact);
    AddOrderTodos(conn, e, now, other);
    if (e.is_manager) todos.approvals = PendingApprovalCount(conn, e);
  }
  todos.lead = Finish(std::move(lead), now);
  todos.contact = Finish(std::move(contact), now);
  todos.other = Finish(std::move(other), now);
  return todos;
}

Json TodosJson(const Todos& todos, size_t list_limit, int64_t now) {
  Json items = Json::array();
  for (const TodoLaneItems* lane : {&todos.lead, &todos.contact, &todos.other}) {
    // Lanes are already sorted, so the cut keeps the most urgent items.
    const size_t listed = std::min(list_limit, lane->items.size());
    for (size_t i = 0; i < listed; ++i) {
      const TodoItem& t = lane->items[i];
      items.push_back(Json{{"id", t.id},
                           {"lane", t.lane},
                           {"channel", t.channel},
                           {"refId", t.ref_id},
                           {"tag", t.tag},
                           {"title", t.title},
                           {"detail", t.detail},
                           {"whenText", t.when ? WhenText(*t.when, now) : std::string()}});
    }
  }
  // Counts and badges cover the whole lane, not just the listed part: with a limit of 5 and 8
  // leads, 5 are sent and leadCount is 8. A badge holds only what is due by the end of today.
  return Json{{"items", std::move(items)},
              {"leadBadge", todos.lead.due},
              {"contactBadge", todos.contact.due},
              {"leadCount", todos.lead.items.size()},
              {"contactCount", todos.contact.items.size()},
              {"otherCount", todos.other.items.size()}};
}

int64_t WorkbenchBadge(const Todos& todos) {
  // Adds up whole lanes, not their `due` counts, so undated items are included. All due callbacks
  // together add one, being a single item.
  return static_cast<int64_t>(todos.lead.items.size() + todos.contact.items.size() +
                              todos.other.items.size()) +
         todos.approvals;
}

int64_t PendingApprovalCount(Connection& conn, const Employee& manager) {
  if (!manager.is_manager) return 0;
  auto q = conn.Prepare(
      "SELECT COUNT(*) FROM order_reviews r JOIN employees e ON e.id = r.submitter_id "
      "JOIN orders o ON o.id = r.order_id WHERE r.state = 'pending' AND e.manager_id = ?");
  q.With(manager.id);
  return q.Next() ? q.Int(0) : 0;
}

// ---- Work done ----

std::array<WorkPeriod, 4> WorkPeriods(int64_t now) {
  using namespace std::chrono;
  const int64_t today = ChinaDay(now);
  // Day 0 (1970-01-01) was a Thursday, three days after a Monday.
  const int64_t monday = today - (((today + 3) % 7) + 7) % 7;
  const year_month_day date{sys_days{days{today}}};
  auto day_of = [](year_month_day d) { return sys_days{d}.time_since_epoch().count(); };
  const year_month month = date.year() / date.month();
  return {{
      {"today", ChinaMidnight(today), ChinaMidnight(today + 1)},
      {"week", ChinaMidnight(monday), ChinaMidnight(monday + 7)},
      {"month", ChinaMidnight(day_of(month / 1)), ChinaMidnight(day_of((month + months{1}) / 1))},
      {"year", ChinaMidnight(day_of(date.year() / January / 1)),
       ChinaMidnight(day_of((date.year() + years{1}) / January / 1))},
  }};
}

Json WorkDoneJson(Connection& conn, int64_t employee_id, int64_t now) {
  // One snapshot spans all four periods, so a write between two queries can't make today's count
  // larger than the year's.
  ReadSnapshot snapshot(conn);
  Json out = Json::object();
  for (const WorkPeriod& p : WorkPeriods(now)) {
    int64_t leads = 0, deals = 0, corrections = 0;
    auto f = conn.Prepare(
        "SELECT COUNT(*) FROM lead_feedbacks WHERE employee_id = ? AND created_at >= ? "
        "AND created_at < ?");
    f.With(employee_id, p.from, p.to);
    if (f.Next()) leads = f.Int(0);
    auto r = conn.Prepare(
        "SELECT review_type, COUNT(*) FROM order_reviews WHERE submitter_id = ? "
        "AND state = 'approved' AND decided_at >= ? AND decided_at < ? GROUP BY review_type");
    r.With(employee_id, p.from, p.to);
    // A type without approvals in the period returns no row, so its zero stands. Other review
    // types are left out, of the total too.
    while (r.Next()) {
      if (r.Text(0) == "deal") deals = r.Int(1);
      if (r.Text(0) == "invalid_source") corrections = r.Int(1);
    }
    out[std::string(p.key)] = Json{{"leads", leads},
                                   {"deals", deals},
                                   {"corrections", corrections},
                                   {"total", leads + deals + corrections}};
  }
  return out;
}

// ---- Memos ----

Json MemosJson(Connection& conn, int64_t employee_id) {
  // The id breaks ties between memos changed in the same second, newest first.
  auto q = conn.Prepare(
      "SELECT id, text, updated_at FROM memos WHERE employee_id = ? "
      "ORDER BY updated_at DESC, id DESC");
  q.With(employee_id);
  Json items = Json::array();
  while (q.Next()) {
    Json memo{{"id", q.Int(0)}, {"text", q.Text(1)}};
    // A memo handed over without a time of change has none to show.
    if (!q.IsNull(2)) memo["updatedAt"] = BackendTime(q.Int(2));
    items.push_back(std::move(memo));
  }
  return Json{{"items", std::move(items)}};
}

}  // namespace backend
