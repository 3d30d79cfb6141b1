// The workbench: the rules of a lead's to-do and of the time texts, and,
// through the client's own gateway on the injected clock, the to-dos of
// every lane as the client reads them (the caller's only, most urgent first,
// the list limit with the counts kept), the approvals of managers, the
// badge, work done at the China midnight, memos, a password change and the
// demo workbench. Times are UTC+8 wall times; the clock starts on Friday
// 2026-05-01 10:00.
#include <functional>
#include <map>
#include <set>

#include "backend/contacts/contacts.h"
#include "backend/core/demo.h"
#include "backend/leads/leads.h"
#include "backend/orders/orders.h"
#include "backend/team/demo_team.h"
#include "backend/tests/team_fixture.h"
#include "backend/workbench/workbench.h"

namespace backend::testing {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

// A UTC+8 wall time as seconds since 1970.
int64_t China(const char* text) {
  // Takes texts with or without seconds. A text that does not parse is recorded as a failure and
  // becomes 0, so the helper can still answer a value.
  auto at = ParseBackendTime(text);
  EXPECT_TRUE(at) << text;
  return at.value_or(0);
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The lane and the record of an item, read the way the client reads them.
std::string ClientLane(const Json& item) {
  // A known lane is taken as sent; otherwise the id's prefix decides. Ids such as "order-12" and
  // "following-callback" match none of the prefixes and end up in "other".
  const std::string lane = item["lane"];
  if (lane == "lead" || lane == "contact" || lane == "other" || lane == "review") return lane;
  const std::string id = item["id"];
  for (const char* p : {"booked-", "lead-", "return-", "hold-", "claim-"}) {
    if (StartsWith(id, p)) return "lead";
  }
  return StartsWith(id, "appt-") || StartsWith(id, "contact-") ? "contact" : "other";
}
int64_t ClientRef(const Json& item) {
  // A positive refId wins over the id.
  if (item["refId"].get<int64_t>() > 0) return item["refId"];
  const std::string id = item["id"];
  // The number in an "appt-" id is the appointment's, not the contact's, so taking it from the id
  // would open the wrong record. These two kinds depend on refId and yield 0 without it.
  if (StartsWith(id, "appt-") || StartsWith(id, "claim-")) return 0;
  const size_t dash = id.find('-');
  const std::string tail = dash == std::string::npos ? id : id.substr(dash + 1);
  // A tail that is not a plain number names no record: "following-callback" leaves "callback" and
  // gives 0, while "hold-42" gives 42. The check also keeps stoll from throwing on text.
  if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(tail);
}
std::vector<std::string> Ids(const Json& todos) {
  std::vector<std::string> ids;
  for (const auto& item : todos["items"]) ids.push_back(item["id"]);
  return ids;
}
// The id's kind: "booked-", "following-", ...
std::string Prefix(const Json& item) {
  const std::string id = item["id"];
  // Without a dash, find gives npos, and npos + 1 wraps to 0, so the result is an empty string.
  return id.substr(0, id.find('-') + 1);
}

// ---- Rules without HTTP ----

TEST(WorkbenchRules, WhenTextIsChinaWallTime) {
  // Half an hour before the year ends, so "tomorrow" must be found by calendar day across a change
  // of year: 00:10 is only 40 minutes away and still 明天. Other days show month and day without the
  // year.
  const int64_t now = China("2026-12-31 23:30");
  const std::pair<const char*, const char*> rows[] = {
      {"2026-12-31 08:05", "今天 08:05"},
      {"2027-01-01 00:10", "明天 00:10"},
      {"2027-01-02 09:30", "01-02 09:30"},
      {"2026-12-30 23:59", "12-30 23:59"},
  };
  for (const auto& [at, text] : rows) EXPECT_EQ(WhenText(China(at), now), text) << at;
}

TEST(WorkbenchRules, ALeadsToDo) {
  const int64_t now = China("2026-05-01 10:00");
  struct Row {
    const char* why;
    std::function<void(Lead&)> state;  // of a lead of channel a held for an hour
    const char* prefix;                // nullptr: no to-do
    const char* tag;
    const char* when;
  };
  // A lead still on hold, to be reclaimed in `left` seconds. From 10:00 on 1 May, 40 hours lead to
  // 05-03 02:00 and 23 hours to 明天 09:00.
  auto hold = [now](int64_t left) {
    return [now, left](Lead& l) {
      l.reclaim_kind = lead_kind::kHold;
      l.reclaim_at = now + left;
    };
  };
  // A lead with a feedback, which puts it on the pool deadline instead of the hold. Without `next`
  // no contact is agreed, and the pool deadline alone decides whether there is a to-do.
  auto fed = [now](const char* result, std::optional<const char*> next, int64_t pool_left) {
    return [=](Lead& l) {
      l.feedback = LeadFeedback{};
      l.feedback->result = result;
      if (next) l.feedback->next_contact_at = China(*next);
      l.reclaim_kind = lead_kind::kPool;
      l.reclaim_at = now + pool_left;
    };
  };
  // An unowned lead that has lain in the shared pool for `since` seconds. The claim window is
  // counted from pool_since: 19 hours in, the row expects 今天 15:00, five hours ahead, which makes
  // the window 24 hours.
  auto in_pool = [now](int64_t since) {
    return [now, since](Lead& l) {
      l.channel = kClaimChannel;
      l.employee_id.reset();
      l.pool_since = now - since;
    };
  };
  // Wraps another state and sets the channel last, so the same hold or feedback is seen on a
  // claimed lead that still has its owner. The id then starts with "claim-" whichever deadline
  // applies.
  auto a1 = [](std::function<void(Lead&)> state) {
    return [state](Lead& l) {
      state(l);
      l.channel = kClaimChannel;
    };
  };
  // Rows come in pairs on either side of a limit: holds of 40 and 23 hours, pool returns in two
  // days and in 20 hours, claims with seven and five hours left. A deadline that is reached
  // exactly now gives no to-do.
  const Row rows[] = {
      {"waiting, its hold two days away", hold(40 * kHour), "lead-", "待跟进", "05-03 02:00"},
      {"waiting, its hold within a day", hold(23 * kHour), "hold-", "即将收回", "明天 09:00"},
      {"its hold passing now", hold(0), nullptr, "", ""},
      {"imported: no label, no deadline", [](Lead& l) { l.status_label = ""; }, "lead-", "", ""},
      {"agreed earlier today", fed("booked", "2026-05-01 08:30", 9 * kDay), "booked-", "约定发货",
       "今天 08:30"},
      {"agreed yesterday", fed("no_answer", "2026-04-30 18:00", 9 * kDay), "booked-", "打不通",
       "04-30 18:00"},
      {"agreed a day no longer known", fed("call_back", "2026-05-01 07:00", 9 * kDay), "booked-",
       "约定", "今天 07:00"},
      {"agreed tomorrow", fed("booked", "2026-05-02 09:00", 9 * kDay), nullptr, "", ""},
      {"back to the pool within a day", fed("idle", std::nullopt, 20 * kHour), "return-",
       "即将回池", "明天 06:00"},
      {"back to the pool in two days", fed("idle", std::nullopt, 2 * kDay), nullptr, "", ""},
      {"own a1 lead, waiting", a1(hold(30 * kHour)), "claim-", "待跟进", "明天 16:00"},
      {"own a1 lead, its hold within a day", a1(hold(5 * kHour)), "claim-", "即将回池",
       "今天 15:00"},
      {"own a1 lead, agreed today", a1(fed("has_cargo", "2026-05-01 11:00", 9 * kDay)), "claim-",
       "这票有货要做", "今天 11:00"},
      {"pool lead, five hours to claim it", in_pool(19 * kHour), "claim-", "即将过期",
       "今天 15:00"},
      {"pool lead, seven hours left", in_pool(17 * kHour), nullptr, "", ""},
      {"pool lead, expired", in_pool(kLeadClaimWindow), nullptr, "", ""},
  };
  for (const Row& r : rows) {
    // Each row starts from a fresh lead, so nothing a state sets carries over to the next row. The
    // state runs after the defaults and may override them, as in_pool does with channel and owner.
    Lead l;
    l.id = 42;
    l.channel = "a";
    l.employee_id = 7;
    l.contact_name = "刘建华";
    l.origin = "寿光";
    l.dest = "北京";
    r.state(l);
    const auto item = LeadTodo(l, now);
    if (r.prefix == nullptr) {
      EXPECT_FALSE(item) << r.why;
      // There is no item to read in such a row, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(item) << r.why;
    EXPECT_EQ(item->id, std::string(r.prefix) + "42") << r.why;
    EXPECT_EQ(item->ref_id, 42) << r.why;
    EXPECT_EQ(item->channel, l.channel) << r.why;
    EXPECT_EQ(item->tag, r.tag) << r.why;
    // An item without a time compares as an empty string, which is how the imported lead's row is
    // written.
    EXPECT_EQ(item->when ? WhenText(*item->when, now) : "", r.when) << r.why;
  }
}

// ---- Through the gateway ----

class WorkbenchTest : public TeamFixture {
 protected:
  // An owned lead gets the hold a newly handed one has: handed over an hour ago, with the rest of
  // kLeadHoldPeriod to go. One without an owner gets no deadline, so a pool lead needs its
  // pool_since from the tweak.
  int64_t AddLead(std::optional<int64_t> employee, std::string_view channel,
                  const std::function<void(Lead&)>& tweak = {}) {
    Lead l;
    l.channel = channel;
    l.employee_id = employee;
    l.contact_name = "刘建华";
    // The counter goes up with each record, so no two leads of a test share a phone number.
    l.contact_phone = std::to_string(13800000000LL + ++seq_ * 1111);
    l.origin = "寿光";
    l.dest = "北京";
    l.created_at = Now() - kDay;
    if (employee) {
      l.handed_at = Now() - kHour;
      l.reclaim_kind = lead_kind::kHold;
      l.reclaim_at = *l.handed_at + kLeadHoldPeriod;
    }
    // Runs last, so a tweak can replace any default above, the reclaim time included.
    if (tweak) tweak(l);
    auto conn = service_->Db().Acquire();
    return InsertLead(*conn, l);
  }
  // A feedback on a lead (restarting its pool deadline) or on an order.
  void AddFeedback(std::optional<int64_t> lead, std::optional<int64_t> order, int64_t employee,
                   int64_t at, std::optional<int64_t> next = std::nullopt) {
    auto conn = service_->Db().Acquire();
    // The result follows from `next`: "booked" when a next contact is agreed, otherwise "idle".
    FeedbackInput in{next ? "booked" : "idle", next, "", ""};
    const int64_t f = InsertFeedback(*conn, lead, order, employee, in, at);
    // Inserting the feedback does not touch the lead in this helper, so the lead is pointed at it
    // here and moved from its hold to the pool deadline, counted from the feedback's own time. For
    // an order nothing more is written.
    if (lead) {
      conn->Prepare(
              "UPDATE leads SET feedback_id = ?, reclaim_kind = 'pool', reclaim_at = ? "
              "WHERE id = ?")
          .With(f, at + kLeadPoolPeriod, *lead)
          .Run();
    }
  }
  // A followed order in its first stage, started `started` ago.
  int64_t AddOrder(int64_t employee, int64_t started,
                   const std::function<void(Order&)>& tweak = {}) {
    Order o;
    o.employee_id = employee;
    o.status = order_status::kFollowing;
    o.logistics = stage::kInquiry;
    o.order_no = "LC" + std::to_string(++seq_);
    o.shipper_name = "寿光鑫盛蔬菜专业合作社";
    o.origin = "寿光";
    o.dest = "北京";
    o.contact_phone = "13800138000";
    o.created_at = Now() - kDay;
    o.accepted_at = Now() - started;
    // The stage clock starts here too, so `started` decides how near the stage deadline is.
    o.stage_started_at = Now() - started;
    o.status_updated_at = Now() - started;
    if (tweak) tweak(o);
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  }
  int64_t AddReview(int64_t order, int64_t submitter, const char* type, const char* state,
                    std::optional<int64_t> decided_at = std::nullopt, const char* reason = "") {
    auto conn = service_->Db().Acquire();
    // A pending review leaves decided_at empty. created_at lies an hour before the decision, or an
    // hour before now while there is none, so a review is never decided before it was submitted.
    conn->Prepare(
            "INSERT INTO order_reviews (order_id, review_type, submitter_id, state, "
            "reject_reason, created_at, decided_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .With(order, type, submitter, state, reason, decided_at.value_or(Now()) - kHour, decided_at)
        .Run();
    return conn->LastInsertId();
  }
  int64_t AddContact(int64_t employee, std::string_view kind, int64_t quiet_for) {
    Contact c;
    c.employee_id = employee;
    c.kind = kind;
    c.name = "张秀英";
    c.phone = std::to_string(13900000000LL + ++seq_ * 1013);
    c.created_at = Now() - 30 * kDay;
    c.updated_at = c.created_at;
    // `quiet_for` is the time since the last follow-up, which makes a shipper due for a call. The
    // contact itself is 30 days old whatever is passed.
    c.last_follow_at = Now() - quiet_for;
    auto conn = service_->Db().Acquire();
    return InsertContact(*conn, c, {});
  }
  int64_t AddAppointment(int64_t contact, int64_t at, bool cancelled = false) {
    auto conn = service_->Db().Acquire();
    conn->Prepare(
            "INSERT INTO contact_appointments (contact_id, purpose, scheduled_at, note, "
            "created_at, cancelled_at) VALUES (?, 'talk', ?, '问车型', ?, ?)")
        .With(contact, at, Now() - kDay, cancelled ? std::optional(Now()) : std::nullopt)
        .Run();
    return conn->LastInsertId();
  }
  Json Todos(const std::string& token) { return Get(token, "/me/todos"); }

  int64_t seq_ = 0;
};

TEST_F(WorkbenchTest, EveryLaneHoldsTheCallersOwnMostUrgentFirst) {
  // Leads: one of every kind for 李娜, and some that are no to-do.
  const int64_t waiting = AddLead(lina_, "b");  // hold 47 hours away
  // Five hours left is within a day, so this one becomes "hold-" where the untouched lead above
  // stays "lead-".
  const int64_t hold = AddLead(lina_, "a", [this](Lead& l) { l.reclaim_at = Now() + 5 * kHour; });
  const int64_t booked = AddLead(lina_, "e");
  AddFeedback(booked, std::nullopt, lina_, Now() - kDay, China("2026-05-01 09:00"));
  const int64_t returning = AddLead(lina_, "c");
  // The feedback is dated so that its deadline falls 20 hours from now: the helper adds
  // kLeadPoolPeriod to a time that lies that period less 20 hours back.
  AddFeedback(returning, std::nullopt, lina_, Now() - kLeadPoolPeriod + 20 * kHour);
  // Fed back only yesterday and with no contact agreed, so its pool deadline is still too far off
  // for a to-do.
  AddFeedback(AddLead(lina_, "a"), std::nullopt, lina_, Now() - kDay);
  const int64_t own_a1 =
      AddLead(lina_, kClaimChannel, [this](Lead& l) { l.reclaim_at = Now() + 10 * kHour; });
  // Twenty hours in the pool leave four to claim it, so it is due at 14:00. The next one has been
  // there for an hour and is not yet shown.
  const int64_t pool =
      AddLead(std::nullopt, kClaimChannel, [this](Lead& l) { l.pool_since = Now() - 20 * kHour; });
  AddLead(std::nullopt, kClaimChannel, [this](Lead& l) { l.pool_since = Now() - kHour; });
  // Contacts: a quiet shipper, today's and tomorrow's appointments; a quiet
  // driver, yesterday's, a cancelled and a deleted contact's are none.
  const int64_t quiet = AddContact(lina_, contact_kind::kOwner, 4 * kDay);
  // Followed up a day ago, so this contact gives no "contact-" item of its own and appears only
  // through its appointments. The driver below is the same, however long it has been quiet.
  const int64_t fresh = AddContact(lina_, contact_kind::kOwner, kDay);
  const int64_t driver = AddContact(lina_, contact_kind::kDriver, 10 * kDay);
  const int64_t today = AddAppointment(fresh, China("2026-05-01 15:00"));
  const int64_t tomorrow = AddAppointment(driver, China("2026-05-02 09:00"));
  AddAppointment(fresh, China("2026-04-30 15:00"));
  AddAppointment(fresh, China("2026-05-01 16:00"), true);
  const int64_t gone = AddContact(lina_, contact_kind::kOwner, 0);
  AddAppointment(gone, China("2026-05-01 17:00"));
  // Only the contact is marked as deleted; its appointment row stays, so the list has to look at
  // the contact to leave it out.
  Sql("UPDATE contacts SET deleted_at = 1 WHERE id = " + std::to_string(gone));
  // Orders: stage deadlines near and passed, a deal and a correction sent
  // back, two callbacks due; a far deadline, an old turn-down and a pending
  // order are none.
  const int64_t near = AddOrder(lina_, 90 * 60);  // 配车 in 30 minutes
  // Three hours in the same stage puts this one an hour past its deadline, as 90 minutes leave 30
  // to go.
  const int64_t late = AddOrder(lina_, 3 * kHour);
  const int64_t deal = AddOrder(lina_, 0, [](Order& o) {
    o.logistics = stage::kDelivered;
    o.deal_reject_reason = "凭证看不清";
  });
  const int64_t correction = AddOrder(lina_, 600);
  AddReview(correction, lina_, "invalid_source", "rejected", Now() - 2 * kHour, "电话能打通");
  // Turned down 30 hours ago and therefore no longer shown, unlike the one from two hours ago.
  // Both orders are ten minutes into their stage, so no stage deadline gets in the way.
  AddReview(AddOrder(lina_, 600), lina_, "invalid_source", "rejected", Now() - 30 * kHour);
  // Two orders with a callback due must come out as a single "following-callback" item. That is
  // why the other lane counts five and not six.
  for (int64_t ago : {kHour, 3 * kHour}) {
    AddOrder(lina_, 600, [&](Order& o) { o.next_contact_at = Now() - ago; });
  }
  AddOrder(lina_, 600, [](Order& o) { o.status = order_status::kPendingAccept; });
  // Her colleague's.
  const int64_t zhangs_lead =
      AddLead(zhang_, "a", [this](Lead& l) { l.reclaim_at = Now() + 5 * kHour; });
  AddContact(zhang_, contact_kind::kOwner, 5 * kDay);
  const int64_t zhangs_order = AddOrder(zhang_, 3 * kHour);

  const Json todos = Todos(lina_token_);
  const auto id = [](const char* prefix, int64_t n) { return prefix + std::to_string(n); };
  EXPECT_EQ(Ids(todos),
            (std::vector<std::string>{
                // Overdue first, then the soonest; tomorrow's, then none.
                id("booked-", booked), id("claim-", pool), id("hold-", hold), id("claim-", own_a1),
                id("return-", returning), id("lead-", waiting), id("contact-", quiet),
                id("appt-", today), id("appt-", tomorrow), "following-callback", id("order-", late),
                id("order-", near), id("order-", correction), id("order-", deal)}));
  // The counts cover the whole lane: six leads, then the quiet shipper with two appointments, then
  // five order items. The lead badge leaves out the return at 明天 06:00 and the hold that ends in
  // 47 hours.
  EXPECT_EQ(todos["leadCount"], 6);
  EXPECT_EQ(todos["contactCount"], 3);
  EXPECT_EQ(todos["otherCount"], 5);
  EXPECT_EQ(todos["leadBadge"], 4);  // due today: booked, both claims, the hold
  // The quiet shipper and today's appointment; tomorrow's is not due yet.
  EXPECT_EQ(todos["contactBadge"], 2);

  // Each item opens the record it is about, in the lane its prefix says.
  const std::map<std::string, int64_t> refs = {
      {"booked-", booked}, {"hold-", hold},     {"return-", returning},
      {"lead-", waiting},  {"contact-", quiet}, {"following-", 0},
  };
  std::map<std::string, std::string> tags;
  for (const auto& item : todos["items"]) {
    const std::string item_id = item["id"];
    EXPECT_EQ(ClientLane(item), item["lane"]) << item_id;
    EXPECT_NE(item["lane"], "review") << item_id;
    // Only kinds that occur once are in the map. Claims, appointments and orders occur several
    // times, so a prefix cannot tell them apart; they are checked by their place in the list
    // below.
    auto ref = refs.find(Prefix(item));
    if (ref != refs.end()) {
      EXPECT_EQ(ClientRef(item), ref->second) << item_id;
    }
    tags[item_id] = item["tag"];
  }
  EXPECT_EQ(ClientRef(todos["items"][1]), pool);
  EXPECT_EQ(ClientRef(todos["items"][3]), own_a1);
  // Places 7 and 8 are the two appointments. Each must open the contact it was made with, not a
  // record with the appointment's number.
  EXPECT_EQ(ClientRef(todos["items"][7]), fresh);
  EXPECT_EQ(ClientRef(todos["items"][8]), driver);
  EXPECT_EQ(ClientRef(todos["items"][10]), late);
  EXPECT_EQ(todos["items"][1]["channel"], "a1");
  EXPECT_EQ(todos["items"][0]["whenText"], "今天 09:00");
  EXPECT_EQ((std::vector<std::string>{tags[id("claim-", pool)], tags[id("hold-", hold)],
                                      tags[id("order-", late)], tags[id("order-", near)],
                                      tags[id("order-", correction)], tags[id("order-", deal)]}),
            (std::vector<std::string>{"即将过期", "即将收回", "已超时", "即将超时", "纠错被驳回",
                                      "成交被驳回"}));

  // 张伟 gets his own and the shared pool's; 陈静 only the pool's.
  EXPECT_EQ(Ids(Todos(zhang_token_)),
            (std::vector<std::string>{id("claim-", pool), id("hold-", zhangs_lead),
                                      id("contact-", SqlInt("SELECT MAX(id) FROM contacts")),
                                      id("order-", zhangs_order)}));
  // The unclaimed pool lead is shown to people on the team whether or not they have work of their
  // own. The a1 lead that 李娜 already holds is hers alone and missing here.
  EXPECT_EQ(Ids(Todos(chen_token_)), (std::vector<std::string>{id("claim-", pool)}));
}

class ShortListTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    // Set before the base class's SetUp, so the limit is already in the options when the fixture
    // starts up.
    options_.todo_list_limit = 2;
    WorkbenchTest::SetUp();
  }
};

TEST_F(ShortListTest, TheLimitCutsTheListNotTheCounts) {
  std::vector<int64_t> leads;
  // Added out of order, so a list cut before sorting would keep the leads of 30 and 5 hours in the
  // wrong order. The 40-hour lead is the one to drop out.
  for (int64_t left : {30, 5, 40}) {
    leads.push_back(AddLead(lina_, "a", [&](Lead& l) { l.reclaim_at = Now() + left * kHour; }));
  }
  AddContact(lina_, contact_kind::kOwner, 4 * kDay);
  const Json todos = Todos(lina_token_);
  // The two most urgent leads and the one contact.
  EXPECT_EQ(Ids(todos), (std::vector<std::string>{
                            "hold-" + std::to_string(leads[1]), "lead-" + std::to_string(leads[0]),
                            "contact-" + std::to_string(SqlInt("SELECT MAX(id) FROM "
                                                               "contacts"))}));
  // The limit of two applies to each lane by itself: two leads and a contact make three items,
  // while the lead count still says three.
  EXPECT_EQ(todos["leadCount"], 3);
  EXPECT_EQ(todos["contactCount"], 1);
  EXPECT_EQ(todos["otherCount"], 0);
  EXPECT_EQ(todos["leadBadge"], 1);
  // The badge adds up the full counts, 3 + 1 + 0, not the three items that are listed.
  EXPECT_EQ(Get(lina_token_, "/me/badges")["workbenchBadge"], 4);
}

TEST_F(WorkbenchTest, ApprovalsAreForManagersOfTheSubmitter) {
  // One deal of each; 王建国 manages 李娜, 张伟 and 刘洋, 刘洋 manages 周敏,
  // 陈静 and 王建国 have no manager.
  std::map<int64_t, std::string> names = {{lina_, "李娜"}, {zhang_, "张伟"}, {liu_, "刘洋"},
                                          {zhou_, "周敏"}, {chen_, "陈静"},  {wang_, "王建国"}};
  for (const auto& [employee, name] : names) {
    AddReview(AddOrder(employee, 0, [](Order& o) { o.status = order_status::kDealPendingReview; }),
              employee, "deal", "pending");
  }
  auto submitters = [&](const std::string& token) {
    std::set<std::string> out;
    // The items are copied into a variable first: a reference into the temporary answer would be
    // left dangling while the loop runs.
    const Json items = Get(token, "/reviews/pending")["items"];
    for (const auto& item : items) out.insert(item["employeeName"]);
    return out;
  };
  // Submitters without a manager (陈静, 王建国) are decided outside the client.
  EXPECT_EQ(submitters(wang_token_), (std::set<std::string>{"李娜", "张伟", "刘洋"}));
  // 周敏 answers to 刘洋, who answers to 王建国. Her deal appears only with her direct manager, so
  // approvals do not climb further up.
  EXPECT_EQ(submitters(liu_token_), (std::set<std::string>{"周敏"}));
  // Employees who manage nobody are refused outright and do not get an empty list.
  for (const std::string* token : {&lina_token_, &zhou_token_, &chen_token_}) {
    EXPECT_EQ(ErrorOf(Api("GET", "/reviews/pending", *token)), "403:只有经理可以审批");
  }

  // The badge: every to-do, and for a manager the approvals waiting.
  AddLead(wang_, "a");
  AddContact(wang_, contact_kind::kOwner, 4 * kDay);
  for (const auto& [token, approvals] :
       {std::pair{&wang_token_, 3}, std::pair{&liu_token_, 1}, std::pair{&lina_token_, 0}}) {
    const Json todos = Todos(*token);
    EXPECT_EQ(Get(*token, "/me/badges")["workbenchBadge"],
              todos["leadCount"].get<int64_t>() + todos["contactCount"].get<int64_t>() +
                  todos["otherCount"].get<int64_t>() + approvals);
  }
  // Confirms that the sum above was not checked against empty lanes for him.
  EXPECT_EQ(Todos(wang_token_)["leadCount"], 1);
}

TEST_F(WorkbenchTest, WorkDoneTurnsOverAtTheChinaMidnight) {
  // Work done on her orders; a rejected deal and her colleague's work never
  // count for her.
  const int64_t order = AddOrder(lina_, 0);
  // A Thursday in April, in the same week as Sunday 3 May. It must therefore count for that week
  // and for the year, but not for the month of May.
  AddReview(order, lina_, "invalid_source", "approved", China("2026-04-30 12:00"));
  // Dated on the evening of the first row's day, as is the colleague's work, so a wrong count
  // would show up in that row at once.
  AddReview(order, lina_, "deal", "rejected", China("2026-05-03 22:00"));
  AddFeedback(std::nullopt, AddOrder(zhang_, 0), zhang_, China("2026-05-03 23:00"));
  AddReview(AddOrder(zhang_, 0), zhang_, "deal", "approved", China("2026-05-03 23:00"));

  using Counts = std::array<int64_t, 3>;  // leads, deals, corrections
  struct Row {
    const char* moment;
    std::function<void()> happens;  // just before the moment
    Counts today, week, month, year;
  };
  // The rows build on each other and must run in this order, since earlier work stays in the
  // database. The feedback of 23:59:59 on Sunday is gone from "today" and "week" one second later,
  // yet remains in the month, giving {1, 1, 0}. At New Year the week still holds the feedback of
  // 31 December, while month and year start again with the one deal.
  const Row rows[] = {
      {"2026-05-03 23:59:59",  // Sunday
       [&] { AddFeedback(std::nullopt, order, lina_, China("2026-05-03 23:59:59")); },
       {1, 0, 0},
       {1, 0, 1},
       {1, 0, 0},
       {1, 0, 1}},
      {"2026-05-04 00:00:00",  // Monday
       [&] { AddReview(order, lina_, "deal", "approved", China("2026-05-04 00:00:00")); },
       {0, 1, 0},
       {0, 1, 0},
       {1, 1, 0},
       {1, 1, 1}},
      {"2026-12-31 23:59:59",
       [&] { AddFeedback(std::nullopt, order, lina_, China("2026-12-31 23:59:59")); },
       {1, 0, 0},
       {1, 0, 0},
       {1, 0, 0},
       {2, 1, 1}},
      {"2027-01-01 00:00:00",  // the week of Monday 28 December goes on
       [&] { AddReview(order, lina_, "deal", "approved", China("2027-01-01 00:00:00")); },
       {0, 1, 0},
       {1, 1, 0},
       {0, 1, 0},
       {0, 1, 0}},
  };
  for (const Row& r : rows) {
    // Moves the clock to the row's moment before the work is recorded.
    offset_ = China(r.moment) - kStart;
    r.happens();
    // Signs in anew for each row, because the clock jumps by months and an earlier session need
    // not last that long.
    const Json done = Get(Login("lina", "pw-lina"), "/me/work-done");
    const std::pair<const char*, Counts> periods[] = {
        {"today", r.today}, {"week", r.week}, {"month", r.month}, {"year", r.year}};
    for (const auto& [key, c] : periods) {
      EXPECT_EQ(done[key], (Json{{"leads", c[0]},
                                 {"deals", c[1]},
                                 {"corrections", c[2]},
                                 {"total", c[0] + c[1] + c[2]}}))
          << r.moment << " " << key;
    }
  }
}

TEST_F(WorkbenchTest, MemosAreTheCallersLatestFirst) {
  std::string long_text;
  // Eight characters repeated 200 times, which is where the 1600 below comes from. CharCount
  // counts characters; in UTF-8 the same text has three bytes for each.
  for (int i = 0; i < 200; ++i) long_text += "货主要早上装车。";
  const std::vector<std::pair<int64_t, std::string>> memos = {
      {lina_, "问车长"}, {lina_, long_text}, {zhang_, "他的"}, {lina_, "<b>回电</b>"}};
  int64_t age = 10 * kDay;
  for (const auto& [employee, text] : memos) {
    auto conn = service_->Db().Acquire();
    conn->Prepare(
            "INSERT INTO memos (employee_id, text, created_at, updated_at) VALUES (?, ?, ?, ?)")
        .With(employee, text, Now() - 20 * kDay, Now() - (age -= kDay))
        .Run();
  }
  // An old memo changed just now comes first.
  Sql("UPDATE memos SET updated_at = " + std::to_string(Now()) + " WHERE text = '问车长'");
  const Json items = Get(lina_token_, "/memos")["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["text"], "问车长");
  EXPECT_EQ(items[0]["updatedAt"], "2026-05-01 10:00:00");
  // Markup comes back as it was typed, neither escaped nor stripped.
  EXPECT_EQ(items[1]["text"], "<b>回电</b>");
  EXPECT_EQ(items[2]["text"], long_text);
  EXPECT_EQ(CharCount(items[2]["text"].get<std::string>()), 1600u);
  // Someone without memos gets an empty array, not null or a missing field.
  EXPECT_EQ(Get(chen_token_, "/memos")["items"], Json::array());
}

TEST_F(WorkbenchTest, APasswordChangeKeepsOnlyThisSession) {
  // A second session on the same device as lina_token_. It has to end as well: what survives is
  // the session that made the change, not the device it was made on.
  const std::string same_device = Login("lina", "pw-lina");
  const std::string other_device = Login("lina", "pw-lina", kOtherDevice);
  ASSERT_EQ(
      Post(lina_token_, "/auth/password",
           {{"oldPassword", "pw-lina"}, {"newPassword", "new-pw-lina"}, {"deviceId", kDevice}}),
      kOk);
  EXPECT_EQ(ErrorOf(Api("GET", "/auth/me", lina_token_)), kOk);
  EXPECT_EQ(ErrorOf(Api("GET", "/auth/me", same_device)), "401:登录已失效，请重新登录");
  EXPECT_EQ(ErrorOf(Api("GET", "/auth/me", other_device, {}, {}, kOtherDevice)),
            "401:登录已失效，请重新登录");
  // A colleague's session is not touched by the change.
  EXPECT_EQ(ErrorOf(Api("GET", "/auth/me", zhang_token_)), kOk);
}

// ---- The demo workbench ----

class DemoWorkbenchTest : public ClientFixture {
 protected:
  void SetUp() override {
    // High enough that the demo lists are not cut, since the test below searches the items
    // themselves for each kind.
    options_.todo_list_limit = 1000;
    ClientFixture::SetUp();
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  std::string SignIn(size_t account) {
    // Accounts are picked by their place in the demo list: 0 is the manager 王建国 and 1 is 李娜.
    const auto& a = DemoAccounts()[account];
    return Login(a.username, a.password);
  }
  Json Todos(const std::string& token) { return Get(token, "/me/todos"); }
};

TEST_F(DemoWorkbenchTest, AFullDayForLinaEightApprovalsForHerManager) {
  const std::string lina = SignIn(1);
  const Json todos = Todos(lina);
  EXPECT_GE(todos["leadCount"], 30);
  EXPECT_GE(todos["contactCount"], 5);
  EXPECT_GE(todos["otherCount"], 5);
  // One pass over the items gathers which kinds and channels occur and whether three awkward
  // records are there: a title with markup, a title of 300 characters, and an item with neither
  // tag nor time.
  std::set<std::string> kinds, channels;
  bool marked = false, long_name = false, bare = false;
  for (const auto& item : todos["items"]) {
    kinds.insert(Prefix(item));
    // The channel is read for leads only, as the other lanes are not expected to carry one.
    if (item["lane"] == "lead") channels.insert(item["channel"].get<std::string>());
    marked |= item["title"] == "<img src=x onerror=alert(1)>";
    long_name |= CharCount(item["title"].get<std::string>()) == 300;
    bare |= item["tag"] == "" && item["whenText"] == "";
  }
  for (const char* kind : {"booked-", "lead-", "hold-", "return-", "claim-", "appt-", "contact-",
                           "order-", "following-"}) {
    EXPECT_EQ(kinds.count(kind), 1u) << kind;
  }
  for (const char* channel : {"a", "b", "e", "a1"}) EXPECT_EQ(channels.count(channel), 1u);
  EXPECT_TRUE(marked);
  EXPECT_TRUE(long_name);
  EXPECT_TRUE(bare);

  const Json done = Get(lina, "/me/work-done");
  for (const char* period : {"today", "week", "month", "year"}) {
    for (const char* what : {"leads", "deals", "corrections"}) {
      EXPECT_GT(done[period][what], 0) << period << " " << what;
    }
  }
  // The year has to contain work from before today, otherwise the periods could not be told apart
  // on the page.
  EXPECT_LT(done["today"]["total"], done["year"]["total"]);
  const Json memos = Get(lina, "/memos")["items"];
  ASSERT_EQ(memos.size(), 12u);
  EXPECT_EQ(memos[0]["updatedAt"], BackendTime(Now() - 20 * 60));
  EXPECT_EQ(CharCount(memos[9]["text"].get<std::string>()), 2000u);
  // The missing time is left out of the answer altogether, and such a memo sorts behind the dated
  // ones.
  EXPECT_FALSE(memos[11].contains("updatedAt"));  // handed over without a time: last
  int markup = 0, unbroken = 0;
  for (const auto& m : memos) {
    const std::string text = m["text"];
    // Adds 0 or 1 for each memo, so one that contains both markers still counts once.
    markup +=
        text.find("<script>") != std::string::npos || text.find("onerror=") != std::string::npos;
    unbroken += CharCount(text) == 200 && text.find(' ') == std::string::npos;
  }
  EXPECT_EQ(markup, 2);
  EXPECT_EQ(unbroken, 1);

  const std::string wang = SignIn(0);
  std::set<std::string> from, types;
  const Json approvals = Get(wang, "/reviews/pending")["items"];
  for (const auto& a : approvals) {
    from.insert(a["employeeName"]);
    types.insert(a["reviewType"]);
  }
  // The eight belong to the demo workbench, and the team demo adds its own on top. The manager's
  // badge below must include both.
  EXPECT_EQ(approvals.size(), 8u + kTeamDemoApprovals);
  EXPECT_EQ(from, (std::set<std::string>{"李娜", "张伟"}));
  EXPECT_EQ(types, (std::set<std::string>{"deal", "invalid_source"}));
  const Json his = Todos(wang);
  EXPECT_EQ(Get(wang, "/me/badges")["workbenchBadge"],
            his["leadCount"].get<int64_t>() + his["contactCount"].get<int64_t>() +
                his["otherCount"].get<int64_t>() + 8 + kTeamDemoApprovals);
  // Another demo account has a full set of twelve memos too.
  EXPECT_EQ(Get(SignIn(3), "/memos")["items"].size(), 12u);
}

TEST_F(DemoWorkbenchTest, LaterStartsMoveTheDayAndResetsRestoreIt) {
  const int64_t lina_id = SqlInt("SELECT id FROM employees WHERE username = 'lina'");
  // Removes one of the twelve seeded memos, to tell moving the demo day apart from restoring it.
  Sql("DELETE FROM memos WHERE text LIKE '月底前%'");

  // Kept for comparison: after the clock moves, "today" must show these same numbers again.
  const Json today = Get(SignIn(1), "/me/work-done")["today"];

  // Three days later, the same time of day.
  offset_ = 3 * kDay;
  // False, as the demo data is already there. The call still shifts its times to the new day,
  // which the next checks rely on.
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  std::string lina = SignIn(1);
  Json memos = Get(lina, "/memos")["items"];
  ASSERT_EQ(memos.size(), 11u);  // what she deleted stays deleted
  // The newest memo is once more 20 minutes old, measured from the moved clock.
  EXPECT_EQ(memos[0]["updatedAt"], BackendTime(Now() - 20 * 60));
  EXPECT_EQ(Get(lina, "/me/work-done")["today"], today);

  // A reset works on one named account and brings back what was deleted, so the memos go from 11
  // to 12 again. An unknown name answers false.
  ASSERT_TRUE(ResetDemoWorkbench(service_->Db(), "lina", Now()));
  ASSERT_TRUE(ResetDemoWorkbench(service_->Db(), "wangjianguo", Now()));
  EXPECT_FALSE(ResetDemoWorkbench(service_->Db(), "nobody", Now()));
  EXPECT_EQ(Get(lina, "/memos")["items"].size(), 12u);
  // Exactly twelve, so the reset has replaced the seeded feedbacks and not added a second set to
  // them.
  EXPECT_EQ(
      SqlInt("SELECT COUNT(*) FROM lead_feedbacks WHERE seeded_for = " + std::to_string(lina_id)),
      12);
  const std::string wang = SignIn(0);
  EXPECT_EQ(Get(wang, "/reviews/pending")["items"].size(), 8u + kTeamDemoApprovals);

  // For the benchmark: lead to-dos and approvals in bulk.
  const Json before = Todos(lina);
  // Answers the number of to-dos given, or -1 when there is no such account.
  EXPECT_EQ(GiveTodos(service_->Db(), "lina", 30, Now()), 30);
  EXPECT_EQ(GiveTodos(service_->Db(), "nobody", 1, Now()), -1);
  const Json more = Todos(lina);
  EXPECT_EQ(more["leadCount"], before["leadCount"].get<int64_t>() + 30);
  EXPECT_EQ(more["leadBadge"], before["leadBadge"]);  // none of them due today
  EXPECT_EQ(GiveApprovals(service_->Db(), "wangjianguo", 5, Now()), 5);
  // 李娜 has an account but approves for nobody here, so this is refused with the same -1.
  EXPECT_EQ(GiveApprovals(service_->Db(), "lina", 5, Now()), -1);
  // The eight seeded approvals and the five just given make 13, so the refused call has added
  // none.
  EXPECT_EQ(Get(wang, "/reviews/pending")["items"].size(), 13u + kTeamDemoApprovals);
}

}  // namespace
}  // namespace backend::testing
