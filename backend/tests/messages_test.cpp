// The message center through the client's own gateway, on the injected
// clock: notifications reach only their employee, notices are read and
// hidden per device, the badge counts both, call logs by scope with redial,
// the work phone, what orders and leads tell an employee, and the demo
// messages.
#include <set>

#include "backend/core/demo.h"
#include "backend/leads/leads.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// The helpers write messages, notices, orders and calls directly with a chosen age, and the tests
// read them back through the gateway. Ages are in seconds before Now(), so they follow the clock
// when a test moves offset_.
class MessagesTest : public TeamFixture {
 protected:
  void SetUp() override {
    // The test on lead deadlines moves the clock by more than 15 days while still using the tokens
    // it began with. The value has to be in place before the base SetUp.
    options_.session_ttl = 60 * 86400;  // the cases run over weeks
    TeamFixture::SetUp();
  }
  // Adds an unread notification that is ago seconds old. The reference to order 42 is only data to
  // be read back; no such order is inserted.
  int64_t Notify(int64_t employee, int64_t ago, std::string title = "新订单已分到你名下") {
    auto conn = service_->Db().Acquire();
    return AddNotification(*conn, {.employee_id = employee,
                                   .kind = notification_kind::kTodo,
                                   .category = notification_category::kOrderAssigned,
                                   .title = std::move(title),
                                   .body = "LC001 · 寿光 → 北京 · 黄瓜，请尽快配车。",
                                   .ref_type = ref_type::kOrder,
                                   .ref_id = 42,
                                   .at = Now() - ago});
  }
  // A negative published_ago gives a notice that is still to be published, and no employee means
  // it is addressed to everyone. The body has two lines so that a reader can check that the line
  // break survives.
  int64_t Notice(std::string_view kind, int64_t published_ago, const std::string& title,
                 std::optional<int64_t> employee = std::nullopt, bool withdrawn = false) {
    auto conn = service_->Db().Acquire();
    conn->Prepare(
            "INSERT INTO notices (kind, employee_id, title, body, author_name, published_at, "
            "withdrawn_at) VALUES (?, ?, ?, '第一行\n第二行', '行政部', ?, ?)")
        .With(kind, employee, title, Now() - published_ago,
              withdrawn ? std::optional<int64_t>(Now() - 60) : std::nullopt)
        .Run();
    // Asked on the same connection that ran the insert, since the last inserted id belongs to a
    // connection.
    return conn->LastInsertId();
  }
  // An order already being worked on, an hour old. The counter gives the numbers LC1, LC2 and so
  // on, which some tests expect literally, so the order of the calls in a test matters.
  int64_t AddOrder(int64_t employee, std::string_view status = order_status::kFollowing) {
    Order o;
    o.employee_id = employee;
    o.status = status;
    o.order_no = "LC" + std::to_string(++seq_);
    o.origin = "寿光";
    o.dest = "北京";
    o.cargo_name = "黄瓜";
    o.contact_name = "刘建华";
    o.contact_phone = "13800138000";
    o.created_at = Now() - 3600;
    o.status_updated_at = o.created_at;
    o.accepted_at = o.created_at;
    o.stage_started_at = o.created_at;
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  }
  // Records a call without placing one. An order passed here must already exist, because its
  // number is read from the stored row and copied into the log entry.
  int64_t AddCall(int64_t employee, int64_t ago, std::string phone,
                  std::optional<int64_t> order = std::nullopt, std::string name = "刘建华") {
    auto conn = service_->Db().Acquire();
    std::string order_no;
    if (order) order_no = LoadOrder(*conn, *order)->order_no;
    return LogCall(*conn, {.employee_id = employee,
                           .party = "shipper",
                           .phone = std::move(phone),
                           .display_name = std::move(name),
                           .order_id = order,
                           .order_no = order_no,
                           .at = Now() - ago});
  }
  // Keeps the order of the items, so comparing two lists checks the sorting as well as the
  // contents.
  std::vector<int64_t> Ids(const Json& items) {
    std::vector<int64_t> ids;
    for (const auto& item : items) ids.push_back(item["id"]);
    return ids;
  }
  Json Badges(const std::string& token, const std::string& device = kDevice) {
    return Get(token, "/me/badges", {}, device);
  }

  // Also supplies the last digit of the phone numbers in the lead test, which makes 11 digits only
  // while the counter is below 10.
  int64_t seq_ = 0;
};

// Takes three notifications through reading, deleting and clearing, with one of a colleague
// standing by that must come through unchanged.
TEST_F(MessagesTest, NotificationsReachOnlyTheirEmployee) {
  const int64_t first = Notify(lina_, 300);
  const int64_t second = Notify(lina_, 200, "");
  const int64_t third = Notify(lina_, 100, "<img src=x onerror=alert(1)>");
  const int64_t zhangs = Notify(zhang_, 50);
  const std::string to = "/notifications/";

  Json items = Get(lina_token_, "/notifications", {{"limit", "80"}})["items"];
  EXPECT_EQ(Ids(items), (std::vector<int64_t>{third, second, first}));
  // The time is 300 seconds before the fixed clock's 10:00:00. As the whole object is compared,
  // any new member of the answer has to be added here too.
  EXPECT_EQ(items[2], (Json{{"id", first},
                            {"title", "新订单已分到你名下"},
                            {"body", "LC001 · 寿光 → 北京 · 黄瓜，请尽快配车。"},
                            {"category", "order_assigned"},
                            {"categoryLabel", "新订单"},
                            {"refType", "order"},
                            {"refId", 42},
                            {"isRead", false},
                            {"createdAt", "2026-05-01 09:55:00"},
                            {"kind", "todo"}}));
  // Markup in a title is delivered exactly as stored, which leaves escaping to whoever displays
  // it.
  EXPECT_EQ(items[0]["title"], "<img src=x onerror=alert(1)>");
  EXPECT_EQ(items[1]["title"], "");
  EXPECT_EQ(Ids(Get(lina_token_, "/notifications", {{"limit", "2"}})["items"]),
            (std::vector<int64_t>{third, second}));
  // A limit that is not a number is ignored and does not cause an error; all three items come
  // back.
  EXPECT_EQ(Get(lina_token_, "/notifications", {{"limit", "x"}})["items"].size(), 3u);

  // Someone else's, and no such id, are missing alike.
  for (const std::string& id : {std::to_string(zhangs), std::string("999"), std::string("x")}) {
    EXPECT_EQ(Post(lina_token_, to + id + "/read"), "404:通知不存在") << id;
    EXPECT_EQ(Post(lina_token_, to + id + "/delete"), "404:通知不存在") << id;
  }
  // None of the refused requests above changed anything: the three of lina_ and the one of zhang_
  // are still unread.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM messages WHERE is_read = 0"), 4);

  EXPECT_EQ(Post(lina_token_, to + std::to_string(first) + "/read"), kOk);
  EXPECT_EQ(Post(lina_token_, to + std::to_string(first) + "/read"), kOk);  // read already
  EXPECT_EQ(Badges(lina_token_)["unreadNotifications"], 2);
  EXPECT_EQ(Badges(lina_token_)["messageBadge"], 2);
  // The deleted one was unread, which leaves a single unread notification for read-all to update
  // below.
  EXPECT_EQ(Post(lina_token_, to + std::to_string(second) + "/delete"), kOk);
  EXPECT_EQ(Post(lina_token_, to + std::to_string(second) + "/delete"), "404:通知不存在");

  EXPECT_EQ(PostOk(lina_token_, "/notifications/read-all")["updated"], 1);
  EXPECT_EQ(Badges(lina_token_)["unreadNotifications"], 0);
  // Two remain to be cleared, the first and the third, since the second was already deleted.
  // Clearing removes read notifications too.
  EXPECT_EQ(PostOk(lina_token_, "/notifications/clear")["deleted"], 2);
  EXPECT_TRUE(Get(lina_token_, "/notifications")["items"].empty());
  EXPECT_EQ(Ids(Get(zhang_token_, "/notifications")["items"]), std::vector<int64_t>{zhangs});
  EXPECT_EQ(Badges(zhang_token_)["unreadNotifications"], 1);
}

// The same employee is signed in on two devices, and each step on one is compared with the other.
// The notices include three that must not show for her: one withdrawn, one not yet published and
// one meant for a colleague.
TEST_F(MessagesTest, NoticesAreReadAndHiddenPerDevice) {
  const int64_t old = Notice(notice_kind::kAnnounce, 3 * 3600, "旧公告");
  const int64_t mid = Notice(notice_kind::kAnnounce, 2 * 3600, "中间的公告");
  const int64_t read_elsewhere = Notice(notice_kind::kAnnounce, 3600, "别处读过");
  const int64_t system = Notice(notice_kind::kSystem, 1800, "系统消息");
  const int64_t withdrawn = Notice(notice_kind::kAnnounce, 600, "撤回的", std::nullopt, true);
  const int64_t later = Notice(notice_kind::kAnnounce, -3600, "还没发布");
  const int64_t zhangs = Notice(notice_kind::kSystem, 300, "给张伟的", zhang_);
  // A mark with an empty device id counts on all of her devices, which is why this notice reads as
  // seen on both below.
  Sql("INSERT INTO notice_marks (notice_id, employee_id, device_id, seen_at) VALUES (" +
      std::to_string(read_elsewhere) + ", " + std::to_string(lina_) + ", '', 0)");
  const std::string other = Login("lina", "pw-lina", kOtherDevice);

  auto seen = [&](const std::string& token, const std::string& device) {
    std::vector<std::pair<int64_t, bool>> out;
    // The copy into a Json is needed. Get returns a temporary, and before C++23 a range-for does
    // not keep it alive when it loops over a reference to one of its members.
    for (const auto& n : Json(Get(token, "/notices", {}, device)["items"])) {
      out.emplace_back(n["id"], n["seen"]);
    }
    return out;
  };
  using Seen = std::vector<std::pair<int64_t, bool>>;
  // Newest first by time of publication: 1800, 3600, 7200 and 10800 seconds ago. The order of
  // insertion was different, so it cannot pass for the sorting.
  EXPECT_EQ(seen(lina_token_, kDevice),
            (Seen{{system, false}, {read_elsewhere, true}, {mid, false}, {old, false}}));
  Json first = Get(lina_token_, "/notices")["items"][3];
  EXPECT_EQ(first, (Json{{"id", old},
                         {"kind", "announce"},
                         {"title", "旧公告"},
                         {"body", "第一行\n第二行"},
                         {"publishedAt", "2026-05-01 07:00:00"},
                         {"authorName", "行政部"},
                         {"seen", false}}));
  // Unseen announcements on each device; system messages do not count.
  EXPECT_EQ(Badges(lina_token_, kDevice)["messageBadge"], 2);
  EXPECT_EQ(Badges(other, kOtherDevice)["messageBadge"], 2);

  // Sends the device twice, in the body and as the device of the request itself, because the two
  // have to agree.
  auto mark = [&](const std::string& token, const std::string& device, const char* what,
                  int64_t id) {
    return Post(token, std::string("/notices/") + what, {{"id", id}, {"deviceId", device}}, device);
  };
  EXPECT_EQ(mark(lina_token_, kDevice, "read", old), kOk);
  EXPECT_EQ(mark(lina_token_, kDevice, "read", old), kOk);  // twice: the same
  EXPECT_EQ(mark(lina_token_, kDevice, "hide", mid), kOk);
  EXPECT_EQ(mark(lina_token_, kDevice, "hide", mid), kOk);
  // A hidden notice disappears from the list, whereas a read one stays and turns to seen.
  EXPECT_EQ(seen(lina_token_, kDevice),
            (Seen{{system, false}, {read_elsewhere, true}, {old, true}}));
  EXPECT_EQ(seen(other, kOtherDevice),
            (Seen{{system, false}, {read_elsewhere, true}, {mid, false}, {old, false}}));
  // Two announcements were unseen here; one was read and one hidden, and either way it leaves the
  // count. The system message is still unseen but was never part of it.
  EXPECT_EQ(Badges(lina_token_, kDevice)["messageBadge"], 0);
  EXPECT_EQ(Badges(other, kOtherDevice)["messageBadge"], 2);
  // A notification adds to the badge on every device.
  Notify(lina_, 10);
  EXPECT_EQ(Badges(lina_token_, kDevice)["messageBadge"], 1);
  // Two unseen announcements plus the one new notification.
  EXPECT_EQ(Badges(other, kOtherDevice)["messageBadge"], 3);

  // Withdrawn: answered ok, nothing written. Not yet published, someone
  // else's, or none at all: missing.
  EXPECT_EQ(mark(lina_token_, kDevice, "read", withdrawn), kOk);
  EXPECT_EQ(mark(lina_token_, kDevice, "hide", withdrawn), kOk);
  EXPECT_EQ(
      SqlInt("SELECT COUNT(*) FROM notice_marks WHERE notice_id = " + std::to_string(withdrawn)),
      0);
  for (int64_t id : {later, zhangs, int64_t{999}}) {
    EXPECT_EQ(mark(lina_token_, kDevice, "read", id), "404:公告不存在") << id;
    EXPECT_EQ(mark(lina_token_, kDevice, "hide", id), "404:公告不存在") << id;
  }
  // The colleague sees the notice addressed to him in addition to the public ones, and the one
  // hidden by lina_ is still on his list.
  EXPECT_EQ(Ids(Get(zhang_token_, "/notices")["items"]),
            (std::vector<int64_t>{zhangs, system, read_elsewhere, mid, old}));

  // The mark names this device, or nothing is marked.
  for (const char* what : {"read", "hide"}) {
    for (const Json& device : {Json(), Json(kOtherDevice), Json("")}) {
      Json body = {{"id", mid}};
      // The null entry stands for leaving the member out, which is a different case from sending
      // an empty string.
      if (!device.is_null()) body["deviceId"] = device;
      // Both sides are truth values: the request is refused with the device error exactly when the
      // body names something other than the device making it. One check thus covers the two
      // refusals and the one success.
      EXPECT_EQ(
          Post(other, std::string("/notices/") + what, body, kOtherDevice) == "400:设备标识不一致",
          device != Json(kOtherDevice))
          << what << " " << device.dump();
    }
  }
  // Reading and then hiding the same notice on one device ends in a single row, and the refused
  // attempts added none.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM notice_marks WHERE device_id = '" +
                   std::string(kOtherDevice) + "'"),
            1);
}

// Calls of three kinds of people are set up: lina_ and zhang_, who report to wang_, wang_ himself,
// and chen_, who is outside his team. The ages decrease from call to call, so the expected lists
// run backwards through the setup.
TEST_F(MessagesTest, CallLogsByScopeAndRedial) {
  const int64_t linas_order = AddOrder(lina_);
  const int64_t zhangs_order = AddOrder(zhang_);
  const int64_t chens_order = AddOrder(chen_);
  const int64_t l1 = AddCall(lina_, 100, "13800138000", linas_order);
  const int64_t l2 = AddCall(lina_, 90, "13912345678");
  // A short service number with no name and no order, used below as the entry that cannot be
  // called back.
  const int64_t l3 = AddCall(lina_, 80, "95105", std::nullopt, "");
  const int64_t z1 = AddCall(zhang_, 70, "13700000001", zhangs_order);
  // The caller is the manager, but the order belongs to chen_. The call is therefore in his log
  // although he may not open its order.
  const int64_t w1 = AddCall(wang_, 60, "13600000001", chens_order);
  const int64_t c1 = AddCall(chen_, 50, "13500000001");
  Sql("INSERT INTO call_reveals (employee_id, party, purpose, phone, created_at) VALUES (" +
      std::to_string(lina_) + ", 'shipper', 'assign', '13800138000', 0)");  // no call
  auto logs = [&](const std::string& token, const std::string& scope) {
    return Get(token, "/calls/logs", {{"scope", scope}, {"limit", "200"}})["items"];
  };

  Json mine = logs(lina_token_, "mine");
  EXPECT_EQ(Ids(mine), (std::vector<int64_t>{l3, l2, l1}));
  EXPECT_EQ(Ids(logs(lina_token_, "team")), Ids(mine));  // no team of her own
  // The call is 100 seconds old, which makes it 09:58:20 on the fixed clock. The employee sees the
  // phone masked even in her own log; the full number is given out by a redial.
  EXPECT_EQ(mine[2], (Json{{"id", l1},
                           {"party", "shipper"},
                           {"phoneMasked", "138****8000"},
                           {"displayName", "刘建华"},
                           {"employeeName", "李娜"},
                           {"createdAt", "2026-05-01 09:58:20"},
                           {"orderNo", "LC1"},
                           {"origin", "寿光"},
                           {"dest", "北京"},
                           {"orderId", linas_order},
                           {"canRedial", true},
                           {"canOpen", true}}));
  EXPECT_EQ(mine[0]["canRedial"], false);
  // The short number is not shown partly masked; its masked form is simply empty.
  EXPECT_EQ(mine[0]["phoneMasked"], "");
  EXPECT_EQ(mine[1]["canOpen"], false);
  // A call without an order is given as order 0 and cannot be opened, so a client need not handle
  // a missing member.
  EXPECT_EQ(mine[1]["orderId"], 0);

  // The manager's team: his own and his direct subordinates'; he may open
  // their orders, not an order of someone outside the team.
  Json team = logs(wang_token_, "team");
  EXPECT_EQ(Ids(team), (std::vector<int64_t>{w1, z1, l3, l2, l1}));
  EXPECT_EQ(team[0]["canOpen"], false);
  EXPECT_EQ(team[1]["canOpen"], true);
  EXPECT_EQ(Ids(logs(wang_token_, "mine")), std::vector<int64_t>{w1});
  EXPECT_EQ(Get(wang_token_, "/calls/logs", {{"scope", "team"}, {"limit", "2"}})["items"].size(),
            2u);
  // An unknown scope is refused; it does not fall back to the caller's own calls.
  EXPECT_EQ(ErrorOf(Api("GET", "/calls/logs", lina_token_, {}, {{"scope", "everyone"}})),
            "400:通话范围不正确");

  // Goes through Api rather than a helper that expects success, because both the returned number
  // and the refusals are checked.
  auto redial = [&](const std::string& token, int64_t id) {
    return Api("POST", "/calls/logs/" + std::to_string(id) + "/redial", token);
  };
  EXPECT_EQ(PayloadOf(redial(lina_token_, l1))["phone"], "13800138000");
  // A manager may redial a call made by his subordinate. The new entry then goes into his own log,
  // as the last check of this test confirms.
  EXPECT_EQ(PayloadOf(redial(wang_token_, l2))["phone"], "13912345678");
  EXPECT_EQ(ErrorOf(redial(lina_token_, l3)), "409:没有可回拨的号码");
  // For an employee, calls by a colleague or her manager are as unknown as an id that does not
  // exist.
  for (int64_t id : {z1, w1, c1, int64_t{999}}) {
    EXPECT_EQ(ErrorOf(redial(lina_token_, id)), "404:通话记录不存在") << id;
  }
  EXPECT_EQ(ErrorOf(redial(wang_token_, c1)), "404:通话记录不存在");
  // Each redial is a call of the one who made it.
  Json again = logs(lina_token_, "mine");
  // Three calls plus one redial. The attempt on the short number and those on foreign calls logged
  // nothing.
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[0]["orderId"], linas_order);
  EXPECT_EQ(again[0]["createdAt"], BackendTime(Now()));
  EXPECT_EQ(Ids(logs(wang_token_, "mine")).size(), 2u);
}

// The rows run in order against one stored number, so each expectation depends on the rows before
// it: after a refusal the previous number must still be there.
TEST_F(MessagesTest, WorkPhone) {
  struct Row {
    const char* sent;
    std::string outcome;
    const char* stored;
  };
  // The refusals cover 10 digits, a wrong first digit, 12 digits and a letter in last place. The
  // last two rows show that blanks around a number are trimmed and that an empty value clears it.
  const Row rows[] = {
      {"13800138000", kOk, "13800138000"},
      {"1380013800", "400:工作手机要填1开头的11位手机号", "13800138000"},
      {"23800138000", "400:工作手机要填1开头的11位手机号", "13800138000"},
      {"138001380001", "400:工作手机要填1开头的11位手机号", "13800138000"},
      {"1380013800a", "400:工作手机要填1开头的11位手机号", "13800138000"},
      {" 13912345678 ", kOk, "13912345678"},
      {"", kOk, ""},
  };
  for (const Row& r : rows) {
    gateway::CallResult saved = Api("POST", "/calls/work-phone", lina_token_, {{"phone", r.sent}});
    EXPECT_EQ(ErrorOf(saved), r.outcome) << r.sent;
    if (r.outcome == kOk) {
      EXPECT_EQ(PayloadOf(saved)["phone"], r.stored) << r.sent;
    }
    EXPECT_EQ(Get(lina_token_, "/calls/work-phone")["phone"], r.stored) << r.sent;
  }
  // The setting belongs to one employee; nothing saved above reaches a colleague.
  EXPECT_EQ(Get(zhang_token_, "/calls/work-phone")["phone"], "");
}

// ---- What the other areas tell ----

TEST_F(MessagesTest, OrdersTellTheirEmployeeAndTheReviewer) {
  {
    auto conn = service_->Db().Acquire();
    // Two orders without an employee wait in the pool, one second apart, for the claim to hand
    // out.
    for (int i = 0; i < 2; ++i) {
      Order o;
      o.status = order_status::kPool;
      o.order_no = "POOL" + std::to_string(i);
      o.origin = "临沂";
      o.dest = "上海";
      o.created_at = Now() - i;
      o.status_updated_at = o.created_at;
      InsertOrder(*conn, o);
    }
  }
  Json claimed = PostOk(lina_token_, "/orders/claim-feed");
  // Sets, because the feed and the notifications need not list the orders in the same sequence;
  // what counts is that both name the same ones.
  std::set<int64_t> orders, told;
  for (const auto& o : claimed["items"]) orders.insert(o["id"].get<int64_t>());
  for (const auto& n : Json(Get(lina_token_, "/notifications")["items"])) {
    EXPECT_EQ(n["category"], "order_assigned");
    EXPECT_EQ(n["refType"], "order");
    EXPECT_EQ(n["kind"], "todo");
    // These orders have no cargo name, so the text goes from the destination straight to the
    // request to find a vehicle. The part before the route is not checked.
    EXPECT_NE(n["body"].get<std::string>().find(" · 临沂 → 上海，请尽快配车。"), std::string::npos)
        << n["body"];
    told.insert(n["refId"].get<int64_t>());
  }
  EXPECT_EQ(told, orders);
  EXPECT_EQ(orders.size(), 2u);

  // A correction: her manager is asked, she is told the outcome.
  const int64_t order = AddOrder(lina_);
  ASSERT_EQ(Post(lina_token_, "/orders/" + std::to_string(order) + "/invalid-source",
                 {{"reason", "empty_number"}, {"remark", ""}}),
            kOk);
  Json asked = Get(wang_token_, "/notifications")["items"];
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["title"], "纠错待审批");
  EXPECT_EQ(asked[0]["refType"], "order_review");  // opens the order and the approvals
  EXPECT_EQ(asked[0]["refId"], order);
  EXPECT_EQ(asked[0]["body"], "李娜提交了纠错：LC1 · 寿光 → 北京 · 黄瓜");
  // The manager needs the id of the review, while his notification refers to the order, so the id
  // is taken from the table.
  const std::string review = std::to_string(SqlInt("SELECT MAX(id) FROM order_reviews"));
  ASSERT_EQ(Post(wang_token_, "/reviews/" + review + "/reject",
                 {{"type", "invalid_source"}, {"reason", "号码能打通"}}),
            kOk);
  // The outcome is expected ahead of the two notifications from the claim, although the test has
  // not moved the clock in between.
  Json outcome = Get(lina_token_, "/notifications")["items"][0];
  EXPECT_EQ(outcome["title"], "纠错被驳回");
  EXPECT_EQ(outcome["body"], "LC1 · 寿光 → 北京 · 黄瓜。驳回原因：号码能打通");
  EXPECT_EQ(outcome["refType"], "order");
  EXPECT_EQ(outcome["refId"], order);
  EXPECT_EQ(outcome["categoryLabel"], "审批结果");
  // 陈静 has no manager: nobody in particular is asked.
  const int64_t chens = AddOrder(chen_);
  ASSERT_EQ(Post(chen_token_, "/orders/" + std::to_string(chens) + "/invalid-source",
                 {{"reason", "empty_number"}, {"remark", ""}}),
            kOk);
  // The one row is the request that went to the manager of lina_ earlier; the correction from
  // chen_ added none.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM messages WHERE category = 'review_pending'"), 1);
}

// Walks one lead up to its deadline twice, with a feedback in between, and checks the second
// before each change as well as the moment itself. The other three leads are there to show what
// must stay silent.
TEST_F(MessagesTest, LeadsNearTheirPoolDeadlineAreToldOnce) {
  constexpr int64_t kDay = 86400;
  // Back in the pool in five days and 100 seconds, a fresh hold, an a1
  // lead near its deadline, and 张伟's lead as near as hers.
  auto lead = [&](int64_t employee, std::string_view channel, std::string_view kind, int64_t left) {
    Lead l;
    l.channel = channel;
    l.employee_id = employee;
    l.contact_name = "刘建华";
    l.contact_phone = "1380013800" + std::to_string(++seq_);
    l.origin = "寿光";
    l.dest = "北京";
    l.created_at = Now() - 20 * kDay;
    l.handed_at = Now() - 2 * kDay;
    l.reclaim_kind = kind;
    // The parameter is the time left in seconds, so a test value of 5 * kDay + 100 comes within
    // five days once the clock has moved by 100.
    l.reclaim_at = Now() + left;
    auto conn = service_->Db().Acquire();
    const int64_t id = InsertLead(*conn, l);
    if (kind == lead_kind::kPool) {
      // A pool deadline counts from the last feedback, so one is stored at the matching time, a
      // full period before reclaim_at. The lead is then linked to it, which keeps the deadline and
      // the feedback consistent.
      const int64_t f =
          InsertFeedback(*conn, id, std::nullopt, employee, {"idle", std::nullopt, "", ""},
                         *l.reclaim_at - kLeadPoolPeriod);
      conn->Prepare("UPDATE leads SET feedback_id = ? WHERE id = ?").With(f, id).Run();
    }
    return id;
  };
  const int64_t hers = lead(lina_, "a", lead_kind::kPool, 5 * kDay + 100);
  lead(lina_, "b", lead_kind::kHold, 3600);
  lead(lina_, "a1", lead_kind::kPool, 3600);
  lead(zhang_, "a", lead_kind::kPool, 5 * kDay + 100);
  // What she is told about her lead; of the others, at most that the a1
  // lead went back to the pool.
  auto reclaims = [&] {
    // Collects the title and time for the lead under test and checks the category, label and
    // reference of each notification on the way. Reading the list is itself part of the test,
    // since the notice may be created by that read.
    std::vector<std::pair<std::string, std::string>> out;  // title, createdAt
    for (const auto& n : Json(Get(lina_token_, "/notifications")["items"])) {
      // Only a lead still hers is one to follow up ("去跟进"); one gone back
      // to the pool is told of without it.
      const bool returned = n["title"] == "线索已回到线索池";
      EXPECT_EQ(n["category"], returned ? "lead_returned" : "shipper_reclaim");
      EXPECT_EQ(n["categoryLabel"], returned ? "线索回池" : "线索回收");
      EXPECT_EQ(n["refType"], "lead");
      // Of the remaining leads the returned notice is the only one accepted; a warning about the
      // hold, the a1 lead or a colleague's lead would fail here.
      if (n["refId"] != hers) {
        EXPECT_EQ(n["title"], "线索已回到线索池");
        continue;
      }
      out.emplace_back(n["title"], n["createdAt"]);
    }
    return out;
  };
  using Told = std::vector<std::pair<std::string, std::string>>;

  // One second too early: 5 days and 1 second are left.
  offset_ = 99;
  EXPECT_TRUE(reclaims().empty());
  offset_ = 100;
  // The badge reads it first; the list shows it once, dated when it came near.
  EXPECT_EQ(Badges(lina_token_)["unreadNotifications"], 1);
  const Told near = {{"线索即将回到线索池", BackendTime(Now())}};
  EXPECT_EQ(reclaims(), near);
  // Reading a second time must not add another notice, so the same list is expected twice.
  EXPECT_EQ(reclaims(), near);
  EXPECT_EQ(Get(lina_token_, "/notifications")["items"][0]["body"],
            "刘建华（寿光 → 北京） 再有 5 天没有跟进就会回到线索池，跟进一次可再留 15 天。");
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM messages"), 1);  // 张伟 has not looked yet

  // A feedback gives fifteen more days; near again, she is told again.
  ASSERT_EQ(
      Post(lina_token_, "/leads/a/" + std::to_string(hers) + "/feedback", {{"result", "idle"}}),
      kOk);
  // Noted at the moment of the feedback, from which the new deadline and both later notices are
  // worked out.
  const int64_t fed = Now();
  // The feedback moved the deadline to 15 days after it, so after 10 days less a second there are
  // again 5 days and 1 second left and nothing new is told.
  offset_ += 10 * kDay - 1;
  EXPECT_EQ(reclaims().size(), 1u);
  offset_ += 1;
  // The new warning comes first and the earlier one stays, so a lead can be warned about once per
  // deadline.
  Told twice = {{"线索即将回到线索池", BackendTime(fed + 10 * kDay)}, near[0]};
  EXPECT_EQ(reclaims(), twice);

  // Passed, it returns to the pool when leads are read, and she is told.
  offset_ += 5 * kDay;
  // The read comes from a colleague, which shows that the return does not wait for the lead's own
  // holder to look.
  Get(zhang_token_, "/leads", {{"channel", "a"}});
  // Dated at the deadline itself, 15 days after the feedback, and placed ahead of the two
  // warnings.
  Told returned = {{"线索已回到线索池", BackendTime(fed + 15 * kDay)}};
  returned.insert(returned.end(), twice.begin(), twice.end());
  EXPECT_EQ(reclaims(), returned);
}

// ---- Demo messages ----

class DemoMessagesTest : public ClientFixture {
 protected:
  // The base comes first here, since the seeding needs the running service and its database.
  // SeedDemo returns true when it has filled a database, so a false at this point stops the test.
  void SetUp() override {
    ClientFixture::SetUp();
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  // Takes a position in DemoAccounts, not an employee id. The tests use 0 for the manager, 1 for
  // lina and 3 for an account whose notices stay unread.
  std::string SignIn(size_t account) {
    const auto& a = DemoAccounts()[account];
    return Login(a.username, a.password);
  }
  // The limit lies well above the 85 notifications expected, so a surplus would show up in the
  // count and not be cut off.
  Json Notifications(const std::string& token) {
    return Get(token, "/notifications", {{"limit", "200"}})["items"];
  }
  // Counts for the default device, as seen marks differ between devices. System messages are left
  // out, just as the badge leaves them out.
  int UnseenAnnouncements(const std::string& token) {
    int n = 0;
    for (const auto& item : Json(Get(token, "/notices")["items"])) {
      n += item["kind"] == "announce" && item["seen"] == false;
    }
    return n;
  }
};

// Checks that each demo account has enough variety to show the message center: mixed categories
// and kinds, read and unread items, and single awkward entries such as a title that is empty or
// holds markup.
TEST_F(DemoMessagesTest, EveryAccountHasAWeekOfMessages) {
  for (size_t account = 0; account < DemoAccounts().size(); ++account) {
    const std::string who = DemoAccounts()[account].username;
    const std::string token = SignIn(account);
    const Json notes = Notifications(token);
    // Eighty seeded, and its five leads near their pool deadline told of.
    EXPECT_EQ(notes.size(), 85u) << who;
    std::set<std::string> categories, kinds;
    int unread = 0, untitled = 0, hostile = 0, unlabelled = 0;
    for (const auto& n : notes) {
      categories.insert(n["category"].get<std::string>());
      kinds.insert(n["kind"].get<std::string>());
      // The comparison yields 0 or 1, so adding it up counts the matches; the lines below do the
      // same.
      unread += n["isRead"] == false;
      untitled += n["title"] == "";
      hostile += n["title"].get<std::string>().find("<img") == 0;
      unlabelled += n["categoryLabel"] == "";
    }
    EXPECT_GE(categories.size(), 8u) << who;
    EXPECT_EQ(kinds, (std::set<std::string>{"", "alert", "system", "todo"})) << who;
    EXPECT_GT(unread, 20) << who;
    EXPECT_LT(unread, 40) << who;
    EXPECT_EQ(untitled, 1) << who;
    EXPECT_EQ(hostile, 1) << who;
    EXPECT_EQ(unlabelled, 1) << who;
    // The seeded times are laid out relative to the clock, and the newest item must be no more
    // than ten minutes old.
    const auto newest = ParseBackendTime(notes[0]["createdAt"].get<std::string>());
    EXPECT_LE(Now() - *newest, 600) << who;

    EXPECT_EQ(UnseenAnnouncements(token), 3) << who;
    Json badges = Get(token, "/me/badges");
    EXPECT_EQ(badges["unreadNotifications"], unread) << who;
    // The badge is the unread notifications plus the three unseen announcements, tied here to the
    // values counted from the lists themselves.
    EXPECT_EQ(badges["messageBadge"], unread + 3) << who;

    const Json calls = Get(token, "/calls/logs", {{"scope", "mine"}, {"limit", "500"}})["items"];
    EXPECT_EQ(calls.size(), 150u) << who;
    int bare = 0, no_redial = 0, with_order = 0;
    for (const auto& c : calls) {
      EXPECT_LE(Now() - *ParseBackendTime(c["createdAt"].get<std::string>()), 7 * 86400) << who;
      // Entries with neither a name nor an order number, which leave a client nothing but the
      // masked phone to show.
      bare += c["displayName"] == "" && c["orderNo"] == "";
      no_redial += c["canRedial"] == false;
      with_order += c["canOpen"] == true;
    }
    EXPECT_GE(bare, 2) << who;
    EXPECT_EQ(no_redial, 1) << who;
    EXPECT_GT(with_order, 30) << who;
  }
  // The manager's team calls are his and his two subordinates'.
  EXPECT_EQ(Get(SignIn(0), "/calls/logs", {{"scope", "team"}, {"limit", "500"}})["items"].size(),
            450u);
  // Looks for the longest case, one announcement of exactly 2,000 characters that also contains a
  // line break.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM notices WHERE length(body) = 2000 AND "
                   "instr(body, char(10)) > 0 AND kind = 'announce'"),
            1);
}

// Separates two operations: seeding again on a filled database keeps what an employee has read,
// while a reset brings back the original messages.
TEST_F(DemoMessagesTest, LaterStartsKeepTheWeekAndResetsRestoreIt) {
  std::string lina = SignIn(1);
  // Clearing the notifications and reading the notices moves this account away from its seeded
  // state, so the reset at the end has something to restore.
  PostOk(lina, "/notifications/clear");
  for (const auto& n : Json(Get(lina, "/notices")["items"])) {
    PostOk(lina, "/notices/read", {{"id", n["id"]}, {"deviceId", kDevice}});
  }
  EXPECT_EQ(UnseenAnnouncements(lina), 0);

  offset_ = 3 * 86400;
  // False means that the data was already there. The checks below show that the call is not
  // without effect: the times have moved along with the clock.
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  // Signs in anew after the jump of three days, so the checks do not depend on how long the first
  // session lasts.
  lina = SignIn(1);
  const std::string chen = SignIn(3);
  EXPECT_EQ(UnseenAnnouncements(chen), 3);
  // Three days after the first seeding the newest call is again at most ten minutes old, so the
  // week of messages was shifted forward.
  const Json calls = Get(chen, "/calls/logs", {{"limit", "1"}})["items"];
  EXPECT_LE(Now() - *ParseBackendTime(calls[0]["createdAt"].get<std::string>()), 600);
  // The read marks outlast a later start; shifting the times does not make the notices new again.
  EXPECT_EQ(UnseenAnnouncements(lina), 0);

  // Takes effect for the session already open: the same token reads the restored messages below.
  // For the two names that follow it returns false.
  ASSERT_TRUE(ResetDemoMessages(service_->Db(), "lina", Now()));
  EXPECT_FALSE(ResetDemoMessages(service_->Db(), "nobody", Now()));
  EXPECT_FALSE(ResetDemoMessages(service_->Db(), "zhaolei", Now()));
  EXPECT_EQ(Notifications(lina).size(), 85u);
  EXPECT_EQ(UnseenAnnouncements(lina), 3);
}

}  // namespace
}  // namespace backend::testing
