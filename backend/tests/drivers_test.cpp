// Drivers through the client's own gateway on the fixed clock: matches with
// masked numbers and dial tokens bound to the employee they were issued to,
// the refusals of the driver reveal, the checks of assigning a driver, and
// two assignments of one order racing.
#include <functional>
#include <future>
#include <set>

#include "backend/drivers/drivers.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

class DriversTest : public TeamFixture {
 protected:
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
    Sql("INSERT INTO uploads (key, employee_id, purpose, content_type, size, created_at, "
        "expires_at, stored_at) VALUES ('" +
        key + "', " + std::to_string(employee) + ", '" + purpose + "', 'image/jpeg', 10, " +
        std::to_string(Now()) + ", " + std::to_string(Now() + 300) + ", " + std::to_string(Now()) +
        ")");
    return key;
  }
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
  int seq_ = 0;
};

TEST_F(DriversTest, MatchesMaskNumbersWithTokensOnlyTheirEmployeeRedeems) {
  AddDriver("老王", "13800138000", "苏州", "成都", Now() - 7200);
  AddDriver("老李", "13900139000", "苏州", "成都", Now() - 60);
  AddDriver("老赵", "13700137000", "临沂", "广州", Now() - 30);
  Json found = Get(lina_token_, "/drivers/match", {{"origin", "苏州"}, {"dest", "成都"}});
  ASSERT_EQ(found["items"].size(), 2u);
  EXPECT_EQ(found["items"][0]["name"], "老李");  // latest run first
  EXPECT_EQ(found["items"][1]["phone"], "138****8000");
  EXPECT_EQ(found["items"][1]["matchReasons"][0], "跑过 苏州 → 成都");
  const std::string token = found["items"][1]["dialToken"];

  const int64_t order = InquiryOrder(lina_);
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
  for (auto& row : rows) {
    row.body["dialToken"] = token;
    auto r = Api("POST", "/calls/reveal", *row.caller, row.body);
    EXPECT_EQ(ErrorOf(r), row.expected) << row.name;
    if (row.expected == kOk) {
      EXPECT_EQ(PayloadOf(r)["phone"], "13800138000") << row.name;
    }
  }
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM call_reveals WHERE party = 'driver'"), 2);

  offset_ += kDriverTokenTtl;
  EXPECT_EQ(Post(lina_token_, "/calls/reveal",
                 {{"dialToken", token}, {"purpose", "dial"}, {"party", "driver"}}),
            "404:号码已失效");
}

TEST_F(DriversTest, AddressBookDriversComeUnmaskedInSearch) {
  AddDriver("老王", "13800138000", "苏州", "成都", Now() - 60);
  Sql("INSERT INTO contacts (employee_id, kind, name, phone, created_at, updated_at) VALUES (" +
      std::to_string(lina_) + ", 'driver', '老王', '13800138000', 0, 0)");
  Json mine = Get(lina_token_, "/drivers/search", {{"q", "8000"}});
  Json theirs = Get(zhang_token_, "/drivers/search", {{"q", "苏E"}});
  ASSERT_EQ(mine["items"].size(), 1u);
  ASSERT_EQ(theirs["items"].size(), 1u);
  EXPECT_EQ(mine["items"][0]["phone"], "13800138000");
  EXPECT_EQ(mine["items"][0]["dialToken"], "");
  EXPECT_EQ(theirs["items"][0]["phone"], "138****8000");
  EXPECT_NE(theirs["items"][0]["dialToken"], "");
}

TEST_F(DriversTest, RecommendationsPutThisShippersDriversFirst) {
  AddDriver("新司机", "13800138001", "苏州", "成都", Now() - 60);
  AddDriver("老搭档", "13800138002", "临沂", "广州", Now() - 9000, "13900001111");
  const int64_t order = InquiryOrder(lina_);
  Json recs = Get(lina_token_, "/orders/" + std::to_string(order) + "/driver-recommendations");
  ASSERT_EQ(recs["items"].size(), 2u);
  EXPECT_EQ(recs["items"][0]["name"], "老搭档");
  EXPECT_EQ(recs["items"][0]["priorDealCount"], 1);
  EXPECT_EQ(recs["items"][0]["feeMin"], 300.0);
  EXPECT_EQ(recs["items"][1]["priorDealCount"], 0);
  EXPECT_NE(recs["items"][1]["matchReasons"].dump().find("车长 9.6"), std::string::npos)
      << recs["items"][1]["matchReasons"].dump();
  EXPECT_EQ(ErrorOf(Api("GET", "/orders/" + std::to_string(order) + "/driver-recommendations",
                        zhang_token_)),
            "404:订单不存在");
}

TEST_F(DriversTest, AssignDriverRefusesIncompleteForms) {
  const std::string incomplete = "400:电话、姓名、货主价、司机价要填全";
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
  const int64_t order = InquiryOrder(lina_);
  const std::string path = "/orders/" + std::to_string(order) + "/assign-driver";
  for (const auto& row : rows) {
    Json body = AssignBody(lina_);
    row.change(body);
    EXPECT_EQ(Post(lina_token_, path, body), row.expected) << row.name;
  }
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM drivers"), 0);

  Json body = AssignBody(lina_);
  body["tradeChannel"] = "online_third";
  body["onlinePlatform"] = "huolala";
  body["extraImages"] = {{"portrait", Json::array({AddUpload(lina_, "portrait")})},
                         {"id_card_front", AddUpload(lina_, "id_card_front")}};
  Json order_json = PostOk(lina_token_, path, body)["order"];
  EXPECT_EQ(order_json["logisticsProgress"], "lp_driver_assigned");
  EXPECT_EQ(order_json["assignedDriver"]["onlinePlatformLabel"], "货拉拉");
  EXPECT_EQ(Post(lina_token_, path, AssignBody(lina_)), "409:这张订单已经配过司机");
}

TEST_F(DriversTest, TwoAssignmentsOfOneOrderAtOnceLeaveOneDriver) {
  const int64_t order = InquiryOrder(lina_);
  const std::string path = "/orders/" + std::to_string(order) + "/assign-driver";
  Json first = AssignBody(lina_), second = AssignBody(lina_);
  second["phone"] = "13900139000";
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
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM drivers"), 1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM uploads WHERE used_at IS NOT NULL"), 2);
}

}  // namespace
}  // namespace backend::testing
