// The performance page's figures through the client's own gateway on the
// injected clock: the caller's own approved deals only (manual ones counted
// without a row), what each earned as approved, today and this month in
// UTC+8 whatever the server's zone, the follow-ups written, and the orders
// counted as the orders list counts them.
#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

class PerformanceTest : public TeamFixture {
 protected:
  void SetUp() override {
    options_.session_ttl = 400 * kDay;  // the clock travels for weeks
    TeamFixture::SetUp();
  }
  void At(const std::string& moment) {
    auto at = ParseBackendTime(moment);
    ASSERT_TRUE(at.has_value()) << moment;
    offset_ = *at - kStart;
  }
  int64_t AddOrder(int64_t employee, std::string_view status, const std::string& no,
                   const std::string& shipper = "昆山鑫隆包装材料有限公司",
                   std::optional<int64_t> accept_deadline = std::nullopt, bool manual = false) {
    Order o;
    o.employee_id = employee;
    o.status = status;
    o.logistics = std::string(stage::kDelivered);
    o.order_no = no;
    o.shipper_name = shipper;
    o.contact_phone = "13912345678";
    o.accept_deadline = accept_deadline;
    o.created_at = o.status_updated_at = Now() - kDay;
    auto conn = service_->Db().Acquire();
    const int64_t id = InsertOrder(*conn, o);
    if (manual) conn->Prepare("UPDATE orders SET manual_deal = 1 WHERE id = ?").With(id).Run();
    return id;
  }
  // An order whose deal (shipper price over driver price) waits for review;
  // answers the review.
  int64_t DealUnderReview(int64_t employee, double shipper_price, double driver_price,
                          const std::string& no, bool manual = false) {
    const int64_t order = AddOrder(employee, order_status::kDealPendingReview, no,
                                   "昆山鑫隆包装材料有限公司", std::nullopt, manual);
    Sql("UPDATE orders SET shipper_price = " + std::to_string(shipper_price) + ", driver_price = " +
        std::to_string(driver_price) + " WHERE id = " + std::to_string(order));
    Sql("INSERT INTO order_reviews (order_id, review_type, submitter_id, created_at) VALUES (" +
        std::to_string(order) + ", 'deal', " + std::to_string(employee) + ", " +
        std::to_string(Now() - kHour) + ")");
    return SqlInt("SELECT MAX(id) FROM order_reviews");
  }
  void Decide(int64_t review, bool approve) {
    const std::string path =
        "/reviews/" + std::to_string(review) + (approve ? "/approve" : "/reject");
    ASSERT_EQ(Post(wang_token_, path, {{"type", "deal"}, {"reason", "凭证看不清"}}), kOk);
  }
  Json Performance(const std::string& token) { return Get(token, "/me/performance"); }
};

TEST_F(PerformanceTest, OwnApprovedDealsAsApproved) {
  At("2026-05-03 11:00:00");
  const int64_t early = DealUnderReview(lina_, 4800, 4500, "LC260503001");
  Decide(early, true);  // this month, not today

  At("2026-05-20 09:00:00");
  const int64_t a = DealUnderReview(lina_, 5000, 4600, "LC260520001");
  const int64_t manual = DealUnderReview(lina_, 3000, 2700, "YJ260520001", true);
  const int64_t rejected = DealUnderReview(lina_, 9000, 1000, "LC260520002");
  DealUnderReview(lina_, 9000, 1000, "LC260520003");  // still pending
  const int64_t colleague = DealUnderReview(zhang_, 9000, 1000, "LC260520004");
  Decide(a, true);
  Decide(manual, true);
  Decide(rejected, false);
  Decide(colleague, true);
  At("2026-05-20 15:00:00");
  const int64_t b = DealUnderReview(lina_, 6300, 5800, "");
  Decide(b, true);
  // Later price changes rewrite nothing already approved.
  Sql("UPDATE orders SET shipper_price = 99999 WHERE order_no = 'LC260520001'");

  // Follow-ups she wrote: two today, one yesterday; a colleague's and a
  // review note are not hers to count.
  const int64_t order = AddOrder(lina_, order_status::kFollowing, "LC260520009");
  for (const auto& [who, type, at] :
       std::vector<std::tuple<int64_t, std::string, int64_t>>{{lina_, "note", Now() - kHour},
                                                              {lina_, "contact", Now() - 2 * kHour},
                                                              {lina_, "note", Now() - kDay},
                                                              {lina_, "review", Now()},
                                                              {zhang_, "note", Now()}}) {
    Sql("INSERT INTO order_follow_ups (order_id, employee_id, content, follow_type, created_at) "
        "VALUES (" +
        std::to_string(order) + ", " + std::to_string(who) + ", '跟进', '" + type + "', " +
        std::to_string(at) + ")");
  }

  const Json p = Performance(lina_token_);
  EXPECT_EQ(p["today"], (Json{{"dealCount", 3},
                              {"serviceFee", 400.0 + 300 + 500},
                              {"spread", 400.0 + 300 + 500},
                              {"followUpCount", 2}}));
  EXPECT_EQ(p["month"]["dealCount"], 4);
  EXPECT_EQ(p["month"]["serviceFee"], 1500.0);
  EXPECT_EQ(p["month"]["followUpCount"], 3);
  // Newest first; the manual deal has no order to open.
  const Json& recent = p["recentDeals"];
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0], (Json{{"orderId", SqlInt("SELECT order_id FROM order_reviews WHERE id = " +
                                                std::to_string(b))},
                             {"orderNo", ""},
                             {"serviceFee", 500.0},
                             {"spread", 500.0},
                             {"shipperName", "昆山鑫隆包装材料有限公司"},
                             {"reviewedAt", "2026-05-20 15:00:00"}}));
  EXPECT_EQ(recent[1]["orderNo"], "LC260520001");
  EXPECT_EQ(recent[1]["serviceFee"], 400.0);
  EXPECT_EQ(recent[2]["orderNo"], "LC260503001");

  // Her manager's figures are his own: none.
  const Json his = Performance(wang_token_);
  EXPECT_EQ(his["month"]["dealCount"], 0);
  EXPECT_EQ(his["recentDeals"], Json::array());
  EXPECT_EQ(Performance(zhang_token_)["today"]["dealCount"], 1);
}

TEST_F(PerformanceTest, TheLastTwentyDealsAndTheListsCounts) {
  for (int i = 0; i < 22; ++i) {
    const int64_t order = AddOrder(lina_, order_status::kCompleted, "LC" + std::to_string(100 + i));
    Sql("INSERT INTO order_reviews (order_id, review_type, submitter_id, state, created_at, "
        "decided_at, service_fee, spread) VALUES (" +
        std::to_string(order) + ", 'deal', " + std::to_string(lina_) + ", 'approved', 0, " +
        std::to_string(Now() - (22 - i) * kHour) + ", 100, 100)");
  }
  const Json recent = Performance(lina_token_)["recentDeals"];
  ASSERT_EQ(recent.size(), 20u);
  EXPECT_EQ(recent[0]["orderNo"], "LC121");
  EXPECT_EQ(recent[19]["orderNo"], "LC102");

  // Waiting to be accepted: in time, expired less than an hour ago (still
  // listed), expired longer ago (reassigned). Followed: two, one of them a
  // manual deal that the list leaves out, and a colleague's.
  AddOrder(lina_, order_status::kPendingAccept, "P1", "甲", Now() + kHour);
  AddOrder(lina_, order_status::kPendingAccept, "P2", "乙", Now() - 30 * 60);
  AddOrder(lina_, order_status::kPendingAccept, "P3", "丙", Now() - 2 * kHour);
  AddOrder(lina_, order_status::kFollowing, "F1");
  AddOrder(lina_, order_status::kFollowing, "F2");
  AddOrder(lina_, order_status::kFollowing, "F3", "丁", std::nullopt, true);
  AddOrder(zhang_, order_status::kFollowing, "F4");
  const Json p = Performance(lina_token_);
  EXPECT_EQ(p["pendingAccept"], 2);
  EXPECT_EQ(p["following"], 2);
  EXPECT_EQ(p["pendingAccept"],
            Get(lina_token_, "/orders", {{"tab", "pending_accept"}})["items"].size());
  EXPECT_EQ(p["following"], Get(lina_token_, "/orders", {{"tab", "following"}})["items"].size());
}

TEST_F(PerformanceTest, TodayAndThisMonthInChinaWhateverTheServerZone) {
  ServerInNewYork zone;
  // 15:59 and 16:01 UTC on May 31: both the same day in UTC and in New York.
  At("2026-05-31 23:59:00");
  Decide(DealUnderReview(lina_, 1000, 900, "LC260531001"), true);
  At("2026-06-01 00:01:00");
  Decide(DealUnderReview(lina_, 1000, 800, "LC260601001"), true);

  Json p = Performance(lina_token_);
  EXPECT_EQ(p["today"]["dealCount"], 1);
  EXPECT_EQ(p["today"]["serviceFee"], 200.0);
  EXPECT_EQ(p["month"]["dealCount"], 1);
  EXPECT_EQ(p["month"]["serviceFee"], 200.0);

  At("2026-05-31 23:59:30");
  p = Performance(lina_token_);
  EXPECT_EQ(p["today"]["serviceFee"], 100.0);
  EXPECT_EQ(p["month"]["dealCount"], 1);
  EXPECT_EQ(p["month"]["serviceFee"], 100.0);
}

// ---- The demo ----

class DemoDealsTest : public ClientFixture {};

TEST_F(DemoDealsTest, OnEveryAccountWithTheirHostileRows) {
  ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  for (const auto& account : DemoAccounts()) {
    SCOPED_TRACE(account.username);
    const Json p = Get(Login(account.username, account.password), "/me/performance");
    EXPECT_GE(p["today"]["dealCount"], 3);
    EXPECT_GE(p["month"]["dealCount"], p["today"]["dealCount"]);
    const Json& recent = p["recentDeals"];
    ASSERT_GE(recent.size(), kDemoDealOrders);
    int bare = 0, markup = 0, long_name = 0, nameless = 0, known = 0;
    for (const auto& d : recent) {
      bare += d["orderNo"] == "";
      markup += d["shipperName"].get<std::string>().find("<img") != std::string::npos;
      long_name += CharCount(d["shipperName"].get<std::string>()) == 120;
      nameless += d["shipperName"] == "";
      known += d["shipperName"] == "昆山鑫隆包装材料有限公司";
      EXPECT_EQ(d["orderNo"].get<std::string>().rfind("YJ", 0), std::string::npos);
    }
    EXPECT_EQ(bare, 1);
    EXPECT_EQ(markup, 1);
    EXPECT_EQ(long_name, 1);
    EXPECT_EQ(nameless, 1);
    EXPECT_GT(known, 0);
  }
}

}  // namespace
}  // namespace backend::testing
