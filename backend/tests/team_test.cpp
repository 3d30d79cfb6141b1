// Team dispatch through the client's own gateway: every route refuses a
// non-manager and a manager of another team, the pool pages, and two
// managers handing out one demand at once.
#include <future>
#include <set>

#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// Exercises the dispatch, team and review routes over HTTP as employees of different rank, then
// checks both the answers and the rows left behind. Demands and reviews are written straight into
// the tables, so each test starts from a known state without going through the routes that would
// normally create them. Refusals are matched on the status code at the front of the error text,
// and the row counts show that a refused call changed nothing.
class TeamTest : public TeamFixture {
 protected:
  // The origin is spliced into the SQL text, so it must not contain a quote. The id is read back
  // as the highest one, which is the new row only while nothing else inserts demands. Every demand
  // shares the number D1, so tests tell them apart by id.
  int64_t AddDemand(const std::string& origin) {
    Sql("INSERT INTO dispatch_pool (demand_no, shipper_name, origin, dest, freight_amount, "
        "created_at) VALUES ('D1', '货主', '" +
        origin + "', '成都', NULL, " + std::to_string(Now()) + ")");
    return SqlInt("SELECT MAX(id) FROM dispatch_pool");
  }
};

// 周敏 is 刘洋's; 王建国 manages 刘洋 but not 周敏.
TEST_F(TeamTest, EveryRouteIsTheRightManagersOnly) {
  const int64_t demand = AddDemand("苏州");
  // Gives the reset route a lock to clear; the check for NULL at the end would otherwise pass
  // without it.
  Sql("UPDATE employees SET lock_device_id = 'dev-x' WHERE id = " + std::to_string(zhou_));
  const std::string zhou = std::to_string(zhou_);
  struct Route {
    const char* method;
    std::string path;
    Json body;
  } routes[] = {
      {"GET", "/employee/dispatch/pool", {}},
      {"GET", "/employee/subordinates", {}},
      {"GET", "/employee/team", {}},
      {"POST", "/employee/dispatch/assign", {{"demandId", demand}, {"employeeId", zhou_}}},
      {"POST", "/employee/subordinates/" + zhou + "/device-lock/reset", Json::object()},
  };
  // The order matters, because all callers share one demand and one lock. Those who must be
  // refused on the POST routes come first, and the right manager, whose assignment uses the demand
  // up, comes last.
  struct Caller {
    const char* who;
    std::string* token;
    bool team_route_ok;  // lists of one's own team
    bool member_ok;      // acting on 周敏
  } callers[] = {
      {"subordinate", &zhou_token_, false, false},
      {"other manager", &wang_token_, true, false},
      {"right manager", &liu_token_, true, true},
  };
  for (const auto& c : callers) {
    for (const auto& r : routes) {
      // The POST routes act on 周敏 and the GET routes list the caller's own team. 王建国 therefore
      // passes the three GETs and gets 403 on both POSTs.
      const bool on_member = std::string(r.method) == "POST";
      const bool ok = on_member ? c.member_ok : c.team_route_ok;
      std::string outcome = ErrorOf(Api(r.method, r.path, *c.token, r.body));
      if (ok) {
        EXPECT_EQ(outcome, kOk) << c.who << " " << r.path;
      } else {
        EXPECT_EQ(outcome.substr(0, 4), "403:") << c.who << " " << r.path << " " << outcome;
      }
    }
  }
  // Exactly one order and one reset from three callers: the refused attempts wrote neither.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders WHERE employee_id = " + zhou +
                   " AND status = 'order_pending_accept'"),
            1);
  EXPECT_EQ(SqlInt("SELECT lock_device_id IS NULL FROM employees WHERE id = " + zhou), 1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM device_lock_resets"), 1);
}

TEST_F(TeamTest, ReviewsAreDecidedByTheSubmittersManagerOnly) {
  Sql("INSERT INTO orders (employee_id, status, dial_token, created_at, status_updated_at) "
      "VALUES (" +
      std::to_string(zhou_) + ", 'order_deal_pending_review', 't1', 0, 0)");
  Sql("INSERT INTO order_reviews (order_id, review_type, submitter_id, created_at) VALUES ("
      "(SELECT MAX(id) FROM orders), 'deal', " +
      std::to_string(zhou_) + ", 0)");
  const std::string path =
      "/reviews/" + std::to_string(SqlInt("SELECT MAX(id) FROM order_reviews")) + "/approve";
  EXPECT_EQ(Post(zhou_token_, path, {{"type", "deal"}}).substr(0, 4), "403:");
  EXPECT_EQ(Post(wang_token_, path, {{"type", "deal"}}).substr(0, 4), "403:");
  EXPECT_EQ(ErrorOf(Api("GET", "/reviews/pending", zhou_token_)).substr(0, 4), "403:");
  // A manager who is not the submitter's gets an empty list rather than a 403; the refusal comes
  // only on deciding.
  EXPECT_TRUE(Get(wang_token_, "/reviews/pending")["items"].empty());
  EXPECT_EQ(Get(liu_token_, "/reviews/pending")["items"].size(), 1u);
  // A type that differs from the review's own is refused and leaves it undecided, so the approval
  // below still succeeds; a second approval then conflicts.
  EXPECT_EQ(Post(liu_token_, path, {{"type", "invalid_source"}}).substr(0, 4), "400:");
  EXPECT_EQ(Post(liu_token_, path, {{"type", "deal"}}), kOk);
  EXPECT_EQ(Post(liu_token_, path, {{"type", "deal"}}).substr(0, 4), "409:");
}

TEST_F(TeamTest, PoolPagesAndRefusesBadPaging) {
  for (int i = 0; i < 25; ++i) AddDemand("苏州");
  // With 25 demands and 20 to a page, page 2 holds the last 5, while the total still counts all
  // 25.
  Json page = Get(wang_token_, "/employee/dispatch/pool", {{"page", "2"}, {"pageSize", "20"}});
  EXPECT_EQ(page["data"]["total"], 25);
  ASSERT_EQ(page["data"]["items"].size(), 5u);
  EXPECT_TRUE(page["data"]["items"][0]["freightAmount"].is_null());
  for (auto [key, value] : {std::pair{"page", "0"}, {"pageSize", "0"}, {"pageSize", "101"}}) {
    EXPECT_EQ(ErrorOf(Api("GET", "/employee/dispatch/pool", wang_token_, {}, {{key, value}}))
                  .substr(0, 4),
              "400:")
        << key << "=" << value;
  }
}

TEST_F(TeamTest, OneDemandHandedOutTwiceAtOnceMakesOneOrder) {
  const int64_t demand = AddDemand("苏州");
  Json to_lina{{"demandId", demand}, {"employeeId", lina_}};
  Json to_zhang{{"demandId", demand}, {"employeeId", zhang_}};
  // The async policy forces a thread for each call; a deferred one would run inside get(), one
  // after the other, and there would be no race.
  auto a = std::async(std::launch::async,
                      [&] { return Post(wang_token_, "/employee/dispatch/assign", to_lina); });
  auto b = std::async(std::launch::async,
                      [&] { return Post(wang_token_, "/employee/dispatch/assign", to_zhang); });
  // Either call may win, so the outcomes are compared as an unordered set: one success and one
  // conflict.
  std::multiset<std::string> outcomes{a.get(), b.get()};
  EXPECT_EQ(outcomes.count(kOk), 1u);
  EXPECT_EQ(outcomes.count("409:这条货源已分配"), 1u);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders"), 1);
}

}  // namespace
}  // namespace backend::testing
