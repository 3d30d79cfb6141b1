// Demo leads: for every demo account some fifty leads over its channels in
// every scope (holds hours away, leads about to return to the pool, agreed
// times today), a few a1 leads it claimed, the shared a1 claim pool, the
// shippers' past deals, and rows with hostile text and odd values that the
// client must show as they are.
#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/leads/leads.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int kPoolLeads = 80;
constexpr int kExpiredPoolLeads = 6;  // of those, unclaimed for more than a day
constexpr int64_t kPoolOwner = 0;     // demo_lead_dating row of the pool and the deals
constexpr size_t kFullWorkbench = 1;  // 李娜: more to-dos than the others

struct Place {
  const char* origin;
  const char* dest;
  const char* cargo;
  const char* vehicle_type;
  const char* vehicle_length;
  double tons;
  double freight;
  const char* company;
};

// clang-format off
constexpr std::array<Place, 22> kPlaces = {{
    {"寿光", "北京", "黄瓜", "高栏", "9.6米", 18, 4800, "寿光鑫盛蔬菜专业合作社"},
    {"临沂", "上海", "日用百货", "高栏", "13米", 28, 6500, "临沂顺达商贸有限公司"},
    {"寿光", "上海", "彩椒", "冷藏", "9.6米", 16, 6200, "寿光田园蔬菜批发部"},
    {"兰陵", "广州", "蒜薹", "冷藏", "13米", 20, 11000, "兰陵绿源果蔬合作社"},
    {"赣州", "深圳", "脐橙", "高栏", "13米", 25, 5200, "信丰橙乡果业"},
    {"唐山", "天津", "螺纹钢", "平板", "13米", 32, 1800, "唐山恒达钢铁贸易有限公司"},
    {"佛山", "武汉", "瓷砖", "高栏", "13米", 33, 7800, "佛山宏宇陶瓷有限公司"},
    {"郑州", "西安", "面粉", "高栏", "13米", 30, 4200, "郑州金穗面粉厂"},
    {"义乌", "成都", "小商品", "厢式", "17.5米", 12, 9800, "义乌鑫源小商品商行"},
    {"东莞", "长沙", "电子元件", "厢式", "9.6米", 8, 4600, "东莞联创电子有限公司"},
    {"通海", "成都", "西兰花", "冷藏", "13米", 18, 8200, "通海绿丰蔬菜基地"},
    {"合肥", "南京", "冰箱", "厢式", "9.6米", 10, 2200, "合肥美佳电器有限公司"},
    {"石家庄", "太原", "石膏板", "高栏", "13米", 28, 2600, "石家庄建工建材"},
    {"武汉", "重庆", "汽车配件", "厢式", "9.6米", 15, 6200, "武汉华通汽配"},
    {"五常", "沈阳", "大米", "高栏", "13米", 32, 5000, "五常稻香米业"},
    {"南宁", "长沙", "香蕉", "冷藏", "13米", 22, 7600, "武鸣蕉农合作社"},
    {"徐州", "杭州", "机械配件", "平板", "13米", 20, 5200, "徐州重工配件"},
    {"苏州", "郑州", "布匹", "厢式", "9.6米", 18, 5500, "苏州锦绣纺织"},
    {"青岛", "济南", "冷冻海产", "冷藏", "9.6米", 12, 3400, "青岛海之鲜水产有限公司"},
    {"临沂", "南京", "胶合板", "高栏", "13米", 30, 3900, "临沂鲁南板材厂"},
    {"昆明", "贵阳", "鲜花", "冷藏", "7.6米", 6, 3800, "斗南花卉物流"},
    {"沧州", "保定", "五金件", "高栏", "6.8米", 9, 1500, "沧州泊头五金厂"},
}};
// clang-format on

constexpr std::array<const char*, 30> kNames = {
    "刘建华", "张秀英", "王大勇", "赵德明", "陈国强", "孙丽",   "周海涛", "吴志刚",
    "郑红梅", "马俊",   "杨春林", "黄勇",   "何军",   "罗平",   "高明",   "韦丽萍",
    "朱伟",   "沈佳",   "林涛",   "刘强",   "李桂兰", "徐建平", "郭志明", "谢春燕",
    "宋德胜", "唐晓东", "韩玉梅", "冯立新", "曹文斌", "彭海燕"};
constexpr std::array<const char*, 20> kPhonePrefixes = {
    "138", "139", "135", "136", "137", "150", "151", "152", "158", "159",
    "182", "183", "186", "187", "188", "189", "131", "132", "133", "153"};
constexpr std::array<const char*, 8> kRemarks = {
    "常年发货，一周两三车", "只要带尾板的车", "装货快，不压车",         "老客户介绍的，价格好商量",
    "月结，账期 30 天",     "旺季每天都有货", "要求司机带好篷布和绑带", ""};
constexpr std::array<const char*, 10> kNotes = {
    "下周二装车，问好车长再回电", "价格还在比，约了再聊",   "说这阵淡季，下月再看",
    "有一票去上海的货，等报价",   "没接，晚点再打",         "让加微信发货单",
    "老板出差，回来再定",         "要 13 米高栏，明早确认", "",
    "已报价 5200，等回复"};
constexpr std::array<const char*, 6> kWechats = {"sg_liu1988",     "lyshunda_zhang",
                                                 "wxid_tianyuan",  "cc_orange_chen",
                                                 "tangshan_steel", "yiwu_zheng"};

// Hostile texts: markup, script and characters that must come back, and be
// shown, as the plain characters they are.
constexpr const char* kHtmlName = "<b>华联</b><script>alert('货主')</script>物流";
constexpr const char* kHtmlNote =
    "<img src=x onerror=alert(1)>约了<script>document.cookie</script> &amp; &lt;b&gt;";
constexpr const char* kHtmlRemark =
    "<a href=\"javascript:alert(1)\">点这里领红包</a><style>*{}</style>";
constexpr const char* kPunctuatedName = "王五,老板;C:\\货主\n二号仓";

// A number that looks real: a mobile prefix and eight more digits.
std::string DemoPhone(uint32_t seed) {
  uint32_t x = seed * 2246822519u + 374761393u;
  std::string out = kPhonePrefixes[(x >> 7) % kPhonePrefixes.size()];
  for (int i = 0; i < 8; ++i) {
    x = x * 1664525u + 1013904223u;
    out.push_back(static_cast<char>('0' + (x >> 16) % 10));
  }
  return out;
}

struct Deal {
  std::string origin;
  std::string dest;
  std::string cargo;
  std::string vehicle;
  int64_t at = 0;
  double price = 0;
  double profit = 0;
};

struct Feedback {
  FeedbackInput input;
  int64_t at = 0;
};

struct DemoLead {
  Lead lead;
  std::optional<Feedback> feedback;
  std::vector<Deal> deals;
};

DemoLead FromPlace(uint32_t seed, std::string_view channel, int64_t t) {
  const Place& p = kPlaces[seed % kPlaces.size()];
  DemoLead d;
  Lead& l = d.lead;
  l.channel = channel;
  l.contact_name = kNames[(seed * 7) % kNames.size()];
  l.contact_phone = DemoPhone(seed);
  l.cargo_name = p.cargo;
  l.vehicle_type = p.vehicle_type;
  l.vehicle_length = p.vehicle_length;
  l.weight_tons = p.tons;
  l.origin = p.origin;
  l.dest = p.dest;
  if (seed % 4 != 3) l.freight_amount = p.freight;
  const char* remark = kRemarks[seed % kRemarks.size()];
  l.remark = std::string(p.company) + (*remark ? std::string(" · ") + remark : "");
  l.created_at = t - 30 * kDay;
  // Past deals of the shipper, most on its usual lane.
  const int deals = static_cast<int>((seed * 5) % 7);
  for (int k = 0; k < deals; ++k) {
    const Place& lane = k % 3 == 2 ? kPlaces[(seed + 5) % kPlaces.size()] : p;
    Deal deal;
    deal.origin = lane.origin;
    deal.dest = lane.dest;
    deal.cargo = lane.cargo;
    deal.vehicle = std::string(lane.vehicle_length) + lane.vehicle_type;
    deal.at = t - (k * 9 + 2 + static_cast<int64_t>(seed % 5)) * kDay - (seed % 9) * kHour;
    deal.price =
        lane.freight + static_cast<double>((seed + static_cast<uint32_t>(k)) % 7) * 100 - 300;
    deal.profit = 180 + static_cast<double>((seed * 3 + static_cast<uint32_t>(k) * 11) % 9) * 70;
    d.deals.push_back(std::move(deal));
  }
  return d;
}

// Handed `hold_left` before its feedback is due.
void Hold(DemoLead& d, int64_t employee_id, int64_t t, int64_t hold_left) {
  d.lead.employee_id = employee_id;
  d.lead.reclaim_kind = lead_kind::kHold;
  d.lead.reclaim_at = t + hold_left;
  d.lead.handed_at = *d.lead.reclaim_at - kLeadHoldPeriod;
}

// Followed up, returning to the pool `pool_left` from now.
void Follow(DemoLead& d, int64_t employee_id, int64_t t, int64_t pool_left, std::string result,
            std::optional<int64_t> next, std::string note) {
  d.lead.employee_id = employee_id;
  d.lead.reclaim_kind = lead_kind::kPool;
  d.lead.reclaim_at = t + pool_left;
  Feedback f;
  f.at = *d.lead.reclaim_at - kLeadPoolPeriod;
  d.lead.handed_at = f.at - 2 * kDay;
  f.input.result = std::move(result);
  f.input.next_contact_at = next;
  f.input.note = std::move(note);
  d.feedback = std::move(f);
}

// A moment of today (UTC+8) near now+offset, so that the due list has
// entries whatever the hour.
int64_t Today(int64_t t, int64_t offset) {
  const int64_t day_start = ChinaDay(t) * kDay - 8 * kHour;
  return std::clamp(t + offset, day_start + 5 * kMinute, day_start + kDay - 5 * kMinute);
}

// About fifty leads of one account, dated from `t`.
std::vector<DemoLead> AccountLeads(size_t account, const Employee& e, int64_t t) {
  std::vector<std::string_view> scoped;
  for (std::string_view c : EmployeeChannels(e)) {
    if (IsScopedChannel(c)) scoped.push_back(c);
  }
  auto channel = [&](int i) { return scoped[static_cast<size_t>(i) % scoped.size()]; };
  const uint32_t seed0 = 1000 + static_cast<uint32_t>(account) * 211;
  std::vector<DemoLead> out;

  // Waiting for the first feedback; four of them to be taken back within a day.
  constexpr std::array<int64_t, 12> kHoldHours = {2, 5, 9, 20, 26, 30, 34, 38, 41, 44, 46, 47};
  for (int i = 0; i < 12; ++i) {
    DemoLead d = FromPlace(seed0 + static_cast<uint32_t>(i), channel(i), t);
    Hold(d, e.id, t, kHoldHours[static_cast<size_t>(i)] * kHour - i * 7 * kMinute);
    d.lead.handed_at = *d.lead.handed_at - i * kMinute;  // the soonest hold was handed first
    if (i == 6) d.lead.watched = true;
    out.push_back(std::move(d));
  }

  // Followed up: five returning within five days, three agreed for today.
  const std::array<const char*, 6> kResults = {"booked",    "idle",   "has_cargo",
                                               "no_answer", "booked", "invalid"};
  for (int i = 0; i < 26; ++i) {
    uint32_t seed = seed0 + 20 + static_cast<uint32_t>(i);
    // Today's appointments are A线索, where the due pop-up opens them.
    const bool due_today = i >= 5 && i <= 7;
    // 李娜's first one is an A线索 shipper slipping back within the hour and
    // a half, so her workbench lists it among the urgent to-dos.
    const bool slipping = i == 0 && account == kFullWorkbench;
    DemoLead d = FromPlace(seed, due_today || slipping ? std::string_view("a") : channel(i + 1), t);
    int64_t left = slipping ? 85 * kMinute
                   : i < 5  ? std::array<int64_t, 5>{20 * kHour, 2 * kDay + 3 * kHour,
                                                     3 * kDay + kHour, 4 * kDay + 6 * kHour,
                                                     4 * kDay + 22 * kHour}[static_cast<size_t>(i)]
                            : 5 * kDay + 6 * kHour + (i - 5) * 9 * kHour;
    std::string result = kResults[static_cast<size_t>(i) % kResults.size()];
    if (i == 23) result = "from_info_dept";
    std::optional<int64_t> next;
    if (due_today) {
      result = "booked";
      next = Today(t, std::array<int64_t, 3>{-80, 25, 100}[static_cast<size_t>(i - 5)] * kMinute);
    } else if (result == "booked") {
      next = t + (1 + i % 4) * kDay + (i % 3) * kHour;
    } else if (result != "invalid" && result != "from_info_dept" && i % 2 == 0) {
      next = t + (2 + i % 5) * kDay;
    }
    Follow(d, e.id, t, left, result, next, kNotes[static_cast<size_t>(i) % kNotes.size()]);
    if (i % 7 == 0) d.lead.watched = true;
    if (i % 5 == 1) d.lead.wechat_id = kWechats[static_cast<size_t>(i / 5) % kWechats.size()];
    if (i == 3 || i == 17) d.lead.confidential = true;
    out.push_back(std::move(d));
  }

  // Claimed from the a1 pool: two waiting for feedback, two followed up.
  for (int i = 0; i < 4; ++i) {
    DemoLead d = FromPlace(seed0 + 60 + static_cast<uint32_t>(i), kClaimChannel, t);
    if (i < 2) {
      Hold(d, e.id, t, (30 + i * 10) * kHour);
    } else {
      Follow(d, e.id, t, (9 + (i - 2) * 3) * kDay, "has_cargo", t + 2 * kDay, "有货，等车型确认");
    }
    out.push_back(std::move(d));
  }

  // Hostile rows.
  auto hostile = [&](int i) {
    DemoLead d = FromPlace(seed0 + 80 + static_cast<uint32_t>(i), "a", t);
    Follow(d, e.id, t, (7 + i) * kDay, "idle", std::nullopt, "");
    return d;
  };
  {
    DemoLead d = hostile(0);
    d.lead.contact_name = kHtmlName;
    d.lead.remark = kHtmlRemark;
    d.feedback->input.note = kHtmlNote;
    out.push_back(std::move(d));
  }
  {
    DemoLead d = hostile(1);
    d.lead.remark = RepeatChars("货主说这批货要得急，价格可以再谈，车要干净。", 3000);
    out.push_back(std::move(d));
  }
  {
    // No name, no places, no cargo, no tag, and a result this backend
    // no longer knows.
    DemoLead d = hostile(2);
    d.lead.contact_name.clear();
    d.lead.origin.clear();
    d.lead.dest.clear();
    d.lead.cargo_name.clear();
    d.lead.vehicle_type.clear();
    d.lead.vehicle_length.clear();
    d.lead.remark.clear();
    d.lead.status_label = "";
    d.feedback->input.result = "call_back";
    d.deals.clear();
    out.push_back(std::move(d));
  }
  {
    // A reclaim time in minutes only, as an older import wrote it.
    DemoLead d = hostile(3);
    d.lead.reclaim_at_text = BackendTime(t + 3 * kDay).substr(0, 16);
    d.lead.reclaim_at.reset();
    out.push_back(std::move(d));
  }
  {
    DemoLead d = hostile(4);
    d.lead.reclaim_kind = "paused";
    d.lead.reclaim_at = t + 2 * kDay;
    out.push_back(std::move(d));
  }
  {
    // A service number of five digits, shown because the lead is followed.
    DemoLead d = hostile(5);
    d.lead.contact_phone = "9510" + std::to_string(account + 1);
    d.deals.clear();
    out.push_back(std::move(d));
  }
  {
    DemoLead d = hostile(6);
    for (uint32_t s = seed0 + 90; d.deals.empty(); ++s) d.deals = FromPlace(s, "a", t).deals;
    d.deals.front().profit = -350;  // sold below the driver's price
    out.push_back(std::move(d));
  }
  {
    DemoLead d = hostile(7);
    d.lead.contact_name = kPunctuatedName;
    out.push_back(std::move(d));
  }
  {
    DemoLead d = hostile(8);
    d.lead.contact_name = RepeatChars("山东寿光蔬菜物流有限公司", 150);
    out.push_back(std::move(d));
  }
  if (account == kFullWorkbench) {
    // Agreed times today and already missed outside A线索 (whose due pop-up
    // keeps its three), a shipper named in markup, and an imported lead with
    // neither a tag nor a deadline: a full day on the workbench.
    auto agreed = [&](int i, std::string_view ch, const char* result, int64_t next) {
      DemoLead d = FromPlace(seed0 + 100 + static_cast<uint32_t>(i), ch, t);
      Follow(d, e.id, t, (10 + i) * kDay, result, next, kNotes[static_cast<size_t>(i)]);
      return d;
    };
    DemoLead marked = agreed(0, "b", "booked", Today(t, -50 * kMinute));
    marked.lead.contact_name = "<img src=x onerror=alert(1)>";
    out.push_back(std::move(marked));
    out.push_back(agreed(1, "a", "booked", t - kDay - 2 * kHour));
    out.push_back(agreed(2, "e", "has_cargo", t - 3 * kDay));
    out.push_back(agreed(3, "b", "no_answer", Today(t, -3 * kHour)));
    DemoLead bare = FromPlace(seed0 + 104, "e", t);
    bare.lead.employee_id = e.id;
    bare.lead.handed_at = t - kHour;
    bare.lead.status_label = "";
    out.push_back(std::move(bare));
  }
  return out;
}

DemoLead PoolLead(int seq, int64_t base) {
  DemoLead d = FromPlace(9000 + static_cast<uint32_t>(seq), kClaimChannel, base);
  const int fresh = kPoolLeads - kExpiredPoolLeads;
  d.lead.pool_seq = seq;
  d.lead.pool_since = seq < fresh ? base - seq * 17 * kMinute
                                  : base - kLeadClaimWindow - (1 + (seq - fresh) * 5) * kHour / 2;
  d.lead.created_at = *d.lead.pool_since;
  return d;
}

void InsertDeals(Connection& conn, std::string_view phone, const std::vector<Deal>& deals) {
  for (const Deal& deal : deals) {
    conn.Prepare(
            "INSERT INTO shipper_deals (phone, origin, dest, cargo, vehicle, deal_at, deal_price, "
            "profit) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .With(phone, deal.origin, deal.dest, deal.cargo, deal.vehicle, deal.at, deal.price,
              deal.profit)
        .Run();
  }
}

void InsertDemoLead(Connection& conn, const DemoLead& d, bool with_deals) {
  int64_t id = InsertLead(conn, d.lead);
  if (d.feedback) {
    int64_t feedback = InsertFeedback(conn, id, std::nullopt, *d.lead.employee_id,
                                      d.feedback->input, d.feedback->at);
    conn.Prepare("UPDATE leads SET feedback_id = ? WHERE id = ?").With(feedback, id).Run();
  }
  if (with_deals) InsertDeals(conn, d.lead.contact_phone, d.deals);
}

std::optional<int64_t> DatedAt(Connection& conn, int64_t owner) {
  auto q = conn.Prepare("SELECT dated_at FROM demo_lead_dating WHERE owner_id = ?");
  q.With(owner);
  if (!q.Next()) return std::nullopt;
  return q.Int(0);
}

void SetDatedAt(Connection& conn, int64_t owner, int64_t at) {
  conn.Prepare(
          "INSERT INTO demo_lead_dating (owner_id, dated_at) VALUES (?, ?) "
          "ON CONFLICT(owner_id) DO UPDATE SET dated_at = excluded.dated_at")
      .With(owner, at)
      .Run();
}

// Moves every time of the owner's leads (the pool's, for kPoolOwner), their
// feedback and their shippers' deals forward by `by` seconds.
void ShiftTimes(Connection& conn, int64_t owner, int64_t by) {
  const std::string who =
      owner == kPoolOwner ? "employee_id IS NULL" : "employee_id = " + std::to_string(owner);
  conn.Prepare(
          "UPDATE leads SET created_at = created_at + ?1, handed_at = handed_at + ?1, "
          "reclaim_at = reclaim_at + ?1, pool_since = pool_since + ?1 WHERE " +
          who)
      .With(by)
      .Run();
  conn.Prepare(
          "UPDATE lead_feedbacks SET created_at = created_at + ?1, "
          "next_contact_at = next_contact_at + ?1 WHERE lead_id IN (SELECT id FROM leads WHERE " +
          who + ")")
      .With(by)
      .Run();
  conn.Prepare(
          "UPDATE shipper_deals SET deal_at = deal_at + ?1 WHERE phone IN "
          "(SELECT contact_phone FROM leads WHERE " +
          who + ")")
      .With(by)
      .Run();
}

// The shipper of the account's first order as its address book takes it
// (named, with a mobile number); none before the account has orders.
std::optional<std::pair<std::string, std::string>> FirstOrderShipper(Connection& conn,
                                                                     int64_t employee_id) {
  auto q = conn.Prepare(
      "SELECT contact_name, contact_phone FROM orders WHERE employee_id = ? AND contact_name <> '' "
      "AND length(contact_phone) = 11 AND substr(contact_phone, 1, 1) = '1' ORDER BY id LIMIT 1");
  q.With(employee_id);
  if (!q.Next()) return std::nullopt;
  return std::pair{q.Text(0), q.Text(1)};
}

// Of the account's leads, the followed shipper that also ships through its orders.
constexpr size_t kOrderShipperLead = 12 + 10;

void SeedAccount(Connection& conn, size_t account, const Employee& e, int64_t now) {
  std::vector<DemoLead> leads = AccountLeads(account, e, now);
  // One number that every area knows: this followed shipper is also the
  // shipper of the account's first order, and so in its address book (built
  // from the orders' shippers after the leads).
  if (auto shipper = FirstOrderShipper(conn, e.id); shipper && leads.size() > kOrderShipperLead) {
    leads[kOrderShipperLead].lead.contact_name = shipper->first;
    leads[kOrderShipperLead].lead.contact_phone = shipper->second;
  }
  for (const auto& d : leads) InsertDemoLead(conn, d, true);
  SetDatedAt(conn, e.id, now);
}

template <typename Seed>
bool SeedOrRedate(Connection& conn, int64_t owner, int64_t now, Seed seed) {
  auto dated = DatedAt(conn, owner);
  if (!dated) {
    seed();
    SetDatedAt(conn, owner, now);
    return true;
  }
  if (now != *dated) {
    ShiftTimes(conn, owner, now - *dated);
    SetDatedAt(conn, owner, now);
  }
  return false;
}

}  // namespace

bool SeedDemoLeads(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  bool seeded = false;
  const auto& accounts = DemoAccounts();
  seeded |= SeedOrRedate(*conn, kPoolOwner, now, [&] {
    for (int seq = 0; seq < kPoolLeads; ++seq) InsertDemoLead(*conn, PoolLead(seq, now), true);
  });
  for (size_t a = 0; a < accounts.size(); ++a) {
    auto e = FindEmployee(*conn, accounts[a].username);
    if (!e) continue;
    seeded |= SeedOrRedate(*conn, e->id, now, [&] { SeedAccount(*conn, a, *e, now); });
  }
  tx.Commit();
  return seeded;
}

bool ResetDemoLeads(Database& db, std::string_view username, int64_t now) {
  const auto& accounts = DemoAccounts();
  size_t account = accounts.size();
  for (size_t a = 0; a < accounts.size(); ++a) {
    if (accounts[a].username == username) account = a;
  }
  if (account == accounts.size()) return false;
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return false;
  const std::vector<DemoLead> fresh = AccountLeads(account, *e, now);
  std::vector<int> claimed;
  {
    auto q =
        conn->Prepare("SELECT pool_seq FROM leads WHERE employee_id = ? AND pool_seq IS NOT NULL");
    q.With(e->id);
    while (q.Next()) claimed.push_back(static_cast<int>(q.Int(0)));
  }
  // The account's leads go, also those of its seed that have since left it,
  // with their feedback, their shippers' deals and what they left behind.
  std::set<std::string> phones;
  for (const auto& d : fresh) phones.insert(d.lead.contact_phone);
  for (const auto& phone : phones) {
    conn->Prepare("DELETE FROM shipper_deals WHERE phone = ?").With(phone).Run();
    conn->Prepare("DELETE FROM leads WHERE contact_phone = ? AND pool_seq IS NULL")
        .With(phone)
        .Run();
  }
  {
    auto q = conn->Prepare(
        "SELECT DISTINCT contact_phone FROM leads WHERE employee_id = ? AND pool_seq IS NULL");
    q.With(e->id);
    std::vector<std::string> given;
    while (q.Next()) given.push_back(q.Text(0));
    for (const auto& phone : given) {
      conn->Prepare("DELETE FROM shipper_deals WHERE phone = ?").With(phone).Run();
    }
  }
  conn->Prepare("DELETE FROM leads WHERE employee_id = ?").With(e->id).Run();
  conn->Prepare("DELETE FROM lead_exclusions WHERE employee_id = ?").With(e->id).Run();
  conn->Prepare("DELETE FROM messages WHERE employee_id = ? AND category IN (?, ?)")
      .With(e->id, kShipperReclaim, notification_category::kLeadReturned)
      .Run();
  // Claimed a1 leads go back to the pool as they were, dated like the rest of it.
  const int64_t pool_dated = DatedAt(*conn, kPoolOwner).value_or(now);
  for (int seq : claimed) InsertDemoLead(*conn, PoolLead(seq, pool_dated), false);
  SeedAccount(*conn, account, *e, now);
  tx.Commit();
  return true;
}

int GiveLeads(Database& db, std::string_view username, int count, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return -1;
  int64_t existing = 0;
  {
    auto q = conn->Prepare("SELECT COUNT(*) FROM leads");
    if (q.Next()) existing = q.Int(0);
  }
  // Pool deadlines spread from an hour to the full fifteen days ahead.
  const int64_t span = kLeadPoolPeriod - 2 * kHour;
  for (int i = 0; i < count; ++i) {
    DemoLead d = FromPlace(50000 + static_cast<uint32_t>(existing + i), "a", now);
    const int64_t left = kHour + (count > 1 ? span * i / (count - 1) : 0);
    Follow(d, e->id, now, left, i % 3 == 0 ? "booked" : "has_cargo",
           i % 3 == 0 ? std::optional<int64_t>(now + (1 + i % 6) * kDay) : std::nullopt,
           kNotes[static_cast<size_t>(i) % kNotes.size()]);
    InsertDemoLead(*conn, d, true);
  }
  tx.Commit();
  return count;
}

}  // namespace backend
