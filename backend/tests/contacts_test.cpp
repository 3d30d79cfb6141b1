// The address book through the client's own gateway, on the injected
// clock: who reaches which contact, the refusals of what an employee types,
// number changes under review, handovers racing with follow-ups and with
// each other, the device id, text stored as sent, and the demo books.
#include <barrier>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "backend/contacts/contacts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

// Checks the address book from the calls an employee makes down to the rows they leave.
// ContactsTest works with a small team: wang_ manages lina_, zhang_ and liu_, liu_ manages zhou_,
// and chen_ stands outside. Its tests put contacts straight into the database, act on them through
// the gateway with one of the team's tokens, then compare the answer text and read the tables
// back. Time moves only when a test sets offset_, so limits can be hit to the second.
// DemoContactsTest does the same on the seeded demo accounts, where counts are fixed by the seed.
const std::string kMissing = "404:联系人不存在";
const std::string kStaffRefused = "403:只有经理可以划转联系人";
// Expected whenever the deviceId in a body is absent, of another type or not the calling device's.
const std::string kWrongDevice = "400:设备标识不一致";

// Counts pieces, not bytes: Repeat("名", 41) is 41 characters but 123 bytes in UTF-8, which is what
// tells a limit in characters from one in bytes. Zero times gives an empty string.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class ContactsTest : public TeamFixture {
 protected:
  // A contact of `employee` added a day ago, written straight into the
  // database.
  int64_t AddContact(int64_t employee, std::string_view kind = contact_kind::kOwner,
                     const std::function<void(Contact&)>& tweak = {}) {
    Contact c;
    c.employee_id = employee;
    c.kind = kind;
    c.name = "刘建华";
    // Gives every contact its own 11-digit number, 13900001013 for the first and 13900002026 for
    // the second, so a duplicate number appears only where a test sets one.
    c.phone = std::to_string(13900000000LL + ++seq_ * 1013);
    c.intake_label = intake::kSelf;
    // One day old is well inside the three days after which a shipper counts as quiet.
    c.created_at = Now() - 86400;
    c.updated_at = c.created_at;
    // Runs last so that it can override any default above; an empty function is skipped. A tweak
    // of created_at leaves updated_at as it was.
    if (tweak) tweak(c);
    auto conn = service_->Db().Acquire();
    return InsertContact(*conn, c, {});
  }
  // A body for the contact `id`, from this device.
  static Json Body(int64_t id, Json fields = Json::object()) {
    // Written after the caller's fields, so id and deviceId here win over the same keys in
    // `fields`. A test that needs a wrong or absent device has to build its body by hand.
    fields["id"] = id;
    fields["deviceId"] = kDevice;
    return fields;
  }
  Json Detail(const std::string& token, int64_t id) {
    return PostOk(token, "/contacts/detail", Body(id));
  }
  Json List(const std::string& token, const std::string& kind, const std::string& q = "",
            const std::string& scope = "") {
    // q and scope are sent even when empty. An empty scope gives the caller's own book, for a
    // manager too.
    return Get(token, "/contacts", {{"kind", kind}, {"q", q}, {"scope", scope}})["items"];
  }
  std::vector<int64_t> ListIds(const std::string& token, const std::string& kind,
                               const std::string& q = "", const std::string& scope = "") {
    // Keeps the order of the answer, so comparing with a vector checks sorting as well; tests that
    // don't care about order put the ids in a set.
    std::vector<int64_t> ids;
    for (const auto& item : List(token, kind, q, scope)) ids.push_back(item["id"]);
    return ids;
  }
  std::string PhoneOf(int64_t id) {
    auto conn = service_->Db().Acquire();
    // Read from the table and not through a call, so it works for contacts the token under test
    // cannot reach. An unknown id gives an empty string.
    auto q = conn->Prepare("SELECT phone FROM contacts WHERE id = ?");
    q.With(id);
    return q.Next() ? q.Text(0) : "";
  }
  int64_t OwnerOf(int64_t id) {
    // Deleted contacts are not filtered out.
    return SqlInt("SELECT employee_id FROM contacts WHERE id = " + std::to_string(id));
  }
  std::string Review(int64_t id, PhoneVerdict verdict, std::string_view note = "") {
    auto conn = service_->Db().Acquire();
    // The reviewer's decision is taken directly on the database, not through a call. An empty
    // string means it went through; otherwise the text says why not.
    return ReviewPhoneChange(*conn, id, verdict, note, Now());
  }

  // Shared by contact numbers and, in the related-orders test, order numbers. It only grows, so
  // neither repeats within a test.
  int64_t seq_ = 0;
};

// ---- Who reaches a contact ----

TEST_F(ContactsTest, WhoReachesWhichContact) {
  // Each call on a fresh contact of `owner`; transfers to `to`.
  struct Row {
    const char* who;
    const std::string* token;
    int64_t owner;
    int64_t to;
    std::string reach;     // detail, every change, dial, related orders, delete
    std::string transfer;  // transfer
  };
  // Reach goes exactly one level down: wang_ reaches the contacts of liu_ but not those of zhou_,
  // who is below liu_. A contact out of reach answers like one that does not exist, so the caller
  // cannot tell the two apart. Transfer has its own column because staff are refused it even on
  // their own contact, with 403 whoever holds it.
  const std::vector<Row> rows = {
      {"staff, own", &lina_token_, lina_, zhang_, kOk, kStaffRefused},
      {"staff, her manager's", &lina_token_, wang_, zhang_, kMissing, kStaffRefused},
      {"staff, a teammate's", &lina_token_, zhang_, lina_, kMissing, kStaffRefused},
      {"staff, another team's", &lina_token_, chen_, zhang_, kMissing, kStaffRefused},
      {"manager, own", &wang_token_, wang_, zhang_, kOk, kOk},
      {"manager, a subordinate's", &wang_token_, lina_, zhang_, kOk, kOk},
      {"manager, a subordinate manager's", &wang_token_, liu_, lina_, kOk, kOk},
      {"manager, two levels down", &wang_token_, zhou_, zhang_, kMissing, kMissing},
      {"manager, without a team", &wang_token_, chen_, zhang_, kMissing, kMissing},
      {"manager below, his team's", &liu_token_, zhou_, liu_, kOk, kOk},
      {"manager below, his manager's", &liu_token_, wang_, liu_, kMissing, kMissing},
  };
  for (const Row& r : rows) {
    // Each row ends by deleting its contact, so no row can reuse the one before.
    int64_t id = AddContact(r.owner);
    EXPECT_EQ(Post(*r.token, "/contacts/detail", Body(id)), r.reach) << r.who;
    // The stored number is sent back unchanged, so the save starts no number review and touches
    // just the name and the note.
    EXPECT_EQ(Post(*r.token, "/contacts/update",
                   Body(id, {{"name", "刘师傅"}, {"phone", PhoneOf(id)}, {"note", "改过"}})),
              r.reach)
        << r.who;
    // Five of the eleven rows reach their contact, which gives the five logged calls counted at
    // the end.
    EXPECT_EQ(Post(*r.token, "/contacts/dial", Body(id)), r.reach) << r.who;
    EXPECT_EQ(Post(*r.token, "/contacts/flags", Body(id, {{"watched", true}})), r.reach) << r.who;
    EXPECT_EQ(Post(*r.token, "/contacts/follow-ups", Body(id, {{"content", "跟进"}})), r.reach)
        << r.who;
    EXPECT_EQ(Post(*r.token, "/contacts/appointments",
                   Body(id, {{"purpose", "talk"}, {"scheduledAt", "2026-05-02 09:00"}})),
              r.reach)
        << r.who;
    EXPECT_EQ(Post(*r.token, "/contacts/related-orders", Body(id)), r.reach) << r.who;
    // One query for all the writes above: the row counts only if the new name and note, the watch,
    // a follow-up and an appointment are all there.
    EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts c WHERE id = " + std::to_string(id) +
                     " AND name = '刘师傅' AND note = '改过' AND watched = 1 AND EXISTS (SELECT 1 "
                     "FROM contact_follow_ups f WHERE f.contact_id = c.id) AND EXISTS (SELECT 1 "
                     "FROM contact_appointments a WHERE a.contact_id = c.id)"),
              r.reach == kOk ? 1 : 0)
        << r.who;
    // Deleting stamps deleted_at and leaves the row in the table, which is what the count below
    // relies on.
    EXPECT_EQ(Post(*r.token, "/contacts/delete", Body(id)), r.reach) << r.who;
    EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE deleted_at IS NOT NULL AND id = " +
                     std::to_string(id)),
              r.reach == kOk ? 1 : 0)
        << r.who;

    // A second contact, because the first is gone by now in the rows that could reach it.
    int64_t moved = AddContact(r.owner);
    EXPECT_EQ(Post(*r.token, "/contacts/transfer", Body(moved, {{"toEmployeeId", r.to}})),
              r.transfer)
        << r.who;
    // A refused transfer must leave the holder unchanged, not just answer with an error.
    EXPECT_EQ(OwnerOf(moved), r.transfer == kOk ? r.to : r.owner) << r.who;
  }
  // The calls that reached nobody's contact left no call in the log.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM call_reveals"), 5);
}

TEST_F(ContactsTest, ListsByKindScopeAndLiteralSearch) {
  // The tweak takes `name` by reference, which holds because AddContact calls it before returning.
  auto named = [this](int64_t owner, std::string name, std::string_view kind = "owner") {
    return AddContact(owner, kind, [&](Contact& c) { c.name = name; });
  };
  const int64_t own = named(wang_, "王建国的货主");
  const int64_t linas = named(lina_, "100%纯");
  const int64_t zhangs = named(zhang_, "王_五");
  const int64_t lius = named(liu_, "王五");
  // These two ids are not kept: the contacts exist to be absent from the manager's team list, one
  // for being two levels down, the other for being outside the team.
  named(zhou_, "周敏的货主");
  named(chen_, "陈静的货主");
  const int64_t driver = AddContact(lina_, "driver", [](Contact& c) {
    c.name = "张建军";
    c.plate = "苏E·7K392";
    // Holds the run 1234567 after its first two characters, which the number search below looks
    // for.
    c.phone = "13812345678";
  });

  std::set<int64_t> team;
  for (int64_t id : ListIds(wang_token_, "owner", "", "team")) team.insert(id);
  EXPECT_EQ(team, (std::set<int64_t>{own, linas, zhangs, lius}));
  EXPECT_EQ(ListIds(wang_token_, "owner", "", "mine"), std::vector<int64_t>{own});
  EXPECT_EQ(ListIds(wang_token_, "owner"), std::vector<int64_t>{own});
  // A non-manager's team is her own book.
  EXPECT_EQ(ListIds(lina_token_, "owner", "", "team"), std::vector<int64_t>{linas});
  EXPECT_EQ(ListIds(lina_token_, "driver"), std::vector<int64_t>{driver});

  struct Row {
    const char* q;
    std::vector<int64_t> found;
  };
  // What is typed is matched as plain text. If "%" worked as a LIKE wildcard it would find all
  // four shippers in reach instead of the one whose name contains it, and "_" likewise. " 王五 "
  // must lose its spaces to match, and then finds 王五 but not 王_五.
  const std::vector<Row> searches = {
      {"%", {linas}},      // no wildcard
      {"_", {zhangs}},     // no wildcard
      {"王%", {}},         //
      {" 王五 ", {lius}},  // trimmed
      {"王", {own, zhangs, lius}},
      {"100%纯", {linas}},
  };
  for (const Row& s : searches) {
    std::set<int64_t> want(s.found.begin(), s.found.end()), got;
    for (int64_t id : ListIds(wang_token_, "owner", s.q, "team")) got.insert(id);
    EXPECT_EQ(got, want) << s.q;
  }
  // Parts of the plate in either letter case, a run of digits inside the phone and the start of
  // the name all lead to the same driver.
  for (const char* q : {"苏e·7k3", "7K392", "1234567", "张建"}) {
    EXPECT_EQ(ListIds(lina_token_, "driver", q), std::vector<int64_t>{driver}) << q;
  }
  // One character longer than the plate: the plate has to contain the term, not the other way
  // round.
  EXPECT_TRUE(ListIds(lina_token_, "driver", "苏E·7K3920").empty());

  // The books know the kinds owner and driver; "shipper" is a party of an order and is refused
  // here.
  EXPECT_EQ(ErrorOf(Api("GET", "/contacts", lina_token_, {}, {{"kind", "shipper"}})),
            "400:联系人类型不正确");
  EXPECT_EQ(
      ErrorOf(Api("GET", "/contacts", lina_token_, {}, {{"kind", "owner"}, {"scope", "all"}})),
      "400:通讯录范围不正确");
}

TEST_F(ContactsTest, QuietShippersAfterThreeDaysWatchedFirst) {
  // Its last follow-up is 60 seconds short of the limit. That it was added ten days ago does not
  // matter, since a follow-up takes the place of the creation time.
  const int64_t followed = AddContact(lina_, "owner", [this](Contact& c) {
    c.created_at = Now() - 10 * 86400;
    c.last_follow_at = Now() - kContactStaleAfter + 60;
  });
  const int64_t never = AddContact(lina_, "owner", [this](Contact& c) {
    c.created_at = Now() - kContactStaleAfter + 30;  // added, nothing written since
  });
  const int64_t driver = AddContact(lina_, "driver", [this](Contact& c) {
    c.created_at = Now() - 30 * 86400;  // drivers never count as quiet
  });
  // Maps each id to its followStale flag, so the checks do not depend on the order of the list.
  auto stale = [&](const std::string& kind) {
    std::map<int64_t, bool> out;
    for (const auto& item : List(lina_token_, kind)) out[item["id"]] = item["followStale"];
    return out;
  };
  // At offset 0 the two are still 60 and 30 seconds short of the limit.
  EXPECT_EQ(stale("owner"), (std::map<int64_t, bool>{{followed, false}, {never, false}}));
  // Now `never` is exactly kContactStaleAfter old, and that already counts as quiet.
  offset_ = 30;
  EXPECT_EQ(stale("owner"), (std::map<int64_t, bool>{{followed, false}, {never, true}}));
  offset_ = 60;
  EXPECT_EQ(stale("owner"), (std::map<int64_t, bool>{{followed, true}, {never, true}}));
  // A month without a word, and still not quiet.
  EXPECT_EQ(stale("driver"), (std::map<int64_t, bool>{{driver, false}}));

  // A follow-up makes it fresh again; a watched contact comes first.
  Json follow =
      PostOk(lina_token_, "/contacts/follow-ups", Body(followed, {{"content", "已联系"}}));
  EXPECT_EQ(follow["followUps"][0]["content"], "已联系");
  EXPECT_EQ(follow["followUps"][0]["createdAt"], BackendTime(Now()));
  // The follow-up was written at offset 60, so the age of `followed` starts again from zero there.
  EXPECT_EQ(stale("owner"), (std::map<int64_t, bool>{{followed, false}, {never, true}}));
  EXPECT_EQ(ListIds(lina_token_, "owner"), (std::vector<int64_t>{followed, never}));
  Json watched = PostOk(lina_token_, "/contacts/flags", Body(never, {{"watched", true}}));
  EXPECT_EQ(watched["item"]["watched"], true);
  // The same two contacts in the opposite order to the list above, with the watch as the one
  // change between them.
  EXPECT_EQ(ListIds(lina_token_, "owner"), (std::vector<int64_t>{never, followed}));
  // Entry 1 is `followed` now that the watched contact leads. The time matches to the second
  // because the clock has not moved since the follow-up.
  EXPECT_EQ(List(lina_token_, "owner")[1]["lastFollowAt"], BackendTime(Now()));
}

// ---- What the employee types ----

TEST_F(ContactsTest, RefusalsOfWhatIsTyped) {
  // The numbers of this contact and the next are the ones the duplicate rows run into.
  const int64_t shipper = AddContact(lina_, "owner", [](Contact& c) {
    c.name = "老刘";
    c.phone = "13800138000";
  });
  const int64_t driver = AddContact(lina_, "driver", [](Contact& c) {
    c.name = "张师傅";
    c.phone = "13953600001";
  });
  // Starts from a body that would be accepted and overwrites the named fields, so a refusal can be
  // put down to what the row changed.
  auto create = [](Json fields) {
    Json body = {{"kind", "owner"}, {"name", "新货主"}, {"phone", "13700000000"},
                 {"plate", ""},     {"note", ""},       {"deviceId", kDevice}};
    for (auto& [k, v] : fields.items()) body[k] = v;
    return body;
  };
  // Repeats the shipper's stored name and number, so a row without a phone of its own asks for no
  // number change.
  auto update = [](int64_t id, Json fields) {
    Json body = Body(id, {{"name", "老刘"}, {"phone", "13800138000"}, {"plate", ""}, {"note", ""}});
    for (auto& [k, v] : fields.items()) body[k] = v;
    return body;
  };
  auto appointment = [](int64_t id, const char* purpose, const char* at) {
    return Body(id, {{"purpose", purpose}, {"scheduledAt", at}, {"note", ""}});
  };
  struct Row {
    std::string path;
    Json body;
    std::string outcome;
  };
  // The rows run in order on one book. The refused ones must leave nothing behind, while each
  // accepted create needs a number of its own. Four creates pass, which with the two contacts
  // above makes the six counted below. Length limits are tried on both sides, such as 41 and 40
  // characters for a name or 6 and 7 digits for a phone. Duplicates are refused across kinds, and
  // the purposes allowed depend on the kind: ship for a shipper, depart for a driver.
  const std::vector<Row> rows = {
      {"/contacts", create({{"kind", "shipper"}}), "400:联系人类型不正确"},
      {"/contacts", create({{"name", " \u3000 "}}), "400:请填写姓名"},
      {"/contacts", create({{"name", Repeat("名", 41)}}), "400:姓名不能超过40个字"},
      {"/contacts", create({{"phone", "138001"}}), "400:电话要填7到16位数字"},
      {"/contacts", create({{"phone", std::string(17, '1')}}), "400:电话要填7到16位数字"},
      {"/contacts", create({{"phone", "138-0013-8000"}}), "400:电话要填7到16位数字"},
      {"/contacts", create({{"phone", "1380013800a"}}), "400:电话要填7到16位数字"},
      {"/contacts", create({{"kind", "driver"}, {"plate", Repeat("鲁", 17)}}),
       "400:车牌不能超过16个字符"},
      {"/contacts", create({{"note", Repeat("备", 501)}}), "400:备注不能超过500字"},
      {"/contacts", create({{"phone", "13800138000"}}), "400:通讯录里已有这个号码（老刘）"},
      {"/contacts/update", update(shipper, {{"phone", "13953600001"}}),
       "400:通讯录里已有这个号码（张师傅）"},
      {"/contacts/update", update(shipper, {{"name", ""}}), "400:请填写姓名"},
      {"/contacts/update", update(shipper, {{"note", Repeat("备", 501)}}), "400:备注不能超过500字"},
      {"/contacts/follow-ups", Body(shipper, {{"content", " \n "}}), "400:请填写跟进内容"},
      {"/contacts/follow-ups", Body(shipper, {{"content", Repeat("跟", 1001)}}),
       "400:跟进内容不能超过1000字"},
      {"/contacts/appointments", appointment(shipper, "depart", "2026-05-01 11:00"),
       "400:预约类型不正确"},
      {"/contacts/appointments", appointment(driver, "ship", "2026-05-01 11:00"),
       "400:预约类型不正确"},
      {"/contacts/appointments", appointment(shipper, "call", "2026-05-01 11:00"),
       "400:预约类型不正确"},
      // Now is 2026-05-01 10:00 in China.
      {"/contacts/appointments", appointment(shipper, "talk", "2026-05-01 10:00"),
       "400:预约时间要晚于现在"},
      {"/contacts/appointments", appointment(shipper, "talk", "2026-05-01 09:59"),
       "400:预约时间要晚于现在"},
      {"/contacts/appointments", appointment(shipper, "talk", "2026/05/01 11:00"),
       "400:预约时间格式不对"},
      {"/contacts/appointments", appointment(shipper, "talk", "2026-05-01 11:00:00"),
       "400:预约时间格式不对"},
      {"/contacts/appointments", appointment(shipper, "talk", "2026-02-29 11:00"),
       "400:预约时间格式不对"},
      {"/contacts/appointments", appointment(shipper, "talk", ""), "400:预约时间格式不对"},
      // Accepted, at the edges.
      {"/contacts", create({{"name", Repeat("名", 40)}, {"phone", "1234567"}}), kOk},
      {"/contacts", create({{"name", "  两端空格  "}, {"phone", std::string(16, '9')}}), kOk},
      {"/contacts", create({{"phone", "13700000001"}, {"plate", "鲁A12345"}}), kOk},
      {"/contacts",
       create({{"kind", "driver"}, {"phone", "13700000002"}, {"plate", Repeat("鲁", 16)}}), kOk},
      {"/contacts/follow-ups", Body(shipper, {{"content", Repeat("跟", 1000)}}), kOk},
      {"/contacts/appointments", appointment(shipper, "ship", "2026-05-01 10:01"), kOk},
      {"/contacts/appointments", appointment(driver, "depart", "2026-05-02T08:00"), kOk},
  };
  // The body is printed on failure, since many rows share a path.
  for (const Row& r : rows) {
    EXPECT_EQ(Post(lina_token_, r.path, r.body), r.outcome) << r.path << " " << r.body.dump();
  }
  // What the accepted ones stored: trimmed names, no plate on a shipper.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts"), 6);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE name = '两端空格'"), 1);
  // The create sent a plate with kind owner; it was accepted and the plate dropped, not refused.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE phone = '13700000001' AND plate = ''"), 1);
  // Just the text of exactly 1000 characters: the blank one and the one of 1001 left no row.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contact_follow_ups"), 1);
  Json appointments = Detail(lina_token_, driver)["appointments"];
  ASSERT_EQ(appointments.size(), 1u);
  EXPECT_EQ(appointments[0]["purposeLabel"], "预约出车");
  // It was sent as 2026-05-02T08:00. The T becomes a space, seconds are added, and the hour stays
  // as typed, in China time.
  EXPECT_EQ(appointments[0]["scheduledAt"], "2026-05-02 08:00:00");
}

// A number is a number wherever it is typed: what an order took, the book
// takes, and a contact saved from an order can be saved again as it is.
TEST_F(ContactsTest, OneRuleForANumberFromOrderToBook) {
  // The order form and the book word their refusals differently; what must agree is which numbers
  // they refuse.
  const std::string kBookRefusal = "400:电话要填7到16位数字";
  struct Row {
    const char* name;
    std::string phone;
    bool number;
  };
  // Sits on both edges of 7 to 16 digits: 7 and 16 pass, 6 and 17 do not, and hyphens are refused
  // whatever the number of digits.
  const std::vector<Row> rows = {
      {"seven digits", "1234567", true},
      {"a landline with an extension", "0531888866661234", true},
      {"six digits", "123456", false},
      {"seventeen digits", "05318888666612345", false},
      {"hyphens", "0531-88886666", false},
  };
  for (const Row& row : rows) {
    const Json entry = {{"contactName", "王经理"},
                        {"contactPhone", row.phone},
                        {"origin", "济南"},
                        {"dest", "南京"}};
    const std::string created = Post(lina_token_, "/orders/self", entry);
    // Goes into the book of zhang_, not that of lina_, so that her own save from the order further
    // down does not meet a duplicate.
    const std::string added = Post(zhang_token_, "/contacts",
                                   Json{{"kind", "owner"},
                                        {"name", "王经理"},
                                        {"phone", row.phone},
                                        {"plate", ""},
                                        {"note", ""},
                                        {"deviceId", kDevice}});
    if (!row.number) {
      EXPECT_EQ(created, "400:电话号码不对") << row.name;
      EXPECT_EQ(added, kBookRefusal) << row.name;
      // No order was stored for a refused number, so there is nothing to save from.
      continue;
    }
    ASSERT_EQ(created, kOk) << row.name;
    EXPECT_EQ(added, kOk) << row.name;
    // The order is found by its number, which works because every row uses a different one.
    const int64_t order = SqlInt("SELECT id FROM orders WHERE contact_phone = '" + row.phone + "'");
    ASSERT_EQ(Post(lina_token_, "/contacts/from-order",
                   {{"orderId", order},
                    {"party", "shipper"},
                    {"name", "王经理"},
                    {"phone", row.phone},
                    {"plate", ""},
                    {"deviceId", kDevice}}),
              kOk)
        << row.name;
    // The employee has to be part of the query: zhang_ holds a contact with the same number.
    const int64_t saved =
        SqlInt("SELECT id FROM contacts WHERE employee_id = " + std::to_string(lina_) +
               " AND phone = '" + row.phone + "'");
    // Sends back the number that came from the order; only the note is new, so this must pass the
    // book's own check of a number.
    EXPECT_EQ(Post(lina_token_, "/contacts/update",
                   Body(saved, {{"name", "王经理"},
                                {"phone", row.phone},
                                {"plate", ""},
                                {"note", "济南的老客户"}})),
              kOk)
        << row.name;
  }
}

// ---- Number changes ----

TEST_F(ContactsTest, NewNumberWaitsForReview) {
  // The number runs through every end a change can have: 02 is replaced by 03, 03 approved, 04
  // rejected, 05 withdrawn and 06 blocked, so the book ends on 03.
  const int64_t id = AddContact(lina_, "owner", [](Contact& c) { c.phone = "13800000001"; });
  auto save = [&](const std::string& phone, const std::string& name = "刘建华") {
    return PostOk(lina_token_, "/contacts/update",
                  Body(id, {{"name", name}, {"phone", phone}, {"plate", ""}, {"note", ""}}));
  };
  // The first entry is the right one because this is the only shipper in her book; the contact
  // added later is a driver and not in this list.
  auto listed = [&] { return List(lina_token_, "owner")[0]; };
  auto dialled = [&] { return PostOk(lina_token_, "/contacts/dial", Body(id))["phone"]; };

  // The name is saved at once; the number waits, and list and dial keep the old one.
  Json first = save("13800000002", "刘老板");
  EXPECT_EQ(first["phonePending"], true);
  EXPECT_FALSE(first.contains("message"));
  EXPECT_EQ(first["item"]["name"], "刘老板");
  EXPECT_EQ(first["item"]["phone"], "13800000001");
  EXPECT_EQ(listed()["phonePending"], true);
  EXPECT_EQ(listed()["phone"], "13800000001");
  EXPECT_EQ(dialled(), "13800000001");
  // A newer number replaces the waiting one; saving the old one again
  // (other fields changed) leaves it waiting.
  save("13800000003", "刘老板");
  Json kept = save("13800000001", "刘总");
  // In the answer to a save the flag tells whether this save set a number waiting. It is false
  // here although 03 still waits, as the detail below shows.
  EXPECT_EQ(kept["phonePending"], false);
  Json change = Detail(lina_token_, id)["phoneChange"];
  EXPECT_EQ(change["status"], "pending");
  EXPECT_EQ(change["oldPhone"], "13800000001");
  EXPECT_EQ(change["newPhone"], "13800000003");
  // The newer number took the place of 02 and did not queue behind it: one change waits per
  // contact.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contact_phone_changes WHERE status = 'pending'"), 1);

  EXPECT_EQ(Review(id, PhoneVerdict::kApprove), "");
  EXPECT_EQ(listed()["phone"], "13800000003");
  EXPECT_EQ(listed()["phonePending"], false);
  EXPECT_EQ(dialled(), "13800000003");
  // An approved change disappears from the detail, whereas a rejected one stays there with the
  // reviewer's note.
  EXPECT_EQ(Detail(lina_token_, id)["phoneChange"], nullptr);
  EXPECT_NE(Review(id, PhoneVerdict::kApprove), "");  // nothing waits now

  // No name given, so the default puts 刘建华 back; the name is saved at once, as before.
  save("13800000004");
  EXPECT_EQ(Review(id, PhoneVerdict::kReject, "空号"), "");
  EXPECT_EQ(listed()["phone"], "13800000003");
  EXPECT_EQ(dialled(), "13800000003");
  change = Detail(lina_token_, id)["phoneChange"];
  EXPECT_EQ(change["status"], "rejected");
  EXPECT_EQ(change["newPhone"], "13800000004");
  EXPECT_EQ(change["reviewNote"], "空号");

  // Withdrawn by the employee; a second withdrawal finds nothing.
  save("13800000005");
  EXPECT_EQ(Post(lina_token_, "/contacts/phone-change/cancel", Body(id)), kOk);
  // Unlike cancelling an appointment twice, this is an error the second time.
  EXPECT_EQ(Post(lina_token_, "/contacts/phone-change/cancel", Body(id)),
            "409:没有待审核的号码修改");
  EXPECT_EQ(Detail(lina_token_, id)["phoneChange"], nullptr);
  EXPECT_EQ(listed()["phonePending"], false);

  // A number that came into the book meanwhile cannot be approved.
  save("13800000006");
  // Written straight into the table after 06 was already waiting, so the clash can first show when
  // the change is approved.
  AddContact(lina_, "driver", [](Contact& c) { c.phone = "13800000006"; });
  EXPECT_NE(Review(id, PhoneVerdict::kApprove), "");
  // The refused approval leaves the last approved number in place.
  EXPECT_EQ(PhoneOf(id), "13800000003");

  // She is told of both decisions.
  Json notes = Get(lina_token_, "/notifications")["items"];
  std::vector<std::string> titles;
  for (const auto& n : notes) {
    EXPECT_EQ(n["refType"], "contact");
    EXPECT_EQ(n["refId"], id);
    titles.push_back(n["title"]);
  }
  // Newest first. The withdrawal and the approval that failed brought no notice, so just two of
  // the decisions above appear.
  EXPECT_EQ(titles, (std::vector<std::string>{"号码修改被驳回", "号码修改已通过"}));
}

// ---- Handovers ----

TEST_F(ContactsTest, FollowUpsDuringAHandoverMoveWithTheContacts) {
  std::vector<int64_t> ids;
  // i % 3 is 0 for 0, 3, 6 and 9, which makes four drivers and six shippers, so the handover has
  // both kinds to move.
  for (int i = 0; i < 10; ++i) ids.push_back(AddContact(lina_, i % 3 ? "owner" : "driver"));
  // She writes round her contacts until she is refused; her manager writes
  // on all of them, before, during and after the handover.
  constexpr size_t kMostWrites = 400;
  // Each thread fills one of these three and nobody reads them before the joins, so they need no
  // lock.
  std::vector<std::string> hers, his;
  Json moved;
  // Holds the three threads until all are ready, so the handover really overlaps with the writing.
  std::barrier start(3);
  std::thread handover([&] {
    start.arrive_and_wait();
    moved = PostOk(wang_token_, "/contacts/transfer-all",
                   {{"fromEmployeeId", lina_}, {"toEmployeeId", zhang_}, {"deviceId", kDevice}});
  });
  std::thread lina([&] {
    start.arrive_and_wait();
    // The first write is made whatever happens, since `hers` is empty. After that she goes on
    // while the last answer was kOk, and the cap ends the loop if a refusal never comes.
    while (hers.size() < kMostWrites && (hers.empty() || hers.back() == kOk)) {
      const size_t i = hers.size();
      hers.push_back(Post(lina_token_, "/contacts/follow-ups",
                          Body(ids[i % ids.size()], {{"content", "李娜 " + std::to_string(i)}})));
    }
  });
  std::thread wang([&] {
    start.arrive_and_wait();
    // Three rounds over ten contacts, 30 writes. He must never be refused, because the giver and
    // the taker are both in his team and the contact is in reach at every moment.
    for (size_t i = 0; i < 3 * ids.size(); ++i) {
      his.push_back(Post(wang_token_, "/contacts/follow-ups",
                         Body(ids[i % ids.size()], {{"content", "王建国 " + std::to_string(i)}})));
    }
  });
  // All three must have ended before their results are read below.
  handover.join();
  lina.join();
  wang.join();

  EXPECT_EQ(moved["moved"], 10);
  for (const auto& outcome : his) EXPECT_EQ(outcome, kOk);
  // Refused once the contacts were no longer hers, and only then.
  ASSERT_LT(hers.size(), kMostWrites);
  EXPECT_EQ(hers.back(), kMissing);
  // The last entry is the refusal that ended her loop, so everything before it was accepted.
  const size_t accepted = hers.size() - 1;
  for (size_t i = 0; i < accepted; ++i) EXPECT_EQ(hers[i], kOk) << i;
  // Every accepted follow-up is with its contact in 张伟's book.
  size_t shown = 0;
  for (int64_t id : ids) {
    EXPECT_EQ(OwnerOf(id), zhang_);
    shown += Detail(zhang_token_, id)["followUps"].size();
  }
  // With 12 of hers accepted this would be 12 + 30 = 42: a follow-up that was answered with
  // success but lost in the handover would make it less.
  EXPECT_EQ(shown, accepted + his.size());
  // The same total counted in the table, so no row hangs on a contact outside the ten.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contact_follow_ups"),
            static_cast<int64_t>(accepted + his.size()));
  EXPECT_TRUE(ListIds(lina_token_, "owner").empty());
  // Both kinds added together, as a list shows one kind at a time.
  EXPECT_EQ(ListIds(zhang_token_, "owner").size() + ListIds(zhang_token_, "driver").size(),
            ids.size());
}

TEST_F(ContactsTest, TwoManagersMovingOneContactOneWins) {
  // 刘洋's contact: he reaches it as its holder, 王建国 as his manager. Once
  // one has moved it into his own team, the other reaches it no more.
  for (int round = 0; round < 6; ++round) {
    // A fresh contact each round, since the one before has already moved. Several rounds give
    // either manager the chance to come first.
    const int64_t id = AddContact(liu_);
    std::string by_wang, by_liu;
    std::barrier start(2);
    std::thread a([&] {
      start.arrive_and_wait();
      by_wang = Post(wang_token_, "/contacts/transfer", Body(id, {{"toEmployeeId", zhang_}}));
    });
    std::thread b([&] {
      start.arrive_and_wait();
      by_liu = Post(liu_token_, "/contacts/transfer", Body(id, {{"toEmployeeId", zhou_}}));
    });
    a.join();
    b.join();
    // Comparing two booleans with NE means exactly one succeeded. Fatal, because the checks below
    // work out the holder from who won.
    ASSERT_NE(by_wang == kOk, by_liu == kOk) << round << ": " << by_wang << " / " << by_liu;
    // The loser gets 404 and not a conflict: once with zhang_ the contact is outside the team of
    // liu_, and once with zhou_ it is two levels below wang_.
    EXPECT_EQ(by_wang == kOk ? by_liu : by_wang, kMissing) << round;
    EXPECT_EQ(OwnerOf(id), by_wang == kOk ? zhang_ : zhou_) << round;
    // One transfer on record: the losing attempt left no row.
    EXPECT_EQ(
        SqlInt("SELECT COUNT(*) FROM contact_transfers WHERE contact_id = " + std::to_string(id)),
        1);
  }
}

TEST_F(ContactsTest, TransfersStayInTheTeamAndSkipLeavers) {
  auto names = [&](const std::string& query) {
    std::vector<std::pair<std::string, bool>> out;
    gateway::Query q;
    // With an empty argument the parameter is left out altogether, which is how the list is asked
    // for without leavers.
    if (!query.empty()) q.emplace_back("inactive", query);
    // The Json copy keeps the list alive for the whole loop; without it the range could refer into
    // an answer that is gone before the first step.
    for (const auto& item : Json(Get(wang_token_, "/contacts/assignees", q)["items"])) {
      out.emplace_back(item["name"].get<std::string>(), item["left"].get<bool>());
    }
    return out;
  };
  using Names = std::vector<std::pair<std::string, bool>>;
  // The manager himself comes first, then his direct team. zhou_, two levels down, is no
  // candidate.
  EXPECT_EQ(names(""),
            (Names{{"王建国", false}, {"李娜", false}, {"张伟", false}, {"刘洋", false}}));
  EXPECT_EQ(ErrorOf(Api("GET", "/contacts/assignees", lina_token_)), kStaffRefused);

  // 张伟 leaves: he cannot sign in, and he only gives.
  Sql("UPDATE employees SET left_at = " + std::to_string(Now() - 60) +
      " WHERE id = " + std::to_string(zhang_));
  EXPECT_EQ(names(""), (Names{{"王建国", false}, {"李娜", false}, {"刘洋", false}}));
  // The leaver keeps his place among the others and is marked, so his book can still be chosen as
  // the one to give.
  EXPECT_EQ(names("1"),
            (Names{{"王建国", false}, {"李娜", false}, {"张伟", true}, {"刘洋", false}}));
  EXPECT_EQ(ErrorOf(Api("POST", "/auth/login", "",
                        {{"username", "zhang"}, {"password", "pw-zhang"}, {"deviceId", kDevice}})),
            "403:这个账号已停用");
  // The session was opened before he left and nothing here revoked it; setting left_at alone is
  // enough to end it.
  EXPECT_EQ(ErrorOf(Api("GET", "/contacts", zhang_token_, {}, {{"kind", "owner"}})),
            "401:登录已失效，请重新登录");

  const int64_t linas = AddContact(lina_, "owner", [](Contact& c) {
    c.name = "老刘";
    c.phone = "13800138000";
  });
  // Same number as the contact above, under the default name 刘建华, which the refusal for liu_
  // quotes.
  AddContact(liu_, "owner", [](Contact& c) { c.phone = "13800138000"; });
  struct Row {
    int64_t to;
    std::string outcome;
  };
  // Moving a single contact onto a number the taker already has is refused with 409, whereas
  // handing over a whole book folds the two together, as further down.
  const std::vector<Row> refusals = {
      {lina_, "400:联系人已在这位同事名下"},
      {zhang_, "400:这位同事已离职，不能接手"},
      {chen_, "400:只能在本组同事之间划转"},
      {zhou_, "400:只能在本组同事之间划转"},
      {liu_, "409:刘洋的通讯录里已有这个号码（刘建华）"},
  };
  for (const Row& r : refusals) {
    EXPECT_EQ(Post(wang_token_, "/contacts/transfer", Body(linas, {{"toEmployeeId", r.to}})),
              r.outcome)
        << r.to;
  }
  // None of the five refusals moved it.
  EXPECT_EQ(OwnerOf(linas), lina_);

  auto all = [&](const std::string& token, int64_t from, int64_t to) {
    return Api("POST", "/contacts/transfer-all", token,
               {{"fromEmployeeId", from}, {"toEmployeeId", to}, {"deviceId", kDevice}});
  };
  EXPECT_EQ(ErrorOf(all(wang_token_, lina_, lina_)), "400:交出和接手不能是同一个人");
  EXPECT_EQ(ErrorOf(all(wang_token_, lina_, zhang_)), "400:这位同事已离职，不能接手");
  EXPECT_EQ(ErrorOf(all(wang_token_, chen_, lina_)), "400:只能在本组同事之间划转");
  EXPECT_EQ(ErrorOf(all(lina_token_, lina_, liu_)), kStaffRefused);

  // The leaver's book goes to 刘洋, who has one of its numbers already: that
  // one's follow-ups join his contact.
  const int64_t a = AddContact(zhang_);
  const int64_t b = AddContact(zhang_, "driver");
  // Has the number that liu_ already holds, so this is the one to be folded and not moved.
  const int64_t same = AddContact(zhang_, "owner", [](Contact& c) { c.phone = "13800138000"; });
  // The manager writes it, since the leaver can make no calls any more. It is the mark by which
  // the fold is recognised below.
  ASSERT_EQ(PostOk(wang_token_, "/contacts/follow-ups",
                   Body(same, {{"content", "张伟写的"}}))["followUps"]
                .size(),
            1u);
  // Two contacts change hands and one is folded, and all three count as moved. The notice below
  // gives the same number.
  EXPECT_EQ(PayloadOf(all(wang_token_, zhang_, liu_))["moved"], 3);
  EXPECT_EQ(OwnerOf(a), liu_);
  EXPECT_EQ(OwnerOf(b), liu_);
  Json lius = List(liu_token_, "owner");
  // His own contact and `a`. The driver `b` is in the other list, and the folded one does not
  // appear as a third entry.
  ASSERT_EQ(lius.size(), 2u);
  for (const auto& item : lius) {
    if (item["id"] == a) {
      // A contact that changed hands is labelled with the giver's name.
      EXPECT_EQ(item["intakeLabel"], "划转自张伟");
      continue;
    }
    EXPECT_EQ(item["phone"], "13800138000");
    EXPECT_EQ(Detail(liu_token_, item["id"])["followUps"][0]["content"], "张伟写的");
  }
  Json told = Get(liu_token_, "/notifications")["items"];
  // One notice for the whole book, not one per contact.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["title"], "离职交接");
  EXPECT_EQ(told[0]["body"], "王建国把张伟的 3 名客户划给了你，请及时跟进。");
  EXPECT_EQ(told[0]["kind"], "todo");
}

// A number both books hold: the taker's contact stays, with what the
// giver's held folded in.
TEST_F(ContactsTest, AHandoverFoldsTheGiversContactIntoTheTakers) {
  struct Side {
    std::string name, plate, note;
    bool watched;
  };
  struct Row {
    const char* what;
    std::string_view kind;
    Side taker, giver, expected;
  };
  // 300 characters of his, 1 line break, 6 for the heading, 192 of her 300 and 1 for the ellipsis
  // add up to 500. His note stays whole; hers is what gets cut.
  const std::string long_fold =
      Repeat("甲", 300) + "\n李娜的备注：" + Repeat("乙", 192) + "…";  // 500 characters
  // The rule behind the rows: name and plate are taken from the giver only where the taker's are
  // blank, and the watch is kept if either side had it. Her note goes below his under a heading
  // with her name, with no leading line break if his is blank, and is left out if his already
  // contains it.
  const std::vector<Row> rows = {
      {"the taker's fields stand; her note follows, the watch kept",
       contact_kind::kOwner,
       {"老刘", "", "常发蔬菜", false},
       {"刘建华", "", "只在上午接电话", true},
       {"老刘", "", "常发蔬菜\n李娜的备注：只在上午接电话", true}},
      {"blank fields take hers",
       contact_kind::kDriver,
       {"", "", "", false},
       {"张师傅", "鲁A12345", "月结", false},
       {"张师傅", "鲁A12345", "李娜的备注：月结", false}},
      {"the taker's watch and plate stand",
       contact_kind::kDriver,
       {"王师傅", "苏E·3K721", "", true},
       {"王", "鲁B88888", "", false},
       {"王师傅", "苏E·3K721", "", true}},
      {"a note the taker has already",
       contact_kind::kOwner,
       {"赵总", "", "只走高速，月结", false},
       {"赵总", "", "只走高速", false},
       {"赵总", "", "只走高速，月结", false}},
      {"a fold that outgrows the note's limit",
       contact_kind::kOwner,
       {"孙经理", "", Repeat("甲", 300), false},
       {"孙经理", "", Repeat("乙", 300), false},
       {"孙经理", "", long_fold, false}},
  };
  std::vector<std::pair<int64_t, int64_t>> pairs;  // taker's, giver's
  for (const Row& row : rows) {
    // pairs.size() is the number of the row, so each pair shares one number that no other pair
    // has, and each fold stays within its row.
    const std::string phone = std::to_string(13600000000LL + static_cast<int64_t>(pairs.size()));
    // The inner function copies the phone and the side, so it does not depend on either once it
    // has been returned.
    auto with = [&phone](const Side& side) {
      return [phone, side](Contact& c) {
        c.phone = phone;
        c.name = side.name;
        c.plate = side.plate;
        c.note = side.note;
        c.watched = side.watched;
      };
    };
    // The order in which the two inserts run is not fixed by the language, and nothing here
    // depends on it: the taker's id is first in the pair either way.
    pairs.emplace_back(AddContact(zhang_, row.kind, with(row.taker)),
                       AddContact(lina_, row.kind, with(row.giver)));
  }
  // One handover folds all five pairs, so the rows are also checked not to disturb each other.
  ASSERT_EQ(Post(wang_token_, "/contacts/transfer-all",
                 {{"fromEmployeeId", lina_}, {"toEmployeeId", zhang_}, {"deviceId", kDevice}}),
            kOk);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [kept, given] = pairs[i];
    const Json item = Detail(zhang_token_, kept)["item"];
    const Side& e = rows[i].expected;
    EXPECT_EQ(item["name"], e.name) << rows[i].what;
    EXPECT_EQ(item["plate"], e.plate) << rows[i].what;
    EXPECT_EQ(item["note"], e.note) << rows[i].what;
    EXPECT_EQ(item["watched"], e.watched) << rows[i].what;
    // The giver's contact must not turn up beside the one it was folded into.
    EXPECT_EQ(Post(zhang_token_, "/contacts/detail", Body(given)), kMissing) << rows[i].what;
    // What was folded can be saved again as it is.
    if (!e.name.empty()) {
      // Sends the stored number, so no review starts, and for the last row a note of exactly 500
      // characters, which the save has to accept.
      EXPECT_EQ(Post(zhang_token_, "/contacts/update",
                     Body(kept, {{"name", e.name},
                                 {"phone", item["phone"]},
                                 {"plate", e.plate},
                                 {"note", e.note}})),
                kOk)
          << rows[i].what;
    }
  }
}

// ---- Device, detail and stored text ----

TEST_F(ContactsTest, WritesCarryThisDevicesId) {
  const int64_t id = AddContact(lina_);
  // Made before the loop so that the cancel call has an existing appointment to aim at.
  const int64_t appointment = PostOk(lina_token_, "/contacts/appointments",
                                     Body(id, {{"purpose", "talk"},
                                               {"scheduledAt", "2026-05-02 09:00"},
                                               {"note", ""}}))["appointment"]["id"];
  // The bodies leave deviceId out on purpose. Their order matters to the second pass: the update
  // asks for a new number, which gives the phone-change cancel something to withdraw, and the
  // transfer comes after the writes on the same contact.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"/contacts/detail", {{"id", id}}},
      {"/contacts", {{"kind", "owner"}, {"name", "新"}, {"phone", "13700000001"}}},
      {"/contacts/update", {{"id", id}, {"name", "改"}, {"phone", "13700000002"}}},
      {"/contacts/flags", {{"id", id}, {"watched", true}}},
      {"/contacts/dial", {{"id", id}}},
      {"/contacts/phone-change/cancel", {{"id", id}}},
      {"/contacts/follow-ups", {{"id", id}, {"content", "跟进"}}},
      {"/contacts/appointments",
       {{"id", id}, {"purpose", "talk"}, {"scheduledAt", "2026-05-03 09:00"}}},
      {"/contacts/appointments/cancel", {{"appointmentId", appointment}}},
      {"/contacts/related-orders", {{"id", id}}},
      {"/contacts/transfer", {{"id", id}, {"toEmployeeId", zhang_}}},
      {"/contacts/transfer-all", {{"fromEmployeeId", lina_}, {"toEmployeeId", zhang_}}},
      {"/contacts/delete", {{"id", id}}},
  };
  for (const auto& [path, body] : calls) {
    // Null stands for a body without the key; the others are another device, an empty id and a
    // number in place of a string.
    for (const Json& device : {Json(), Json(kOtherDevice), Json(""), Json(7)}) {
      Json sent = body;
      if (!device.is_null()) sent["deviceId"] = device;
      EXPECT_EQ(Post(wang_token_, path, sent), kWrongDevice) << path << " " << device.dump();
    }
  }
  // Nothing was written.
  EXPECT_EQ(OwnerOf(id), lina_);
  // One contact, unwatched and not deleted: this rules out the create, the flag and the delete in
  // one count.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE deleted_at IS NULL AND watched = 0"), 1);
  for (const char* table :
       {"contact_follow_ups", "contact_phone_changes", "contact_transfers", "call_reveals"}) {
    EXPECT_EQ(SqlInt(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contact_appointments WHERE cancelled_at IS NULL"), 1);

  // With the right id, each write keeps it.
  for (const auto& [path, body] : calls) {
    // Passed over because the transfer before them has already emptied the book of lina_, and the
    // contact is still needed for the counts below.
    if (path == "/contacts/transfer-all" || path == "/contacts/delete") continue;
    Json sent = body;
    sent["deviceId"] = kDevice;
    EXPECT_EQ(Post(wang_token_, path, sent), kOk) << path;
  }
  const std::string device = std::string("'") + kDevice + "'";
  // The contact the test started with, which had no device set when it was added, and the one the
  // create call made.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE device_id = " + device), 2);
  for (const char* table : {"contact_follow_ups", "contact_phone_changes", "contact_transfers",
                            "call_reveals", "contact_appointments"}) {
    EXPECT_EQ(
        SqlInt(std::string("SELECT COUNT(*) FROM ") + table + " WHERE device_id <> " + device), 0)
        << table;
  }
}

TEST_F(ContactsTest, DetailAppointmentsDialDeleteAndRelatedOrders) {
  const std::string phone = "13800138000";
  const int64_t id = AddContact(lina_, "owner", [&](Contact& c) { c.phone = phone; });
  auto book = [&](const char* at) {
    return PostOk(
               lina_token_, "/contacts/appointments",
               Body(id,
                    {{"purpose", "talk"}, {"scheduledAt", at}, {"note", ""}}))["appointment"]["id"]
        .get<int64_t>();
  };
  // Tomorrow's is booked before today's, so the list checked below is shown to follow the
  // appointment time and not the order of booking.
  const int64_t tomorrow = book("2026-05-02 09:30");
  const int64_t today = book("2026-05-01 18:00");
  const int64_t cancelled = book("2026-05-01 19:00");
  auto cancel = [&](const std::string& token, int64_t appointment) {
    return Post(token, "/contacts/appointments/cancel",
                {{"appointmentId", appointment}, {"deviceId", kDevice}});
  };
  EXPECT_EQ(cancel(lina_token_, cancelled), kOk);
  EXPECT_EQ(cancel(lina_token_, cancelled), kOk);  // once more: no error
  // Somebody else's appointment and one that does not exist give the same answer.
  EXPECT_EQ(cancel(chen_token_, today), "404:预约不存在");
  EXPECT_EQ(cancel(lina_token_, 999999), "404:预约不存在");
  std::vector<int64_t> listed;
  for (const auto& a : Json(Detail(lina_token_, id)["appointments"])) listed.push_back(a["id"]);
  EXPECT_EQ(listed, (std::vector<int64_t>{today, tomorrow}));
  // Today's stays listed once its time has passed, until the day ends.
  offset_ = 9 * 3600;  // 19:00
  EXPECT_EQ(Detail(lina_token_, id)["appointments"].size(), 2u);
  // 10:00 plus 14 hours is exactly midnight in China, the first second of the new day, and that is
  // enough to drop today's appointment.
  offset_ = 14 * 3600;  // the next day
  EXPECT_EQ(Detail(lina_token_, id)["appointments"].size(), 1u);
  // Back to the start, so that the ages of the orders below and the later calls count from the
  // same moment.
  offset_ = 0;

  // Her own orders with the number, as shipper or as driver, newest first.
  auto order = [&](int64_t employee, int64_t created_ago, const std::function<void(Order&)>& set) {
    Order o;
    o.employee_id = employee;
    o.status = order_status::kFollowing;
    // Takes the next number from seq_, which the test reads further down to know the number of the
    // latest order.
    o.order_no = "LC" + std::to_string(++seq_);
    o.created_at = Now() - created_ago;
    o.status_updated_at = o.created_at;
    o.accepted_at = o.created_at;
    set(o);
    auto conn = service_->Db().Acquire();
    return InsertOrder(*conn, o);
  };
  // Two hours old against one hour for the next, so newest first puts the driver's order ahead.
  const int64_t as_shipper = order(lina_, 7200, [&](Order& o) { o.contact_phone = phone; });
  const int64_t as_driver = order(lina_, 3600, [&](Order& o) { o.driver_phone = phone; });
  // This order and the next must stay out of the list: one has the right number but belongs to a
  // colleague, the other is hers with the last digit off by one.
  order(zhang_, 60, [&](Order& o) { o.contact_phone = phone; });
  order(lina_, 60, [&](Order& o) { o.contact_phone = "13800138001"; });
  std::vector<int64_t> related;
  for (const auto& o : Json(PostOk(lina_token_, "/contacts/related-orders", Body(id))["items"])) {
    related.push_back(o["id"]);
    EXPECT_EQ(o["statusLabel"], "跟单中");
  }
  EXPECT_EQ(related, (std::vector<int64_t>{as_driver, as_shipper}));
  // The manager sees his own orders only: none.
  EXPECT_TRUE(PostOk(wang_token_, "/contacts/related-orders", Body(id))["items"].empty());

  // Dialling logs the call.
  EXPECT_EQ(PostOk(lina_token_, "/contacts/dial", Body(id))["phone"], phone);
  // The contact's kind is owner, and the call log calls that party shipper, as orders do.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM call_reveals WHERE purpose = 'dial' AND party = "
                   "'shipper' AND phone = '" +
                   phone + "' AND contact_id = " + std::to_string(id) +
                   " AND employee_id = " + std::to_string(lina_)),
            1);

  // Deleted: gone from lists and reach, appointments ended, rows kept, the
  // number free for a new contact.
  PostOk(lina_token_, "/contacts/follow-ups", Body(id, {{"content", "删除前写的"}}));
  EXPECT_EQ(Post(lina_token_, "/contacts/delete", Body(id)), kOk);
  EXPECT_TRUE(ListIds(lina_token_, "owner").empty());
  EXPECT_EQ(Post(lina_token_, "/contacts/detail", Body(id)), kMissing);
  // A second delete answers 404, where cancelling an appointment twice is accepted.
  EXPECT_EQ(Post(lina_token_, "/contacts/delete", Body(id)), kMissing);
  // Today's and tomorrow's were still open before the delete, so it was the delete that ended
  // them.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contact_appointments WHERE cancelled_at IS NULL"), 0);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contact_follow_ups"), 1);
  // The deleted row still has this number, so the duplicate check must look at live contacts
  // alone.
  EXPECT_EQ(Post(lina_token_, "/contacts",
                 {{"kind", "owner"}, {"name", "又存了"}, {"phone", phone}, {"deviceId", kDevice}}),
            kOk);

  // A shipper saved from an order is a shipper of the book.
  const int64_t from_order = order(lina_, 60, [](Order& o) {
    o.contact_name = "赵德明";
    o.contact_phone = "13912345678";
  });
  // Must follow the order above directly: another order or contact in between would raise seq_ and
  // point to the wrong number. Here it is LC6, after one contact and four orders.
  const std::string order_no = "LC" + std::to_string(seq_);
  ASSERT_EQ(Post(lina_token_, "/contacts/from-order",
                 {{"orderId", from_order},
                  {"party", "shipper"},
                  {"name", "赵德明"},
                  {"phone", "13912345678"},
                  {"plate", ""},
                  {"deviceId", kDevice}}),
            kOk);
  // Searched by name, because her book also holds the shipper added again after the delete.
  Json saved = List(lina_token_, "owner", "赵德明")[0];
  EXPECT_EQ(saved["intakeLabel"], "订单保存");
  EXPECT_EQ(saved["originName"], "订单 " + order_no);
}

TEST_F(ContactsTest, HostileTextComesBackAsSent) {
  // Markup, a quote that would end an SQL string, LIKE wildcards with backslashes, both kinds of
  // line break, and an emoji with an invisible character. None starts or ends with a space, as
  // trimming would change it.
  const std::vector<std::string> texts = {
      "<img src=x onerror=alert(1)>",      "x'); DROP TABLE contacts; --",
      "100% \"真\" _下划线_ \\反斜杠\\ ;", "第一行\n第二行\r\n\t缩进",
      "🚚 emoji 货车 \u200b零宽",
  };
  int n = 0;
  for (const std::string& text : texts) {
    // One digit is added to ten, which gives 11 digits and a different number for each text.
    const std::string phone = "1370000000" + std::to_string(n++);
    // Kind driver, because a shipper's plate is not stored. The plate has 12 characters, within
    // the limit of 16.
    Json created = PostOk(lina_token_, "/contacts",
                          {{"kind", "driver"},
                           {"name", text},
                           {"phone", phone},
                           {"plate", "<b>苏E</b>'%_"},
                           {"note", text},
                           {"deviceId", kDevice}});
    const int64_t id = created["item"]["id"];
    PostOk(lina_token_, "/contacts/follow-ups", Body(id, {{"content", text}}));
    PostOk(lina_token_, "/contacts/appointments",
           Body(id, {{"purpose", "depart"}, {"scheduledAt", "2026-05-02 08:00"}, {"note", text}}));
    // The whole text is the search term, so quotes, wildcards and line breaks must be matched
    // literally as well as stored.
    Json found = List(lina_token_, "driver", text);
    ASSERT_EQ(found.size(), 1u) << text;
    EXPECT_EQ(found[0]["name"], text);
    EXPECT_EQ(found[0]["note"], text);
    Json detail = Detail(lina_token_, id);
    EXPECT_EQ(detail["item"]["name"], text);
    EXPECT_EQ(detail["followUps"][0]["content"], text);
    EXPECT_EQ(detail["appointments"][0]["note"], text);
  }
  // The table is still there and holds one row per text.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts"), 5);
}

// ---- Demo books ----

class DemoContactsTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    // SeedDemo answers true when it has filled the database, and false on a later start. A fatal
    // failure here keeps GoogleTest from running the test body.
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  std::string SignIn(size_t account) {
    // `account` is a position in DemoAccounts(): 0 is the manager wangjianguo and 1 is lina.
    const auto& a = DemoAccounts()[account];
    return Login(a.username, a.password);
  }
  int64_t Id(const std::string& username) {
    return SqlInt("SELECT id FROM employees WHERE username = '" + username + "'");
  }
  Json List(const std::string& token, const std::string& kind, const std::string& scope = "") {
    return Get(token, "/contacts", {{"kind", kind}, {"scope", scope}})["items"];
  }
  // Appointments of the employee's contacts on the China day `offset` days
  // from today.
  int64_t AppointmentsOn(int64_t employee, int offset) {
    // ChinaDay counts days by the China calendar, so day times 86400 less 8 hours is the UTC
    // second at which that day begins in China. At the start of the clock this gives 1777564800,
    // 16:00 UTC on the day before.
    const int64_t start = (ChinaDay(Now()) + offset) * 86400 - 8 * 3600;
    // The start is included and the end is not, so an appointment at midnight belongs to one day
    // alone.
    return SqlInt(
        "SELECT COUNT(*) FROM contact_appointments a JOIN contacts c ON c.id = a.contact_id "
        "WHERE c.employee_id = " +
        std::to_string(employee) + " AND a.cancelled_at IS NULL AND a.scheduled_at >= " +
        std::to_string(start) + " AND a.scheduled_at < " + std::to_string(start + 86400));
  }
};

TEST_F(DemoContactsTest, EveryAccountHasABookInEveryState) {
  for (size_t account = 0; account < DemoAccounts().size(); ++account) {
    const std::string who = DemoAccounts()[account].username;
    const std::string token = SignIn(account);
    const Json shippers = List(token, "owner");
    EXPECT_EQ(shippers.size(), 60u) << who;
    EXPECT_EQ(List(token, "driver").size(), 25u) << who;
    int stale = 0, watched = 0, pending = 0, from_orders = 0, unnamed = 0;
    for (const auto& c : shippers) {
      // Each comparison adds 1 or 0, so the sums count the contacts in that state.
      stale += c["followStale"] == true;
      watched += c["watched"] == true;
      pending += c["phonePending"] == true;
      from_orders += c["intakeLabel"] == "订单保存";
      unnamed += c["name"] == "";
    }
    EXPECT_EQ(stale, 9) << who;
    EXPECT_GT(watched, 0) << who;
    EXPECT_EQ(pending, 1) << who;
    EXPECT_EQ(from_orders, 8) << who;
    EXPECT_EQ(unnamed, 1) << who;
    EXPECT_GE(AppointmentsOn(Id(who), 0), 3) << who;
    EXPECT_GE(AppointmentsOn(Id(who), 1), 2) << who;
    // The shippers of its orders lead to them.
    for (const auto& c : shippers) {
      // Tries the first shipper saved from an order and then stops.
      if (c["intakeLabel"] != "订单保存") continue;
      EXPECT_FALSE(PostOk(token, "/contacts/related-orders",
                          {{"id", c["id"]}, {"deviceId", kDevice}})["items"]
                       .empty())
          << who;
      break;
    }
    // One change waits, one was turned down with a reason.
    std::set<std::string> changes;
    for (const auto& c : shippers) {
      Json change = PostOk(token, "/contacts/detail",
                           {{"id", c["id"]}, {"deviceId", kDevice}})["phoneChange"];
      // The field is null for a contact with no change to show, and those are passed over.
      if (change.is_object()) {
        // The suffix makes a rejection without a reason a different entry, which would fail the
        // comparison below.
        changes.insert(change["status"].get<std::string>() +
                       (change["reviewNote"] == "" ? "" : " with a note"));
      }
    }
    EXPECT_EQ(changes, (std::set<std::string>{"pending", "rejected with a note"})) << who;
  }
  // Numbers of the 1xx-xxxx-xxxx form, once per book; plates like 苏E·7K392.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE length(phone) <> 11 OR "
                   "substr(phone, 1, 1) <> '1'"),
            0);
  // The difference is zero when no employee has the same number twice. The slash keeps the id and
  // the number from running together into a pair that looks like another.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) - COUNT(DISTINCT employee_id || '/' || phone) FROM contacts"),
            0);
  // Each underscore stands for one character: two, the dot, then five, as in 苏E·7K392.
  EXPECT_GT(SqlInt("SELECT COUNT(*) FROM contacts WHERE kind = 'driver' AND plate LIKE '__·_____'"),
            50);
  // Hostile rows.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE name = '<img src=x onerror=alert(1)>'"), 4);
  // These notes are exactly at the length limit and contain a line break.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE length(note) = " +
                   std::to_string(kContactNoteMaxChars) + " AND instr(note, char(10)) > 0"),
            8);
  // Every demo contact can be saved as it stands (the one without a name
  // once it is given one).
  auto conn = service_->Db().Acquire();
  // Read over all employees, so the book of the leaver is covered too, though he cannot sign in.
  auto q = conn->Prepare("SELECT kind, name, phone, plate, note FROM contacts");
  int contacts = 0;
  while (q.Next()) {
    ++contacts;
    // A blank name would be refused, so a substitute goes in for it and the other fields are
    // checked as stored.
    const Json fields = {{"name", q.Text(1).empty() ? "货主" : q.Text(1)},
                         {"phone", q.Text(2)},
                         {"plate", q.Text(3)},
                         {"note", q.Text(4)}};
    EXPECT_NO_THROW(ReadContactInput(fields, q.Text(0))) << fields.dump();
  }
  EXPECT_GT(contacts, 300);
  EXPECT_GE(SqlInt("SELECT COUNT(*) FROM contact_follow_ups WHERE content LIKE '%<img%'"), 4);
}

TEST_F(DemoContactsTest, TheLeaverIsHandedOver) {
  const std::string wang = SignIn(0);
  const std::string lina = SignIn(1);
  const int64_t leaver = Id("zhaolei");
  // Confirms the account the rest of the test depends on: he has left and was directly under the
  // manager, which is what puts his book within the manager's reach.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM employees WHERE username = 'zhaolei' AND left_at IS NOT "
                   "NULL AND manager_id = " +
                   std::to_string(Id("wangjianguo"))),
            1);
  bool listed = false;
  for (const auto& c : Json(Get(wang, "/contacts/assignees", {{"inactive", "1"}})["items"])) {
    if (c["id"] == leaver) listed = c["name"] == "赵磊" && c["left"] == true;
  }
  EXPECT_TRUE(listed);
  for (const auto& c : Json(Get(wang, "/contacts/assignees")["items"])) EXPECT_NE(c["id"], leaver);
  // His quiet shippers show in the manager's team list.
  int his = 0;
  // In the team list each contact carries the id of its holder, which separates his from the
  // others.
  for (const auto& c : List(wang, "owner", "team")) his += c["ownerEmployeeId"] == leaver;
  EXPECT_EQ(his, 20);

  Json moved =
      PostOk(wang, "/contacts/transfer-all",
             {{"fromEmployeeId", leaver}, {"toEmployeeId", Id("lina")}, {"deviceId", kDevice}});
  // Drivers included: 20 shippers as counted above and so 10 drivers.
  EXPECT_EQ(moved["moved"], 30);
  // The full 30 on top of her 85, so none of his numbers was in her book and nothing was folded.
  EXPECT_EQ(List(lina, "owner").size() + List(lina, "driver").size(), 85u + 30u);

  // The manager's reset brings the leaver's book back; hers gives back what
  // she was handed.
  ASSERT_TRUE(ResetDemoContacts(service_->Db(), "lina", Now()));
  EXPECT_EQ(List(lina, "owner").size() + List(lina, "driver").size(), 85u);
  // Her reset removes what she was handed without returning it to him; his book is empty until the
  // manager's reset below.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE deleted_at IS NULL AND employee_id = " +
                   std::to_string(leaver)),
            0);
  ASSERT_TRUE(ResetDemoContacts(service_->Db(), "wangjianguo", Now()));
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM contacts WHERE deleted_at IS NULL AND employee_id = " +
                   std::to_string(leaver)),
            30);
  // False for the leaver as for a name nobody has: his book comes back through his manager's
  // reset, not his own.
  EXPECT_FALSE(ResetDemoContacts(service_->Db(), "zhaolei", Now()));
  EXPECT_FALSE(ResetDemoContacts(service_->Db(), "nobody", Now()));
}

TEST_F(DemoContactsTest, LaterStartsKeepTheWorkAndTheDay) {
  const std::string lina = SignIn(1);
  const int64_t lina_id = Id("lina");
  const int64_t first = List(lina, "owner")[0]["id"];
  // A change made by the employee, to see whether the next start would undo it.
  ASSERT_EQ(Post(lina, "/contacts/delete", {{"id", first}, {"deviceId", kDevice}}), kOk);

  offset_ = 3 * 86400;
  // False because the demo data is already there, yet the call is needed: the checks below depend
  // on the dates it moves.
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  const std::string again = SignIn(1);
  const Json shippers = List(again, "owner");
  EXPECT_EQ(shippers.size(), 59u);  // the deleted one stays deleted
  int stale = 0;
  for (const auto& c : shippers) stale += c["followStale"] == true;
  // Still nine after three days. With dates left as they were, everything last touched before the
  // first start would be at least three days old and therefore quiet.
  EXPECT_EQ(stale, 9);
  // Three for today and two for tomorrow were the least at the seed, and they must be there again
  // on the new date.
  EXPECT_GE(AppointmentsOn(lina_id, 0) + AppointmentsOn(lina_id, 1), 5);

  // For the benchmark: more shippers, one in five quiet.
  EXPECT_EQ(GiveContacts(service_->Db(), "lina", 100, Now()), 100);
  EXPECT_EQ(GiveContacts(service_->Db(), "nobody", 1, Now()), -1);
  const Json grown = List(again, "owner");
  EXPECT_EQ(grown.size(), 159u);
  stale = 0;
  for (const auto& c : grown) stale += c["followStale"] == true;
  // The nine from the seed and one in five of the 100 new ones.
  EXPECT_EQ(stale, 9 + 20);
}

}  // namespace
}  // namespace backend::testing
