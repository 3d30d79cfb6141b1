// Work score: the UTC+8 week and month, points against targets, and the
// counts of GET /me/task-progress following the employee's own actions on
// the injected clock.
#include <map>
#include <string>

#include "backend/leads/leads.h"
#include "backend/me/score.h"
#include "backend/orders/orders.h"
#include "backend/tests/backend_fixture.h"

namespace backend::testing {
namespace {

// A UTC+8 wall time as seconds since 1970.
int64_t China(const char* text) {
  auto at = ParseBackendTime(text);
  EXPECT_TRUE(at) << text;
  return at.value_or(0);
}

TEST(ScorePeriods, WeekAndMonthFollowTheChinaCalendar) {
  struct Row {
    const char* now;  // UTC+8
    const char* week_from;
    const char* week_to;  // the first moment after the week
    const char* month_from;
    const char* month_to;
  };
  const Row rows[] = {
      // Sunday night and Monday midnight: one second apart, two weeks.
      {"2026-05-03 23:59:59", "2026-04-27 00:00:00", "2026-05-04 00:00:00", "2026-05-01 00:00:00",
       "2026-06-01 00:00:00"},
      {"2026-05-04 00:00:00", "2026-05-04 00:00:00", "2026-05-11 00:00:00", "2026-05-01 00:00:00",
       "2026-06-01 00:00:00"},
      // 07:30 on a Monday in China is still Sunday in UTC.
      {"2026-05-04 07:30:00", "2026-05-04 00:00:00", "2026-05-11 00:00:00", "2026-05-01 00:00:00",
       "2026-06-01 00:00:00"},
      // A week across the new year; the month ends with the year.
      {"2025-12-31 23:00:00", "2025-12-29 00:00:00", "2026-01-05 00:00:00", "2025-12-01 00:00:00",
       "2026-01-01 00:00:00"},
      {"2028-02-29 12:00:00", "2028-02-28 00:00:00", "2028-03-06 00:00:00", "2028-02-01 00:00:00",
       "2028-03-01 00:00:00"},
      // Before 1970 in UTC+8 days still floor to the right Monday.
      {"1970-01-01 03:00:00", "1969-12-29 00:00:00", "1970-01-05 00:00:00", "1970-01-01 00:00:00",
       "1970-02-01 00:00:00"},
  };
  for (const Row& r : rows) {
    auto periods = ScorePeriods(China(r.now));
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].key, "week");
    EXPECT_EQ(periods[0].label, "本周");
    EXPECT_EQ(BackendTime(periods[0].from), r.week_from) << r.now;
    EXPECT_EQ(BackendTime(periods[0].to), r.week_to) << r.now;
    EXPECT_EQ(periods[1].key, "month");
    EXPECT_EQ(periods[1].label, "本月");
    EXPECT_EQ(BackendTime(periods[1].from), r.month_from) << r.now;
    EXPECT_EQ(BackendTime(periods[1].to), r.month_to) << r.now;
  }
}

TEST(ScorePeriods, PointsAreInProportionAndCapped) {
  struct Row {
    int64_t done, target, weight, points;
  };
  const Row rows[] = {
      {0, 15, 25, 0},   {3, 15, 25, 5}, {15, 15, 25, 25},
      {40, 15, 25, 25}, {1, 3, 20, 7},  {1, 2, 25, 13},  // 12.5 rounds up
      {1, 3, 10, 3},    {-2, 5, 25, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TaskPoints(r.done, r.target, r.weight), r.points)
        << r.done << "/" << r.target << " of " << r.weight;
  }
}

class TaskProgressTest : public BackendFixture {
 protected:
  void SetUp() override {
    options_.claim_batch = 3;
    BackendFixture::SetUp();
    wang_ = AddEmployee("wang", "pw-wang", true, "王建国");
    lina_ = AddEmployee("lina", "pw-lina", false, "李娜");
    zhang_ = AddEmployee("zhang", "pw-zhang", false, "张伟");
    Sql("UPDATE employees SET manager_id = " + std::to_string(wang_) + " WHERE id IN (" +
        std::to_string(lina_) + ", " + std::to_string(zhang_) + ")");
    wang_token_ = Login("wang", "pw-wang");
    lina_token_ = Login("lina", "pw-lina");
    zhang_token_ = Login("zhang", "pw-zhang");
  }

  // A following order of the employee at `stage_key`, accepted just now.
  int64_t AddOrder(int64_t employee, std::string_view stage_key = stage::kInquiry) {
    Order o;
    o.employee_id = employee;
    o.status = order_status::kFollowing;
    o.logistics = stage_key;
    o.order_no = "LC" + std::to_string(++seq_);
    o.contact_phone = "13800138000";
    o.created_at = Now() - 3600;
    o.status_updated_at = Now();
    o.accepted_at = Now();
    o.accept_deadline = Now();  // handed out, not claimed
    o.stage_started_at = Now();
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  }
  void AddPool(int loads) {
    auto conn = service_->Db().Acquire();
    for (int i = 0; i < loads; ++i) {
      Order o;
      o.status = order_status::kPool;
      o.order_no = "POOL" + std::to_string(++seq_);
      o.contact_phone = "13800138000";
      o.created_at = Now() - i;
      o.status_updated_at = o.created_at;
      InsertOrder(*conn, o);
    }
  }
  // A lead of channel a handed to the employee.
  int64_t AddLead(int64_t employee) {
    Lead l;
    l.channel = "a";
    l.employee_id = employee;
    l.contact_phone = "1390000" + std::to_string(1000 + ++seq_);
    l.handed_at = Now();
    l.reclaim_kind = lead_kind::kHold;
    l.reclaim_at = Now() + kLeadHoldPeriod;
    l.created_at = Now();
    auto conn = service_->Db().Acquire();
    return InsertLead(*conn, l);
  }
  void LeadFeedback(const std::string& token, const std::string& path, const char* result) {
    Answer a = Call("POST", path, {{"result", result}, {"nextContactOn", ""}}, token);
    ASSERT_TRUE(a.Ok()) << path << " " << a.Message();
  }
  void FollowUp(const std::string& token, int64_t order) {
    Answer a = Call("POST", "/orders/" + std::to_string(order) + "/follow-up",
                    {{"content", "问过了，明天装车"}}, token);
    ASSERT_TRUE(a.Ok()) << a.Message();
  }
  // Submits a deal on a delivered order; answers the review id.
  int64_t SubmitDeal(int64_t employee, const std::string& token) {
    int64_t order = AddOrder(employee, stage::kDelivered);
    std::string key =
        "deal_receipt/20260501/" + std::string(32, 'a') + std::to_string(order) + ".jpg";
    {
      auto conn = service_->Db().Acquire();
      conn->Prepare(
              "INSERT INTO uploads (key, employee_id, purpose, content_type, size, created_at, "
              "expires_at, stored_at) VALUES (?, ?, 'deal_receipt', 'image/jpeg', 10, ?, ?, ?)")
          .With(key, employee, Now(), Now() + 300, Now())
          .Run();
    }
    Answer a = Call("POST", "/orders/" + std::to_string(order) + "/deal/submit",
                    {{"receiptUrl", key}, {"receiptFileName", "r.jpg"}}, token);
    EXPECT_TRUE(a.Ok()) << a.Message();
    return SqlInt("SELECT id FROM order_reviews WHERE order_id = " + std::to_string(order));
  }

  struct Period {
    Json json;
    std::map<std::string, int64_t> done;
    std::map<std::string, int64_t> points;
  };
  std::map<std::string, Period> Progress(const std::string& token) {
    Answer a = Call("GET", "/me/task-progress", Json::object(), token);
    EXPECT_TRUE(a.Ok()) << a.status << " " << a.Message();
    std::map<std::string, Period> out;
    if (!a.Ok()) return out;
    for (const auto& p : (*a.payload)["periods"]) {
      Period& period = out[p["key"].get<std::string>()];
      period.json = p;
      for (const auto& item : p["items"]) {
        period.done[item["key"]] = item["done"];
        period.points[item["key"]] = item["points"];
      }
    }
    return out;
  }
  std::map<std::string, int64_t> WeekDone(const std::string& token) {
    return Progress(token)["week"].done;
  }

  int64_t wang_ = 0, lina_ = 0, zhang_ = 0;
  std::string wang_token_, lina_token_, zhang_token_;
  int seq_ = 0;
};

using Counts = std::map<std::string, int64_t>;
const Counts kNothing = {{"claims", 0},
                         {"follow_ups", 0},
                         {"lead_feedbacks", 0},
                         {"deals_submitted", 0},
                         {"deals_completed", 0}};

TEST_F(TaskProgressTest, CountsFollowTheEmployeesOwnActions) {
  auto start = Progress(lina_token_);
  ASSERT_EQ(start.size(), 2u);
  const Json& week = start["week"].json;
  EXPECT_EQ(week["label"], "本周");
  EXPECT_EQ(week["from"], "2026-04-27");  // kStart is Friday 2026-05-01 in China
  EXPECT_EQ(week["to"], "2026-05-03");
  EXPECT_EQ(week["total"], 0);
  EXPECT_EQ(week["scoreFull"], 100);
  EXPECT_EQ(start["week"].done, kNothing);
  EXPECT_EQ(start["month"].json["label"], "本月");
  for (const auto& item : week["items"]) {
    EXPECT_FALSE(item["label"].get<std::string>().empty());
    EXPECT_FALSE(item["hint"].get<std::string>().empty());
    EXPECT_GT(item["target"].get<int64_t>(), 0);
  }

  // Lina claims three loads, follows two orders up (a note and a contact),
  // records three lead feedbacks (twice on one lead, once on an order; a
  // refused one does not count), submits two deals, withdraws one, and her
  // manager approves the other.
  AddPool(3);
  ASSERT_TRUE(Call("POST", "/orders/claim-feed", Json::object(), lina_token_).Ok());
  int64_t handed = AddOrder(lina_);  // an assigned order is no claim
  FollowUp(lina_token_, handed);
  ASSERT_TRUE(Call("POST", "/orders/" + std::to_string(handed) + "/contacted",
                   {{"nextContactAt", "2026-05-02 09:00"}}, lina_token_)
                  .Ok());
  const std::string lead = "/leads/a/" + std::to_string(AddLead(lina_)) + "/feedback";
  LeadFeedback(lina_token_, lead, "no_answer");
  LeadFeedback(lina_token_, lead, "idle");
  EXPECT_EQ(Call("POST", lead, {{"result", "booked"}}, lina_token_).status, 400);
  LeadFeedback(lina_token_, "/orders/" + std::to_string(handed) + "/lead-feedback", "has_cargo");
  int64_t approved = SubmitDeal(lina_, lina_token_);
  int64_t withdrawn = SubmitDeal(lina_, lina_token_);
  int64_t withdrawn_order =
      SqlInt("SELECT order_id FROM order_reviews WHERE id = " + std::to_string(withdrawn));
  ASSERT_TRUE(Call("POST", "/orders/" + std::to_string(withdrawn_order) + "/deal/cancel",
                   Json::object(), lina_token_)
                  .Ok());
  ASSERT_TRUE(Call("POST", "/reviews/" + std::to_string(approved) + "/approve", {{"type", "deal"}},
                   wang_token_)
                  .Ok());

  // Zhang's work is his own: it shows in neither Lina's nor the manager's score.
  FollowUp(zhang_token_, AddOrder(zhang_));
  SubmitDeal(zhang_, zhang_token_);
  LeadFeedback(zhang_token_, "/leads/a/" + std::to_string(AddLead(zhang_)) + "/feedback", "idle");

  auto now = Progress(lina_token_);
  const Counts lina = {{"claims", 3},
                       {"follow_ups", 2},
                       {"lead_feedbacks", 3},
                       {"deals_submitted", 1},
                       {"deals_completed", 1}};
  EXPECT_EQ(now["week"].done, lina);
  EXPECT_EQ(now["month"].done, lina);
  // 3/15 of 20, 2/30 of 25, 3/20 of 20, 1/5 of 20, 1/3 of 15.
  EXPECT_EQ(now["week"].points, (Counts{{"claims", 4},
                                        {"follow_ups", 2},
                                        {"lead_feedbacks", 3},
                                        {"deals_submitted", 4},
                                        {"deals_completed", 5}}));
  EXPECT_EQ(now["week"].json["total"], 18);
  // 3/60 of 20, 2/120 of 25, 3/80 of 20, 1/20 of 20, 1/12 of 15.
  EXPECT_EQ(now["month"].json["total"], 1 + 0 + 1 + 1 + 1);
  EXPECT_EQ(WeekDone(zhang_token_), (Counts{{"claims", 0},
                                            {"follow_ups", 1},
                                            {"lead_feedbacks", 1},
                                            {"deals_submitted", 1},
                                            {"deals_completed", 0}}));
  // The approval's review note is the manager's, not follow-up work.
  EXPECT_EQ(WeekDone(wang_token_), kNothing);

  EXPECT_EQ(Call("GET", "/me/task-progress").status, 401);
}

TEST_F(TaskProgressTest, TheWeekTurnsAtMondayMidnightChinaTime) {
  // Sunday 2026-05-03 23:59:59 in China.
  offset_ = China("2026-05-03 23:59:59") - kStart;
  int64_t order = AddOrder(lina_);
  FollowUp(lina_token_, order);
  auto sunday = Progress(lina_token_);
  EXPECT_EQ(sunday["week"].done["follow_ups"], 1);
  EXPECT_EQ(sunday["week"].json["to"], "2026-05-03");

  offset_ += 1;  // Monday 00:00:00
  auto monday = Progress(lina_token_);
  EXPECT_EQ(monday["week"].json["from"], "2026-05-04");
  EXPECT_EQ(monday["week"].done["follow_ups"], 0);
  EXPECT_EQ(monday["month"].done["follow_ups"], 1);
  FollowUp(lina_token_, order);
  EXPECT_EQ(WeekDone(lina_token_)["follow_ups"], 1);

  // The month turns with the China calendar too: 2026-06-01 00:00 there.
  offset_ = China("2026-06-01 00:00:00") - kStart;
  lina_token_ = Login("lina", "pw-lina");  // the session of May has run out
  auto june = Progress(lina_token_);
  EXPECT_EQ(june["month"].json["from"], "2026-06-01");
  EXPECT_EQ(june["month"].done["follow_ups"], 0);
}

}  // namespace
}  // namespace backend::testing
