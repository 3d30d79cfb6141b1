// Memos through the client's own gateway on the fixed clock: the text rules,
// each employee's memos their own (a colleague's id is unknown, and nothing
// of it changes), markup kept as typed, the latest change first.
#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

class MemosTest : public TeamFixture {
 protected:
  // Adds the memo through the gateway, not by SQL, so it passes the text rules and is recorded
  // with the device; the returned id serves later updates and deletes.
  int64_t AddMemo(const std::string& token, const std::string& text) {
    return PostOk(token, "/memos", {{"text", text}, {"deviceId", kDevice}})["id"];
  }
  // Keeps the server's order, which the tests rely on when they index into the result.
  Json Memos(const std::string& token) { return Get(token, "/memos")["items"]; }
};

// Runs the refusals as lina_ against a memo of her own and one of zhang_, then reads both lists to
// show what was left. One case in the table succeeds on purpose, and the final count includes it.
TEST_F(MemosTest, RefusedTextsAndUnknownMemos) {
  const int64_t own = AddMemo(lina_token_, "问车长");
  const int64_t other = AddMemo(zhang_token_, "张伟的备忘");
  struct Case {
    const char* name;
    const char* path;
    Json body;
    std::string error;
  };
  // Exactly at the limit, so adding one more character in the update case gives 2,001.
  const std::string longest(2000, 'x');
  // The limit counts characters, not bytes: 2,000 times 备 is 6,000 bytes in UTF-8 and is accepted.
  // The ids at own + 100 lie beyond the memos created here, so they exist for nobody.
  const std::vector<Case> cases = {
      {"blank", "/memos", {{"text", " \n\u3000 "}, {"deviceId", kDevice}}, "400:备忘内容不能为空"},
      {"no text", "/memos", {{"deviceId", kDevice}}, "400:备忘内容不能为空"},
      {"2,001 characters",
       "/memos",
       {{"text", RepeatChars("备", 2001)}, {"deviceId", kDevice}},
       "400:备忘最多 2000 字"},
      {"2,000 characters",
       "/memos",
       {{"text", RepeatChars("备", 2000)}, {"deviceId", kDevice}},
       kOk},
      {"another device",
       "/memos",
       {{"text", "x"}, {"deviceId", kOtherDevice}},
       "400:设备标识不一致"},
      {"update blank",
       "/memos/update",
       {{"id", own}, {"text", "  "}, {"deviceId", kDevice}},
       "400:备忘内容不能为空"},
      {"update too long",
       "/memos/update",
       {{"id", own}, {"text", longest + "x"}, {"deviceId", kDevice}},
       "400:备忘最多 2000 字"},
      {"update unknown",
       "/memos/update",
       {{"id", own + 100}, {"text", "x"}, {"deviceId", kDevice}},
       "404:备忘不存在"},
      {"update a colleague's",
       "/memos/update",
       {{"id", other}, {"text", "改掉"}, {"deviceId", kDevice}},
       "404:备忘不存在"},
      {"delete unknown",
       "/memos/delete",
       {{"id", own + 100}, {"deviceId", kDevice}},
       "404:备忘不存在"},
      {"delete a colleague's",
       "/memos/delete",
       {{"id", other}, {"deviceId", kDevice}},
       "404:备忘不存在"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Post(lina_token_, c.path, c.body), c.error) << c.name;
  }
  // The manager reaches no memo of his team either.
  EXPECT_EQ(Post(wang_token_, "/memos/delete", {{"id", own}, {"deviceId", kDevice}}),
            "404:备忘不存在");
  // A refused update or delete must also leave the colleague's text as it was; the 404 alone would
  // not show that.
  const Json zhangs = Memos(zhang_token_);
  ASSERT_EQ(zhangs.size(), 1u);
  EXPECT_EQ(zhangs[0]["text"], "张伟的备忘");
  EXPECT_EQ(Memos(lina_token_).size(), 2u);  // 问车长 and the 2,000 characters
}

// The clock moves a minute between writes so that each memo has its own time of change and the
// order of the list is certain.
TEST_F(MemosTest, KeptAsTypedLatestChangeFirst) {
  const std::string markup =
      "<b>别忘了</b><script>alert('备忘')</script>\n  <img src=x onerror=alert(1)>";
  const int64_t first = AddMemo(lina_token_, "明早给寿光刘建华回电话");
  offset_ = 60;
  const int64_t second = AddMemo(lina_token_, markup);
  offset_ = 120;
  const int64_t third = AddMemo(lina_token_, "临沂顺达运价 6300");
  Json items = Memos(lina_token_);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["id"], third);
  EXPECT_EQ(items[1]["text"], markup);
  // The first memo was written at offset 0 and the clock now stands at 120, so its time is two
  // minutes back.
  EXPECT_EQ(items[2]["updatedAt"], BackendTime(Now() - 120));

  // An edit keeps its blanks and moves the memo to the top, with the device.
  offset_ = 180;
  ASSERT_EQ(Post(lina_token_, "/memos/update",
                 {{"id", first}, {"text", "  改到后天\n"}, {"deviceId", kDevice}}),
            kOk);
  items = Memos(lina_token_);
  EXPECT_EQ(items[0]["id"], first);
  // Blanks alone are refused, but blanks around real text are kept, including the line break at
  // the end.
  EXPECT_EQ(items[0]["text"], "  改到后天\n");
  EXPECT_EQ(items[0]["updatedAt"], BackendTime(Now()));
  // Three rows under this device also show that the edit changed its row and did not add a fourth.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM memos WHERE device_id = '" + std::string(kDevice) + "'"),
            3);

  ASSERT_EQ(Post(lina_token_, "/memos/delete", {{"id", second}, {"deviceId", kDevice}}), kOk);
  items = Memos(lina_token_);
  ASSERT_EQ(items.size(), 2u);
  // With the second memo gone the edited first one leads, changed at 180, followed by the third
  // from 120.
  EXPECT_EQ(items[1]["id"], third);
  EXPECT_EQ(Post(lina_token_, "/memos/delete", {{"id", second}, {"deviceId", kDevice}}),
            "404:备忘不存在");

  // One handed over without a time of change comes last, without one.
  Sql("INSERT INTO memos (employee_id, text, created_at) VALUES (" + std::to_string(lina_) +
      ", '老系统转来的', 0)");
  items = Memos(lina_token_);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2]["text"], "老系统转来的");
  // The member is left out altogether, so a client has to test for its presence and not for a zero
  // time.
  EXPECT_FALSE(items[2].contains("updatedAt"));
}

}  // namespace
}  // namespace backend::testing
