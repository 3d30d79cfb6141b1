// Memos: the employee's own short notes. Every route reaches the caller's
// memos only; anyone else's id answers as unknown.
#include "backend/auth/accounts.h"
#include "backend/core/service.h"
#include "backend/orders/orders.h"
#include "backend/workbench/workbench.h"

namespace backend {

namespace {

// The text as sent (an edit keeps its blanks), refused when blank or long.
std::string MemoText(const ApiRequest& req) {
  auto it = req.body.find("text");
  // A missing or null text gets the same answer as a blank one, while a value of another type
  // fails as a malformed field.
  if (it == req.body.end() || it->is_null()) throw ApiError(400, std::string(memo_msg::kBlank));
  if (!it->is_string()) field::Fail("text");
  const std::string& text = it->get_ref<const std::string&>();
  if (text.find('\0') != std::string::npos) field::Fail("text");
  // Blankness is tested on a trimmed copy, but the length counts the text as sent, outer blanks
  // included: 2000 characters pass, 2001 are refused.
  if (TrimText(text).empty()) throw ApiError(400, std::string(memo_msg::kBlank));
  if (CharCount(text) > kMemoMaxChars) throw ApiError(400, std::string(memo_msg::kTooLong));
  return text;
}

// Call it on the same connection right after an UPDATE or DELETE filtered by id and employee_id.
// No row changed means the id is unknown or belongs to someone else, and both get the same 404, so
// the answer doesn't tell which.
void ExpectOwnMemo(Connection& conn) {
  if (conn.Changes() == 0) throw ApiError(404, std::string(memo_msg::kNotFound));
}

Json ListMemos(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return MemosJson(*conn, caller.employee.id);
}

Json AddMemo(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  // The device and the text are checked before the route acquires its connection, so a bad request
  // is refused without holding one.
  const std::string device = RequireDeviceId(req);
  const std::string text = MemoText(req);
  auto conn = req.service.Db().Acquire();
  conn->Prepare(
          "INSERT INTO memos (employee_id, text, device_id, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?)")
      .With(caller.employee.id, text, device, req.now, req.now)
      .Run();
  return Json{{"id", conn->LastInsertId()}};
}

Json UpdateMemo(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const int64_t id = field::Integer(req.body, "id", 1, INT64_MAX);
  const std::string text = MemoText(req);
  auto conn = req.service.Db().Acquire();
  conn->Prepare(
          "UPDATE memos SET text = ?, device_id = ?, updated_at = ? "
          "WHERE id = ? AND employee_id = ?")
      .With(text, device, req.now, id, caller.employee.id)
      .Run();
  ExpectOwnMemo(*conn);
  return Json{{"id", id}};
}

Json DeleteMemo(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  // The device id must be present here too, though its value goes unused: the row that would hold
  // it is deleted.
  RequireDeviceId(req);
  const int64_t id = field::Integer(req.body, "id", 1, INT64_MAX);
  auto conn = req.service.Db().Acquire();
  conn->Prepare("DELETE FROM memos WHERE id = ? AND employee_id = ?")
      .With(id, caller.employee.id)
      .Run();
  ExpectOwnMemo(*conn);
  return Json{{"id", id}};
}

}  // namespace

void RegisterMemoRoutes(Router& router) {
  router.Get("/memos", ListMemos);
  router.Post("/memos", AddMemo);
  router.Post("/memos/update", UpdateMemo);
  router.Post("/memos/delete", DeleteMemo);
}

}  // namespace backend
