// Orders the employees type in themselves, through the client's own gateway
// on the injected clock: what a created order holds and how it lists, every
// refusal, a repeated entry, entries arriving together, hostile text, the
// shipper's history as each reader sees it, who may open such an order; the
// city distances; and the demo rows of the order's reference card.
#include <algorithm>
#include <barrier>
#include <set>
#include <thread>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"
#include "backend/orders/orders_self.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// The masked form 138****8000 expected further down is derived from this number, so the two have
// to change together.
constexpr const char* kPhone = "13800138000";

// Appends whole pieces, so a multi-byte character is never cut: 64 times one emoji is 64
// characters but 256 bytes. A count of zero or less gives an empty string.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The "分行" template as the dialog sends it, with `changes` put over it (a
// null member travels as null; `drop` removes members).
Json Entry(const Json& changes = Json::object(), std::initializer_list<const char*> drop = {}) {
  // The loading day is one day after the fixture's clock, which the order number prefix ZL260501
  // puts at 2026-05-01. Phone, origin and dest matter most here: the tests for repeats, distance
  // and history build on them.
  Json body = {{"contactName", "张三"}, {"contactPhone", kPhone},      {"origin", "上海"},
               {"dest", "广州"},        {"cargoName", "钢材"},         {"vehicleType", "高栏"},
               {"vehicleLength", "13"}, {"loadingTime", "2026-05-02"}, {"remark", "要雨布"},
               {"weightTons", 20},      {"freightAmount", 8000}};
  // Changes go in before the drops, so a member named in both ends up absent. A null in `changes`
  // keeps the key with a null value, which the service treats differently from a missing key for
  // weight and freight.
  for (const auto& [key, value] : changes.items()) body[key] = value;
  for (const char* key : drop) body.erase(key);
  return body;
}

class SelfOrdersTest : public TeamFixture {
 protected:
  Json Create(const std::string& token, const Json& body) {
    return PostOk(token, "/orders/self", body)["order"];
  }
  // Returns the outcome as text, "status:message" for a refusal and kOk for an accepted entry, so
  // one comparison covers both. An accepted call does create an order.
  std::string Refusal(const std::string& token, const Json& body) {
    return Post(token, "/orders/self", body);
  }
  Json Detail(const std::string& token, int64_t id) {
    return Get(token, "/orders/" + std::to_string(id))["order"];
  }
  // A deal of `employee` with the shipper's number, completed `days_ago`.
  void AddDeal(int64_t employee, const std::string& phone, std::optional<double> shipper_price,
               std::optional<double> driver_price, const std::string& order_no, int days_ago,
               std::string_view status = order_status::kCompleted) {
    // The row goes straight into the database because a self-entered order starts out as followed
    // and dated now, whereas a past deal needs its own status, prices and dates.
    Order o;
    o.employee_id = employee;
    o.status = status;
    o.logistics = stage::kDelivered;
    o.order_no = order_no;
    o.shipper_name = "临沂顺达商贸有限公司";
    o.contact_phone = phone;
    // Days are counted back from the injected clock in steps of 86400 seconds: from 2026-05-01, 30
    // days ago is 2026-04-01. Creation is put one hour before completion.
    o.created_at = Now() - days_ago * 86400 - 3600;
    o.status_updated_at = Now() - days_ago * 86400;
    o.shipper_price = shipper_price;
    o.driver_price = driver_price;
    auto conn = service_->Db().Acquire();
    InsertOrder(*conn, o);
  }
};

TEST_F(SelfOrdersTest, CreatesAFollowedOrderShapedLikeItsDetail) {
  const Json order = Create(lina_token_, Entry());
  const int64_t id = order["id"];
  EXPECT_EQ(order["status"], "order_following");
  EXPECT_EQ(order["statusLabel"], "跟单中");
  EXPECT_EQ(order["logisticsProgress"], "lp_inquiry");
  EXPECT_EQ(order["selfEntered"], true);
  EXPECT_EQ(order["contactPhone"], kPhone);
  EXPECT_EQ(order["phoneVisible"], true);
  EXPECT_EQ(order["shipperName"], "张三");  // nobody knows this number yet
  EXPECT_EQ(order["isReturning"], false);
  EXPECT_EQ(order["shipperHistory"], nullptr);
  EXPECT_EQ(order["loadingTime"], "2026-05-02");
  EXPECT_EQ(order["weightTons"], 20);
  EXPECT_EQ(order["freightAmount"], 8000);
  // The distance is not part of the entry; it is worked out from the two places, here 上海 and 广州.
  EXPECT_EQ(order["distanceKm"], 1430);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // number is left open.
  EXPECT_EQ(order["orderNo"].get<std::string>().rfind("ZL260501", 0), 0u) << order["orderNo"];
  EXPECT_EQ(order["deadlineLabel"], "配车时限");
  // The whole JSON is compared, so a field added to the create answer but not to the detail, or
  // the other way round, fails here.
  EXPECT_EQ(Detail(lina_token_, id), order);

  // Without weight, freight or a known city pair.
  const Json bare =
      Create(lina_token_,
             Entry({{"origin", "拉萨"}}, {"weightTons", "freightAmount", "cargoName", "remark"}));
  // Missing numbers come back as null, while a missing text such as cargoName comes back as an
  // empty string. The distance is null because 拉萨 to 广州 has no known figure.
  EXPECT_EQ(bare["distanceKm"], nullptr);
  EXPECT_EQ(bare["weightTons"], nullptr);
  EXPECT_EQ(bare["freightAmount"], nullptr);
  EXPECT_EQ(bare["cargoName"], "");

  // Collects ids into a set, so these checks say which orders a filter lets through and nothing
  // about their order.
  auto listed = [&](gateway::Query query) {
    std::set<int64_t> ids;
    const Json items = Get(lina_token_, "/orders", std::move(query))["items"];
    for (const auto& o : items) ids.insert(o["id"].get<int64_t>());
    return ids;
  };
  const std::set<int64_t> both = {id, bare["id"].get<int64_t>()};
  EXPECT_EQ(listed({{"tab", "following"}, {"entry", "self"}}), both);
  // The free-text search does not look at the origin: the first order leaves from 上海, yet nothing
  // is found. The destination filter below matches both orders.
  EXPECT_EQ(listed({{"tab", "following"}, {"q", "上海"}}), std::set<int64_t>{});
  EXPECT_EQ(listed({{"tab", "following"}, {"dest", "广州"}}), both);
  // A self-entered order skips the accept step and is followed from the start.
  EXPECT_EQ(listed({{"tab", "pending_accept"}}), std::set<int64_t>{});
}

TEST_F(SelfOrdersTest, RefusesWhatTheDialogWouldNotSend) {
  const std::string kIncomplete = "400:" + std::string(self_order_msg::kIncomplete);
  const std::string kBadPhone = "400:" + std::string(self_order_msg::kBadPhone);
  const std::string kBadWeight = "400:" + std::string(self_order_msg::kBadWeight);
  const std::string kBadFreight = "400:" + std::string(self_order_msg::kBadFreight);
  struct Row {
    const char* name;
    Json body;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"the template", Entry(), kOk},
      {"blank name", Entry({{"contactName", " \u3000 "}}), kIncomplete},
      {"blank origin", Entry({{"origin", ""}}), kIncomplete},
      {"no destination", Entry({}, {"dest"}), kIncomplete},
      {"null destination", Entry({{"dest", nullptr}}), kIncomplete},
      {"no phone", Entry({}, {"contactPhone"}), kBadPhone},
      {"six digits", Entry({{"contactPhone", "123456"}}), kBadPhone},
      {"seven digits", Entry({{"contactPhone", "1234567"}}), kOk},
      {"sixteen digits", Entry({{"contactPhone", "1234567890123456"}}), kOk},
      {"seventeen digits", Entry({{"contactPhone", "12345678901234567"}}), kBadPhone},
      {"hyphens", Entry({{"contactPhone", "138-0013-8000"}}), kBadPhone},
      {"two numbers glued", Entry({{"contactPhone", "1380013800013900139000"}}), kBadPhone},
      {"weight 0", Entry({{"weightTons", 0}}), kBadWeight},
      {"weight below 0", Entry({{"weightTons", -1}}), kBadWeight},
      {"weight 200", Entry({{"weightTons", 200}}), kOk},
      {"weight over 200", Entry({{"weightTons", 200.5}}), kBadWeight},
      {"weight as text", Entry({{"weightTons", "20"}}), "400:请求参数不正确：weightTons"},
      // A typed weight or freight the client could not read travels as null.
      {"weight null", Entry({{"weightTons", nullptr}}), kBadWeight},
      {"freight null", Entry({{"freightAmount", nullptr}}), kBadFreight},
      {"freight 0", Entry({{"freightAmount", 0}}), kOk},
      {"freight a million", Entry({{"freightAmount", 1000000}}), kOk},
      {"freight over a million", Entry({{"freightAmount", 1000000.5}}), kBadFreight},
      {"freight below 0", Entry({{"freightAmount", -0.5}}), kBadFreight},
      {"freight as flag", Entry({{"freightAmount", true}}), "400:请求参数不正确：freightAmount"},
      {"name as number", Entry({{"contactName", 3}}), "400:请求参数不正确：contactName"},
      {"remark as list", Entry({{"remark", Json::array()}}), "400:请求参数不正确：remark"},
      {"name of 64 emoji", Entry({{"contactName", Repeat("😀", 64)}}), kOk},
      {"name of 65", Entry({{"contactName", Repeat("张", 65)}}), "400:联系人不能超过64字"},
      {"origin of 65", Entry({{"origin", Repeat("上", 65)}}), "400:出发地不能超过64字"},
      {"loading time of 65", Entry({{"loadingTime", Repeat("明", 65)}}),
       "400:装货时间不能超过64字"},
      {"remark of 500", Entry({{"remark", Repeat("要", 500)}}), kOk},
      {"remark of 501", Entry({{"remark", Repeat("要", 501)}}), "400:备注不能超过500字"},
  };
  int created = 0;
  for (const auto& row : rows) {
    // Several accepted rows, such as "freight 0" and "freight a million", share employee, phone
    // and both places. Without the step the later one would fall inside the repeat window and be
    // refused with 409.
    offset_ += kSelfOrderRepeatSeconds;  // never a repeat of the row before
    EXPECT_EQ(Refusal(lina_token_, row.body), row.expected) << row.name;
    // Adds 1 for a row expected to pass and 0 otherwise, eight in all for the table as it stands.
    created += row.expected == kOk;
  }
  EXPECT_EQ(Refusal("", Entry()), "401:登录已失效，请重新登录");
  // Shows that the refused entries, the one without a login included, left no row behind. It
  // relies on the fixture starting with no orders.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders"), created);
}

TEST_F(SelfOrdersTest, TheSameEntryWithinAMinuteIsARepeat) {
  const std::string kRepeat = "409:" + std::string(self_order_msg::kRepeated);
  ASSERT_EQ(Refusal(lina_token_, Entry()), kOk);
  // This sets the offset from the start instead of adding to it, so the clock is 59 seconds after
  // the first entry.
  offset_ = 59;
  EXPECT_EQ(Refusal(lina_token_, Entry()), kRepeat);
  // Places are compared without surrounding blanks, and the cargo name plays no part in deciding
  // what is a repeat. The next lines show that destination, phone and employee do.
  EXPECT_EQ(Refusal(lina_token_, Entry({{"origin", " 上海 "}, {"cargoName", "纸箱"}})), kRepeat);
  EXPECT_EQ(Refusal(lina_token_, Entry({{"dest", "深圳"}})), kOk);
  EXPECT_EQ(Refusal(lina_token_, Entry({{"contactPhone", "13900139000"}})), kOk);
  EXPECT_EQ(Refusal(zhang_token_, Entry()), kOk);  // a colleague's entry is his own
  // The window is open at its end: 59 seconds is a repeat, 60 is not. The attempts refused at 59
  // do not prolong it, or this entry would be refused too.
  offset_ = 60;
  EXPECT_EQ(Refusal(lina_token_, Entry()), kOk);
}

TEST_F(SelfOrdersTest, EntriesArrivingTogetherAllLandOnce) {
  // Rounds of eight different entries from two employees at once (the
  // test service answers eight at a time), then four presses of one entry.
  constexpr size_t kAtOnce = 8;
  constexpr size_t kRounds = 3;
  for (size_t round = 0; round < kRounds; ++round) {
    std::vector<std::string> outcomes(kAtOnce);
    // Holds the threads until all eight have arrived, so that the requests really overlap. It must
    // outlive the threads, which are joined before the round ends.
    std::barrier start(static_cast<std::ptrdiff_t>(kAtOnce));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kAtOnce; ++i) {
      // The index is captured by value because the loop variable moves on while the thread runs.
      // Each thread writes only its own slot of `outcomes`, so no lock is needed, and the slots
      // are read after the joins.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Gives 13900001000 to 13900001023 over the three rounds, a different number for each
        // entry, so none can count as a repeat.
        const std::string phone = "1390000" + std::to_string(1000 + round * kAtOnce + i);
        outcomes[i] = Refusal(i % 2 ? zhang_token_ : lina_token_, Entry({{"contactPhone", phone}}));
      });
    }
    for (auto& t : threads) t.join();
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome, kOk) << round;
  }
  // Counting distinct numbers catches two simultaneous entries drawing the same one: 3 rounds of 8
  // must give 24.
  EXPECT_EQ(SqlInt("SELECT COUNT(DISTINCT order_no) FROM orders WHERE order_no LIKE 'ZL%'"),
            static_cast<int64_t>(kAtOnce * kRounds));

  std::vector<std::string> presses(4);
  {
    std::barrier start(static_cast<std::ptrdiff_t>(presses.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < presses.size(); ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // The third employee has entered nothing so far, so the only thing these four can collide
        // with is each other.
        presses[i] = Refusal(chen_token_, Entry());
      });
    }
    for (auto& t : threads) t.join();
  }
  // Which press wins depends on timing, so the outcomes are sorted before comparing. The expected
  // list relies on kOk sorting ahead of "409:".
  std::sort(presses.begin(), presses.end());
  const std::string repeat = "409:" + std::string(self_order_msg::kRepeated);
  EXPECT_EQ(presses, (std::vector<std::string>{kOk, repeat, repeat, repeat}));
  // The 24 orders of the rounds plus the single winning press make 25.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders"), static_cast<int64_t>(kAtOnce * kRounds) + 1);
}

TEST_F(SelfOrdersTest, HostileTextComesBackAsSent) {
  // The texts must stay within the length limits, or the entry would be refused before anything is
  // compared. The remark's piece is 29 characters, so 16 of them make 464 of the 500 allowed.
  const Json body = Entry({{"contactName", "<b>张</b>\"'&amp;"},
                           {"origin", "<img src=x onerror=alert(1)>"},
                           {"dest", "广州</td><td>"},
                           {"vehicleType", "<script>alert('车型')</script>"},
                           {"remark", Repeat("<script>alert(\"备注\")</script>😀", 16)}});
  const Json order = Create(lina_token_, body);
  for (const char* key : {"contactName", "origin", "dest", "vehicleType", "remark"}) {
    // Exact equality means the service neither escapes, decodes nor strips: the literal &amp; in
    // the name must not turn into a plain ampersand, nor gain another one.
    EXPECT_EQ(order[key], body[key]) << key;
  }
  EXPECT_EQ(Detail(lina_token_, order["id"])["remark"], body["remark"]);
}

TEST_F(SelfOrdersTest, ShipperHistoryAsEachReaderSeesIt) {
  // What is earned is the shipper price minus the driver price: 3000 - 2700 = 300, then 5000 -
  // 4200 = 800 and 2500 - 2000 = 500.
  AddDeal(lina_, kPhone, 3000, 2700, "LC2604010001", 30);
  AddDeal(zhang_, kPhone, 5000, 4200, "LC2604050002", 20);
  AddDeal(lina_, kPhone, 2500, 2000, "", 10);
  // Not deals of this shipper with both prices known.
  AddDeal(lina_, kPhone, 3000, std::nullopt, "LC2604200004", 5);
  // If counted, this cancelled deal would add a sample of 1000 and the next one, under another
  // number, a sample of 2000.
  AddDeal(lina_, kPhone, 3000, 2000, "LC2604210005", 4, order_status::kCancelled);
  AddDeal(lina_, "13900139000", 3000, 1000, "LC2604220006", 3);

  const Json mine = Create(lina_token_, Entry());
  EXPECT_EQ(mine["isReturning"], true);
  // The name comes from the earlier deals under this phone number, not from the typed contact 张三.
  EXPECT_EQ(mine["shipperName"], "临沂顺达商贸有限公司");
  // Samples run from the oldest deal to the newest, while ownDeals starts with the newest. The
  // average is 1600 / 3, rounded to 533.33. A deal without an order number is kept, with an empty
  // string.
  const Json expected = {{"samples", {300, 800, 500}},
                         {"dealCount", 3},
                         {"earnedMin", 300},
                         {"earnedMax", 800},
                         {"earnedAvg", 533.33},
                         {"ownDeals",
                          {{{"orderNo", ""}, {"earned", 500}, {"at", "2026-04-21"}},
                           {{"orderNo", "LC2604010001"}, {"earned", 300}, {"at", "2026-04-01"}}}}};
  EXPECT_EQ(mine["shipperHistory"], expected);

  // The manager reads the same history without her deals, and her
  // shipper's number masked like any other.
  const Json managers = Detail(wang_token_, mine["id"]);
  Json without_own = expected;
  // The list has to be present and empty rather than missing, since the comparison below covers
  // the whole object.
  without_own["ownDeals"] = Json::array();
  EXPECT_EQ(managers["shipperHistory"], without_own);
  EXPECT_EQ(managers["contactPhone"], "138****8000");
  EXPECT_EQ(managers["phoneVisible"], false);

  // A colleague's own entry for the same shipper shows his deal only.
  const Json his = Create(zhang_token_, Entry());
  EXPECT_EQ(his["shipperHistory"]["ownDeals"],
            Json::array({{{"orderNo", "LC2604050002"}, {"earned", 800}, {"at", "2026-04-11"}}}));
  // The figures cover the deals of both employees, whoever reads them; only ownDeals depends on
  // the reader. The order Lina has just entered adds no sample.
  EXPECT_EQ(his["shipperHistory"]["samples"], expected["samples"]);
}

TEST_F(SelfOrdersTest, OnlyTheOwnerAndTheOwnersManagerOpenIt) {
  const int64_t id = Create(lina_token_, Entry())["id"];
  const std::string path = "/orders/" + std::to_string(id);
  struct Row {
    const char* who;
    const std::string* token;
    std::string expected;
  };
  // Outsiders get 404, not 403, so the answer does not reveal that an order with this id exists.
  const Row rows[] = {{"owner", &lina_token_, kOk},
                      {"her manager", &wang_token_, kOk},
                      {"a colleague", &zhang_token_, "404:订单不存在"},
                      {"a manager of another team", &liu_token_, "404:订单不存在"},
                      {"someone without a manager", &chen_token_, "404:订单不存在"}};
  for (const auto& row : rows) {
    EXPECT_EQ(ErrorOf(Api("GET", path, *row.token)), row.expected) << row.who;
  }
  // Reading and acting are separate rights: the manager opened this order just above, yet may not
  // write a follow-up on it. As she can see it, the answer is 403 and not 404.
  EXPECT_EQ(Post(wang_token_, path + "/follow-up", {{"content", "我来跟"}}),
            "403:只能操作自己名下的订单");
}

TEST(CityDistanceTest, CitiesNamedInThePlaces) {
  struct Row {
    const char* origin;
    const char* dest;
    std::optional<double> km;
  };
  // A city is found inside a longer place text, and the distance is the same in both directions.
  // An unknown city, an empty place or the same city twice gives no value, rather than 0.
  const Row rows[] = {
      {"上海", "广州", 1430},         {"广州", "上海", 1430},
      {"山东临沂", "浙江义乌", 750},  {"临沂兰陵", "广州市白云区", 1520},  // the city written last
      {"上海市嘉定区", "杭州", 180},  {"拉萨", "广州", std::nullopt},
      {"上海", "上海", std::nullopt}, {"", "广州", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CityDistanceKm(row.origin, row.dest), row.km) << row.origin << " " << row.dest;
  }
}

// ---- Demo rows of the reference card ----

class DemoPricingTest : public ClientFixture {
 protected:
  // The base set-up has to come first, as seeding uses its service and options. A failed ASSERT
  // here keeps the test body from running. SeedDemo returns true for the first seeding only; a
  // later call gives false.
  void SetUp() override {
    ClientFixture::SetUp();
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  std::string SignIn(size_t account) {
    const auto& a = DemoAccounts()[account];
    return Login(a.username, a.password);
  }
  // The account's followed order with this contact, as its detail reads.
  Json ByContact(const std::string& token, const std::string& contact) {
    // Looks only among followed orders and takes the first match, so a contact name must be unique
    // within an account's demo rows. A missing contact is recorded as a failure and yields an
    // empty object.
    const Json items = Get(token, "/orders", {{"tab", "following"}})["items"];
    for (const auto& o : items) {
      if (o["contactName"] == contact) return Get(token, "/orders/" + o["id"].dump())["order"];
    }
    ADD_FAILURE() << contact;
    return Json::object();
  }
};

TEST_F(DemoPricingTest, EveryAccountReachesTheCardsBranches) {
  for (size_t account = 0; account < DemoAccounts().size(); ++account) {
    const std::string token = SignIn(account);
    const std::string who = DemoAccounts()[account].username;
    // As these are sets, the count of 1 checked below means that a value occurs at least once, not
    // exactly once.
    std::set<std::string> types, lengths;
    const Json items = Get(token, "/orders", {{"tab", "following"}})["items"];
    for (const auto& o : items) {
      types.insert(o["vehicleType"].get<std::string>());
      lengths.insert(o["vehicleLength"].get<std::string>());
    }
    for (const char* type : {"冷藏厢", "飞翼", "爬梯车", "自卸车", "罐车", "依维柯", "小厢货",
                             "厢式尾板", "仓栅车", "集装箱", "平板", "高低板", ""}) {
      EXPECT_EQ(types.count(type), 1u) << who << " " << type;
    }
    // "9.6米" and "9米6" are separate texts and both must occur, as must an order with no length at
    // all.
    for (const char* length : {"4.2米", "5.2米", "6.8米", "7.7米", "8.7米", "9.6米", "13米",
                               "17.5米", "11米", "9米6", ""}) {
      EXPECT_EQ(lengths.count(length), 1u) << who << " " << length;
    }

    const Json above = ByContact(token, "孙立军");
    EXPECT_EQ(above["distanceKm"], 300) << who;
    EXPECT_EQ(above["freightAmount"], 1500) << who;

    const Json masked = ByContact(token, "李卫东")["assignedDriver"];
    EXPECT_NE(masked["phone"].get<std::string>().find('*'), std::string::npos) << who;
    EXPECT_NE(masked["plate"].get<std::string>().find('*'), std::string::npos) << who;
    EXPECT_EQ(masked["shipperPrice"], 1200) << who;

    // Eight samples against three own deals means that the history mixes in deals of other
    // employees.
    const Json many = ByContact(token, "王红霞")["shipperHistory"];
    EXPECT_EQ(many["samples"].size(), 8u) << who;
    EXPECT_EQ(many["ownDeals"].size(), 3u) << who;
    const Json equal = ByContact(token, "朱建军")["shipperHistory"];
    EXPECT_EQ(equal["earnedMin"], equal["earnedMax"]) << who;
    EXPECT_EQ(ByContact(token, "张国庆")["shipperHistory"]["dealCount"], 1) << who;
    // A shipper can be known and still have no history to show, so isReturning must not be derived
    // from shipperHistory being present.
    const Json returning = ByContact(token, "钟晓");
    EXPECT_EQ(returning["isReturning"], true) << who;
    EXPECT_EQ(returning["shipperHistory"], nullptr) << who;

    // This row holds text where numbers are usual, and the detail must hand both values through
    // unchanged instead of failing or dropping them.
    const Json imported = ByContact(token, "田野");
    EXPECT_EQ(imported["distanceKm"], "约300公里") << who;
    EXPECT_EQ(imported["shipperHistory"]["samples"][0], "abc") << who;
    // The length is counted in characters, not bytes, and is far above the 64 allowed for a typed
    // place. Demo rows do not pass through the entry checks.
    EXPECT_EQ(CharCount(ByContact(token, "林涛")["destAddress"].get<std::string>()), 2000u) << who;
    EXPECT_NE(ByContact(token, "吴刚")["vehicleType"].get<std::string>().find("<script>"),
              std::string::npos)
        << who;
  }
}

TEST_F(DemoPricingTest, LaterStartsAndResetsKeepOneSetOfRows) {
  const std::string rows = "SELECT COUNT(*) FROM orders WHERE seeded_for IS NOT NULL";
  const int64_t seeded = SqlInt(rows);
  // Picks the demo rows made for one account but owned by another employee, that is, the
  // colleagues' deals, and takes the latest date among them.
  const int64_t deal_at = SqlInt(
      "SELECT MAX(status_updated_at) FROM orders WHERE seeded_for IS "
      "NOT NULL AND employee_id <> seeded_for");
  offset_ = 3 * 86400;
  // A second start reports that nothing was seeded and the row count stays the same, but the dates
  // move with the clock: three days later, the latest colleague deal is three days later too.
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  EXPECT_EQ(SqlInt(rows), seeded);
  EXPECT_EQ(SqlInt("SELECT MAX(status_updated_at) FROM orders WHERE seeded_for IS NOT NULL AND "
                   "employee_id <> seeded_for"),
            deal_at + 3 * 86400);
  // A reset for one account must put back as many rows as it removes, so the total over all
  // accounts is unchanged.
  ASSERT_TRUE(ResetDemoOrders(service_->Db(), "lina", Now()));
  EXPECT_EQ(SqlInt(rows), seeded);
  // The shared history is read again after the reset, because an equal row count alone would not
  // show that the deals still belong to this shipper.
  const Json many = ByContact(SignIn(1), "王红霞")["shipperHistory"];
  EXPECT_EQ(many["samples"].size(), 8u);
}

}  // namespace
}  // namespace backend::testing
