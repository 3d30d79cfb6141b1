// Demo orders for the order's reference card ("本单参考"): for every demo
// account, followed orders that between them show each truck-length class,
// the cold-chain rates, estimates with and without distance, freight below,
// between and above the reference, the heavy-load, distance and route
// hints, every truck-type note, a driver booked through a platform with a
// masked plate and number, the shipper histories (one deal, many, equal
// amounts, the account's own deals, a returning shipper without history)
// and hostile rows. Part of the demo orders (see SeedDemoOrders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/auth/accounts.h"
#include "backend/core/db.h"

namespace backend {

// The demo_area_dating area of these rows.
inline constexpr std::string_view kPricingDemoArea = "pricing";
// What they add to each account's "跟单中" and "已完成" lists.
inline constexpr size_t kPricingDemoFollowed = 33;
inline constexpr size_t kPricingDemoOwnDeals = 5;

// Writes the account's rows dated from `now` (its own orders, and the past
// deals of its shippers that the colleague who has left made, all marked
// `seeded_for` the account) and their dating.
void SeedPricingOrders(Connection& conn, size_t account, const Employee& e, int64_t now);

// Moves the rows the account's seed wrote for others forward by `by`
// seconds; its own orders move with the rest of its demo orders.
void ShiftPricingOthers(Connection& conn, int64_t account_id, int64_t by);

}  // namespace backend
