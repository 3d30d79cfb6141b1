// Leads through the client's own gateway, on the injected clock: the claim
// race, feedback refusals, the hold and pool deadlines, who reaches which
// lead, hidden numbers, the start-up reminders at the China day boundary,
// lead feedback on orders, the work score, and the demo leads.
#include <barrier>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "backend/core/demo.h"
#include "backend/leads/leads.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// A UTC+8 wall time as seconds since 1970.
int64_t China(const char* text) {
  // Takes a time with or without seconds, as the tests pass both forms.
  auto at = ParseBackendTime(text);
  EXPECT_TRUE(at) << text;
  // A text that does not parse fails the test through the EXPECT above and carries on with 0;
  // ASSERT is not possible in a function that returns a value.
  return at.value_or(0);
}

// Repeats a piece of text and not a byte, so Repeat("货", 500) is 500 characters but 1500 bytes.
// Zero times gives an empty text.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Calls through the client's gateway, and leads, feedback and orders
// written straight into the database.
class LeadsFixture : public ClientFixture {
 protected:
  // An empty scope or phone is left out of the query instead of being sent empty. Tests of refused
  // queries call Api with their own query.
  Json List(const std::string& token, const std::string& channel, const std::string& scope = "",
            const std::string& phone = "") {
    gateway::Query q = {{"channel", channel}};
    if (!scope.empty()) q.emplace_back("scope", scope);
    if (!phone.empty()) q.emplace_back("phone", phone);
    return Get(token, "/leads", q);
  }
  // The ids keep the order of the list, so comparing them checks sorting as well as membership.
  std::vector<int64_t> ListIds(const std::string& token, const std::string& channel,
                               const std::string& scope = "", const std::string& phone = "") {
    std::vector<int64_t> ids;
    // Kept in a variable because the loop runs over a reference into it; a temporary answer would
    // be gone before the first item is read.
    const Json list = List(token, channel, scope, phone);
    for (const auto& item : list["items"]) ids.push_back(item["id"]);
    return ids;
  }
  // The path says a, but it serves the caller's leads of other channels too: the tests below open
  // b leads through it.
  Json Card(const std::string& token, int64_t id) {
    return Get(token, "/leads/a/" + std::to_string(id))["card"];
  }

  // A lead of channel `channel`; held by `employee` (handed an hour ago, its
  // hold running) or, without one, in the pool (a1: for an hour).
  int64_t AddLead(std::optional<int64_t> employee, std::string_view channel,
                  const std::function<void(Lead&)>& tweak = {}) {
    Lead l;
    l.channel = channel;
    l.employee_id = employee;
    l.contact_name = "刘建华";
    // The counter goes up first, so the first lead of a test gets 13800001111, the second
    // 13800002222 and so on. The number search in ListsByChannelScopeAndNumber relies on these
    // values.
    l.contact_phone = std::to_string(13800000000LL + ++lead_seq_ * 1111);
    l.origin = "寿光";
    l.dest = "北京";
    l.cargo_name = "黄瓜";
    l.created_at = Now() - 86400;
    // A test starts at 2026-05-01 10:00 in China and a hold lasts two days, so such a lead was
    // handed at 09:00 and runs out on 2026-05-03 at 09:00.
    if (employee) {
      l.handed_at = Now() - 3600;
      l.reclaim_kind = lead_kind::kHold;
      l.reclaim_at = *l.handed_at + kLeadHoldPeriod;
    } else if (channel == kClaimChannel) {
      l.pool_since = Now() - 3600;
    }
    // Runs last, so it can override everything set above. The deadline is already worked out by
    // then: a tweak that moves handed_at leaves reclaim_at where it was.
    if (tweak) tweak(l);
    auto conn = service_->Db().Acquire();
    return InsertLead(*conn, l);
  }
  // Records a feedback given `ago` seconds before now, as the employee's
  // own, with its pool deadline.
  void AddFeedback(int64_t lead, int64_t employee, int64_t ago, std::string result = "idle",
                   std::optional<int64_t> next = std::nullopt, std::string note = "") {
    FeedbackInput in{std::move(result), next, std::move(note), ""};
    auto conn = service_->Db().Acquire();
    // The feedback goes in first because the lead then points to it. From there on the lead counts
    // as followed.
    int64_t f = InsertFeedback(*conn, lead, std::nullopt, employee, in, Now() - ago);
    // Replaces the hold by a pool deadline counted from the feedback. To leave a lead X seconds, a
    // test passes kLeadPoolPeriod - X as `ago`: with 1200 in place of X it returns twenty minutes
    // from now.
    conn->Prepare(
            "UPDATE leads SET feedback_id = ?, reclaim_kind = 'pool', reclaim_at = ? "
            "WHERE id = ?")
        .With(f, Now() - ago + kLeadPoolPeriod, lead)
        .Run();
  }
  // Draws its order number from the leads' counter, so an order added between two leads shifts the
  // phone number of the second.
  int64_t AddOrder(int64_t employee, std::string_view status) {
    Order o;
    o.employee_id = employee;
    o.status = status;
    o.logistics = stage::kInquiry;
    o.order_no = "LC" + std::to_string(++lead_seq_);
    o.contact_phone = "13800138000";
    o.created_at = Now() - 3600;
    o.status_updated_at = Now() - 600;
    // An order waiting for acceptance has its deadline ahead and no acceptance time. Every other
    // status, completed included, is given an acceptance ten minutes ago.
    if (status == order_status::kPendingAccept) {
      o.accept_deadline = Now() + 3600;
    } else {
      o.accept_deadline = Now() - 900;  // handed out, not claimed from the feed
      o.accepted_at = Now() - 600;
      o.stage_started_at = Now() - 600;
    }
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  }
  // Looks at the stored row without going through the gateway. A lead in the pool and a lead that
  // does not exist both give nullopt.
  std::optional<int64_t> Holder(int64_t lead) {
    auto conn = service_->Db().Acquire();
    auto l = LoadLead(*conn, lead);
    return l ? l->employee_id : std::nullopt;
  }
  // Hands out at most `count` leads and returns the ones really handed, which can be fewer or
  // none.
  std::vector<int64_t> Hand(int64_t employee, std::string_view channel, int count) {
    auto conn = service_->Db().Acquire();
    return HandLeads(*conn, employee, channel, count, Now());
  }

  // Shared by the phones of leads and the numbers of orders, which keeps both unique within a
  // test.
  int64_t lead_seq_ = 0;
};

// A manager with two of his team (李娜, 张伟) and one more employee.
class LeadsTest : public LeadsFixture {
 protected:
  // The base fixture comes first, since the employees and logins need its service. 陈静 is left out
  // of the manager's team on purpose: she stands for an employee with no tie to the others.
  void SetUp() override {
    LeadsFixture::SetUp();
    wang_ = AddEmployee("wang", "pw-wang", true, "王建国");
    lina_ = AddEmployee("lina", "pw-lina", false, "李娜");
    zhang_ = AddEmployee("zhang", "pw-zhang", false, "张伟");
    chen_ = AddEmployee("chen", "pw-chen", false, "陈静");
    Sql("UPDATE employees SET manager_id = " + std::to_string(wang_) + " WHERE id IN (" +
        std::to_string(lina_) + ", " + std::to_string(zhang_) + ")");
    wang_token_ = Login("wang", "pw-wang");
    lina_token_ = Login("lina", "pw-lina");
    zhang_token_ = Login("zhang", "pw-zhang");
    chen_token_ = Login("chen", "pw-chen");
  }

  int64_t wang_ = 0, lina_ = 0, zhang_ = 0, chen_ = 0;
  std::string wang_token_, lina_token_, zhang_token_, chen_token_;
};

// ---- Claiming from the a1 pool ----

TEST_F(LeadsTest, ClaimsAtOnceHaveOneWinner) {
  // Four employees press "认领" twice each on the same pool lead at once.
  const std::array<std::pair<int64_t, const std::string*>, 4> staff = {{{lina_, &lina_token_},
                                                                        {zhang_, &zhang_token_},
                                                                        {chen_, &chen_token_},
                                                                        {wang_, &wang_token_}}};
  // Two clicks each put two races into one: between employees, and between the two requests of the
  // same person.
  constexpr size_t kClicks = 2;
  // How the threads interleave differs from run to run, so ten fresh leads give a faulty claim
  // more chances to show.
  for (int round = 0; round < 10; ++round) {
    int64_t id = AddLead(std::nullopt, kClaimChannel);
    const std::string path = "/leads/" + std::to_string(id) + "/claim";
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::string> outcome(staff.size() * kClicks);
    // Lets the eight requests go together; without it the first threads could be finished before
    // the last ones exist.
    std::barrier start(static_cast<std::ptrdiff_t>(outcome.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outcome.size(); ++i) {
      // The index is copied, because the loop changes it while the threads run.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Indexes 0 and 1 are 李娜's clicks, 2 and 3 张伟's, and so on up to 王建国's 6 and 7.
        outcome[i] = Post(*staff[i / kClicks].second, path);
      });
    }
    for (auto& t : threads) t.join();
    // The size stands for "no winner yet", since it is no valid index. A second success then finds
    // another value here and fails, and no success at all is caught by the ASSERT below.
    size_t winner = outcome.size();
    for (size_t i = 0; i < outcome.size(); ++i) {
      if (outcome[i] != kOk) continue;
      EXPECT_EQ(winner, outcome.size()) << "round " << round << ": a second winner";
      winner = i;
    }
    ASSERT_LT(winner, outcome.size()) << round;
    // The stored holder must be the one who was told so, which an answer of success alone would
    // not prove.
    EXPECT_EQ(Holder(id), staff[winner / kClicks].first) << round;
    for (size_t i = 0; i < outcome.size(); ++i) {
      if (i == winner) continue;
      // The winner's other click learns that the lead is already his own; everyone else learns
      // that it is gone.
      EXPECT_EQ(outcome[i],
                i / kClicks == winner / kClicks ? "409:你已认领这条线索" : "409:已被他人认领")
          << round;
    }
  }
}

TEST_F(LeadsTest, ClaimRefusals) {
  int64_t fresh = AddLead(std::nullopt, kClaimChannel);
  // Claimable for 24 hours from entering the pool, to the second.
  int64_t last_second = AddLead(std::nullopt, kClaimChannel,
                                [this](Lead& l) { l.pool_since = Now() - kLeadClaimWindow + 1; });
  // Exactly the length of the window is already too late, while the lead above, one second
  // younger, can still be claimed.
  int64_t expired = AddLead(std::nullopt, kClaimChannel,
                            [this](Lead& l) { l.pool_since = Now() - kLeadClaimWindow; });
  // Free as well, but of channel a. Such leads are handed out and not claimed, so it must neither
  // show in the a1 list nor answer a claim.
  int64_t scoped_pool = AddLead(std::nullopt, "a");
  int64_t lina_a1 = AddLead(lina_, kClaimChannel);

  // Read before any claim. Comparing the whole map also proves that the free a lead and the a1
  // lead 李娜 holds are not listed for 陈静.
  Json pool = List(chen_token_, "a1");
  std::map<int64_t, std::pair<bool, bool>> flags;  // canClaim, deadlineExpired
  for (const auto& item : pool["items"]) {
    flags[item["id"]] = {item["canClaim"], item["deadlineExpired"]};
  }
  EXPECT_EQ(flags,
            (std::map<int64_t, std::pair<bool, bool>>{
                {fresh, {true, false}}, {last_second, {true, false}}, {expired, {false, true}}}));

  struct Row {
    const char* why;
    int64_t lead;
    const std::string* token;
    std::string outcome;
  };
  // The order of the rows matters: the second and third depend on 陈静 having claimed `fresh` in the
  // first. The clock stands still, so `last_second` still has its one second when its turn comes.
  const Row rows[] = {
      {"claimable", fresh, &chen_token_, kOk},
      {"the same twice", fresh, &chen_token_, "409:你已认领这条线索"},
      {"someone else's now", fresh, &lina_token_, "409:已被他人认领"},
      {"a claimed a1 lead", lina_a1, &chen_token_, "409:已被他人认领"},
      {"24 hours in the pool", expired, &chen_token_, "409:这条线索超过 24 小时没人认领，已过期"},
      {"one second before that", last_second, &lina_token_, kOk},
      {"no pool lead", scoped_pool, &chen_token_, "404:线索不存在"},
      {"no lead", 999999, &chen_token_, "404:线索不存在"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Post(*r.token, "/leads/" + std::to_string(r.lead) + "/claim"), r.outcome) << r.why;
  }
  // The claimer's own row now: number shown, nothing to claim, a hold running.
  Json mine = List(chen_token_, "a1");
  Json row;
  for (const auto& item : mine["items"]) {
    // Searched by id, since the list also holds other leads and its order is not the point here.
    if (item["id"] == fresh) row = item;
  }
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row["canClaim"], false);
  EXPECT_EQ(row["contactPhone"].get<std::string>().find('*'), std::string::npos);
  EXPECT_EQ(row["reclaimKind"], "hold");
  // Claimed at 10:00 on May 1, so the two days of the hold start with the claim and not with the
  // lead's entry into the pool.
  EXPECT_EQ(row["reclaimAt"], "2026-05-03 10:00:00");
  EXPECT_EQ(row["statusLabel"], "已认领");
}

// ---- Feedback ----

TEST_F(LeadsTest, FeedbackRefusalsAndWhatIsStored) {
  // One target for each of the three ways to give feedback: a lead handed out, a lead claimed from
  // the pool, and an order. The same checks must answer on all of them.
  int64_t lead = AddLead(lina_, "a");
  int64_t claimed = AddLead(lina_, kClaimChannel);
  int64_t order = AddOrder(lina_, order_status::kFollowing);
  const std::string to_lead = "/leads/a/" + std::to_string(lead) + "/feedback";
  const std::string to_claimed = "/leads/a1/" + std::to_string(claimed) + "/feedback";
  const std::string to_order = "/orders/" + std::to_string(order) + "/lead-feedback";
  const std::string wechat = "/leads/a/" + std::to_string(lead) + "/wechat";
  const std::string c500 = Repeat("货", 500);
  // 500 characters but 2000 bytes. With the 1500 bytes of the text above it shows that the limit
  // counts characters: both pass at 500 and fail at 501.
  const std::string emoji500 = Repeat("🚚", 500);  // four bytes each

  struct Row {
    std::string path;
    Json body;
    std::string outcome;
  };
  // 2026 is no leap year, so February 29 is refused, as are hour 24 and second 60. A time that
  // cannot be read is refused even with a result that needs none. An empty one is fine there, but
  // blank or empty is not enough for booked.
  const std::vector<Row> rows = {
      {to_lead, {{"nextContactOn", ""}}, "400:请选择反馈结果"},
      {to_lead, {{"result", "  "}}, "400:请选择反馈结果"},
      {to_lead, {{"result", "called"}}, "400:请选择反馈结果"},
      {to_claimed, {{"result", "booked"}}, "400:约了下次发货时要填写日期和时间"},
      {to_lead,
       {{"result", "booked"}, {"nextContactOn", "   "}},
       "400:约了下次发货时要填写日期和时间"},
      {to_order,
       {{"result", "booked"}, {"nextContactOn", ""}},
       "400:约了下次发货时要填写日期和时间"},
      {to_lead, {{"result", "booked"}, {"nextContactOn", "2026-02-29 10:00"}}, "400:时间格式不对"},
      {to_lead, {{"result", "booked"}, {"nextContactOn", "2026-05-01 24:00"}}, "400:时间格式不对"},
      {to_lead, {{"result", "idle"}, {"nextContactOn", "2026/05/01 10:00"}}, "400:时间格式不对"},
      {to_lead,
       {{"result", "no_answer"}, {"nextContactOn", "2026-05-01 10:00:60"}},
       "400:时间格式不对"},
      {to_order, {{"result", "has_cargo"}, {"nextContactOn", "明天上午"}}, "400:时间格式不对"},
      {to_lead, {{"result", "idle"}, {"note", c500 + "货"}}, "400:备注不能超过 500 字"},
      {to_claimed, {{"result", "idle"}, {"note", emoji500 + "!"}}, "400:备注不能超过 500 字"},
      {to_order, {{"result", "invalid"}, {"blacklistReason", "spam"}}, "400:拉黑原因不正确"},
      {wechat, {{"wechatId", "   "}}, "400:请填写微信号"},
      {wechat, {{"wechatId", Repeat("w", 33)}}, "400:微信号不能超过32个字符"},
      // Accepted: the last one of each place is what the reads below find.
      {to_order, {{"result", "idle"}}, kOk},
      {to_claimed, {{"result", "idle"}, {"note", emoji500}}, kOk},
      {to_claimed, {{"result", "booked"}, {"nextContactOn", "2026-05-02T15:30"}}, kOk},
      {to_lead, {{"result", "idle"}, {"nextContactOn", ""}, {"note", c500}}, kOk},
      {to_lead,
       {{"result", "invalid"}, {"nextContactOn", "2026-05-02 15:30"}, {"note", " 空号 "}},
       kOk},
      {wechat, {{"wechatId", " " + Repeat("微", 32) + " "}}, kOk},
  };
  // The rows run in order on the same leads. Refusals write nothing, so the checks below see only
  // the accepted rows at the end.
  for (const Row& r : rows) {
    EXPECT_EQ(Post(lina_token_, r.path, r.body), r.outcome) << r.path << " " << r.body.dump();
  }
  // Every accepted feedback is kept; a result without a time keeps none.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM lead_feedbacks"), 5);
  // The last feedback sent to this lead had a valid time, but `invalid` does not keep one, so it
  // reads back empty. The blanks around the note are gone too.
  Json card = Card(lina_token_, lead);
  EXPECT_EQ(card["feedback"], (Json{{"result", "invalid"},
                                    {"resultLabel", "空号或不是货主"},
                                    {"nextContactOn", ""},
                                    {"note", "空号"},
                                    {"blacklistReason", ""}}));
  // 32 characters fit although they were sent with a blank on each side: the text is trimmed
  // before it is measured.
  EXPECT_EQ(card["wechatId"], Repeat("微", 32));
  // The booked feedback came after the idle one, so it is the one shown. Its time was sent with a
  // T and no seconds and comes back in the usual form.
  Json a1 = List(lina_token_, "a1")["items"][0];
  EXPECT_EQ(a1["result"], "booked");
  EXPECT_EQ(a1["feedback"]["nextContactOn"], "2026-05-02 15:30:00");
  EXPECT_EQ(a1["feedback"]["resultLabel"], "约了下次发货");

  // The a1 feedback answers the row; feedback and WeChat on the wrong path
  // for the channel find no lead.
  auto answer = Api("POST", to_claimed, lina_token_, {{"result", "has_cargo"}});
  EXPECT_EQ(PayloadOf(answer)["lead"]["result"], "has_cargo");
  EXPECT_EQ(
      Post(lina_token_, "/leads/a1/" + std::to_string(lead) + "/feedback", {{"result", "idle"}}),
      "404:线索不存在");
  EXPECT_EQ(
      Post(lina_token_, "/leads/a/" + std::to_string(claimed) + "/feedback", {{"result", "idle"}}),
      "404:线索不存在");
  // An a1 lead has its WeChat number saved through the a path, and the answer carries the list row
  // as `lead`. For an a lead the same call answers with `card`.
  auto a1_wechat = Api("POST", "/leads/a/" + std::to_string(claimed) + "/wechat", lina_token_,
                       {{"wechatId", "wx_a1"}});
  EXPECT_EQ(PayloadOf(a1_wechat)["lead"]["wechatId"], "wx_a1");
}

TEST_F(LeadsTest, FeedbackRestartsThePoolDeadline) {
  // Returning in three days and an hour; another one in six days; a hold.
  int64_t returning = AddLead(lina_, "a");
  // Fifteen days minus three days and an hour ago leaves three days and an hour, which reads 还剩 3
  // 天.
  AddFeedback(returning, lina_, kLeadPoolPeriod - 3 * 86400 - 3600, "booked",
              China("2026-05-01 15:00"), "约了下午");
  // Six days left is outside the reminder, which covers the last five. The empty destination is
  // for the route text checked at the end.
  int64_t later = AddLead(lina_, "b", [](Lead& l) { l.dest = ""; });
  AddFeedback(later, lina_, kLeadPoolPeriod - 6 * 86400);
  // Handed but without feedback, so it runs on a hold and the reminder does not concern it.
  int64_t held = AddLead(lina_, "a");
  int64_t claimed = AddLead(lina_, kClaimChannel);  // the claim pool has no reminder
  AddFeedback(claimed, lina_, kLeadPoolPeriod - 86400);
  // Due sooner than 李娜's, but 张伟's: the reminder must not show it to her.
  AddFeedback(AddLead(zhang_, "a"), zhang_, kLeadPoolPeriod - 86400);

  // Compared as a whole, so an extra field or a second lead fails as well. Of her four leads only
  // `returning` belongs here.
  Json due = Get(lina_token_, "/leads/reclaim-due");
  EXPECT_EQ(due, (Json{{"count", 1},
                       {"items",
                        {{{"id", returning},
                          {"channel", "a"},
                          {"channelLabel", "A线索"},
                          {"contactName", "刘建华"},
                          {"route", "寿光 → 北京"},
                          {"leftText", "还剩 3 天"}}}}}));
  Json a = List(lina_token_, "a", "returning");
  // `returning` is a part of `followed`, so the same lead counts in both. `held` is open but has
  // 47 hours left, too long to count as holding.
  EXPECT_EQ(a["counts"], (Json{{"open", 1}, {"followed", 1}, {"returning", 1}, {"holding", 0}}));
  ASSERT_EQ(a["items"].size(), 1u);
  EXPECT_EQ(a["items"][0]["statusLabel"], "即将回收");

  ASSERT_EQ(Post(lina_token_, "/leads/a/" + std::to_string(returning) + "/feedback",
                 {{"result", "has_cargo"}}),
            kOk);
  ASSERT_EQ(Post(lina_token_, "/leads/a/" + std::to_string(held) + "/feedback",
                 {{"result", "no_answer"}}),
            kOk);
  EXPECT_EQ(Get(lina_token_, "/leads/reclaim-due"), (Json{{"count", 0}, {"items", Json::array()}}));
  // Both now return to the pool fifteen days from now; the hold is over.
  for (int64_t id : {returning, held}) {
    Json card = Card(lina_token_, id);
    EXPECT_EQ(card["reclaimKind"], "pool") << id;
    // Fifteen days from 10:00 on May 1. `returning` had three days left and `held` was on a hold,
    // yet both start again from the new feedback.
    EXPECT_EQ(card["reclaimAt"], "2026-05-16 10:00:00") << id;
  }
  EXPECT_EQ(List(lina_token_, "a", "followed")["counts"],
            (Json{{"open", 0}, {"followed", 2}, {"returning", 0}, {"holding", 0}}));
  // The earlier feedback stays in the table; the new one is added and does not replace it.
  EXPECT_EQ(
      SqlInt("SELECT COUNT(*) FROM lead_feedbacks WHERE lead_id = " + std::to_string(returning)),
      2);

  // Six days on, the b lead's last five days begin: its route has no end.
  offset_ = 86400;
  // One day on, `later` has exactly five days left, and that limit still counts. The two leads
  // followed up above have fourteen.
  Json next = Get(lina_token_, "/leads/reclaim-due");
  ASSERT_EQ(next["count"], 1);
  EXPECT_EQ(next["items"][0]["channel"], "b");
  EXPECT_EQ(next["items"][0]["route"], "寿光 → —");
  EXPECT_EQ(next["items"][0]["leftText"], "还剩 5 天");
}

TEST(LeadTexts, TimeLeftAndRoute) {
  // Sits on the edges of each unit: parts of a day or hour are dropped, so 86399 seconds are 23
  // hours and 3599 are less than one. Zero gives the smallest text and not a negative one.
  const std::pair<int64_t, const char*> left[] = {
      {5 * 86400, "还剩 5 天"}, {3 * 86400 + 3600, "还剩 3 天"}, {86400, "还剩 1 天"},
      {86399, "还剩 23 小时"},  {3600, "还剩 1 小时"},           {3599, "还剩不到 1 小时"},
      {0, "还剩不到 1 小时"},
  };
  for (const auto& [seconds, text] : left) EXPECT_EQ(LeftText(seconds), text) << seconds;
  EXPECT_EQ(RouteText("寿光", "北京"), "寿光 → 北京");
  // A missing end becomes a dash, but with both missing there is no route to show and the text is
  // empty.
  EXPECT_EQ(RouteText("", "北京"), "— → 北京");
  EXPECT_EQ(RouteText("", ""), "");
}

// ---- Deadlines on the injected clock ----

TEST_F(LeadsTest, PassedHoldTakesTheLeadBackForGood) {
  // These two run out in ten minutes, one from channel a and one from the pool. `kept` has almost
  // two days and must stay untouched by their return.
  int64_t held = AddLead(lina_, "a", [this](Lead& l) { l.reclaim_at = Now() + 600; });
  int64_t claimed = AddLead(lina_, kClaimChannel, [this](Lead& l) { l.reclaim_at = Now() + 600; });
  int64_t kept = AddLead(lina_, "a");

  offset_ = 599;
  // One second before the end the lead is still hers. `kept` is open as well but far from its
  // deadline, so it is not listed as holding.
  EXPECT_EQ(ListIds(lina_token_, "a", "holding"), std::vector<int64_t>{held});
  EXPECT_EQ(List(lina_token_, "a", "open")["items"][0]["statusLabel"], "即将收回");

  offset_ = 600;
  // The deadline itself counts as passed. This read is what writes the return; the checks of
  // holder, exclusions and messages below look at its result.
  EXPECT_EQ(ListIds(lina_token_, "a", "open"), std::vector<int64_t>{kept});
  EXPECT_EQ(ErrorOf(Api("GET", "/leads/a/" + std::to_string(held), lina_token_)), "404:线索不存在");
  EXPECT_EQ(Holder(held), std::nullopt);
  // Both leads are barred for her, the one handed out and the one claimed.
  EXPECT_EQ(
      SqlInt("SELECT COUNT(*) FROM lead_exclusions WHERE employee_id = " + std::to_string(lina_)),
      2);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM messages"), 0);  // a hold ends without a message

  // Never handed to her again; to someone else, yes.
  EXPECT_EQ(Hand(lina_, "a", 10), std::vector<int64_t>{});
  // Ten are asked for and one comes: it is the only free lead of channel a. The a1 lead in the
  // pool is not handed out.
  EXPECT_EQ(Hand(zhang_, "a", 10), std::vector<int64_t>{held});
  EXPECT_EQ(ListIds(zhang_token_, "a", "open"), std::vector<int64_t>{held});

  // The a1 lead is back in the pool for everyone else, claimable a day from
  // its return; she does not see it and cannot claim it.
  EXPECT_TRUE(ListIds(lina_token_, "a1").empty());
  Json pool = List(chen_token_, "a1")["items"];
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool[0]["id"], claimed);
  EXPECT_EQ(pool[0]["canClaim"], true);
  // It went back at 10:10, ten minutes after the start, and the 24 hours count from then, however
  // long it was in the pool before.
  EXPECT_EQ(pool[0]["reclaimAt"], "2026-05-02 10:10:00");
  // For her the lead does not exist any more, so the answer is not the one for an expired or taken
  // lead.
  EXPECT_EQ(Post(lina_token_, "/leads/" + std::to_string(claimed) + "/claim"), "404:线索不存在");
  EXPECT_EQ(Post(chen_token_, "/leads/" + std::to_string(claimed) + "/claim"), kOk);
}

TEST_F(LeadsTest, PassedPoolDeadlineReturnsTheLeadWithAMessage) {
  int64_t lead = AddLead(lina_, "a");
  // Leaves twenty minutes until the return to the pool.
  AddFeedback(lead, lina_, kLeadPoolPeriod - 1200);
  // Without a contact name the message has to call the shipper 货主; the query on messages below
  // looks for that.
  int64_t other = AddLead(zhang_, "c", [](Lead& l) { l.contact_name = ""; });
  AddFeedback(other, zhang_, kLeadPoolPeriod - 1200);

  offset_ = 1199;
  // With one second left the lead is still hers and listed as returning.
  EXPECT_EQ(ListIds(lina_token_, "a", "returning"), std::vector<int64_t>{lead});
  offset_ = 1200;
  // Several reads at once write the return once.
  std::vector<std::thread> readers;
  // Each reader may find the deadline passed and try to write the return. All four must see the
  // lead gone, whichever of them wrote it.
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] { EXPECT_TRUE(ListIds(lina_token_, "a", "followed").empty()); });
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(Holder(lead), std::nullopt);
  EXPECT_EQ(Holder(other), std::nullopt);  // anyone's read writes every passed deadline
  // One message for each of the two leads. A return written twice would show here as a third or
  // fourth message.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM messages"), 2);
  // Everything is matched in one query: receiver, lead, unread state, exact text and the time of
  // the return. A difference in any of them gives 0.
  EXPECT_EQ(
      SqlInt("SELECT COUNT(*) FROM messages WHERE category = 'lead_returned' AND "
             "is_read = 0 AND related_id = " +
             std::to_string(lead) + " AND employee_id = " + std::to_string(lina_) +
             " AND title = '线索已回到线索池' AND body = '刘建华（寿光 → 北京） 15 天内没有再跟进，"
             "已回到线索池。' AND created_at = " +
             std::to_string(Now())),
      1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM messages WHERE body LIKE '货主（寿光 → 北京）%' AND "
                   "employee_id = " +
                   std::to_string(zhang_)),
            1);
  // A return to the pool is no ban: she may be handed it again.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM lead_exclusions"), 0);
  // After a hold that ran out, the same call gave her nothing. A lead she did follow up can come
  // back to her.
  EXPECT_EQ(Hand(lina_, "a", 1), std::vector<int64_t>{lead});
  Json card = Card(lina_token_, lead);
  EXPECT_EQ(card["feedback"], nullptr);  // her earlier feedback was on the earlier hand
  // Handed again, it starts with a fresh hold like a lead she has not had before.
  EXPECT_EQ(card["reclaimKind"], "hold");
}

// ---- Who reaches a lead ----

TEST_F(LeadsTest, OnlyTheHolderReachesALead) {
  // A number of its own, so that the search by its first digits below can match this lead and no
  // other.
  int64_t zhangs = AddLead(zhang_, "a", [](Lead& l) { l.contact_phone = "13912345678"; });
  int64_t zhangs_a1 = AddLead(zhang_, kClaimChannel);
  const std::string id = std::to_string(zhangs);
  struct Row {
    const char* method;
    std::string path;
    Json body;
  };
  // Reads and writes, leads that exist and leads that do not, and ids that are no number all get
  // the same answer. A caller cannot learn from it whether a lead exists.
  const std::vector<Row> rows = {
      {"GET", "/leads/a/" + id, Json::object()},
      {"POST", "/leads/a/" + id + "/flags", {{"watched", true}}},
      {"POST", "/leads/a/" + id + "/feedback", {{"result", "idle"}}},
      {"POST", "/leads/a/" + id + "/wechat", {{"wechatId", "wx1"}}},
      {"POST", "/leads/a1/" + std::to_string(zhangs_a1) + "/feedback", {{"result", "idle"}}},
      {"POST", "/leads/a/" + std::to_string(zhangs_a1) + "/wechat", {{"wechatId", "wx1"}}},
      {"GET", "/leads/a/0", Json::object()},
      {"GET", "/leads/a/abc", Json::object()},
      {"POST", "/leads/a/99999/flags", {{"watched", true}}},
  };
  // Her manager and a colleague alike.
  for (const std::string* token : {&wang_token_, &chen_token_}) {
    for (const Row& r : rows) {
      EXPECT_EQ(ErrorOf(Api(r.method, r.path, *token, r.body)), "404:线索不存在") << r.path;
    }
    // The search by number must not give the lead away either.
    EXPECT_TRUE(ListIds(*token, "a", "open", "1391234").empty());
  }
  // The holder finds it by the same digits, even in the scope `followed` where it does not belong:
  // a number search looks past the scope.
  EXPECT_EQ(ListIds(zhang_token_, "a", "followed", "1391234"), std::vector<int64_t>{zhangs});
  // Had one of the refused calls written something, it would show in this field or in the feedback
  // table.
  EXPECT_EQ(Card(zhang_token_, zhangs)["wechatId"], "");  // nothing was written
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM lead_feedbacks"), 0);
}

TEST_F(LeadsTest, NumberHiddenWhileAnEarlierHandedLeadWaits) {
  // The oldest lead without feedback. Its own number shows, and it is the one that keeps the next
  // number hidden.
  int64_t first = AddLead(lina_, "a", [this](Lead& l) {
    l.handed_at = Now() - 3 * 3600;
    l.contact_phone = "13811112222";
  });
  // In another channel than `first`, which shows that the waiting lead blocks across channels.
  int64_t second = AddLead(lina_, "b", [this](Lead& l) {
    l.handed_at = Now() - 3600;
    l.contact_phone = "13912345678";
  });
  // Handed before both others, but it has feedback. It therefore blocks nobody and its own number
  // stays open.
  int64_t followed = AddLead(lina_, "a", [this](Lead& l) {
    l.handed_at = Now() - 5 * 3600;
    l.contact_phone = "13733334444";
  });
  AddFeedback(followed, lina_, 600);
  int64_t pool =
      AddLead(std::nullopt, kClaimChannel, [](Lead& l) { l.contact_phone = "13655556666"; });

  struct Row {
    int64_t id;
    bool visible;
    const char* phone;
  };
  // `when` only tells the two rounds apart in a failure message. The number and the flag are
  // checked together, since a flag saying hidden beside a full number would still give it away.
  auto check = [&](const std::vector<Row>& rows, const char* when) {
    for (const Row& r : rows) {
      Json card = Card(lina_token_, r.id);
      EXPECT_EQ(card["phoneVisible"], r.visible) << when << " " << r.id;
      EXPECT_EQ(card["contactPhone"], r.phone) << when << " " << r.id;
    }
  };
  check({{first, true, "13811112222"},
         {second, false, "139****5678"},
         {followed, true, "13733334444"}},
        "before");
  // The list must mask the number just as the card does.
  EXPECT_EQ(List(lina_token_, "b", "open")["items"][0]["contactPhone"], "139****5678");
  // A lead still in the pool is masked for everyone who could claim it.
  EXPECT_EQ(List(lina_token_, "a1")["items"][0]["contactPhone"], "136****6666");

  // The first one followed up, the second shows.
  ASSERT_EQ(Post(lina_token_, "/leads/a/" + std::to_string(first) + "/feedback",
                 {{"result", "no_answer"}}),
            kOk);
  check({{second, true, "13912345678"}}, "after");
  ASSERT_EQ(Post(lina_token_, "/leads/" + std::to_string(pool) + "/claim"), kOk);
  // The b lead still has no feedback and was handed earlier, yet the claimed number shows at once:
  // a lead from the claim pool does not wait for the others.
  EXPECT_EQ(List(lina_token_, "a1")["items"][0]["contactPhone"], "13655556666");
}

// ---- Lists ----

TEST_F(LeadsTest, ListsByChannelScopeAndNumber) {
  // Returns a tweak that sets how long the hold still runs. The value is copied into it, because
  // the tweak is called after this function has returned.
  auto held_for = [this](int64_t hold_left) {
    return [this, hold_left](Lead& l) { l.reclaim_at = Now() + hold_left; };
  };
  int64_t open_soon = AddLead(lina_, "a", held_for(3600));
  // Thirty hours are too many for the scope `holding`, one hour is not. The two also fix the order
  // of the list: the nearer deadline comes first.
  int64_t open_later = AddLead(lina_, "a", held_for(30 * 3600));
  int64_t followed_soon = AddLead(lina_, "a", [](Lead& l) { l.contact_phone = "13566667777"; });
  // Given thirteen days ago, so two of the fifteen days are left and the lead is listed as
  // returning.
  AddFeedback(followed_soon, lina_, kLeadPoolPeriod - 2 * 86400, "booked");
  int64_t followed_later = AddLead(lina_, "a");
  AddFeedback(followed_later, lina_, 3600, "invalid");
  int64_t in_b = AddLead(lina_, "b");
  // 张伟's lead is in the same channel and must be missing from every list below.
  AddLead(zhang_, "a");
  int64_t pool_new = AddLead(std::nullopt, kClaimChannel);
  int64_t pool_old =
      AddLead(std::nullopt, kClaimChannel, [this](Lead& l) { l.pool_since = Now() - 20 * 3600; });
  // Six hours past the claim window it is still listed, as expired. At 48 hours, as the next one,
  // it is no longer shown at all.
  int64_t pool_expired =
      AddLead(std::nullopt, kClaimChannel, [this](Lead& l) { l.pool_since = Now() - 30 * 3600; });
  AddLead(std::nullopt, kClaimChannel,
          [this](Lead& l) { l.pool_since = Now() - 48 * 3600; });  // long gone
  int64_t mine_a1 = AddLead(lina_, kClaimChannel);

  struct Row {
    std::string channel, scope, phone;
    std::vector<int64_t> ids;
  };
  // An empty scope behaves like `open`, and the pool ignores the scope altogether. The number
  // 6666777 lies inside 13566667777, which she may see, so any part of it finds the lead.
  const std::vector<Row> rows = {
      {"a", "open", "", {open_soon, open_later}},
      {"a", "", "", {open_soon, open_later}},
      {"a", "holding", "", {open_soon}},
      {"a", "followed", "", {followed_soon, followed_later}},
      {"a", "returning", "", {followed_soon}},
      {"b", "open", "", {in_b}},
      {"e", "open", "", {}},
      // A number search looks through every scope of the channel.
      {"a", "open", "6666777", {followed_soon}},
      {"a", "open", "99999", {}},
      // open_later's number (13800002222) stays hidden while open_soon
      // waits for feedback: only the ends its mask shows, or the whole
      // number, find it.
      {"a", "followed", "1380000", {open_soon, followed_later}},
      {"a", "open", "00002222", {}},
      {"a", "open", "2222", {open_later}},
      {"a", "open", "13800002222", {open_later}},
      // The pool: claimable (newest first), her own, then the expired.
      {"a1", "", "", {pool_new, pool_old, mine_a1, pool_expired}},
      {"a1", "returning", "", {pool_new, pool_old, mine_a1, pool_expired}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ListIds(lina_token_, r.channel, r.scope, r.phone), r.ids)
        << r.channel << "|" << r.scope << "|" << r.phone;
  }
  Json a = List(lina_token_, "a", "open");
  // Each lead is either open or followed; returning and holding are the urgent part of those two.
  // The counts cover the whole channel, whatever scope was asked for.
  EXPECT_EQ(a["counts"], (Json{{"open", 2}, {"followed", 2}, {"returning", 1}, {"holding", 1}}));
  ASSERT_EQ(a["channels"].size(), 6u);
  EXPECT_EQ(a["channels"][4], (Json{{"key", "e"}, {"label", "大客户线索"}}));
  // Every field of a row, in the client's names.
  std::set<std::string> keys;
  // Only the names are collected. The comparison is exact, so a field added on the backend fails
  // here as well as one that is lost.
  for (const auto& [k, v] : a["items"][0].items()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"id",
                                         "channel",
                                         "channelLabel",
                                         "statusLabel",
                                         "contactName",
                                         "contactPhone",
                                         "cargoName",
                                         "vehicleType",
                                         "vehicleLength",
                                         "weightTons",
                                         "origin",
                                         "dest",
                                         "freightAmount",
                                         "remark",
                                         "canClaim",
                                         "deadlineExpired",
                                         "dealCount",
                                         "lastDealAt",
                                         "result",
                                         "reclaimAt",
                                         "reclaimKind",
                                         "watched",
                                         "feedback",
                                         "wechatId"}));

  // Watching flips the flag on the row.
  ASSERT_EQ(
      Post(lina_token_, "/leads/a/" + std::to_string(open_later) + "/flags", {{"watched", true}}),
      kOk);
  // The second item is still `open_later`, so watching a lead does not move it in the list.
  EXPECT_EQ(List(lina_token_, "a", "open")["items"][1]["watched"], true);
  // Only a real boolean is taken; the text is refused and not read as true.
  EXPECT_EQ(
      Post(lina_token_, "/leads/a/" + std::to_string(open_later) + "/flags", {{"watched", "yes"}}),
      "400:请求参数不正确：watched");

  // A dispatcher works a, c and a1: another channel answers empty with the
  // channels to move to.
  Sql("UPDATE employees SET group_type = 'dispatch' WHERE id = " + std::to_string(zhang_));
  // 张伟 keeps his login. The changed group applies to the next request made with the token he
  // already has.
  Json b = List(zhang_token_, "b", "open");
  EXPECT_EQ(b["channels"], (Json::array({{{"key", "a"}, {"label", "A线索"}},
                                         {{"key", "c"}, {"label", "C线索"}},
                                         {{"key", "a1"}, {"label", "A1货源"}}})));
  EXPECT_EQ(b["items"], Json::array());

  // Numbers of three and twelve digits lie just outside the accepted four to eleven, and a dash is
  // refused instead of skipped. The pool checks the number the same way.
  const std::vector<std::pair<gateway::Query, std::string>> refused = {
      {{{"channel", "x"}}, "400:线索渠道不正确"},
      {{{"channel", "live"}}, "400:线索渠道不正确"},
      {{}, "400:线索渠道不正确"},
      {{{"channel", "a"}, {"scope", "all"}}, "400:线索分类不正确"},
      {{{"channel", "a"}, {"phone", "123"}}, "400:手机号请输入 4 到 11 位数字"},
      {{{"channel", "a"}, {"phone", "138001380001"}}, "400:手机号请输入 4 到 11 位数字"},
      {{{"channel", "a1"}, {"phone", "138-0013"}}, "400:手机号请输入 4 到 11 位数字"},
  };
  for (const auto& [query, outcome] : refused) {
    EXPECT_EQ(ErrorOf(Api("GET", "/leads", lina_token_, Json::object(), query)), outcome)
        << outcome;
  }
  EXPECT_EQ(ErrorOf(Api("GET", "/leads", "", Json::object(), {{"channel", "a"}})),
            "401:登录已失效，请重新登录");
}

TEST_F(LeadsTest, CardShowsTheShippersRoutesAndDeals) {
  // Deals belong to a shipper's phone number and not to a lead, so a test ties them to a lead by
  // giving it the same number.
  auto deal = [this](const char* phone, const char* origin, const char* dest, int64_t days_ago,
                     double price, double profit) {
    auto conn = service_->Db().Acquire();
    conn->Prepare(
            "INSERT INTO shipper_deals (phone, origin, dest, cargo, vehicle, deal_at, "
            "deal_price, profit) VALUES (?, ?, ?, '黄瓜', '9.6米高栏', ?, ?, ?)")
        .With(phone, origin, dest, Now() - days_ago * 86400, price, profit)
        .Run();
  };
  // Three deals on two lanes, one at a loss, written oldest first. The deal of the other number
  // must not show on this card.
  deal("13811112222", "寿光", "北京", 30, 4800, 400);
  deal("13811112222", "寿光", "上海", 12, 6200, -150);
  deal("13811112222", "寿光", "北京", 3, 4900, 520);
  deal("13922223333", "临沂", "上海", 5, 6500, 600);
  int64_t open = AddLead(lina_, "a", [](Lead& l) { l.contact_phone = "13811112222"; });
  // Same employee and channel as `open`, but confidential, so the difference between the two cards
  // comes from that flag.
  int64_t secret = AddLead(lina_, "a", [](Lead& l) {
    l.contact_phone = "13922223333";
    l.confidential = true;
  });

  Json card = Card(lina_token_, open);
  EXPECT_EQ(card["dealHidden"], false);
  EXPECT_EQ(card["dealCount"], 3);
  // Three days before May 1. The count line shows the date alone, while the deal itself below also
  // has its time.
  EXPECT_EQ(card["lastDealAt"], "2026-04-28");
  // Lanes are grouped and the one with the most deals comes first: two to 北京, one to 上海.
  EXPECT_EQ(card["routes"], (Json::array({{{"origin", "寿光"}, {"dest", "北京"}, {"count", 2}},
                                          {{"origin", "寿光"}, {"dest", "上海"}, {"count", 1}}})));
  ASSERT_EQ(card["deals"].size(), 3u);
  // The newest deal leads although it was written last.
  EXPECT_EQ(card["deals"][0], (Json{{"origin", "寿光"},
                                    {"dest", "北京"},
                                    {"cargo", "黄瓜"},
                                    {"vehicle", "9.6米高栏"},
                                    {"at", "2026-04-28 10:00:00"},
                                    {"dealPrice", 4900.0},
                                    {"profit", 520.0}}));
  // A loss keeps its sign; it is the second newest deal, twelve days old.
  EXPECT_EQ(card["deals"][1]["profit"], -150.0);
  EXPECT_EQ(card["feedback"], nullptr);
  EXPECT_EQ(card["reclaimKind"], "hold");
  EXPECT_EQ(card["reclaimAt"], "2026-05-03 09:00:00");
  // Both leads have the same deadline, and then the one added last comes first. `open` is
  // therefore the second item.
  EXPECT_EQ(List(lina_token_, "a", "open")["items"][1]["dealCount"], 3);

  // A confidential shipper's deals stay on the backend; the lanes show.
  Json hidden = Card(lina_token_, secret);
  EXPECT_EQ(hidden["dealHidden"], true);
  // The count and the date are emptied along with the list, since either would already tell that
  // there were deals.
  EXPECT_EQ(hidden["dealCount"], 0);
  EXPECT_EQ(hidden["lastDealAt"], "");
  EXPECT_EQ(hidden["deals"], Json::array());
  EXPECT_EQ(hidden["routes"].size(), 1u);

  auto saved = Api("POST", "/leads/a/" + std::to_string(open) + "/wechat", lina_token_,
                   {{"wechatId", " sg_liu1988 "}});
  EXPECT_EQ(PayloadOf(saved)["card"]["wechatId"], "sg_liu1988");
}

// ---- The start-up reminders ----

TEST_F(LeadsTest, DueListFollowsTheChinaDay) {
  int64_t late = AddLead(lina_, "a", [](Lead& l) {
    l.contact_name = "晚上";
    l.contact_phone = "13811112222";
  });
  // The note holds markup on purpose; it must come back exactly as it was written.
  AddFeedback(late, lina_, 600, "booked", China("2026-05-01 23:30"), "<b>带合同</b>");
  // Half an hour after midnight in China is still May 1 in UTC, so a day cut by UTC would mix this
  // appointment with the one above.
  int64_t early = AddLead(lina_, "a", [](Lead& l) { l.dest = "天津"; });
  AddFeedback(early, lina_, 600, "has_cargo", China("2026-05-02 00:30:00"), "");
  // Other channels' appointments stay out: the pop-up opens its leads in A线索.
  AddFeedback(AddLead(lina_, "c"), lina_, 600, "booked", China("2026-05-02 00:40:00"));
  // Followed up, but with no time to remind her of.
  int64_t none = AddLead(lina_, "a");
  AddFeedback(none, lina_, 600, "idle");
  // Due on the second day, but in the claim pool, so it must not join that day's list.
  int64_t claimed = AddLead(lina_, kClaimChannel);
  AddFeedback(claimed, lina_, 600, "booked", China("2026-05-02 08:00"));
  AddFeedback(AddLead(zhang_, "a"), zhang_, 600, "booked", China("2026-05-01 12:00"));

  // Reads the list anew on each call, so it follows both the clock and the feedback given in
  // between.
  auto due_ids = [&] {
    std::vector<int64_t> ids;
    const Json due = Get(lina_token_, "/leads/a/due");
    for (const auto& item : due["items"]) ids.push_back(item["id"]);
    return ids;
  };
  // The last second of the day. The appointment at 23:30 is half an hour past and still listed:
  // the list covers the whole day and not only what is to come.
  offset_ = China("2026-05-01 23:59:59") - kStart;
  Json day1 = Get(lina_token_, "/leads/a/due")["items"];
  ASSERT_EQ(day1.size(), 1u);
  EXPECT_EQ(day1[0], (Json{{"id", late},
                           {"channel", "a"},
                           {"contactName", "晚上"},
                           {"contactPhone", "13811112222"},
                           {"route", "寿光 → 北京"},
                           {"whenText", "今天 23:30"},
                           {"note", "<b>带合同</b>"},
                           {"title", "约定要到了"}}));
  offset_ += 1;  // midnight in China
  Json day2 = Get(lina_token_, "/leads/a/due")["items"];
  ASSERT_EQ(day2.size(), 1u);
  // One second later the list has changed completely: yesterday's appointment is gone, and today's
  // is there before its time.
  EXPECT_EQ(day2[0]["id"], early);
  EXPECT_EQ(day2[0]["whenText"], "今天 00:30");
  EXPECT_EQ(day2[0]["route"], "寿光 → 天津");

  // A new feedback without a time takes the lead off the day's list.
  ASSERT_EQ(
      Post(lina_token_, "/leads/a/" + std::to_string(early) + "/feedback", {{"result", "idle"}}),
      kOk);
  EXPECT_EQ(due_ids(), std::vector<int64_t>{});
}

// ---- Lead feedback on orders ----

TEST_F(LeadsTest, OrderLeadFeedbackWhileFollowingOnly) {
  int64_t following = AddOrder(lina_, order_status::kFollowing);
  int64_t pending = AddOrder(lina_, order_status::kPendingAccept);
  int64_t completed = AddOrder(lina_, order_status::kCompleted);
  auto path = [](int64_t id) { return "/orders/" + std::to_string(id) + "/lead-feedback"; };
  // Reads the order as its owner; the manager's view is fetched separately further down.
  auto order = [&](int64_t id) {
    return Get(lina_token_, "/orders/" + std::to_string(id))["order"];
  };
  EXPECT_EQ(order(following)["leadFeedback"], nullptr);

  const Json info_dept = {{"result", "invalid"},
                          {"nextContactOn", ""},
                          {"note", "是信息部"},
                          {"blacklistReason", "from_info_dept"}};
  // The token is kept as a pointer, so that the rows can name the callers without copying their
  // tokens.
  struct Row {
    int64_t id;
    const std::string* token;
    std::string outcome;
  };
  // The manager can read the order, so he is told that he may not act on it. For 陈静 it does not
  // exist. Only the last row stores anything.
  const Row rows[] = {
      {pending, &lina_token_, "409:跟单中的订单才能反馈线索"},
      {completed, &lina_token_, "409:跟单中的订单才能反馈线索"},
      {following, &wang_token_, "403:只能操作自己名下的订单"},  // her manager reads, never acts
      {following, &chen_token_, "404:订单不存在"},
      {following, &lina_token_, kOk},
  };
  for (const Row& r : rows) EXPECT_EQ(Post(*r.token, path(r.id), info_dept), r.outcome) << r.id;

  // Stored as sent; it reopens as 信息部, on the detail and in the list.
  const Json expected = {{"result", "invalid"},
                         {"resultLabel", "信息部"},
                         {"nextContactOn", ""},
                         {"note", "是信息部"},
                         {"blacklistReason", "from_info_dept"}};
  EXPECT_EQ(order(following)["leadFeedback"], expected);
  Json list = Get(lina_token_, "/orders", {{"tab", "following"}})["items"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["leadFeedback"], expected);
  // The refused row for this order left nothing behind.
  EXPECT_EQ(order(pending)["leadFeedback"], nullptr);
  EXPECT_EQ(Get(wang_token_, "/orders/" + std::to_string(following))["order"]["leadFeedback"],
            expected);

  // The result from_info_dept itself is stored the same way; a blacklist
  // reason only stays with `invalid`; the latest feedback is the one shown.
  ASSERT_EQ(Post(lina_token_, path(following), {{"result", "from_info_dept"}}), kOk);
  // The reason is filled in from the result here, since none was sent.
  EXPECT_EQ(order(following)["leadFeedback"]["blacklistReason"], "from_info_dept");
  ASSERT_EQ(Post(lina_token_, path(following),
                 {{"result", "booked"},
                  {"nextContactOn", "2026-05-02 09:00"},
                  {"blacklistReason", "from_info_dept"}}),
            kOk);
  // The reason sent along with `booked` is dropped without an error, and the time gains its
  // seconds.
  EXPECT_EQ(order(following)["leadFeedback"], (Json{{"result", "booked"},
                                                    {"resultLabel", "约了下次发货"},
                                                    {"nextContactOn", "2026-05-02 09:00:00"},
                                                    {"note", ""},
                                                    {"blacklistReason", ""}}));
  // Three accepted and all kept, though the order shows only the latest. The refused calls are not
  // among them.
  EXPECT_EQ(
      SqlInt("SELECT COUNT(*) FROM lead_feedbacks WHERE order_id = " + std::to_string(following)),
      3);
}

TEST_F(LeadsTest, TaskProgressFollowsAFeedback) {
  // Gives the number of feedbacks done and the total score of the week, read from the same answer
  // so that the two belong together.
  auto done = [&](const std::string& token) {
    Json week = Get(token, "/me/task-progress")["periods"][0];
    for (const auto& item : week["items"]) {
      if (item["key"] == "lead_feedbacks")
        return std::pair{item["done"].get<int64_t>(), week["total"].get<int64_t>()};
    }
    // Stands for a missing task and cannot be mistaken for a real count. The type is spelled out
    // because both returns of the lambda must agree on it.
    return std::pair<int64_t, int64_t>{-1, -1};
  };
  EXPECT_EQ(done(lina_token_), (std::pair<int64_t, int64_t>{0, 0}));
  int64_t lead = AddLead(lina_, "a");
  ASSERT_EQ(
      Post(lina_token_, "/leads/a/" + std::to_string(lead) + "/feedback", {{"result", "idle"}}),
      kOk);
  // Feedback on an order counts for the same task as feedback on a lead, so one of each makes two.
  int64_t order = AddOrder(lina_, order_status::kFollowing);
  ASSERT_EQ(Post(lina_token_, "/orders/" + std::to_string(order) + "/lead-feedback",
                 {{"result", "no_answer"}}),
            kOk);
  // Two of twenty, worth 20 points: 2.
  EXPECT_EQ(done(lina_token_), (std::pair<int64_t, int64_t>{2, 2}));
  // 张伟 gave none, so the count is kept per employee.
  EXPECT_EQ(done(zhang_token_), (std::pair<int64_t, int64_t>{0, 0}));
}

// ---- Demo leads ----

class DemoLeadsTest : public LeadsFixture {
 protected:
  void SetUp() override {
    LeadsFixture::SetUp();
    // True means that the data was created now. A later start on the same database gives false, as
    // the test of later starts checks.
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  // Takes the position in DemoAccounts, which must be a valid one; position 1 is lina.
  std::string SignIn(size_t account) {
    const auto& a = DemoAccounts()[account];
    return Login(a.username, a.password);
  }
  int64_t Id(size_t account) {
    return SqlInt("SELECT id FROM employees WHERE username = '" + DemoAccounts()[account].username +
                  "'");
  }
  // Counts every channel, leads claimed from the pool included.
  int64_t Held(int64_t employee) {
    return SqlInt("SELECT COUNT(*) FROM leads WHERE employee_id = " + std::to_string(employee));
  }
  // Claimable, claimed by the caller, expired: the a1 list in its parts.
  std::array<int, 3> PoolParts(const std::string& token) {
    // The braces set the three counters to zero; they are only counted up after that.
    std::array<int, 3> parts{};
    const Json pool = List(token, "a1");
    for (const auto& item : pool["items"]) {
      // A claimable lead goes to the first counter and an expired one to the last. What is neither
      // can only be the caller's own claim, which goes in the middle.
      ++parts[item["canClaim"] == true ? 0 : item["deadlineExpired"] == true ? 2 : 1];
    }
    return parts;
  }
};

TEST_F(DemoLeadsTest, EveryAccountHasLeadsInEveryState) {
  for (size_t account = 0; account < DemoAccounts().size(); ++account) {
    const std::string who = DemoAccounts()[account].username;
    std::string token = SignIn(account);
    EXPECT_GE(Held(Id(account)), 40) << who;
    EXPECT_LE(Held(Id(account)), 60) << who;
    // Starts at zero and is summed over the channels, because each list counts only its own
    // channel.
    Json counts = {{"open", 0}, {"followed", 0}, {"returning", 0}, {"holding", 0}};
    std::set<std::string> worked;
    const Json channels = List(token, "a")["channels"];
    for (const auto& channel : channels) {
      const std::string key = channel["key"];
      // The claim pool is checked through PoolParts below.
      if (key == "a1") continue;
      Json c = List(token, key, "open")["counts"];
      // `v` refers into `counts`, so the assignment adds to the running sum of that key.
      for (auto& [k, v] : counts.items()) v = v.get<int64_t>() + c[k].get<int64_t>();
      // A channel counts as worked when the account has at least one lead in it, open or followed.
      if (c["open"].get<int64_t>() + c["followed"].get<int64_t>() > 0) worked.insert(key);
    }
    EXPECT_EQ(worked.size(), who == "zhangwei" ? 2u : 5u) << who;  // the dispatcher has a and c
    EXPECT_EQ(counts["holding"], 4) << who;
    EXPECT_EQ(counts["returning"], 5) << who;
    // The holds run out within hours.
    Json holding = List(token, "a", "holding")["items"];
    ASSERT_FALSE(holding.empty()) << who;
    // The first item has the nearest deadline, so this says that the soonest hold ends within
    // three hours.
    EXPECT_LE(*ParseBackendTime(holding[0]["reclaimAt"].get<std::string>()) - Now(), 3 * 3600);

    // The reminder and the scope `returning` must agree on the same five leads.
    EXPECT_EQ(Get(token, "/leads/reclaim-due")["count"], 5) << who;
    std::vector<std::string> when;
    const Json due = Get(token, "/leads/a/due");
    for (const auto& item : due["items"]) when.push_back(item["whenText"]);
    // The demo starts at 10:00, so one of the three appointments has already passed. They come in
    // the order of their times.
    EXPECT_EQ(when, (std::vector<std::string>{"今天 08:40", "今天 10:25", "今天 11:40"})) << who;
    // 74 claimable and 6 expired make the 80 leads without a holder that are counted below. The 4
    // claimed ones are each account's own.
    EXPECT_EQ(PoolParts(token), (std::array<int, 3>{74, 4, 6})) << who;
  }
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM leads WHERE employee_id IS NULL AND channel = 'a1'"), 80);
  // Every shipper has a number of its own.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) - COUNT(DISTINCT contact_phone) FROM leads"), 0);
  // Four leads have a number that is no eleven-digit mobile number on purpose, such as the short
  // one looked up in HostileRowsComeBackAsStored.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM leads WHERE length(contact_phone) = 11 AND "
                   "substr(contact_phone, 1, 1) = '1'"),
            SqlInt("SELECT COUNT(*) FROM leads") - 4);
  EXPECT_GT(SqlInt("SELECT COUNT(*) FROM shipper_deals"), 300);
}

TEST_F(DemoLeadsTest, OneFollowedShipperAlsoShipsThroughTheOrdersAndIsInTheAddressBook) {
  for (size_t account = 0; account < DemoAccounts().size(); ++account) {
    const std::string who = DemoAccounts()[account].username;
    const std::string id = std::to_string(Id(account));
    // The tail of a query, used once to count and once to fetch the id, so both speak of the same
    // lead. The order must match in name and number, the address book in number only.
    const std::string shared =
        " FROM leads l WHERE l.employee_id = " + id +
        " AND l.feedback_id IS NOT NULL"
        " AND EXISTS (SELECT 1 FROM orders o WHERE o.employee_id = l.employee_id"
        " AND o.contact_phone = l.contact_phone AND o.contact_name = l.contact_name)"
        " AND EXISTS (SELECT 1 FROM contacts c WHERE c.employee_id = l.employee_id"
        " AND c.phone = l.contact_phone)";
    // Exactly one, and an ASSERT, because the id fetched next would otherwise be none or an
    // arbitrary one.
    ASSERT_EQ(SqlInt("SELECT COUNT(*)" + shared), 1) << who;
    // The phone search of its channel finds it by that number.
    const int64_t lead = SqlInt("SELECT l.id" + shared);
    const std::string token = SignIn(account);
    const Json card = Card(token, lead);
    // The lead is followed, yet it is searched in the scope `open`: a number search covers the
    // whole channel. The card must show the full number for this to work.
    EXPECT_EQ(ListIds(token, card["channel"], "open", card["contactPhone"]),
              std::vector<int64_t>{lead})
        << who;
  }
}

TEST_F(DemoLeadsTest, HostileRowsComeBackAsStored) {
  std::string lina = SignIn(1);
  // Open and followed together hold every lead of a channel, since returning and holding are only
  // parts of them. The claim pool is left out.
  Json all = Json::array();
  for (const char* channel : {"a", "b", "c", "d", "e"}) {
    for (const char* scope : {"open", "followed"}) {
      const Json list = List(lina, channel, scope);
      for (const auto& item : list["items"]) all.push_back(item);
    }
  }
  // Gives null when nothing matches, which the checks for is_object below turn into a failure.
  auto find = [&](const std::function<bool(const Json&)>& match) {
    for (const auto& item : all) {
      if (match(item)) return item;
    }
    return Json();
  };
  // Throws when the field is missing or not a text, so each search also checks that the fields it
  // reads are texts in every row.
  auto text = [](const Json& item, const char* key) { return item[key].get<std::string>(); };
  Json html = find([&](const Json& i) {
    return text(i, "contactName").find("<script>") == 0 || text(i, "contactName").find("<b>") == 0;
  });
  ASSERT_TRUE(html.is_object());
  EXPECT_NE(text(html["feedback"], "note").find("<script>"), std::string::npos);
  EXPECT_TRUE(
      find([&](const Json& i) { return CharCount(text(i, "remark")) == 3000; }).is_object());
  // Long texts must arrive uncut. Characters are counted here and not bytes.
  EXPECT_TRUE(
      find([&](const Json& i) { return CharCount(text(i, "contactName")) == 150; }).is_object());
  EXPECT_TRUE(find([&](const Json& i) {
                // Separators, a backslash and a line break in one name: all of them must come
                // through unchanged.
                return text(i, "contactName") == "王五,老板;C:\\货主\n二号仓";
              }).is_object());
  Json bare = find([&](const Json& i) { return text(i, "contactName").empty(); });
  ASSERT_TRUE(bare.is_object());
  // Joined, so that one comparison shows all three to be empty.
  EXPECT_EQ(text(bare, "origin") + text(bare, "dest") + text(bare, "statusLabel"), "");
  // A stored result that has no label is passed on as it is, with an empty label instead of an
  // error.
  EXPECT_EQ(bare["result"], "call_back");
  EXPECT_EQ(bare["feedback"]["resultLabel"], "");
  // Sixteen characters are a time without seconds; the usual form has nineteen.
  EXPECT_TRUE(find([&](const Json& i) { return text(i, "reclaimAt").size() == 16; }).is_object());
  // A kind that is neither hold nor pool must not keep the row out of the list.
  EXPECT_TRUE(find([&](const Json& i) { return text(i, "reclaimKind") == "paused"; }).is_object());
  Json short_number = find([&](const Json& i) { return text(i, "contactPhone") == "95102"; });
  ASSERT_TRUE(short_number.is_object());
  // Five digits are fewer than the mask would leave visible, and the number is shown in full.
  EXPECT_EQ(Card(lina, short_number["id"])["phoneVisible"], true);
  bool negative = false;
  for (const auto& item : all) {
    const Json card = Card(lina, item["id"]);
    // Gathered over all cards, because it does not matter which shipper had the deal at a loss.
    for (const auto& deal : card["deals"]) negative |= deal["profit"] < 0;
  }
  EXPECT_TRUE(negative);
}

TEST_F(DemoLeadsTest, LaterStartsKeepTheWorkAndResetsRestoreIt) {
  std::string lina = SignIn(1);
  const int64_t lina_id = Id(1);
  const int64_t held = Held(lina_id);
  Json pool = List(lina, "a1")["items"];
  // The first item of the pool is a claimable one, as those are listed before her own and the
  // expired.
  ASSERT_EQ(Post(lina, "/leads/" + std::to_string(pool[0]["id"].get<int64_t>()) + "/claim"), kOk);
  // The open lead with the nearest deadline, which would be the first to be lost if the feedback
  // were not kept.
  int64_t waiting = List(lina, "a", "open")["items"][0]["id"];
  ASSERT_EQ(Post(lina, "/leads/a/" + std::to_string(waiting) + "/feedback", {{"result", "idle"}}),
            kOk);

  // Three days later the demo starts again on the same database: the same
  // day's picture, with her work kept.
  offset_ = 3 * 86400;
  // Three days are longer than the hold and the claim window. The demo leads would have run out by
  // now if this start did not move their times along.
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  lina = SignIn(1);
  EXPECT_EQ(Held(lina_id), held + 1);
  EXPECT_EQ(Get(lina, "/leads/a/due")["items"].size(), 3u);
  EXPECT_EQ(Get(lina, "/leads/reclaim-due")["count"], 5);
  // Her claim moved one lead from the claimable to her own: 74 and 4 became 73 and 5. The expired
  // ones stay six.
  EXPECT_EQ(PoolParts(lina), (std::array<int, 3>{73, 5, 6}));
  EXPECT_EQ(Card(lina, waiting)["feedback"]["result"], "idle");

  // True for an account it knows, false for a name it does not.
  ASSERT_TRUE(ResetDemoLeads(service_->Db(), "lina", Now()));
  EXPECT_FALSE(ResetDemoLeads(service_->Db(), "nobody", Now()));
  // The claimed lead is back in the pool, so she holds as many as at the beginning, and the pool
  // has its first picture again.
  EXPECT_EQ(Held(lina_id), held);
  EXPECT_EQ(PoolParts(lina), (std::array<int, 3>{74, 4, 6}));
  // All 80 pool leads of the demo are there again, the one she had claimed included.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM leads WHERE channel = 'a1' AND pool_seq IS NOT NULL"), 80);
  // The reset must not write a shipper a second time, which would show as a repeated number.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) - COUNT(DISTINCT contact_phone) FROM leads"), 0);
  EXPECT_EQ(Get(lina, "/leads/a/due")["items"].size(), 3u);

  // Leads for the benchmark: followed, their pool deadlines an hour to
  // fifteen days away; ten of thirty within the last five days.
  EXPECT_EQ(GiveLeads(service_->Db(), "lina", 30, Now()), 30);
  // An unknown name gives -1, which cannot be taken for a number of leads given.
  EXPECT_EQ(GiveLeads(service_->Db(), "nobody", 1, Now()), -1);
  EXPECT_EQ(Held(lina_id), held + 30);
  // The five of the demo are still there, and ten of the thirty new ones fall into the last five
  // days.
  EXPECT_EQ(Get(lina, "/leads/reclaim-due")["count"], 5 + 10);
}

}  // namespace
}  // namespace backend::testing
