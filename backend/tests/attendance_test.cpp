// Attendance through the client's own gateway on the injected clock: the
// first punch of a UTC+8 day is the clock-in, the second the clock-out, a
// third is refused; late and early to the second at the schedule's bounds,
// never on a day off; two punches at once; the calling device only; the
// month as the calendar reads it. Days are those of UTC+8 whatever the
// server's zone.
#include <set>
#include <thread>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"
#include "backend/tests/team_fixture.h"

namespace backend::testing {
namespace {

constexpr int64_t kDay = 86400;

class AttendanceTest : public TeamFixture {
 protected:
  void SetUp() override {
    options_.session_ttl = 400 * kDay;  // the clock travels for weeks
    TeamFixture::SetUp();
  }
  // Moves the clock to a UTC+8 moment "YYYY-MM-DD HH:MM:SS".
  void At(const std::string& moment) {
    auto at = ParseBackendTime(moment);
    ASSERT_TRUE(at.has_value()) << moment;
    offset_ = *at - kStart;
  }
  std::string Punch(const std::string& token) {
    return Post(token, "/attendance/punch", {{"deviceId", kDevice}});
  }
  Json Today(const std::string& token) { return Get(token, "/attendance/today"); }
  Json Month(const std::string& token, const std::string& month) {
    return Get(token, "/attendance/month", {{"month", month}});
  }
};

TEST_F(AttendanceTest, InThenOutThenRefusedLateAndEarlyAtTheBounds) {
  ServerInNewYork zone;
  // 2026-05-02 is a Saturday, 2026-05-04 a Monday.
  Sql("INSERT INTO holidays (day, is_workday, name) VALUES ('2026-05-04', 0, '劳动节'), "
      "('2026-05-10', 1, '调休上班')");
  struct Case {
    const char* name;
    const char* day;
    const char* schedule;  // work_start-work_end, "" for the company's 09:00-18:00
    const char* in;
    const char* out;
    const char* in_status;
    const char* out_status;
    bool workday;
  };
  const Case cases[] = {
      {"on the bounds", "2026-05-05", "", "09:00:00", "18:00:00", "normal", "normal", true},
      {"a second past each", "2026-05-06", "", "09:00:01", "17:59:59", "late", "early", true},
      {"late in, normal out", "2026-05-07", "", "09:20:00", "18:30:00", "late", "normal", true},
      {"an earlier shift", "2026-05-08", "08:30-17:30", "08:30:01", "17:30:00", "late", "normal",
       true},
      {"the same shift on its bounds", "2026-05-11", "08:30-17:30", "08:30:00", "17:29:59",
       "normal", "early", true},
      {"Saturday", "2026-05-02", "", "11:00:00", "12:00:00", "normal", "normal", false},
      {"a holiday on a Monday", "2026-05-04", "", "10:00:00", "15:00:00", "normal", "normal",
       false},
      {"a Sunday worked", "2026-05-10", "", "09:05:00", "17:00:00", "late", "early", true},
      // 23:59 in UTC+8 is still the day that began at 00:00 UTC+8.
      {"the day's last minute", "2026-05-12", "", "00:00:00", "23:59:59", "normal", "normal", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM work_schedules");
    const std::string schedule = c.schedule;
    if (!schedule.empty()) {
      Sql("INSERT INTO work_schedules (employee_id, work_start, work_end) VALUES (" +
          std::to_string(lina_) + ", '" + schedule.substr(0, 5) + "', '" + schedule.substr(6) +
          "')");
    }
    At(std::string(c.day) + " " + c.in);
    EXPECT_EQ(Today(lina_token_)["today"]["clockInAtMs"], 0);
    ASSERT_EQ(Punch(lina_token_), kOk);
    EXPECT_EQ(Today(lina_token_)["today"]["clockOutAtMs"], 0);
    At(std::string(c.day) + " " + c.out);
    ASSERT_EQ(Punch(lina_token_), kOk);
    EXPECT_EQ(Punch(lina_token_), "400:今天的卡已经打完了");

    const Json today = Today(lina_token_);
    const Json& d = today["today"];
    EXPECT_EQ(d["date"], c.day);
    EXPECT_EQ(d["clockInAtMs"], *ParseBackendTime(std::string(c.day) + " " + c.in) * 1000);
    EXPECT_EQ(d["clockOutAtMs"], Now() * 1000);
    EXPECT_EQ(d["clockInStatus"], c.in_status);
    EXPECT_EQ(d["clockOutStatus"], c.out_status);
    EXPECT_EQ(d["isWorkday"], c.workday);
    EXPECT_EQ(today["schedule"]["workStart"], schedule.empty() ? "09:00" : schedule.substr(0, 5));
  }
  // One row per employee and day, and nobody else's.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM attendance_days"), 9);
  EXPECT_EQ(Today(zhang_token_)["today"]["clockInAtMs"], 0);
}

TEST_F(AttendanceTest, OnlyFromTheCallingDevice) {
  At("2026-05-05 08:50:00");
  EXPECT_EQ(Post(lina_token_, "/attendance/punch", {{"deviceId", kOtherDevice}}),
            "400:请在本机打卡");
  EXPECT_EQ(Post(lina_token_, "/attendance/punch"), "400:请在本机打卡");
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM attendance_days"), 0);
  ASSERT_EQ(Punch(lina_token_), kOk);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM attendance_days WHERE clock_in_device = '" +
                   std::string(kDevice) + "'"),
            1);
}

TEST_F(AttendanceTest, TwoPunchesAtOnceAreOneInAndOneOut) {
  At("2026-05-05 08:50:00");
  const std::vector<std::string> tokens = {lina_token_, zhang_token_, chen_token_, zhou_token_};
  std::vector<Answer> answers(tokens.size() * 2);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] {
      answers[i] =
          Call("POST", "/attendance/punch", {{"deviceId", kDevice}}, tokens[i % tokens.size()]);
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::multiset<std::string> punches;
    for (size_t k : {i, i + tokens.size()}) {
      ASSERT_TRUE(answers[k].Ok()) << answers[k].status << " " << answers[k].Message();
      punches.insert((*answers[k].payload)["punch"].get<std::string>());
    }
    EXPECT_EQ(punches, (std::multiset<std::string>{"in", "out"})) << i;
    const Json d = Today(tokens[i])["today"];
    EXPECT_EQ(d["clockInAtMs"], Now() * 1000);
    EXPECT_EQ(d["clockOutAtMs"], Now() * 1000);
  }
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM attendance_days"), 4);
}

TEST_F(AttendanceTest, MonthsAsTheCalendarReadsThem) {
  for (const char* bad : {"", "2026-13", "2026-00", "2026-5", "26-05", "2026-05-01", "2026/05",
                          "abcd-ef", "1969-12"}) {
    EXPECT_EQ(ErrorOf(Api("GET", "/attendance/month", lina_token_, {}, {{"month", bad}})),
              "400:月份格式不对")
        << bad;
  }
  // A leap February: every day in order, from a Tuesday.
  const Json feb = Month(lina_token_, "2028-02");
  EXPECT_EQ(feb["month"], "2028-02");
  ASSERT_EQ(feb["days"].size(), 29u);
  EXPECT_EQ(feb["days"][0]["date"], "2028-02-01");
  EXPECT_EQ(feb["days"][28]["date"], "2028-02-29");
  EXPECT_EQ(feb["days"][28]["dayStatus"], "upcoming");
  EXPECT_EQ(feb["summary"]["workdays"], 21);
  EXPECT_EQ(feb["summary"]["absent"], 0);  // all of it still to come

  // May 2026 on the 13th (a Wednesday): May 1 a holiday, Saturday the 9th
  // worked in exchange.
  Sql("INSERT INTO holidays (day, is_workday) VALUES ('2026-05-01', 0), ('2026-05-09', 1)");
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> punches = {
      {"2026-05-04", {"08:55:00", "18:05:00"}},  // normal
      {"2026-05-05", {"09:12:00", "18:10:00"}},  // late
      {"2026-05-06", {"08:40:00", "17:00:00"}},  // early
      {"2026-05-07", {"09:30:00", "17:30:00"}},  // late and early
      {"2026-05-09", {"08:58:00", "18:00:00"}},  // the Saturday worked
      {"2026-05-10", {"10:00:00", "11:00:00"}},  // a Sunday: present, never late
      {"2026-05-13", {"08:59:00", ""}},          // today, no clock-out yet
  };
  for (const auto& [day, times] : punches) {
    At(day + " " + times.first);
    ASSERT_EQ(Punch(lina_token_), kOk);
    if (times.second.empty()) continue;
    At(day + " " + times.second);
    ASSERT_EQ(Punch(lina_token_), kOk);
  }
  At("2026-05-13 09:00:00");
  ASSERT_EQ(Punch(chen_token_), kOk);  // a colleague's day is no part of hers

  const Json may = Month(lina_token_, "2026-05");
  ASSERT_EQ(may["days"].size(), 31u);
  std::map<std::string, int> statuses;
  for (size_t i = 0; i < 31; ++i) {
    const Json& d = may["days"][i];
    EXPECT_EQ(d["date"], "2026-05-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1));
    ++statuses[d["dayStatus"].get<std::string>()];
  }
  EXPECT_EQ(may["days"][0]["isWorkday"], false);
  EXPECT_EQ(may["days"][0]["dayStatus"], "rest");
  EXPECT_EQ(may["days"][7]["dayStatus"], "absent");  // Friday the 8th
  EXPECT_EQ(may["days"][12]["dayStatus"], "normal");
  EXPECT_EQ(may["days"][13]["dayStatus"], "upcoming");
  // Workdays of the whole month; the rest up to today.
  EXPECT_EQ(may["summary"], (Json{{"workdays", 21},
                                  {"present", 7},
                                  {"normal", 4},
                                  {"late", 2},
                                  {"early", 2},
                                  {"absent", 3}}));
  EXPECT_EQ(statuses["absent"], 3);  // the 8th, 11th and 12th
  EXPECT_EQ(statuses["late"] + statuses["early"] + statuses["normal"], 7);
  EXPECT_EQ(may["schedule"]["workEnd"], "18:00");

  // The calendar month of UTC+8: at 23:30 UTC on April 30 it is May 1 there.
  At("2026-05-01 07:30:00");
  EXPECT_EQ(Today(lina_token_)["today"]["date"], "2026-05-01");
}

// ---- The demo ----

class DemoAttendanceTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    ASSERT_TRUE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  }
  std::string SignIn(size_t account) {
    const auto& a = DemoAccounts()[account];
    return Login(a.username, a.password);
  }
};

TEST_F(DemoAttendanceTest, LastMonthOfEveryKindAndToday) {
  for (size_t a = 0; a < DemoAccounts().size(); ++a) {
    const std::string token = SignIn(a);
    // The fixture's today is 2026-05-01: last month is April.
    const Json april = Get(token, "/attendance/month", {{"month", "2026-04"}});
    std::map<std::string, int> statuses;
    int saturdays = 0;
    for (const auto& d : april["days"]) {
      ++statuses[d["dayStatus"].get<std::string>()];
      saturdays += d["isWorkday"] == false && d["clockInAtMs"] != 0;
    }
    EXPECT_EQ(statuses["absent"], 1) << a;
    EXPECT_EQ(statuses["early"], 1) << a;
    EXPECT_GE(statuses["late"], 2) << a;
    EXPECT_GT(statuses["normal"], 15) << a;
    EXPECT_EQ(saturdays, 1) << a;
    const Json today = Get(token, "/attendance/today");
    EXPECT_EQ(today["today"]["clockInAtMs"] != 0, a == 1) << a;                  // 李娜
    EXPECT_EQ(today["schedule"]["workStart"], a == 2 ? "08:30" : "09:00") << a;  // 张伟
  }
  // A later start writes the days for the new today; a reset has no punch
  // today.
  offset_ = 3 * kDay;
  EXPECT_FALSE(SeedDemo(service_->Db(), options_.hash_iterations, Now()));
  const std::string lina = SignIn(1);
  EXPECT_EQ(Get(lina, "/attendance/today")["today"]["date"], "2026-05-04");
  EXPECT_NE(Get(lina, "/attendance/today")["today"]["clockInAtMs"], 0);
  ASSERT_TRUE(ResetDemoAttendance(service_->Db(), "lina", Now()));
  EXPECT_FALSE(ResetDemoAttendance(service_->Db(), "nobody", Now()));
  EXPECT_EQ(Get(lina, "/attendance/today")["today"]["clockInAtMs"], 0);
  EXPECT_EQ(Get(lina, "/attendance/month", {{"month", "2026-04"}})["summary"]["absent"], 1);
}

}  // namespace
}  // namespace backend::testing
