/*
 * Holds the shared statements that write notifications and logged calls and count what an employee
 * has not yet seen. Each function uses the connection it is handed and opens no transaction, so
 * its writes stand or fall with the caller's. The message center's routes read the same tables.
 */
#include "backend/messages/messages.h"

#include <array>

namespace backend {

std::string_view CategoryLabel(std::string_view category) {
  namespace c = notification_category;
  struct Label {
    std::string_view category;
    std::string_view label;
  };
  // The size is written by hand: a row too many does not compile, and a new category without a row
  // gets an empty label.
  static constexpr std::array<Label, 9> kLabels = {{
      {c::kOrderAssigned, "新订单"},
      {c::kReviewPending, "待审批"},
      {c::kReviewResult, "审批结果"},
      {c::kShipperReclaim, "线索回收"},
      {c::kLeadReturned, "线索回池"},
      {c::kContactTransfer, "客户划转"},
      {c::kPhoneReview, "改号审核"},
      {c::kAppointment, "预约提醒"},
      {c::kSystem, "系统通知"},
  }};
  for (const auto& l : kLabels) {
    if (l.category == category) return l.label;
  }
  return {};
}

int64_t AddNotification(Connection& conn, const NewNotification& n) {
  // is_read is left to the table's default.
  conn.Prepare(
          "INSERT INTO messages (employee_id, kind, category, title, body, ref_type, related_id, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .With(n.employee_id, n.kind, n.category, n.title, n.body, n.ref_type, n.ref_id, n.at)
      .Run();
  return conn.LastInsertId();
}

int64_t UnreadNotifications(Connection& conn, int64_t employee_id) {
  auto q = conn.Prepare("SELECT COUNT(*) FROM messages WHERE employee_id = ? AND is_read = 0");
  q.With(employee_id);
  return q.Next() ? q.Int(0) : 0;
}

int64_t UnseenAnnouncements(Connection& conn, int64_t employee_id, std::string_view device_id,
                            int64_t now) {
  // A mark with an empty device_id counts on every device. Hidden counts as seen, and system
  // messages are not counted.
  auto q = conn.Prepare(
      "SELECT COUNT(*) FROM notices n WHERE n.kind = ?1 AND n.published_at <= ?2 AND "
      "n.withdrawn_at IS NULL AND (n.employee_id IS NULL OR n.employee_id = ?3) AND NOT EXISTS "
      "(SELECT 1 FROM notice_marks m WHERE m.notice_id = n.id AND m.employee_id = ?3 AND "
      "m.device_id IN (?4, '') AND (m.seen_at IS NOT NULL OR m.hidden_at IS NOT NULL))");
  q.With(notice_kind::kAnnounce, now, employee_id, device_id);
  return q.Next() ? q.Int(0) : 0;
}

int64_t LogCall(Connection& conn, const NewCall& call) {
  // The purpose is fixed to 'dial', which the call log filters on.
  conn.Prepare(
          "INSERT INTO call_reveals (employee_id, order_id, order_no, party, purpose, phone, "
          "display_name, contact_id, device_id, created_at) "
          "VALUES (?, ?, ?, ?, 'dial', ?, ?, ?, ?, ?)")
      .With(call.employee_id, call.order_id, call.order_no, call.party, call.phone,
            call.display_name, call.contact_id, call.device_id, call.at)
      .Run();
  return conn.LastInsertId();
}

}  // namespace backend
