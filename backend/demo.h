// Demo data for development and demonstrations (only with --demo).
#pragma once

#include <cstdint>
#include <string>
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

// Creates the demo accounts when the database has no employee yet; answers
// whether it did.
bool SeedDemo(Database& db, uint32_t hash_iterations, int64_t now);

}  // namespace backend
