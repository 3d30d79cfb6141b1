/*
 * Fills a database with demo accounts, orders and leads. Accounts are created only while the
 * employees table is empty, whereas the order and lead seeding is called on every run.
 */
#include "backend/demo.h"

#include "backend/accounts.h"

namespace backend {

const std::vector<DemoAccount>& DemoAccounts() {
  // CreateDemoAccounts picks these entries by position, so reordering them changes who becomes the
  // manager.
  static const std::vector<DemoAccount> accounts = {
      {"王建国", "wangjianguo", "lc-wang-2026", "经理"},
      {"李娜", "lina", "lc-lina-2026", "销售，王建国的组员"},
      {"张伟", "zhangwei", "lc-zhang-2026", "调度，王建国的组员"},
      {"陈静", "chenjing", "lc-chen-2026", "销售"},
  };
  return accounts;
}

namespace {

bool CreateDemoAccounts(Database& db, uint32_t hash_iterations, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  {
    auto q = conn->Prepare("SELECT COUNT(*) FROM employees");
    // One existing employee, demo or not, is enough to skip all four accounts.
    if (q.Next() && q.Int(0) > 0) return false;
  }
  const auto& a = DemoAccounts();
  const std::string staff_permissions = R"(["leads.claim","orders.claim","contacts.edit"])";
  const std::string manager_permissions =
      R"(["leads.claim","orders.claim","contacts.edit","orders.dispatch","reviews.approve"])";
  // Created first because its id is the manager of the next two; the fourth account has none.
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
  // The four accounts are committed together, so a throw before this line commits none.
  tx.Commit();
  return true;
}

}  // namespace

bool SeedDemo(Database& db, uint32_t hash_iterations, int64_t now) {
  // Commits the accounts before the two seeders start.
  bool created = CreateDemoAccounts(db, hash_iterations, now);
  SeedDemoOrders(db, now);
  SeedDemoLeads(db, now);
  return created;
}

}  // namespace backend
