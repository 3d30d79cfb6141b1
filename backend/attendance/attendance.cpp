// Attendance rules, the month as the calendar reads it, and the punch.
#include "backend/attendance/attendance.h"

#include <chrono>

#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kDay = 86400;
// The offset is fixed, with no daylight saving, so every day in this file is exactly kDay seconds
// long.
constexpr int64_t kChinaOffset = 8 * 3600;

// Empty text is refused too; a loop over nothing would otherwise pass it.
bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

// Seconds into its UTC+8 day of a moment.
int64_t SecondOfDay(int64_t at) { return at - DayStart(ChinaDay(at)); }

// Text that is no valid "HH:MM" gives the fallback instead of an error, so a status can still be
// worked out. "09:00" is 540 minutes, hence 32400 seconds.
int64_t ClockSeconds(const std::string& text, int fallback_minutes) {
  return int64_t{ClockMinutes(text).value_or(fallback_minutes)} * 60;
}

}  // namespace

Json ScheduleJson(const WorkSchedule& schedule) {
  return Json{{"workStart", schedule.work_start}, {"workEnd", schedule.work_end}};
}

// The length is tested first, which keeps text[2] and both substr calls in range. "08:30" gives 8
// * 60 + 30 = 510; "8:30" fails on its length and "24:00" on its hour.
std::optional<int> ClockMinutes(std::string_view text) {
  if (text.size() != 5 || text[2] != ':' || !AllDigits(text.substr(0, 2)) ||
      !AllDigits(text.substr(3, 2))) {
    return std::nullopt;
  }
  const int h = (text[0] - '0') * 10 + (text[1] - '0');
  const int m = (text[3] - '0') * 10 + (text[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

std::optional<Month> ParseMonth(std::string_view text) {
  if (text.size() != 7 || text[4] != '-' || !AllDigits(text.substr(0, 4)) ||
      !AllDigits(text.substr(5, 2))) {
    return std::nullopt;
  }
  // The checks above settle only the shape. Whether the month exists is left to ParseDay, asked
  // about the first, a day that every real month has.
  auto first = ParseDay(std::string(text) + "-01");
  if (!first) return std::nullopt;
  return MonthOf(*first);
}

// Works on whole day numbers, with no clock or zone involved. Day 45 is 1970-02-15: first is 31,
// next is 59, so the month has 28 days and its text is "1970-02".
Month MonthOf(int64_t day) {
  using namespace std::chrono;
  const year_month_day date{sys_days{days{day}}};
  const year_month ym = date.year() / date.month();
  const int64_t first = sys_days{ym / 1}.time_since_epoch().count();
  // Adding a month to a year_month carries into the next year, so December is measured up to 1
  // January.
  const int64_t next = sys_days{(ym + months{1}) / 1}.time_since_epoch().count();
  return Month{first, next - first, DayText(day).substr(0, 7)};
}

// DayStart is 16:00 UTC of the day before, so this depends on BackendTime writing UTC+8 time with
// the date in its first ten characters.
std::string DayText(int64_t day) { return BackendTime(DayStart(day)).substr(0, 10); }

// The extra + 7 and % 7 serve days before 1970, because % keeps the sign of its left side: day -4
// gives -1, then 6, a Sunday.
int WeekdayIndex(int64_t day) {
  // Day 0 (1970-01-01) was a Thursday.
  return static_cast<int>(((day + 3) % 7 + 7) % 7);
}

// Day 1 starts at 86400 - 28800 = 57600, which is 16:00 UTC on 1970-01-01 and midnight of 2
// January in UTC+8.
int64_t DayStart(int64_t day) { return day * kDay - kChinaOffset; }

bool IsWorkday(int64_t day, const Holidays& holidays) {
  // An entry overrides the weekday in both directions: true makes a Saturday a workday, false
  // makes a Monday a day off.
  if (auto it = holidays.find(day); it != holidays.end()) return it->second;
  return WeekdayIndex(day) < 5;
}

std::string_view ClockInStatus(int64_t at, bool workday, const WorkSchedule& schedule) {
  // The comparison is strict: with a 09:00 start, a punch at 09:00:00 is normal and one at
  // 09:00:01 (32401 > 32400) is late.
  if (workday && SecondOfDay(at) > ClockSeconds(schedule.work_start, 9 * 60)) {
    return punch_status::kLate;
  }
  return punch_status::kNormal;
}

std::string_view ClockOutStatus(int64_t at, bool workday, const WorkSchedule& schedule) {
  // Strict as well: leaving at 18:00:00 sharp is normal, one second sooner is early.
  if (workday && SecondOfDay(at) < ClockSeconds(schedule.work_end, 18 * 60)) {
    return punch_status::kEarly;
  }
  return punch_status::kNormal;
}

namespace {

// Reads the statuses stored with the punches and does not compare the times again, so a later
// change of schedule leaves past days as they were. A record is looked at before anything else,
// which is why a day off with punches shows as normal, not as rest.
std::string_view DayStatus(int64_t day, const AttendanceRecord* record, bool workday,
                           int64_t today) {
  if (record != nullptr) {
    if (record->clock_in_status == punch_status::kLate) return day_status::kLate;
    if (record->clock_out_status == punch_status::kEarly) return day_status::kEarly;
    return day_status::kNormal;
  }
  // Tested before the day off, so a coming Saturday is upcoming and turns into rest only once it
  // arrives.
  if (day > today) return day_status::kUpcoming;
  if (!workday) return day_status::kRest;
  return day < today ? day_status::kAbsent : day_status::kPending;
}

}  // namespace

Json AttendanceDayJson(int64_t day, const AttendanceRecord* record, bool workday, int64_t today) {
  const int64_t in_ms = record != nullptr ? record->clock_in_at * 1000 : 0;
  // Zero stands for two cases: no record at all, and a day that has only its clock-in so far.
  const int64_t out_ms =
      record != nullptr && record->clock_out_at ? *record->clock_out_at * 1000 : 0;
  return Json{{"date", DayText(day)},
              {"clockInAtMs", in_ms},
              {"clockOutAtMs", out_ms},
              {"clockInStatus", record != nullptr ? record->clock_in_status : ""},
              {"clockOutStatus", record != nullptr ? record->clock_out_status : ""},
              {"dayStatus", DayStatus(day, record, workday, today)},
              {"isWorkday", workday}};
}

Json AttendanceMonthJson(const Month& month, const std::vector<AttendanceRecord>& records,
                         const Holidays& holidays, const WorkSchedule& schedule, int64_t today) {
  std::map<int64_t, const AttendanceRecord*> by_day;
  // The map points into `records`, which must stay unchanged while the map is in use. If a day
  // occurred twice, the later record would win.
  for (const auto& r : records) by_day[r.day] = &r;
  Json days = Json::array();
  int64_t workdays = 0, present = 0, normal = 0, late = 0, early = 0, absent = 0;
  for (int64_t day = month.first_day; day < month.first_day + month.days; ++day) {
    const bool workday = IsWorkday(day, holidays);
    auto it = by_day.find(day);
    const AttendanceRecord* record = it == by_day.end() ? nullptr : it->second;
    // Counted ahead of the `today` test because this figure covers the whole month, while the
    // others stop at today.
    workdays += workday ? 1 : 0;
    if (day <= today) {
      if (record != nullptr) {
        const bool is_late = record->clock_in_status == punch_status::kLate;
        const bool is_early = record->clock_out_status == punch_status::kEarly;
        ++present;
        late += is_late ? 1 : 0;
        early += is_early ? 1 : 0;
        // A day can be both late and early and then adds to both counts, so normal, late and early
        // may sum to more than present. In at 09:10 and out at 17:00 on the default schedule
        // counts once in each of present, late and early.
        normal += !is_late && !is_early ? 1 : 0;
      } else if (workday && day < today) {
        // Today without a record is left out, since the clock-in may still come; DayStatus calls
        // that day pending.
        ++absent;
      }
    }
    days.push_back(AttendanceDayJson(day, record, workday, today));
  }
  return Json{{"month", month.text},
              {"days", std::move(days)},
              {"summary",
               {{"workdays", workdays},
                {"present", present},
                {"normal", normal},
                {"late", late},
                {"early", early},
                {"absent", absent}}},
              {"schedule", ScheduleJson(schedule)}};
}

// ---- Storage ----

WorkSchedule LoadSchedule(Connection& conn, int64_t employee_id) {
  // The struct's own hours stand when the employee has no row, and each column is judged
  // separately, so one malformed time does not discard the other. The times answered therefore
  // parse, which SeedAccount relies on when it dereferences ClockMinutes.
  WorkSchedule schedule;
  auto q = conn.Prepare("SELECT work_start, work_end FROM work_schedules WHERE employee_id = ?");
  q.With(employee_id);
  if (q.Next()) {
    // A malformed row keeps the company's hours rather than breaking the day.
    if (ClockMinutes(q.Text(0))) schedule.work_start = q.Text(0);
    if (ClockMinutes(q.Text(1))) schedule.work_end = q.Text(1);
  }
  return schedule;
}

Holidays LoadHolidays(Connection& conn, int64_t from, int64_t to) {
  Holidays out;
  auto q = conn.Prepare("SELECT day, is_workday FROM holidays WHERE day >= ? AND day < ?");
  // Days are compared as "YYYY-MM-DD" text, whose alphabetical order is also the order of dates.
  q.With(DayText(from), DayText(to));
  while (q.Next()) {
    if (auto day = ParseDay(q.Text(0))) out[*day] = q.Int(1) != 0;
  }
  return out;
}

std::vector<AttendanceRecord> LoadAttendance(Connection& conn, int64_t employee_id, int64_t from,
                                             int64_t to) {
  std::vector<AttendanceRecord> out;
  auto q = conn.Prepare(
      "SELECT day, clock_in_at, clock_in_status, clock_out_at, clock_out_status "
      "FROM attendance_days WHERE employee_id = ? AND day >= ? AND day < ? ORDER BY day");
  q.With(employee_id, DayText(from), DayText(to));
  while (q.Next()) {
    auto day = ParseDay(q.Text(0));
    if (!day) continue;
    // The fields are filled by position, so the SELECT's columns must keep the order of
    // AttendanceRecord's members.
    out.push_back({*day, q.Int(1), q.Text(2), q.OptionalInt(3), q.Text(4)});
  }
  return out;
}

// The first punch inserts the row and gets a NULL clock_out_at back; the second meets the
// conflict, fills the clock-out and gets its time back; a third fails the WHERE and gets no row.
// The conflict clause needs a unique key on employee and day. The day is that of `now`, so a punch
// after midnight UTC+8 starts a new day instead of closing the last one.
Punch RecordPunch(Connection& conn, int64_t employee_id, const std::string& device, int64_t now) {
  const int64_t day = ChinaDay(now);
  const WorkSchedule schedule = LoadSchedule(conn, employee_id);
  const bool workday = IsWorkday(day, LoadHolidays(conn, day, day + 1));
  // Both outcomes are worked out beforehand: which one it is, the row
  // decides inside the one statement.
  auto q = conn.Prepare(
      "INSERT INTO attendance_days (employee_id, day, clock_in_at, clock_in_status, "
      "clock_in_device) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (employee_id, day) DO UPDATE SET clock_out_at = ?3, clock_out_status = ?6, "
      "clock_out_device = ?5 WHERE clock_out_at IS NULL "
      "RETURNING clock_out_at");
  q.With(employee_id, DayText(day), now, ClockInStatus(now, workday, schedule), device,
         ClockOutStatus(now, workday, schedule));
  if (!q.Next()) return Punch::kDayDone;
  // (An expression such as "clock_out_at IS NOT NULL" in RETURNING reads
  // wrong on the inserted row in SQLite 3.40; the bare column does not.)
  const bool out = !q.IsNull(0);
  // SQLite ends a statement outside a transaction, and commits it, only once it has finished, so
  // any remaining steps are run here. The column had to be read before this, while its row was
  // current.
  while (q.Next()) {
  }
  return out ? Punch::kClockOut : Punch::kClockIn;
}

}  // namespace backend
