// Demo attendance: every demo account's days from the first of last month
// to yesterday (mostly normal, a few late, one early, one absent, a
// Saturday worked), 李娜 clocked in today and 张伟 on an earlier shift.
// The seeded days follow the calendar, not a shift of seconds: each later
// start writes them again for the new today, and the punches made since
// (rows the seed did not write) stay.
#include <algorithm>

#include "backend/attendance/attendance.h"
#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr std::string_view kArea = "attendance";

// Index into DemoAccounts().
constexpr size_t kBusy = 1;        // 李娜: clocked in today
constexpr size_t kDispatcher = 2;  // 张伟: 08:30 to 17:30

// Minutes after midnight (UTC+8) of a day's punches.
struct DayPunches {
  int in;
  int out;
};

// The n-th workday since the first of last month: how it went against the
// schedule (start and end in minutes); none for the absent one.
std::optional<DayPunches> WorkdayPunches(int n, int start, int end, size_t account) {
  const int k = n + static_cast<int>(account) * 3;
  if (n == 11) return std::nullopt;                                 // absent
  if (n == 7) return DayPunches{start - 9, end - 40};               // left early
  if (k % 7 == 3) return DayPunches{start + 7 + k % 13, end + 12};  // late
  return DayPunches{start - 25 + k % 17, end + 3 + k * 7 % 38};
}

void InsertDay(Connection& conn, int64_t employee_id, int64_t day, DayPunches p, bool workday,
               const WorkSchedule& schedule, std::optional<int64_t> no_later_than) {
  int64_t in = DayStart(day) + p.in * kMinute;
  if (no_later_than) in = std::max(DayStart(day), std::min(in, *no_later_than));
  const bool with_out = !no_later_than;
  const int64_t out = DayStart(day) + p.out * kMinute;
  conn.Prepare(
          "INSERT OR IGNORE INTO attendance_days (employee_id, day, clock_in_at, clock_in_status, "
          "clock_in_device, clock_out_at, clock_out_status, clock_out_device, seeded_for) "
          "VALUES (?1, ?2, ?3, ?4, 'demo', ?5, ?6, ?7, ?1)")
      .With(employee_id, DayText(day), in, ClockInStatus(in, workday, schedule),
            with_out ? std::optional<int64_t>(out) : std::nullopt,
            with_out ? ClockOutStatus(out, workday, schedule) : std::string_view(""),
            with_out ? "demo" : "")
      .Run();
}

void SeedAccount(Connection& conn, size_t account, int64_t employee_id, int64_t now,
                 bool punch_today) {
  if (account == kDispatcher) {
    conn.Prepare(
            "INSERT OR REPLACE INTO work_schedules (employee_id, work_start, work_end) "
            "VALUES (?, '08:30', '17:30')")
        .With(employee_id)
        .Run();
  }
  const WorkSchedule schedule = LoadSchedule(conn, employee_id);
  const int start = *ClockMinutes(schedule.work_start);
  const int end = *ClockMinutes(schedule.work_end);
  const int64_t today = ChinaDay(now);
  const int64_t first = MonthOf(MonthOf(today).first_day - 1).first_day;
  const Holidays holidays = LoadHolidays(conn, first, today + 1);
  int workdays = 0;
  int saturdays = 0;
  for (int64_t day = first; day < today; ++day) {
    const bool workday = IsWorkday(day, holidays);
    if (workday) {
      if (auto p = WorkdayPunches(workdays++, start, end, account)) {
        InsertDay(conn, employee_id, day, *p, true, schedule, std::nullopt);
      }
    } else if (WeekdayIndex(day) == 5 && ++saturdays == 2) {
      // Came in on a Saturday: neither late nor early.
      InsertDay(conn, employee_id, day, {start + 40, end - 150}, false, schedule, std::nullopt);
    }
  }
  if (punch_today && account == kBusy) {
    InsertDay(conn, employee_id, today, {start - 8, end}, IsWorkday(today, holidays), schedule,
              now - 5 * kMinute);
  }
}

void ForgetSeededDays(Connection& conn, int64_t employee_id) {
  conn.Prepare("DELETE FROM attendance_days WHERE employee_id = ?1 AND seeded_for = ?1")
      .With(employee_id)
      .Run();
}

}  // namespace

bool SeedDemoAttendance(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  bool seeded = false;
  const auto& accounts = DemoAccounts();
  for (size_t a = 0; a < accounts.size(); ++a) {
    auto e = FindEmployee(*conn, accounts[a].username);
    if (!e) continue;
    seeded |= SeedOrRedateDemo(
        *conn, kArea, e->id, now,
        [&] {
          SeedAccount(*conn, a, e->id, now, true);
          SetDemoDatedAt(*conn, kArea, e->id, now);
        },
        [&](int64_t) {
          ForgetSeededDays(*conn, e->id);
          SeedAccount(*conn, a, e->id, now, true);
        });
  }
  tx.Commit();
  return seeded;
}

bool ResetDemoAttendance(Database& db, std::string_view username, int64_t now) {
  const size_t account = DemoAccountIndex(username);
  if (account == DemoAccounts().size()) return false;
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return false;
  conn->Prepare("DELETE FROM attendance_days WHERE employee_id = ?").With(e->id).Run();
  SeedAccount(*conn, account, e->id, now, false);
  SetDemoDatedAt(*conn, kArea, e->id, now);
  tx.Commit();
  return true;
}

}  // namespace backend
