// Order rules: statuses, logistics stages and their deadlines, what an
// order allows at a given moment, the tabs of the orders list and the order
// JSON the desktop client reads. Everything here is pure (the clock comes in
// as `now`) apart from the loaders at the end.
//
// Timeouts are not written by a background job: a pending order whose
// accept deadline has passed reads as expired, and an hour later as
// reassigned, whenever it is read.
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
#include "backend/core/phone.h"

namespace backend {

namespace order_status {
inline constexpr std::string_view kPool = "pool";  // a load nobody has claimed yet
inline constexpr std::string_view kPendingAccept = "order_pending_accept";
inline constexpr std::string_view kFollowing = "order_following";
inline constexpr std::string_view kDealPendingReview = "order_deal_pending_review";
inline constexpr std::string_view kInvalidPendingReview = "order_invalid_source_pending_review";
inline constexpr std::string_view kCompleted = "order_completed";
inline constexpr std::string_view kCancelled = "order_cancelled";
inline constexpr std::string_view kInvalidSource = "order_invalid_source";
inline constexpr std::string_view kTimeoutReassigned = "order_timeout_reassigned";
}  // namespace order_status

namespace stage {
inline constexpr std::string_view kInquiry = "lp_inquiry";
inline constexpr std::string_view kDriverAssigned = "lp_driver_assigned";
inline constexpr std::string_view kLoading = "lp_loading";
inline constexpr std::string_view kInTransit = "lp_in_transit";
inline constexpr std::string_view kDelivered = "lp_delivered";
}  // namespace stage

// The most an employee may add to a correction (纠错补充说明).
inline constexpr size_t kCorrectionRemarkMaxChars = 200;

// Texts of refusals that several places raise.
namespace order_msg {
inline constexpr std::string_view kNotFound = "订单不存在";
inline constexpr std::string_view kNotOwner = "只能操作自己名下的订单";
inline constexpr std::string_view kChanged = "订单状态已变化，请刷新";
inline constexpr std::string_view kAcceptExpired = "已超时，不能接单";
inline constexpr std::string_view kAssignDriverFirst = "请先配车";
inline constexpr std::string_view kPoolEmpty = "暂时没有新货源";
inline constexpr std::string_view kReviewDecided = "这条审批已处理";
inline constexpr std::string_view kReviewNotFound = "审批不存在";
inline constexpr std::string_view kRejectReasonMissing = "请填写驳回原因";
inline constexpr std::string_view kDialTokenInvalid = "号码已失效";
}  // namespace order_msg

// A pending order stays in the pending tab, expired, for this long after its
// accept deadline; then it counts as taken away and reassigned.
inline constexpr int64_t kReassignAfter = 3600;

// One row of the orders table. Times are seconds since 1970.
struct Order {
  int64_t id = 0;
  std::optional<int64_t> employee_id;  // none: still in the loads pool
  std::string order_no;
  std::string status;
  std::string logistics;
  std::string shipper_name;
  bool is_returning = false;
  bool is_enterprise = false;
  std::string enterprise_name;
  std::string contact_name;
  std::string contact_phone;  // digits
  std::string dial_token;
  std::string cargo_name;
  std::optional<double> weight_tons;
  std::string vehicle_type;
  std::string vehicle_length;
  std::string loading_time;
  std::string origin;
  std::string dest;
  std::string origin_address;
  std::string dest_address;
  std::optional<double> distance_km;
  std::optional<double> freight_amount;
  std::string deposit_text;
  std::optional<double> shipper_price;
  std::string remark;
  bool green_channel = false;
  bool self_entered = false;
  bool pinned = false;
  bool locked = false;
  bool watched = false;
  std::string staff_note;
  std::string wechat_id;
  std::optional<int64_t> next_contact_at;
  std::string deal_reject_reason;
  std::string invalid_reason;
  std::string invalid_remark;
  std::string driver_name;
  std::string driver_phone;
  std::string driver_plate;
  std::string trade_channel;
  std::string online_platform;
  std::string platform_order_no;
  std::optional<double> driver_price;
  std::string receipt_key;
  std::string receipt_file_name;
  std::optional<int64_t> pool_seq;
  int64_t created_at = 0;
  std::optional<int64_t> accept_deadline;
  std::optional<int64_t> accepted_at;
  std::optional<int64_t> stage_started_at;
  int64_t status_updated_at = 0;
  // Members of the answer as the previous system sent them for an order it
  // handed over (a JSON object; empty for our own orders). See OrderJson.
  std::string imported_fields;
  std::optional<int64_t> seeded_for;  // demo: the account whose seed wrote it
};

// ---- Labels ----

// The status label the client shows; empty for a status this backend does
// not know.
std::string_view StatusLabel(std::string_view status);
// An empty stage key and the old "lp_driver_matching" both mean lp_inquiry.
std::string_view FoldStage(std::string_view stage);
// "找车", "已配车", "装货", "运输", "送达"; empty for an unknown stage.
std::string_view StageLabel(std::string_view stage);
// The stage after this one, for the advance action; none at lp_inquiry
// (a driver is assigned instead) and at lp_delivered.
std::optional<std::string_view> NextStage(std::string_view stage);

struct CorrectionReason {
  std::string_view key;
  std::string_view label;
};
const std::array<CorrectionReason, 6>& CorrectionReasons();
// Empty for an unknown key.
std::string_view CorrectionReasonLabel(std::string_view key);

// ---- Rules at a moment ----

// The status as of `now`: a pending order an hour past its accept deadline
// reads as order_timeout_reassigned.
std::string_view EffectiveStatus(const Order& order, int64_t now);

struct Deadline {
  std::optional<int64_t> at;  // none: nothing is due
  std::string_view label;     // "接单时限", "配车时限", ...
};
// The deadline of the order's current step: accepting while pending, then
// one per logistics stage while followed; none under review or once ended.
Deadline CurrentDeadline(const Order& order, int64_t now);
bool DeadlineExpired(const Order& order, int64_t now);

bool CanAccept(const Order& order, int64_t now);
// Delivered, or back from a rejected deal.
bool CanSubmitDeal(const Order& order, int64_t now);
// "assign_driver" at lp_inquiry, "mark_loading", "mark_in_transit",
// "mark_delivered", then "submit_deal"; empty unless followed.
std::string_view NextLogisticsAction(const Order& order, int64_t now);
// The stage key the next step leads to; empty when there is none.
std::string_view NextLogisticsStep(const Order& order, int64_t now);
// Whether the shipper's number may be revealed with the order's dial token.
bool DialAllowed(const Order& order, int64_t now);
bool Ended(std::string_view effective_status);

// ---- Actions ----

enum class OrderAction {
  kAccept,
  kAdvance,
  kSubmitDeal,
  kCancelDeal,
  kReportInvalid,
  kCancelInvalid,
  kMark,
  kFollowUp,
  kContacted,
  kWechat,
};

// Where an allowed action leads; the status and stage it must still find
// when written (the conditional update) are the order's current ones.
struct Transition {
  std::string_view status;
  std::string_view stage;
};
// The transition, or ApiError 409 with the reason the action is refused in
// the order's present state.
Transition Decide(OrderAction action, const Order& order, int64_t now);

// ---- Lists ----

enum class OrderTab { kPendingAccept, kFollowing, kLocked, kPendingReview, kDone };
std::optional<OrderTab> ParseTab(std::string_view tab);
bool InTab(const Order& order, OrderTab tab, int64_t now);

struct OrderFilter {
  std::string phone_digits;         // part of the number
  std::string query;                // part of order number, shipper, contact, cargo, number
  std::string dest;                 // part of destination or its address
  std::optional<int64_t> from_day;  // first and last UTC+8 creation day, as day numbers
  std::optional<int64_t> to_day;
  bool self_entered_only = false;
};
bool Matches(const Order& order, const OrderFilter& filter);
// Soonest coming deadline first, then those already passed (latest first),
// then orders without a deadline (most recently changed first).
void SortForList(std::vector<Order>& orders, int64_t now);
inline constexpr size_t kListLimit = 1000;

// ---- Times and numbers ----

// UTC+8 wall-clock text "YYYY-MM-DD HH:MM:SS".
std::string BackendTime(int64_t at);
// "YYYY-MM-DD HH:MM" or with ":SS", a "T" allowed for the space, read as
// UTC+8; none unless it is a real moment.
std::optional<int64_t> ParseBackendTime(std::string_view text);
// "YYYY-MM-DD" as a day number (days since 1970-01-01); none unless real.
std::optional<int64_t> ParseDay(std::string_view text);
// The UTC+8 calendar day of a moment, as a day number.
int64_t ChinaDay(int64_t at);
// Without white space at either end (ASCII blanks, no-break and ideographic
// spaces).
std::string TrimText(std::string_view text);

// ---- JSON ----

// The order as the client reads it. `owner` is whether the viewer owns it
// (a manager reading a subordinate's order gets no accept or deal offer, and
// sees a self-entered number masked like any other). `shipperHistory` is
// null here: only the detail reads it (ShipperHistoryJson). The members an
// imported order carries replace the computed ones, whatever their type.
Json OrderJson(const Order& order, int64_t now, bool owner);
// Whether the order carries this member from the previous system.
bool HasImportedField(const Order& order, std::string_view name);

// The profit earned on the shipper's completed deals (matched by number,
// the order itself left out): earned = shipper price - driver price, for
// deals that have both. `ownDeals` are the viewer's own. Null when there is
// none.
Json ShipperHistoryJson(Connection& conn, const Order& order, int64_t viewer_id);

// ---- Storage ----

// The column list matching ReadOrder.
std::string_view OrderColumns();
Order ReadOrder(const Query& q);
std::optional<Order> LoadOrder(Connection& conn, int64_t id);
std::vector<Order> LoadEmployeeOrders(Connection& conn, int64_t employee_id);
// A fresh random dial token.
std::string NewDialToken();
// Writes a new order (its id is ignored; an empty dial token gets a fresh
// one); answers the new id.
int64_t InsertOrder(Connection& conn, const Order& order);

// ---- Reviews ----

// Decides the pending review `review_id` inside the caller's transaction:
// the review, its order and the submitter's notification move together.
// `decided_by` is none for a decision made outside the client. ApiError 404
// when there is no such review, 409 when it was decided already; a
// rejection's reason is the caller's to check. Answers the order's id.
int64_t ApplyReviewDecision(Connection& conn, int64_t review_id, bool approve,
                            std::string_view reason, std::optional<int64_t> decided_by,
                            int64_t now);

// ---- Access ----

// An order the employee may read: their own, or a direct subordinate's when
// they are that subordinate's manager. Anything else, loads still in the
// pool included, is ApiError 404 "订单不存在".
struct OrderAccess {
  Order order;
  bool owner = false;
};
OrderAccess ReadableOrder(Connection& conn, const Employee& employee, int64_t id);
// A route's "{id}" segment as a positive number.
std::optional<int64_t> IdParam(const ApiRequest& req);
// The order id of the route; ApiError 404 "订单不存在" when malformed.
int64_t OrderIdParam(const ApiRequest& req);

}  // namespace backend
