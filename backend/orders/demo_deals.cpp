// Demo deals: per demo account, orders completed over this month and the
// last (some today) with their deals approved, one approved manual deal,
// and hostile rows among them (no order number, markup or 120 characters
// as the shipper's name, no name at all). Pending and rejected deals are
// the orders seed's. The rows are the account's orders, so the orders'
// dating moves them and --reset-orders puts them back.
#include <algorithm>
#include <array>
#include <cstdio>

#include "backend/auth/accounts.h"
#include "backend/core/demo.h"
#include "backend/orders/orders.h"
#include "backend/workbench/workbench.h"

namespace backend {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr std::string_view kArea = "deals";

struct DealLoad {
  const char* shipper;
  const char* contact;
  const char* origin;
  const char* dest;
  const char* cargo;
  const char* truck;
  const char* length;
  double freight;
  double earned;  // shipper price - driver price
};

constexpr std::array<DealLoad, 8> kLoads = {{
    {"昆山鑫隆包装材料有限公司", "沈建明", "昆山", "成都", "纸箱", "高栏", "13米", 11500, 900},
    {"临沂顺达物流有限公司", "孙立国", "临沂", "上海", "日用百货", "厢式", "9.6米", 6300, 500},
    {"义乌恒丰小商品有限公司", "楼晓燕", "义乌", "广州", "小商品", "厢式", "4.2米", 2600, 300},
    {"寿光裕丰蔬菜合作社", "马建军", "寿光", "北京", "黄瓜", "冷藏", "9.6米", 5200, 450},
    {"佛山宏宇陶瓷有限公司", "梁志华", "佛山", "长沙", "瓷砖", "高栏", "17.5米", 7800, 650},
    {"唐山恒达钢铁有限公司", "刘永刚", "唐山", "郑州", "钢卷", "平板", "13米", 6900, 400},
    {"昆山鑫隆包装材料有限公司", "沈建明", "昆山", "临沂", "包装膜", "高栏", "9.6米", 4800, 350},
    {"信丰橙乡果业有限公司", "钟春生", "赣州", "深圳", "脐橙", "厢式", "6.8米", 3900, 300},
}};

// When each deal was approved: three today, the rest back through last
// month. `back` before now, never before the period's start.
std::array<int64_t, kDemoDealOrders> ApprovalTimes(int64_t now) {
  const auto periods = WorkPeriods(now);
  const int64_t today = periods[0].from;
  const int64_t month = periods[2].from;
  auto within = [](int64_t at, int64_t from) { return std::max(at, from); };
  return {
      within(now - 35 * kMinute, today),
      within(now - 2 * kHour, today),
      within(now - 5 * kHour, today),
      within(today - 3 * kHour, month),
      within(today - 2 * kDay, month),
      within(today - 4 * kDay - 6 * kHour, month),
      within(today - 7 * kDay, month),
      within(today - 11 * kDay - 2 * kHour, month),
      // Last month, whatever day of this one it is.
      month - 2 * kDay,
      month - 5 * kDay - 4 * kHour,
      month - 9 * kDay,
      month - 12 * kDay - 3 * kHour,
      month - 16 * kDay,
      month - 20 * kDay - 5 * kHour,
      month - 24 * kDay,
      month - 27 * kDay - 2 * kHour,
  };
}

Order DealOrder(size_t account, int64_t employee_id, size_t i, int64_t decided_at) {
  const DealLoad& l = kLoads[(i + account * 3) % kLoads.size()];
  Order o;
  o.employee_id = employee_id;
  o.status = order_status::kCompleted;
  o.logistics = stage::kDelivered;
  o.shipper_name = l.shipper;
  o.contact_name = l.contact;
  char buf[32];
  std::snprintf(buf, sizeof buf, "139%08zu", 12345000 + account * 100 + i);
  o.contact_phone = buf;
  o.origin = l.origin;
  o.dest = l.dest;
  o.cargo_name = l.cargo;
  o.vehicle_type = l.truck;
  o.vehicle_length = l.length;
  o.freight_amount = l.freight;
  o.shipper_price = l.freight;
  o.driver_price = l.freight - l.earned - static_cast<double>(i % 3) * 50;
  o.driver_name = "周大鹏";
  o.driver_plate = "苏E·3K7" + std::to_string(10 + i);
  std::snprintf(buf, sizeof buf, "136%08zu", 52017000 + account * 100 + i);
  o.driver_phone = buf;
  o.trade_channel = "offline";
  o.created_at = decided_at - 2 * kDay;
  o.accepted_at = o.created_at + 20 * kMinute;
  o.stage_started_at = decided_at - 6 * kHour;
  o.status_updated_at = decided_at;
  o.receipt_key = "deal_receipt/demo/deal-" + std::to_string(account) + "-" + std::to_string(i);
  o.receipt_file_name = "收款凭证.jpg";
  const std::string day = BackendTime(decided_at);
  std::snprintf(buf, sizeof buf, "%zu%03zu", account + 1, 600 + i);
  o.order_no = "LC" + day.substr(2, 2) + day.substr(5, 2) + day.substr(8, 2) + buf;
  // Hostile rows.
  if (i == 1) o.order_no.clear();
  if (i == 4) o.shipper_name = "<img src=x onerror=alert('成交')><b>昆山鑫隆</b>";
  if (i == 6) o.shipper_name = RepeatChars("临沂市兰山区顺达物流信息服务部", 120);
  if (i == 9) o.shipper_name.clear();
  return o;
}

void Approve(Connection& conn, int64_t order_id, const Order& o, std::optional<int64_t> manager,
             int64_t decided_at) {
  const double spread = *o.shipper_price - *o.driver_price;
  conn.Prepare(
          "INSERT INTO order_reviews (order_id, review_type, submitter_id, state, receipt_key, "
          "receipt_file_name, decided_by, created_at, decided_at, spread, service_fee) "
          "VALUES (?, 'deal', ?, 'approved', ?, ?, ?, ?, ?, ?, ?)")
      .With(order_id, *o.employee_id, o.receipt_key, o.receipt_file_name, manager,
            decided_at - 3 * kHour, decided_at, spread, spread)
      .Run();
}

}  // namespace

void SeedDemoDealsOf(Connection& conn, size_t account, int64_t employee_id,
                     std::optional<int64_t> manager_id, int64_t now) {
  const auto times = ApprovalTimes(now);
  for (size_t i = 0; i < times.size(); ++i) {
    const Order o = DealOrder(account, employee_id, i, times[i]);
    Approve(conn, InsertOrder(conn, o), o, manager_id, times[i]);
  }
  // A deal reported by hand: it counts, but there is no order to open.
  Order manual = DealOrder(account, employee_id, 2, times[3]);
  manual.order_no = "YJ" + manual.order_no.substr(2);
  const int64_t id = InsertOrder(conn, manual);
  conn.Prepare("UPDATE orders SET manual_deal = 1, deal_source = 'private' WHERE id = ?")
      .With(id)
      .Run();
  Approve(conn, id, manual, manager_id, times[3]);
  SetDemoDatedAt(conn, kArea, employee_id, now);
}

bool SeedDemoDeals(Database& db, int64_t now) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  bool seeded = false;
  const auto& accounts = DemoAccounts();
  for (size_t a = 0; a < accounts.size(); ++a) {
    auto e = FindEmployee(*conn, accounts[a].username);
    if (!e) continue;
    // The orders' own dating moves these rows.
    seeded |= SeedOrRedateDemo(
        *conn, kArea, e->id, now, [&] { SeedDemoDealsOf(*conn, a, e->id, e->manager_id, now); },
        [](int64_t) {});
  }
  tx.Commit();
  return seeded;
}

}  // namespace backend
