// Demo team: 王建国's team grown to eight (two device-locked, one without a
// name), a second manager 郑凯 with one subordinate, their loads waiting and
// followed, approvals of both kinds for both managers (hostile reasons among
// them), the dispatch pool, the demo accounts' shipper lookups in every
// state and more of their rows watched.
#include "backend/team/demo_team.h"

#include <array>
#include <cstdio>

#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"
#include "backend/core/demo.h"
#include "backend/lookup/lookup.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// Fills a demo database with a second layer of people and work around the existing demo accounts.
// SeedDemoTeam first commits the missing accounts, then opens another transaction and hands
// SeedOrRedateDemo two callbacks: SeedShared, which writes the rows, and ShiftShared, which moves
// their times. The rows come from fixed tables and seed numbers, and their times are counted from
// the `now` passed in. Order matters inside SeedShared: the past deals of known shippers go in
// before the approvals and lookups, which ask for a shipper's name by phone number.
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr std::string_view kArea = "team";
constexpr int64_t kShared = 0;  // dating owner and seeded_for mark of the shared rows
constexpr int kPoolDemands = 30;
constexpr const char* kPassword = "lc-team-2026";

// A null manager also decides the role: CreateMembers then sets is_manager and grants the manager
// permissions, whatever the group says.
struct Member {
  DemoAccount account;
  const char* group;
  const char* manager;        // username; none for a manager of his own
  const char* locked_device;  // the device the account is locked to, if any
};

// The order counts twice. CreateMembers finds a manager by username, so zhengkai must stand before
// wuqian or she would be skipped on the first run. SeedShared also gives the known shippers' deals
// to the first listed subordinate that exists.
const std::vector<Member>& Members() {
  static const std::vector<Member> members = {
      {{"刘洋", "liuyang", kPassword, "调度，王建国的组员"}, "dispatch", "wangjianguo", nullptr},
      {{"周敏", "zhoumin", kPassword, "销售，王建国的组员，设备已锁"},
       "sales",
       "wangjianguo",
       "周敏的 MacBook Air"},
      {{"孙浩", "sunhao", kPassword, "调度，王建国的组员"}, "dispatch", "wangjianguo", nullptr},
      {{"黄丽", "huangli", kPassword, "销售，王建国的组员，设备已锁"},
       "sales",
       "wangjianguo",
       "黄丽的 iMac"},
      {{"马超", "machao", kPassword, "销售，王建国的组员"}, "sales", "wangjianguo", nullptr},
      {{"", "xinren01", kPassword, "新来的销售，王建国的组员，还没有填姓名"},
       "sales",
       "wangjianguo",
       nullptr},
      {{"郑凯", "zhengkai", kPassword, "经理，另一组"}, "manager", nullptr, nullptr},
      {{"吴倩", "wuqian", kPassword, "销售，郑凯的组员"}, "sales", "zhengkai", nullptr},
  };
  return members;
}

// Permission lists are JSON arrays kept as text, the same form as the permissions column with its
// default of '[]'.
constexpr const char* kStaffPermissions = R"(["leads.claim","orders.claim","contacts.edit"])";
constexpr const char* kManagerPermissions =
    R"(["leads.claim","orders.claim","contacts.edit","orders.dispatch","reviews.approve"])";

// Creates the members missing from a demo database (one with 王建国 in it).
void CreateMembers(Database& db, uint32_t hash_iterations, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  // Without the first demo account this is not a demo database, so the function leaves before
  // writing anything.
  if (!FindEmployee(*conn, DemoAccounts()[0].username)) return;
  for (const Member& m : Members()) {
    // Makes a repeated run add only what is missing; an existing account keeps its password,
    // manager and lock.
    if (FindEmployee(*conn, m.account.username)) continue;
    std::optional<int64_t> manager;
    if (m.manager != nullptr) {
      const auto boss = FindEmployee(*conn, m.manager);
      // A member whose manager cannot be found is skipped, not created without one, because a null
      // manager means a manager's account here. A later run tries again.
      if (!boss) continue;
      manager = boss->id;
    }
    const bool is_manager = m.manager == nullptr;
    const int64_t id =
        CreateEmployee(*conn,
                       {m.account.username, m.account.display_name, m.group, is_manager, manager,
                        is_manager ? kManagerPermissions : kStaffPermissions, m.account.password},
                       hash_iterations, now);
    if (m.locked_device != nullptr) {
      // The lock is written after the insert because it needs the new id. The device id is made
      // from random bytes, so it differs for each locked account and each newly built database.
      conn->Prepare("UPDATE employees SET lock_device_id = ?, lock_device_name = ? WHERE id = ?")
          .With("demo-" + Hex(RandomBytes(8)), m.locked_device, id)
          .Run();
    }
  }
  tx.Commit();
}

// A sample shipment that FromLoad turns into an order and SeedPool into a pool row. Other code
// picks entries of kLoads by fixed index (0 and 6 for the known shippers; 2, 3, 8, 9 and 10 for
// approvals), so new entries belong at the end.
struct Load {
  const char* origin;
  const char* dest;
  const char* cargo;
  const char* type;
  const char* length;
  double freight;
  const char* shipper;
  const char* contact;
};
// clang-format off
constexpr std::array<Load, 12> kLoads = {{
    {"苏州", "成都", "布匹", "厢式", "9.6米", 7200, "苏州锦程纺织有限公司", "顾建新"},
    {"临沂", "广州", "日用百货", "高栏", "13米", 9800, "临沂华东商贸城", "刘春梅"},
    {"寿光", "上海", "大白菜", "高栏", "9.6米", 5200, "寿光三元朱蔬菜合作社", "王立国"},
    {"义乌", "武汉", "小商品", "厢式", "9.6米", 5600, "义乌恒信小商品商行", "楼晓峰"},
    {"郑州", "昆明", "面粉", "高栏", "13米", 9500, "郑州中原面业", "牛建设"},
    {"广州", "苏州", "服装", "厢式", "9.6米", 6900, "广州沙河服装城", "黄志伟"},
    {"成都", "上海", "火锅底料", "冷藏", "9.6米", 9100, "成都蜀香食品有限公司", "何小红"},
    {"武汉", "郑州", "钢材", "平板", "13米", 3900, "武汉华中钢材市场", "蔡东"},
    {"昆明", "广州", "鲜花", "冷藏", "9.6米", 8800, "昆明斗南花卉合作社", "段丽"},
    {"上海", "临沂", "纸箱", "高栏", "9.6米", 3700, "上海申达包装", "徐斌"},
    {"寿光", "广州", "彩椒", "冷藏", "13米", 9900, "寿光田园蔬菜批发部", "王大勇"},
    {"苏州", "郑州", "电子元件", "厢式", "6.8米", 4300, "苏州工业园区联创电子", "沈文"},
}};
// clang-format on

// A mobile number fixed per seed.
std::string Phone(uint32_t seed) {
  static constexpr std::array<const char*, 10> kPrefixes = {"135", "136", "137", "138", "139",
                                                            "150", "151", "158", "187", "189"};
  // Unsigned arithmetic wraps, so a seed gives the same number on every platform and run. Callers
  // use separate seed ranges, such as 300 up for members' orders, 700 up for past deals and 1000
  // up for the pool, to keep the numbers of different rows apart.
  uint32_t x = seed * 2246822519u + 374761393u;
  std::string out = kPrefixes[(x >> 9) % kPrefixes.size()];
  for (int i = 0; i < 8; ++i) {
    // The digit is taken from bit 16 upwards because the low bits of such a generator repeat after
    // very few steps. Eight digits after a three-digit prefix make eleven.
    x = x * 1103515245u + 12345u;
    out.push_back(static_cast<char>('0' + (x >> 16) % 10));
  }
  return out;
}

// Builds a number from prefix, two-digit year, month, day and a zero-padded sequence: "LC" with
// 7000 on 2026-03-05 gives LC2603057000. The substr positions rely on BackendTime starting with
// YYYY-MM-DD. A sequence above 9999 would make the number longer, and uniqueness within a day
// rests on the caller's sequence.
std::string Numbered(std::string_view prefix, int64_t at, int seq) {
  const std::string day = BackendTime(at);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%s%s%s%04d", std::string(prefix).c_str(),
                day.substr(2, 2).c_str(), day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), seq);
  return buf;
}

// Fills only what the load and the seed determine. The caller still has to set the owner, status,
// times and order number, and to move the stage on from inquiry where needed.
Order FromLoad(const Load& l, uint32_t seed) {
  Order o;
  o.origin = l.origin;
  o.dest = l.dest;
  o.cargo_name = l.cargo;
  o.vehicle_type = l.type;
  o.vehicle_length = l.length;
  o.freight_amount = l.freight;
  o.shipper_name = l.shipper;
  o.contact_name = l.contact;
  o.contact_phone = Phone(seed);
  o.loading_time = "明天上午 8 点";
  o.logistics = stage::kInquiry;
  return o;
}

// Works from the freight already in the order, so it must run after FromLoad: freight 7200 and
// earned 400 give a shipper price of 7200 and a driver price of 6800. The seed picks one of four
// drivers, and adding 900 to it keeps the driver's phone apart from the contact's.
void WithDriver(Order& o, uint32_t seed, double earned) {
  static constexpr std::array<std::array<const char*, 2>, 4> kDrivers = {{{"钱德顺", "苏E·6B217"},
                                                                          {"冯国栋", "鲁Q·3H508"},
                                                                          {"蒋红旗", "川A·7C922"},
                                                                          {"韩立平", "豫A·2K640"}}};
  const auto& d = kDrivers[seed % kDrivers.size()];
  o.driver_name = d[0];
  o.driver_plate = d[1];
  o.driver_phone = Phone(seed + 900);
  o.trade_channel = "offline";
  o.shipper_price = o.freight_amount;
  o.driver_price = o.freight_amount.value_or(0) - earned;
}

// Loads waiting for each member and followed by them, so that the members'
// figures differ; the first member also made the past deals of two
// shippers whom the demo accounts look up.
void SeedMemberOrders(Connection& conn, const std::vector<Employee>& members, int64_t now) {
  // Runs on across members, so that two orders created on the same day do not get the same number.
  int seq = 0;
  for (size_t m = 0; m < members.size(); ++m) {
    // Both counts follow from the member's position: the first gets 0 waiting and 1 followed, the
    // second 1 and 3, the third 2 and 5, the fourth 0 and 2.
    const int waiting = static_cast<int>(m % 3);
    const int followed = 1 + static_cast<int>(m * 2 % 5);
    for (int i = 0; i < waiting + followed; ++i) {
      // Each member has a block of 20 seeds. At most 2 + 5 = 7 rows are used, so the blocks do not
      // overlap.
      const uint32_t seed = static_cast<uint32_t>(m * 20 + static_cast<size_t>(i)) + 300;
      // Steps of 3 through 12 loads come round after four rows, so a member's fifth row repeats
      // the first load, though with another phone number.
      Order o = FromLoad(kLoads[(m * 5 + static_cast<size_t>(i) * 3) % kLoads.size()], seed);
      o.employee_id = members[m].id;
      if (i < waiting) {
        o.status = order_status::kPendingAccept;
        // The deadlines lie ahead of now, at 20 minutes for the first waiting row and 55 for the
        // second, so the rows start out as still open.
        o.accept_deadline = now + (20 + i * 35) * kMinute;
        o.created_at = now - 10 * kMinute;
        o.status_updated_at = o.created_at;
      } else {
        static constexpr std::array<std::string_view, 4> kStages = {
            stage::kInquiry, stage::kDriverAssigned, stage::kInTransit, stage::kDelivered};
        o.status = order_status::kFollowing;
        // The index counts the waiting rows too, so a member with one waiting load starts at
        // driver assigned, not at inquiry.
        o.logistics = kStages[static_cast<size_t>(i) % kStages.size()];
        // An order still at inquiry has no driver yet; from the next stage on it needs one, along
        // with the prices.
        if (o.logistics != stage::kInquiry) WithDriver(o, seed, 400);
        // The times are worked out backwards to keep created, accepted and stage start in that
        // order. For i = 0 the stage began 30 minutes ago, the order was accepted 90 minutes ago
        // and created 110 minutes ago.
        o.stage_started_at = now - (30 + i * 40) * kMinute;
        o.accepted_at = *o.stage_started_at - kHour;
        o.created_at = *o.accepted_at - 20 * kMinute;
        o.status_updated_at = *o.stage_started_at;
      }
      o.order_no = Numbered("LC", o.created_at, 7000 + seq++);
      InsertOrder(conn, o);
    }
  }
}

// The shippers a lookup finds: numbers with deals, and their deals.
struct KnownShipper {
  // Index into kLoads, which supplies the shipper's name and the route.
  size_t load;
  int deals;
};
constexpr std::array<KnownShipper, 2> kKnownShippers = {{{0, 3}, {6, 2}}};

// The past deals and the lookups both take the number from here, which is what makes a lookup meet
// the deals. The index is the position in kKnownShippers.
std::string KnownShipperPhone(size_t i) { return Phone(static_cast<uint32_t>(i) + 800); }

void SeedKnownShippers(Connection& conn, const Employee& dealer, int64_t now) {
  int seq = 0;
  for (size_t s = 0; s < kKnownShippers.size(); ++s) {
    for (int d = 0; d < kKnownShippers[s].deals; ++d) {
      const uint32_t seed = static_cast<uint32_t>(s * 10 + static_cast<size_t>(d)) + 700;
      Order o = FromLoad(kLoads[kKnownShippers[s].load], seed);
      // Replaces the number FromLoad drew from the seed: the seed changes with each deal, but the
      // deals of one shipper must share one number.
      o.contact_phone = KnownShipperPhone(s);
      o.employee_id = dealer.id;
      o.status = order_status::kCompleted;
      o.logistics = stage::kDelivered;
      WithDriver(o, seed, 350 + d * 50);
      // The first shipper's deals are 6, 15 and 24 days old, the second's 10 and 19. The youngest
      // is older than the 36 hours added below, so no time falls in the future.
      o.created_at = now - (6 + d * 9 + static_cast<int>(s) * 4) * kDay;
      o.accepted_at = o.created_at + 15 * kMinute;
      o.stage_started_at = o.created_at + 30 * kHour;
      o.status_updated_at = o.created_at + 36 * kHour;
      // The sequence starts at 7500, away from the 7000 series of members' orders and the 7800
      // series of approvals.
      o.order_no = Numbered("LC", o.created_at, 7500 + seq++);
      InsertOrder(conn, o);
    }
  }
}

// Hostile reasons: markup, commas, quotes, line breaks and a leading
// formula character, one of them as long as a correction's remark may be.
std::string LongHostileReason() {
  return RepeatChars(
      "=HYPERLINK(\"http://example.com\",\"点我\") <script>alert('纠错')</script>"
      "货主说\"车已经找好了\"，电话里还骂人,\n第二天再打就是空号。",
      kCorrectionRemarkMaxChars);
}

// An order of the submitter under review since `at` (no seed mark: the
// demo orders' re-dating and resets of the submitter take them along).
void AddApproval(Connection& conn, const Employee& submitter, bool deal, bool manual,
                 const Load& load, std::string_view remark, int64_t at, uint32_t seed) {
  // The seed feeds the phone number, the receipt key and the order number, so each call needs its
  // own. Order numbers use only its last two digits, which means seeds 100 apart would clash on
  // the same day.
  Order o = FromLoad(load, seed);
  o.employee_id = submitter.id;
  o.created_at = at - (manual ? 10 * kMinute : 2 * kDay);
  o.accepted_at = o.created_at + 20 * kMinute;
  o.status_updated_at = at;
  std::string receipt_file;
  if (deal) {
    o.status = order_status::kDealPendingReview;
    o.logistics = stage::kDelivered;
    o.stage_started_at = at - 4 * kHour;
    WithDriver(o, seed, 400);
    if (manual) {
      // As POST /manual-deals writes one (without telling the manager: the
      // demo's notifications are seeded on their own): no places, no load,
      // the shipper by the name the business knows the number under.
      o.shipper_name = KnownShipperName(conn, o.contact_phone).value_or("");
      o.contact_name.clear();
      o.origin.clear();
      o.dest.clear();
      o.cargo_name.clear();
      o.vehicle_type.clear();
      o.vehicle_length.clear();
      o.loading_time.clear();
      o.freight_amount.reset();
      // These replace the prices WithDriver took from the load, which no longer applies; the
      // difference stays at 400.
      o.shipper_price = 5000;
      o.driver_price = 4600;
      o.trade_channel = "online_third";
      o.online_platform = "manbang";
      o.platform_order_no = "MB" + std::to_string(20260000 + seed);
    }
    o.receipt_key = "receipt/demo/approval-" + std::to_string(seed) + ".jpg";
    if (!manual) {
      receipt_file = "收款凭证.jpg";
      o.receipt_file_name = receipt_file;
    }
  } else {
    o.status = order_status::kInvalidPendingReview;
    o.stage_started_at = o.accepted_at;
    o.invalid_reason = "wrong_info";
    // The remark is used for corrections only; the calls for deals pass an empty one.
    o.invalid_remark = std::string(remark);
  }
  // A manual deal's number contains its row id, which exists only after the insert, so it is left
  // out here and written by the update below.
  if (!manual) o.order_no = Numbered("LC", o.created_at, 7800 + static_cast<int>(seed % 100));
  const int64_t id = InsertOrder(conn, o);
  if (manual) {
    // The remainder keeps the sequence to four digits: id 123 ends the number in 0123, and id
    // 10123 does so too.
    conn.Prepare("UPDATE orders SET order_no = ?, manual_deal = 1, deal_source = ? WHERE id = ?")
        .With(Numbered("YJ", o.created_at, static_cast<int>(id % 10000)), "private", id)
        .Run();
  }
  // The review repeats the receipt, reason and remark of the order, so those fields must be final
  // before this point, and the order must be inserted first to supply its id.
  conn.Prepare(
          "INSERT INTO order_reviews (order_id, review_type, submitter_id, receipt_key, "
          "receipt_file_name, invalid_reason, invalid_remark, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .With(id, deal ? "deal" : "invalid_source", submitter.id, o.receipt_key, receipt_file,
            o.invalid_reason, o.invalid_remark, at)
      .Run();
}

void SeedPool(Connection& conn, int64_t now) {
  for (int seq = 0; seq < kPoolDemands; ++seq) {
    // Since 5 and 12 have no common factor, the steps visit all 12 loads (1, 6, 11, 4 and so on)
    // before one comes again.
    const Load& l = kLoads[static_cast<size_t>(seq * 5 + 1) % kLoads.size()];
    std::string origin = l.origin, dest = l.dest, shipper = l.shipper;
    bool has_freight = true;
    // Rows 4, 9 and 17 carry markup, then quotes with a comma and line break, then a long name
    // with a leading equals sign. The text is bound as a parameter, so it cannot alter the
    // statement.
    if (seq == 4) shipper = "<script>alert('配单')</script><b>华东</b>物流";
    if (seq == 9) shipper = "\"顺通\",快运\n二部";
    if (seq == 13) {
      // Nothing but a number left: no places, no freight.
      origin.clear();
      dest.clear();
      shipper = "货主未留名";
      has_freight = false;
    }
    if (seq == 17) shipper = RepeatChars("=SUM(A1:A9)寿光市鑫盛蔬菜专业合作社联合社", 300);
    // Only the freight is absent in this row; its places stay, unlike row 13.
    if (seq == 22) has_freight = false;
    // Ages run from 4 minutes to 671 in steps of 23, so no two rows share a creation time and a
    // list sorted by it has one fixed order.
    const int64_t created = now - (seq * 23 + 4) * kMinute;
    auto q = conn.Prepare(
        "INSERT INTO dispatch_pool (demand_no, shipper_name, contact_name, contact_phone, "
        "cargo_name, vehicle_type, vehicle_length, origin, dest, freight_amount, created_at, "
        "seeded_for) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.With(Numbered("XQ", created, seq + 1), shipper, l.contact,
           Phone(static_cast<uint32_t>(seq) + 1000), l.cargo, l.type, l.length, origin, dest,
           l.freight + (seq % 4) * 150, created, kShared);
    // Parameters count from 1, and the tenth is the freight. Binding it again replaces the amount
    // set by With, so this has to come before Run.
    if (!has_freight) q.Bind(10, nullptr);
    q.Run();
  }
}

struct Lookup {
  std::string phone;
  std::string_view state;
  // Seconds before now at which the lookup was made. A decided lookup needs at least 15 minutes,
  // because AddLookup dates the decision that long after the request.
  int64_t age;
};

// Decided as the administrator's command decides: a known number approved
// with its shipper, an unknown one approved without, a virtual one turned
// down. A pending one decides itself later in the day.
void AddLookup(Connection& conn, const Employee& e, const Lookup& l, int64_t now) {
  const bool pending = l.state == lookup_state::kPending;
  std::string shipper;
  std::string message;
  if (l.state == lookup_state::kApproved) {
    // The name is found through the shipper's past deals, so SeedKnownShippers must have run. An
    // empty result still counts as approved and gets the message for a number without deals.
    shipper = KnownShipperName(conn, l.phone).value_or("");
    if (shipper.empty()) message = lookup_msg::kNoDeals;
  } else if (l.state == lookup_state::kRejected) {
    message = lookup_msg::kVirtualNumber;
  }
  // A pending row has decide_after, two hours ahead, and no decided_at; a decided row has the
  // reverse. The seed mark is the employee's id, not kShared as in the pool.
  conn.Prepare(
          "INSERT INTO shipper_lookups (employee_id, phone, state, shipper_name, message, "
          "decide_after, created_at, decided_at, seeded_for) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .With(e.id, l.phone, l.state, shipper, message,
            pending ? std::optional<int64_t>(now + 2 * kHour) : std::nullopt, now - l.age,
            pending ? std::nullopt : std::optional<int64_t>(now - l.age + 15 * kMinute), e.id)
      .Run();
}

// Each demo account's latest lookup is in another state: 李娜's approved
// with deals, 张伟's rejected, 陈静's pending, 王建国's approved without a
// shipper; the others have none.
void SeedLookups(Connection& conn, int64_t now) {
  const auto& a = DemoAccounts();
  const std::string known = KnownShipperPhone(0);
  const std::string other_known = KnownShipperPhone(1);
  // The first argument is a position in DemoAccounts. An account that no longer exists is passed
  // over without an error.
  auto with = [&](size_t account, const std::vector<Lookup>& lookups) {
    if (auto e = FindEmployee(conn, a[account].username)) {
      for (const Lookup& l : lookups) AddLookup(conn, *e, l, now);
    }
  };
  using namespace lookup_state;
  with(0, {{"13912345678", kApproved, 3 * kHour}});
  // Lists run from oldest to newest, so the last entry is the account's latest lookup: here the
  // approval 40 minutes ago, not the refusal two days ago.
  with(1, {{"17012345678", kRejected, 2 * kDay}, {known, kApproved, 40 * kMinute}});
  with(2, {{other_known, kApproved, kDay}, {"17098765432", kRejected, 25 * kMinute}});
  with(3, {{other_known, kPending, 5 * kMinute}});
}

// More of each demo account's rows watched: followed orders (a hostile one
// among them) and leads of channels b and e.
void SeedWatched(Connection& conn) {
  for (const auto& a : DemoAccounts()) {
    const auto e = FindEmployee(conn, a.username);
    if (!e) continue;
    // Takes the seventh to tenth followed order by id, and fewer or none if the account has fewer.
    // The limit sits in a subquery because a plain SQLite UPDATE accepts LIMIT only in specially
    // built libraries.
    conn.Prepare(
            "UPDATE orders SET watched = 1 WHERE id IN (SELECT id FROM orders WHERE "
            "employee_id = ? AND status = ? AND seeded_for IS NULL ORDER BY id LIMIT 4 OFFSET 6)")
        .With(e->id, order_status::kFollowing)
        .Run();
    conn.Prepare(
            "UPDATE leads SET watched = 1 WHERE id IN (SELECT id FROM leads WHERE "
            "employee_id = ? AND channel IN ('b', 'e') ORDER BY id LIMIT 3)")
        .With(e->id)
        .Run();
  }
}

// Returns the members found, in the order of Members. With only_team set, managers are left out,
// so the second manager gets no loads of his own.
std::vector<Employee> Existing(Connection& conn, bool only_team) {
  std::vector<Employee> out;
  for (const Member& m : Members()) {
    if (only_team && m.manager == nullptr) continue;
    if (auto e = FindEmployee(conn, m.account.username)) out.push_back(std::move(*e));
  }
  return out;
}

void SeedShared(Connection& conn, int64_t now) {
  const std::vector<Employee> members = Existing(conn, true);
  SeedMemberOrders(conn, members, now);
  // The check is needed because front() on an empty vector is undefined. The call stands before
  // the approvals and lookups, which read the names these deals establish.
  if (!members.empty()) SeedKnownShippers(conn, members.front(), now);

  const auto& a = DemoAccounts();
  const auto lina = FindEmployee(conn, a[1].username);
  const auto zhang = FindEmployee(conn, a[2].username);
  // This approval and the correction below are the two counted by kTeamDemoApprovals; adding or
  // removing one means changing that constant.
  if (lina) AddApproval(conn, *lina, true, true, kLoads[2], "", now - 15 * kMinute, 11);
  if (zhang) {
    AddApproval(conn, *zhang, false, false, kLoads[3], LongHostileReason(), now - 50 * kMinute, 12);
  }
  // The second manager's: his subordinate's deal, manual deal and
  // correction.
  if (auto wu = FindEmployee(conn, "wuqian")) {
    AddApproval(conn, *wu, true, false, kLoads[8], "", now - 35 * kMinute, 21);
    AddApproval(conn, *wu, true, true, kLoads[9], "", now - 2 * kHour, 22);
    AddApproval(conn, *wu, false, false, kLoads[10],
                "@所有人 <img src=x onerror=alert(1)> 货主说,\"不用车了\"\n-改天再说",
                now - 3 * kHour, 23);
  }
  SeedPool(conn, now);
  SeedLookups(conn, now);
  SeedWatched(conn);
  // Records the time the rows were dated to, under the same area and owner that SeedDemoTeam gives
  // to SeedOrRedateDemo.
  SetDemoDatedAt(conn, kArea, kShared, now);
}

void ShiftShared(Connection& conn, int64_t by) {
  // Includes the second manager, as any orders he holds have to move too. The approvals added for
  // the older demo accounts are not touched here, since those accounts are not in Members.
  for (const Employee& e : Existing(conn, false)) {
    // In SQL, NULL plus a number is NULL, so times that were never set stay unset. The numbered
    // parameter lets one bound value serve all six columns.
    conn.Prepare(
            "UPDATE orders SET created_at = created_at + ?1, accept_deadline = accept_deadline + "
            "?1, accepted_at = accepted_at + ?1, stage_started_at = stage_started_at + ?1, "
            "status_updated_at = status_updated_at + ?1, next_contact_at = next_contact_at + ?1 "
            "WHERE employee_id = ?2")
        .With(by, e.id)
        .Run();
    conn.Prepare(
            "UPDATE order_reviews SET created_at = created_at + ?1, decided_at = decided_at + ?1 "
            "WHERE order_id IN (SELECT id FROM orders WHERE employee_id = ?2)")
        .With(by, e.id)
        .Run();
  }
  conn.Prepare(
          "UPDATE dispatch_pool SET created_at = created_at + ?1, assigned_at = assigned_at + ?1 "
          "WHERE seeded_for = ?2")
      .With(by, kShared)
      .Run();
  // Selects by the seed mark being present, whichever employee it names; a lookup with a null mark
  // keeps its real times.
  conn.Prepare(
          "UPDATE shipper_lookups SET created_at = created_at + ?1, decided_at = decided_at + ?1, "
          "decide_after = decide_after + ?1 WHERE seeded_for IS NOT NULL")
      .With(by)
      .Run();
}

}  // namespace

const std::vector<DemoAccount>& DemoTeamMembers() {
  static const std::vector<DemoAccount> accounts = [] {
    std::vector<DemoAccount> out;
    for (const Member& m : Members()) out.push_back(m.account);
    return out;
  }();
  return accounts;
}

// The accounts are committed on their own first, so they remain even if seeding the rows fails.
// Calling this again is expected: existing members are skipped. The result is what
// SeedOrRedateDemo reports, or false where the first demo account does not exist.
bool SeedDemoTeam(Database& db, uint32_t hash_iterations, int64_t now) {
  CreateMembers(db, hash_iterations, now);
  auto conn = db.Acquire();
  Transaction tx(*conn);
  if (!FindEmployee(*conn, DemoAccounts()[0].username)) return false;
  const bool seeded = SeedOrRedateDemo(
      *conn, kArea, kShared, now, [&] { SeedShared(*conn, now); },
      [&](int64_t by) { ShiftShared(*conn, by); });
  tx.Commit();
  return seeded;
}

}  // namespace backend
