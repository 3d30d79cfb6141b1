// The demo's working day for drivers and the team: what the finder, the
// recommendations, the lookup, the watchlist and both managers' desks show
// after `--demo`, and that later starts move it to the new day.
#include <gtest/gtest.h>

#include <set>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"
#include "backend/team/demo_team.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// Every test starts from a freshly seeded demo, because SetUp runs the seeding before each test
// body. Tests reach the data in two ways: as a signed-in user through the HTTP routes, and through
// SqlInt for counts over whole tables.
class DemoTeamTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    // A first seeding returns true, while a repeated one returns false, as the last test expects.
    // ASSERT stops SetUp here, since nothing below means much without the data.
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  // Looks the password up in the seeded lists, so tests name only the user. An unknown name
  // records a failure and yields an empty token; the test itself runs on, and its later requests
  // then fail too.
  std::string SignIn(const std::string& username) {
    for (const auto& list : {DemoAccounts(), DemoTeamMembers()}) {
      for (const auto& a : list) {
        if (a.username == username) return Login(a.username, a.password);
      }
    }
    ADD_FAILURE() << username;
    return {};
  }
  // The recommendations of every followed order of the account in 找车.
  std::vector<Json> Recommendations(const std::string& token) {
    std::vector<Json> out;
    // The Json(...) wrapper gives the loop an array of its own, so it does not lean on how long
    // the response lives.
    for (const auto& o : Json(Get(token, "/orders", {{"tab", "following"}})["items"])) {
      // Recommendations are asked for only when a load is in inquiry, has no driver assigned and
      // names both ends of its route.
      if (o["logisticsProgress"] != "lp_inquiry" || o["assignedDriver"].is_object() ||
          o["origin"] == "" || o["dest"] == "") {
        continue;
      }
      // An empty answer is kept as an empty array rather than dropped, so the caller can fail on
      // it.
      out.push_back(Get(token, "/orders/" + o["id"].dump() + "/driver-recommendations")["items"]);
    }
    return out;
  }
};

TEST_F(DemoTeamTest, BothManagersHaveATeamToRun) {
  const std::string wang = SignIn("wangjianguo");
  const Json members = Get(wang, "/employee/team")["items"];
  EXPECT_EQ(members.size(), 8u);
  int locked = 0, unnamed = 0;
  for (const auto& m : members) {
    locked += m["deviceLockEnabled"] == true;
    unnamed += m["displayName"] == "";
  }
  EXPECT_EQ(locked, 2);
  EXPECT_EQ(unnamed, 1);

  // Each manager sees his own team's approvals of both kinds, hostile
  // reasons among them.
  const std::string zheng = SignIn("zhengkai");
  // Comparing whole sets checks both directions: a missing employee fails, and so does one from
  // the other manager's team. Several reviews by one employee collapse into one name.
  for (const auto& [token, team] : {std::pair{wang, std::set<std::string>{"李娜", "张伟"}},
                                    std::pair{zheng, std::set<std::string>{"吴倩"}}}) {
    std::set<std::string> from, types;
    bool hostile = false;
    for (const auto& r : Json(Get(token, "/reviews/pending")["items"])) {
      from.insert(r["employeeName"].get<std::string>());
      types.insert(r["reviewType"].get<std::string>());
      const std::string remark = r["invalidRemark"];
      // One remark must meet all three conditions: start with = or @, which a spreadsheet may read
      // as a formula, and hold both a line break and a comma, which CSV must quote. For example,
      // "=1" alone does not count.
      hostile |= !remark.empty() && std::string("=@").find(remark[0]) != std::string::npos &&
                 remark.find('\n') != std::string::npos && remark.find(',') != std::string::npos;
    }
    EXPECT_EQ(from, team);
    EXPECT_EQ(types, (std::set<std::string>{"deal", "invalid_source"}));
    EXPECT_TRUE(hostile);
  }
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM order_reviews WHERE state = 'pending' AND "
                   "length(invalid_remark) = " +
                   std::to_string(kCorrectionRemarkMaxChars)),
            1);

  // One pool for both, more than its first page.
  const Json pool = Get(zheng, "/employee/dispatch/pool", {{"page", "1"}, {"pageSize", "100"}});
  EXPECT_EQ(pool["data"]["total"], 30);
  // Counts demands lacking route and price alike. Missing places are empty strings but a missing
  // freight is null, hence the two kinds of test.
  int bare = 0;
  for (const auto& d : pool["data"]["items"]) {
    bare += d["origin"] == "" && d["dest"] == "" && d["freightAmount"].is_null();
  }
  EXPECT_EQ(bare, 1);
}

TEST_F(DemoTeamTest, LoadsInInquiryRecommendDriversWhoRanForTheShipper) {
  EXPECT_GE(SqlInt("SELECT COUNT(*) FROM drivers"), 300);
  // Each underscore matches exactly one character: two, the dot, then five. The bound is below the
  // 300 above, which leaves room for plates of another form or none.
  EXPECT_GE(SqlInt("SELECT COUNT(*) FROM drivers WHERE plate LIKE '__·_____'"), 280);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM drivers WHERE length(phone) <> 11 OR "
                   "substr(phone, 1, 1) <> '1'"),
            0);
  for (const auto& a : DemoAccounts()) {
    const std::string token = SignIn(a.username);
    int with_history = 0;
    bool hostile = false, known = false;
    for (const Json& items : Recommendations(token)) {
      ASSERT_FALSE(items.empty()) << a.username;
      // Those who ran for the shipper come first, with their fees.
      bool earlier_ran = true;
      for (const auto& d : items) {
        const bool ran = d["priorDealCount"].get<int64_t>() > 0;
        EXPECT_TRUE(earlier_ran || !ran) << a.username;
        earlier_ran = ran;
        if (ran) {
          EXPECT_TRUE(d["feeMin"].is_number() && d["feeMax"].is_number()) << a.username;
        }
        // A masked number comes with a dial token; the next check looks for the opposite pair, a
        // full number and no token.
        hostile |= d["name"] == "刘,师傅" && d["dialToken"] != "" &&
                   d["phone"].get<std::string>().find('*') != std::string::npos;
        known |=
            d["dialToken"] == "" && d["phone"].get<std::string>().find('*') == std::string::npos;
      }
      // Looking at the first driver is enough given the order checked above, and the assertion on
      // empty lists keeps the index valid.
      with_history += items[0]["priorDealCount"].get<int64_t>() > 0;
    }
    EXPECT_GE(with_history, 3) << a.username;
    EXPECT_TRUE(hostile) << a.username;
    EXPECT_TRUE(known) << a.username;  // a driver of its address book
  }
  // A driver who has run nowhere is found by the search alone.
  const Json found = Get(SignIn("zhangwei"), "/drivers/search", {{"q", "还没跑过"}})["items"];
  // Must be an ASSERT, as the next line reads the first element.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["latestOrigin"], "");
}

TEST_F(DemoTeamTest, LookupsInEveryStateAndWatchlists) {
  const std::vector<std::pair<std::string, std::string>> states = {{"wangjianguo", "approved"},
                                                                   {"lina", "approved"},
                                                                   {"zhangwei", "rejected"},
                                                                   {"chenjing", "pending"},
                                                                   {"zhengkai", "none"}};
  for (const auto& [who, state] : states) {
    const std::string token = SignIn(who);
    const Json current = Get(token, "/shipper-lookups/current");
    EXPECT_EQ(current["status"], state) << who;
    // Only 李娜's finds a shipper, with his deals.
    ASSERT_EQ(current["shipper"].is_object(), who == "lina") << who;
    if (who == "lina") {
      EXPECT_FALSE(current["shipper"]["deals"].empty());
    }
    if (who == "zhengkai") continue;
    const Json watched = Get(token, "/watchlist");
    for (const char* list : {"contacts", "leads", "orders"}) {
      EXPECT_GE(watched[list].size(), 2u) << who << " " << list;
    }
  }
}

TEST_F(DemoTeamTest, LaterStartsMoveTheDayAndKeepOneSetOfRows) {
  // Row counts of the seeded tables, taken before and after the second start, show rows added
  // twice or lost.
  const auto counts = [&] {
    return std::vector<int64_t>{SqlInt("SELECT COUNT(*) FROM employees"),
                                SqlInt("SELECT COUNT(*) FROM drivers"),
                                SqlInt("SELECT COUNT(*) FROM driver_trips"),
                                SqlInt("SELECT COUNT(*) FROM dispatch_pool"),
                                SqlInt("SELECT COUNT(*) FROM shipper_lookups"),
                                SqlInt("SELECT COUNT(*) FROM orders")};
  };
  const std::vector<int64_t> before = counts();
  // These baselines must be read before the second seeding, which rewrites the times.
  const int64_t latest_run = SqlInt("SELECT MAX(at) FROM driver_trips");
  const int64_t newest_demand = SqlInt("SELECT MAX(created_at) FROM dispatch_pool");

  // Three days in seconds, 259200, moves the clock that Now() reads. The second call reports
  // false, yet it still shifts the stored times.
  offset_ = 3 * 86400;
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  EXPECT_EQ(counts(), before);
  // The newest time must move by exactly the same 259200 seconds, so a run keeps its hour within
  // the day.
  EXPECT_EQ(SqlInt("SELECT MAX(at) FROM driver_trips"), latest_run + 3 * 86400);
  EXPECT_EQ(SqlInt("SELECT MAX(created_at) FROM dispatch_pool"), newest_demand + 3 * 86400);
  // 陈静's lookup still waits: it decides itself later in the new day.
  EXPECT_EQ(Get(SignIn("chenjing"), "/shipper-lookups/current")["status"], "pending");
}

}  // namespace
}  // namespace backend::testing
