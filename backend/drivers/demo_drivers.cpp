// Demo drivers: about three hundred drivers with the runs of the last four
// weeks between the cities the demo's loads go between; past deals of the
// demo accounts' shippers run by some of them (so those orders recommend
// "以前给这位货主跑过" with service fees, and the shippers' histories carry
// the deals as orders of the colleague who has left); drivers the accounts
// keep in their address books (sent unmasked to them, masked with a token
// to everyone else); and hostile rows (markup, commas, quotes, line breaks,
// leading formula characters, no name, no plate, no run).
#include <array>
#include <cstdio>
#include <set>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr std::string_view kArea = "drivers";
constexpr int64_t kShared = 0;  // dating owner and seeded_for mark of the shared rows
constexpr int kDrivers = 300;
constexpr int64_t kRunsSpan = 28 * kDay;

// Steady pseudo-random numbers: the same demo on every machine.
class Dice {
 public:
  explicit Dice(uint32_t seed) : x_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next() {
    x_ = x_ * 1664525u + 1013904223u;
    return x_ >> 8;
  }
  size_t Pick(size_t n) { return Next() % n; }
  template <typename T, size_t N>
  const T& Of(const std::array<T, N>& items) {
    return items[Pick(N)];
  }

 private:
  uint32_t x_;
};

constexpr std::array<const char*, 18> kCities = {"苏州", "成都", "临沂", "广州", "寿光", "义乌",
                                                 "上海", "武汉", "郑州", "昆明", "北京", "天津",
                                                 "西安", "长沙", "重庆", "南京", "杭州", "深圳"};
// Where a city's plates come from.
constexpr std::array<const char*, 18> kPlatePrefixes = {"苏E", "川A", "鲁Q", "粤A", "鲁G", "浙G",
                                                        "沪B", "鄂A", "豫A", "云A", "京A", "津B",
                                                        "陕A", "湘A", "渝B", "苏A", "浙A", "粤B"};
constexpr std::array<const char*, 24> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄",
                                                   "周", "吴", "徐", "孙", "胡", "朱", "高", "林",
                                                   "何", "郭", "马", "罗", "梁", "宋", "郑", "谢"};
constexpr std::array<const char*, 28> kGivenNames = {
    "建军", "志强", "海波", "立新", "大鹏", "长春", "国庆", "红兵", "永刚", "德胜",
    "春生", "文斌", "小龙", "明亮", "金山", "卫东", "振华", "宝田", "海军", "光明",
    "俊杰", "福来", "继红", "东升", "庆丰", "亚军", "学文", "守山"};
// Trucks as the fleet has them: most are 高栏 and 厢式.
constexpr std::array<const char*, 16> kTypes = {
    "高栏", "高栏", "高栏", "厢式", "厢式",   "厢式",   "平板",   "平板",
    "冷藏", "冷藏", "自卸", "罐车", "高低板", "飞翼车", "集装箱", "爬梯"};
constexpr std::array<const char*, 8> kLengths = {"4.2", "6.8", "9.6",  "9.6",
                                                 "13",  "13",  "17.5", "9.6"};
constexpr std::array<const char*, 14> kMobilePrefixes = {"130", "131", "132", "135", "136",
                                                         "137", "138", "139", "150", "151",
                                                         "155", "158", "186", "189"};
constexpr std::array<double, 6> kFees = {200, 260, 300, 350, 420, 500};

std::string Plate(Dice& d, size_t city) {
  static constexpr std::string_view kLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  std::string out = std::string(kPlatePrefixes[city]) + "·";
  out.push_back(static_cast<char>('0' + d.Pick(10)));
  out.push_back(kLetters[d.Pick(kLetters.size())]);
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>('0' + d.Pick(10)));
  return out;
}

std::string Mobile(Dice& d) {
  std::string out = d.Of(kMobilePrefixes);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>('0' + d.Pick(10)));
  return out;
}

std::string Name(Dice& d) {
  // Some go by what everyone on the road calls them: 老王 and the like.
  if (d.Pick(12) == 0) return "老" + std::string(d.Of(kSurnames));
  const std::string surname = d.Of(kSurnames);
  return surname + d.Of(kGivenNames);
}

struct SeedDriver {
  int64_t id = 0;
  std::string phone;
  std::string name;
  std::string plate;
  std::string type;
  std::string length;
  size_t home = 0;  // index into kCities
};

// Adds the driver unless its number is taken; answers its id, 0 when taken
// by a driver of someone else's making.
int64_t InsertDriver(Connection& conn, const SeedDriver& d, int64_t now) {
  conn.Prepare(
          "INSERT INTO drivers (name, phone, plate, vehicle_type, vehicle_length, created_at, "
          "seeded_for) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(phone) DO NOTHING")
      .With(d.name, d.phone, d.plate, d.type, d.length, now - 60 * kDay, kShared)
      .Run();
  auto q = conn.Prepare("SELECT id FROM drivers WHERE phone = ? AND seeded_for = ?");
  q.With(d.phone, kShared);
  return q.Next() ? q.Int(0) : 0;
}

void InsertRun(Connection& conn, const SeedDriver& d, std::string_view origin,
               std::string_view dest, int64_t at, std::string_view shipper_phone = "",
               std::optional<double> fee = std::nullopt) {
  conn.Prepare(
          "INSERT INTO driver_trips (driver_id, origin, dest, vehicle_type, vehicle_length, "
          "shipper_phone, service_fee, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .With(d.id, origin, dest, d.type, d.length, shipper_phone, fee, at)
      .Run();
}

// A load of a demo account that looks for a driver.
struct Inquiry {
  std::string phone;
  std::string shipper;
  std::string contact;
  std::string origin;
  std::string dest;
  std::string cargo;
  std::string type;
  std::string length;
  std::optional<double> freight;
};

// The account's followed loads in 找车 from its ordinary demo orders, with
// a real mobile number (no virtual or service number).
std::vector<Inquiry> Inquiries(Connection& conn, int64_t employee_id) {
  auto q = conn.Prepare(
      "SELECT contact_phone, shipper_name, contact_name, origin, dest, cargo_name, vehicle_type, "
      "vehicle_length, freight_amount FROM orders WHERE employee_id = ? AND status = ? AND "
      "logistics = ? AND driver_phone = '' AND seeded_for IS NULL AND length(contact_phone) = 11 "
      "AND contact_phone NOT LIKE '170%' AND origin <> '' AND dest <> '' ORDER BY id");
  q.With(employee_id, order_status::kFollowing, stage::kInquiry);
  std::vector<Inquiry> out;
  while (q.Next()) {
    Inquiry i{q.Text(0), q.Text(1), q.Text(2), q.Text(3),   q.Text(4),
              q.Text(5), q.Text(6), q.Text(7), std::nullopt};
    if (!q.IsNull(8)) i.freight = q.Real(8);
    out.push_back(std::move(i));
  }
  return out;
}

// Hostile drivers: their texts must reach every list, card and exported
// file as the characters they are.
struct HostileDriver {
  const char* name;
  const char* plate;
  bool runs;      // has runs on the accounts' routes
  bool for_them;  // has run for the first shipper of each account
};
constexpr std::array<HostileDriver, 12> kHostile = {{
    {"<script>alert('司机')</script>王师傅", "苏E·<b>3K</b>721", true, true},
    {"刘,师傅", "鲁Q·6K357", true, true},
    {"\"老周\"车队", "川A·9F213", true, false},
    {"陈师傅\n夜里也能跑", "粤A·2M880", true, false},
    {"=HYPERLINK(\"http://example.com\",\"点我\")", "豫A·7J115", true, true},
    {"+86 138 0013 8000 张", "浙G·5T803", true, false},
    {"-1+1 赵师傅", "沪B·1L662", true, false},
    {"@SUM(A1:A9) 孙", "鄂A·8N031", true, false},
    {"\t杨师傅\r", "云A·4Q559", true, false},
    {"", "苏E·9X100", true, false},                   // no name
    {"没有车牌的黄师傅", "", true, false},            // no plate
    {"还没跑过的何师傅", "苏E·5D288", false, false},  // no run: found by search only
}};

struct PastDeal {
  size_t inquiry;  // which of the account's loads in 找车
  int drivers;     // how many drivers ran for that shipper
};
constexpr std::array<PastDeal, 4> kPastDeals = {{{0, 3}, {1, 1}, {2, 2}, {3, 1}}};

std::string DealOrderNo(int64_t at, size_t account, int seq) {
  const std::string day = BackendTime(at);
  char buf[48];
  std::snprintf(buf, sizeof buf, "LC%s%s%s8%zu%02d", day.substr(2, 2).c_str(),
                day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), account, seq % 100);
  return buf;
}

// A deal the colleague who has left made with the shipper, the driver on it.
void InsertPastDeal(Connection& conn, const Inquiry& load, const SeedDriver& d, double fee,
                    int64_t at, int64_t leaver, size_t account, int seq) {
  Order o;
  o.employee_id = leaver;
  o.seeded_for = leaver;
  o.order_no = DealOrderNo(at, account, seq);
  o.status = order_status::kCompleted;
  o.logistics = stage::kDelivered;
  o.shipper_name = load.shipper;
  o.contact_name = load.contact;
  o.contact_phone = load.phone;
  o.origin = load.origin;
  o.dest = load.dest;
  o.cargo_name = load.cargo;
  o.vehicle_type = load.type;
  o.vehicle_length = load.length;
  o.freight_amount = load.freight.value_or(4000);
  o.shipper_price = o.freight_amount;
  o.driver_price = *o.freight_amount - fee;
  o.driver_name = d.name;
  o.driver_phone = d.phone;
  o.driver_plate = d.plate;
  o.trade_channel = "offline";
  o.created_at = at - 20 * kHour;
  o.accepted_at = o.created_at + 15 * kMinute;
  o.stage_started_at = at;
  o.status_updated_at = at + 6 * kHour;
  InsertOrder(conn, o);
}

std::vector<SeedDriver> SeedFleet(Connection& conn, int64_t now) {
  std::vector<SeedDriver> fleet;
  for (int i = 0; i < kDrivers; ++i) {
    Dice d(static_cast<uint32_t>(i) + 17);
    SeedDriver s;
    s.home = d.Pick(kCities.size());
    s.name = Name(d);
    s.phone = Mobile(d);
    s.plate = Plate(d, s.home);
    s.type = d.Of(kTypes);
    s.length = s.type == std::string_view("面包车") ? "4.2" : d.Of(kLengths);
    s.id = InsertDriver(conn, s, now);
    if (s.id == 0) continue;
    // Runs between home and one or two usual places, out and back.
    const size_t away = (s.home + 1 + d.Pick(kCities.size() - 1)) % kCities.size();
    const size_t second = (s.home + 1 + d.Pick(kCities.size() - 1)) % kCities.size();
    const int runs = 4 + static_cast<int>(d.Pick(9));
    int64_t at = now - kHour - static_cast<int64_t>(d.Pick(3 * kDay));
    for (int r = 0; r < runs && at > now - kRunsSpan; ++r) {
      const size_t other = r % 4 == 3 ? second : away;
      const bool out = r % 2 == 0;
      InsertRun(conn, s, kCities[out ? s.home : other], kCities[out ? other : s.home], at);
      at -= kDay + static_cast<int64_t>(d.Pick(3 * kDay));
    }
    fleet.push_back(std::move(s));
  }
  return fleet;
}

void SeedShared(Connection& conn, int64_t now) {
  std::vector<SeedDriver> fleet = SeedFleet(conn, now);
  if (fleet.empty()) return;
  const auto leaver = FindEmployee(conn, DemoLeaver().username);

  std::vector<SeedDriver> hostile;
  for (size_t i = 0; i < kHostile.size(); ++i) {
    Dice d(static_cast<uint32_t>(i) + 5000);
    SeedDriver s;
    s.name = kHostile[i].name;
    s.plate = kHostile[i].plate;
    s.phone = Mobile(d);
    s.type = d.Of(kTypes);
    s.length = d.Of(kLengths);
    s.id = InsertDriver(conn, s, now);
    if (s.id != 0) hostile.push_back(std::move(s));
  }

  // Every route the accounts' loads in 找车 go: a few drivers ran it lately.
  {
    auto q = conn.Prepare(
        "SELECT DISTINCT o.origin, o.dest FROM orders o JOIN employees e ON e.id = o.employee_id "
        "WHERE o.status = ? AND o.logistics = ? AND o.origin <> '' AND o.dest <> '' AND "
        "e.username IN (?, ?, ?, ?) ORDER BY o.origin, o.dest");
    const auto& a = DemoAccounts();
    q.With(order_status::kFollowing, stage::kInquiry, a[0].username, a[1].username, a[2].username,
           a[3].username);
    size_t k = 0;
    while (q.Next()) {
      for (size_t j = 0; j < 4; ++j, ++k) {
        InsertRun(conn, fleet[(k * 29 + 11) % fleet.size()], q.Text(0), q.Text(1),
                  now - static_cast<int64_t>(3 + j * 31 + k % 7 * 5) * kHour);
      }
    }
  }
  std::set<std::pair<std::string, std::string>> hostile_routes;
  const auto& accounts = DemoAccounts();
  for (size_t a = 0; a < accounts.size(); ++a) {
    int seq = 0;
    const auto e = FindEmployee(conn, accounts[a].username);
    if (!e) continue;
    const std::vector<Inquiry> loads = Inquiries(conn, e->id);
    // The hostile ones have run the routes of the ordinary loads, lately.
    for (size_t k = 0; k < loads.size(); ++k) {
      if (!hostile_routes.insert({loads[k].origin, loads[k].dest}).second) continue;
      for (size_t h = 0; h < hostile.size(); ++h) {
        if (!kHostile[h].runs) continue;
        InsertRun(conn, hostile[h], loads[k].origin, loads[k].dest,
                  now - static_cast<int64_t>(20 + h * 13 + k) * kHour);
      }
    }

    // Drivers of the account's address book: the same numbers in the
    // driver table, with runs on its first loads' routes.
    auto book = conn.Prepare(
        "SELECT name, phone, plate FROM contacts WHERE employee_id = ? AND kind = 'driver' "
        "AND deleted_at IS NULL ORDER BY id LIMIT 4");
    book.With(e->id);
    std::vector<SeedDriver> known;
    while (book.Next()) {
      Dice d(static_cast<uint32_t>(a * 100 + known.size()) + 9000);
      SeedDriver s;
      s.name = book.Text(0);
      s.phone = book.Text(1);
      s.plate = book.Text(2);
      s.type = d.Of(kTypes);
      s.length = d.Of(kLengths);
      known.push_back(std::move(s));
    }
    for (size_t k = 0; k < known.size(); ++k) {
      known[k].id = InsertDriver(conn, known[k], now);
      if (known[k].id == 0 || loads.empty()) continue;
      const Inquiry& load = loads[k % std::min<size_t>(loads.size(), 2)];
      InsertRun(conn, known[k], load.origin, load.dest,
                now - static_cast<int64_t>(5 + k * 9) * kHour);
    }

    // Past deals with the shippers of its first loads.
    for (const PastDeal& p : kPastDeals) {
      if (p.inquiry >= loads.size()) continue;
      const Inquiry& load = loads[p.inquiry];
      std::vector<const SeedDriver*> ran;
      for (int j = 0; j < p.drivers; ++j) {
        ran.push_back(
            &fleet[(a * 71 + p.inquiry * 17 + static_cast<size_t>(j) * 43 + 7) % fleet.size()]);
      }
      if (p.inquiry == 0) {
        // Hostile names among them, for the first group and the file.
        for (size_t h = 0; h < hostile.size(); ++h) {
          if (kHostile[h].for_them) ran.push_back(&hostile[h]);
        }
      }
      for (size_t j = 0; j < ran.size(); ++j) {
        // The first driver ran most, at fees that differ; the others once
        // or twice at one fee.
        const int times = j == 0 ? 3 : 1 + static_cast<int>(j % 2);
        for (int t = 0; t < times; ++t) {
          const double fee = j == 0 ? kFees[static_cast<size_t>(t + 1) % kFees.size()]
                                    : kFees[(a + j) % kFees.size()];
          const int64_t at = now - static_cast<int64_t>(4 + t * 6 + j * 2 + p.inquiry) * kDay -
                             static_cast<int64_t>(j) * kHour;
          InsertRun(conn, *ran[j], load.origin, load.dest, at, load.phone, fee);
          if (leaver) InsertPastDeal(conn, load, *ran[j], fee, at, leaver->id, a, seq++);
        }
      }
    }
  }
  SetDemoDatedAt(conn, kArea, kShared, now);
}

void ShiftShared(Connection& conn, int64_t by) {
  conn.Prepare(
          "UPDATE driver_trips SET at = at + ?1 WHERE driver_id IN "
          "(SELECT id FROM drivers WHERE seeded_for = ?2)")
      .With(by, kShared)
      .Run();
  if (const auto leaver = FindEmployee(conn, DemoLeaver().username)) {
    conn.Prepare(
            "UPDATE orders SET created_at = created_at + ?1, accepted_at = accepted_at + ?1, "
            "stage_started_at = stage_started_at + ?1, status_updated_at = status_updated_at + ?1 "
            "WHERE employee_id = ?2 AND seeded_for = ?2")
        .With(by, leaver->id)
        .Run();
  }
}

}  // namespace

bool SeedDemoDrivers(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  const bool seeded = SeedOrRedateDemo(
      *conn, kArea, kShared, now, [&] { SeedShared(*conn, now); },
      [&](int64_t by) { ShiftShared(*conn, by); });
  tx.Commit();
  return seeded;
}

}  // namespace backend
