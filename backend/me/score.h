// The work score: per period (this China week, this China month) how much of
// each counted task the employee has done against its target, the points
// that earns and the total against the full score. Counts come from the
// employee's own records; the periods are pure (the clock comes in as
// `now`).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "backend/core/api.h"
#include "backend/core/db.h"

namespace backend {

// A stretch of time [from, to) in seconds since 1970.
struct ScorePeriod {
  std::string_view key;    // "week" or "month"
  std::string_view label;  // "本周", "本月"
  int64_t from = 0;
  int64_t to = 0;
};

// The UTC+8 week (Monday 00:00 to the next Monday 00:00) and calendar month
// that hold `now`, in that order.
std::vector<ScorePeriod> ScorePeriods(int64_t now);

// Points for `done` of a task worth `weight` at `target`: in proportion,
// rounded, never more than the weight nor less than 0.
int64_t TaskPoints(int64_t done, int64_t target, int64_t weight);

// The GET /me/task-progress answer: {"periods": [...]}.
Json TaskProgressJson(Connection& conn, int64_t employee_id, int64_t now);

}  // namespace backend
