// Shipper lookups, the watchlist and manual deals through the client's own
// gateway on the fixed clock: the lookup's states (deciding itself in the
// demo, decided by the administrator otherwise), the manual deal's refusals
// and its review by the submitter's manager only, and a watchlist of the
// caller's own rows.
#include "backend/lookup/lookup.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// Shared by the seeded orders and by DealBody, so a lookup or a manual deal sent with this number
// meets the shipper that AddOrder stored.
constexpr const char* kKnownPhone = "13900001111";

// Sets up rows for the tests in two ways: AddOrder and AddUpload write straight to the database,
// while DealBody only builds a request body, which the test then posts through the gateway. That
// split lets a test place an order in a state it could not reach with one request.
class LookupTest : public TeamFixture {
 protected:
  // A completed deal for the shipper of kKnownPhone, and any further orders
  // the test wants.
  int64_t AddOrder(int64_t employee, std::string_view status, const std::string& phone,
                   bool watched = false) {
    // The names, route and driver are fixed because later checks compare them literally, such as
    // the masked driver phone 138****8000. Just the owner, status, phone and watch flag vary.
    Order o;
    o.employee_id = employee;
    o.status = status;
    o.logistics = std::string(stage::kDelivered);
    o.order_no = "LC" + std::to_string(++seq_);
    o.shipper_name = "寿光鑫盛蔬菜专业合作社";
    o.contact_name = "刘建华";
    o.contact_phone = phone;
    o.origin = "寿光";
    o.dest = "北京";
    o.cargo_name = "黄瓜";
    o.driver_name = "张师傅";
    o.driver_phone = "13800138000";
    o.driver_plate = "鲁G·12345";
    o.watched = watched;
    // Both times lie an hour before the fixed clock, so the order is already in the past when a
    // test first reads it.
    o.created_at = o.status_updated_at = Now() - 3600;
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  }
  // Inserts an upload row marked as stored but leaves used_at unset, which is the state of a
  // screenshot ready to be attached to a deal. No image is written anywhere. The owner and purpose
  // are parameters because the refusal test needs a receipt of a colleague and one of another
  // purpose.
  std::string AddUpload(int64_t employee, const std::string& purpose = "receipt") {
    // The counter makes each key distinct, for example receipt/20260501/k1.jpg for the first row a
    // test adds. Without it a second upload in the same test would repeat the key of the first.
    std::string key = purpose + "/20260501/k" + std::to_string(++seq_) + ".jpg";
    Sql("INSERT INTO uploads (key, employee_id, purpose, content_type, size, created_at, "
        "expires_at, stored_at) VALUES ('" +
        key + "', " + std::to_string(employee) + ", '" + purpose + "', 'image/jpeg', 10, " +
        std::to_string(Now()) + ", " + std::to_string(Now() + 300) + ", " + std::to_string(Now()) +
        ")");
    return key;
  }
  // A body that passes every check, with a profit of 5000 - 4600 = 400. Each call also inserts a
  // fresh upload for the given employee, so two bodies never share a screenshot; to test a
  // repeated one, send the same Json twice. The blanks around the driver's name are deliberate: a
  // later query finds the name stored without them.
  Json DealBody(int64_t employee) {
    return Json{{"shipperPhone", kKnownPhone},
                {"driverName", " 张师傅 "},
                {"driverPhone", "13800138000"},
                {"plate", "鲁G·12345"},
                {"shipperPrice", 5000},
                {"driverPrice", 4600},
                {"tradeChannel", "offline"},
                {"dealSource", "live"},
                {"receiptUrl", AddUpload(employee)}};
  }
  // Numbers both orders and uploads, so a test that adds one of each gets LC1 and k2. Checks
  // should not count on the numbers of one kind being consecutive.
  int seq_ = 0;
};

class DemoLookupTest : public LookupTest {
 protected:
  // The flag is set before the base SetUp runs, because the service is built there from options_;
  // setting it afterwards would come too late.
  void SetUp() override {
    options_.demo = true;
    LookupTest::SetUp();
  }
};

// Follows one lookup through its whole life by moving the clock: refused input, pending, approved,
// saved, and a second save refused. The steps build on each other, so they cannot be reordered.
TEST_F(DemoLookupTest, LookupGoesFromNoneToPendingToDecidedAndSavesOnce) {
  // The deal belongs to zhang_ while lina_ asks, which shows that a lookup finds shippers from a
  // colleague's orders too.
  AddOrder(zhang_, order_status::kCompleted, kKnownPhone);
  EXPECT_EQ(Get(lina_token_, "/shipper-lookups/current")["status"], "none");
  // The edges of the 7 to 16 digit rule: 6 digits, 17 digits, a number with hyphens, and nothing.
  // None of them may start a lookup, or the valid request below would meet one already pending.
  for (const char* bad : {"139000", "13900001111222333", "139-0000-1111", ""}) {
    EXPECT_EQ(Post(lina_token_, "/shipper-lookups", {{"phone", bad}}),
              "400:货主手机号请输入 7 到 16 位数字")
        << bad;
  }
  ASSERT_EQ(Post(lina_token_, "/shipper-lookups", {{"phone", kKnownPhone}}), kOk);
  // One pending lookup blocks the next, even for a different number. Just the status code and its
  // colon are compared, leaving the wording free.
  EXPECT_EQ(Post(lina_token_, "/shipper-lookups", {{"phone", "13700001111"}}).substr(0, 4), "409:");
  Json pending = Get(lina_token_, "/shipper-lookups/current");
  EXPECT_EQ(pending["status"], "pending");
  EXPECT_TRUE(pending["shipper"].is_null());
  const int64_t id = pending["id"];

  // Stops one second short of the delay, where the lookup must still be pending and cannot be
  // saved. The later step of two seconds lands one second past it, so the two checks enclose the
  // moment of decision.
  offset_ += kDemoLookupDelay - 1;
  EXPECT_EQ(Get(lina_token_, "/shipper-lookups/current")["status"], "pending");
  EXPECT_EQ(Post(lina_token_, "/shipper-lookups/save", {{"id", id}}).substr(0, 4), "409:");
  offset_ += 2;
  // Nothing but the clock has changed since the last read, so the decision appears without any
  // administrator's call.
  Json approved = Get(lina_token_, "/shipper-lookups/current");
  EXPECT_EQ(approved["status"], "approved");
  EXPECT_EQ(approved["id"], id);
  EXPECT_EQ(approved["shipper"]["name"], "寿光鑫盛蔬菜专业合作社");
  ASSERT_EQ(approved["shipper"]["deals"].size(), 1u);
  // The whole object is compared, so an extra member would fail the test as well as a missing one.
  // The driver's phone is shown masked, the plate in full.
  EXPECT_EQ(approved["shipper"]["deals"][0], (Json{{"origin", "寿光"},
                                                   {"dest", "北京"},
                                                   {"goods", "黄瓜"},
                                                   {"driverName", "张师傅"},
                                                   {"driverPhone", "138****8000"},
                                                   {"plate", "鲁G·12345"}}));

  // A lookup is known to the employee who made it alone. For zhang_ the id does not exist,
  // although the deal behind the answer is his own.
  EXPECT_EQ(Post(zhang_token_, "/shipper-lookups/save", {{"id", id}}), "404:查询记录不存在");
  EXPECT_EQ(PostOk(lina_token_, "/shipper-lookups/save", {{"id", id}})["message"], "已存入通讯录");
  // The refusal comes from the contact just created, and its message names that contact.
  EXPECT_EQ(Post(lina_token_, "/shipper-lookups/save", {{"id", id}}),
            "409:通讯录里已有这个号码（寿光鑫盛蔬菜专业合作社）");
  // Counts the rows instead of trusting the replies: two saves must leave one contact, filed as an
  // owner and carrying the intake label for lookups.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE employee_id = " + std::to_string(lina_) +
                   " AND phone = '" + kKnownPhone + "' AND kind = 'owner' AND intake_label = '" +
                   std::string(kLookupIntake) + "'"),
            1);
  EXPECT_EQ(Get(lina_token_, "/shipper-lookups/current")["message"], "已存入通讯录");
}

// The demo's verdict depends on the number. An ordinary number is approved whether or not a
// shipper is known for it, while the numbers starting with 170 and 165 are rejected as virtual.
TEST_F(DemoLookupTest, DemoDecidesByTheNumber) {
  AddOrder(zhang_, order_status::kCompleted, kKnownPhone);
  struct Row {
    const char* name;
    const char* phone;
    const char* status;
    // Whether the answer carries a shipper. It is separate from the status because an unknown
    // number is approved with none.
    bool shipper;
  } rows[] = {
      {"known shipper", kKnownPhone, "approved", true},
      {"unknown number", "13655556666", "approved", false},
      {"virtual number", "17012345678", "rejected", false},
      {"virtual 165", "16512345678", "rejected", false},
  };
  for (const auto& row : rows) {
    // A new lookup is accepted on each round because the previous one was decided when the clock
    // passed its delay.
    ASSERT_EQ(Post(lina_token_, "/shipper-lookups", {{"phone", row.phone}}), kOk) << row.name;
    offset_ += kDemoLookupDelay + 1;
    Json current = Get(lina_token_, "/shipper-lookups/current");
    EXPECT_EQ(current["status"], row.status) << row.name;
    EXPECT_EQ(current["shipper"].is_object(), row.shipper) << row.name;
    if (std::string(row.status) == "rejected") {
      EXPECT_EQ(current["message"], lookup_msg::kVirtualNumber) << row.name;
    }
    // Covers both ways of having nothing to save, a rejection and an approval without a shipper;
    // both get the same 409.
    if (!row.shipper) {
      EXPECT_EQ(Post(lina_token_, "/shipper-lookups/save", {{"id", current["id"]}}),
                "409:这条查询没有可存的货主")
          << row.name;
    }
  }
}

// The fixture leaves the demo flag unset here, so an hour of waiting changes nothing and the
// answer has to come from DecideLookup.
TEST_F(LookupTest, OutsideTheDemoOnlyTheAdministratorDecides) {
  ASSERT_EQ(Post(lina_token_, "/shipper-lookups", {{"phone", "13655556666"}}), kOk);
  offset_ += 3600;
  Json current = Get(lina_token_, "/shipper-lookups/current");
  EXPECT_EQ(current["status"], "pending");
  const int64_t id = current["id"];
  {
    // The inner block releases the connection before the gateway requests that follow.
    auto conn = service_->Db().Acquire();
    // An empty string means the decision was taken; otherwise the function returns the refusal.
    // The blanks around the reason are trimmed, as the message read back below shows.
    EXPECT_EQ(DecideLookup(*conn, id, false, " 号码不全 ", Now()), "");
    EXPECT_NE(DecideLookup(*conn, id, true, "", Now()), "");  // decided already
    // An id that no lookup has is refused too, rather than passing as a decision without effect.
    EXPECT_NE(DecideLookup(*conn, 424242, true, "", Now()), "");
  }
  current = Get(lina_token_, "/shipper-lookups/current");
  EXPECT_EQ(current["status"], "rejected");
  EXPECT_EQ(current["message"], "号码不全");
  // A decided lookup no longer blocks the next one.
  EXPECT_EQ(Post(lina_token_, "/shipper-lookups", {{"phone", kKnownPhone}}), kOk);
}

// Sends one broken body after another, checks that none left a trace, and then sends a valid one
// twice. The accepted deal at the end is also the proof that the body the refusals start from was
// good.
TEST_F(LookupTest, ManualDealRefusals) {
  const std::string zhangs_receipt = AddUpload(zhang_);
  const std::string wrong_purpose = AddUpload(lina_, "deal_receipt");
  // Each row spoils one point of the valid body, so the expected message can be traced to that
  // change. The two profit rows mark the limit: a driver price of 5000 gives a profit of 0 and one
  // of 5200 gives -200, and both are refused.
  struct Row {
    const char* name;
    Json changes;  // members replaced in the valid body; null removes
    std::string expected;
  } rows[] = {
      {"shipper phone short", {{"shipperPhone", "139000"}}, "400:货主手机号请输入 7 到 16 位数字"},
      {"shipper phone long",
       {{"shipperPhone", "13900001111222333"}},
       "400:货主手机号请输入 7 到 16 位数字"},
      {"driver name blank", {{"driverName", " \u3000 "}}, "400:请填写司机姓名"},
      {"driver phone not digits",
       {{"driverPhone", "138-0013-8000"}},
       "400:司机电话请输入 7 到 16 位数字"},
      {"shipper price zero", {{"shipperPrice", 0}}, "400:货主价格要大于 0"},
      {"shipper price as text", {{"shipperPrice", "5000"}}, "400:货主价格要大于 0"},
      {"driver price missing", {{"driverPrice", nullptr}}, "400:司机价格要大于 0"},
      {"no profit", {{"driverPrice", 5000}}, "400:盈利须大于 0"},
      {"loss", {{"driverPrice", 5200}}, "400:盈利须大于 0"},
      {"unknown source", {{"dealSource", "c"}}, "400:请选择来源"},
      {"unknown channel", {{"tradeChannel", "wechat"}}, "400:交易渠道不正确"},
      {"unknown platform",
       {{"tradeChannel", "online_third"}, {"onlinePlatform", "douyin"}},
       "400:请选择平台"},
      {"other platform unnamed",
       {{"tradeChannel", "online_third"},
        {"onlinePlatform", "other"},
        {"onlinePlatformOther", " "}},
       "400:请填写其他平台名称"},
      {"no screenshot", {{"receiptUrl", ""}}, "400:请上传截图"},
      {"unknown screenshot", {{"receiptUrl", "receipt/none.jpg"}}, "400:截图无效，请重新上传"},
      {"another employee's screenshot",
       {{"receiptUrl", zhangs_receipt}},
       "400:截图无效，请重新上传"},
      {"screenshot of another purpose",
       {{"receiptUrl", wrong_purpose}},
       "400:截图无效，请重新上传"},
  };
  for (const auto& row : rows) {
    // Built anew for each row, with a screenshot of its own, so changes do not pile up from one
    // row to the next.
    Json body = DealBody(lina_);
    for (const auto& [k, v] : row.changes.items()) {
      if (v.is_null()) {
        // Since null stands for removal, a row in this table cannot send an explicit null to the
        // server.
        body.erase(k);
      } else {
        body[k] = v;
      }
    }
    EXPECT_EQ(Post(lina_token_, "/manual-deals", body), row.expected) << row.name;
  }
  // A refusal must not leave half a deal behind: no order is stored and no screenshot is marked as
  // used, so the employee can correct the form and send it again.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM uploads WHERE used_at IS NOT NULL"), 0);

  // The kept form sent again finds its screenshot used.
  Json body = DealBody(lina_);
  // The third-party channel with platform "other" is the combination that requires a platform
  // name. The same fields with a blank name are refused in the table above.
  body["tradeChannel"] = "online_third";
  body["onlinePlatform"] = "other";
  body["onlinePlatformOther"] = "抖音货运";
  EXPECT_EQ(PostOk(lina_token_, "/manual-deals", body)["message"], "已提交审核");
  EXPECT_EQ(Post(lina_token_, "/manual-deals", body), "409:这张截图已经提交过，请勿重复提交");
  // The driver's name is matched without the blanks DealBody put around it, and the platform's
  // name is looked for inside driver_documents, where the deal keeps it.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders WHERE manual_deal = 1 AND status = '" +
                   std::string(order_status::kDealPendingReview) +
                   "' AND driver_name = '张师傅' AND driver_documents LIKE '%抖音货运%'"),
            1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM order_reviews WHERE review_type = 'deal'"), 1);

  // The reported deal is no order of the employee's: no list shows it and no
  // order action reaches it (withdrawing it would make a following order of it).
  const int64_t deal_id = SqlInt("SELECT id FROM orders WHERE manual_deal = 1");
  for (const char* tab : {"pending_accept", "following", "locked", "pending_review", "done"}) {
    const Json list = Get(lina_token_, "/orders", {{"tab", tab}});
    for (const auto& o : list["items"]) EXPECT_NE(o["id"].get<int64_t>(), deal_id) << tab;
  }
  EXPECT_EQ(Post(lina_token_, "/orders/" + std::to_string(deal_id) + "/deal/cancel", Json::object())
                .substr(0, 4),
            "404:");
}

// 周敏 is 刘洋's; 王建国 manages 刘洋 but not 周敏.
TEST_F(LookupTest, ManualDealWaitsForTheSubmittersManagerOnly) {
  PostOk(zhou_token_, "/manual-deals", DealBody(zhou_));
  // The review just created has the highest id; the reply to the deal is not used to find it.
  const std::string review = std::to_string(SqlInt("SELECT MAX(id) FROM order_reviews"));
  struct Caller {
    const char* who;
    std::string* token;
    int listed;  // items in GET /reviews/pending; -1: refused
    std::string blank_reject;
    std::string approve;
  } callers[] = {
      {"subordinate", &zhou_token_, -1, "403:只有经理可以审批", "403:只有经理可以审批"},
      {"other manager", &wang_token_, 0, "403:这条审批不归你处理", "403:这条审批不归你处理"},
      {"right manager", &liu_token_, 1, "400:请填写驳回原因", kOk},
  };
  for (const auto& c : callers) {
    auto list = Api("GET", "/reviews/pending", *c.token);
    if (c.listed < 0) {
      EXPECT_EQ(ErrorOf(list), "403:只有经理可以审批") << c.who;
    } else {
      EXPECT_EQ(PayloadOf(list)["items"].size(), static_cast<size_t>(c.listed)) << c.who;
    }
    // For the right manager this is refused for its blank reason and has to leave the review open,
    // since the approval right after it is expected to succeed.
    EXPECT_EQ(Post(*c.token, "/reviews/" + review + "/reject", {{"type", "deal"}, {"reason", " "}}),
              c.blank_reject)
        << c.who;
    EXPECT_EQ(Post(*c.token, "/reviews/" + review + "/approve", {{"type", "deal"}}), c.approve)
        << c.who;
  }
  EXPECT_TRUE(Get(liu_token_, "/reviews/pending")["items"].empty());
  // The comparison inside the SELECT yields 1 or 0, which lets SqlInt check a text column.
  EXPECT_EQ(SqlInt("SELECT state = 'approved' FROM order_reviews WHERE id = " + review), 1);
  EXPECT_EQ(Post(liu_token_, "/reviews/" + review + "/approve", {{"type", "deal"}}),
            "409:这条审批已处理");
  // Counted like an order's deal: completed, and the driver ran for the
  // shipper with the service fee earned.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders WHERE status = 'order_completed' AND "
                   "manual_deal = 1"),
            1);
  // The fee is the margin between the two prices, 5000 - 4600 = 400.
  EXPECT_EQ(SqlInt("SELECT service_fee FROM driver_trips WHERE shipper_phone = '" +
                   std::string(kKnownPhone) + "'"),
            400);
}

TEST_F(LookupTest, ManualDealReadsAsADealReview) {
  // The form carries only the shipper's phone. This earlier order gives that phone a name, which
  // the review below is expected to show.
  AddOrder(zhang_, order_status::kCompleted, kKnownPhone);
  PostOk(lina_token_, "/manual-deals", DealBody(lina_));
  Json items = Get(wang_token_, "/reviews/pending")["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["reviewType"], "deal");
  EXPECT_EQ(items[0]["employeeName"], "李娜");
  EXPECT_EQ(items[0]["shipperName"], "寿光鑫盛蔬菜专业合作社");
  // The number begins with YJ and the clock's date, 2026-05-01 written as 260501. Just these eight
  // characters are fixed here; the rest of the number is left open.
  EXPECT_EQ(items[0]["orderNo"].get<std::string>().substr(0, 8), "YJ260501");
  EXPECT_EQ(items[0]["summary"],
            "录业绩 · 实时线索 · 货主价 5000 元 · 司机价 4600 元 · 盈利 400 元 · 司机 张师傅");
  const std::string review = "/reviews/" + std::to_string(items[0]["id"].get<int64_t>());
  // The type sent must match the review's own. A mismatch is refused without deciding anything, so
  // the proper rejection that follows still goes through.
  EXPECT_EQ(Post(wang_token_, review + "/reject", {{"type", "invalid_source"}, {"reason", "不对"}}),
            "400:审批类型不对，请刷新");
  EXPECT_EQ(Post(wang_token_, review + "/reject", {{"type", "deal"}, {"reason", "截图看不清"}}),
            kOk);
  // A rejected manual deal ends with the reason; it never joins the work.
  EXPECT_EQ(
      SqlInt("SELECT COUNT(*) FROM orders WHERE manual_deal = 1 AND status = '" +
             std::string(order_status::kCancelled) + "' AND deal_reject_reason = '截图看不清'"),
      1);
}

// chen_ has no manager, so no employee can see or decide the deal, and DecideDeal is called
// directly in the console's place.
TEST_F(LookupTest, WithoutAManagerTheConsoleDecides) {
  PostOk(chen_token_, "/manual-deals", DealBody(chen_));
  const int64_t review = SqlInt("SELECT MAX(id) FROM order_reviews");
  for (std::string* token : {&wang_token_, &liu_token_}) {
    EXPECT_TRUE(Get(*token, "/reviews/pending")["items"].empty());
    EXPECT_EQ(Post(*token, "/reviews/" + std::to_string(review) + "/approve", {{"type", "deal"}})
                  .substr(0, 4),
              "403:");
  }
  auto conn = service_->Db().Acquire();
  EXPECT_NE(DecideDeal(*conn, review, false, "  ", Now()), "");  // a rejection needs a reason
  EXPECT_NE(DecideDeal(*conn, 424242, true, "", Now()), "");
  // Succeeds only because the refused rejection above left the review undecided.
  EXPECT_EQ(DecideDeal(*conn, review, true, "", Now()), "");
  EXPECT_NE(DecideDeal(*conn, review, true, "", Now()), "");  // decided already
  // A decision from the console names no employee, hence the empty decided_by.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM order_reviews WHERE state = 'approved' AND "
                   "decided_by IS NULL"),
            1);
}

// Puts one row that belongs on the list next to others that each miss one condition: not watched,
// deleted, ended, or owned by a colleague. Comparing whole arrays then catches a row too many as
// well as one missing.
TEST_F(LookupTest, WatchlistHoldsTheCallersOwnWatchedRowsOnly) {
  const std::string lina = std::to_string(lina_), zhang = std::to_string(zhang_);
  // The last argument is pasted into the statement as SQL, so "NULL" means a live contact and "1"
  // one deleted at that time. The id returned is the highest in the table, which is the row just
  // inserted.
  auto contact = [&](const std::string& owner, const char* name, const char* phone, int watched,
                     const char* deleted) {
    Sql("INSERT INTO contacts (employee_id, kind, name, phone, watched, created_at, updated_at, "
        "deleted_at) VALUES (" +
        owner + ", 'owner', '" + name + "', '" + phone + "', " + std::to_string(watched) +
        ", 0, 0, " + deleted + ")");
    return SqlInt("SELECT MAX(id) FROM contacts");
  };
  const int64_t watched_contact = contact(lina, "刘建华", "13900001111", 1, "NULL");
  contact(lina, "不关注", "13900002222", 0, "NULL");
  contact(lina, "已删除", "13900003333", 1, "1");
  contact(zhang, "别人的", "13900004444", 1, "NULL");
  auto lead = [&](const std::string& owner, int watched) {
    Sql("INSERT INTO leads (channel, employee_id, contact_name, watched, created_at) VALUES "
        "('b', " +
        owner + ", '王老板', " + std::to_string(watched) + ", 0)");
    return SqlInt("SELECT MAX(id) FROM leads");
  };
  const int64_t watched_lead = lead(lina, 1);
  lead(lina, 0);
  lead(zhang, 1);
  // The one order expected on the list. The three after it are ended, unwatched, or a colleague's.
  const int64_t live = AddOrder(lina_, order_status::kFollowing, kKnownPhone, true);
  AddOrder(lina_, order_status::kCompleted, kKnownPhone, true);  // ended
  AddOrder(lina_, order_status::kFollowing, kKnownPhone, false);
  AddOrder(zhang_, order_status::kFollowing, kKnownPhone, true);

  Json list = Get(lina_token_, "/watchlist");
  // The phone is masked even for the caller's own contact, and the label is derived from the kind:
  // owner reads 货主.
  EXPECT_EQ(list["contacts"], (Json::array({Json{{"id", watched_contact},
                                                 {"name", "刘建华"},
                                                 {"phone", "139****1111"},
                                                 {"label", "货主"}}})));
  EXPECT_EQ(list["leads"], (Json::array({Json{{"id", watched_lead},
                                              {"channel", "b"},
                                              {"channelLabel", "B线索"},
                                              {"contactName", "王老板"}}})));
  EXPECT_EQ(list["orders"], (Json::array({Json{{"id", live}, {"contactName", "刘建华"}}})));
  // An employee without watched rows gets an answer with nothing in it, not an error and not a
  // colleague's rows.
  Json empty = Get(chen_token_, "/watchlist");
  EXPECT_TRUE(empty["contacts"].empty() && empty["leads"].empty() && empty["orders"].empty());
}

}  // namespace
}  // namespace backend::testing
