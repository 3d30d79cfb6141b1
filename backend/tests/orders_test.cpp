// Orders: the status table, who may read and act, deadlines and claim pace
// on the injected clock, lists and their filters, races, refusal texts,
// number reveal, contacts from orders, demo data; and a deal with its review
// through the client's own gateway.
#include <barrier>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/demo_pricing.h"
#include "backend/orders/orders.h"
#include "backend/tests/backend_fixture.h"
#include "gateway/api.h"
#include "gateway/http_client.h"
#include "gateway/upload.h"

namespace backend::testing {
namespace {

// kStart (02:00 UTC) is 10:00 in China.
constexpr const char* kStartChina = "2026-05-01 10:00:00";
// The number AddOrder and AddPool give each order unless a tweak replaces it. The masked form
// 138****8000 and the searches for 0013, 8000 and "138 0013 8000" below are spelled out from it,
// so changing it means changing those literals too.
constexpr const char* kPhone = "13800138000";

// Counts copies of the piece, not bytes: fifty copies of a Chinese character are fifty characters
// but 150 bytes in UTF-8. That lets the length tests sit exactly on a limit counted in characters.
// Zero or negative times give an empty string.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Gives each test four employees: wang manages lina and zhang, while chen has no manager. Tests
// write orders straight into the table in the state they need, then act on them over HTTP with the
// stored login tokens, so a state can be tested without walking through the steps that lead to it.
class OrdersTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    wang_ = AddEmployee("wang", "pw-wang", true, "王建国");
    lina_ = AddEmployee("lina", "pw-lina", false, "李娜");
    zhang_ = AddEmployee("zhang", "pw-zhang", false, "张伟");
    chen_ = AddEmployee("chen", "pw-chen", false, "陈静");
    // The ids are known only after the employees are added, so the manager is linked afterwards.
    // chen is left out on purpose of the tests below: access and review checks need one employee
    // whom no manager covers, and wang himself has no manager either.
    Sql("UPDATE employees SET manager_id = " + std::to_string(wang_) + " WHERE id IN (" +
        std::to_string(lina_) + ", " + std::to_string(zhang_) + ")");
    wang_token_ = Login("wang", "pw-wang");
    lina_token_ = Login("lina", "pw-lina");
    zhang_token_ = Login("zhang", "pw-zhang");
    chen_token_ = Login("chen", "pw-chen");
  }

  // An order of `employee` in the given state; accepted ten minutes ago,
  // pending ones due in an hour.
  int64_t AddOrder(int64_t employee, std::string_view status,
                   std::string_view stage_key = stage::kInquiry,
                   const std::function<void(Order&)>& tweak = {}) {
    // The row is built by hand and inserted without passing through the service's transitions.
    // Combinations no action would produce, such as an empty status with an empty stage, can
    // therefore be set up as well.
    Order o;
    o.employee_id = employee;
    o.status = status;
    o.logistics = stage_key;
    // The counter is raised before use, so a test's first order is LC1, the second LC2. Numbers
    // this short also keep the order-number searches in the list test from hitting an order by
    // accident.
    o.order_no = "LC" + std::to_string(++order_seq_);
    o.shipper_name = "寿光鑫盛蔬菜专业合作社";
    o.contact_name = "刘建华";
    o.contact_phone = kPhone;
    o.origin = "寿光";
    o.dest = "北京";
    o.cargo_name = "黄瓜";
    o.created_at = Now() - 3600;
    o.status_updated_at = Now() - 600;
    // Only a pending order gets an acceptance deadline. Any other status, including ended and
    // unknown ones, gets an acceptance time and a stage start instead, because the deadline of a
    // followed order is counted from the start of its stage.
    if (status == order_status::kPendingAccept) {
      o.accept_deadline = Now() + 3600;
    } else {
      o.accepted_at = Now() - 600;
      o.stage_started_at = Now() - 600;
    }
    // Runs last so that a test can override any default above, including the times that depend on
    // the status. An empty function tests as false and is skipped.
    if (tweak) tweak(o);
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  }
  // Adds loads that belong to nobody: employee_id is never set here and is stored as NULL, which
  // is how the tests find what is still in the pool.
  void AddPool(int loads) {
    auto conn = service_->Db().Acquire();
    for (int i = 0; i < loads; ++i) {
      Order o;
      o.status = order_status::kPool;
      // Numbering starts again at POOL0 on each call, so several calls in one test produce
      // repeated order numbers. Count these rows by the POOL prefix and do not look one up by its
      // number.
      o.order_no = "POOL" + std::to_string(i);
      o.contact_phone = kPhone;
      // Each load is one second older than the one before it, so the loads of one call have
      // distinct creation times, with POOL0 the newest.
      o.created_at = Now() - i;
      o.status_updated_at = o.created_at;
      InsertOrder(*conn, o);
    }
  }
  // A deal receipt of the employee, as the upload flow stores it.
  std::string AddReceipt(int64_t employee) {
    // One letter repeated 32 times takes the place of a random name: the first receipt gets a's,
    // the second b's. After 26 receipts in one test the letters start over, so a 27th for the same
    // employee would repeat the first key.
    std::string key = "deal_receipt/20260501/" + std::string(32, 'a' + (receipt_seq_++ % 26)) +
                      std::to_string(employee) + ".jpg";
    auto conn = service_->Db().Acquire();
    // Only the table row is written, no image. That is enough for submitting a deal, which the
    // tests do with this key, and the employee id in the row decides who may use the receipt.
    conn->Prepare(
            "INSERT INTO uploads (key, employee_id, purpose, content_type, size, created_at, "
            "expires_at, stored_at) VALUES (?, ?, 'deal_receipt', 'image/jpeg', 10, ?, ?, ?)")
        .With(key, employee, Now(), Now() + 300, Now())
        .Run();
    return key;
  }

  // The empty object is the default body for actions that take no input, such as accept or
  // deal/cancel.
  Answer Post(const std::string& token, const std::string& path,
              const Json& body = Json::object()) {
    return Call("POST", path, body, token);
  }
  // The device id is passed explicitly only because the query comes after it in the parameter list
  // of Call.
  Answer Get(const std::string& token, const std::string& path, const httplib::Params& query = {}) {
    return Call("GET", path, Json::object(), token, kDevice, query);
  }
  // A refused request is recorded as a failure but does not stop the test; the caller then gets a
  // null value whose fields will not match what it expects.
  Json Detail(const std::string& token, int64_t id) {
    Answer a = Get(token, "/orders/" + std::to_string(id));
    EXPECT_TRUE(a.Ok()) << a.status << " " << a.Message();
    return a.Ok() ? (*a.payload)["order"] : Json();
  }
  // Keeps the order in which the service sent the items, so comparing the result with a vector
  // checks the sorting as well as the selection.
  std::vector<int64_t> ListIds(const std::string& token, const httplib::Params& query) {
    Answer a = Get(token, "/orders", query);
    EXPECT_TRUE(a.Ok()) << a.status << " " << a.Message();
    std::vector<int64_t> ids;
    if (a.Ok()) {
      for (const auto& item : (*a.payload)["items"]) ids.push_back(item["id"]);
    }
    return ids;
  }
  // Reads the stored row and not an API answer, giving for example "order_following/lp_inquiry".
  // That shows what a refused or competing request really left behind. An id without a row gives
  // an empty string.
  std::string Status(int64_t id) {
    auto conn = service_->Db().Acquire();
    auto q = conn->Prepare("SELECT status || '/' || logistics FROM orders WHERE id = ?");
    q.With(id);
    return q.Next() ? q.Text(0) : "";
  }

  int64_t wang_ = 0, lina_ = 0, zhang_ = 0, chen_ = 0;
  std::string wang_token_, lina_token_, zhang_token_, chen_token_;
  int order_seq_ = 0;
  int receipt_seq_ = 0;
};

// Runs each row on a fresh order, so no row depends on an earlier one. A row names the action, the
// state before it, the expected answer and the state after it; refused rows repeat the starting
// state because nothing may move.
TEST_F(OrdersTest, StatusTable) {
  using namespace order_status;
  struct Row {
    // The tail of the URL after /orders/{id}/, and also the key under which the request body is
    // looked up.
    const char* action;
    std::string_view from_status;
    std::string_view from_stage;
    int http;
    std::string_view to_status;  // the order afterwards
    std::string_view to_stage;
    std::string_view message;
  };
  const std::string_view inq = stage::kInquiry, asg = stage::kDriverAssigned, ld = stage::kLoading,
                         trn = stage::kInTransit, dlv = stage::kDelivered;
  const std::string_view changed = order_msg::kChanged;
  const Row rows[] = {
      {"accept", kPendingAccept, inq, 200, kFollowing, inq, ""},
      {"accept", kFollowing, inq, 409, kFollowing, inq, changed},
      {"accept", kCompleted, dlv, 409, kCompleted, dlv, changed},
      {"logistics/advance", kFollowing, inq, 409, kFollowing, inq, "请先配车"},
      {"logistics/advance", kFollowing, asg, 200, kFollowing, ld, ""},
      {"logistics/advance", kFollowing, ld, 200, kFollowing, trn, ""},
      {"logistics/advance", kFollowing, trn, 200, kFollowing, dlv, ""},
      {"logistics/advance", kFollowing, dlv, 409, kFollowing, dlv, "已送达，请提交成交"},
      {"logistics/advance", kPendingAccept, inq, 409, kPendingAccept, inq, changed},
      {"logistics/advance", kDealPendingReview, dlv, 409, kDealPendingReview, dlv, changed},
      {"deal/submit", kFollowing, dlv, 200, kDealPendingReview, dlv, ""},
      {"deal/submit", kFollowing, trn, 409, kFollowing, trn, "送达后才能提交成交"},
      {"deal/submit", kDealPendingReview, dlv, 409, kDealPendingReview, dlv, changed},
      {"deal/cancel", kDealPendingReview, dlv, 200, kFollowing, dlv, ""},
      {"deal/cancel", kFollowing, dlv, 409, kFollowing, dlv, changed},
      {"invalid-source", kFollowing, asg, 200, kInvalidPendingReview, asg, ""},
      {"invalid-source", kPendingAccept, inq, 409, kPendingAccept, inq, changed},
      {"invalid-source", kInvalidPendingReview, inq, 409, kInvalidPendingReview, inq, changed},
      {"invalid-source/cancel", kInvalidPendingReview, inq, 200, kFollowing, inq, ""},
      {"invalid-source/cancel", kFollowing, inq, 409, kFollowing, inq, changed},
      {"mark", kFollowing, trn, 200, kFollowing, trn, ""},
      {"mark", kPendingAccept, inq, 409, kPendingAccept, inq, changed},
      {"mark", kCompleted, dlv, 409, kCompleted, dlv, changed},
      {"follow-up", kFollowing, inq, 200, kFollowing, inq, ""},
      {"follow-up", kInvalidPendingReview, inq, 409, kInvalidPendingReview, inq, changed},
      {"contacted", kFollowing, inq, 200, kFollowing, inq, ""},
      {"contacted", kDealPendingReview, dlv, 409, kDealPendingReview, dlv, changed},
      {"wechat", kFollowing, ld, 200, kFollowing, ld, ""},
      {"wechat", kTimeoutReassigned, inq, 409, kTimeoutReassigned, inq, changed},
      {"wechat", "", "", 409, "", "", changed},
  };
  // What the client sends with each action.
  const std::map<std::string, Json> bodies = {
      {"deal/submit", {{"receiptUrl", AddReceipt(lina_)}, {"receiptFileName", "凭证.jpg"}}},
      {"invalid-source", {{"reason", "phone_unreachable"}, {"remark", "没人接"}}},
      {"mark", {{"pinned", true}}},
      {"follow-up", {{"content", "货主说下午装"}, {"followType", "note"}}},
      {"contacted", {{"nextContactAt", "2026-05-02 09:30"}}},
      {"wechat", {{"wechatId", "wx_liu"}}},
  };
  for (const auto& row : rows) {
    std::string what = std::string(row.action) + " from " + std::string(row.from_status) + "/" +
                       std::string(row.from_stage);
    int64_t id = AddOrder(lina_, row.from_status, row.from_stage);
    // An order under review must have a matching pending review, and AddOrder does not create one.
    // Without this row, withdrawing a deal or a correction would start from a state in which order
    // and review disagree.
    const bool under_review =
        row.from_status == kDealPendingReview || row.from_status == kInvalidPendingReview;
    if (under_review) {
      // The state column is left to its default, which the check at the end of the loop counts as
      // pending.
      Sql("INSERT INTO order_reviews (order_id, review_type, submitter_id, created_at) VALUES (" +
          std::to_string(id) + ", '" +
          (row.from_status == kDealPendingReview ? "deal" : "invalid_source") + "', " +
          std::to_string(lina_) + ", 0)");
    }
    // Actions without an entry in the map, such as accept and logistics/advance, are sent an empty
    // object.
    const std::string action = row.action;
    const Json body = bodies.count(action) != 0 ? bodies.at(action) : Json::object();
    // Rows from earlier turns of the loop stay in the tables, so a refusal is judged by comparing
    // counts before and after. They are taken after the hand-made review above, which would
    // otherwise look like something the request wrote.
    int64_t reviews_before = SqlInt("SELECT COUNT(*) FROM order_reviews");
    int64_t follow_ups_before = SqlInt("SELECT COUNT(*) FROM order_follow_ups");

    Answer a = Post(lina_token_, "/orders/" + std::to_string(id) + "/" + action, body);
    EXPECT_EQ(a.status, row.http) << what << ": " << a.Message();
    EXPECT_EQ(a.Message(), row.message) << what;
    EXPECT_EQ(Status(id), std::string(row.to_status) + "/" + std::string(row.to_stage)) << what;
    if (row.http == 200) {
      // The next check dereferences the payload, so a missing one has to end the test here.
      ASSERT_TRUE(a.Ok()) << what;
      EXPECT_EQ((*a.payload)["order"]["status"], row.to_status) << what;
    } else {
      // A refusal writes nothing at all.
      EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM order_reviews"), reviews_before) << what;
      EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM order_follow_ups"), follow_ups_before) << what;
    }
    // The rule checked after every row: an order has exactly one pending review while it is in a
    // review state and none otherwise. deal/submit takes the count from 0 to 1, deal/cancel from 1
    // to 0, and a refused second deal/submit leaves it at 1.
    int64_t pending_reviews = SqlInt(
        "SELECT COUNT(*) FROM order_reviews WHERE state = 'pending' "
        "AND order_id = " +
        std::to_string(id));
    bool now_under_review =
        row.to_status == kDealPendingReview || row.to_status == kInvalidPendingReview;
    EXPECT_EQ(pending_reviews, now_under_review ? 1 : 0) << what;
  }
}

// Someone who may not read an order gets 404 for reading and acting alike, as if it did not exist.
// Only the owner's manager gets 403, since he can already see the order and is refused just the
// action.
TEST_F(OrdersTest, WhoMayReadAndWhoMayAct) {
  int64_t linas = AddOrder(lina_, order_status::kFollowing, stage::kDriverAssigned);
  int64_t chens = AddOrder(chen_, order_status::kPendingAccept);
  AddPool(1);
  // AddPool(1) made the only order without an employee, so this query has a single match.
  int64_t pooled = SqlInt("SELECT id FROM orders WHERE employee_id IS NULL");
  struct Row {
    const char* who;
    // Points at the fixture's token members, which outlive the table.
    const std::string* token;
    int64_t order;
    int read;  // GET /orders/{id}
    int act;   // POST .../mark
  };
  const Row rows[] = {
      {"owner", &lina_token_, linas, 200, 200},
      {"owner's manager", &wang_token_, linas, 200, 403},
      {"colleague", &zhang_token_, linas, 404, 404},
      {"manager of someone else", &wang_token_, chens, 404, 404},
      {"anyone, a load still in the pool", &lina_token_, pooled, 404, 404},
  };
  for (const auto& row : rows) {
    std::string path = "/orders/" + std::to_string(row.order);
    Answer read = Get(*row.token, path);
    EXPECT_EQ(read.status, row.read) << row.who;
    // Marking is allowed on lina's order because it is being followed, so a refusal there comes
    // from who is asking. chen's order is pending and would give its owner 409; the 404 for wang
    // shows that access is checked before the state.
    Answer act = Post(*row.token, path + "/mark", {{"watched", true}});
    EXPECT_EQ(act.status, row.act) << row.who;
    // Ties each status to its one text: 404 to "not found", 403 to "not the owner", and success to
    // an empty message.
    auto text = [](int status) -> std::string_view {
      return status == 404 ? order_msg::kNotFound : status == 403 ? order_msg::kNotOwner : "";
    };
    EXPECT_EQ(read.Message(), text(row.read)) << row.who;
    EXPECT_EQ(act.Message(), text(row.act)) << row.who;
  }
  // The manager reads the order but is offered nothing to do with it.
  int64_t pending = AddOrder(lina_, order_status::kPendingAccept);
  EXPECT_EQ(Detail(lina_token_, pending)["canAccept"], true);
  EXPECT_EQ(Detail(wang_token_, pending)["canAccept"], false);
  // The order could be accepted at this moment, as its owner's canAccept shows, so the 403 agrees
  // with the false flag the manager was given.
  EXPECT_EQ(Post(wang_token_, "/orders/" + std::to_string(pending) + "/accept").status, 403);
  // Zero, a negative number, letters and an id nobody has all get the same text, so a malformed id
  // is not reported differently from an unknown one.
  for (const char* bad : {"/orders/0", "/orders/-1", "/orders/abc", "/orders/99999999"}) {
    EXPECT_EQ(Get(lina_token_, bad).Message(), "订单不存在") << bad;
  }
  // The order exists and the id is valid; without a session the request is refused with 401 before
  // either matters.
  EXPECT_EQ(Get("", "/orders/" + std::to_string(linas)).status, 401);
}

TEST_F(OrdersTest, ReviewsGoToTheSubmittersManager) {
  // A second manager with nobody under him. He shows that the manager role alone gives no right to
  // decide: the submitter must be his own employee.
  AddEmployee("zhou", "pw-zhou", true, "周经理");
  std::string other_token = Login("zhou", "pw-zhou");
  // Submits a deal on a fresh delivered order and returns the id of its review. The order is new,
  // so the lookup by order id finds just that one. The receipt is made for the same employee
  // because someone else's is refused.
  auto submit = [&](int64_t employee, const std::string& token) {
    int64_t id = AddOrder(employee, order_status::kFollowing, stage::kDelivered);
    Answer a = Post(token, "/orders/" + std::to_string(id) + "/deal/submit",
                    {{"receiptUrl", AddReceipt(employee)}, {"receiptFileName", "r.jpg"}});
    EXPECT_TRUE(a.Ok()) << a.Message();
    return SqlInt("SELECT id FROM order_reviews WHERE order_id = " + std::to_string(id));
  };
  int64_t from_lina = submit(lina_, lina_token_);
  // Without a manager nobody in the client decides: the console does.
  int64_t from_chen = submit(chen_, chen_token_);
  int64_t from_wang = submit(wang_, wang_token_);  // nobody approves their own

  // Collects ids in a set because only membership matters here. A refused call also ends as an
  // empty set, so the refusal for an ordinary employee is checked on its status below.
  auto pending_for = [&](const std::string& token) {
    std::set<int64_t> ids;
    Answer a = Get(token, "/reviews/pending");
    if (a.Ok()) {
      for (const auto& item : (*a.payload)["items"]) ids.insert(item["id"].get<int64_t>());
    }
    return ids;
  };
  EXPECT_EQ(pending_for(wang_token_), (std::set<int64_t>{from_lina}));
  EXPECT_EQ(pending_for(other_token), (std::set<int64_t>{}));
  Answer staff = Get(lina_token_, "/reviews/pending");
  EXPECT_EQ(staff.status, 403);

  // The type goes along with every decision; one that does not match the review is refused with
  // 400, which would hide the 403 these checks look for.
  auto approve = [&](const std::string& token, int64_t review) {
    return Post(token, "/reviews/" + std::to_string(review) + "/approve", {{"type", "deal"}});
  };
  // The refused attempts come before the valid one. They must leave lina's review pending,
  // otherwise her manager's approval further down could not succeed.
  EXPECT_EQ(approve(other_token, from_lina).status, 403);
  EXPECT_EQ(approve(lina_token_, from_lina).status, 403);
  EXPECT_EQ(approve(wang_token_, from_wang).status, 403);
  EXPECT_EQ(approve(wang_token_, from_chen).status, 403);
  EXPECT_EQ(approve(other_token, from_chen).status, 403);
  EXPECT_EQ(approve(wang_token_, 424242).Message(), "审批不存在");
  EXPECT_EQ(approve(wang_token_, from_lina).status, 200);
  // A review can be decided once. The repeat is told that it is already handled, even though it
  // comes from the right manager and asks for the same outcome.
  Answer again = approve(wang_token_, from_lina);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.Message(), "这条审批已处理");
}

TEST_F(OrdersTest, ReviewOutcomes) {
  struct Row {
    const char* name;
    std::string_view from;
    std::string_view stage_key;
    const char* type;
    bool approve;
    std::string_view to;
  };
  const Row rows[] = {
      {"deal approved", order_status::kDealPendingReview, stage::kDelivered, "deal", true,
       order_status::kCompleted},
      {"deal rejected", order_status::kDealPendingReview, stage::kDelivered, "deal", false,
       order_status::kFollowing},
      {"correction approved", order_status::kInvalidPendingReview, stage::kLoading,
       "invalid_source", true, order_status::kInvalidSource},
      {"correction rejected", order_status::kInvalidPendingReview, stage::kLoading,
       "invalid_source", false, order_status::kFollowing},
  };
  for (const auto& row : rows) {
    // The correction reason is set on the deal rows too. That shows which outcome clears it: the
    // label stays after either deal decision and after an approved correction, and goes only when
    // a correction is rejected.
    int64_t id = AddOrder(lina_, row.from, row.stage_key,
                          [](backend::Order& o) { o.invalid_reason = "empty_number"; });
    Sql("INSERT INTO order_reviews (order_id, review_type, submitter_id, created_at) VALUES (" +
        std::to_string(id) + ", '" + row.type + "', " + std::to_string(lina_) + ", 0)");
    // Ids grow with each insert, so the highest one is the review just written.
    std::string review = std::to_string(SqlInt("SELECT MAX(id) FROM order_reviews"));
    const std::string other_type = std::string(row.type) == "deal" ? "invalid_source" : "deal";
    // Sent before the real decision, so this also proves that a mismatched type leaves the review
    // open for the next request.
    Answer wrong = Post(wang_token_, "/reviews/" + review + "/approve", {{"type", other_type}});
    EXPECT_EQ(wrong.status, 400) << row.name;
    // The rejection reason has a blank on each side and is expected back without them, so it is
    // trimmed before it is stored.
    Answer a = row.approve
                   ? Post(wang_token_, "/reviews/" + review + "/approve", {{"type", row.type}})
                   : Post(wang_token_, "/reviews/" + review + "/reject",
                          {{"type", row.type}, {"reason", " 凭证看不清 "}});
    ASSERT_TRUE(a.Ok()) << row.name << ": " << a.Message();
    Json order = Detail(lina_token_, id);
    EXPECT_EQ(order["status"], row.to) << row.name;
    // Only a rejected deal leaves a reason and can be submitted again at once, as its order
    // returns to following while already delivered. A rejected correction also returns to
    // following, but at the loading stage, so its deal cannot be submitted yet.
    const bool rejected_deal = !row.approve && std::string(row.type) == "deal";
    EXPECT_EQ(order["dealRejectReason"], rejected_deal ? "凭证看不清" : "") << row.name;
    EXPECT_EQ(order["canSubmitDeal"], rejected_deal) << row.name;
    const bool rejected_correction = !row.approve && !rejected_deal;
    EXPECT_EQ(order["invalidReasonLabel"], rejected_correction ? "" : "空号") << row.name;
  }
}

// Nearly all rows act on one followed order of lina's, so their order matters: rows that succeed
// may only store a value, not change the status, or later rows would meet a different refusal.
TEST_F(OrdersTest, RefusalTexts) {
  int64_t id = AddOrder(lina_, order_status::kFollowing);
  // The review rows need an order of their own, because the first one has to stay in following.
  int64_t review_order = AddOrder(lina_, order_status::kDealPendingReview, stage::kDelivered);
  Sql("INSERT INTO order_reviews (order_id, review_type, submitter_id, created_at) VALUES (" +
      std::to_string(review_order) + ", 'deal', " + std::to_string(lina_) + ", 0)");
  std::string review = std::to_string(SqlInt("SELECT MAX(id) FROM order_reviews"));
  // Used for a receipt that exists but was uploaded by another employee. It must be refused with
  // the same text as a key that does not exist.
  int64_t zhangs_upload_owner = zhang_;
  const std::string o = "/orders/" + std::to_string(id);
  struct Row {
    std::string path;
    Json body;
    int status;
    std::string message;
  };
  // One character over the limit and one exactly on it. At three bytes each in UTF-8, the accepted
  // note is 1500 bytes long, so a limit counted in bytes would fail here.
  const std::string c501 = Repeat("备", 501), c500 = Repeat("备", 500);
  // Among the edge cases: an ideographic space counts as blank, February 29 is refused for 2026
  // but accepted for the leap year 2028, and hour 24 is refused. The order is still at the inquiry
  // stage, yet both deal rows complain about the receipt, so the receipt is checked before the
  // stage.
  const std::vector<Row> rows = {
      {o + "/mark", Json::object(), 400, "每次只能修改一项标记"},
      {o + "/mark", {{"pinned", true}, {"locked", true}}, 400, "每次只能修改一项标记"},
      {o + "/mark", {{"pinned", "yes"}}, 400, "请求参数不正确：pinned"},
      {o + "/mark", {{"note", c501}}, 400, "备注不能超过500字"},
      {o + "/mark", {{"note", c500}}, 200, ""},
      {o + "/invalid-source", {{"reason", "bogus"}}, 400, "请选择纠错原因"},
      {o + "/invalid-source", {{"remark", "没有原因"}}, 400, "请选择纠错原因"},
      {o + "/invalid-source",
       {{"reason", "other"}, {"remark", Repeat("补", 201)}},
       400,
       "补充说明不能超过200字"},
      {o + "/follow-up", {{"content", "   "}}, 400, "请填写跟进内容"},
      {o + "/follow-up", {{"content", "\u3000\n"}}, 400, "请填写跟进内容"},
      {o + "/follow-up", {{"content", "好"}, {"followType", "call"}}, 400, "跟进类型不正确"},
      {o + "/wechat", {{"wechatId", " "}}, 400, "请填写微信号"},
      {o + "/wechat", {{"wechatId", std::string(33, 'w')}}, 400, "微信号不能超过32个字符"},
      {o + "/wechat", {{"wechatId", std::string(32, 'w')}}, 200, ""},
      {o + "/contacted", {{"nextContactAt", "2026-02-29 09:30"}}, 400, "下次联系时间不正确"},
      {o + "/contacted", {{"nextContactAt", "2026-05-02 24:00"}}, 400, "下次联系时间不正确"},
      {o + "/contacted", {{"nextContactAt", "明天上午"}}, 400, "下次联系时间不正确"},
      {o + "/contacted", Json::object(), 400, "下次联系时间不正确"},
      {o + "/contacted", {{"nextContactAt", "2028-02-29T09:30"}}, 200, ""},
      {o + "/deal/submit",
       {{"receiptUrl", "deal_receipt/20260501/none.jpg"}},
       400,
       "请先上传收款凭证"},
      {o + "/deal/submit",
       {{"receiptUrl", AddReceipt(zhangs_upload_owner)}},
       400,
       "请先上传收款凭证"},
      {"/reviews/" + review + "/reject",
       {{"type", "deal"}, {"reason", "  "}},
       400,
       "请填写驳回原因"},
      {"/reviews/" + review + "/reject", {{"type", "deal"}}, 400, "请填写驳回原因"},
      {"/reviews/" + review + "/reject",
       {{"type", "invalid_source"}, {"reason", "不对"}},
       400,
       "审批类型不对，请刷新"},
  };
  for (const auto& row : rows) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. Review paths are sent by the manager, order paths by the owner.
    const std::string& token = row.path.rfind("/reviews", 0) == 0 ? wang_token_ : lina_token_;
    Answer a = Post(token, row.path, row.body);
    EXPECT_EQ(a.status, row.status) << row.path << " " << row.body.dump();
    EXPECT_EQ(a.Message(), row.message) << row.path << " " << row.body.dump();
  }
  // The accepted boundary values were stored; the next contact reads back in
  // the backend's time format.
  Json order = Detail(lina_token_, id);
  // The note of 501 characters was refused before this one was stored, and no later row replaced
  // it.
  EXPECT_EQ(order["staffNote"], c500);
  // Sent as "2028-02-29T09:30": the T separator is accepted, and the value comes back with a blank
  // in its place and seconds added.
  EXPECT_EQ(order["nextContactAt"], "2028-02-29 09:30:00");

  struct Query {
    httplib::Params params;
    std::string message;
  };
  // A list needs a known tab; leaving it out is refused like a wrong one. Dates must name a real
  // day and use two digits for month and day, so both month 13 and "2026-5-1" fail.
  const std::vector<Query> queries = {
      {{{"tab", "mine"}}, "订单分类不正确"},
      {{}, "订单分类不正确"},
      {{{"tab", "following"}, {"from", "2026-13-01"}}, "日期不正确，应为 年-月-日"},
      {{{"tab", "following"}, {"to", "2026-5-1"}}, "日期不正确，应为 年-月-日"},
      {{{"tab", "following"}, {"entry", "team"}}, "来源筛选不正确"},
  };
  for (const auto& q : queries) {
    Answer a = Get(lina_token_, "/orders", q.params);
    EXPECT_EQ(a.status, 400) << q.message;
    EXPECT_EQ(a.Message(), q.message);
  }
}

TEST_F(OrdersTest, AcceptDeadlineOnTheInjectedClock) {
  // The deadline is 600 seconds after the start, and every offset below is measured against that.
  int64_t id = AddOrder(lina_, order_status::kPendingAccept, stage::kInquiry,
                        [this](backend::Order& o) { o.accept_deadline = Now() + 600; });
  // Returns -1 when the request fails, a value no row expects, so a failure cannot pass for a
  // count of zero.
  auto badge = [&] {
    Answer a = Get(lina_token_, "/me/badges");
    return a.Ok() ? (*a.payload)["pendingAcceptCount"].get<int64_t>() : -1;
  };
  struct Row {
    int64_t offset;  // from the start; the deadline is at 600
    const char* status;
    bool expired;
    bool can_accept;
    const char* tab;
    int64_t badge;
  };
  // The deadline second itself is already too late: 599 can be accepted, 600 cannot. For the next
  // hour the order stays in the pending tab as expired but no longer counts in the badge. At 4200,
  // a full hour after the deadline, it reads as reassigned and moves to the done tab.
  const Row rows[] = {
      {0, "order_pending_accept", false, true, "pending_accept", 1},
      {599, "order_pending_accept", false, true, "pending_accept", 1},
      {600, "order_pending_accept", true, false, "pending_accept", 0},
      {600 + 3599, "order_pending_accept", true, false, "pending_accept", 0},
      {600 + 3600, "order_timeout_reassigned", false, false, "done", 0},
  };
  for (const auto& row : rows) {
    // Only the clock moves between rows; the test does not touch the stored order. Everything that
    // changes in the answers is worked out from the time of the request.
    offset_ = row.offset;
    Json o = Detail(lina_token_, id);
    EXPECT_EQ(o["status"], row.status) << row.offset;
    EXPECT_EQ(o["deadlineExpired"], row.expired) << row.offset;
    EXPECT_EQ(o["canAccept"], row.can_accept) << row.offset;
    EXPECT_EQ(ListIds(lina_token_, {{"tab", row.tab}}), std::vector<int64_t>{id}) << row.offset;
    EXPECT_EQ(badge(), row.badge) << row.offset;
  }
  // Back at the start the order is pending again, although it was just read as reassigned. Reading
  // a late order therefore does not write the timeout into the row.
  offset_ = 0;
  Json o = Detail(lina_token_, id);
  EXPECT_EQ(o["deadlineLabel"], "接单时限");
  // The clock starts at 10:00 China time, so 600 seconds later is 10:10.
  EXPECT_EQ(o["deadlineAt"], "2026-05-01 10:10:00");
  EXPECT_EQ(o["statusLabel"], "待接单");

  // Both late cases get the timeout text: the one still listed as pending and the one already
  // shown as reassigned. Neither may change the row, because the acceptance after this loop has to
  // succeed.
  for (int64_t late : {600, 600 + 3600}) {
    offset_ = late;
    Answer a = Post(lina_token_, "/orders/" + std::to_string(id) + "/accept");
    EXPECT_EQ(a.status, 409) << late;
    EXPECT_EQ(a.Message(), "已超时，不能接单") << late;
  }
  // The last second at which acceptance is still allowed.
  offset_ = 599;
  Answer a = Post(lina_token_, "/orders/" + std::to_string(id) + "/accept");
  ASSERT_TRUE(a.Ok()) << a.Message();
  // The next step's clock starts at acceptance.
  EXPECT_EQ((*a.payload)["order"]["deadlineLabel"], "配车时限");
  // Accepted at 10:09:59, and assigning a driver has a limit of two hours, which gives 12:09:59.
  // Counting from the old acceptance deadline would give 12:10:00.
  EXPECT_EQ((*a.payload)["order"]["deadlineAt"], "2026-05-01 12:09:59");
  EXPECT_EQ((*a.payload)["order"]["nextLogisticsAction"], "assign_driver");
}

TEST_F(OrdersTest, NumbersShownByState) {
  int64_t pending = AddOrder(lina_, order_status::kPendingAccept);
  int64_t following = AddOrder(lina_, order_status::kFollowing);
  // The employee typed this number in himself, so it is the one case here that is shown in full.
  int64_t own_entry = AddOrder(lina_, order_status::kFollowing, stage::kInquiry,
                               [](backend::Order& o) { o.self_entered = true; });
  int64_t cancelled = AddOrder(lina_, order_status::kCancelled);
  struct Row {
    int64_t id;
    const char* phone;
    bool visible;
    bool token;
  };
  // The mask keeps the first three and last four digits. A masked number can be dialled only while
  // the order is followed: pending and cancelled orders show the same mask but carry no dial
  // token.
  const Row rows[] = {{pending, "138****8000", false, false},
                      {following, "138****8000", false, true},
                      {own_entry, kPhone, true, true},
                      {cancelled, "138****8000", false, false}};
  for (const auto& row : rows) {
    Json o = Detail(lina_token_, row.id);
    EXPECT_EQ(o["contactPhone"], row.phone) << row.id;
    EXPECT_EQ(o["phoneVisible"], row.visible) << row.id;
    EXPECT_EQ(!o["contactDialToken"].get<std::string>().empty(), row.token) << row.id;
  }
}

TEST_F(OrdersTest, RevealNeedsThisOrdersToken) {
  int64_t id = AddOrder(lina_, order_status::kFollowing);
  int64_t other = AddOrder(lina_, order_status::kFollowing, stage::kInquiry,
                           [](backend::Order& o) { o.contact_phone = "13900139000"; });
  int64_t pending = AddOrder(lina_, order_status::kPendingAccept);
  std::string token = Detail(lina_token_, id)["contactDialToken"];
  std::string other_token = Detail(lina_token_, other)["contactDialToken"];
  std::string pending_token;
  {
    auto conn = service_->Db().Acquire();
    // The detail of a pending order withholds its token, so it is read from the database. It is
    // the right token for that order, which means the refusal below can only come from the order's
    // state. The block gives the connection back before the requests start.
    pending_token = LoadOrder(*conn, pending)->dial_token;
  }
  auto reveal = [&](const std::string& session, int64_t order, const std::string& dial,
                    const char* purpose) {
    return Post(session, "/calls/reveal",
                {{"dialToken", dial},
                 {"purpose", purpose},
                 {"party", "shipper"},
                 {"orderId", order},
                 {"displayName", "刘建华"}});
  };
  Answer a = reveal(lina_token_, id, token, "dial");
  ASSERT_TRUE(a.Ok()) << a.Message();
  EXPECT_EQ((*a.payload)["phone"], kPhone);
  // Another purpose reveals the number in the same way but must not be logged, which the count at
  // the end relies on.
  EXPECT_TRUE(reveal(lina_token_, id, token, "assign").Ok());
  EXPECT_TRUE(reveal(wang_token_, id, token, "assign").Ok());  // the manager reads it too

  struct Refused {
    const char* why;
    const std::string* session;
    int64_t order;
    std::string dial;
  };
  // Each row breaks one condition and leaves the rest valid: the token must belong to this order,
  // the order must be past acceptance, the caller must be able to read it, and a token must be
  // given. The answer is the same each time, so it does not tell which condition failed.
  const Refused refused[] = {
      {"another order's token", &lina_token_, id, other_token},
      {"a pending order", &lina_token_, pending, pending_token},
      {"someone else's order", &zhang_token_, id, token},
      {"no token", &lina_token_, id, ""},
  };
  for (const auto& r : refused) {
    Answer no = reveal(*r.session, r.order, r.dial, "dial");
    EXPECT_EQ(no.status, 404) << r.why;
    EXPECT_EQ(no.Message(), "号码已失效") << r.why;
  }
  // Only the one call made to dial is in the log.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM call_reveals"), 1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM call_reveals WHERE purpose = 'dial' AND phone = '" +
                   std::string(kPhone) + "' AND employee_id = " + std::to_string(lina_)),
            1);
}

TEST_F(OrdersTest, SaveShipperAndDriverToContacts) {
  int64_t id =
      AddOrder(lina_, order_status::kFollowing, stage::kDriverAssigned, [](backend::Order& o) {
        o.driver_name = "张建军";
        o.driver_phone = "13953600001";
        o.driver_plate = "鲁GA8X21";
      });
  // An order without a driver, for the preview that has nothing to fill in.
  int64_t bare = AddOrder(lina_, order_status::kFollowing);
  int64_t pending = AddOrder(lina_, order_status::kPendingAccept);
  // The preview takes its values from the order; saving sends what the employee may have edited,
  // so the two calls can carry different names for one number.
  auto preview = [&](int64_t order, const char* party) {
    return Post(lina_token_, "/contacts/from-order/preview",
                {{"orderId", order}, {"party", party}, {"deviceId", kDevice}});
  };
  auto save = [&](int64_t order, const char* party, const std::string& name,
                  const std::string& phone, const std::string& plate = "") {
    return Post(lina_token_, "/contacts/from-order",
                {{"orderId", order},
                 {"party", party},
                 {"name", name},
                 {"phone", phone},
                 {"plate", plate},
                 {"deviceId", kDevice}});
  };
  Answer p = preview(id, "driver");
  ASSERT_TRUE(p.Ok()) << p.Message();
  // Compares the whole object, so an extra or missing field fails too. The hint is empty because
  // the number is not in the contacts yet.
  EXPECT_EQ(*p.payload, (Json{{"ok", true},
                              {"name", "张建军"},
                              {"phone", "13953600001"},
                              {"plate", "鲁GA8X21"},
                              {"hint", ""}}));
  Answer first = save(id, "driver", "张建军", "13953600001", "鲁GA8X21");
  ASSERT_TRUE(first.Ok()) << first.Message();
  EXPECT_EQ((*first.payload)["message"], "已存入通讯录");
  // The same number again: the preview says so and saving updates that
  // contact instead of adding a second.
  Answer again = preview(id, "driver");
  ASSERT_TRUE(again.Ok()) << again.Message();
  EXPECT_NE((*again.payload)["hint"], "");
  // Same number, new name, no plate. The number decides which contact is updated: the name is
  // replaced, while the empty plate must not wipe the one saved before.
  Answer second = save(id, "driver", "张师傅", "13953600001", "");
  ASSERT_TRUE(second.Ok()) << second.Message();
  EXPECT_EQ((*second.payload)["message"], "已更新通讯录里的联系人");
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts"), 1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE name = '张师傅' AND plate = '鲁GA8X21'"),
            1);

  Answer shipper = preview(id, "shipper");
  ASSERT_TRUE(shipper.Ok()) << shipper.Message();
  EXPECT_EQ((*shipper.payload)["name"], "刘建华");
  // The full number, although the order's detail shows the employee only the masked form.
  EXPECT_EQ((*shipper.payload)["phone"], kPhone);
  EXPECT_EQ((*shipper.payload)["plate"], "");
  EXPECT_EQ(preview(bare, "driver").Message(), "这张订单还没有司机");
  // A pending order's shipper cannot be saved, in line with the reveal, which also refuses orders
  // that are not accepted yet.
  EXPECT_EQ(preview(pending, "shipper").status, 409);
  EXPECT_EQ(Post(zhang_token_, "/contacts/from-order/preview",
                 {{"orderId", id}, {"party", "shipper"}, {"deviceId", kDevice}})
                .Message(),
            "订单不存在");

  struct Row {
    std::string name, phone, plate;
    int status;
    std::string message;
  };
  // The typed values are checked, not those of the order: a name of 1 to 40 characters, a phone of
  // 7 to 16 digits without dashes, a plate of at most 16 characters. The plate of 17 is refused
  // before anything is saved, so the last row still adds its number as new and does not report an
  // update.
  const std::vector<Row> rows = {
      {" ", kPhone, "", 400, "请填写姓名"},
      {Repeat("名", 41), kPhone, "", 400, "姓名不能超过40个字"},
      {Repeat("名", 40), kPhone, "", 200, "已存入通讯录"},
      {"刘", "138001", "", 400, "电话要填7到16位数字"},
      {"刘", std::string(17, '1'), "", 400, "电话要填7到16位数字"},
      {"刘", "138-0013-8000", "", 400, "电话要填7到16位数字"},
      {"刘", std::string(16, '1'), Repeat("鲁", 17), 400, "车牌不能超过16个字符"},
      {"刘", std::string(16, '1'), Repeat("鲁", 16), 200, "已存入通讯录"},
  };
  for (const auto& row : rows) {
    Answer a = save(id, "driver", row.name, row.phone, row.plate);
    EXPECT_EQ(a.status, row.status) << row.message;
    // For a successful save this is the message from the payload, so accepted and refused rows can
    // share one column.
    EXPECT_EQ(a.Message(), row.message);
  }
}

TEST_F(OrdersTest, ListsTabsFiltersAndOrder) {
  using namespace order_status;
  // Turns a lambda into the function type AddOrder takes and hands it back unchanged.
  auto with = [](std::function<void(backend::Order&)> f) { return f; };
  int64_t later = AddOrder(lina_, kPendingAccept, stage::kInquiry,
                           with([this](backend::Order& o) { o.accept_deadline = Now() + 1800; }));
  int64_t sooner = AddOrder(lina_, kPendingAccept, stage::kInquiry,
                            with([this](backend::Order& o) { o.accept_deadline = Now() + 600; }));
  // Five minutes past its deadline, so inside the hour in which a late order stays in the pending
  // tab. It has to sort after the ones that can still be accepted.
  int64_t expired = AddOrder(lina_, kPendingAccept, stage::kInquiry,
                             with([this](backend::Order& o) { o.accept_deadline = Now() - 300; }));
  int64_t reassigned =
      AddOrder(lina_, kPendingAccept, stage::kInquiry, with([this](backend::Order& o) {
                 // Two hours past the deadline, beyond that hour. It is stored as pending but must
                 // be listed under done.
                 o.accept_deadline = Now() - 7200;
                 o.status_updated_at = Now() - 9000;
               }));
  // Followed: the loading deadline (3 h) is nearer than the assignment one (2 h
  // from a later start).
  int64_t loading = AddOrder(lina_, kFollowing, stage::kLoading, with([this](backend::Order& o) {
                               // Due dates of the three followed orders: loading has 3 h from two
                               // hours ago, so 3600 s are left; april has 2 h from 1200 s ago, so
                               // 6000 s; own has 2 h from 600 s ago, so 6600 s. This gives the
                               // expected order loading, april, own, and sorting by start time
                               // alone would not prove the point.
                               o.stage_started_at = Now() - 2 * 3600;
                               o.locked = true;
                             }));
  // Created 00:30 China time on May 1st (16:30 UTC the day before), entered
  // by the employee, another number and destination.
  int64_t own = AddOrder(lina_, kFollowing, stage::kInquiry, with([this](backend::Order& o) {
                           o.self_entered = true;
                           o.contact_phone = "13912345678";
                           o.dest = "上海";
                           o.dest_address = "上海市嘉定区江桥镇华江路";
                           o.shipper_name = "Shunda Trading";
                           o.created_at = kStart - 9 * 3600 - 1800;
                           o.stage_started_at = Now() - 600;
                         }));
  // Created 23:59 China time on April 30th.
  int64_t april = AddOrder(lina_, kFollowing, stage::kInquiry, with([this](backend::Order& o) {
                             // With the order above, this puts one creation time on each side of
                             // midnight in China, while both fall on April 30 in UTC. A filter
                             // that used UTC days would sort own into the wrong day.
                             o.created_at = kStart - 10 * 3600 - 60;
                             o.stage_started_at = Now() - 1200;
                             o.cargo_name = "蒜薹";
                             o.order_no = "LC2612182022";
                           }));
  int64_t deal = AddOrder(lina_, kDealPendingReview, stage::kDelivered);
  // Has the same creation and change times as the deal above, so only its later insertion can put
  // it first in the review tab.
  int64_t correction = AddOrder(lina_, kInvalidPendingReview);
  int64_t completed =
      AddOrder(lina_, kCompleted, stage::kDelivered,
               with([this](backend::Order& o) { o.status_updated_at = Now() - 60; }));
  // A status the service does not know still has to appear somewhere: it goes under done, last
  // because its change time is the oldest.
  int64_t unknown = AddOrder(
      lina_, "", "", with([this](backend::Order& o) { o.status_updated_at = Now() - 99999; }));
  AddOrder(zhang_, kFollowing);  // never in lina's lists

  struct Row {
    const char* name;
    httplib::Params query;
    std::vector<int64_t> ids;
  };
  // Further rules in the table: a start date after the end date is swapped, not refused, and a
  // percent sign is searched as plain text, not as a wildcard. Digits inside own's number are
  // found because the employee sees that number in full.
  const std::vector<Row> rows = {
      {"pending: coming deadlines soonest first, then passed ones",
       {{"tab", "pending_accept"}},
       {sooner, later, expired}},
      {"following, locked included", {{"tab", "following"}}, {loading, april, own}},
      {"locked", {{"tab", "locked"}}, {loading}},
      {"under review, the newer first", {{"tab", "pending_review"}}, {correction, deal}},
      {"ended and unknown, most recently changed first",
       {{"tab", "done"}},
       {completed, reassigned, unknown}},
      {"digits of the number", {{"tab", "following"}, {"phone", "1234567"}}, {own}},
      {"shipper, any case", {{"tab", "following"}, {"q", "shunda"}}, {own}},
      {"cargo", {{"tab", "following"}, {"q", "蒜薹"}}, {april}},
      {"number inside the query", {{"tab", "following"}, {"q", "13912"}}, {own}},
      {"a number typed with blanks, sent as digits and as typed",
       {{"tab", "following"}, {"phone", "1391234"}, {"q", "139 1234"}},
       {own}},
      // The client sends a search's digits as the number and its text as q.
      {"an order number",
       {{"tab", "following"}, {"phone", "2612182022"}, {"q", "LC2612182022"}},
       {april}},
      {"digits of an order number",
       {{"tab", "following"}, {"phone", "2022"}, {"q", "2022"}},
       {april}},
      // 13800138000 is masked to the employee: found by its shown ends or
      // typed in full, never by digits the mask hides.
      {"digits a mask hides", {{"tab", "following"}, {"phone", "0013"}, {"q", "0013"}}, {}},
      {"the shown end of a masked number",
       {{"tab", "following"}, {"phone", "8000"}, {"q", "8000"}},
       {loading, april}},
      {"a masked number in full",
       {{"tab", "following"}, {"phone", kPhone}, {"q", "138 0013 8000"}},
       {loading, april}},
      {"destination address", {{"tab", "following"}, {"dest", "嘉定"}}, {own}},
      {"from the China date", {{"tab", "following"}, {"from", "2026-05-01"}}, {loading, own}},
      {"to the China date", {{"tab", "following"}, {"to", "2026-04-30"}}, {april}},
      {"swapped dates",
       {{"tab", "following"}, {"from", "2026-05-01"}, {"to", "2026-04-30"}},
       {loading, april, own}},
      {"self-entered", {{"tab", "following"}, {"entry", "self"}}, {own}},
      {"a search that finds nothing", {{"tab", "following"}, {"q", "%"}}, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ListIds(lina_token_, row.query), row.ids) << row.name;
  }
}

TEST_F(OrdersTest, ListsStopAtAThousand) {
  {
    auto conn = service_->Db().Acquire();
    // One transaction for all the inserts, committed before the list is requested. The block then
    // releases the connection.
    Transaction tx(*conn);
    for (int i = 0; i < 1003; ++i) {
      backend::Order o;
      o.employee_id = lina_;
      o.status = order_status::kCompleted;
      o.created_at = Now() - i;
      o.status_updated_at = Now() - i;
      InsertOrder(*conn, o);
    }
    tx.Commit();
  }
  // The 1003 rows have to stay above kListLimit; with fewer, the check would no longer show that
  // the list is cut off.
  EXPECT_EQ(ListIds(lina_token_, {{"tab", "done"}}).size(), kListLimit);
}

TEST_F(OrdersTest, HostileTextComesBackUnchanged) {
  // Mixes tags, both kinds of quotes, a backslash, a ready-made entity and an emoji of four UTF-8
  // bytes. Escaping or unescaping once too often on the way in or out would change at least one of
  // them.
  const std::string name = "<b>华联</b><script>alert('x')</script>\"'\\&amp;😀";
  // Nine characters repeated 300 times, so 2700 characters with markup throughout. The address
  // below is 320 characters without a single blank.
  const std::string remark = Repeat("很长的备注<br>", 300);
  const std::string address = Repeat("寿光农产品物流园", 40);
  int64_t id = AddOrder(lina_, order_status::kFollowing, stage::kInquiry, [&](backend::Order& o) {
    o.shipper_name = name;
    o.contact_name = name;
    o.remark = remark;
    o.origin_address = address;
  });
  const std::string note = "<img src=x onerror=alert(1)>";
  ASSERT_TRUE(Post(lina_token_, "/orders/" + std::to_string(id) + "/follow-up",
                   {{"content", note}, {"followType", "note"}})
                  .Ok());
  Answer detail = Get(lina_token_, "/orders/" + std::to_string(id));
  ASSERT_TRUE(detail.Ok());
  // A reference into the answer, so detail has to stay alive while it is used.
  const Json& o = (*detail.payload)["order"];
  EXPECT_EQ(o["shipperName"], name);
  EXPECT_EQ(o["contactName"], name);
  EXPECT_EQ(o["remark"], remark);
  EXPECT_EQ(o["originAddress"], address);
  EXPECT_EQ((*detail.payload)["followUps"][0]["content"], note);
  // The search text is markup as well, and must be matched as plain text against the name.
  Answer list = Get(lina_token_, "/orders", {{"tab", "following"}, {"q", "<script>"}});
  ASSERT_TRUE(list.Ok());
  ASSERT_EQ((*list.payload)["items"].size(), 1u);
  EXPECT_EQ((*list.payload)["items"][0]["shipperName"], name);
}

TEST_F(OrdersTest, DetailCarriesFollowUpsNewestFirst) {
  int64_t id = AddOrder(lina_, order_status::kFollowing);
  const std::string path = "/orders/" + std::to_string(id);
  ASSERT_TRUE(Post(lina_token_, path + "/follow-up", {{"content", "第一次"}}).Ok());
  // The clock moves a minute between entries so that their times differ and the order does not
  // hang on a tie.
  offset_ = 60;
  ASSERT_TRUE(Post(lina_token_, path + "/contacted", {{"nextContactAt", "2026-05-01 15:00"}}).Ok());
  offset_ = 120;
  ASSERT_TRUE(Post(lina_token_, path + "/follow-up", {{"content", "第二次"}}).Ok());
  Answer a = Get(lina_token_, path);
  ASSERT_TRUE(a.Ok());
  const Json& f = (*a.payload)["followUps"];
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0]["content"], "第二次");
  EXPECT_EQ(f[0]["createdAt"], "2026-05-01 10:02:00");
  // Recording a contact writes a follow-up with generated text, so three requests of two kinds
  // give three entries in one history.
  EXPECT_EQ(f[1]["content"], "已联系，下次联系 2026-05-01 15:00");
  EXPECT_EQ(f[2]["content"], "第一次");
  // The request named no type, and "note" is what it becomes.
  EXPECT_EQ(f[2]["followType"], "note");
  EXPECT_EQ((*a.payload)["order"]["nextContactAt"], "2026-05-01 15:00:00");
}

TEST_F(OrdersTest, ClaimPaceOnTheInjectedClock) {
  // Seven loads for three claims of at most three: 3, 3 and then the single one left.
  AddPool(7);
  auto wait = [&] {
    Answer a = Get(lina_token_, "/orders/claim-feed");
    return a.Ok() ? (*a.payload)["waitMinutes"].get<int64_t>() : -1;
  };
  EXPECT_EQ(wait(), 0);
  Answer first = Post(lina_token_, "/orders/claim-feed");
  ASSERT_TRUE(first.Ok()) << first.Message();
  EXPECT_EQ((*first.payload)["message"], "已领到3条新货源");
  EXPECT_EQ((*first.payload)["waitMinutes"], 30);
  ASSERT_EQ((*first.payload)["items"].size(), 3u);
  // A claimed load skips the acceptance step and is followed at once, at the first logistics
  // stage.
  EXPECT_EQ((*first.payload)["items"][0]["status"], "order_following");
  EXPECT_EQ((*first.payload)["items"][0]["logisticsProgress"], "lp_inquiry");
  EXPECT_EQ(ListIds(lina_token_, {{"tab", "following"}}).size(), 3u);

  struct Row {
    int64_t after;  // seconds since the claim
    int64_t minutes;
  };
  // The wait is rounded up to whole minutes. After 1 s, 1799 s are left and shown as 30; after 60
  // s exactly 29; after 61 s still 29; after 1799 s the last second shows as 1. Zero therefore
  // appears only when claiming is allowed.
  for (const Row& row :
       {Row{0, 30}, Row{1, 30}, Row{60, 29}, Row{61, 29}, Row{1740, 1}, Row{1799, 1}}) {
    offset_ = row.after;
    EXPECT_EQ(wait(), row.minutes) << row.after;
    // A refused claim must not start the wait again: the later rows still count from the first
    // claim, although an attempt was made at each earlier time.
    Answer early = Post(lina_token_, "/orders/claim-feed");
    EXPECT_EQ(early.status, 429) << row.after;
    EXPECT_EQ(early.Message(), "更新太频繁，请" + std::to_string(row.minutes) + "分钟后再试");
  }
  offset_ = 1800;
  EXPECT_EQ(wait(), 0);
  Answer second = Post(lina_token_, "/orders/claim-feed");
  ASSERT_TRUE(second.Ok()) << second.Message();
  offset_ = 3600;
  Answer last = Post(lina_token_, "/orders/claim-feed");
  ASSERT_TRUE(last.Ok());
  // A claim takes what is there when fewer loads than a full batch remain.
  EXPECT_EQ((*last.payload)["message"], "已领到1条新货源");
  // An empty pool refuses without starting the wait.
  Answer none = Post(zhang_token_, "/orders/claim-feed");
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.Message(), "暂时没有新货源");
  AddPool(1);
  // The clock has not moved since the refusal, so this would be refused with 429 if the empty pool
  // had started a wait.
  EXPECT_TRUE(Post(zhang_token_, "/orders/claim-feed").Ok());
}

class FastClaimTest : public OrdersTest {
 protected:
  void SetUp() override {
    // The options go in before the inherited set-up, which brings up the service that works with
    // them.
    options_.claim_pace = 5 * 60;
    options_.claim_batch = 2;
    OrdersTest::SetUp();
  }
};

TEST_F(FastClaimTest, PaceAndBatchAreOptions) {
  AddPool(5);
  Answer a = Post(lina_token_, "/orders/claim-feed");
  ASSERT_TRUE(a.Ok());
  EXPECT_EQ((*a.payload)["items"].size(), 2u);
  EXPECT_EQ((*a.payload)["waitMinutes"], 5);
  // One second of the five minutes is left and is rounded up to one minute; at 300 the next claim
  // is allowed.
  offset_ = 299;
  EXPECT_EQ(Post(lina_token_, "/orders/claim-feed").Message(), "更新太频繁，请1分钟后再试");
  offset_ = 300;
  EXPECT_TRUE(Post(lina_token_, "/orders/claim-feed").Ok());
}

TEST_F(OrdersTest, ConcurrentClaimsNeverShareALoad) {
  // Six employees press "更新货源" several times at once, on a pool too small
  // for all of them; three rounds, one claim pace apart.
  std::vector<std::pair<int64_t, std::string>> staff = {
      {lina_, lina_token_}, {zhang_, zhang_token_}, {chen_, chen_token_}, {wang_, wang_token_}};
  for (int i = 0; i < 2; ++i) {
    std::string name = "extra" + std::to_string(i);
    int64_t id = AddEmployee(name, "pw");
    staff.emplace_back(id, Login(name, "pw"));
  }
  constexpr size_t kClicks = 3;
  for (int round = 0; round < 3; ++round) {
    // Moved only while no request thread is running. One full pace later each employee may claim
    // again, so nobody is held back by the round before.
    offset_ = round * options_.claim_pace;
    AddPool(10);
    // Sized before the threads start and never resized. Each thread writes only its own element,
    // so the results need no lock.
    std::vector<int> statuses(staff.size() * kClicks);
    // Holds each thread until all 18 have arrived, so the requests start together and not in the
    // order in which the threads were created.
    std::barrier start(static_cast<std::ptrdiff_t>(statuses.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < statuses.size(); ++i) {
      // The index is captured by value because the loop goes on changing it; everything else is
      // shared by reference and lives until the threads are joined.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Three threads in a row belong to one employee: 0 to 2 to the first, 3 to 5 to the
        // second. The counting below uses the same layout.
        statuses[i] = Post(staff[i / kClicks].second, "/orders/claim-feed").status;
      });
    }
    for (auto& t : threads) t.join();

    int served = 0;
    for (size_t e = 0; e < staff.size(); ++e) {
      int ok = 0;
      for (size_t c = 0; c < kClicks; ++c) {
        int s = statuses[e * kClicks + c];
        // Besides success, a click may find the pool empty or the employee's own earlier click
        // already counted. Any other status would be an error caused by the race.
        EXPECT_TRUE(s == 200 || s == 409 || s == 429) << s;
        ok += s == 200;
      }
      EXPECT_LE(ok, 1) << "round " << round << ": employee " << e << " served twice";
      served += ok;
    }
    // Ten loads in batches of three serve four employees, the last with one load, so two of the
    // six go without. More than four successes would mean that an answer promised loads someone
    // else got.
    EXPECT_EQ(served, 4) << round;  // 3 + 3 + 3 + 1
    // Also the starting condition of the next round, which counts on exactly ten loads in the
    // pool.
    EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders WHERE employee_id IS NULL"), 0) << round;
  }
  // Every load went to exactly one employee, at most three per claim.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders WHERE order_no LIKE 'POOL%'"), 30);
  // The clock stands still within a round, so one employee and one acceptance time make one claim.
  // Two claims served to the same person in a round would fall into one group and could exceed
  // three.
  EXPECT_EQ(SqlInt("SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM orders GROUP BY employee_id, "
                   "accepted_at)"),
            3);
}

TEST_F(OrdersTest, ConflictingTransitionsOneWins) {
  // Accept pressed twice at once: one takes the order, the other is told it
  // changed.
  for (int round = 0; round < 8; ++round) {
    int64_t id = AddOrder(lina_, order_status::kPendingAccept);
    std::array<Answer, 2> answers;
    std::barrier start(2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        answers[i] = Post(lina_token_, "/orders/" + std::to_string(id) + "/accept");
      });
    }
    for (auto& t : threads) t.join();
    // True only when exactly one of the two succeeded; both winning and both failing are caught.
    EXPECT_NE(answers[0].Ok(), answers[1].Ok()) << round;
    EXPECT_EQ((answers[0].Ok() ? answers[1] : answers[0]).Message(), order_msg::kChanged);
    EXPECT_EQ(Status(id), "order_following/lp_inquiry") << round;
  }
  // Withdrawing a deal while the manager approves it: whichever lands first
  // decides, and order and review agree afterwards.
  for (int round = 0; round < 4; ++round) {
    int64_t id = AddOrder(lina_, order_status::kFollowing, stage::kDelivered);
    ASSERT_TRUE(Post(lina_token_, "/orders/" + std::to_string(id) + "/deal/submit",
                     {{"receiptUrl", AddReceipt(lina_)}})
                    .Ok());
    std::string review = std::to_string(
        SqlInt("SELECT id FROM order_reviews WHERE order_id = " + std::to_string(id)));
    std::array<Answer, 2> answers;
    std::barrier start(2);
    std::thread withdraw([&] {
      start.arrive_and_wait();
      answers[0] = Post(lina_token_, "/orders/" + std::to_string(id) + "/deal/cancel");
    });
    std::thread approve([&] {
      start.arrive_and_wait();
      answers[1] = Post(wang_token_, "/reviews/" + review + "/approve", {{"type", "deal"}});
    });
    withdraw.join();
    approve.join();
    EXPECT_NE(answers[0].Ok(), answers[1].Ok()) << round;
    // The comparison inside the query gives 1 for an approved review and 0 for any other state.
    std::string state =
        std::to_string(SqlInt("SELECT state = 'approved' FROM order_reviews WHERE id = " + review));
    // Had the withdrawal won, the order is followed again and the review can no longer be
    // approved. Otherwise the order is completed and the employee is told that it has changed. A
    // mix of the two would leave an approved review on an open order.
    if (answers[0].Ok()) {
      EXPECT_EQ(answers[1].Message(), "这条审批已处理");
      EXPECT_EQ(Status(id), "order_following/lp_delivered");
      EXPECT_EQ(state, "0");
    } else {
      EXPECT_EQ(answers[0].Message(), order_msg::kChanged);
      EXPECT_EQ(Status(id), "order_completed/lp_delivered");
      EXPECT_EQ(state, "1");
    }
  }
}

// ---- Demo data ----

class DemoOrdersTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // SeedDemo returns true when it fills a new database. Later starts return false, which the
    // restart test relies on.
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  // Takes the position in the list of demo accounts: 0 is the manager and 1 is lina, as the tests
  // below use them.
  std::string SignIn(size_t account) {
    const auto& a = DemoAccounts()[account];
    return Login(a.username, a.password);
  }
  size_t Count(const std::string& token, const char* tab) {
    Answer a = Call("GET", "/orders", Json::object(), token, kDevice, {{"tab", tab}});
    EXPECT_TRUE(a.Ok()) << a.Message();
    return a.Ok() ? (*a.payload)["items"].size() : 0;
  }
  // Records no failure itself: a refused request gives an empty list, which the callers notice by
  // its size.
  Json Items(const std::string& token, const char* tab) {
    Answer a = Call("GET", "/orders", Json::object(), token, kDevice, {{"tab", tab}});
    return a.Ok() ? (*a.payload)["items"] : Json::array();
  }
};

TEST_F(DemoOrdersTest, EveryAccountHasAWorkingDay) {
  for (size_t account = 0; account < DemoAccounts().size(); ++account) {
    std::string token = SignIn(account);
    const std::string who = DemoAccounts()[account].username;
    Json pending = Items(token, "pending_accept");
    EXPECT_EQ(pending.size(), 12u) << who;
    int expired = 0;
    for (const auto& o : pending) {
      // Orders past their deadline are counted and skipped, as the window below applies only to
      // those still open. Two of the twelve are late, which leaves ten that can be accepted.
      if (o["deadlineExpired"] == true) {
        ++expired;
        continue;
      }
      auto at = ParseBackendTime(o["deadlineAt"].get<std::string>());
      ASSERT_TRUE(at) << who;
      // Open deadlines lie between three minutes and three hours ahead, so there is time to act
      // and yet some urgency on the list.
      EXPECT_GE(*at - Now(), 3 * 60) << who;
      EXPECT_LE(*at - Now(), 3 * 3600) << who;
    }
    EXPECT_EQ(expired, 2) << who;

    Json following = Items(token, "following");
    EXPECT_EQ(following.size(), 30u + kPricingDemoFollowed) << who;
    std::set<std::string> stages;
    int green = 0, pinned = 0, locked = 0, due = 0, deal = 0, rejected = 0, own = 0;
    for (const auto& o : following) {
      // A set keeps each stage once, so a size of five means that every stage from inquiry to
      // delivered occurs.
      stages.insert(o["logisticsProgress"].get<std::string>());
      // Each comparison adds 0 or 1, here and in the lines that follow.
      green += o["greenChannel"] == true;
      pinned += o["pinned"] == true;
      locked += o["locked"] == true;
      own += o["selfEntered"] == true;
      deal += o["canSubmitDeal"] == true;
      rejected += !o["dealRejectReason"].get<std::string>().empty();
      const std::string next = o["nextContactAt"];
      // The empty text is tested first, since there is no time to parse for an order without a
      // next contact.
      due += !next.empty() && *ParseBackendTime(next) <= Now();
    }
    EXPECT_EQ(stages.size(), 5u) << who;
    EXPECT_GT(green, 0) << who;
    EXPECT_GT(pinned, 0) << who;
    EXPECT_GT(locked, 0) << who;
    EXPECT_GT(due, 0) << who;
    EXPECT_GT(deal, 0) << who;
    EXPECT_EQ(rejected, 1) << who;
    EXPECT_GT(own, 0) << who;
    EXPECT_EQ(Count(token, "done"), 20u + kPricingDemoOwnDeals + kDemoDealOrders) << who;
  }
  // Approvals for the manager from both of his team.
  std::set<std::string> from;
  Answer reviews = Call("GET", "/reviews/pending", Json::object(), SignIn(0));
  ASSERT_TRUE(reviews.Ok());
  for (const auto& r : (*reviews.payload)["items"]) from.insert(r["employeeName"]);
  EXPECT_EQ(from, (std::set<std::string>{"李娜", "张伟"}));
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders WHERE employee_id IS NULL AND status = 'pool'"),
            60);
}

TEST_F(DemoOrdersTest, NumbersAndHostileRows) {
  int virtual_170 = 0, service_400 = 0, other = 0;
  // This connection serves the loop and the count helper below, so it is held to the end of the
  // test.
  auto conn = service_->Db().Acquire();
  auto q = conn->Prepare("SELECT contact_phone FROM orders WHERE contact_phone <> ''");
  while (q.Next()) {
    std::string phone = q.Text(0);
    if (phone.rfind("170", 0) == 0) {
      ++virtual_170;
    } else if (phone.rfind("400", 0) == 0) {
      ++service_400;
      EXPECT_EQ(phone.size(), 10u);
    } else {
      ++other;
      EXPECT_EQ(phone.size(), 11u) << phone;
      EXPECT_EQ(phone[0], '1') << phone;
      // These prefixes must not turn up among the ordinary numbers, where they would be counted
      // without being noticed.
      for (const char* v : {"162", "165", "167", "171"}) EXPECT_NE(phone.rfind(v, 0), 0u) << phone;
    }
  }
  // One of each per account.
  EXPECT_EQ(virtual_170, 4);
  EXPECT_EQ(service_400, 4);
  EXPECT_GT(other, 200);
  // The condition is put into the query as text, which is fine for the fixed strings of this test.
  // It returns -1 if no row comes back.
  auto count = [&](const std::string& where) {
    auto c = conn->Prepare("SELECT COUNT(*) FROM orders WHERE " + where);
    return c.Next() ? c.Int(0) : -1;
  };
  EXPECT_GE(count("shipper_name LIKE '%<script>%' AND remark LIKE '%<script>%'"), 4);
  EXPECT_GE(count("length(remark) = 2000"), 4);
  // 300 characters without one blank, so a layout has no place to break the line. Like the line
  // above, this counts characters, not bytes.
  EXPECT_GE(count("length(origin_address) = 300 AND instr(origin_address, ' ') = 0"), 4);
  EXPECT_EQ(count("order_no = '' AND status = '' AND origin = '' AND dest = '' AND "
                  "contact_name = '' AND contact_phone = ''"),
            4);
  EXPECT_GE(count("origin = '寿光' AND dest = '北京' AND green_channel = 1"), 4);
}

TEST_F(DemoOrdersTest, LaterStartsKeepTheWorkAndMoveTheClock) {
  std::string lina = SignIn(1);
  Json pending = Items(lina, "pending_accept");
  ASSERT_FALSE(pending.empty());
  // The list puts the soonest deadline still open first, so the first entry is one that can be
  // accepted.
  int64_t accepted = pending[0]["id"];
  ASSERT_TRUE(
      Call("POST", "/orders/" + std::to_string(accepted) + "/accept", Json::object(), lina).Ok());
  ASSERT_TRUE(Call("POST", "/orders/claim-feed", Json::object(), lina).Ok());
  // Counted after the acceptance and the claim. Both change rows without adding any, and neither
  // may the second start.
  const int64_t rows = SqlInt("SELECT COUNT(*) FROM orders");

  // Three days later the demo starts again on the same database.
  offset_ = 3 * 86400;
  // Returns false because the data is already there. It still has to move the deadlines along with
  // the clock: after three days each pending order would otherwise be long past its hour and gone
  // from the tab.
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  lina = SignIn(1);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders"), rows);
  EXPECT_EQ(Count(lina, "pending_accept"), 11u);  // still waiting, minus the accepted one
  Json moved = Call("GET", "/orders/" + std::to_string(accepted), Json::object(), lina)
                   .payload.value_or(Json())["order"];
  EXPECT_EQ(moved["status"], "order_following");
  // The one accepted order and the three claimed loads come on top of the seeded ones.
  EXPECT_EQ(Count(lina, "following"), 30u + kPricingDemoFollowed + 1 + 3);

  // A reset puts the account back: the accepted order pending again, the
  // claimed loads back in the pool, no claim wait.
  ASSERT_TRUE(ResetDemoOrders(service_->Db(), "lina", Now()));
  // An unknown user name is reported as false.
  EXPECT_FALSE(ResetDemoOrders(service_->Db(), "nobody", Now()));
  EXPECT_EQ(Count(lina, "pending_accept"), 12u);
  EXPECT_EQ(Count(lina, "following"), 30u + kPricingDemoFollowed);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM orders WHERE employee_id IS NULL"), 60);
  // Loads put back in the pool must each get a place of their own; a repeated pool_seq would make
  // this count fall below 60.
  EXPECT_EQ(SqlInt("SELECT COUNT(DISTINCT pool_seq) FROM orders WHERE employee_id IS NULL"), 60);
  Answer feed = Call("GET", "/orders/claim-feed", Json::object(), lina);
  ASSERT_TRUE(feed.Ok()) << feed.Message();
  EXPECT_EQ((*feed.payload)["waitMinutes"], 0);
  // The reset must bring back the three seeded reviews without doubling them or leaving one out.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM order_reviews r JOIN employees e ON e.id = "
                   "r.submitter_id WHERE e.username = 'lina' AND r.state = 'pending'"),
            3);
}

// ---- Through the client's gateway ----

class OrdersClientTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    gateway::HttpClientOptions http;
    // The backend is reached over TLS at localhost, and the client has to trust the development
    // authority to accept its certificate.
    http.ca_pem = ReadText(DevFile("ca.pem"));
    client_ = std::make_unique<gateway::HttpClient>(http);
    // The port comes from the fixture, so the address can be put together only after the inherited
    // set-up.
    backend_.base_url = "https://localhost:" + std::to_string(port_) + "/api/v1";
    backend_.key = key_;
    backend_.clock = ClientClock();
  }
  void TearDown() override {
    // The client goes first, while the backend it talks to is still up.
    client_.reset();
    OrdersTest::TearDown();
  }
  // The payload, or the error text the interface would show.
  gateway::CallResult Api(const std::string& method, const std::string& path, gateway::Json body,
                          const std::string& token) {
    gateway::CallRequest req;
    req.method = method;
    req.path = path;
    // A GET carries no body, which is why callers pass nullptr for those requests.
    if (method != "GET") req.body = std::move(body);
    req.token = token;
    req.device_id = kDevice;
    return gateway::call_and_wait(*client_, backend_, std::move(req));
  }
  // Errors read as status, colon and message, for example "409:...". Success has a fixed text too,
  // so one comparison covers both and a failed check prints the actual error.
  static std::string ErrorOf(const gateway::CallResult& r) {
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "(success)";
  }

  std::unique_ptr<gateway::HttpClient> client_;
  gateway::Backend backend_;
};

TEST_F(OrdersClientTest, DealRejectedThenResubmittedAndApproved) {
  int64_t id = AddOrder(lina_, order_status::kFollowing, stage::kInTransit);
  const std::string path = "/orders/" + std::to_string(id);
  // The order is still in transit and the receipt is unknown. The receipt is what gets reported,
  // the same precedence as in the refusal table.
  EXPECT_EQ(ErrorOf(Api("POST", path + "/deal/submit", {{"receiptUrl", "x"}}, lina_token_)),
            "400:请先上传收款凭证");
  ASSERT_EQ(ErrorOf(Api("POST", path + "/logistics/advance", Json::object(), lina_token_)),
            "(success)");

  // Sends an image through the client's upload path and returns the answer with its key. After a
  // failure the object is empty, so the submit that follows has no key to send and fails as well.
  auto upload = [&] {
    gateway::UploadRequest up;
    up.token = lina_token_;
    up.purpose = "deal_receipt";
    up.file_name = "收款凭证.png";
    up.content_type = "image/png";
    // The length is given because the signature is raw bytes, not text; the eight bytes mark the
    // data as PNG, and the rest need not be a real picture.
    up.data_b64 = gateway::base64_encode(std::string("\x89PNG\r\n\x1A\n", 8) + "pixels");
    up.device_id = kDevice;
    auto r = gateway::upload_image_and_wait(*client_, backend_, up);
    EXPECT_TRUE(std::holds_alternative<gateway::Json>(r)) << ErrorOf(r);
    return std::holds_alternative<gateway::Json>(r) ? std::get<gateway::Json>(r)
                                                    : gateway::Json::object();
  };
  // Uploads a new receipt each time. The second submit is therefore refused because of the order's
  // state and not because its receipt was used before.
  auto submit = [&] {
    gateway::Json receipt = upload();
    return ErrorOf(Api("POST", path + "/deal/submit",
                       {{"receiptUrl", receipt["key"]}, {"receiptFileName", receipt["fileName"]}},
                       lina_token_));
  };
  ASSERT_EQ(submit(), "(success)");
  EXPECT_EQ(submit(), "409:订单状态已变化，请刷新");

  auto pending = Api("GET", "/reviews/pending", nullptr, wang_token_);
  ASSERT_EQ(ErrorOf(pending), "(success)");
  // Refers into the result held by pending, which has to stay alive while the items are read.
  const gateway::Json& items = std::get<gateway::Json>(pending)["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["reviewType"], "deal");
  EXPECT_EQ(items[0]["employeeName"], "李娜");
  EXPECT_EQ(items[0]["statusLabel"], "成交审核中");
  // The clock has not moved in this test, so the change is stamped with the starting time.
  EXPECT_EQ(items[0]["statusUpdatedAt"], kStartChina);
  const std::string review = "/reviews/" + std::to_string(items[0]["id"].get<int64_t>());

  EXPECT_EQ(
      ErrorOf(Api("POST", review + "/reject", {{"type", "deal"}, {"reason", "   "}}, wang_token_)),
      "400:请填写驳回原因");
  ASSERT_EQ(ErrorOf(Api("POST", review + "/reject", {{"type", "deal"}, {"reason", "金额不对"}},
                        wang_token_)),
            "(success)");
  auto detail = Api("GET", path, nullptr, lina_token_);
  ASSERT_EQ(ErrorOf(detail), "(success)");
  const gateway::Json& order = std::get<gateway::Json>(detail)["order"];
  EXPECT_EQ(order["status"], "order_following");
  EXPECT_EQ(order["dealRejectReason"], "金额不对");
  // A rejection also writes a follow-up, so the reason shows in the order's history as well as in
  // its own field.
  EXPECT_EQ(std::get<gateway::Json>(detail)["followUps"][0]["content"], "成交被驳回：金额不对");

  // The rejected order went back to following at the delivered stage, so it can be submitted again
  // without advancing it.
  ASSERT_EQ(submit(), "(success)");
  auto again = Api("GET", "/reviews/pending", nullptr, wang_token_);
  // The rejected review is no longer pending, so the first item is the one from the second submit,
  // with a new id.
  const std::string second =
      "/reviews/" + std::to_string(std::get<gateway::Json>(again)["items"][0]["id"].get<int64_t>());
  ASSERT_EQ(ErrorOf(Api("POST", second + "/approve", {{"type", "deal"}}, wang_token_)),
            "(success)");
  EXPECT_EQ(ErrorOf(Api("POST", second + "/approve", {{"type", "deal"}}, wang_token_)),
            "409:这条审批已处理");
  auto done = Api("GET", path, nullptr, lina_token_);
  EXPECT_EQ(std::get<gateway::Json>(done)["order"]["status"], "order_completed");
  EXPECT_EQ(std::get<gateway::Json>(done)["order"]["statusLabel"], "已成交");
}

}  // namespace
}  // namespace backend::testing
