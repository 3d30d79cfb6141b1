// Orders the employees type in themselves ("录入订单", usually pasted from a
// chat message and corrected): what the client may send and how it is
// checked, and the road distances between the cities the business serves
// most, which the order's reference card prices with. Pure; the route that
// writes the order is in orders_routes.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/core/api.h"

namespace backend {

namespace self_order_msg {
inline constexpr std::string_view kIncomplete = "联系人、电话、出发地、目的地要填全";
inline constexpr std::string_view kBadPhone = "电话号码不对";
inline constexpr std::string_view kBadWeight = "吨数不对";
inline constexpr std::string_view kBadFreight = "运费不对";
inline constexpr std::string_view kRepeated = "这单刚录过，请到跟单中查看";
}  // namespace self_order_msg

// The same shipper number and route from the same employee within this many
// seconds is a second press (or a second paste) of the same order.
inline constexpr int64_t kSelfOrderRepeatSeconds = 60;

struct SelfOrderInput {
  std::string contact_name;
  std::string contact_phone;  // a phone number (IsPhoneNumber)
  std::string origin;
  std::string dest;
  std::string cargo_name;
  std::string vehicle_type;
  std::string vehicle_length;
  std::string loading_time;
  std::string remark;
  std::optional<double> weight_tons;     // above 0, up to 200
  std::optional<double> freight_amount;  // 0 to 1,000,000
};

// The body of POST /orders/self with every text trimmed; ApiError 400 with
// the text the dialog shows when something is missing, out of range, too
// long (naming the field) or of the wrong JSON type.
SelfOrderInput ReadSelfOrder(const Json& body);

// Road kilometres between the cities named in the two places (either
// direction; "山东临沂" and "临沂市兰山区" both name 临沂); none unless both
// name a city and the pair is known.
std::optional<double> CityDistanceKm(std::string_view origin, std::string_view dest);

}  // namespace backend
