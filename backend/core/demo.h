// Demo data for development and demonstrations (only with --demo).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/core/db.h"

namespace backend {

struct DemoAccount {
  std::string display_name;
  std::string username;
  std::string password;  // initial password of the demo account
  std::string role;      // shown next to the account when printed
};

const std::vector<DemoAccount>& DemoAccounts();
// The account's place in DemoAccounts(), or its size for another username.
size_t DemoAccountIndex(std::string_view username);

// Creates the demo accounts when the database has no employee yet (and the
// colleague who has left, when missing), then seeds or re-dates the demo
// orders, leads, contacts, messages, workbench, team and drivers
// (SeedDemoOrders, SeedDemoLeads, SeedDemoContacts, SeedDemoMessages,
// SeedDemoWorkbench, SeedDemoTeam, SeedDemoDrivers);
// answers whether the accounts were created.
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

// Demo address books of every demo account (shippers and drivers, those of
// its orders among them, in every state: quiet, watched, with appointments
// today and tomorrow, a number change waiting and one turned down, hostile
// text) and of the colleague who has left (see DemoLeaver). Seeded once,
// dated from `now`, and re-dated on later starts like the demo orders.
// Answers whether it seeded.
bool SeedDemoContacts(Database& db, int64_t now);

// Puts one demo account's address book back to a fresh seed dated `now`;
// contacts of its seed handed to others meanwhile go too. For the manager
// of the colleague who has left, that colleague's book comes back as well.
// False when the name is no demo account in this database.
bool ResetDemoContacts(Database& db, std::string_view username, int64_t now);

// Gives any account `count` new shippers, one in five quiet for more than
// three days (for the benchmark). Answers -1 when there is no such account.
int GiveContacts(Database& db, std::string_view username, int count, int64_t now);

// Demo messages of every demo account: notifications of every kind over the
// last days (some unread, some hostile), the company's announcements (three
// unread, the rest read) and system messages, and a week of call logs.
// Seeded once, dated from `now`, re-dated on later starts. Answers whether
// it seeded.
bool SeedDemoMessages(Database& db, int64_t now);

// Puts one demo account's notifications, notice marks, call logs and work
// phone back to a fresh seed dated `now`; its leads near their pool deadline
// are told of again. False when the name is no demo account.
bool ResetDemoMessages(Database& db, std::string_view username, int64_t now);

// The colleague under 王建国 who has left the company: no sign-in, thirty
// contacts to hand over. Created by SeedDemo when missing.
const DemoAccount& DemoLeaver();

// `piece` repeated and cut to exactly `chars` characters (UTF-8 code points):
// the demo's overlong hostile texts.
std::string RepeatChars(std::string_view piece, size_t chars);

// When one owner's demo rows of an area (contacts, messages) were last dated.
std::optional<int64_t> DemoDatedAt(Connection& conn, std::string_view area, int64_t owner);
void SetDemoDatedAt(Connection& conn, std::string_view area, int64_t owner, int64_t at);

// One owner's demo rows of an area at each demo start: `seed()` when none were
// ever dated (it writes the rows and their dating, as a reset does), else
// `shift(seconds)` moves them to `now` and the dating follows. Answers
// whether it seeded.
template <typename Seed, typename Shift>
bool SeedOrRedateDemo(Connection& conn, std::string_view area, int64_t owner, int64_t now,
                      Seed seed, Shift shift) {
  const auto dated = DemoDatedAt(conn, area, owner);
  if (!dated) {
    seed();
    return true;
  }
  if (now != *dated) {
    shift(now - *dated);
    SetDemoDatedAt(conn, area, owner, now);
  }
  return false;
}

// Demo workbench of every demo account: a dozen memos each, 李娜's work
// done in every period (lead feedbacks, deals and corrections approved, on
// her own ended orders) and two more approvals for 王建国 (a correction of
// 李娜's and a deal of 张伟's). The to-dos come from the leads, contacts and
// orders seeds. Seeded once, dated from `now`, and re-dated on later starts
// like the demo orders; after the other areas. Answers whether it seeded.
bool SeedDemoWorkbench(Database& db, int64_t now);

// Puts one demo account's memos and the rows its workbench seed wrote back
// to a fresh seed dated `now`. Work done needs the account's demo orders
// (see ResetDemoOrders). False when the name is no demo account.
bool ResetDemoWorkbench(Database& db, std::string_view username, int64_t now);

// Gives any account `count` new leads of channel a waiting for their first
// feedback, their holds more than a day away: `count` more lead- to-dos
// (for the benchmark). Answers -1 when there is no such account.
int GiveTodos(Database& db, std::string_view username, int count, int64_t now);

// Gives a manager `count` more approvals: orders of his team under review,
// deals and corrections in turn (for the benchmark). Answers -1 unless the
// account is a manager with someone in his team.
int GiveApprovals(Database& db, std::string_view manager, int count, int64_t now);

// The demo's team (see team/demo_team.h): creates the colleagues missing from a
// demo database, then seeds once, dated from `now` (re-dated on later
// starts), their loads, approvals for 王建国 and for the second manager, the
// dispatch pool, the demo accounts' shipper lookups in every state and more
// of their rows watched. After the other areas. Answers whether it seeded.
bool SeedDemoTeam(Database& db, uint32_t hash_iterations, int64_t now);

// The demo's drivers: about three hundred with four weeks of runs, past
// deals with the demo accounts' shippers (as runs with service fees and as
// orders of the colleague who has left), drivers of the accounts' address
// books and hostile rows. Seeded once, dated from `now`, re-dated on later
// starts; after the orders and contacts. Answers whether it seeded.
bool SeedDemoDrivers(Database& db, int64_t now);

// Demo attendance of every demo account from the first of last month: mostly
// normal days, some late, one early, one absent, one Saturday worked; 李娜
// clocked in today, 张伟 on 08:30 to 17:30. Seeded once; on every later
// start the seeded days are written again for the new today (the punches
// made since stay). Answers whether it seeded.
bool SeedDemoAttendance(Database& db, int64_t now);

// Puts one demo account's attendance back to a fresh seed dated `now`,
// without a punch today. False when the name is no demo account.
bool ResetDemoAttendance(Database& db, std::string_view username, int64_t now);

// Demo deals of every demo account over this month and the last, some
// today: orders completed with their deal approved (what each earned kept
// on the approval), one approved manual deal, and hostile rows (no order
// number, markup or 120 characters as the shipper's name, no name). They
// are the account's orders: dated, moved and reset with them
// (ResetDemoOrders seeds them again). After the other areas, so that no
// address book or message is built from them. Answers whether it seeded.
bool SeedDemoDeals(Database& db, int64_t now);
// One account's demo deals, inside the caller's transaction.
void SeedDemoDealsOf(Connection& conn, size_t account, int64_t employee_id,
                     std::optional<int64_t> manager_id, int64_t now);
// Orders with an approved deal each account gets (the manual deal aside).
inline constexpr size_t kDemoDealOrders = 16;

// Gives any account `count` new leads of channel a, each followed up once,
// their pool deadlines spread from an hour to fifteen days ahead (for the
// benchmark). Answers -1 when there is no such account.
int GiveLeads(Database& db, std::string_view username, int count, int64_t now);

}  // namespace backend
