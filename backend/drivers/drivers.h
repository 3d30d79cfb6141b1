// Drivers: the driver table with the trips they ran, the dial tokens that
// stand for a driver's number (each issued to one employee, for a while),
// and the rules of assigning a driver to an order. The clock comes in as
// `now`; the storage helpers take the connection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/core/api.h"
#include "backend/core/db.h"

namespace backend {

namespace driver_msg {
inline constexpr std::string_view kTokenNotYours = "这个号码不是发给你的，请刷新后再取";
inline constexpr std::string_view kAlreadyAssigned = "这张订单已经配过司机";
inline constexpr std::string_view kNotInquiry = "只有跟单中、找车阶段的订单可以配车";
inline constexpr std::string_view kFormIncomplete = "电话、姓名、货主价、司机价要填全";
inline constexpr std::string_view kLicencesMissing = "行驶证和驾驶证都要上传";
inline constexpr std::string_view kUploadUnusable = "图片无效或已用过，请重新上传";
}  // namespace driver_msg

// A driver's dial token reveals the number for this long after the last
// list that carried it; the client asks again with a fresh list.
inline constexpr int64_t kDriverTokenTtl = 2 * 3600;
inline constexpr size_t kDriverMatchLimit = 50;
inline constexpr size_t kDriverSearchLimit = 30;
inline constexpr size_t kRecommendationLimit = 50;

struct Driver {
  int64_t id = 0;
  std::string name;
  std::string phone;  // digits
  std::string plate;
  std::string vehicle_type;
  std::string vehicle_length;
};

// A driver with the run that made it a match.
struct DriverMatch {
  Driver driver;
  std::string latest_origin;
  std::string latest_dest;
  int64_t latest_at = 0;
  int64_t prior_deal_count = 0;  // approved deals run for the order's shipper
  std::optional<double> fee_min;
  std::optional<double> fee_max;
};

// A truck length as the driver table keeps it, the number of metres: orders
// say "9.6米" or "9米6", the finder "9.6"; all are the same truck. The first
// length written counts; a text without one is no length ("").
std::string TruckLength(std::string_view text);

struct RouteWanted {
  std::string origin;
  std::string dest;
  std::string vehicle_type;
  std::string vehicle_length;
};

// Why a driver fits what was asked, in the order the client shows them.
std::vector<std::string> MatchReasons(const DriverMatch& match, const RouteWanted& wanted);

// The driver as the lists send it: the number masked with a dial token for
// the caller, or, for a driver the caller keeps in the address book, the
// number itself without a token.
Json DriverJson(const DriverMatch& match, const std::vector<std::string>& reasons,
                std::optional<std::string> dial_token);

// ---- Dial tokens ----

// The employee's one token for the driver: the same token as long as lists
// keep carrying it (each renews it), a new one once it has expired. Another
// employee's token stays theirs.
std::string IssueDriverToken(Connection& conn, int64_t driver_id, int64_t employee_id, int64_t now);
// The driver behind a token. ApiError 404 "号码已失效" when unknown or
// expired, 403 when it was issued to another employee.
Driver RedeemDriverToken(Connection& conn, std::string_view token, int64_t employee_id,
                         int64_t now);

// ---- Lookups ----

// Recent runs matching the wanted route and truck, one per driver, latest
// first.
std::vector<DriverMatch> MatchDrivers(Connection& conn, const RouteWanted& wanted, size_t limit);
// Drivers whose name or plate holds the text, or whose number holds its
// digits (a number the employee may not see: as SearchFindsNumber says);
// those who ran the wanted route come first.
std::vector<DriverMatch> SearchDrivers(Connection& conn, int64_t employee_id, std::string_view text,
                                       const RouteWanted& wanted, size_t limit);
// Drivers with approved deals for this shipper (most deals first), then
// those who ran the route, the ones whose truck fits the load first.
std::vector<DriverMatch> RecommendDrivers(Connection& conn, std::string_view shipper_phone,
                                          const RouteWanted& wanted, size_t limit);
// Whether the number is a driver in the employee's address book.
bool InAddressBook(Connection& conn, int64_t employee_id, std::string_view phone);

// ---- Assigning a driver ----

struct ExtraImageKind {
  std::string_view key;  // upload purpose and member of `extraImages`
  size_t max_files;      // 1: a single key, else a list
};
const std::array<ExtraImageKind, 6>& ExtraImageKinds();

struct UploadUse {
  std::string key;
  std::string purpose;
};

// The body of an assignment, checked (ApiError 400 with the reason).
struct DriverAssignment {
  std::string phone;
  std::string name;
  std::string plate;
  std::string trade_channel;
  std::string online_platform;
  std::string online_platform_other;
  std::string platform_order_no;
  double shipper_price = 0;
  double driver_price = 0;
  std::vector<UploadUse> uploads;
  Json documents;  // licences, extra pictures and the other platform's name
};
DriverAssignment ReadAssignment(const Json& body);

// Marks the caller's stored uploads as used by a form; ApiError 400
// kUploadUnusable when one is not the caller's, not stored, of another
// purpose or used before (nothing is marked then, inside a transaction).
void UseUploads(Connection& conn, int64_t employee_id, const std::vector<UploadUse>& uploads,
                int64_t now, int conflict_status = 400);

// Adds the driver to the driver table, or brings its name and plate up to
// date; answers its id.
int64_t RememberDriver(Connection& conn, const Driver& driver, int64_t now);

void RegisterDriverRoutes(Router& router);

}  // namespace backend
