// Demo data for development and demonstrations (only with --demo).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/db.h"

namespace backend {

struct DemoAccount {
  std::string display_name;
  std::string username;
  std::string password;  // initial password of the demo account
  std::string role;      // shown next to the account when printed
};

const std::vector<DemoAccount>& DemoAccounts();

// Creates the demo accounts when the database has no employee yet, then
// seeds or re-dates the demo orders and leads (SeedDemoOrders,
// SeedDemoLeads); answers whether the accounts were created.
bool SeedDemo(Database& db, uint32_t hash_iterations, int64_t now);

// Demo orders of every demo account (pending, followed in every stage,
// under review, ended), approvals waiting for the manager and the shared
// loads pool. Seeded once, dated from `now`. On every later start the
// times of each account's orders and of the pool move forward by the time
// since they were last dated, so every day looks like a working day while
// whatever was done with them is kept. Answers whether it seeded.
bool SeedDemoOrders(Database& db, int64_t now);

// Puts one demo account's orders back to a fresh seed dated `now`: its
// orders and the approvals it submitted are replaced, its claim wait is
// cleared and the loads it claimed go back to the pool. False when the name
// is no demo account in this database.
bool ResetDemoOrders(Database& db, std::string_view username, int64_t now);

// Demo leads of every demo account (every channel it works, in every scope:
// holds hours away, leads returning within five days, agreed times today,
// a1 leads it claimed), the shared a1 claim pool and the shippers' deals.
// Seeded once, dated from `now`, and re-dated on later starts like the demo
// orders. Answers whether it seeded.
bool SeedDemoLeads(Database& db, int64_t now);

// Puts one demo account's leads back to a fresh seed dated `now`; a1 leads
// it claimed go back to the pool. False when the name is no demo account in
// this database.
bool ResetDemoLeads(Database& db, std::string_view username, int64_t now);

// Gives any account `count` new leads of channel a, each followed up once,
// their pool deadlines spread from an hour to fifteen days ahead (for the
// benchmark). Answers -1 when there is no such account.
int GiveLeads(Database& db, std::string_view username, int count, int64_t now);

}  // namespace backend
