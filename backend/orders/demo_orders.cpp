// Demo orders: for every demo account a working day's worth of orders in
// every state, approvals for the manager, the shared loads pool, and a few
// rows with hostile text that the client must show as plain text; the rows
// for the reference card are in demo_pricing.cpp.
#include <array>
#include <cstdio>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/demo_pricing.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// Loads are numbered 0 to 59. The number is stored as pool_seq, and PoolLoad can rebuild a load
// from it, which ResetDemoOrders relies on.
constexpr int kPoolLoads = 60;
// Only the dating table knows the pool as 0. Its orders have a null employee_id, so ShiftTimes has
// to translate this value. No employee may have the id 0.
constexpr int64_t kPoolDating = 0;  // demo_dating row of the pool

// Rows are picked by index, so their order matters: AccountOrders names rows 0 and 18 outright,
// two orders of the same shipper, and the rest are reached by arithmetic on the index. Append new
// routes with care, since the table's size is the modulus and changes which route each demo order
// gets.
struct Route {
  const char* origin;
  const char* origin_address;
  const char* dest;
  const char* dest_address;
  double km;
  const char* cargo;
  double tons;
  const char* vehicle_type;
  const char* vehicle_length;
  double freight;
  bool green;
  const char* shipper;
  bool enterprise;
  const char* contact;
};

// clang-format off
constexpr std::array<Route, 21> kRoutes = {{
    {"寿光", "山东省潍坊市寿光市农产品物流园B区", "北京", "北京市丰台区新发地农产品批发市场", 490, "黄瓜", 18, "高栏", "9.6米", 4800, true, "寿光鑫盛蔬菜专业合作社", true, "刘建华"},
    {"临沂", "山东省临沂市兰山区临沂商城物流园", "上海", "上海市嘉定区江桥镇华江路", 720, "日用百货", 28, "高栏", "13米", 6500, false, "临沂顺达商贸有限公司", true, "张秀英"},
    {"寿光", "山东省潍坊市寿光市洛城街道蔬菜批发市场", "上海", "上海市闵行区江桥批发市场", 830, "彩椒", 16, "冷藏", "9.6米", 6200, true, "寿光田园蔬菜批发部", false, "王大勇"},
    {"兰陵", "山东省临沂市兰陵县蔬菜批发市场", "广州", "广东省广州市白云区江南果菜批发市场", 1520, "蒜薹", 20, "冷藏", "13米", 11000, true, "兰陵绿源果蔬合作社", false, "赵德明"},
    {"赣州", "江西省赣州市信丰县脐橙交易市场", "深圳", "广东省深圳市龙岗区布吉农产品批发市场", 420, "脐橙", 25, "高栏", "13米", 5200, true, "信丰橙乡果业", false, "陈国强"},
    {"唐山", "河北省唐山市丰南区钢材市场", "天津", "天津市东丽区华明工业园", 120, "螺纹钢", 32, "平板", "13米", 1800, false, "唐山恒达钢铁贸易有限公司", true, "孙丽"},
    {"佛山", "广东省佛山市南海区华夏陶瓷城", "武汉", "湖北省武汉市东西湖区走马岭建材市场", 1000, "瓷砖", 33, "高栏", "13米", 7800, false, "佛山宏宇陶瓷有限公司", true, "周海涛"},
    {"郑州", "河南省郑州市中牟县物流园", "西安", "陕西省西安市灞桥区新筑物流园", 480, "面粉", 30, "高栏", "13米", 4200, false, "郑州金穗面粉厂", false, "吴志刚"},
    {"义乌", "浙江省金华市义乌市国际商贸城五区", "成都", "四川省成都市新都区物流中心", 1780, "小商品", 12, "厢式", "17.5米", 9800, false, "义乌鑫源小商品商行", false, "郑红梅"},
    {"东莞", "广东省东莞市长安镇电子工业园", "长沙", "湖南省长沙市望城区金霞物流园", 720, "电子元件", 8, "厢式", "9.6米", 4600, false, "东莞联创电子有限公司", true, "马俊"},
    {"通海", "云南省玉溪市通海县蔬菜批发市场", "成都", "四川省成都市彭州蔬菜批发市场", 900, "西兰花", 18, "冷藏", "13米", 8200, true, "通海菜农老杨", false, "杨春林"},
    {"合肥", "安徽省合肥市经开区家电产业园", "南京", "江苏省南京市江宁区滨江物流园", 180, "冰箱", 10, "厢式", "9.6米", 2200, false, "合肥美佳电器有限公司", true, "黄勇"},
    {"石家庄", "河北省石家庄市藁城区建材市场", "太原", "山西省太原市小店区建材城", 230, "石膏板", 28, "高栏", "13米", 2600, false, "石家庄建工建材", false, "何军"},
    {"武汉", "湖北省武汉市汉阳区沌口汽车零部件园", "重庆", "重庆市渝北区空港物流园", 880, "汽车配件", 15, "厢式", "9.6米", 6200, false, "武汉华通汽配", false, "罗平"},
    {"五常", "黑龙江省哈尔滨市五常市稻花香米业园", "沈阳", "辽宁省沈阳市于洪区粮油批发市场", 620, "大米", 32, "高栏", "13米", 5000, false, "五常稻香米业", false, "高明"},
    {"南宁", "广西南宁市武鸣区香蕉产地仓", "长沙", "湖南省长沙市马王堆蔬菜批发市场", 980, "香蕉", 22, "冷藏", "13米", 7600, true, "武鸣蕉农合作社", false, "韦丽萍"},
    {"徐州", "江苏省徐州市铜山区工程机械产业园", "杭州", "浙江省杭州市萧山区物流园", 560, "机械配件", 20, "平板", "13米", 5200, false, "徐州重工配件", false, "朱伟"},
    {"苏州", "江苏省苏州市吴江区盛泽纺织城", "郑州", "河南省郑州市管城区纺织大世界", 690, "布匹", 18, "厢式", "9.6米", 5500, false, "苏州锦绣纺织", false, "沈佳"},
    {"寿光", "山东省潍坊市寿光市古城街道番茄产业园", "天津", "天津市西青区红旗农贸批发市场", 370, "西红柿", 17, "高栏", "9.6米", 3600, true, "寿光鑫盛蔬菜专业合作社", true, "刘建华"},
    {"青岛", "山东省青岛市黄岛区前湾港物流园", "济南", "山东省济南市天桥区物流港", 360, "冷冻海产", 12, "冷藏", "9.6米", 3400, false, "青岛海之鲜水产有限公司", true, "林涛"},
    {"临沂", "山东省临沂市河东区板材市场", "南京", "江苏省南京市栖霞区龙潭物流园", 430, "胶合板", 30, "高栏", "13米", 3900, false, "临沂鲁南板材厂", false, "刘强"},
}};
// clang-format on

constexpr std::array<const char*, 20> kPhonePrefixes = {
    "138", "139", "135", "136", "137", "150", "151", "152", "158", "159",
    "182", "183", "186", "187", "188", "189", "131", "132", "133", "153"};
constexpr std::array<const char*, 6> kLoadingTimes = {"今天 14:00 前装车", "明天上午 8 点",
                                                      "随时可装",          "今天下午 3 点到厂",
                                                      "后天早上",          "今晚 8 点后"};
constexpr std::array<const char*, 5> kDeposits = {"", "已付定金 500 元", "到付",
                                                  "定金 300 元，卸货后结清", ""};
// As long as kLoadingTimes and picked with the same seed, so a remark comes with the loading time
// at the same index unless the green-channel text replaces it.
constexpr std::array<const char*, 6> kRemarks = {
    "", "需要带篷布", "不压车，卸货快", "货主要求司机带好绑带", "可以拼车", ""};
constexpr std::array<const char*, 6> kFollowUps = {
    "货主说明天上午装货，运价还能再谈", "已报价，待货主回复",       "找了两个司机，等回话",
    "司机已到装货点，等货主开单",       "货主催车，下午务必配好车", "已跟货主确认卸货地址"};

struct Driver {
  const char* name;
  const char* plate;
};
constexpr std::array<Driver, 6> kDrivers = {{{"张建军", "鲁GA8X21"},
                                             {"李长春", "鲁Q6K357"},
                                             {"王海波", "冀B3M920"},
                                             {"赵立新", "豫A7J115"},
                                             {"孙志强", "苏C29L66"},
                                             {"周大鹏", "粤S5T803"}}};

// Hostile texts: markup and script that must come back, and be shown, as
// the plain characters they are.
constexpr const char* kHtmlShipper = "<b>华联</b><script>alert('货主')</script>物流";
constexpr const char* kHtmlContact = "<img src=x onerror=alert(1)>张三";
// The entities at the end are already escaped on purpose: a client that decodes the text once
// would show a tag where the stored text has "&lt;b&gt;".
constexpr const char* kHtmlRemark =
    "<script>alert(\"备注\")</script><a href=\"javascript:alert(1)\">点这里领红包</a> &amp; "
    "&lt;b&gt;不是粗体&lt;/b&gt;";
// The leading quote and bracket would close an attribute value, a case that the plain tags above
// do not cover.
constexpr const char* kHtmlShipper2 = "\"><svg onload=alert(1)>快运";
// Would end a table cell early if it were pasted into markup.
constexpr const char* kHtmlContact2 = "李四</td><td>";
constexpr const char* kHtmlRemark2 =
    "<iframe src=\"https://example.com\"></iframe><style>body{display:none}</style>";

// A number that looks real: a mobile prefix and eight more digits.
std::string DemoPhone(uint32_t seed) {
  // Unsigned arithmetic wraps, so a seed gives the same number on every run. The prefix and digits
  // come from the higher bits because the low bits of such a generator repeat quickly. Seed 0
  // leaves x at 12345; 12345 >> 8 is 48, and 48 % 20 picks entry 8, "158".
  uint32_t x = seed * 2654435761u + 12345u;
  std::string out = kPhonePrefixes[(x >> 8) % kPhonePrefixes.size()];
  for (int i = 0; i < 8; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back(static_cast<char>('0' + (x >> 16) % 10));
  }
  return out;
}

// For 2026-05-01, digit 1 and seq 20 this gives "LC2605011020". Numbers stay apart within a day as
// long as the digit and seq differ. The pool uses digit 9, so a ninth account would share its
// range. ShiftTimes leaves the number alone, so it keeps the date it was made with.
std::string OrderNo(int64_t created_at, int account_digit, int seq) {
  std::string day = BackendTime(created_at);  // YYYY-MM-DD ...
  char buf[64];
  std::snprintf(buf, sizeof buf, "LC%s%s%s%d%03d", day.substr(2, 2).c_str(),
                day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), account_digit, seq);
  return buf;
}

// Fills in what the route and seed decide. The caller must still set the status and created_at,
// and the stage when it is not inquiry. The same route and seed give the same order, phone number
// included.
Order FromRoute(const Route& r, uint32_t seed) {
  Order o;
  o.origin = r.origin;
  o.origin_address = r.origin_address;
  o.dest = r.dest;
  o.dest_address = r.dest_address;
  o.distance_km = r.km;
  o.cargo_name = r.cargo;
  o.weight_tons = r.tons;
  o.vehicle_type = r.vehicle_type;
  o.vehicle_length = r.vehicle_length;
  o.freight_amount = r.freight;
  o.green_channel = r.green;
  o.shipper_name = r.shipper;
  o.is_enterprise = r.enterprise;
  // Callers that swap in another shipper name must also clear this and is_enterprise, or the
  // route's company would remain beside the new name.
  o.enterprise_name = r.enterprise ? r.shipper : "";
  o.contact_name = r.contact;
  o.contact_phone = DemoPhone(seed);
  o.loading_time = kLoadingTimes[seed % kLoadingTimes.size()];
  o.deposit_text = kDeposits[seed % kDeposits.size()];
  o.remark = r.green ? "绿通车，手续齐全，优先装" : kRemarks[seed % kRemarks.size()];
  o.is_returning = seed % 4 == 1;
  o.logistics = std::string(stage::kInquiry);
  return o;
}

// Call it after FromRoute, whose freight the prices are based on. With seed 33 and a freight of
// 6500, 33 % 6 picks driver 3, 33 % 3 == 0 makes it a platform booking numbered MB20261221, and
// the driver's price is 6500 - 300 - 100 = 6100. The driver's phone uses a seed 7000 higher, so it
// is not drawn from the contact's seed.
void AssignDriver(Order& o, uint32_t seed) {
  const Driver& d = kDrivers[seed % kDrivers.size()];
  o.driver_name = d.name;
  o.driver_plate = d.plate;
  o.driver_phone = DemoPhone(seed + 7000);
  o.trade_channel = seed % 3 == 0 ? "online_third" : "offline";
  if (o.trade_channel == "online_third") {
    o.online_platform = "manbang";
    o.platform_order_no = "MB" + std::to_string(20260000 + seed * 37);
  }
  if (o.freight_amount) {
    o.shipper_price = *o.freight_amount;
    o.driver_price = *o.freight_amount - 300 - (seed % 4) * 100;
  }
}

// Follow-ups travel beside the order because their rows need the order's id, which exists only
// after InsertOrder.
struct DemoOrder {
  Order order;
  std::vector<std::pair<int64_t, std::string>> follow_ups;  // when, text
};

// About 65 orders of one account, dated from `t`.
std::vector<DemoOrder> AccountOrders(int account, int64_t employee_id, bool has_manager,
                                     int64_t t) {
  std::vector<DemoOrder> out;
  const int digit = account + 1;
  // The offsets added below run up to 88, less than the step of 131, so no two accounts share a
  // seed. The same offsets serve as the order's seq: 0 to 11 waiting, 20 to 49 followed, 60 to 62
  // under review, 70 to 88 ended. Keep new groups clear of these ranges.
  const uint32_t seed0 = static_cast<uint32_t>(account) * 131;
  // The order must have its created_at by now, since the number is built from it. A negative seq
  // leaves the number empty. The returned pointer is good only until the next add, because
  // push_back may move the vector's elements.
  auto add = [&](Order o, int seq) {
    o.employee_id = employee_id;
    if (o.order_no.empty() && seq >= 0) o.order_no = OrderNo(o.created_at, digit, seq);
    out.push_back({std::move(o), {}});
    return &out.back();
  };
  // 5 and 21 have no common factor, so 21 consecutive values of i visit 21 different routes; the
  // account shifts the start by three. Account 1 with i = 4 gives 23 % 21, route 2.
  auto route = [&](int i) -> const Route& {
    return kRoutes[static_cast<size_t>(i * 5 + account * 3) % kRoutes.size()];
  };

  // Waiting to be accepted: 3 minutes to 3 hours left, two already expired.
  constexpr std::array<int, 12> kLeftMinutes = {3,   10,  22,  38,  55,  75,
                                                100, 130, 160, 180, -12, -40};
  for (int i = 0; i < 12; ++i) {
    uint32_t seed = seed0 + static_cast<uint32_t>(i);
    Order o = FromRoute(i == 0 ? kRoutes[0] : route(i), seed);
    o.status = std::string(order_status::kPendingAccept);
    o.accept_deadline = t + kLeftMinutes[static_cast<size_t>(i)] * kMinute;
    // 190 minutes is more than the longest time left, 180, so even that row was created 10 minutes
    // before t and none lies in the future.
    o.created_at = *o.accept_deadline - 190 * kMinute;
    o.status_updated_at = o.created_at;
    if (i == 4) {
      o.shipper_name = kHtmlShipper;
      o.enterprise_name.clear();
      o.is_enterprise = false;
      o.contact_name = kHtmlContact;
      o.cargo_name = "<i>钢材</i>";
      o.remark = kHtmlRemark;
    }
    if (i == 7) o.origin_address = RepeatChars("寿光农产品物流园", 300);
    add(std::move(o), i);
  }

  // Followed: every stage, with the marks and situations the views show.
  for (int i = 0; i < 30; ++i) {
    uint32_t seed = seed0 + 20 + static_cast<uint32_t>(i);
    // Rows 1 and 12 are fixed to routes of the shipper that waiting row 0 also has, so each
    // account holds several orders of one shipper, whatever its route shift.
    const Route& r = i == 1 ? kRoutes[0] : i == 12 ? kRoutes[18] : route(i + 12);
    Order o = FromRoute(r, seed);
    o.status = std::string(order_status::kFollowing);
    int64_t started = 0;
    // Each stage takes a run of i and spaces its rows from its own first index. Row 5 has been in
    // inquiry for 20 + 5 * 13 = 85 minutes; row 29, the oldest, has been delivered for 30 + 5 *
    // 300 = 1530 minutes. Changing a boundary also changes which stage the rows singled out by
    // number below fall in.
    if (i <= 10) {
      o.logistics = std::string(stage::kInquiry);
      started = t - (20 + i * 13) * kMinute;
    } else if (i <= 15) {
      o.logistics = std::string(stage::kDriverAssigned);
      started = t - (30 + (i - 11) * 50) * kMinute;
    } else if (i <= 19) {
      o.logistics = std::string(stage::kLoading);
      started = t - (15 + (i - 16) * 45) * kMinute;
    } else if (i <= 23) {
      o.logistics = std::string(stage::kInTransit);
      started = t - (60 + (i - 20) * 120) * kMinute;
    } else {
      o.logistics = std::string(stage::kDelivered);
      started = t - (30 + (i - 24) * 300) * kMinute;
    }
    // An inquiry has no driver yet; every later stage must have one.
    if (o.logistics != stage::kInquiry) AssignDriver(o, seed);
    o.stage_started_at = started;
    // Worked back from the stage's start, so created_at, accepted_at and stage_started_at always
    // come in that order. When i is a multiple of 5 the last two are equal.
    o.accepted_at = started - (i % 5) * kHour;
    o.created_at = *o.accepted_at - 40 * kMinute;
    o.status_updated_at = started;
    if (i == 2 || i == 17) o.pinned = true;
    if (i == 3 || i == 14 || i == 21) o.locked = true;
    if (i == 5) {
      o.watched = true;
      // Due within the hour at every start: a workbench to-do with a very
      // long name.
      o.shipper_name = RepeatChars("山东省潍坊市寿光市鑫盛蔬菜专业合作社联合社", 300);
      o.enterprise_name.clear();
      o.is_enterprise = false;
    }
    if (i == 4) o.next_contact_at = t - 30 * kMinute;  // callback due
    if (i == 13) o.next_contact_at = t - 2 * kHour;    // callback due
    if (i == 6) o.next_contact_at = t + 90 * kMinute;
    if (i == 20) o.next_contact_at = t + kDay;
    if (i == 7 || i == 15 || i == 25) o.self_entered = true;
    if (i == 2) o.staff_note = "老客户，价格别压太低";
    if (i == 16) o.staff_note = "司机要求装货前结一半";
    if (i == 11) o.wechat_id = "wx_shouguang_liu";
    if (i == 8) {
      o.shipper_name = kHtmlShipper2;
      o.enterprise_name.clear();
      o.is_enterprise = false;
      o.contact_name = kHtmlContact2;
      o.remark = kHtmlRemark2;
    }
    if (i == 9) o.remark = RepeatChars("这是很长的一段备注。", 2000);
    // Dropping three digits and adding three keeps the length at 11.
    if (i == 10) o.contact_phone = "170" + DemoPhone(seed).substr(3);  // a virtual number
    // Drops four digits and adds three, so this number has 10 digits, one fewer than a mobile
    // number.
    if (i == 19) o.contact_phone = "400" + DemoPhone(seed).substr(4);  // a service line
    // Row 26 is in the delivered stage and still followed: a deal that was turned down and can be
    // reported again.
    if (i == 26) o.deal_reject_reason = "收款凭证看不清，请重新上传清楚的照片";
    DemoOrder* d = add(std::move(o), 20 + i);
    // Even rows get a first follow-up and multiples of four a second with the next text; odd rows
    // have none. Row 8 gets texts 2 and 3.
    if (i % 4 == 0 || i % 4 == 2) {
      d->follow_ups.push_back(
          {started + 5 * kMinute, kFollowUps[static_cast<size_t>(i) % kFollowUps.size()]});
    }
    if (i % 4 == 0) {
      d->follow_ups.push_back(
          {started + 25 * kMinute, kFollowUps[static_cast<size_t>(i + 1) % kFollowUps.size()]});
    }
  }

  // Under review, for the manager to decide.
  if (has_manager) {
    // Two deals and one invalid source. InsertDemoOrder writes the matching review rows from the
    // status, so nothing more is needed here.
    for (int i = 0; i < 3; ++i) {
      uint32_t seed = seed0 + 60 + static_cast<uint32_t>(i);
      Order o = FromRoute(route(i + 3), seed);
      int64_t submitted = t - (i == 0 ? 40 * kMinute : i == 1 ? 3 * kHour : 90 * kMinute);
      o.created_at = submitted - 2 * kDay;
      o.accepted_at = o.created_at + 30 * kMinute;
      o.status_updated_at = submitted;
      if (i < 2) {
        o.status = std::string(order_status::kDealPendingReview);
        o.logistics = std::string(stage::kDelivered);
        o.stage_started_at = submitted - 5 * kHour;
        AssignDriver(o, seed);
        // The account's digit keeps receipt keys apart between accounts.
        o.receipt_key = "deal_receipt/demo/receipt-" + std::to_string(digit) + "-" +
                        std::to_string(i + 1) + ".jpg";
        o.receipt_file_name = "收款凭证" + std::to_string(i + 1) + ".jpg";
      } else {
        o.status = std::string(order_status::kInvalidPendingReview);
        o.stage_started_at = o.accepted_at;
        o.invalid_reason = "phone_unreachable";
        o.invalid_remark = "打了三次都没人接";
      }
      add(std::move(o), 60 + i);
    }
  }

  // Ended.
  for (int i = 0; i < 19; ++i) {
    uint32_t seed = seed0 + 70 + static_cast<uint32_t>(i);
    Order o = FromRoute(route(i + 7), seed);
    // Steps of 31 hours rather than 24 also move the time of day: row 1 was created 55 hours
    // before t, row 2 86 hours before. Rows 16 to 18 replace these times below.
    o.created_at = t - kDay - i * 31 * kHour;
    o.accepted_at = o.created_at + 20 * kMinute;
    o.stage_started_at = o.accepted_at;
    o.status_updated_at = o.created_at + 26 * kHour;
    if (i < 10) {
      o.status = std::string(order_status::kCompleted);
      o.logistics = std::string(stage::kDelivered);
      AssignDriver(o, seed);
      if (i == 3) o.self_entered = true;
    } else if (i < 13) {
      o.status = std::string(order_status::kCancelled);
    } else if (i < 16) {
      o.status = std::string(order_status::kInvalidSource);
      o.invalid_reason = i == 13 ? "shipper_found_truck" : i == 14 ? "empty_number" : "wrong_info";
    } else {
      // Left unaccepted past the deadline: reads as reassigned.
      o.status = std::string(order_status::kPendingAccept);
      o.accept_deadline = t - (i == 16 ? 2 * kHour : i == 17 ? 9 * kHour : 30 * kHour);
      o.created_at = *o.accept_deadline - 3 * kHour;
      // The lines shared by this loop filled both in, but an order nobody accepted has neither.
      o.accepted_at.reset();
      o.stage_started_at.reset();
      o.status_updated_at = o.created_at;
    }
    add(std::move(o), 70 + i);
  }
  // An order missing nearly everything: no places, number, status or contact.
  Order bare;
  bare.status = "";
  bare.logistics = "";
  bare.cargo_name = "货物待补充";
  bare.created_at = t - 5 * kDay;
  bare.status_updated_at = bare.created_at;
  add(std::move(bare), -1);
  return out;
}

// Depends only on seq and base, so a claimed load can be made again later. It leaves employee_id
// unset, which marks an order as the pool's for ShiftTimes. Loads are 9 minutes apart: seq 0 is 3
// minutes old and seq 59 is 534.
Order PoolLoad(int seq, int64_t base) {
  const Route& r = kRoutes[static_cast<size_t>(seq * 7 + 2) % kRoutes.size()];
  Order o = FromRoute(r, 5000 + static_cast<uint32_t>(seq));
  o.status = std::string(order_status::kPool);
  o.created_at = base - (seq * 9 + 3) * kMinute;
  o.status_updated_at = o.created_at;
  o.order_no = OrderNo(o.created_at, 9, seq);
  o.pool_seq = seq;
  return o;
}

// The order goes in first because follow-ups and the review refer to its id. A review is written
// only for the two pending statuses, with status_updated_at as its submission time and no
// decision. Such an order must have an employee_id, which is dereferenced here.
void InsertDemoOrder(Connection& conn, const DemoOrder& d) {
  int64_t id = InsertOrder(conn, d.order);
  for (const auto& [when, text] : d.follow_ups) {
    conn.Prepare(
            "INSERT INTO order_follow_ups (order_id, employee_id, content, follow_type, "
            "created_at) VALUES (?, ?, ?, 'note', ?)")
        .With(id, d.order.employee_id, text, when)
        .Run();
  }
  const Order& o = d.order;
  if (o.status == order_status::kDealPendingReview ||
      o.status == order_status::kInvalidPendingReview) {
    bool deal = o.status == order_status::kDealPendingReview;
    conn.Prepare(
            "INSERT INTO order_reviews (order_id, review_type, submitter_id, receipt_key, "
            "receipt_file_name, invalid_reason, invalid_remark, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .With(id, deal ? "deal" : "invalid_source", *o.employee_id, o.receipt_key,
              o.receipt_file_name, o.invalid_reason, o.invalid_remark, o.status_updated_at)
        .Run();
  }
}

// Answers the time the rows were last dated from. No row means the set was never seeded, which is
// what makes SeedOrRedate seed it.
std::optional<int64_t> DatedAt(Connection& conn, int64_t who) {
  auto q = conn.Prepare("SELECT dated_at FROM demo_dating WHERE employee_id = ?");
  q.With(who);
  if (!q.Next()) return std::nullopt;
  return q.Int(0);
}

// The conflict clause needs employee_id to be unique in demo_dating; then a first dating inserts
// and later ones overwrite.
void SetDatedAt(Connection& conn, int64_t who, int64_t at) {
  conn.Prepare(
          "INSERT INTO demo_dating (employee_id, dated_at) VALUES (?, ?) "
          "ON CONFLICT(employee_id) DO UPDATE SET dated_at = excluded.dated_at")
      .With(who, at)
      .Run();
}

// Moves every time of the account's orders (or of the pool, for
// kPoolDating) forward by `by` seconds.
void ShiftTimes(Connection& conn, int64_t who, int64_t by) {
  // The pool needs IS NULL, as no comparison with = matches a null in SQL. Only an integer is ever
  // joined into the text.
  const std::string owner =
      who == kPoolDating ? "employee_id IS NULL" : "employee_id = " + std::to_string(who);
  // Times that are null stay null, since null plus a number is null. The condition looks only at
  // the owner, so the account's rows from demo_deals.cpp and demo_pricing.cpp move here too;
  // shifting them again elsewhere would count the time twice.
  conn.Prepare(
          "UPDATE orders SET created_at = created_at + ?1, accept_deadline = accept_deadline + ?1, "
          "accepted_at = accepted_at + ?1, stage_started_at = stage_started_at + ?1, "
          "status_updated_at = status_updated_at + ?1, next_contact_at = next_contact_at + ?1 "
          "WHERE " +
          owner)
      .With(by)
      .Run();
  // Follow-ups are found through their order, not their author, so they keep their distance from
  // the order's own times. The reviews below work the same way.
  conn.Prepare(
          "UPDATE order_follow_ups SET created_at = created_at + ?1 WHERE order_id IN "
          "(SELECT id FROM orders WHERE " +
          owner + ")")
      .With(by)
      .Run();
  conn.Prepare(
          "UPDATE order_reviews SET created_at = created_at + ?1, decided_at = decided_at + ?1 "
          "WHERE order_id IN (SELECT id FROM orders WHERE " +
          owner + ")")
      .With(by)
      .Run();
}

void SeedAccount(Connection& conn, size_t account, const Employee& e, int64_t now) {
  for (const auto& d :
       AccountOrders(static_cast<int>(account), e.id, e.manager_id.has_value(), now)) {
    InsertDemoOrder(conn, d);
  }
  // SeedOrRedate records this again, but ResetDemoOrders calls SeedAccount directly and depends on
  // this line.
  SetDatedAt(conn, e.id, now);
}

// Seeds or re-dates one set of demo rows; answers whether it seeded.
template <typename Seed>
bool SeedOrRedate(Connection& conn, int64_t who, int64_t now, Seed seed) {
  auto dated = DatedAt(conn, who);
  if (!dated) {
    seed();
    SetDatedAt(conn, who, now);
    return true;
  }
  // Rows dated at 1000 and opened at 4600 move by 3600, so a callback 30 minutes overdue is still
  // 30 minutes overdue. A clock set back gives a negative shift. The shift and the new date belong
  // in one transaction: saving only the shift would repeat it next time.
  if (now != *dated) {
    ShiftTimes(conn, who, now - *dated);
    SetDatedAt(conn, who, now);
  }
  return false;
}

}  // namespace

bool SeedDemoOrders(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  bool seeded = false;
  const auto& accounts = DemoAccounts();
  for (size_t a = 0; a < accounts.size(); ++a) {
    auto e = FindEmployee(*conn, accounts[a].username);
    // The index still advances past a missing employee, so the other accounts keep their digits,
    // seeds and routes.
    if (!e) continue;
    // Must come before the pricing rows. ShiftTimes moves every order the account owns, so pricing
    // rows just seeded at now would be pushed into the future if the two were swapped. The |= also
    // matters: unlike ||, it runs the call even when seeded is already true.
    seeded |= SeedOrRedate(*conn, e->id, now, [&] { SeedAccount(*conn, a, *e, now); });
    // Dated on their own: databases seeded before these rows existed get them.
    seeded |= SeedOrRedateDemo(
        *conn, kPricingDemoArea, e->id, now, [&] { SeedPricingOrders(*conn, a, *e, now); },
        [&](int64_t by) { ShiftPricingOthers(*conn, e->id, by); });
  }
  seeded |= SeedOrRedate(*conn, kPoolDating, now, [&] {
    for (int seq = 0; seq < kPoolLoads; ++seq) InsertOrder(*conn, PoolLoad(seq, now));
  });
  tx.Commit();
  return seeded;
}

bool ResetDemoOrders(Database& db, std::string_view username, int64_t now) {
  const auto& accounts = DemoAccounts();
  // One past the end stands for "not a demo account", so any other username is refused before the
  // database is touched. The index itself is needed to rebuild the same digits and seeds.
  size_t account = accounts.size();
  for (size_t a = 0; a < accounts.size(); ++a) {
    if (accounts[a].username == username) account = a;
  }
  if (account == accounts.size()) return false;
  auto conn = db.Acquire();
  Transaction tx(*conn);
  auto e = FindEmployee(*conn, username);
  if (!e) return false;
  std::vector<int> returned;
  {
    // Read before the deletes, which remove these rows and with them the record of which pool
    // loads the account had taken. The block ends the query before they run.
    auto q =
        conn->Prepare("SELECT pool_seq FROM orders WHERE employee_id = ? AND pool_seq IS NOT NULL");
    q.With(e->id);
    while (q.Next()) returned.push_back(static_cast<int>(q.Int(0)));
  }
  // Follow-ups and reviews go with their orders, and the past deals its
  // seed wrote for others with them.
  conn->Prepare("DELETE FROM orders WHERE employee_id = ?1 OR seeded_for = ?1").With(e->id).Run();
  // Goes by the person rather than the order, so it also covers reviews submitted on orders the
  // account does not own. Claims are removed the same way.
  conn->Prepare("DELETE FROM order_reviews WHERE submitter_id = ?").With(e->id).Run();
  conn->Prepare("DELETE FROM order_claims WHERE employee_id = ?").With(e->id).Run();
  // Claimed loads go back to the pool as they were, dated like the rest of it.
  int64_t pool_dated = DatedAt(*conn, kPoolDating).value_or(now);
  for (int seq : returned) InsertOrder(*conn, PoolLoad(seq, pool_dated));
  // The delete above took the account's rows from all three seeds, while their dating records
  // remain. Each must therefore be written again here, because a later start would find the
  // record, only shift, and never bring the missing rows back.
  SeedAccount(*conn, account, *e, now);
  SeedPricingOrders(*conn, account, *e, now);
  SeedDemoDealsOf(*conn, account, e->id, e->manager_id, now);
  tx.Commit();
  return true;
}

}  // namespace backend
