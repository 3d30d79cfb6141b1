// Demo messages: for every demo account about eighty notifications of every
// kind over the last week (a third unread, pointing at its own orders,
// leads and contacts), the company's announcements (three unread, the rest
// read, one withdrawn) and system messages, and about 150 calls of the past
// week; with rows of hostile text and rows that lack a title, a name or an
// order.
#include <algorithm>
#include <array>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/leads/leads.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// Every time in the tables filled here is in whole seconds, so ages and shifts are added and
// subtracted directly.
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// Names this area's dating rows; seeding, redating and resetting must all pass the same value to
// find each other's records.
constexpr std::string_view kArea = "messages";
// It shares its key space with employee ids, so it must stay a number no employee has.
constexpr int64_t kEveryone = 0;  // demo_area_dating row of the notices to everyone
constexpr int kNotifications = 80;
constexpr int kCalls = 150;

// Markup in a title, a body or a caller's name has to reach the screen as literal text; these
// strings make it obvious when it does not.
constexpr const char* kHtmlTitle = "<img src=x onerror=alert(1)>";
constexpr const char* kHtmlBody =
    "<script>alert('通知')</script><img src=x onerror=alert(1)> &amp; &lt;b&gt;不是粗体&lt;/b&gt;";

struct Announcement {
  std::string_view kind;
  std::string title;
  std::string body;
  const char* author;
  // SeedEveryone subtracts this from the seeding time, so a larger age means an older notice.
  int64_t age;  // published this long before the seeding
  // True makes SeedAccount write a read mark for each demo account; false writes none.
  bool read;
  bool withdrawn;
};

// The notices to everyone, newest first.
std::vector<Announcement> Announcements() {
  using notice_kind::kAnnounce;
  // A body long enough to need scrolling, built by repeating three rules.
  const std::string rules = RepeatChars(
      "一、运费以回单为准，回单拍照上传后 3 个工作日内结算。\n"
      "二、异常费用（压车、二次装卸）需当天报备，附照片。\n"
      "三、月结客户对账单每月 5 日前发出。\n\n",
      2000);
  // Titles double as keys, since SeedAccount finds a notice by its title; keep them distinct. Five
  // rows are not marked read, yet only three count in UnseenAnnouncements: the withdrawn one drops
  // out by withdrawn_at, and the one about number changes because its kind is system.
  return {
      {kAnnounce, "五一假期值班安排",
       "5 月 1 日至 5 日每天安排两人值班，值班表已发群里。\n值班期间接单照常，审批由王建国负责。",
       "行政部", 2 * kHour, false, false},
      {kAnnounce, std::string(kHtmlTitle) + "系统升级通知", kHtmlBody, "技术部", kDay, false,
       false},
      {kAnnounce, "运费结算新规（请读完）", rules, "财务部", 2 * kDay, false, false},
      {notice_kind::kSystem, "系统维护通知", "本周六 23:00 至 23:30 系统维护，期间无法接单。",
       "系统", 3 * kDay, true, false},
      {kAnnounce, "四月业绩通报", "四月全组成交 326 单，环比增长 12%。感谢大家！", "销售部",
       4 * kDay, true, false},
      {kAnnounce, "安全行车提醒", "雨季到了，请提醒司机注意防滑，货物做好防水。", "安全组",
       6 * kDay, true, false},
      {kAnnounce, "（测试）请忽略", "这条公告发错了，已撤回。", "行政部", 7 * kDay, false, true},
      {notice_kind::kSystem, "新功能：改号审核", "通讯录修改电话后需要后台审核，审核通过才会生效。",
       "系统", 8 * kDay, false, false},
      {kAnnounce, "通讯录上线", "电脑端可以管理货主和司机了，记得写跟进。", "技术部", 10 * kDay,
       true, false},
      {kAnnounce, "客户信息保密规定", "客户电话只用于业务联系，严禁外传。", "行政部", 15 * kDay,
       true, false},
      {kAnnounce, "关于规范报价的通知", "报价前先查参考价，低于成本的报价要经理同意。", "销售部",
       20 * kDay, true, false},
  };
}

// What an account's notifications and calls point at.
struct Refs {
  // Any text here except the order number may be empty, and the code that uses it has to cope with
  // that.
  struct OrderRef {
    int64_t id;
    std::string line;  // "LC… · 寿光 → 北京 · 黄瓜"
    std::string order_no;
    std::string contact_name;
    std::string contact_phone;
    std::string driver_name;
    std::string driver_phone;
  };
  struct LeadRef {
    int64_t id;
    std::string text;  // "刘建华（寿光 → 北京）"
  };
  struct ContactRef {
    int64_t id;
    std::string kind;
    std::string name;
    std::string phone;
  };
  // Each list is in id order and may be empty; Pick turns a row counter into an entry and gives
  // null for an empty list.
  std::vector<OrderRef> orders;
  std::vector<LeadRef> leads;
  std::vector<ContactRef> contacts;
  std::vector<OrderRef> team_reviews;  // a manager's: orders of the team under review
};

// Loads everything the generated rows can point at, so that each link leads to a record the
// account really has. The orders, leads and contacts must therefore be in the database before this
// runs.
Refs ReadRefs(Connection& conn, const Employee& e) {
  Refs r;
  // Reads columns by position, in the order kOrderCols selects them; a column added in the middle
  // there shifts every index here. Empty parts are skipped together with their separator, so an
  // order without a route or cargo is just its number.
  auto order = [](const Query& q) {
    std::string line = q.Text(1);
    const std::string route = RouteText(q.Text(2), q.Text(3));
    if (!route.empty()) line += " · " + route;
    if (!q.Text(4).empty()) line += " · " + q.Text(4);
    return Refs::OrderRef{q.Int(0), line, q.Text(1), q.Text(5), q.Text(6), q.Text(7), q.Text(8)};
  };
  constexpr std::string_view kOrderCols =
      "SELECT o.id, o.order_no, o.origin, o.dest, o.cargo_name, o.contact_name, o.contact_phone, "
      "o.driver_name, o.driver_phone FROM orders o ";
  {
    auto q = conn.Prepare(std::string(kOrderCols) +
                          "WHERE o.employee_id = ? AND o.order_no <> '' ORDER BY o.id");
    q.With(e.id);
    while (q.Next()) r.orders.push_back(order(q));
  }
  {
    // Joined through the submitter's manager, with one row per review: an order submitted twice
    // appears twice. The id taken is the order's, not the review's.
    auto q = conn.Prepare(std::string(kOrderCols) +
                          "JOIN order_reviews v ON v.order_id = o.id JOIN employees s ON "
                          "s.id = v.submitter_id WHERE s.manager_id = ? ORDER BY v.id");
    q.With(e.id);
    while (q.Next()) r.team_reviews.push_back(order(q));
  }
  {
    // A lead whose channel is NULL is left out as well, because a comparison with NULL is not true
    // in SQL.
    auto q = conn.Prepare(
        "SELECT id, contact_name, origin, dest FROM leads WHERE employee_id = ? AND channel <> "
        "'a1' ORDER BY id");
    q.With(e.id);
    while (q.Next()) {
      // A lead without a name still gets a readable text, and one without a route gets no empty
      // brackets.
      const std::string name = q.Text(1).empty() ? "货主" : q.Text(1);
      const std::string route = RouteText(q.Text(2), q.Text(3));
      r.leads.push_back({q.Int(0), name + (route.empty() ? "" : "（" + route + "）")});
    }
  }
  {
    // Deleted contacts are skipped so that no notification or call links to one.
    auto q = conn.Prepare(
        "SELECT id, kind, name, phone FROM contacts WHERE employee_id = ? AND deleted_at IS NULL "
        "ORDER BY id");
    q.With(e.id);
    while (q.Next()) r.contacts.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3)});
  }
  return r;
}

template <typename T>
const T* Pick(const std::vector<T>& items, int i) {
  // The index wraps around, so a short list serves any number of rows: with 3 items, i = 7 gives
  // item 1. The pointer refers into the vector and is good only while that vector is alive and
  // unchanged.
  return items.empty() ? nullptr : &items[static_cast<size_t>(i) % items.size()];
}

std::string NameOf(const std::string& name) { return name.empty() ? "未命名" : name; }

// About eighty notifications, the newest first, a third unread.
std::vector<std::pair<NewNotification, bool>> AccountNotifications(const Employee& e, const Refs& r,
                                                                   int64_t t) {
  namespace c = notification_category;
  namespace k = notification_kind;
  // Each notification is paired with whether it has been read, because NewNotification has no such
  // field.
  std::vector<std::pair<NewNotification, bool>> out;
  for (int i = 0; i < kNotifications; ++i) {
    NewNotification n;
    n.employee_id = e.id;
    // Uneven gaps that still run strictly backwards: the smallest step is 7200 - 2 * 1020 = 5160
    // seconds. Row 0 is 5 minutes old and row 79 is 570120 seconds old, about 6.6 days, which
    // keeps all of them inside the week.
    n.at = t - i * 2 * kHour - (i % 3) * 17 * kMinute - 5 * kMinute;
    const auto* order = Pick(r.orders, i);
    const auto* lead = Pick(r.leads, i);
    // Stepping by seven spreads neighbouring rows over different contacts.
    const auto* contact = Pick(r.contacts, i * 7);
    // The last digit of i chooses the kind of row. Where the record it needs is missing, n keeps
    // its defaults and its empty title, which is filled in after the switch. In each braced list
    // n.at is read before the assignment replaces n, so the time survives.
    switch (i % 10) {
      case 0:
      case 7:
        // Only a manager with team reviews gets approvals, and only on rows ending in 7; for
        // others those rows are assigned orders, like the rows ending in 0.
        if (i % 10 == 7 && e.is_manager && !r.team_reviews.empty()) {
          const auto* review = Pick(r.team_reviews, i);
          // The reference type contains "order", so the id has to be that of an order; ReadRefs
          // supplies exactly that.
          n = {e.id,
               k::kTodo,
               c::kReviewPending,
               "成交待审批",
               "组员提交了成交：" + review->line,
               ref_type::kOrderReview,
               review->id,
               n.at};
        } else if (order) {
          n = {e.id,
               k::kTodo,
               c::kOrderAssigned,
               "新订单已分到你名下",
               order->line + "，请尽快配车。",
               ref_type::kOrder,
               order->id,
               n.at};
        }
        break;
      case 1:
        if (order) {
          n = {e.id,        k::kSystem,       c::kReviewResult, "成交已通过",
               order->line, ref_type::kOrder, order->id,        n.at};
        }
        break;
      case 2:
        if (lead) {
          n = {e.id,
               k::kAlert,
               c::kShipperReclaim,
               "线索即将回到线索池",
               lead->text + " 再有 5 天没有跟进就会回到线索池，跟进一次可再留 15 天。",
               ref_type::kLead,
               lead->id,
               n.at};
        }
        break;
      case 3:
        if (contact) {
          n = {e.id,
               k::kTodo,
               c::kContactTransfer,
               "有客户划给你",
               "王建国把货主 " + NameOf(contact->name) + " 划给了你，请及时跟进。",
               ref_type::kContact,
               contact->id,
               n.at};
        }
        break;
      case 4:
        if (contact) {
          // The appointment lies one hour after the notification. The formatted time loses its
          // first five characters and keeps the next eleven, so this depends on the layout
          // BackendTime produces.
          n = {e.id,
               k::kAlert,
               c::kAppointment,
               "预约快到了",
               NameOf(contact->name) + " · 预约沟通 · " + BackendTime(n.at + kHour).substr(5, 11),
               ref_type::kContact,
               contact->id,
               n.at};
        }
        break;
      case 5:
        // Points at nothing, so it needs no record and appears for every account; the list route
        // sends its missing id as 0.
        n = {e.id,
             k::kSystem,
             c::kSystem,
             "账号安全提醒",
             "你的账号在一台新电脑上登录。\n如果不是你本人，请立即修改密码。",
             "",
             std::nullopt,
             n.at};
        break;
      case 6:
        if (order) {
          n = {e.id,
               k::kAlert,
               c::kReviewResult,
               "成交被驳回",
               order->line + "。驳回原因：收款凭证看不清，请重新上传。",
               ref_type::kOrder,
               order->id,
               n.at};
        }
        break;
      case 8:
        if (contact) {
          n = {e.id,
               k::kSystem,
               c::kPhoneReview,
               "号码修改已通过",
               NameOf(contact->name) + "：新号码已生效",
               ref_type::kContact,
               contact->id,
               n.at};
        }
        break;
      case 9:
        if (lead) {
          n = {e.id,
               k::kAlert,
               c::kLeadReturned,
               "线索已回到线索池",
               lead->text + " 15 天内没有再跟进，已回到线索池。",
               ref_type::kLead,
               lead->id,
               n.at};
        }
        break;
    }
    // This must come before row 14 is blanked below, or that row would get the fallback title
    // back.
    if (n.title.empty()) n.title = "通知";  // nothing to point at: a plain one
    // Hostile and odd rows.
    if (i == 3) {
      // Only the texts change: the row keeps its link to a contact, and as one of the first eight
      // it is unread.
      n.title = std::string(kHtmlTitle) + "新客户";
      n.body = kHtmlBody;
    }
    // Leaves the title empty on purpose, to show a row that has none.
    if (i == 14) n.title.clear();
    if (i == 21) {
      // With this category CategoryLabel returns an empty label, and the empty kind matches none
      // of the named ones.
      n.kind = "";
      n.category = "legacy_remind";  // a category this backend no longer knows
      n.title = "旧版提醒";
      n.body = "这是旧版本留下的提醒。";
    }
    // A review reference without an id: the client opens the approvals as a whole, not one record.
    if (i == 25 && e.is_manager) {
      n = {e.id,
           k::kTodo,
           c::kReviewPending,
           "纠错待审批",
           "组员提交了纠错，请到审批里处理。",
           ref_type::kReview,
           std::nullopt,
           n.at};
    }
    // Leaves 23 of the 80 unread: the first eight, the eight multiples of 9 from 9 to 72, and the
    // seven multiples of 11 from 11 to 77.
    const bool read = !(i < 8 || i % 9 == 0 || i % 11 == 0);
    out.emplace_back(std::move(n), read);
  }
  return out;
}

// About 150 calls of the past week, the newest first.
std::vector<NewCall> AccountCalls(const Employee& e, const Refs& r, int64_t t) {
  std::vector<NewCall> out;
  for (int i = 0; i < kCalls; ++i) {
    NewCall call;
    call.employee_id = e.id;
    // Steps of 49 or 70 minutes, so the order never reverses. Row 149 is 9983 + 6 + 2 = 9991
    // minutes old, just under seven days.
    call.at = t - i * 67 * kMinute - (i % 7) * 3 * kMinute - 2 * kMinute;
    call.party = "shipper";
    const auto* contact = Pick(r.contacts, i * 3);
    const auto* order = Pick(r.orders, i);
    // Of every five calls, three go to contacts and two come from orders. Without orders all five
    // fall back to contacts; with neither, the row keeps only its employee, party and time.
    if (i % 5 >= 3 && order) {
      // A driver is used only if the order has a driver's number; otherwise the call goes to the
      // order's contact.
      const bool driver = i % 5 == 4 && !order->driver_phone.empty();
      call.party = driver ? "driver" : "shipper";
      call.display_name = driver ? order->driver_name : order->contact_name;
      call.phone = driver ? order->driver_phone : order->contact_phone;
      call.order_id = order->id;
      call.order_no = order->order_no;
    } else if (contact) {
      // Any kind other than "driver" counts as a shipper, so party holds one of its two permitted
      // values.
      call.party = contact->kind == "driver" ? "driver" : "shipper";
      call.display_name = contact->name;
      call.phone = contact->phone;
      call.contact_id = contact->id;
    }
    if (i == 7) {  // neither a name nor an order
      // The whole call is replaced, which drops the contact picked above; call.at is read before
      // the assignment and so is kept.
      call =
          NewCall{.employee_id = e.id, .party = "shipper", .phone = "13912340007", .at = call.at};
    }
    if (i == 11) call.display_name = kHtmlTitle;
    // Five digits are below the seven that the redial route requires, so the log shows this call
    // as one that cannot be repeated.
    if (i == 19) {  // a service line of five digits: nothing to call back
      call = NewCall{.employee_id = e.id, .party = "driver", .phone = "95105", .at = call.at};
    }
    out.push_back(std::move(call));
  }
  return out;
}

// Writes all the rows of one account and then its dating row. The notices to everyone must exist
// already, because the read marks are selected from them; without them no mark would be written
// and nothing would fail. The caller holds the transaction.
void SeedAccount(Connection& conn, const Employee& e, int64_t now) {
  const Refs refs = ReadRefs(conn, e);
  for (const auto& [n, read] : AccountNotifications(e, refs, now)) {
    const int64_t id = AddNotification(conn, n);
    // AddNotification always writes an unread row, so a read one needs this second statement.
    if (read) conn.Prepare("UPDATE messages SET is_read = 1 WHERE id = ?").With(id).Run();
  }
  for (const auto& call : AccountCalls(e, refs, now)) LogCall(conn, call);
  // A system message to this employee alone; its kind keeps it out of the count of unseen
  // announcements.
  conn.Prepare(
          "INSERT INTO notices (kind, employee_id, title, body, author_name, published_at) "
          "VALUES (?, ?, ?, ?, '系统', ?)")
      .With(notice_kind::kSystem, e.id, "请登记工作手机",
            "在“消息 → 通话”里登记你的工作手机，通话记录才能对上号。", now - 5 * kHour)
      .Run();
  // The announcements read long ago were read on every device.
  for (const auto& a : Announcements()) {
    if (!a.read) continue;
    // An empty device_id is matched by every device's queries, so one row covers them all. The
    // mark is dated an hour after publication. Testing employee_id IS NULL keeps a personal notice
    // with the same title from being marked.
    conn.Prepare(
            "INSERT OR IGNORE INTO notice_marks (notice_id, employee_id, device_id, seen_at) "
            "SELECT id, ?, '', published_at + 3600 FROM notices WHERE employee_id IS NULL AND "
            "title = ?")
        .With(e.id, a.title)
        .Run();
  }
  // Records the moment all the ages above were counted from.
  SetDemoDatedAt(conn, kArea, e.id, now);
}

void SeedEveryone(Connection& conn, int64_t now) {
  for (const auto& a : Announcements()) {
    const int64_t at = now - a.age;
    // No employee_id is given; the queries treat a notice where it is NULL as meant for everyone.
    conn.Prepare(
            "INSERT INTO notices (kind, title, body, author_name, published_at, withdrawn_at) "
            "VALUES (?, ?, ?, ?, ?, ?)")
        .With(a.kind, a.title, a.body, a.author, at,
              a.withdrawn ? std::optional<int64_t>(at + kHour) : std::nullopt)
        .Run();
  }
  SetDemoDatedAt(conn, kArea, kEveryone, now);
}

// Moves all of the account's rows by the same number of seconds, including those added since the
// seeding, so the gaps between them stay as they were.
void ShiftAccount(Connection& conn, int64_t owner, int64_t by) {
  conn.Prepare("UPDATE messages SET created_at = created_at + ? WHERE employee_id = ?")
      .With(by, owner)
      .Run();
  conn.Prepare("UPDATE call_reveals SET created_at = created_at + ? WHERE employee_id = ?")
      .With(by, owner)
      .Run();
  // NULL plus a number is NULL in SQL, so a notice that was never withdrawn stays that way; the
  // marks below rely on the same rule.
  conn.Prepare(
          "UPDATE notices SET published_at = published_at + ?1, withdrawn_at = withdrawn_at + ?1 "
          "WHERE employee_id = ?2")
      .With(by, owner)
      .Run();
  conn.Prepare(
          "UPDATE notice_marks SET seen_at = seen_at + ?1, hidden_at = hidden_at + ?1 "
          "WHERE employee_id = ?2")
      .With(by, owner)
      .Run();
  // The leads move with their own dating; what the employee was told about
  // them moves with the notifications, so it is not told twice.
  conn.Prepare("UPDATE leads SET reclaim_noted = reclaim_noted + ? WHERE employee_id = ?")
      .With(by, owner)
      .Run();
}

// Takes just the rows without an employee; ShiftAccount takes the others, so no notice is moved
// twice.
void ShiftEveryone(Connection& conn, int64_t by) {
  conn.Prepare(
          "UPDATE notices SET published_at = published_at + ?1, withdrawn_at = withdrawn_at + ?1 "
          "WHERE employee_id IS NULL")
      .With(by)
      .Run();
}

}  // namespace

bool SeedDemoMessages(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  // The shared notices go first because SeedAccount looks them up to mark them read. Everything
  // runs in one transaction, so a failure cannot leave accounts half filled.
  bool seeded = SeedOrRedateDemo(
      *conn, kArea, kEveryone, now, [&] { SeedEveryone(*conn, now); },
      [&](int64_t by) { ShiftEveryone(*conn, by); });
  for (const auto& a : DemoAccounts()) {
    auto e = FindEmployee(*conn, a.username);
    if (!e) continue;
    // Each account has a dating row of its own and is seeded or moved independently. The |= always
    // evaluates its right side; a short-circuiting || would skip the remaining accounts after the
    // first one seeded.
    seeded |= SeedOrRedateDemo(
        *conn, kArea, e->id, now, [&] { SeedAccount(*conn, *e, now); },
        [&](int64_t by) { ShiftAccount(*conn, e->id, by); });
  }
  tx.Commit();
  return seeded;
}

bool ResetDemoMessages(Database& db, std::string_view username, int64_t now) {
  const auto& accounts = DemoAccounts();
  // Checked before any connection is taken, so the deletes below can reach nobody but a demo
  // account.
  if (std::none_of(accounts.begin(), accounts.end(),
                   [&](const DemoAccount& a) { return a.username == username; })) {
    return false;
  }
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return false;
  // Shared notices are written only if they never were; a reset for one account leaves the
  // existing ones, and their dates, alone.
  if (!DemoDatedAt(*conn, kArea, kEveryone)) SeedEveryone(*conn, now);
  // These have to run before SeedAccount, or they would delete its new rows. The marks must go
  // too, since its INSERT OR IGNORE would keep an old one. Notices to everyone survive because
  // NULL never equals an id.
  for (const char* sql : {"DELETE FROM messages WHERE employee_id = ?",
                          "DELETE FROM call_reveals WHERE employee_id = ?",
                          "DELETE FROM notice_marks WHERE employee_id = ?",
                          "DELETE FROM notices WHERE employee_id = ?",
                          "UPDATE employees SET work_phone = '' WHERE id = ?",
                          "UPDATE leads SET reclaim_noted = NULL WHERE employee_id = ?"}) {
    conn->Prepare(sql).With(e->id).Run();
  }
  SeedAccount(*conn, *e, now);
  tx.Commit();
  return true;
}

}  // namespace backend
