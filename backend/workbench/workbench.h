// Workbench rules: the employee's to-dos in three lanes built from the live
// leads, contacts and orders, the work done per UTC+8 calendar period, the
// memos, and the count the workbench badge shows.
//
// Every answer is read in one read transaction (a snapshot), so that the
// counts and the items listed agree; the passed lead deadlines are written
// first, as for every read of leads. Approvals are no to-dos of their own:
// the client reads them from GET /reviews/pending, and only the badge adds
// their number for a manager.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/auth/accounts.h"
#include "backend/core/api.h"
#include "backend/core/db.h"
#include "backend/leads/leads.h"
#include "backend/orders/orders.h"

namespace backend {

// How close a deadline must be before it becomes a to-do.
inline constexpr int64_t kTodoLeadDeadlineNear = 24 * 3600;  // hold-, return-, own a1 leads
inline constexpr int64_t kTodoClaimNear = 6 * 3600;          // unclaimed a1 pool leads
inline constexpr int64_t kTodoOrderDeadlineNear = 3600;      // a followed order's stage
inline constexpr int64_t kTodoSentBackShownFor = 24 * 3600;  // a correction turned down

namespace todo_lane {
inline constexpr std::string_view kLead = "lead";
inline constexpr std::string_view kContact = "contact";
inline constexpr std::string_view kOther = "other";
}  // namespace todo_lane

// One to-do. The id's prefix tells the client which page opens it and its
// number (or ref_id) which record: booked-, lead-, hold-, return- (scoped
// leads), claim- (a1 leads, the client focuses ref_id), appt- (ref_id: the
// contact), contact-, order-, and following-… (no number: the orders being
// followed).
struct TodoItem {
  std::string id;
  std::string_view lane;
  std::string channel;  // leads only
  int64_t ref_id = 0;
  std::string tag;  // "即将…" when something is about to be lost
  std::string title;
  std::string detail;
  std::optional<int64_t> when;    // shown as whenText
  std::optional<int64_t> due_at;  // urgency: overdue first, none last
};

// The lead's to-do at `now`, if it has one: a lead the employee holds (an
// agreed time today or before, waiting for feedback, its deadline within a
// day) or an a1 pool lead whose claim window ends within kTodoClaimNear.
std::optional<TodoItem> LeadTodo(const Lead& lead, int64_t now);

// A correction of the order that a manager turned down.
struct SentBack {
  int64_t decided_at = 0;
  std::string reason;
};
// The followed order's to-do at `now`, if it has one: a deal or correction
// sent back, or its stage deadline within kTodoOrderDeadlineNear or passed.
std::optional<TodoItem> OrderTodo(const Order& order, const std::optional<SentBack>& sent_back,
                                  int64_t now);

// Overdue first, then the soonest; items without a time last, by id.
void SortByUrgency(std::vector<TodoItem>& items);

// "今天 15:00", "明天 09:30", else "05-03 08:00", in UTC+8.
std::string WhenText(int64_t at, int64_t now);

struct TodoLaneItems {
  std::vector<TodoItem> items;  // all of the lane, most urgent first
  int64_t due = 0;              // due today (UTC+8) or overdue
};
struct Todos {
  TodoLaneItems lead;
  TodoLaneItems contact;
  TodoLaneItems other;
  int64_t approvals = 0;  // waiting for this manager; 0 for everyone else
};

// Writes the passed lead deadlines, then reads every lane (and a manager's
// approvals) in one snapshot.
Todos LoadTodos(Connection& conn, const Employee& employee, int64_t now);
// The GET /me/todos answer, each lane cut to `list_limit` items.
Json TodosJson(const Todos& todos, size_t list_limit, int64_t now);
// What the workbench badge counts: every to-do, and a manager's approvals.
int64_t WorkbenchBadge(const Todos& todos);

// The approvals a manager decides: his own team's, and those of submitters
// without a manager; never his own. The count behind GET /reviews/pending.
int64_t PendingApprovalCount(Connection& conn, const Employee& manager);

// The UTC+8 calendar periods holding `now`: today, the week from Monday,
// the month and the year; each [from, to).
struct WorkPeriod {
  std::string_view key;
  int64_t from = 0;
  int64_t to = 0;
};
std::array<WorkPeriod, 4> WorkPeriods(int64_t now);

// {today, week, month, year}, each {leads, deals, corrections, total}: lead
// feedbacks the employee saved, their deals and corrections approved.
Json WorkDoneJson(Connection& conn, int64_t employee_id, int64_t now);

// {items: [{id, text, updatedAt}]}, the latest change first; memos without
// a time of change last, without updatedAt.
Json MemosJson(Connection& conn, int64_t employee_id);

// Memo rules shared by its routes: texts refused with these messages.
namespace memo_msg {
inline constexpr std::string_view kBlank = "备忘内容不能为空";
inline constexpr std::string_view kTooLong = "备忘最多 2000 字";
inline constexpr std::string_view kNotFound = "备忘不存在";
}  // namespace memo_msg
inline constexpr size_t kMemoMaxChars = 2000;

void RegisterWorkbenchRoutes(Router& router);
// POST /memos, /memos/update and /memos/delete.
void RegisterMemoRoutes(Router& router);

}  // namespace backend
