// What the backend tells an employee, and the calls they made: the
// notifications of every area (one store, the messages table, which the
// message center reads), the company's notices with their read and hidden
// marks per device, and the call log.
//
// An area with something to tell an employee writes it with
// AddNotification inside its own transaction: orders handed to them,
// approvals waiting, leads about to return to the pool, contacts handed
// over, number changes decided.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/core/db.h"

namespace backend {

// How the client shows a notification: "待办", "提醒", anything else "通知".
namespace notification_kind {
inline constexpr std::string_view kTodo = "todo";
inline constexpr std::string_view kAlert = "alert";
inline constexpr std::string_view kSystem = "system";
}  // namespace notification_kind

// What a notification is about. The client knows `shipper_reclaim` ("去跟进"
// opens the leads about to return); the others are labels only, so a lead
// already back in the pool, no longer the employee's, is `lead_returned`.
namespace notification_category {
inline constexpr std::string_view kOrderAssigned = "order_assigned";
inline constexpr std::string_view kReviewPending = "review_pending";
inline constexpr std::string_view kReviewResult = "review_result";
inline constexpr std::string_view kShipperReclaim = "shipper_reclaim";
inline constexpr std::string_view kLeadReturned = "lead_returned";
inline constexpr std::string_view kContactTransfer = "contact_transfer";
inline constexpr std::string_view kPhoneReview = "phone_review";
inline constexpr std::string_view kAppointment = "appointment";
inline constexpr std::string_view kSystem = "system";
}  // namespace notification_category

// The reference types the client acts on: one containing "order" opens the
// order `refId`, one containing "review" opens the approvals.
namespace ref_type {
inline constexpr std::string_view kOrder = "order";
inline constexpr std::string_view kReview = "review";
inline constexpr std::string_view kOrderReview = "order_review";
inline constexpr std::string_view kLead = "lead";
inline constexpr std::string_view kContact = "contact";
}  // namespace ref_type

// "新订单", "待审批", "线索回收", ...; empty for a category this backend does
// not know (the client then shows "提醒").
std::string_view CategoryLabel(std::string_view category);

struct NewNotification {
  int64_t employee_id = 0;
  std::string_view kind = notification_kind::kSystem;
  std::string_view category = notification_category::kSystem;
  std::string title{};
  std::string body{};
  std::string_view ref_type{};  // empty: about nothing in particular
  std::optional<int64_t> ref_id{};
  int64_t at = 0;
};
// Writes an unread notification; answers its id.
int64_t AddNotification(Connection& conn, const NewNotification& notification);

int64_t UnreadNotifications(Connection& conn, int64_t employee_id);
// Announcements published by `now` that the employee has neither read nor
// hidden on this device.
int64_t UnseenAnnouncements(Connection& conn, int64_t employee_id, std::string_view device_id,
                            int64_t now);

namespace notice_kind {
inline constexpr std::string_view kAnnounce = "announce";
inline constexpr std::string_view kSystem = "system";
}  // namespace notice_kind

// A call to a shipper or a driver, as the call log keeps it.
struct NewCall {
  int64_t employee_id = 0;
  std::string_view party{};  // "shipper" or "driver"
  std::string phone{};
  std::string display_name{};
  std::optional<int64_t> order_id{};
  std::string order_no{};
  std::optional<int64_t> contact_id{};
  std::string device_id{};
  int64_t at = 0;
};
int64_t LogCall(Connection& conn, const NewCall& call);

}  // namespace backend
