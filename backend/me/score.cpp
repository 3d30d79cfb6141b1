// The work score: what the employee did this week and this month against
// the targets of each counted task.
#include "backend/me/score.h"

#include <algorithm>
#include <chrono>

#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kChinaOffset = 8 * 3600;

// The first moment of a UTC+8 calendar day given as a day number.
int64_t ChinaMidnight(int64_t day) { return day * kDay - kChinaOffset; }

// Counts the employee's work of one kind in [from, to).
using Counter = int64_t (*)(Connection& conn, int64_t employee_id, int64_t from, int64_t to);

int64_t CountWith(Connection& conn, const char* sql, int64_t employee_id, int64_t from,
                  int64_t to) {
  auto q = conn.Prepare(sql);
  q.With(employee_id, from, to);
  return q.Next() ? q.Int(0) : 0;
}

// Loads taken from the claim feed. A claimed load has no accept deadline
// (assigned orders do) and is not one the employee entered themselves.
int64_t CountClaims(Connection& conn, int64_t employee_id, int64_t from, int64_t to) {
  return CountWith(conn,
                   "SELECT COUNT(*) FROM orders WHERE employee_id = ? AND accept_deadline IS NULL "
                   "AND self_entered = 0 AND accepted_at >= ? AND accepted_at < ?",
                   employee_id, from, to);
}

// Follow-ups and contact notes the employee wrote; a manager's review notes
// on someone else's order are not follow-up work.
int64_t CountFollowUps(Connection& conn, int64_t employee_id, int64_t from, int64_t to) {
  return CountWith(conn,
                   "SELECT COUNT(*) FROM order_follow_ups WHERE employee_id = ? "
                   "AND follow_type IN ('note', 'contact') AND created_at >= ? AND created_at < ?",
                   employee_id, from, to);
}

// Deals sent for review, once per order however often resubmitted after a
// rejection; a deal the employee withdrew does not count.
int64_t CountDealsSubmitted(Connection& conn, int64_t employee_id, int64_t from, int64_t to) {
  return CountWith(conn,
                   "SELECT COUNT(DISTINCT order_id) FROM order_reviews WHERE submitter_id = ? "
                   "AND review_type = 'deal' AND state <> 'withdrawn' "
                   "AND created_at >= ? AND created_at < ?",
                   employee_id, from, to);
}

// Deals a manager approved, in the period of the approval.
int64_t CountDealsCompleted(Connection& conn, int64_t employee_id, int64_t from, int64_t to) {
  return CountWith(conn,
                   "SELECT COUNT(*) FROM order_reviews WHERE submitter_id = ? "
                   "AND review_type = 'deal' AND state = 'approved' "
                   "AND decided_at >= ? AND decided_at < ?",
                   employee_id, from, to);
}

// Feedbacks recorded on the employee's leads and on orders that came from
// leads; every feedback counts, a second one on the same lead too.
int64_t CountLeadFeedbacks(Connection& conn, int64_t employee_id, int64_t from, int64_t to) {
  return CountWith(conn,
                   "SELECT COUNT(*) FROM lead_feedbacks WHERE employee_id = ? "
                   "AND created_at >= ? AND created_at < ?",
                   employee_id, from, to);
}

struct Task {
  std::string_view key;
  std::string_view label;
  std::string_view hint;
  int64_t weight;  // points when the target is met; the weights add up to the full score
  int64_t week_target;
  int64_t month_target;
  Counter count;
};

// The weights add up to the full score of 100.
constexpr Task kTasks[] = {
    {"claims", "领取货源", "在实时货源领到的新货源", 20, 15, 60, CountClaims},
    {"follow_ups", "订单跟进", "订单里写下的跟进和联系记录", 25, 30, 120, CountFollowUps},
    {"lead_feedbacks", "线索反馈", "线索和订单里记下的线索反馈", 20, 20, 80, CountLeadFeedbacks},
    {"deals_submitted", "提交成交", "提交给经理审批的成交，撤回的不算", 20, 5, 20,
     CountDealsSubmitted},
    {"deals_completed", "成交通过", "经理审批通过的成交", 15, 3, 12, CountDealsCompleted},
};

}  // namespace

std::vector<ScorePeriod> ScorePeriods(int64_t now) {
  using namespace std::chrono;
  const int64_t today = ChinaDay(now);
  // Day 0 (1970-01-01) was a Thursday, three days after a Monday.
  const int64_t monday = today - (((today + 3) % 7) + 7) % 7;

  const year_month_day date{sys_days{days{today}}};
  const year_month first = date.year() / date.month();
  const int64_t month_start = sys_days{first / 1}.time_since_epoch().count();
  const int64_t next_month = sys_days{(first + months{1}) / 1}.time_since_epoch().count();

  return {
      {"week", "本周", ChinaMidnight(monday), ChinaMidnight(monday + 7)},
      {"month", "本月", ChinaMidnight(month_start), ChinaMidnight(next_month)},
  };
}

int64_t TaskPoints(int64_t done, int64_t target, int64_t weight) {
  if (target <= 0) return weight;  // nothing asked: met
  const int64_t counted = std::clamp<int64_t>(done, 0, target);
  // Rounded half up in integers: (2 * weight * counted + target) / (2 * target).
  return (2 * weight * counted + target) / (2 * target);
}

Json TaskProgressJson(Connection& conn, int64_t employee_id, int64_t now) {
  Json periods = Json::array();
  for (const ScorePeriod& period : ScorePeriods(now)) {
    const bool week = period.key == "week";
    Json items = Json::array();
    int64_t total = 0;
    int64_t full = 0;
    for (const Task& task : kTasks) {
      const int64_t target = week ? task.week_target : task.month_target;
      const int64_t done = task.count(conn, employee_id, period.from, period.to);
      const int64_t points = TaskPoints(done, target, task.weight);
      total += points;
      full += task.weight;
      items.push_back(Json{{"key", task.key},
                           {"label", task.label},
                           {"hint", task.hint},
                           {"done", done},
                           {"target", target},
                           {"points", points}});
    }
    periods.push_back(Json{{"key", period.key},
                           {"label", period.label},
                           {"from", BackendTime(period.from).substr(0, 10)},
                           {"to", BackendTime(period.to - 1).substr(0, 10)},
                           {"total", total},
                           {"scoreFull", full},
                           {"items", std::move(items)}});
  }
  return Json{{"periods", std::move(periods)}};
}

}  // namespace backend
