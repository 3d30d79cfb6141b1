// Attendance rules: UTC+8 calendar days whatever the server's zone, which
// days are workdays (Monday to Friday unless the company's calendar says
// otherwise), whether a punch is late or early against the employee's
// schedule, and a month as the calendar reads it. The rules are pure (the
// clock comes in as `now` or a day number); the loaders and the punch at the
// end touch the database.
//
// A punch is one statement: the day's row is created by the clock-in and
// completed by the clock-out, so that two punches arriving together are one
// clock-in and one clock-out, and a third changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/core/api.h"
#include "backend/core/db.h"

namespace backend {

namespace attendance_msg {
inline constexpr std::string_view kBadMonth = "月份格式不对";
inline constexpr std::string_view kOtherDevice = "请在本机打卡";
inline constexpr std::string_view kDayDone = "今天的卡已经打完了";
}  // namespace attendance_msg

namespace punch_status {
inline constexpr std::string_view kNormal = "normal";
inline constexpr std::string_view kLate = "late";
inline constexpr std::string_view kEarly = "early";
}  // namespace punch_status

// A day's state in the calendar: `absent` (a workday gone by without a
// clock-in), `late` / `early` (a punch outside the schedule; late first),
// `normal` (clocked in), `pending` (today, not yet clocked in), `rest` (a day
// off without punches), `upcoming` (after today).
namespace day_status {
inline constexpr std::string_view kAbsent = "absent";
inline constexpr std::string_view kLate = "late";
inline constexpr std::string_view kEarly = "early";
inline constexpr std::string_view kNormal = "normal";
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kRest = "rest";
inline constexpr std::string_view kUpcoming = "upcoming";
}  // namespace day_status

struct WorkSchedule {
  std::string work_start = "09:00";  // HH:MM, UTC+8
  std::string work_end = "18:00";
};
Json ScheduleJson(const WorkSchedule& schedule);

// Minutes since midnight of "HH:MM"; none unless a real time of day.
std::optional<int> ClockMinutes(std::string_view text);

// A calendar month: its first day (a day number, days since 1970-01-01) and
// its length.
struct Month {
  int64_t first_day = 0;
  int64_t days = 0;
  std::string text;  // YYYY-MM
};
// "YYYY-MM" (year from 1970, month 01 to 12); none for anything else.
std::optional<Month> ParseMonth(std::string_view text);
Month MonthOf(int64_t day);
// "YYYY-MM-DD" of a day number.
std::string DayText(int64_t day);
// Monday 0 ... Sunday 6.
int WeekdayIndex(int64_t day);
// The first moment of a UTC+8 calendar day.
int64_t DayStart(int64_t day);

// The company's exceptions to Monday to Friday: day number -> is a workday.
using Holidays = std::map<int64_t, bool>;
bool IsWorkday(int64_t day, const Holidays& holidays);

// A clock-in after the schedule's start is late, a clock-out before its end
// early, to the second; a day off is never either.
std::string_view ClockInStatus(int64_t at, bool workday, const WorkSchedule& schedule);
std::string_view ClockOutStatus(int64_t at, bool workday, const WorkSchedule& schedule);

// One stored day of one employee.
struct AttendanceRecord {
  int64_t day = 0;
  int64_t clock_in_at = 0;
  std::string clock_in_status;
  std::optional<int64_t> clock_out_at;
  std::string clock_out_status;
};

// A day as the client reads it: date, clockInAtMs, clockOutAtMs (0 without
// a punch), clockInStatus, clockOutStatus, dayStatus, isWorkday.
Json AttendanceDayJson(int64_t day, const AttendanceRecord* record, bool workday, int64_t today);

// The GET /attendance/month answer: month, every day of the month in order,
// the summary (workdays of the whole month; present, normal, late, early
// and absent up to today) and the schedule.
Json AttendanceMonthJson(const Month& month, const std::vector<AttendanceRecord>& records,
                         const Holidays& holidays, const WorkSchedule& schedule, int64_t today);

// ---- Storage ----

WorkSchedule LoadSchedule(Connection& conn, int64_t employee_id);
// Exceptions on the days [from, to).
Holidays LoadHolidays(Connection& conn, int64_t from, int64_t to);
// The employee's stored days in [from, to), in order.
std::vector<AttendanceRecord> LoadAttendance(Connection& conn, int64_t employee_id, int64_t from,
                                             int64_t to);

enum class Punch { kClockIn, kClockOut, kDayDone };
// Records the employee's punch at `now` from `device` in one statement:
// the day's first punch is the clock-in, the second the clock-out; after
// both nothing changes (kDayDone).
Punch RecordPunch(Connection& conn, int64_t employee_id, const std::string& device, int64_t now);

void RegisterAttendanceRoutes(Router& router);

}  // namespace backend
