// Demo workbench: a dozen memos per account (the hostile ones among 李娜's),
// 李娜's work done in every period (lead feedbacks, deals and corrections
// approved, hung on her own ended orders) and two approvals more for 王建国,
// so that his lane holds eight. The to-dos themselves are the leads,
// contacts and orders of those areas' seeds. Also the benchmark's helpers:
// lead to-dos and approvals in bulk.
#include <algorithm>
#include <array>
#include <cstdio>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/leads/leads.h"
#include "backend/orders/orders.h"
#include "backend/workbench/workbench.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// Seeding, redating and SetDemoDatedAt must use the same area name, since the dating is kept under
// it.
constexpr std::string_view kArea = "workbench";

// Index into DemoAccounts().
constexpr size_t kManager = 0;  // 王建国
// Besides picking memos, this index decides in SeedAccount who gets the finished work, and it
// finds the employee whose correction the manager has to approve.
constexpr size_t kBusy = 1;     // 李娜
constexpr size_t kDispatcher = 2;

struct DemoMemo {
  std::string text;
  std::optional<int64_t> age;  // since the last change; none: handed over without one
};

// A dozen notes of a working day per account (call-backs, quotes, drivers);
// 李娜's include the hostile ones: markup and script, a 2,000-character
// note, a 200-character string without a break, one without a time.
std::vector<DemoMemo> Memos(size_t account) {
  // The common list. The switch below replaces entries by position, so inserting or reordering
  // lines here changes which notes an account loses.
  std::vector<DemoMemo> day = {
      {"10:30 给昆山鑫隆包装回电话，问下周三那批纸箱几点装车", 20 * kMinute},
      {"临沂到上海 9.6 米高栏，货主报 5800，司机要 6200，下午再谈", 50 * kMinute},
      {"义乌小商品那票零担：拼车的司机 139-1234-5678，说明早能到", 2 * kHour},
      {"报价：昆山→成都 13 米平板 11500，不含税，今天给回复", 3 * kHour},
      {"临沂顺达那票货：运价 6500 能谈到 6300，周五前定", 4 * kHour},
      {"王师傅（鲁Q·6K310）回程空车，周四可以装临沂的货", 5 * kHour},
      {"提醒货主准备回单，卸完货拍照发群里", 7 * kHour},
      {"明早 8 点前给寿光刘建华回电话，确认 9.6 米高栏", kDay},
      {"义乌→广州 4.2 米厢车，货主要带尾板的，找 3 个司机比价", kDay + 3 * kHour},
      {"本周要回访的老客户：\n1. 昆山鑫隆包装材料有限公司\n2. 临沂顺达物流\n3. 义乌恒丰小商品",
       2 * kDay},
      {"下午三点前把昆山那单的运费发票信息发给财务", 3 * kDay},
      {"月底前把 3 张回单拍照上传", 9 * kDay},
  };
  switch (account) {
    case kBusy:
      day[2] = {"<b>别忘了</b><script>alert('备忘')</script> 问张秀英要发票抬头", kDay + 2 * kHour};
      day[5] = {"<img src=x onerror=alert(1)>司机电话 139-1234-5678，临沂装货", 5 * kHour};
      day[8] = {RepeatChars("货主说装货要排队，司机最好早上六点前到，带好篷布和绑带，"
                            "卸货地址在市场后门。",
                            2000),
                4 * kDay};
      day[9] = {RepeatChars("KS2026LY139123456785YW", 200), kDay + 5 * kHour};
      day[10] = {"老系统转来的：昆山鑫隆的对账单还没寄", std::nullopt};
      return day;
    case kManager:
      day[0] = {"周一例会：讲纠错要写清原因", 20 * kMinute};
      day[6] = {"李娜、张伟的成交凭证看清楚再批", 7 * kHour};
      return day;
    case kDispatcher:
      day[3] = {"徐州重工那车机械配件要平板车", 90 * kMinute};
      return day;
    default:
      return day;
  }
}

// `back` before now, but not before the period starts.
int64_t Within(int64_t now, const WorkPeriod& period, int64_t back) {
  // If the period began 10 minutes ago and `back` is 25 minutes, the result is the start of the
  // period.
  return std::max(now - back, period.from);
}

// Ordering by id keeps the choice of orders the same from one seeding to the next.
std::vector<int64_t> OrdersIn(Connection& conn, int64_t employee_id, std::string_view status) {
  auto q = conn.Prepare("SELECT id FROM orders WHERE employee_id = ? AND status = ? ORDER BY id");
  q.With(employee_id, status);
  std::vector<int64_t> ids;
  while (q.Next()) ids.push_back(q.Int(0));
  return ids;
}

void AddApprovedReview(Connection& conn, const Employee& e, int64_t order_id, bool deal,
                       int64_t decided_at) {
  // Selecting from orders copies the reason and prices from the order itself, and inserts nothing
  // if the id does not exist. A deal with prices 5000 and 4600 gets 400 as both spread and service
  // fee; a correction gets null for both. The review is dated as submitted three hours before its
  // decision.
  conn.Prepare(
          "INSERT INTO order_reviews (order_id, review_type, submitter_id, state, "
          "receipt_file_name, invalid_reason, decided_by, created_at, decided_at, seeded_for, "
          "spread, service_fee) "
          "SELECT id, ?1, ?2, 'approved', ?3, invalid_reason, ?4, ?5, ?6, ?7, "
          "CASE WHEN ?1 = 'deal' THEN shipper_price - driver_price END, "
          "CASE WHEN ?1 = 'deal' THEN shipper_price - driver_price END FROM orders WHERE id = ?8")
      .With(deal ? "deal" : "invalid_source", e.id, deal ? "收款凭证.jpg" : "", e.manager_id,
            decided_at - 3 * kHour, decided_at, e.id, order_id)
      .Run();
}

// Work done in every period: the earlier periods reach back as far as the
// calendar allows, so that each period counts more than the one inside it.
void SeedWorkDone(Connection& conn, const Employee& e, int64_t now) {
  const std::array<WorkPeriod, 4> p = WorkPeriods(now);
  // Subtracting now - today + X from now leaves today - X, so those offsets count back from the
  // start of p[0] whatever the hour. With 27 hours, the moment lies 27 hours before that start,
  // unless Within moves it up to the start of its own period.
  const int64_t today = p[0].from;
  const std::vector<int64_t> completed = OrdersIn(conn, e.id, order_status::kCompleted);
  const std::vector<int64_t> invalid = OrdersIn(conn, e.id, order_status::kInvalidSource);
  // The feedback loop takes an index modulo completed.size(), which would divide by zero for an
  // empty list. Corrections are skipped too in that case.
  if (completed.empty()) return;

  // Three entries are limited to p[0], two to p[1], three to p[2] and four to p[3].
  const std::array<int64_t, 12> feedbacks = {
      Within(now, p[0], 25 * kMinute),
      Within(now, p[0], 2 * kHour),
      Within(now, p[0], 5 * kHour),
      Within(now, p[1], now - today + 27 * kHour),
      Within(now, p[1], now - today + 53 * kHour),
      Within(now, p[2], now - today + 6 * kDay),
      Within(now, p[2], now - today + 9 * kDay),
      Within(now, p[2], now - today + 13 * kDay),
      Within(now, p[3], now - today + 40 * kDay),
      Within(now, p[3], now - today + 75 * kDay),
      Within(now, p[3], now - today + 120 * kDay),
      Within(now, p[3], now - today + 160 * kDay),
  };
  constexpr std::array<const char*, 4> kResults = {"has_cargo", "no_answer", "idle", "booked"};
  constexpr std::array<const char*, 4> kNotes = {"有一票去上海的货，等报价", "没接，晚点再打",
                                                 "说这阵淡季，下月再看", "约了下周二装车"};
  // Results and notes are parallel lists of four and rotate together, so both must keep the same
  // length and order. The completed orders rotate as well, so one order can carry several
  // feedbacks.
  for (size_t i = 0; i < feedbacks.size(); ++i) {
    FeedbackInput in;
    in.result = kResults[i % kResults.size()];
    in.note = kNotes[i % kNotes.size()];
    // Only the booked result, at indexes 3, 7 and 11, gets a next contact, two days after the
    // feedback.
    if (in.result == "booked") in.next_contact_at = feedbacks[i] + 2 * kDay;
    const int64_t id =
        InsertFeedback(conn, std::nullopt, completed[i % completed.size()], e.id, in, feedbacks[i]);
    // The mark is set afterwards because InsertFeedback is not given it. ShiftAccount and
    // ResetDemoWorkbench find these rows by seeded_for alone.
    conn.Prepare("UPDATE lead_feedbacks SET seeded_for = ? WHERE id = ?").With(e.id, id).Run();
  }

  const std::array<int64_t, 7> deals = {
      Within(now, p[0], 40 * kMinute),
      Within(now, p[1], now - today + 30 * kHour),
      Within(now, p[2], now - today + 8 * kDay),
      Within(now, p[2], now - today + 15 * kDay),
      Within(now, p[3], now - today + 50 * kDay),
      Within(now, p[3], now - today + 100 * kDay),
      Within(now, p[3], now - today + 150 * kDay),
  };
  // Unlike the feedbacks, each deal needs an order of its own. With three completed orders only
  // the first three deals are written, and the oldest dates drop out.
  for (size_t i = 0; i < deals.size() && i < completed.size(); ++i) {
    AddApprovedReview(conn, e, completed[i], true, deals[i]);
  }
  const std::array<int64_t, 3> corrections = {
      Within(now, p[0], 90 * kMinute),
      Within(now, p[2], now - today + 11 * kDay),
      Within(now, p[3], now - today + 70 * kDay),
  };
  // Corrections hang on the orders already closed as invalid, again one each, stopping at the
  // shorter list.
  for (size_t i = 0; i < corrections.size() && i < invalid.size(); ++i) {
    AddApprovedReview(conn, e, invalid[i], false, corrections[i]);
  }
}

// An order of `employee` under review since `at`, with its pending review
// written by `seed_owner`'s seed (none for the benchmark's).
void AddPendingApproval(Connection& conn, const Employee& employee, bool deal, int64_t at, int seq,
                        std::optional<int64_t> seed_owner) {
  struct Load {
    const char* origin;
    const char* dest;
    const char* cargo;
    double tons;
    double freight;
    const char* shipper;
    const char* contact;
  };
  static constexpr std::array<Load, 4> kLoads = {{
      {"潍坊", "郑州", "大葱", 20, 4300, "寿光裕丰蔬菜合作社", "马建军"},
      {"泉州", "武汉", "鞋材", 9, 5100, "晋江鸿达鞋材厂", "林小燕"},
      {"保定", "太原", "纸箱", 15, 2100, "保定顺和包装有限公司", "王志强"},
      {"济宁", "合肥", "化肥", 30, 3600, "济宁丰农化肥站", "孔德山"},
  }};
  // The sequence number picks the load, so 6 takes entry 2, and it also makes the phone and order
  // numbers below differ. It must not be negative.
  const Load& l = kLoads[static_cast<size_t>(seq) % kLoads.size()];
  Order o;
  o.employee_id = employee.id;
  o.origin = l.origin;
  o.dest = l.dest;
  o.cargo_name = l.cargo;
  o.weight_tons = l.tons;
  o.freight_amount = l.freight;
  o.shipper_name = l.shipper;
  o.contact_name = l.contact;
  o.vehicle_type = "高栏";
  o.vehicle_length = "9.6米";
  char buf[24];
  // Always eleven digits for the sequence numbers used here: 2 gives 15930000002.
  std::snprintf(buf, sizeof buf, "159%08d", 30000000 + seq);
  o.contact_phone = buf;
  const std::string day = BackendTime(at);
  std::snprintf(buf, sizeof buf, "8%06d", seq % 1000000);
  // The slices expect a date written like 2026-03-09; with sequence number 2 that gives
  // LC2603098000002. The last six digits repeat after a million orders.
  o.order_no = "LC" + day.substr(2, 2) + day.substr(5, 2) + day.substr(8, 2) + buf;
  // The times are derived backwards from `at` to stay in order: created two days earlier, accepted
  // half an hour after that, and under review from `at` on.
  o.created_at = at - 2 * kDay;
  o.accepted_at = o.created_at + 30 * kMinute;
  o.status_updated_at = at;
  if (deal) {
    o.status = order_status::kDealPendingReview;
    o.logistics = stage::kDelivered;
    o.stage_started_at = at - 5 * kHour;
    o.driver_name = "周大鹏";
    o.driver_plate = "粤S5T803";
    o.driver_phone = "13652017788";
    o.trade_channel = "offline";
    o.shipper_price = l.freight;
    // A fixed margin of 400 below the freight; a load of 2100 leaves the driver 1700.
    o.driver_price = l.freight - 400;
    o.receipt_key = "deal_receipt/demo/approval-" + std::to_string(seq) + ".jpg";
    o.receipt_file_name = "收款凭证.jpg";
  } else {
    o.status = order_status::kInvalidPendingReview;
    o.logistics = stage::kInquiry;
    o.stage_started_at = o.accepted_at;
    o.invalid_reason = "empty_number";
    o.invalid_remark = "打过去是空号";
  }
  // The order goes in first because the review refers to its id.
  const int64_t order_id = InsertOrder(conn, o);
  // No state or decision is given here, so those columns take the table's defaults, whereas
  // AddApprovedReview writes them itself.
  conn.Prepare(
          "INSERT INTO order_reviews (order_id, review_type, submitter_id, receipt_key, "
          "receipt_file_name, invalid_reason, invalid_remark, created_at, seeded_for) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .With(order_id, deal ? "deal" : "invalid_source", employee.id, o.receipt_key,
            o.receipt_file_name, o.invalid_reason, o.invalid_remark, at, seed_owner)
      .Run();
}

void SeedAccount(Connection& conn, size_t account, const Employee& e, int64_t now) {
  for (const DemoMemo& m : Memos(account)) {
    // A memo without an age is dated 30 days back but keeps updated_at empty, so it has no time of
    // change. In both cases created_at lies two hours before the change.
    const int64_t changed = now - m.age.value_or(30 * kDay);
    std::optional<int64_t> updated;
    if (m.age) updated = changed;
    conn.Prepare(
            "INSERT INTO memos (employee_id, text, created_at, updated_at) VALUES (?, ?, ?, ?)")
        .With(e.id, m.text, changed - 2 * kHour, updated)
        .Run();
  }
  if (account == kBusy) SeedWorkDone(conn, e, now);
  if (account == kManager) {
    // One more correction of 李娜's and one more deal of 张伟's.
    const auto lina = FindEmployee(conn, DemoAccounts()[kBusy].username);
    const auto zhang = FindEmployee(conn, DemoAccounts()[kDispatcher].username);
    // Skipped when the employee is missing or reports to someone else, since the approval is meant
    // for this manager. The manager's id is passed as seed owner, so resetting the manager removes
    // these rows although the orders belong to others.
    if (lina && lina->manager_id == e.id) {
      AddPendingApproval(conn, *lina, false, now - 25 * kMinute, 1, e.id);
    }
    if (zhang && zhang->manager_id == e.id) {
      AddPendingApproval(conn, *zhang, true, now - 2 * kHour, 2, e.id);
    }
  }
  // Records the moment the rows were dated from, under the same area and employee that
  // SeedDemoWorkbench passes to SeedOrRedateDemo.
  SetDemoDatedAt(conn, kArea, e.id, now);
}

// The orders, and the reviews hung on them, move with the orders' dating.
void ShiftAccount(Connection& conn, int64_t owner, int64_t by) {
  // Adding to a null leaves it null in SQL, so a memo without a time stays without one. This moves
  // every memo of the account, not only the seeded ones.
  conn.Prepare(
          "UPDATE memos SET created_at = created_at + ?1, updated_at = updated_at + ?1 "
          "WHERE employee_id = ?2")
      .With(by, owner)
      .Run();
  // Goes by seeded_for, so feedbacks entered by the user keep their times. An empty
  // next_contact_at stays empty.
  conn.Prepare(
          "UPDATE lead_feedbacks SET created_at = created_at + ?1, "
          "next_contact_at = next_contact_at + ?1 WHERE seeded_for = ?2")
      .With(by, owner)
      .Run();
}

}  // namespace

// Handles all demo accounts in one transaction and returns true if at least one was seeded.
// Accounts without an employee are passed over.
bool SeedDemoWorkbench(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  bool seeded = false;
  const auto& accounts = DemoAccounts();
  for (size_t a = 0; a < accounts.size(); ++a) {
    auto e = FindEmployee(*conn, accounts[a].username);
    if (!e) continue;
    // Both ways are handed over as callbacks: a full seeding, or a shift of the existing rows by
    // an offset. With |= the call runs for each account found, even after an earlier one returned
    // true.
    seeded |= SeedOrRedateDemo(
        *conn, kArea, e->id, now, [&] { SeedAccount(*conn, a, *e, now); },
        [&](int64_t by) { ShiftAccount(*conn, e->id, by); });
  }
  tx.Commit();
  return seeded;
}

bool ResetDemoWorkbench(Database& db, std::string_view username, int64_t now) {
  const size_t account = DemoAccountIndex(username);
  // DemoAccountIndex gives the list's size for a name it does not know, so only demo accounts can
  // be reset.
  if (account == DemoAccounts().size()) return false;
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return false;
  // Approvals of the seed came with orders of their own (of someone else);
  // work done hangs on the account's own orders, which stay.
  for (const char* sql : {"DELETE FROM memos WHERE employee_id = ?1",
                          "DELETE FROM lead_feedbacks WHERE seeded_for = ?1",
                          "DELETE FROM orders WHERE employee_id <> ?1 AND id IN "
                          "(SELECT order_id FROM order_reviews WHERE seeded_for = ?1)",
                          "DELETE FROM order_reviews WHERE seeded_for = ?1"}) {
    // The order of the statements matters: the orders are found through their reviews' seeded_for,
    // so the reviews have to be deleted last. The test on employee_id spares the account's own
    // orders.
    conn->Prepare(sql).With(e->id).Run();
  }
  // Runs in the same transaction as the deletes, so both are committed together.
  SeedAccount(*conn, account, *e, now);
  tx.Commit();
  return true;
}

// Returns the count, or -1 if the user does not exist.
int GiveTodos(Database& db, std::string_view username, int count, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return -1;
  // The number of leads already present offsets the phone numbers, so a later run continues the
  // series: with 120 leads the first new one gets 19900000120.
  int64_t existing = 0;
  {
    auto q = conn->Prepare("SELECT COUNT(*) FROM leads");
    if (q.Next()) existing = q.Int(0);
  }
  static constexpr std::array<const char*, 6> kNames = {"刘建华", "张秀英", "王大勇",
                                                        "赵德明", "陈国强", "孙丽"};
  static constexpr std::array<std::array<const char*, 3>, 4> kRoutes = {{
      {"寿光", "北京", "黄瓜"},
      {"临沂", "上海", "日用百货"},
      {"赣州", "深圳", "脐橙"},
      {"郑州", "西安", "面粉"},
  }};
  // Waiting for feedback, their holds more than a day away (and so listed as
  // lead- to-dos, not about to be taken back).
  const int64_t span = kLeadHoldPeriod - kTodoLeadDeadlineNear - 2 * kHour;
  for (int i = 0; i < count; ++i) {
    const auto& r = kRoutes[static_cast<size_t>(i) % kRoutes.size()];
    Lead l;
    l.channel = "a";
    l.employee_id = e->id;
    l.contact_name = kNames[static_cast<size_t>(i) % kNames.size()];
    char phone[24];
    std::snprintf(phone, sizeof phone, "199%08lld", static_cast<long long>(existing + i));
    l.contact_phone = phone;
    l.origin = r[0];
    l.dest = r[1];
    l.cargo_name = r[2];
    l.reclaim_kind = lead_kind::kHold;
    // Spreads the deadlines evenly: with a count of 3 the offsets are 0, half the span and the
    // whole span. A count of 1 is treated apart because count - 1 would divide by zero.
    l.reclaim_at = now + kTodoLeadDeadlineNear + kHour + (count > 1 ? span * i / (count - 1) : 0);
    // Derived backwards so that exactly one hold period lies between handing over and deadline.
    // The latest deadline gives a lead handed over an hour ago, so none lies in the future.
    l.handed_at = *l.reclaim_at - kLeadHoldPeriod;
    l.created_at = *l.handed_at;
    InsertLead(*conn, l);
  }
  tx.Commit();
  return count;
}

// Returns -1 if the user is unknown, is not a manager or has no current team member; otherwise the
// count.
int GiveApprovals(Database& db, std::string_view manager, int count, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto m = FindEmployee(*conn, manager);
  if (!m || !m->is_manager) return -1;
  std::vector<Employee> team;
  {
    auto q = conn->Prepare(
        "SELECT id FROM employees WHERE manager_id = ? AND left_at IS NULL ORDER BY id");
    q.With(m->id);
    // The ids are collected first, so the query is finished with before LoadEmployee uses the same
    // connection.
    std::vector<int64_t> ids;
    while (q.Next()) ids.push_back(q.Int(0));
    for (int64_t id : ids) {
      if (auto e = LoadEmployee(*conn, id)) team.push_back(std::move(*e));
    }
  }
  // The loop below takes an index modulo team.size(), so an empty team has to stop here.
  if (team.empty()) return -1;
  // Used as the start of the sequence numbers, so that a later run continues with other order and
  // phone numbers.
  int64_t existing = 0;
  {
    auto q = conn->Prepare("SELECT COUNT(*) FROM orders");
    if (q.Next()) existing = q.Int(0);
  }
  for (int i = 0; i < count; ++i) {
    // Orders go round the team in turn, even indexes as deals and odd ones as corrections.
    // Submission times repeat every 300 entries: index 299 lies 299 minutes back, index 300 is at
    // now again. Without a seed owner, ResetDemoWorkbench does not pick these reviews up.
    AddPendingApproval(*conn, team[static_cast<size_t>(i) % team.size()], i % 2 == 0,
                       now - (i % 300) * kMinute, static_cast<int>(existing) + i, std::nullopt);
  }
  tx.Commit();
  return count;
}

}  // namespace backend
