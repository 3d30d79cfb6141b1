// Shipper lookups, the watchlist and manual deals.
//
// A lookup asks who owns a mobile number. It waits for an administrator
// (korvane-backend --decide-lookup); the demo backend decides it by itself
// kDemoLookupDelay seconds after it was asked, when the lookup is next read
// (nothing runs in the background). An approved lookup names the shipper the
// business knows under the number, with the deals made for it, or no shipper.
//
// A manual deal reports a deal that went through no order. It is stored as
// an order of its own (manual_deal) waiting for the submitter's manager as a
// deal review, and once approved counts like any approved deal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/auth/accounts.h"
#include "backend/core/api.h"
#include "backend/core/db.h"

namespace backend {

inline constexpr int64_t kDemoLookupDelay = 20;
inline constexpr int64_t kLookupDealLimit = 20;

namespace lookup_state {
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kApproved = "approved";
inline constexpr std::string_view kRejected = "rejected";
}  // namespace lookup_state

namespace lookup_msg {
inline constexpr std::string_view kBadPhone = "货主手机号请输入 7 到 16 位数字";
inline constexpr std::string_view kPending = "已有一条查询在审核中，请等结果出来再查";
inline constexpr std::string_view kSubmitted = "已提交审核";
inline constexpr std::string_view kNotFound = "查询记录不存在";
inline constexpr std::string_view kNothingToSave = "这条查询没有可存的货主";
inline constexpr std::string_view kSaved = "已存入通讯录";
inline constexpr std::string_view kVirtualNumber =
    "虚拟号段（170、171、162、165、167 开头）查不到货主";
inline constexpr std::string_view kRejectedByAdmin = "管理员未通过这次查询";
inline constexpr std::string_view kNoDeals = "这个号码还没有成交记录";
}  // namespace lookup_msg

// How a contact saved from a lookup came into the address book.
inline constexpr std::string_view kLookupIntake = "查货主";

// Numbers of virtual operators, which no shipper is known under.
bool IsVirtualNumber(std::string_view phone);

// The name the business knows the number's shipper by: the latest order's
// shipper (or contact) name, else an address-book shipper's. A number with
// orders but no name anywhere is "尾号1234的货主". None when unknown.
std::optional<std::string> KnownShipperName(Connection& conn, std::string_view phone);

// Records a pending lookup of the employee; `decide_after` makes it decide
// itself from then on (demo). Answers its id, or 0 when one is pending.
int64_t InsertLookup(Connection& conn, int64_t employee_id, std::string_view phone,
                     std::optional<int64_t> decide_after, int64_t now);

// The administrator's decision: approving names the known shipper (or none);
// rejecting keeps `reason` (a default when empty) as the lookup's message.
// Answers an empty text, or why nothing was decided.
std::string DecideLookup(Connection& conn, int64_t lookup_id, bool approve, std::string_view reason,
                         int64_t now);

// Decides the employee's pending lookup that is due to decide itself: a
// virtual number is rejected, any other approved.
void SettleDueLookups(Connection& conn, int64_t employee_id, int64_t now);

// GET /shipper-lookups/current: the employee's latest lookup.
Json CurrentLookupJson(Connection& conn, int64_t employee_id, int64_t now);

// ---- Manual deals ----

// "实时线索", "A线索", "B线索", "大客户", "自己的私客", "其他"; empty for an
// unknown key.
std::string_view DealSourceLabel(std::string_view key);

struct ManualDeal {
  std::string shipper_phone;
  std::string driver_name;
  std::string driver_phone;
  std::string plate;
  double shipper_price = 0;
  double driver_price = 0;
  std::string deal_source;
  std::string trade_channel;  // offline, online_third
  std::string online_platform;
  std::string online_platform_other;
  std::string platform_order_no;
  std::string receipt_key;
};

// The body of POST /manual-deals, checked field by field (ApiError 400 with
// the field's text); the receipt is checked when it is used.
ManualDeal ReadManualDeal(const Json& body);

// Marks the employee's stored "receipt" upload as used. ApiError 400 when it
// is no such upload, 409 when a deal used it already.
void UseReceipt(Connection& conn, int64_t employee_id, std::string_view key, int64_t now);

// Writes the deal and its review waiting for the submitter's manager, inside
// the caller's transaction (the demo seed calls it too); answers the order's
// id. The receipt is not checked here.
int64_t SubmitManualDeal(Connection& conn, const Employee& submitter, const ManualDeal& deal,
                         int64_t now);

// The decision outside the client on a pending deal review (manual or of an
// order), for submitters without a manager. Answers an empty text, or why
// nothing was decided.
std::string DecideDeal(Connection& conn, int64_t review_id, bool approve, std::string_view reason,
                       int64_t now);

void RegisterLookupRoutes(Router& router);

}  // namespace backend
