#include "backend/orders/demo_pricing.h"

#include <array>
#include <cstdio>
#include <vector>

#include "backend/core/demo.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int kFirstSeq = 100;  // after the numbers of the other demo orders

struct CardCase {
  const char* origin;
  const char* origin_address;
  const char* dest;
  const char* dest_address;
  double km;  // 0: no distance
  const char* cargo;
  double tons;  // 0: no weight
  const char* vehicle_type;
  const char* vehicle_length;
  double freight;  // 0: no freight
  const char* shipper;
  const char* contact;
};

// In the order of their numbers (…100, …101, ...); what each shows is noted
// beside it. The rows after the table's are the special ones below.
// clang-format off
constexpr std::array<CardCase, kPricingDemoFollowed> kCases = {{
    // 9.6 m x 300 km: reference ¥1500–¥1650, floor ¥1140.
    {"济南", "山东省济南市历城区王舍人物流园", "徐州", "江苏省徐州市铜山区物流园", 300, "机械配件", 10, "高栏", "9.6米", 1500, "济南重汽配件销售中心", "孙立军"},  // not below the reference
    {"济南", "山东省济南市槐荫区五金城", "徐州", "江苏省徐州市鼓楼区五金市场", 300, "五金", 11, "高栏", "9.6米", 1200, "济南鲁鑫五金批发部", "韩志刚"},  // between floor and reference
    {"济南", "山东省济南市天桥区建材市场", "徐州", "江苏省徐州市泉山区建材城", 300, "建材", 9, "高栏", "9.6米", 1100, "济南泉城建材商行", "李冬梅"},  // below the floor
    {"济南", "山东省济南市章丘区钢管产业园", "徐州", "江苏省徐州市贾汪区工业园", 300, "钢管", 18, "高栏", "9.6米", 1500, "济南华兴钢管厂", "张海峰"},  // heavy load
    {"上海", "上海市浦东新区外高桥冷链物流园", "昆山", "昆山市玉山镇冷链仓", 0, "冻品", 3, "冷藏", "4.2米", 900, "上海鲜达冷链食品有限公司", "陆佳"},  // cold 4.2, no distance
    {"寿光", "山东省潍坊市寿光市农产品物流园", "潍坊", "山东省潍坊市奎文区农贸市场", 90, "蔬菜", 6, "冷藏厢", "6.8米", 400, "寿光绿丰蔬菜合作社", "王守田"},  // cold 6.8, up to 120 km
    {"青岛", "青岛市城阳区冷链物流园", "北京", "北京市大兴区冷链基地", 0, "冻品", 15, "冷藏", "9.6米", 0, "青岛鲜港冷冻食品", "崔明"},  // cold 9.6, no distance
    {"成都", "四川省成都市新都区日化城", "重庆", "重庆市沙坪坝区物流园", 0, "日用品", 4, "厢式", "5.2米", 1800, "成都蓉城日化批发", "廖红"},  // 5.2, no floor
    {"太原", "山西省太原市小店区物流园", "西安", "陕西省西安市未央区物流港", 450, "粮食", 10, "仓栅车", "7.7米", 2000, "太原晋丰粮油", "郭建平"},  // 7.7, no comparison, no hint
    {"天津", "天津市滨海新区港口物流园", "沈阳", "辽宁省沈阳市铁西区装备园", 600, "设备", 12, "平板", "8.7米", 3000, "天津港通设备租赁", "赵鹏"},  // 8.7
    {"临沂", "山东省临沂市罗庄区工程机械市场", "东莞", "广东省东莞市塘厦镇工业园", 1500, "设备", 25, "高低板", "13米", 9000, "临沂鲁工机械", "刘德胜"},  // 13 to 广东: the general route hint; a type without a note
    {"成都", "四川省成都市青白江区物流园", "昆明", "云南省昆明市官渡区物流中心", 1000, "家具", 20, "飞翼", "17.5米", 9000, "成都林森家具厂", "何静"},  // 17.5
    {"长沙", "湖南省长沙市雨花区工程机械城", "株洲", "湖南省株洲市天元区工地", 60, "挖掘机", 22, "爬梯车", "11米", 1500, "长沙三湘工程机械租赁", "彭军"},  // 11 m: no class
    {"宁波", "宁波市北仑区港口物流园", "杭州", "杭州市萧山区临江工业园", 160, "纸箱", 8, "集装箱", "9米6", 1500, "宁波甬港包装", "叶晓东"},  // written 9米6
    {"北京", "北京市丰台区大红门服装城", "保定", "保定市白沟新城", 0, "服装", 2, "", "", 0, "北京大红门服装批发", "马丽"},  // no length, no type
    {"沧州", "河北省沧州市渤海新区化工园", "天津", "天津市南港工业区", 100, "化工", 8, "高栏", "6.8米", 700, "沧州渤海化工", "高永强"},  // 6.8 up to 120 km
    {"合肥", "安徽省合肥市经开区家电产业园", "南京", "江苏省南京市江宁区物流园", 180, "家电", 7, "高栏", "6.8米", 1500, "合肥金源电器", "黄晓燕"},  // 6.8 up to 320 km
    {"淄博", "山东省淄博市张店区建材市场", "潍坊", "山东省潍坊市坊子区工地", 100, "沙子", 15, "自卸车", "9.6米", 1000, "淄博鲁中建材", "宋涛"},  // 9.6 up to 120 km
    {"长沙", "湖南省长沙市望城区食品产业园", "贵阳", "贵州省贵阳市白云区物流园", 800, "食品", 12, "厢式", "9.6米", 5000, "长沙湘江食品", "周丽"},  // unloading in 贵州
    {"苏州", "江苏省苏州市相城区物流园", "广州", "广东省广州市白云区物流园", 1400, "布匹", 12, "高栏", "9.6米", 7000, "苏州吴江丝绸", "陈晓峰"},  // 江苏 to 广东, 9.6
    {"义乌", "浙江省金华市义乌市国际物流园", "深圳", "广东省深圳市宝安区物流园", 1200, "小商品", 5, "厢式", "6.8米", 5200, "义乌鑫达商行", "楼建华"},  // 浙江 to 广东, 6.8
    {"郑州", "河南省郑州市管城区物流园", "武汉", "湖北省武汉市江岸区物流园", 520, "电子", 1.5, "依维柯", "4.2米", 2000, "郑州中原电子", "牛红伟"},  // loading in the six provinces
    {"广州", "广州市白云区快递分拨中心", "佛山", "佛山市南海区快递网点", 0, "快递", 1, "小厢货", "4.2米", 350, "广州白云快递分拨", "梁志明"},  // 小厢货
    {"上海", "上海市闵行区家电配送中心", "昆山", "昆山市花桥镇小区", 0, "家电", 2, "厢式尾板", "4.2米", 600, "上海家电配送站", "施勇"},  // 尾板车
    {"淄博", "山东省淄博市临淄区化工园", "东营", "山东省东营市东营港化工区", 0, "液碱", 30, "罐车", "13米", 2500, "淄博齐鲁化工", "孔令军"},  // 罐车
    {"廊坊", "河北省廊坊市香河县家具城", "北京", "北京市朝阳区十八里店", 80, "家具", 8, "高栏", "9.6米", 1200, "廊坊香河家具城", "李卫东"},  // driver booked on a platform: masked
    {"潍坊", "山东省潍坊市昌乐县化肥厂", "济南", "山东省济南市长清区农资站", 200, "化肥", 14, "高栏", "9.6米", 1800, "潍坊渤海化肥", "张国庆"},  // one past deal
    {"临沂", "山东省临沂市兰山区金锣食品园", "上海", "上海市嘉定区江桥镇华江路", 720, "食品", 14, "高栏", "13米", 6500, "临沂金锣食品物流部", "王红霞"},  // many past deals
    {"徐州", "江苏省徐州市铜山区工程机械产业园", "杭州", "浙江省杭州市萧山区物流园", 560, "机械配件", 20, "平板", "13米", 5200, "徐州徐工配件经销部", "朱建军"},  // equal past deals
    {"赣州", "江西省赣州市南康区家具城", "深圳", "广东省深圳市龙岗区家具市场", 420, "家具", 16, "高栏", "13米", 5200, "赣州南康家具", "钟晓"},  // returning, no history yet
    {"济南", "<script>alert('装货')</script>山东省济南市", "广州", "<a href=\"javascript:alert(1)\">广东省广州市</a>", 1300, "钢材", 20, "<b>高栏</b><script>alert('车型')</script>", "9.6米", 6000, "济南通达物流", "吴刚"},  // markup
    {"青岛", "山东省青岛市黄岛区前湾港", "广州", "", 1800, "海产", 18, "冷藏", "13米", 9800, "青岛海之鲜水产", "林涛"},  // 2,000-character address
    {"济宁", "山东省济宁市任城区煤炭市场", "徐州", "江苏省徐州市贾汪区电厂", 0, "煤炭", 20, "高栏", "9.6米", 1500, "济宁运河煤炭", "田野"},  // imported, non-numeric
}};
// clang-format on

enum Row : size_t {
  kMasked = 25,
  kOneDeal = 26,
  kManyDeals = 27,
  kEqualDeals = 28,
  kReturning = 29,
  kMarkup = 30,
  kLongAddress = 31,
  kImported = 32,
};

// Earned on the shippers' past deals; `own` marks the account's own.
struct PastDeal {
  Row row;
  double earned;
  bool own;
};
constexpr std::array<PastDeal, 12> kPastDeals = {{
    {kOneDeal, 400, true},
    {kManyDeals, 300, false},
    {kManyDeals, 350, true},
    {kManyDeals, 420, false},
    {kManyDeals, 500, false},
    {kManyDeals, 560, true},
    {kManyDeals, 640, false},
    {kManyDeals, 700, true},
    {kManyDeals, 820, false},
    {kEqualDeals, 500, true},
    {kEqualDeals, 500, false},
    {kEqualDeals, 500, false},
}};

constexpr size_t OwnDeals() {
  size_t n = 0;
  for (const PastDeal& d : kPastDeals) n += d.own ? 1 : 0;
  return n;
}
static_assert(OwnDeals() == kPricingDemoOwnDeals);

// As the previous system sent such an order: numbers as texts, an empty
// minimum, own deals without number or time.
constexpr const char* kImportedFields =
    R"({"distanceKm":"约300公里","shipperHistory":{)"
    R"("samples":["abc",300,"¥500",null,"450",true],)"
    R"("dealCount":"3","earnedMin":"","earnedMax":null,)"
    R"("earnedAvg":"四百","ownDeals":[{"earned":200},)"
    R"({"orderNo":"","at":"","earned":"300"},)"
    R"({"orderNo":"<b>LC旧单</b>","at":"<script>alert(1)</script>",)"
    R"("earned":null}]}})";

constexpr std::array<const char*, 15> kPrefixes = {"135", "136", "137", "138", "139",
                                                   "150", "151", "152", "158", "159",
                                                   "182", "186", "187", "188", "189"};

// A number that looks real, fixed per account and row.
std::string CasePhone(size_t account, size_t row) {
  uint32_t x = static_cast<uint32_t>(account * 977 + row * 131 + 40503) * 2246822519u;
  std::string out = kPrefixes[(x >> 7) % kPrefixes.size()];
  for (int i = 0; i < 8; ++i) {
    x = x * 1664525u + 1013904223u;
    out.push_back(static_cast<char>('0' + (x >> 20) % 10));
  }
  return out;
}

std::string CaseOrderNo(int64_t created_at, int digit, int seq) {
  const std::string day = BackendTime(created_at);
  char buf[64];
  std::snprintf(buf, sizeof buf, "LC%s%s%s%d%03d", day.substr(2, 2).c_str(),
                day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), digit, seq);
  return buf;
}

Order FromCase(const CardCase& c) {
  Order o;
  o.origin = c.origin;
  o.origin_address = c.origin_address;
  o.dest = c.dest;
  o.dest_address = c.dest_address;
  if (c.km > 0) o.distance_km = c.km;
  o.cargo_name = c.cargo;
  if (c.tons > 0) o.weight_tons = c.tons;
  o.vehicle_type = c.vehicle_type;
  o.vehicle_length = c.vehicle_length;
  if (c.freight > 0) o.freight_amount = c.freight;
  o.shipper_name = c.shipper;
  o.contact_name = c.contact;
  o.loading_time = "明天上午 8 点";
  return o;
}

}  // namespace

void SeedPricingOrders(Connection& conn, size_t account, const Employee& e, int64_t now) {
  const int digit = static_cast<int>(account) + 1;
  const auto leaver = FindEmployee(conn, DemoLeaver().username);
  for (size_t i = 0; i < kCases.size(); ++i) {
    Order o = FromCase(kCases[i]);
    o.employee_id = e.id;
    o.seeded_for = e.id;
    o.contact_phone = CasePhone(account, i);
    o.status = order_status::kFollowing;
    o.logistics = stage::kInquiry;
    o.stage_started_at = now - static_cast<int64_t>(2 + i % 5) * kMinute;
    o.accepted_at = o.stage_started_at;
    o.created_at = *o.accepted_at - 30 * kMinute;
    o.status_updated_at = *o.stage_started_at;
    o.order_no = CaseOrderNo(o.created_at, digit, kFirstSeq + static_cast<int>(i));
    if (i == kMasked) {
      // Booked on a platform that hands over the driver masked.
      o.logistics = stage::kDriverAssigned;
      o.driver_name = "刘师傅";
      o.driver_phone = "139****0021";
      o.driver_plate = "冀R***67";
      o.trade_channel = "online_third";
      o.online_platform = "huolala";
      o.platform_order_no = "HLL20260501337";
      o.shipper_price = 1200;
      o.driver_price = 950;
    }
    if (i == kReturning || i == kOneDeal || i == kManyDeals || i == kEqualDeals) {
      o.is_returning = true;
    }
    if (i == kMarkup) o.remark = "<img src=x onerror=alert('备注')>要雨布";
    if (i == kLongAddress) {
      o.dest_address = RepeatChars("广东省广州市白云区太和镇永兴村物流园", 2000);
    }
    if (i == kImported) o.imported_fields = kImportedFields;
    InsertOrder(conn, o);
  }

  // The past deals of those shippers, a day or more apart; the colleague who
  // has left made the others (the account itself when he is missing).
  int seq = 0;
  for (const PastDeal& d : kPastDeals) {
    Order o = FromCase(kCases[d.row]);
    o.employee_id = d.own || !leaver ? e.id : leaver->id;
    o.seeded_for = e.id;
    o.contact_phone = CasePhone(account, d.row);
    o.status = order_status::kCompleted;
    o.logistics = stage::kDelivered;
    o.created_at = now - (3 + seq * 4) * kDay - 5 * kHour;
    o.accepted_at = o.created_at + 20 * kMinute;
    o.stage_started_at = o.created_at + 20 * kHour;
    o.status_updated_at = o.created_at + 26 * kHour;
    o.order_no = CaseOrderNo(o.created_at, d.own ? digit : 8,
                             kFirstSeq + 50 + static_cast<int>(account) * 20 + seq);
    o.driver_name = "车队调度";
    o.driver_phone = CasePhone(account, 60 + static_cast<size_t>(seq));
    o.driver_plate = "鲁Q6K3" + std::to_string(10 + seq);
    o.trade_channel = "offline";
    o.shipper_price = kCases[d.row].freight;
    o.driver_price = kCases[d.row].freight - d.earned;
    InsertOrder(conn, o);
    ++seq;
  }
  SetDemoDatedAt(conn, kPricingDemoArea, e.id, now);
}

void ShiftPricingOthers(Connection& conn, int64_t account_id, int64_t by) {
  conn.Prepare(
          "UPDATE orders SET created_at = created_at + ?1, accepted_at = accepted_at + ?1, "
          "stage_started_at = stage_started_at + ?1, status_updated_at = status_updated_at + ?1 "
          "WHERE seeded_for = ?2 AND employee_id <> ?2")
      .With(by, account_id)
      .Run();
}

}  // namespace backend
