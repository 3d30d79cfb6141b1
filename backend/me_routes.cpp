// The signed-in employee's own shell data: badge counts, work status and
// the work score.
#include "backend/accounts.h"
#include "backend/leads.h"
#include "backend/messages.h"
#include "backend/score.h"
#include "backend/service.h"
#include "backend/workbench.h"

namespace backend {

namespace {

// The messages badge counts unread notifications and the announcements not
// yet read on this device; the workbench badge, what GET /me/todos counts.
Json Badges(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  NoteReturningLeads(*conn, caller.employee.id, req.now);
  const int64_t unread = UnreadNotifications(*conn, caller.employee.id);
  const int64_t unseen = UnseenAnnouncements(*conn, caller.employee.id, req.device_id, req.now);
  // Every to-do of the workbench, listed or not, and a manager's approvals.
  const int64_t workbench = WorkbenchBadge(LoadTodos(*conn, caller.employee, req.now));
  return Json{{"messageBadge", unread + unseen},
              {"unreadNotifications", unread},
              {"workbenchBadge", workbench},
              {"pendingAcceptCount", PendingAcceptCount(*conn, caller.employee.id, req.now)}};
}

Json WorkStatus(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string status = field::Text(req.body, "workStatus", 32);
  if (status != "accepting" && status != "resting") throw ApiError(400, "接单状态不正确");
  auto conn = req.service.Db().Acquire();
  conn->Prepare("UPDATE employees SET work_status = ? WHERE id = ?")
      .With(status, caller.employee.id)
      .Run();
  return Json{{"workStatus", status}};
}

Json TaskProgress(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return TaskProgressJson(*conn, caller.employee.id, req.now);
}

}  // namespace

void RegisterMeRoutes(Router& router) {
  router.Get("/me/badges", Badges);
  router.Post("/me/work-status", WorkStatus);
  router.Get("/me/task-progress", TaskProgress);
}

}  // namespace backend
