// Drivers through the client's own gateway on the fixed clock: matches with
// masked numbers and dial tokens bound to the employee they were issued to
// (one per driver, kept while lists carry it), searches that uncover no
// hidden number, recommendations (approved deals first, then trucks that fit
// the load), the refusals of the driver reveal, the checks of assigning a
// driver, and two assignments of one order racing.
#include <functional>
#include <future>
#include <map>
#include <set>

#include "backend/drivers/drivers.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// Helpers write rows straight into the database, while the requests under test go through the
// gateway. 李娜's orders and the past deals share the shipper 13900001111 but run on different
// lanes, so a test can tell a driver listed for the route from one listed for the shipper. The
// clock moves only when a test adds to offset_.
class DriversTest : public TeamFixture {
 protected:
  // `at` is a point in time, while AddTruck below takes an age in seconds. Every driver added here
  // has the same 9.6 高栏 truck and plate, so tests that compare trucks use AddTruck instead.
  int64_t AddDriver(const std::string& name, const std::string& phone, const std::string& origin,
                    const std::string& dest, int64_t at, const std::string& shipper = "") {
    auto conn = service_->Db().Acquire();
    int64_t id = RememberDriver(*conn, {0, name, phone, "苏E·3K721", "高栏", "9.6"}, Now());
    conn->Prepare(
            "INSERT INTO driver_trips (driver_id, origin, dest, shipper_phone, service_fee, at) "
            "VALUES (?, ?, ?, ?, 300, ?)")
        .With(id, origin, dest, shipper, at)
        .Run();
    return id;
  }
  // A driver with its truck and one run 苏州 → 成都 `ago` seconds back.
  int64_t AddTruck(const std::string& name, const std::string& type, const std::string& length,
                   int64_t ago) {
    // The first truck of a test gets 13700000001 and the numbers go up from there, so no two
    // trucks share a phone within one test.
    const std::string phone = std::to_string(13700000000LL + ++seq_);
    auto conn = service_->Db().Acquire();
    int64_t id = RememberDriver(*conn, {0, name, phone, "", type, length}, Now());
    conn->Prepare("INSERT INTO driver_trips (driver_id, origin, dest, at) VALUES (?, ?, ?, ?)")
        .With(id, "苏州", "成都", Now() - ago)
        .Run();
    return id;
  }
  // An order of the shipper 13900001111 with the driver on it, in `status`;
  // a deal review approved with `kept_fee` when one is given.
  int64_t AddDeal(const std::string& driver_phone, std::string_view status, double shipper_price,
                  double driver_price, std::optional<double> kept_fee = std::nullopt) {
    Order o;
    // The deals belong to 张伟 while the tests ask as 李娜. Her recommendations still count them,
    // because a driver's history follows the shipper's number and not the employee.
    o.employee_id = zhang_;
    o.status = status;
    o.logistics = std::string(stage::kDelivered);
    o.order_no = "LC" + std::to_string(++seq_);
    o.contact_phone = "13900001111";
    o.origin = "临沂";
    o.dest = "广州";
    o.driver_name = "师傅";
    o.driver_phone = driver_phone;
    o.shipper_price = shipper_price;
    o.driver_price = driver_price;
    o.created_at = o.status_updated_at = Now() - 86400;
    auto conn = service_->Db().Acquire();
    const int64_t id = InsertOrder(*conn, o);
    // Tests whether a fee was given, not its amount, so a fee of 0 would still write a review.
    // Without a fee there is no review row, and the fee range falls back to the shipper price
    // minus the driver price.
    if (kept_fee) {
      conn->Prepare(
              "INSERT INTO order_reviews (order_id, review_type, submitter_id, state, "
              "service_fee, created_at) VALUES (?, 'deal', ?, 'approved', ?, ?)")
          .With(id, zhang_, *kept_fee, Now())
          .Run();
    }
    return id;
  }
  // Asks as 李娜, so the order must be hers; anyone else's answers 404. The items keep the order the
  // backend ranked them in, which several tests check.
  Json Recommended(int64_t order) {
    return Get(lina_token_,
               "/orders/" + std::to_string(order) + "/driver-recommendations")["items"];
  }
  // The shipper is the one AddDeal uses, but the lane is 苏州 → 成都 instead of 临沂 → 广州. No driver is
  // set, so these orders add nothing to a driver's history.
  int64_t InquiryOrder(int64_t employee) {
    Order o;
    o.employee_id = employee;
    o.status = std::string(order_status::kFollowing);
    o.logistics = std::string(stage::kInquiry);
    o.order_no = "LC" + std::to_string(++seq_);
    o.contact_phone = "13900001111";
    o.origin = "苏州";
    o.dest = "成都";
    o.vehicle_type = "高栏";
    o.vehicle_length = "9.6米";  // orders carry the unit; the driver table does not
    o.created_at = o.status_updated_at = Now() - 600;
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  }
  std::string AddUpload(int64_t employee, const std::string& purpose) {
    std::string key = purpose + "/20260501/k" + std::to_string(++seq_) + ".jpg";
    // The row looks like a finished upload: stored_at is set and used_at is left out. A successful
    // assignment fills used_at, which the race test counts.
    Sql("INSERT INTO uploads (key, employee_id, purpose, content_type, size, created_at, "
        "expires_at, stored_at) VALUES ('" +
        key + "', " + std::to_string(employee) + ", '" + purpose + "', 'image/jpeg', 10, " +
        std::to_string(Now()) + ", " + std::to_string(Now() + 300) + ", " + std::to_string(Now()) +
        ")");
    return key;
  }
  // A form that passes every check, so a test changes one field and knows which check answered.
  // Each call adds two fresh uploads: a picture can be used once, and two bodies must not compete
  // for the same one.
  Json AssignBody(int64_t employee) {
    return Json{{"phone", "13800138000"},
                {"name", "张师傅"},
                {"plate", "苏E·3K721"},
                {"vehicleLicenseUrl", AddUpload(employee, "vehicle_license")},
                {"driverLicenseUrl", AddUpload(employee, "driver_license")},
                {"extraImages", Json::object()},
                {"source", "manual"},
                {"tradeChannel", "offline"},
                {"onlinePlatform", ""},
                {"onlinePlatformOther", ""},
                {"platformOrderNo", ""},
                {"shipperPrice", 5000},
                {"driverPrice", 4600}};
  }
  // Shared by phones, order numbers and upload keys, so each of them is unique within a test but
  // not consecutive.
  int seq_ = 0;
};

TEST_F(DriversTest, MatchesMaskNumbersWithTokensOnlyTheirEmployeeRedeems) {
  // The ages put 老李 (60 seconds) before 老王 (two hours). 老赵 ran most recently but on another lane,
  // so the two items found show that the route filters the list and does more than sort it.
  AddDriver("老王", "13800138000", "苏州", "成都", Now() - 7200);
  AddDriver("老李", "13900139000", "苏州", "成都", Now() - 60);
  AddDriver("老赵", "13700137000", "临沂", "广州", Now() - 30);
  Json found = Get(lina_token_, "/drivers/match", {{"origin", "苏州"}, {"dest", "成都"}});
  ASSERT_EQ(found["items"].size(), 2u);
  EXPECT_EQ(found["items"][0]["name"], "老李");  // latest run first
  EXPECT_EQ(found["items"][1]["phone"], "138****8000");
  EXPECT_EQ(found["items"][1]["matchReasons"][0], "跑过 苏州 → 成都");
  // This is 老王's token, issued to 李娜; every row below redeems it.
  const std::string token = found["items"][1]["dialToken"];

  const int64_t order = InquiryOrder(lina_);
  // The body has no dialToken yet, because the loop fills it in. The caller is a pointer to the
  // fixture's token, so a row can switch employee without copying it.
  struct Row {
    const char* name;
    std::string* caller;
    Json body;
    std::string expected;
  } rows[] = {
      {"to dial", &lina_token_, {{"purpose", "dial"}, {"party", "driver"}}, kOk},
      {"to work own order",
       &lina_token_,
       {{"purpose", "assign"}, {"party", "driver"}, {"orderId", order}},
       kOk},
      {"assign without order",
       &lina_token_,
       {{"purpose", "assign"}, {"party", "driver"}},
       "400:请求参数不正确：orderId"},
      {"another employee's order",
       &zhang_token_,
       {{"purpose", "assign"}, {"party", "driver"}, {"orderId", order}},
       "404:订单不存在"},
      {"another employee's token",
       &zhang_token_,
       {{"purpose", "dial"}, {"party", "driver"}},
       "403:这个号码不是发给你的，请刷新后再取"},
      {"unknown purpose",
       &lina_token_,
       {{"purpose", "call"}, {"party", "driver"}},
       "400:请求参数不正确：purpose"},
      {"unknown party",
       &lina_token_,
       {{"purpose", "dial"}, {"party", "owner"}},
       "400:请求参数不正确：party"},
  };
  // Taken by non-const reference, since the shared token is written into each row's body before it
  // is sent.
  for (auto& row : rows) {
    row.body["dialToken"] = token;
    auto r = Api("POST", "/calls/reveal", *row.caller, row.body);
    EXPECT_EQ(ErrorOf(r), row.expected) << row.name;
    // Only an accepted reveal is read for a number; the refused rows are checked by their error
    // alone.
    if (row.expected == kOk) {
      EXPECT_EQ(PayloadOf(r)["phone"], "13800138000") << row.name;
    }
  }
  // One record for each of the two accepted rows. The five refusals leave no trace in
  // call_reveals.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM call_reveals WHERE party = 'driver'"), 2);

  // The clock has stood still since the list was read, so the token's age is now exactly its
  // lifetime. That already counts as expired: it is good only while its age is below
  // kDriverTokenTtl.
  offset_ += kDriverTokenTtl;
  EXPECT_EQ(Post(lina_token_, "/calls/reveal",
                 {{"dialToken", token}, {"purpose", "dial"}, {"party", "driver"}}),
            "404:号码已失效");
}

TEST_F(DriversTest, AddressBookDriversComeUnmaskedInSearch) {
  AddDriver("老王", "13800138000", "苏州", "成都", Now() - 60);
  // Only 李娜 has the driver in her address book. The same driver must therefore come back open for
  // her and masked for 张伟.
  Sql("INSERT INTO contacts (employee_id, kind, name, phone, created_at, updated_at) VALUES (" +
      std::to_string(lina_) + ", 'driver', '老王', '13800138000', 0, 0)");
  Json mine = Get(lina_token_, "/drivers/search", {{"q", "8000"}});
  Json theirs = Get(zhang_token_, "/drivers/search", {{"q", "苏E"}});
  ASSERT_EQ(mine["items"].size(), 1u);
  ASSERT_EQ(theirs["items"].size(), 1u);
  EXPECT_EQ(mine["items"][0]["phone"], "13800138000");
  // A number that is already shown needs no reveal, so the token is empty instead of missing.
  EXPECT_EQ(mine["items"][0]["dialToken"], "");
  EXPECT_EQ(theirs["items"][0]["phone"], "138****8000");
  EXPECT_NE(theirs["items"][0]["dialToken"], "");
}

TEST_F(DriversTest, RecommendationsPutThisShippersDriversFirst) {
  AddDriver("新司机", "13800138001", "苏州", "成都", Now() - 60);
  // 老搭档 ran another lane and longer ago than 新司机, so neither route nor recency can put him first.
  // Only the earlier deal with this shipper does.
  AddDriver("老搭档", "13800138002", "临沂", "广州", Now() - 9000);
  // No fee was kept, so the fee shown is the spread: 5000 - 4700 = 300.
  AddDeal("13800138002", order_status::kCompleted, 5000, 4700);
  const int64_t order = InquiryOrder(lina_);
  Json recs = Get(lina_token_, "/orders/" + std::to_string(order) + "/driver-recommendations");
  ASSERT_EQ(recs["items"].size(), 2u);
  EXPECT_EQ(recs["items"][0]["name"], "老搭档");
  EXPECT_EQ(recs["items"][0]["priorDealCount"], 1);
  EXPECT_EQ(recs["items"][0]["feeMin"], 300.0);
  EXPECT_EQ(recs["items"][1]["priorDealCount"], 0);
  // The order says 9.6米 and the driver's truck 9.6. The reason appears only if the unit is taken
  // off before the two are compared.
  EXPECT_NE(recs["items"][1]["matchReasons"].dump().find("车长 9.6"), std::string::npos)
      << recs["items"][1]["matchReasons"].dump();
  // Someone else's order answers as if it did not exist, so the reply does not confirm its id.
  EXPECT_EQ(ErrorOf(Api("GET", "/orders/" + std::to_string(order) + "/driver-recommendations",
                        zhang_token_)),
            "404:订单不存在");
}

// A deal is one its review approved: an assignment alone, a cancelled order
// or one still followed counts for nothing, whatever its prices.
TEST_F(DriversTest, PriorDealsAreApprovedDealsOnly) {
  const int64_t order = InquiryOrder(lina_);
  // Assigned through the dialog at a loss: a run, no deal.
  Json body = AssignBody(lina_);
  // A counted assignment would show a fee of 4800 - 5000 = -200, so a wrong count would stand out
  // in the range as well as in the number of deals.
  body["phone"] = "13800138010";
  body["name"] = "配了没成";
  body["shipperPrice"] = 4800;
  body["driverPrice"] = 5000;
  // The assignment goes to a second order of the same shipper; the one whose recommendations are
  // read stays without a driver.
  PostOk(lina_token_, "/orders/" + std::to_string(InquiryOrder(lina_)) + "/assign-driver", body);
  // The run on the order's lane gets this driver listed at all, so that his count of zero can be
  // checked. The same goes for 还在跟 below.
  AddDriver("取消了", "13800138011", "苏州", "成都", Now() - 60);
  AddDeal("13800138011", order_status::kCancelled, 5000, 4500);
  AddDriver("还在跟", "13800138012", "苏州", "成都", Now() - 60);
  AddDeal("13800138012", order_status::kFollowing, 5000, 4500);
  AddDriver("成过两单", "13800138013", "苏州", "成都", Now() - 60);
  // The spread here would be 500, but the approved 350 wins. The next deal has no kept fee and
  // gives 5000 - 4800 = 200, so the range becomes 200 to 350 over two deals.
  AddDeal("13800138013", order_status::kCompleted, 5000, 4500, 350.0);  // the fee kept
  AddDeal("13800138013", order_status::kCompleted, 5000, 4800);         // none kept: the spread
  // His run is off the order's lane, so the deal with the shipper is what brings him in. An order
  // marked manual_deal counts like any other deal.
  AddDriver("补录成交", "13800138014", "临沂", "广州", Now() - 60);
  Sql("UPDATE orders SET manual_deal = 1 WHERE id = " +
      std::to_string(AddDeal("13800138014", order_status::kCompleted, 3000, 2600, 400.0)));

  // The fees are Json so that they can hold null: a driver without deals has no range, which is
  // different from a range of 0.
  struct Expected {
    int64_t deals;
    Json fee_min, fee_max;
  };
  const std::map<std::string, Expected> expected = {{"成过两单", {2, 200.0, 350.0}},
                                                    {"补录成交", {1, 400.0, 400.0}},
                                                    {"配了没成", {0, nullptr, nullptr}},
                                                    {"取消了", {0, nullptr, nullptr}},
                                                    {"还在跟", {0, nullptr, nullptr}}};
  const Json items = Recommended(order);
  // Keyed by name, which drops the ranking; the last two checks read the order from `items`
  // instead.
  std::map<std::string, Expected> got;
  for (const auto& d : items) {
    got[d["name"].get<std::string>()] = {d["priorDealCount"].get<int64_t>(), d["feeMin"],
                                         d["feeMax"]};
  }
  ASSERT_EQ(got.size(), expected.size()) << items.dump();
  for (const auto& [name, e] : expected) {
    EXPECT_EQ(got[name].deals, e.deals) << name;
    EXPECT_EQ(got[name].fee_min, e.fee_min) << name;
    EXPECT_EQ(got[name].fee_max, e.fee_max) << name;
  }
  // Those who ran for the shipper come first, the most deals first.
  EXPECT_EQ(items[0]["name"], "成过两单");
  EXPECT_EQ(items[1]["name"], "补录成交");
}

// Among drivers who ran the route, the truck the load needs comes first:
// length and type, then length, then type; within each the latest run.
TEST_F(DriversTest, RecommendationsRankTheTruckThatFits) {
  // The ages run against the fit: the worst truck drove last and the perfect ones longest ago.
  // Sorting by recency alone would almost turn the first row's expected order around.
  AddTruck("短车新跑", "厢式", "4.2", 60);
  AddTruck("同型异长", "高栏", "17.5", 3600);
  AddTruck("同长异型", "厢式", "9.6", 2 * 3600);
  AddTruck("全对新跑", "高栏", "9.6", 3 * 3600);
  AddTruck("全对旧跑", "高栏", "9.6", 5 * 3600);
  struct Row {
    const char* what;
    std::string type, length;
    std::vector<std::string> names;
  };
  // Each row changes what the order asks for and keeps the five trucks. With no type and 9.6米, the
  // three 9.6 trucks lead by recency (2, 3 and 5 hours), then the other two (60 seconds, 1 hour).
  // When neither type nor length can be read, recency alone is left.
  const std::vector<Row> rows = {
      {"length and type",
       "高栏",
       "9.6米",
       {"全对新跑", "全对旧跑", "同长异型", "同型异长", "短车新跑"}},
      {"length said the spoken way",
       "高栏",
       "9米6",
       {"全对新跑", "全对旧跑", "同长异型", "同型异长", "短车新跑"}},
      {"no type: length alone",
       "",
       "9.6米",
       {"同长异型", "全对新跑", "全对旧跑", "短车新跑", "同型异长"}},
      {"no length: type alone",
       "高栏",
       "",
       {"同型异长", "全对新跑", "全对旧跑", "短车新跑", "同长异型"}},
      {"a length that reads as none",
       "",
       "看货定车",
       {"短车新跑", "同型异长", "同长异型", "全对新跑", "全对旧跑"}},
  };
  for (const Row& row : rows) {
    const int64_t order = InquiryOrder(lina_);
    // InquiryOrder always asks for a 9.6米 高栏, so the row's own wish is written over it before the
    // recommendations are read.
    Sql("UPDATE orders SET vehicle_type = '" + row.type + "', vehicle_length = '" + row.length +
        "' WHERE id = " + std::to_string(order));
    std::vector<std::string> names;
    for (const auto& d : Recommended(order)) names.push_back(d["name"].get<std::string>());
    EXPECT_EQ(names, row.names) << row.what;
  }
}

// Each employee has one token per driver: every list carries the same one
// and renews it, so a number revealed once stays known under it.
TEST_F(DriversTest, OneTokenPerDriverRenewedByEachList) {
  AddDriver("老王", "13800138000", "苏州", "成都", Now() - 60);
  // Reading a token is not free of effects: it requests a list, and the list renews the token's
  // lifetime. The calls below rely on that. The search gives only an origin, and with one driver
  // in the table the first item is always his.
  auto token = [&](const std::string& caller) {
    return Get(caller, "/drivers/match", {{"origin", "苏州"}})["items"][0]["dialToken"]
        .get<std::string>();
  };
  auto reveal = [&](const std::string& caller, const std::string& t) {
    return Post(caller, "/calls/reveal",
                {{"dialToken", t}, {"purpose", "dial"}, {"party", "driver"}});
  };
  const std::string first = token(lina_token_);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(token(lina_token_), first);
  // Recommendations and route matches hand out the same token for the same employee and driver.
  EXPECT_EQ(Recommended(InquiryOrder(lina_))[0]["dialToken"], first);
  const std::string his = token(zhang_token_);
  EXPECT_NE(his, first);
  EXPECT_EQ(reveal(zhang_token_, first), "403:这个号码不是发给你的，请刷新后再取");

  // Lists keep it alive past the time it was first given for.
  offset_ += kDriverTokenTtl - 1;
  // Listed one second before its end, the token now runs until 2 × TTL - 1 after the start.
  EXPECT_EQ(token(lina_token_), first);
  offset_ += kDriverTokenTtl - 1;
  // At 2 × TTL - 2 it is far past its first lifetime and one second short of the renewed one.
  EXPECT_EQ(reveal(lina_token_, first), kOk);
  // Left unlisted, it expires; the next list brings a new one.
  offset_ += 1;
  // One second later it is gone, although it was redeemed a second ago: a reveal does not renew
  // the token, only a list does.
  EXPECT_EQ(reveal(lina_token_, first), "404:号码已失效");
  const std::string renewed = token(lina_token_);
  EXPECT_NE(renewed, first);
  EXPECT_EQ(reveal(lina_token_, renewed), kOk);
  EXPECT_EQ(reveal(zhang_token_, renewed), "403:这个号码不是发给你的，请刷新后再取");
}

// A number the caller may not see is found by what its mask shows, or typed
// in full; a number of their own book by any part of it.
TEST_F(DriversTest, SearchUncoversNoHiddenNumber) {
  AddDriver("老王", "13800138000", "苏州", "成都", Now() - 60);
  AddDriver("老李", "13900139000", "苏州", "成都", Now() - 60);
  Sql("INSERT INTO contacts (employee_id, kind, name, phone, created_at, updated_at) VALUES (" +
      std::to_string(lina_) + ", 'driver', '老李', '13900139000', 0, 0)");
  struct Row {
    const char* what;
    std::string* caller;
    std::string q;
    std::set<std::string> names;
  };
  // 13800138000 shows as 138****8000. The digits 8001 do occur in it but reach under the mask, so
  // finding the driver by them would give hidden digits away one search at a time. Blanks in a
  // fully typed number are ignored.
  const std::vector<Row> rows = {
      {"digits under the mask", &lina_token_, "8001", {}},
      {"the mask's last four", &lina_token_, "8000", {"老王"}},
      {"the mask's first three", &lina_token_, "138", {"老王"}},
      {"the whole number", &lina_token_, "13800138000", {"老王"}},
      {"the whole number with blanks", &lina_token_, "138 0013 8000", {"老王"}},
      {"a number of her book, by its middle", &lina_token_, "0139", {"老李"}},
      {"the same digits, not his book", &zhang_token_, "0139", {}},
      {"the end of the masked number", &zhang_token_, "9000", {"老李"}},
  };
  for (const Row& row : rows) {
    std::set<std::string> names;
    const Json found = Get(*row.caller, "/drivers/search", {{"q", row.q}});
    for (const auto& d : found["items"]) names.insert(d["name"].get<std::string>());
    EXPECT_EQ(names, row.names) << row.what;
  }
}

// The assignment dialog's search carries the order's 车长, free text: the
// length read from it ranks the trucks, and a text without one searches as
// if none was given.
TEST_F(DriversTest, SearchReadsTheLengthItIsGiven) {
  // All three ran at the same moment, so only the length can reorder them. On a tie the one added
  // last comes first, which is the order expected when no length is read.
  AddTruck("张短车", "厢式", "4.2", 60);
  AddTruck("张九米六", "高栏", "9.6", 60);
  AddTruck("张十三米", "高栏", "13", 60);
  struct Row {
    const char* what;
    // nullopt leaves the parameter out of the query altogether, which is not the same as sending
    // an empty text.
    std::optional<std::string> length;
    std::vector<std::string> names;
  };
  // Every row expects all three drivers: the length moves a truck to the front and does not filter
  // the others out. The sixty blanks put the length far into the text, so reading only its start
  // would miss it.
  const std::vector<Row> rows = {
      {"none", std::nullopt, {"张十三米", "张九米六", "张短车"}},
      {"as the dialog reads it", "9.6米", {"张九米六", "张十三米", "张短车"}},
      {"said the spoken way", "大概9米6", {"张九米六", "张十三米", "张短车"}},
      {"inside a long note",
       "车况好就行，" + std::string(60, ' ') + "4.2米左右",
       {"张短车", "张十三米", "张九米六"}},
      {"a long note without a length",
       "看货定车，车况好就行，司机要带篷布和绑带，装货前一天确认车辆，车厢干净无异味，最好是老司机",
       {"张十三米", "张九米六", "张短车"}},
  };
  for (const Row& row : rows) {
    gateway::Query query = {{"q", "张"}, {"origin", "苏州"}, {"dest", "成都"}};
    if (row.length) query.emplace_back("vehicleLength", *row.length);
    const Json found = Get(lina_token_, "/drivers/search", query);
    std::vector<std::string> names;
    for (const auto& d : found["items"]) names.push_back(d["name"].get<std::string>());
    EXPECT_EQ(names, row.names) << row.what;
  }
}

TEST_F(DriversTest, AssignDriverRefusesIncompleteForms) {
  const std::string incomplete = "400:电话、姓名、货主价、司机价要填全";
  // Each change breaks one thing in an otherwise complete form. The phone rows mark the limits,
  // six digits being too few and seventeen too many, and refuse a masked number copied from a
  // list.
  struct Row {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;
  } rows[] = {
      {"masked phone", [](Json& b) { b["phone"] = "138****8000"; }, incomplete},
      {"six digits", [](Json& b) { b["phone"] = "138001"; }, incomplete},
      {"seventeen digits", [](Json& b) { b["phone"] = "13800138000138001"; }, incomplete},
      {"blank name", [](Json& b) { b["name"] = "  "; }, incomplete},
      {"zero driver price", [](Json& b) { b["driverPrice"] = 0; }, incomplete},
      {"price as text", [](Json& b) { b["shipperPrice"] = "5000"; }, incomplete},
      {"one licence", [](Json& b) { b["driverLicenseUrl"] = ""; }, "400:行驶证和驾驶证都要上传"},
      {"unknown channel", [](Json& b) { b["tradeChannel"] = "wechat"; }, "400:交易渠道不正确"},
      {"other platform without name",
       [](Json& b) {
         b["tradeChannel"] = "online_third";
         b["onlinePlatform"] = "other";
       },
       "400:请填写其他平台名称"},
      {"unknown picture kind",
       [](Json& b) {
         b["extraImages"] = {{"selfie", "x"}};
       },
       "400:图片种类不正确"},
      {"seven portraits",
       [](Json& b) {
         // None of the seven is the key of an upload, yet the answer is about the number of
         // pictures: the count is checked before the keys are looked up.
         b["extraImages"] = {{"portrait", Json::array({"1", "2", "3", "4", "5", "6", "7"})}};
       },
       "400:图片最多 6 张"},
      {"licence of another purpose",
       [](Json& b) { b["driverLicenseUrl"] = b["vehicleLicenseUrl"]; },
       "400:图片无效或已用过，请重新上传"},
      {"someone else's upload",
       [this](Json& b) { b["vehicleLicenseUrl"] = AddUpload(zhang_, "vehicle_license"); },
       "400:图片无效或已用过，请重新上传"},
  };
  // One order serves all rows, which works because a refusal leaves it unassigned. Had one been
  // accepted, the rows after it would answer 409.
  const int64_t order = InquiryOrder(lina_);
  const std::string path = "/orders/" + std::to_string(order) + "/assign-driver";
  for (const auto& row : rows) {
    Json body = AssignBody(lina_);
    row.change(body);
    EXPECT_EQ(Post(lina_token_, path, body), row.expected) << row.name;
  }
  // A refused form must not leave its driver behind in the driver table.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM drivers"), 0);

  Json body = AssignBody(lina_);
  body["tradeChannel"] = "online_third";
  body["onlinePlatform"] = "huolala";
  // Portraits come as a list, while the front of the ID card is a single key.
  body["extraImages"] = {{"portrait", Json::array({AddUpload(lina_, "portrait")})},
                         {"id_card_front", AddUpload(lina_, "id_card_front")}};
  Json order_json = PostOk(lina_token_, path, body)["order"];
  EXPECT_EQ(order_json["logisticsProgress"], "lp_driver_assigned");
  EXPECT_EQ(order_json["assignedDriver"]["onlinePlatformLabel"], "货拉拉");
  // The second form is complete and has fresh pictures, so the existing assignment is the only
  // reason left to refuse it.
  EXPECT_EQ(Post(lina_token_, path, AssignBody(lina_)), "409:这张订单已经配过司机");
}

TEST_F(DriversTest, TwoAssignmentsOfOneOrderAtOnceLeaveOneDriver) {
  const int64_t order = InquiryOrder(lina_);
  const std::string path = "/orders/" + std::to_string(order) + "/assign-driver";
  // Each body carries its own two licences and, after the next line, its own phone. Otherwise the
  // loser could fail on a used picture, or both could end in one driver row and hide a double
  // write.
  Json first = AssignBody(lina_), second = AssignBody(lina_);
  second["phone"] = "13900139000";
  // std::launch::async forces a thread of its own. A deferred call would run inside get(), one
  // after the other, and there would be no race.
  auto a = std::async(std::launch::async, [&] { return Post(lina_token_, path, first); });
  auto b = std::async(std::launch::async, [&] { return Post(lina_token_, path, second); });
  std::multiset<std::string> outcomes{a.get(), b.get()};
  EXPECT_EQ(outcomes.count(kOk), 1u);
  EXPECT_EQ(outcomes.size() - outcomes.count(kOk), 1u);
  for (const auto& o : outcomes) {
    if (o != kOk) {
      EXPECT_EQ(o.substr(0, 4), "409:") << o;
    }
  }
  // The loser is rolled back whole: no second driver, and only the winner's two licences are
  // marked used.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM drivers"), 1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM uploads WHERE used_at IS NOT NULL"), 2);
}

}  // namespace
}  // namespace backend::testing
