// Demo address books: for every demo account about sixty shippers and
// twenty-five drivers (the shippers and drivers of its own orders among
// them), follow-ups old and new, shippers gone quiet, watched ones,
// appointments today and tomorrow, a number change waiting and one turned
// down, and rows with hostile text; and a colleague under 王建国 who has
// left, with thirty contacts waiting to be handed over.
#include <algorithm>
#include <array>
#include <set>

#include "backend/auth/accounts.h"
#include "backend/contacts/contacts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// The key for a book's date: SeedBook stores the date under it and SeedDemoContacts passes it on
// to decide about seeding, so both must use the same one.
constexpr std::string_view kArea = "contacts";
// Book picks contacts by fixed position. A full book needs at least 14 shippers and 5 drivers, and
// 51 shippers for the quiet and the brand-new ones to appear.
constexpr int kShippers = 60;
constexpr int kDrivers = 25;
// These can be smaller than a full book, because Book returns before it reaches the fixed
// positions when the book is the leaver's.
constexpr int kLeaverShippers = 20;
constexpr int kLeaverDrivers = 10;

struct Company {
  const char* name;
  const char* town;
  const char* trade;
};

// clang-format off
constexpr std::array<Company, 30> kCompanies = {{
    {"昆山华通物流有限公司", "江苏昆山", "电子产品发成都、重庆"},
    {"寿光鑫盛蔬菜专业合作社", "山东寿光", "黄瓜彩椒，天天发北京"},
    {"临沂顺达商贸有限公司", "山东临沂", "日用百货发上海"},
    {"佛山宏宇陶瓷有限公司", "广东佛山", "瓷砖发武汉、长沙"},
    {"义乌鑫源小商品商行", "浙江义乌", "小商品零担"},
    {"郑州金穗面粉厂", "河南郑州", "面粉发西安"},
    {"唐山恒达钢铁贸易有限公司", "河北唐山", "螺纹钢发天津港"},
    {"信丰橙乡果业", "江西赣州", "脐橙季节货"},
    {"合肥美佳电器有限公司", "安徽合肥", "冰箱洗衣机"},
    {"武汉华通汽配", "湖北武汉", "汽车配件发重庆"},
    {"五常稻香米业", "黑龙江五常", "大米整车"},
    {"武鸣蕉农合作社", "广西南宁", "香蕉冷藏车"},
    {"徐州重工配件厂", "江苏徐州", "机械配件要平板"},
    {"苏州锦绣纺织有限公司", "江苏苏州", "布匹发郑州"},
    {"青岛海之鲜水产有限公司", "山东青岛", "冷冻海产"},
    {"斗南花卉物流", "云南昆明", "鲜花空运转陆运"},
    {"泊头五金厂", "河北沧州", "五金件小车"},
    {"成都蓉欧供应链有限公司", "四川成都", "返程货多"},
    {"西安秦川机械制造厂", "陕西西安", "设备超宽要报备"},
    {"湘江建材市场管理处", "湖南长沙", "建材零散"},
    {"东莞联创电子有限公司", "广东东莞", "电子元件厢车"},
    {"晋达煤业物流", "山西太原", "煤炭只走自卸"},
    {"陇原果蔬批发部", "甘肃兰州", "百合洋葱"},
    {"黔丰农产品有限公司", "贵州贵阳", "辣椒干货"},
    {"洪都家具城", "江西南昌", "家具要带毯子"},
    {"宁波港通国际货运代理", "浙江宁波", "集装箱拖车"},
    {"滨海冷链物流有限公司", "天津滨海", "冻品冷链"},
    {"龙江粮油贸易公司", "黑龙江哈尔滨", "豆油整车"},
    {"鲁中钢材市场", "山东济南", "钢材发河南"},
    {"闽运茶叶有限公司", "福建福州", "茶叶厢车"},
}};
// clang-format on

constexpr std::array<const char*, 30> kNames = {
    "刘建华", "张秀英", "王大勇", "赵德明", "陈国强", "孙丽",   "周海涛", "吴志刚",
    "郑红梅", "马俊",   "杨春林", "黄勇",   "何军",   "罗平",   "高明",   "韦丽萍",
    "朱伟",   "沈佳",   "林涛",   "刘强",   "李桂兰", "徐建平", "郭志明", "谢春燕",
    "宋德胜", "唐晓东", "韩玉梅", "冯立新", "曹文斌", "彭海燕"};
constexpr std::array<const char*, 16> kPlatePrefixes = {"苏E", "鲁G", "冀B", "豫A", "浙A", "粤S",
                                                        "皖A", "鄂A", "湘A", "川A", "陕A", "晋A",
                                                        "辽A", "黑A", "桂A", "赣B"};
constexpr std::array<const char*, 8> kTrucks = {
    "13米高栏，常跑江苏到四川", "9.6米厢车，本地和周边", "17.5米平板，接设备货",
    "冷藏车 9.6米，跑广东线",   "6.8米高栏，城配为主",   "13米高栏，山东到上海回程",
    "4.2米厢车，随叫随到",      "13米自卸，只拉煤和砂石"};
// AddFollowUps steps through these by 5, which shares no factor with 12, so the few entries of one
// contact differ: seed 100 with four entries uses 4, 9, 2 and 7. A list of 10 or 15 texts would
// repeat sooner.
constexpr std::array<const char*, 12> kFollowUps = {
    "电话沟通，下周有两车货要发", "报价 5200，对方说再比一比", "已加微信，发了车型照片",
    "这周淡季，月底再联系",       "老板出差，让周四再打",      "对价格满意，等装货时间",
    "司机说明天能到装货点",       "回程空车，问有没有货",      "货主要求带篷布和绑带",
    "结算改月结，已同意",         "没接电话，晚上再打",        "约了下次发货，提前一天确认"};
constexpr std::array<const char*, 3> kTalkNotes = {"问清车长和装货时间", "确认运价",
                                                   "约好到厂看货"};

// Hostile texts: markup and script that must come back, and be shown, as
// the plain characters they are.
constexpr const char* kHtmlName = "<img src=x onerror=alert(1)>";
// Holds live tags next to ready-made entities, so it shows up a missing escape as well as one
// decoding too many.
constexpr const char* kHtmlNote =
    "<img src=x onerror=alert(1)><script>alert('备注')</script> &amp; &lt;b&gt;不是粗体&lt;/b&gt;";
constexpr const char* kHtmlFollowUp = "<b>加粗?</b><img src=x onerror=alert(1)>已沟通";

// A mobile number of the 1xx-xxxx-xxxx form.
std::string DemoPhone(uint32_t seed) {
  static constexpr std::array<const char*, 16> kPrefixes = {
      "133", "135", "136", "137", "138", "139", "150", "151",
      "152", "157", "158", "159", "177", "186", "187", "189"};
  // The same seed gives the same number, and unsigned overflow simply wraps. The shifts skip the
  // low bits, which repeat quickly in a generator of this kind. Seed 0 gives 1640531527, which
  // shifted by 9 is 3204163, and modulo 16 that is 3: prefix "137".
  uint32_t x = seed * 2891336453u + 1640531527u;
  std::string out = kPrefixes[(x >> 9) % kPrefixes.size()];
  for (int i = 0; i < 8; ++i) {
    x = x * 747796405u + 2891336453u;
    out.push_back(static_cast<char>('0' + (x >> 17) % 10));
  }
  return out;
}

// "苏E·7K392".
std::string DemoPlate(uint32_t seed) {
  static constexpr std::string_view kLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  uint32_t x = seed * 2654435761u + 97u;
  // The prefix comes from the seed itself, so neighbouring seeds walk through the list: 600 modulo
  // 16 is 8, "湘A". Nothing checks that plates differ from one another.
  std::string out = std::string(kPlatePrefixes[seed % kPlatePrefixes.size()]) + "·";
  for (int i = 0; i < 5; ++i) {
    x = x * 1103515245u + 12345u;
    if (i == 1) {
      out.push_back(kLetters[(x >> 16) % kLetters.size()]);
    } else {
      out.push_back(static_cast<char>('0' + (x >> 16) % 10));
    }
  }
  return out;
}

// A moment of today (UTC+8) near t + offset.
int64_t Today(int64_t t, int64_t offset) {
  // Midnight in UTC+8, as Unix seconds. The clamp below keeps five minutes away from both ends of
  // the day: at 23:30 an offset of three hours gives 23:55, and at 00:30 an offset of minus 90
  // minutes gives 00:05.
  const int64_t day_start = ChinaDay(t) * kDay - 8 * kHour;
  return std::clamp(t + offset, day_start + 5 * kMinute, day_start + kDay - 5 * kMinute);
}

struct DemoFollowUp {
  int64_t at;
  std::string content;
};
struct DemoAppointment {
  std::string purpose;
  int64_t at;
  std::string note;
};
// at is when the change was asked for; InsertBook works out the time of the decision from it.
struct DemoChange {
  std::string new_phone;
  std::string status;
  std::string note;
  int64_t at;
};
// A contact with its dependent rows, held in memory because those rows need the contact's id,
// which exists only after InsertBook has inserted it.
struct DemoContact {
  Contact contact;
  std::optional<int64_t> source_order_id;
  std::vector<DemoFollowUp> follow_ups;
  std::vector<DemoAppointment> appointments;
  std::optional<DemoChange> change;
};

// Follow-ups up to `last`, the oldest first, about two days apart.
void AddFollowUps(DemoContact& d, uint32_t seed, int count, int64_t last) {
  // Counts down, so the oldest entry is added first and k = 0 falls exactly on last. With seed 102
  // the gap is 50 hours, so three entries lie 100, 50 and 0 hours before last.
  for (int k = count - 1; k >= 0; --k) {
    d.follow_ups.push_back({last - k * (2 * kDay + (seed % 5) * kHour),
                            kFollowUps[(seed + static_cast<uint32_t>(k) * 5) % kFollowUps.size()]});
  }
  // With a count of zero last_follow_at stays unset, which marks a contact that was never followed
  // up.
  if (count > 0) d.contact.last_follow_at = last;
}

// The shippers and drivers named in the employee's orders, with the order.
struct OrderParty {
  std::string name;
  std::string phone;
  std::string plate;
  int64_t order_id;
  std::string order_no;
};
void ReadOrderParties(Connection& conn, int64_t employee_id, std::vector<OrderParty>& shippers,
                      std::vector<OrderParty>& drivers) {
  auto q = conn.Prepare(
      "SELECT id, order_no, contact_name, contact_phone, driver_name, driver_phone, driver_plate "
      "FROM orders WHERE employee_id = ? ORDER BY id");
  q.With(employee_id);
  // Shared by both lists: a number named as shipper and later as driver is taken once, from where
  // it appears first.
  std::set<std::string> seen;
  auto usable = [&](const std::string& name, const std::string& phone) {
    // The insert stands last in the chain, so a number is marked as seen only when the row is
    // usable. An order without a name doesn't block a later one that has it.
    return !name.empty() && phone.size() == 11 && phone[0] == '1' && seen.insert(phone).second;
  };
  while (q.Next()) {
    if (usable(q.Text(2), q.Text(3))) {
      shippers.push_back({q.Text(2), q.Text(3), "", q.Int(0), q.Text(1)});
    }
    if (usable(q.Text(4), q.Text(5))) {
      drivers.push_back({q.Text(4), q.Text(5), q.Text(6), q.Int(0), q.Text(1)});
    }
  }
}

// One book of `shippers` and `drivers`, dated from `t`; the seed varies the
// names and numbers between books.
std::vector<DemoContact> Book(Connection& conn, const Employee& e, uint32_t seed0, int shippers,
                              int drivers, bool leaver, int64_t t) {
  std::vector<OrderParty> order_shippers, order_drivers;
  ReadOrderParties(conn, e.id, order_shippers, order_drivers);
  std::set<std::string> numbers;
  // The numbers from the orders are reserved before any is made up, including those of orders that
  // don't get a contact below.
  for (const auto& p : order_shippers) numbers.insert(p.phone);
  for (const auto& p : order_drivers) numbers.insert(p.phone);
  // Starts far apart for different books: seed 100 begins at 97700 and seed 1100 at 1074700.
  uint32_t next_number = seed0 * 977;
  // Goes on to the next seed until the number is new to this book. Shippers, drivers and number
  // changes draw on the same counter; other books aren't checked.
  auto fresh_number = [&] {
    std::string phone;
    do {
      phone = DemoPhone(++next_number);
    } while (!numbers.insert(phone).second);
    return phone;
  };

  std::vector<DemoContact> out;
  auto base = [&](std::string_view kind, uint32_t seed) {
    DemoContact d;
    Contact& c = d.contact;
    c.employee_id = e.id;
    c.kind = kind;
    // Between 12 and 51 days old, plus up to 10 hours. Seed 100 gives 32 days and 1 hour.
    c.created_at = t - (12 + static_cast<int64_t>(seed % 40)) * kDay - (seed % 11) * kHour;
    c.intake_label = intake::kSelf;
    return d;
  };

  for (int i = 0; i < shippers; ++i) {
    const uint32_t seed = seed0 + static_cast<uint32_t>(i);
    // Sixty consecutive seeds use each of the 30 companies twice. For the names, 7 shares no
    // factor with 30, so all of them come up before one repeats.
    const Company& co = kCompanies[seed % kCompanies.size()];
    const char* person = kNames[(seed * 7) % kNames.size()];
    DemoContact d = base(contact_kind::kOwner, seed);
    Contact& c = d.contact;
    const size_t linked = static_cast<size_t>(i);
    // Up to eight shippers come from the employee's own orders. When there are fewer, the
    // remaining positions fall through to made-up ones.
    if (!leaver && linked < order_shippers.size() && i < 8) {
      const OrderParty& p = order_shippers[linked];
      c.name = p.name;
      c.phone = p.phone;
      c.intake_label = intake::kOrder;
      c.origin_name = "订单 " + p.order_no;
      d.source_order_id = p.order_id;
      c.note = std::string(co.town) + " · " + co.trade;
    } else if (i % 3 == 0) {
      // The company is the contact here and the person goes into the note; the branch below does
      // it the other way round.
      c.name = co.name;
      c.phone = fresh_number();
      c.note = std::string("联系人 ") + person + " · " + co.town + " · " + co.trade;
    } else {
      c.name = person;
      c.phone = fresh_number();
      c.note = std::string(co.name) + " · " + co.town + " · " + co.trade;
    }
    // Contacts from orders keep their label. Of the rest, position 10 becomes "A线索" and position
    // 14 "大客户线索".
    if (c.intake_label == intake::kSelf && i % 4 == 2) {
      c.intake_label = intake::kLead;
      c.origin_name = i % 8 == 2 ? "A线索" : "大客户线索";
    }
    if (leaver) {
      // Gone quiet since their holder left.
      AddFollowUps(d, seed, 1 + static_cast<int>(seed % 3), t - (5 + seed % 15) * kDay);
    } else if (i >= 40 && i < 49) {
      // Nine shippers without a follow-up for more than three days; the
      // last of them never followed up since it was added.
      if (i == 48) {
        c.created_at = t - 4 * kDay;
      } else {
        // From 3 days 11 hours at position 40 to 6 days 16 hours at position 47, so they are all
        // past the three days.
        AddFollowUps(d, seed, 1 + i % 3, t - (3 * kDay + (i - 39) * 11 * kHour));
      }
    } else if (i == 49 || i == 50) {
      // 20 and 50 hours are both under three days, so these don't join the quiet ones.
      c.created_at = t - (i == 49 ? 20 : 50) * kHour;  // new, nothing written yet
    } else {
      // The last follow-up is at most 59 hours and 10 minutes old, which keeps these shippers out
      // of the quiet group. The oldest is about nine days back, still after the contact was
      // created.
      AddFollowUps(d, seed, 1 + static_cast<int>(seed % 4),
                   t - static_cast<int64_t>((seed * 37) % 60) * kHour - 10 * kMinute);
    }
    c.watched = !leaver && i % 7 == 3;
    c.pinned = !leaver && i == 5;
    out.push_back(std::move(d));
  }

  for (int i = 0; i < drivers; ++i) {
    // The 500 keeps driver seeds clear of the shipper seeds of the same book.
    const uint32_t seed = seed0 + 500 + static_cast<uint32_t>(i);
    DemoContact d = base(contact_kind::kDriver, seed);
    Contact& c = d.contact;
    if (!leaver && static_cast<size_t>(i) < order_drivers.size() && i < 5) {
      const OrderParty& p = order_drivers[static_cast<size_t>(i)];
      c.name = p.name;
      c.phone = p.phone;
      c.plate = p.plate;
      c.intake_label = intake::kOrder;
      c.origin_name = "订单 " + p.order_no;
      d.source_order_id = p.order_id;
    } else {
      c.name = kNames[(seed * 11) % kNames.size()];
      c.phone = fresh_number();
      c.plate = DemoPlate(seed);
    }
    c.note = kTrucks[seed % kTrucks.size()];
    // A count of zero comes up for one seed in three, so some drivers have no follow-up at all.
    AddFollowUps(d, seed, static_cast<int>(seed % 3),
                 t - (leaver ? 6 * kDay : 0) - static_cast<int64_t>((seed * 13) % 90) * kHour);
    c.watched = !leaver && i % 6 == 1;
    out.push_back(std::move(d));
  }
  // What follows picks contacts by position and would run past the end of the leaver's shorter
  // book.
  if (leaver) return out;

  // Appointments today and tomorrow.
  auto shipper = [&](int i) -> DemoContact& { return out[static_cast<size_t>(i)]; };
  // Drivers were added after the shippers, so driver(0) of a full book is element 60.
  auto driver = [&](int i) -> DemoContact& { return out[static_cast<size_t>(shippers + i)]; };
  const int64_t tomorrow = (ChinaDay(t) + 1) * kDay - 8 * kHour;  // 00:00 UTC+8
  shipper(0).appointments.push_back({"ship", Today(t, -90 * kMinute), "装两车黄瓜"});
  shipper(1).appointments.push_back({"talk", Today(t, 40 * kMinute), kTalkNotes[0]});
  shipper(2).appointments.push_back({"talk", Today(t, 3 * kHour), kTalkNotes[1]});
  shipper(6).appointments.push_back({"ship", tomorrow + 9 * kHour, "上午装车"});
  shipper(9).appointments.push_back({"talk", tomorrow + 14 * kHour + 30 * kMinute, kTalkNotes[2]});
  driver(0).appointments.push_back({"depart", Today(t, 2 * kHour), "到昆山装货"});
  driver(2).appointments.push_back({"talk", Today(t, 5 * kHour), "问回程时间"});
  driver(3).appointments.push_back({"depart", tomorrow + 6 * kHour, "早上六点出车"});

  // A number change waiting for review, and one turned down.
  shipper(3).change =
      DemoChange{fresh_number(), std::string(phone_change::kPending), "", t - 5 * kHour};
  // Neither change has taken effect, so the contact keeps its number, and InsertBook records that
  // one as old_phone.
  shipper(4).change = DemoChange{fresh_number(), std::string(phone_change::kRejected),
                                 "新号码打过去是空号，请核实后再提交", t - 2 * kDay};

  // Hostile rows.
  shipper(10).contact.name = kHtmlName;
  shipper(11).contact.note = kHtmlNote;
  shipper(11).follow_ups.push_back({t - 3 * kHour, kHtmlFollowUp});
  // This follow-up was added without AddFollowUps, so the time on the contact has to be set by
  // hand.
  shipper(11).contact.last_follow_at = t - 3 * kHour;
  // Built to the length limit and with line breaks, \n here and \r\n in the driver's note below,
  // to try the longest notes in both forms.
  shipper(12).contact.note = RepeatChars(
      "货主要求：\n1. 装货前一天确认车辆；\n2. 车厢干净无异味。\n", kContactNoteMaxChars);
  // A contact without a name, which lists have to cope with.
  shipper(13).contact.name.clear();
  driver(4).contact.note =
      RepeatChars("跑长途注意休息，\r\n装货拍照发群里。", kContactNoteMaxChars);
  return out;
}

void InsertBook(Connection& conn, const std::vector<DemoContact>& book, int64_t seeded_for) {
  for (const auto& d : book) {
    Contact c = d.contact;
    c.updated_at = c.last_follow_at.value_or(c.created_at);
    // The contact goes in first because the rows below need its id. seeded_for records whose book
    // the row was made for, so ResetDemoContacts can find it after a handover.
    const int64_t id =
        InsertContact(conn, c, {.source_order_id = d.source_order_id, .seeded_for = seeded_for});
    for (const auto& f : d.follow_ups) {
      conn.Prepare(
              "INSERT INTO contact_follow_ups (contact_id, employee_id, content, created_at) "
              "VALUES (?, ?, ?, ?)")
          .With(id, c.employee_id, f.content, f.at)
          .Run();
    }
    // created_at is set two days before the appointment, so it looks as if it was made ahead of
    // time.
    for (const auto& a : d.appointments) {
      conn.Prepare(
              "INSERT INTO contact_appointments (contact_id, employee_id, purpose, scheduled_at, "
              "note, created_at) VALUES (?, ?, ?, ?, ?, ?)")
          .With(id, c.employee_id, a.purpose, a.at, a.note, a.at - 2 * kDay)
          .Run();
    }
    if (d.change) {
      // A pending change has no decision time. The rejected one was asked for two days before and
      // gets a decision three hours later, so 45 hours before the seeding.
      const bool decided = d.change->status != phone_change::kPending;
      conn.Prepare(
              "INSERT INTO contact_phone_changes (contact_id, employee_id, old_phone, new_phone, "
              "status, review_note, created_at, decided_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
          .With(id, c.employee_id, c.phone, d.change->new_phone, d.change->status, d.change->note,
                d.change->at,
                decided ? std::optional<int64_t>(d.change->at + 3 * kHour) : std::nullopt)
          .Run();
    }
  }
}

// Moves every time of the owner's contacts forward by `by` seconds.
void ShiftTimes(Connection& conn, int64_t owner, int64_t by) {
  // The subquery uses ?2, so the statements below can share one order of parameters: the shift
  // first, then the owner.
  constexpr std::string_view kOwned = "(SELECT id FROM contacts WHERE employee_id = ?2)";
  // Adding to NULL gives NULL, so times that were not set stay unset. Rows are chosen by their
  // present holder, so a contact handed over moves with the new holder's book.
  conn.Prepare(
          "UPDATE contacts SET created_at = created_at + ?1, updated_at = updated_at + ?1, "
          "last_follow_at = last_follow_at + ?1, deleted_at = deleted_at + ?1 "
          "WHERE employee_id = ?2")
      .With(by, owner)
      .Run();
  conn.Prepare("UPDATE contact_follow_ups SET created_at = created_at + ?1 WHERE contact_id IN " +
               std::string(kOwned))
      .With(by, owner)
      .Run();
  conn.Prepare(
          "UPDATE contact_appointments SET scheduled_at = scheduled_at + ?1, "
          "created_at = created_at + ?1, cancelled_at = cancelled_at + ?1 WHERE contact_id IN " +
          std::string(kOwned))
      .With(by, owner)
      .Run();
  conn.Prepare(
          "UPDATE contact_phone_changes SET created_at = created_at + ?1, "
          "decided_at = decided_at + ?1 WHERE contact_id IN " +
          std::string(kOwned))
      .With(by, owner)
      .Run();
}

// The demo books: each account's with its seed number, and the leaver's.
struct BookOwner {
  Employee employee;
  uint32_t seed;
  bool leaver;
};
std::vector<BookOwner> BookOwners(Connection& conn) {
  std::vector<BookOwner> out;
  const auto& accounts = DemoAccounts();
  // The seed follows from the position in DemoAccounts: 100, 1100, 2100 and so on. An account that
  // isn't found leaves the others' seeds alone, but reordering the list would give accounts
  // different books.
  for (size_t a = 0; a < accounts.size(); ++a) {
    if (auto e = FindEmployee(conn, accounts[a].username)) {
      out.push_back({std::move(*e), 100 + static_cast<uint32_t>(a) * 1000, false});
    }
  }
  if (auto e = FindEmployee(conn, DemoLeaver().username)) {
    out.push_back({std::move(*e), 9000, true});
  }
  return out;
}

void SeedBook(Connection& conn, const BookOwner& o, int64_t now) {
  const int shippers = o.leaver ? kLeaverShippers : kShippers;
  const int drivers = o.leaver ? kLeaverDrivers : kDrivers;
  InsertBook(conn, Book(conn, o.employee, o.seed, shippers, drivers, o.leaver, now), o.employee.id);
  // Stored here and not in SeedDemoContacts, because ResetDemoContacts calls SeedBook directly and
  // needs the new date as well.
  SetDemoDatedAt(conn, kArea, o.employee.id, now);
}

}  // namespace

// The demo orders have to be in place first, since Book takes its first shippers and drivers from
// them; without orders it makes up all of them. One transaction covers every book, so a failure
// leaves none half written.
bool SeedDemoContacts(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  bool seeded = false;
  for (const auto& o : BookOwners(*conn)) {
    // |= makes the call for each owner, while a short-circuiting || would skip the rest after the
    // first true.
    seeded |= SeedOrRedateDemo(
        *conn, kArea, o.employee.id, now, [&] { SeedBook(*conn, o, now); },
        [&](int64_t by) { ShiftTimes(*conn, o.employee.id, by); });
  }
  tx.Commit();
  return seeded;
}

// Answers false, with nothing written, for a name that isn't a demo account found in the database,
// and for the leaver, whose book comes back through the manager's.
bool ResetDemoContacts(Database& db, std::string_view username, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto owners = BookOwners(*conn);
  auto it = std::find_if(owners.begin(), owners.end(), [&](const BookOwner& o) {
    return !o.leaver && o.employee.username == username;
  });
  if (it == owners.end()) return false;
  // The account's manager gets the leaver's book back too, for the handover.
  std::vector<const BookOwner*> reset = {&*it};
  // reset holds pointers into owners, so owners must not change from here on.
  for (const auto& o : owners) {
    if (o.leaver && o.employee.manager_id == it->employee.id) reset.push_back(&o);
  }
  // Deleting by seeded_for also removes contacts that were handed to a colleague meanwhile;
  // otherwise seeding again would leave a second copy there. Contacts the employee added go as
  // well, through employee_id.
  for (const BookOwner* o : reset) {
    // Follow-ups, appointments and number changes go with their contacts.
    conn->Prepare("DELETE FROM contacts WHERE employee_id = ?1 OR seeded_for = ?1")
        .With(o->employee.id)
        .Run();
    SeedBook(*conn, *o, now);
  }
  tx.Commit();
  return true;
}

// Adds made-up shippers to a book without clearing it. Returns -1 when the user isn't found,
// otherwise the count it was given.
int GiveContacts(Database& db, std::string_view username, int count, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return -1;
  std::set<std::string> numbers;
  {
    auto q = conn->Prepare("SELECT phone FROM contacts WHERE employee_id = ?");
    q.With(e->id);
    while (q.Next()) numbers.insert(q.Text(0));
  }
  // Starts from the size of the book, so a second run doesn't begin with the same numbers: 85
  // numbers start at 700086, and after 50 more without a clash the next run starts at 700136. The
  // loop below still catches repeats.
  uint32_t seed = 700000 + static_cast<uint32_t>(numbers.size());
  for (int i = 0; i < count; ++i) {
    const Company& co = kCompanies[static_cast<size_t>(i) % kCompanies.size()];
    Contact c;
    c.employee_id = e->id;
    c.kind = contact_kind::kOwner;
    c.name = i % 3 == 0 ? std::string(co.name) : kNames[static_cast<size_t>(i) % kNames.size()];
    do {
      c.phone = DemoPhone(++seed);
    } while (!numbers.insert(c.phone).second);
    c.note = std::string(co.town) + " · " + co.trade;
    c.intake_label = intake::kSelf;
    // At least ten days old, and so older than the last follow-up, which is 4 days and some
    // seconds back at position 5 and 4 hours and 4 seconds back at position 4.
    c.created_at = now - (10 + i % 30) * kDay;
    // One in five has gone quiet for more than three days.
    c.last_follow_at = now - (i % 5 == 0 ? 4 * kDay : (i % 70) * kHour) - i % 60;
    c.updated_at = *c.last_follow_at;
    // No seeded_for is given, so a reset finds these contacts only while they are in the book
    // being reset.
    InsertContact(*conn, c, {});
  }
  tx.Commit();
  return count;
}

}  // namespace backend
