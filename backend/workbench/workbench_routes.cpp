// The workbench: the employee's to-dos and the work done per period (its
// memo card reads GET /memos, see memos_routes.cpp). Each answer covers the caller's own records
// only (the a1 claim pool as the caller sees it aside) and is read in one snapshot.
#include "backend/core/service.h"
#include "backend/workbench/workbench.h"

namespace backend {

namespace {

Json ListTodos(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return TodosJson(LoadTodos(*conn, caller.employee, req.now),
                   req.service.Options().todo_list_limit, req.now);
}

Json WorkDoneByPeriod(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return WorkDoneJson(*conn, caller.employee.id, req.now);
}

}  // namespace

void RegisterWorkbenchRoutes(Router& router) {
  router.Get("/me/todos", ListTodos);
  router.Get("/me/work-done", WorkDoneByPeriod);
}

}  // namespace backend
