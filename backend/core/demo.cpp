/*
 * Sets up the fixed accounts of a demo database and drives the seeding of the other demo areas.
 * SeedDemo creates the accounts, then the colleague who has left, and hands the same `now` to each
 * area's seeder, in an order set by what they need from one another. The two account steps each
 * run in a transaction of their own. DemoDatedAt and SetDemoDatedAt hold the time per area and
 * owner from which SeedOrRedateDemo works out its shift.
 */
#include "backend/core/demo.h"

#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"

namespace backend {

// Counts code points by their lead byte, so a multi-byte character is never cut: "ab" with 5 gives
// "ababa", and a lead byte of 0xE7 takes 3 bytes. `piece` must not be empty unless `chars` is 0.
std::string RepeatChars(std::string_view piece, size_t chars) {
  std::string out;
  size_t n = 0;
  while (n < chars) {
    for (size_t i = 0; i < piece.size() && n < chars; ++n) {
      auto c = static_cast<unsigned char>(piece[i]);
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      out.append(piece.substr(i, len));
      i += len;
    }
  }
  return out;
}

// The order matters: entry 0 is the manager whom later code looks up by position.
const std::vector<DemoAccount>& DemoAccounts() {
  static const std::vector<DemoAccount> accounts = {
      {"王建国", "wangjianguo", "lc-wang-2026", "经理"},
      {"李娜", "lina", "lc-lina-2026", "销售，王建国的组员"},
      {"张伟", "zhangwei", "lc-zhang-2026", "调度，王建国的组员"},
      {"陈静", "chenjing", "lc-chen-2026", "销售"},
  };
  return accounts;
}

size_t DemoAccountIndex(std::string_view username) {
  const auto& accounts = DemoAccounts();
  for (size_t a = 0; a < accounts.size(); ++a) {
    if (accounts[a].username == username) return a;
  }
  return accounts.size();
}

namespace {

bool CreateDemoAccounts(Database& db, uint32_t hash_iterations, int64_t now) {
  auto conn = db.Acquire();
  // Takes the write lock before counting, so two starts at once cannot both find the table empty.
  Transaction tx(*conn);
  {
    // Any employee at all stops the creation; the early return rolls back the still empty
    // transaction.
    auto q = conn->Prepare("SELECT COUNT(*) FROM employees");
    if (q.Next() && q.Int(0) > 0) return false;
  }
  const auto& a = DemoAccounts();
  const std::string staff_permissions = R"(["leads.claim","orders.claim","contacts.edit"])";
  const std::string manager_permissions =
      R"(["leads.claim","orders.claim","contacts.edit","orders.dispatch","reviews.approve"])";
  // Created first because the next two accounts store its id as their manager.
  int64_t manager = CreateEmployee(*conn,
                                   {a[0].username, a[0].display_name, "manager", true, std::nullopt,
                                    manager_permissions, a[0].password},
                                   hash_iterations, now);
  CreateEmployee(
      *conn,
      {a[1].username, a[1].display_name, "sales", false, manager, staff_permissions, a[1].password},
      hash_iterations, now);
  CreateEmployee(*conn,
                 {a[2].username, a[2].display_name, "dispatch", false, manager, staff_permissions,
                  a[2].password},
                 hash_iterations, now);
  CreateEmployee(*conn,
                 {a[3].username, a[3].display_name, "sales", false, std::nullopt, staff_permissions,
                  a[3].password},
                 hash_iterations, now);
  tx.Commit();
  return true;
}

// The leaver signs in no more: a random password nobody knows.
void CreateDemoLeaver(Database& db, uint32_t hash_iterations, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  const DemoAccount& l = DemoLeaver();
  if (FindEmployee(*conn, l.username)) return;
  // A database filled with other employees may lack the demo manager; then no leaver is created.
  auto manager = FindEmployee(*conn, DemoAccounts()[0].username);
  if (!manager) return;
  const int64_t id =
      CreateEmployee(*conn,
                     {l.username, l.display_name, "sales", false, manager->id,
                      R"(["leads.claim","orders.claim","contacts.edit"])", Hex(RandomBytes(16))},
                     hash_iterations, now);
  // Three days are 259,200 seconds. Sharing the insert's transaction means the row is never
  // visible without its leaving date.
  conn->Prepare("UPDATE employees SET left_at = ? WHERE id = ?").With(now - 3 * 86400, id).Run();
  tx.Commit();
}

}  // namespace

const DemoAccount& DemoLeaver() {
  static const DemoAccount leaver = {"赵磊", "zhaolei", "", "销售，王建国的组员，已离职"};
  return leaver;
}

// No value means never dated, which SeedOrRedateDemo takes as the sign to seed.
std::optional<int64_t> DemoDatedAt(Connection& conn, std::string_view area, int64_t owner) {
  auto q = conn.Prepare("SELECT dated_at FROM demo_area_dating WHERE area = ? AND owner_id = ?");
  q.With(area, owner);
  if (!q.Next()) return std::nullopt;
  return q.Int(0);
}

// Inserts the first dating and overwrites later ones, keeping one row per area and owner.
void SetDemoDatedAt(Connection& conn, std::string_view area, int64_t owner, int64_t at) {
  conn.Prepare(
          "INSERT INTO demo_area_dating (area, owner_id, dated_at) VALUES (?, ?, ?) "
          "ON CONFLICT(area, owner_id) DO UPDATE SET dated_at = excluded.dated_at")
      .With(area, owner, at)
      .Run();
}

// The result reflects only the first step; the seeders' own answers are dropped.
bool SeedDemo(Database& db, uint32_t hash_iterations, int64_t now) {
  bool created = CreateDemoAccounts(db, hash_iterations, now);
  CreateDemoLeaver(db, hash_iterations, now);
  SeedDemoOrders(db, now);
  SeedDemoLeads(db, now);
  SeedDemoContacts(db, now);   // after the orders: their shippers and drivers are contacts
  SeedDemoMessages(db, now);   // after the rest: notifications point at them
  SeedDemoWorkbench(db, now);  // on the orders: work done hangs on them
  SeedDemoTeam(db, hash_iterations, now);  // watches rows of the areas above
  SeedDemoDrivers(db, now);                // runs for the orders' shippers, the books' drivers
  SeedDemoAttendance(db, now);
  SeedDemoDeals(db, now);  // last: no address book or message is built from them
  return created;
}

}  // namespace backend
