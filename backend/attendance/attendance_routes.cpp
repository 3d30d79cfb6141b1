// Attendance: the caller's day and month, and punching in and out on the
// caller's own device. Days are UTC+8 calendar days.
#include "backend/attendance/attendance.h"
#include "backend/core/service.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// The one-day range holds at most one record, because a punch keeps a single row for each employee
// and day.
Json Today(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  const int64_t today = ChinaDay(req.now);
  const auto records = LoadAttendance(*conn, caller.employee.id, today, today + 1);
  const bool workday = IsWorkday(today, LoadHolidays(*conn, today, today + 1));
  // A null record is how AttendanceDayJson learns that there was no punch; the pointer stays good
  // because `records` outlives the call.
  return Json{{"today", AttendanceDayJson(today, records.empty() ? nullptr : &records.front(),
                                          workday, today)},
              {"schedule", ScheduleJson(LoadSchedule(*conn, caller.employee.id))}};
}

Json MonthDays(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto it = req.query.find("month");
  // A missing parameter is read as empty text, which ParseMonth refuses, so it gets the same 400
  // as a malformed month.
  auto month = ParseMonth(it == req.query.end() ? "" : it->second);
  if (!month) throw ApiError(400, std::string(attendance_msg::kBadMonth));
  // The first day of the next month, used as the exclusive end of both loaders' ranges.
  const int64_t end = month->first_day + month->days;
  auto conn = req.service.Db().Acquire();
  // The summary is counted from the very days answered.
  return AttendanceMonthJson(*month,
                             LoadAttendance(*conn, caller.employee.id, month->first_day, end),
                             LoadHolidays(*conn, month->first_day, end),
                             LoadSchedule(*conn, caller.employee.id), ChinaDay(req.now));
}

Json PunchNow(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto device = field::OptionalText(req.body, "deviceId", 256);
  // The body has to name the device, and it must be the one the request comes from. RequireCaller
  // has already matched that one to the session, so a punch is stored under the device that signed
  // in.
  if (!device || *device != req.device_id) {
    throw ApiError(400, std::string(attendance_msg::kOtherDevice));
  }
  auto conn = req.service.Db().Acquire();
  const Punch punch = RecordPunch(*conn, caller.employee.id, req.device_id, req.now);
  // With this case gone, only in and out remain for the answer below.
  if (punch == Punch::kDayDone) throw ApiError(400, std::string(attendance_msg::kDayDone));
  return Json{{"punch", punch == Punch::kClockIn ? "in" : "out"}};
}

}  // namespace

void RegisterAttendanceRoutes(Router& router) {
  router.Get("/attendance/today", Today);
  router.Get("/attendance/month", MonthDays);
  router.Post("/attendance/punch", PunchNow);
}

}  // namespace backend
