/*
 * Decides what state an order is in at a given moment, which actions that allows, and how the
 * order is searched, sorted, stored and sent to the client. The rules take the clock as an
 * argument and rest on EffectiveStatus, which derives a timeout from the stored row without
 * writing it; deadlines, permissions, tabs and JSON follow from its answer. Decide only computes
 * the next status and stage or throws a 409, so saving the result is up to the caller. The storage
 * half reads and writes rows through a single column list, whose order ReadOrder and InsertOrder
 * must both follow. Times are Unix seconds, shown and parsed as China time.
 */
#include "backend/orders/orders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"

namespace backend {

namespace {

constexpr int64_t kHour = 3600;
// China keeps UTC+8 all year, so a fixed offset is enough and no time zone data is needed.
constexpr int64_t kChinaOffset = 8 * kHour;

// One step of a followed order: the key as stored in logistics, its label, the name of the
// deadline that runs during it, and the action that leaves it.
struct StageInfo {
  std::string_view key;
  std::string_view label;
  std::string_view deadline_label;
  std::string_view next_action;
};
// In order; the advance action walks this list from lp_driver_assigned.
constexpr std::array<StageInfo, 5> kStages = {{
    {stage::kInquiry, "找车", "配车时限", "assign_driver"},
    {stage::kDriverAssigned, "已配车", "装货时限", "mark_loading"},
    {stage::kLoading, "装货", "发车时限", "mark_in_transit"},
    {stage::kInTransit, "运输", "运输时限", "mark_delivered"},
    {stage::kDelivered, "送达", "成交时限", "submit_deal"},
}};

// Folds the key first, so an empty stage or the matching stage finds the inquiry entry. An unknown
// key gives nullptr, which callers must check.
const StageInfo* FindStage(std::string_view key) {
  key = FoldStage(key);
  for (const auto& s : kStages) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

// How long each followed stage may take before its deadline.
int64_t StageAllowance(const Order& order, std::string_view stage_key) {
  // Expects a key that is already folded: an empty one would fall through to the 48 hours at the
  // end. CurrentDeadline passes the key out of kStages for this reason.
  if (stage_key == stage::kInquiry) return 2 * kHour;
  if (stage_key == stage::kDriverAssigned) return 4 * kHour;
  if (stage_key == stage::kLoading) return 3 * kHour;
  if (stage_key == stage::kInTransit) {
    // About 60 km an hour on the road plus time for rests and unloading.
    if (order.distance_km && *order.distance_km > 0) {
      // Driving time is rounded up to whole hours: 300 km gives 5 + 6 = 11 hours, 301 km gives 6 +
      // 6 = 12.
      return static_cast<int64_t>(std::ceil(*order.distance_km / 60.0)) * kHour + 6 * kHour;
    }
    return 24 * kHour;
  }
  return 48 * kHour;  // delivered: time to collect the money and report the deal
}

// Keeps an unset number apart from a real zero by sending null.
Json OptionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// Caps for ShipperHistoryJson: how many profits go out for the chart, and how many of the viewer's
// own deals are listed.
constexpr size_t kHistorySamples = 200;
constexpr size_t kHistoryOwnDeals = 20;

// The members of an imported order the answer takes as stored; anything
// else in the stored object, or a stored text that is no object, is ignored.
Json ImportedFields(const Order& o) {
  Json out = Json::object();
  if (o.imported_fields.empty()) return out;
  // With exceptions switched off, malformed text gives a discarded value, which is not an object
  // and so ends at the check below.
  Json stored = Json::parse(o.imported_fields, nullptr, false);
  if (!stored.is_object()) return out;
  for (const char* name : {"distanceKm", "shipperHistory"}) {
    if (stored.contains(name)) out[name] = stored[name];
  }
  return out;
}

Json AssignedDriverJson(const Order& o) {
  // The driver's phone alone decides whether a driver counts as assigned; a name or plate without
  // it still gives null. Channel or platform keys not listed below get an empty label.
  if (o.driver_phone.empty()) return nullptr;
  std::string_view channel;
  if (o.trade_channel == "offline") channel = "线下交易";
  if (o.trade_channel == "online_third") channel = "第三方线上";
  std::string_view platform;
  if (o.online_platform == "manbang") platform = "运满满";
  if (o.online_platform == "huolala") platform = "货拉拉";
  if (o.online_platform == "yidabao") platform = "易达宝";
  if (o.online_platform == "other") platform = "其他";
  return Json{{"phone", o.driver_phone},
              {"name", o.driver_name},
              {"plate", o.driver_plate},
              {"tradeChannelLabel", channel},
              {"onlinePlatformLabel", platform},
              {"platformOrderNo", o.platform_order_no},
              {"shipperPrice", OptionalNumber(o.shipper_price)},
              {"driverPrice", OptionalNumber(o.driver_price)}};
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, so that a leap day falls at its end and month lengths follow
  // one formula. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t DaysInMonth(int64_t y, int64_t m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table unchecked, so it must be 1 to 12; ParseDay tests that before it
  // calls here.
  return m == 2 && IsLeap(y) ? 29 : kDays[static_cast<size_t>(m - 1)];
}

// Reads exactly `width` decimal digits at `pos`.
std::optional<int64_t> Digits(std::string_view text, size_t pos, size_t width) {
  // Signs, spaces and short text give nullopt, never a partial number. Callers ask for 2 or 4
  // digits, far from overflowing.
  if (pos + width > text.size()) return std::nullopt;
  int64_t v = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// Case-insensitive (ASCII) containment; Chinese text compares as is.
bool Contains(std::string_view haystack, std::string_view needle) {
  // An empty needle is found in anything, so callers test for an empty filter first where that
  // would be wrong.
  if (needle.empty()) return true;
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char a, char b) {
                          // The casts matter: bytes of Chinese text can be negative as char, and
                          // tolower is undefined for such values.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return it != haystack.end();
}

}  // namespace

// ---- Labels ----

std::string_view StatusLabel(std::string_view status) {
  using namespace order_status;
  // A status not listed, kPool among them, falls through to an empty label.
  if (status == kPendingAccept) return "待接单";
  if (status == kFollowing) return "跟单中";
  if (status == kDealPendingReview) return "成交审核中";
  if (status == kInvalidPendingReview) return "纠错审核中";
  if (status == kCompleted) return "已成交";
  if (status == kCancelled) return "已取消";
  if (status == kInvalidSource) return "无效货源";
  if (status == kTimeoutReassigned) return "超时已改派";
  return {};
}

// Older or empty stage values are read as inquiry here rather than rewritten in the database. The
// result may point into the argument, so the caller's string has to outlive it.
std::string_view FoldStage(std::string_view s) {
  if (s.empty() || s == "lp_driver_matching") return stage::kInquiry;
  return s;
}

std::string_view StageLabel(std::string_view s) {
  const StageInfo* info = FindStage(s);
  return info == nullptr ? std::string_view() : info->label;
}

// Inquiry has no next stage here because only assigning a driver leaves it, not a plain advance.
// Delivered, being last, and unknown keys also give nullopt.
std::optional<std::string_view> NextStage(std::string_view s) {
  s = FoldStage(s);
  if (s == stage::kInquiry) return std::nullopt;
  for (size_t i = 0; i + 1 < kStages.size(); ++i) {
    if (kStages[i].key == s) return kStages[i + 1].key;
  }
  return std::nullopt;
}

// The table is static, so the returned reference and the views in it stay valid for the whole run.
const std::array<CorrectionReason, 6>& CorrectionReasons() {
  static constexpr std::array<CorrectionReason, 6> kReasons = {{
      {"phone_unreachable", "电话打不通"},
      {"empty_number", "空号"},
      {"wrong_info", "错误信息"},
      {"shipper_found_truck", "货主已经找到车了"},
      {"from_info_dept", "该信息来源信息部"},
      {"other", "其他"},
  }};
  return kReasons;
}

// An empty or unknown key gives an empty label, which is what an order without a reported reason
// shows.
std::string_view CorrectionReasonLabel(std::string_view key) {
  for (const auto& r : CorrectionReasons()) {
    if (r.key == key) return r.label;
  }
  return {};
}

// ---- Rules at a moment ----

std::string_view EffectiveStatus(const Order& o, int64_t now) {
  // A pending order reads as reassigned once kReassignAfter seconds have passed beyond its accept
  // deadline, though the row still says pending. Between the two moments it stays pending but can
  // no longer be accepted. The view returned may point into the order, so do not pass a temporary.
  if (o.status == order_status::kPendingAccept && o.accept_deadline &&
      now >= *o.accept_deadline + kReassignAfter) {
    return order_status::kTimeoutReassigned;
  }
  return o.status;
}

// Only pending and followed orders have a deadline; others return an empty one, which
// DeadlineExpired reads as not expired.
Deadline CurrentDeadline(const Order& o, int64_t now) {
  std::string_view status = EffectiveStatus(o, now);
  if (status == order_status::kPendingAccept) return {o.accept_deadline, "接单时限"};
  if (status != order_status::kFollowing) return {};
  const StageInfo* info = FindStage(o.logistics);
  if (info == nullptr) return {};
  // Rows without a stage start fall back to the acceptance time, then to creation. A loading stage
  // begun at 10:00 is therefore due at 13:00.
  int64_t start = o.stage_started_at.value_or(o.accepted_at.value_or(o.created_at));
  return {start + StageAllowance(o, info->key), info->deadline_label};
}

// The deadline second itself already counts as expired; SortForList and OrderJson draw the line at
// the same point.
bool DeadlineExpired(const Order& o, int64_t now) {
  Deadline d = CurrentDeadline(o, now);
  return d.at && now >= *d.at;
}

// Both tests are needed, because an order past its deadline keeps the pending status until
// kReassignAfter has run out. Without an accept deadline it stays open for acceptance.
bool CanAccept(const Order& o, int64_t now) {
  return EffectiveStatus(o, now) == order_status::kPendingAccept && !DeadlineExpired(o, now);
}

// A deal that was sent back with a reason may be submitted again whatever stage the order is in;
// otherwise it must be delivered.
bool CanSubmitDeal(const Order& o, int64_t now) {
  return EffectiveStatus(o, now) == order_status::kFollowing &&
         (FoldStage(o.logistics) == stage::kDelivered || !o.deal_reject_reason.empty());
}

std::string_view NextLogisticsAction(const Order& o, int64_t now) {
  if (EffectiveStatus(o, now) != order_status::kFollowing) return {};
  const StageInfo* info = FindStage(o.logistics);
  return info == nullptr ? std::string_view() : info->next_action;
}

// Unlike NextStage, this names driver assignment as the step after inquiry, since it tells the
// client where the order goes and not what advancing may do. A delivered order gets an empty step.
std::string_view NextLogisticsStep(const Order& o, int64_t now) {
  if (EffectiveStatus(o, now) != order_status::kFollowing) return {};
  std::string_view s = FoldStage(o.logistics);
  if (s == stage::kInquiry) return stage::kDriverAssigned;
  auto next = NextStage(s);
  return next ? *next : std::string_view();
}

// Give it the result of EffectiveStatus: the stored status of a timed-out order still says pending
// and would not count as ended.
bool Ended(std::string_view status) {
  using namespace order_status;
  return status == kCompleted || status == kCancelled || status == kInvalidSource ||
         status == kTimeoutReassigned;
}

bool DialAllowed(const Order& o, int64_t now) {
  using namespace order_status;
  std::string_view s = EffectiveStatus(o, now);
  // Before acceptance the number stays hidden; after a timeout, a
  // cancellation or an invalid source it belongs to someone else.
  return s == kFollowing || s == kDealPendingReview || s == kInvalidPendingReview ||
         s == kCompleted;
}

// ---- Actions ----

Transition Decide(OrderAction action, const Order& o, int64_t now) {
  using namespace order_status;
  // Refusals are built here and thrown at the point of use, all as 409 with a text for the
  // employee.
  auto refuse = [](std::string_view text) { return ApiError(409, std::string(text)); };
  std::string_view status = EffectiveStatus(o, now);
  std::string_view stage_key = FoldStage(o.logistics);
  switch (action) {
    case OrderAction::kAccept:
      // Past the deadline, also once it reads as reassigned.
      if (o.status == kPendingAccept && o.accept_deadline && now >= *o.accept_deadline) {
        throw refuse(order_msg::kAcceptExpired);
      }
      // Catches orders that have already left the pending state, for example when accept is sent
      // twice.
      if (status != kPendingAccept) throw refuse(order_msg::kChanged);
      return {kFollowing, stage::kInquiry};
    case OrderAction::kAdvance: {
      if (status != kFollowing) throw refuse(order_msg::kChanged);
      // Checked before NextStage, which also returns nothing for inquiry; otherwise the employee
      // would be told the goods had already been delivered.
      if (stage_key == stage::kInquiry) throw refuse(order_msg::kAssignDriverFirst);
      auto next = NextStage(stage_key);
      if (!next) throw refuse("已送达，请提交成交");
      return {kFollowing, *next};
    }
    case OrderAction::kSubmitDeal:
      if (status != kFollowing) throw refuse(order_msg::kChanged);
      // The status was tested just above, so a refusal here can only mean that the stage is too
      // early and no rejected deal is on record.
      if (!CanSubmitDeal(o, now)) throw refuse("送达后才能提交成交");
      return {kDealPendingReview, stage_key};
    case OrderAction::kCancelDeal:
      if (status != kDealPendingReview) throw refuse(order_msg::kChanged);
      // Withdrawing a deal or an invalid report keeps the stage, so the order resumes where it
      // was.
      return {kFollowing, stage_key};
    case OrderAction::kReportInvalid:
      if (status != kFollowing) throw refuse(order_msg::kChanged);
      return {kInvalidPendingReview, stage_key};
    case OrderAction::kCancelInvalid:
      if (status != kInvalidPendingReview) throw refuse(order_msg::kChanged);
      return {kFollowing, stage_key};
    case OrderAction::kMark:
    case OrderAction::kFollowUp:
    case OrderAction::kContacted:
    case OrderAction::kWechat:
      if (status != kFollowing) throw refuse(order_msg::kChanged);
      // These actions change neither status nor stage; the check only makes sure the order is
      // still being followed.
      return {kFollowing, stage_key};
  }
  // Reached only by a value outside the cases above, which is refused like any stale request.
  throw refuse(order_msg::kChanged);
}

// ---- Lists ----

std::optional<OrderTab> ParseTab(std::string_view tab) {
  if (tab == "pending_accept") return OrderTab::kPendingAccept;
  if (tab == "following") return OrderTab::kFollowing;
  if (tab == "locked") return OrderTab::kLocked;
  if (tab == "pending_review") return OrderTab::kPendingReview;
  if (tab == "done") return OrderTab::kDone;
  return std::nullopt;
}

bool InTab(const Order& o, OrderTab tab, int64_t now) {
  using namespace order_status;
  std::string_view s = EffectiveStatus(o, now);
  switch (tab) {
    case OrderTab::kPendingAccept:
      return s == kPendingAccept;
    case OrderTab::kFollowing:
      return s == kFollowing;
    case OrderTab::kLocked:
      // Locked orders are a subset of the followed ones, so the same order shows in both tabs.
      return s == kFollowing && o.locked;
    case OrderTab::kPendingReview:
      return s == kDealPendingReview || s == kInvalidPendingReview;
    case OrderTab::kDone:
      // Ended, and whatever status this backend does not know.
      return s != kPool && s != kPendingAccept && s != kFollowing && s != kDealPendingReview &&
             s != kInvalidPendingReview;
  }
  return false;
}

// A number typed the way people write it ("138 0013 8000", "138-0013"): the
// client sends it as typed inside q, so q also finds the number by its digits.
static bool NumberMatches(const Order& o, std::string_view query) {
  // Separators are dropped and any other character ends the attempt: "138 0013" becomes "1380013",
  // while "LC2022" fails at the L. Fewer than three digits never match, as they would hit far too
  // many numbers.
  std::string digits;
  for (char c : query) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != ' ' && c != '-' && c != '+' && c != '(' && c != ')') {
      return false;
    }
  }
  return digits.size() >= 3 && SearchFindsNumber(DigitsOf(o.contact_phone), digits, o.self_entered);
}

// The client sends a search's digits as `phone` and its text as `q`, so an
// order number ("LC2612182022", "2022") arrives as both: either finds the
// order. Only the numbers the employee typed in are theirs to see; any
// other is found by what its mask shows or typed in full.
static bool FoundBySearch(const Order& o, const OrderFilter& f) {
  // No search at all lets the order through; from here on at least one of the two inputs is set.
  if (f.phone_digits.empty() && f.query.empty()) return true;
  if (!f.phone_digits.empty() &&
      SearchFindsNumber(DigitsOf(o.contact_phone), f.phone_digits, o.self_entered)) {
    return true;
  }
  // The empty test is essential: with only phone digits given, Contains would accept the empty
  // query and match every order.
  return !f.query.empty() &&
         (Contains(o.order_no, f.query) || Contains(o.shipper_name, f.query) ||
          Contains(o.enterprise_name, f.query) || Contains(o.contact_name, f.query) ||
          Contains(o.cargo_name, f.query) || NumberMatches(o, f.query));
}

// The filters are combined with "and"; an unset one lets the order pass. The destination may match
// either the short place or the full address.
bool Matches(const Order& o, const OrderFilter& f) {
  if (f.self_entered_only && !o.self_entered) return false;
  if (!FoundBySearch(o, f)) return false;
  if (!f.dest.empty() && !Contains(o.dest, f.dest) && !Contains(o.dest_address, f.dest)) {
    return false;
  }
  // Days are compared as China calendar days, and both ends of the range are included.
  int64_t day = ChinaDay(o.created_at);
  if (f.from_day && day < *f.from_day) return false;
  if (f.to_day && day > *f.to_day) return false;
  return true;
}

void SortForList(std::vector<Order>& orders, int64_t now) {
  // Sorted by ascending group, then value. Storing a time negated turns that into latest first for
  // passed deadlines and for orders without one. At now = 1000, deadlines 500, 1300, 900 and 1100
  // come out as 1100, 1300, 900, 500.
  struct Key {
    int group;  // 0 coming deadline, 1 passed, 2 none
    int64_t value;
  };
  auto key = [now](const Order& o) {
    Deadline d = CurrentDeadline(o, now);
    if (!d.at) return Key{2, -o.status_updated_at};
    if (*d.at > now) return Key{0, *d.at};
    return Key{1, -*d.at};
  };
  // Sorting small keys with their indexes computes each deadline once and moves each order once,
  // instead of swapping whole orders during the sort.
  std::vector<std::pair<Key, size_t>> keys;
  keys.reserve(orders.size());
  for (size_t i = 0; i < orders.size(); ++i) keys.emplace_back(key(orders[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first.group != b.first.group) return a.first.group < b.first.group;
    if (a.first.value != b.first.value) return a.first.value < b.first.value;
    // Equal keys put the higher id first, so the list order does not depend on how the rows were
    // loaded.
    return orders[a.second].id > orders[b.second].id;
  });
  std::vector<Order> sorted;
  sorted.reserve(orders.size());
  // Leaves the old elements moved-from, which is fine only because the vector is replaced right
  // after and no index is used twice.
  for (const auto& k : keys) sorted.push_back(std::move(orders[k.second]));
  orders = std::move(sorted);
}

// ---- Times and numbers ----

std::string BackendTime(int64_t at) {
  int64_t local = at + kChinaOffset;
  // Division rounds toward zero in C++, so negative times are shifted to round down. For local =
  // -1 the day is -1 and secs is 86399, which prints as 23:59:59 of the day before.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  // civil_from_days
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2 ? 1 : 0;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  return buf;
}

std::optional<int64_t> ParseDay(std::string_view text) {
  // The length test comes first, so the fixed positions read here and below exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = Digits(text, 0, 4);
  auto m = Digits(text, 5, 2);
  auto d = Digits(text, 8, 2);
  // The order of the tests matters: the pointers are checked before use, and the month before
  // DaysInMonth indexes its table with it. 2023-02-29 is refused, 2024-02-29 passes.
  if (!y || !m || !d || *y < 1970 || *m < 1 || *m > 12 || *d < 1 || *d > DaysInMonth(*y, *m)) {
    return std::nullopt;
  }
  return DaysFromCivil(*y, *m, *d);
}

// Reads China time with or without seconds, separated by a space or a T. Because the length must
// be 16 or 19, a zone suffix or fractions are refused. "1970-01-01 08:00" gives 8 * 3600 - 28800 =
// 0.
std::optional<int64_t> ParseBackendTime(std::string_view text) {
  if (text.size() != 16 && text.size() != 19) return std::nullopt;
  auto day = ParseDay(text.substr(0, 10));
  if (!day || (text[10] != ' ' && text[10] != 'T') || text[13] != ':') return std::nullopt;
  auto h = Digits(text, 11, 2);
  auto mi = Digits(text, 14, 2);
  std::optional<int64_t> s = 0;
  if (text.size() == 19) {
    if (text[16] != ':') return std::nullopt;
    s = Digits(text, 17, 2);
  }
  if (!h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  return *day * 86400 + *h * 3600 + *mi * 60 + *s - kChinaOffset;
}

// Numbers days the same way as ParseDay, so the two can be compared directly. At 57600 (16:00 UTC)
// local time reaches 86400, which is already day 1.
int64_t ChinaDay(int64_t at) {
  int64_t local = at + kChinaOffset;
  return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}

std::string TrimText(std::string_view text) {
  // Each call removes one character and says whether it did, so the loops below run until nothing
  // is left to strip; blank text ends up empty.
  auto strip_front = [&] {
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                          text.front() == '\n')) {
      text.remove_prefix(1);
      return true;
    }
    // The full-width and no-break spaces take several bytes in UTF-8 and must be removed whole, or
    // half a character would remain.
    for (std::string_view wide : {"\u3000", "\u00a0"}) {
      if (text.substr(0, wide.size()) == wide) {
        text.remove_prefix(wide.size());
        return true;
      }
    }
    return false;
  };
  auto strip_back = [&] {
    if (!text.empty() &&
        (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
      text.remove_suffix(1);
      return true;
    }
    for (std::string_view wide : {"\u3000", "\u00a0"}) {
      if (text.size() >= wide.size() && text.substr(text.size() - wide.size()) == wide) {
        text.remove_suffix(wide.size());
        return true;
      }
    }
    return false;
  };
  while (strip_front()) {
  }
  while (strip_back()) {
  }
  return std::string(text);
}

// ---- JSON ----

Json OrderJson(const Order& o, int64_t now, bool owner) {
  std::string_view status = EffectiveStatus(o, now);
  std::string_view stage_key = FoldStage(o.logistics);
  Deadline deadline = CurrentDeadline(o, now);
  const bool dial = DialAllowed(o, now);
  // Numbers the employee typed in themselves are theirs to see; any other
  // shipper's number, and a subordinate's own entry for the manager, is
  // revealed only through the dial token.
  const bool visible = o.self_entered && owner;
  Json j = Json::object();
  j["id"] = o.id;
  j["orderNo"] = o.order_no;
  j["status"] = status;
  j["statusLabel"] = StatusLabel(status);
  j["shipperName"] = o.shipper_name;
  j["isReturning"] = o.is_returning;
  j["logisticsProgress"] = stage_key;
  j["logisticsProgressLabel"] = StageLabel(stage_key);
  j["contactName"] = o.contact_name;
  j["contactPhone"] = visible ? o.contact_phone : MaskPhone(o.contact_phone);
  j["phoneVisible"] = visible;
  // The token is withheld when the status forbids calling or the stored number is shorter than 7
  // characters, so the client gets nothing to dial with.
  j["contactDialToken"] = dial && o.contact_phone.size() >= 7 ? o.dial_token : "";
  j["cargoName"] = o.cargo_name;
  j["weightTons"] = OptionalNumber(o.weight_tons);
  j["vehicleType"] = o.vehicle_type;
  j["vehicleLength"] = o.vehicle_length;
  j["loadingTime"] = o.loading_time;
  j["origin"] = o.origin;
  j["dest"] = o.dest;
  j["originAddress"] = o.origin_address;
  j["destAddress"] = o.dest_address;
  j["distanceKm"] = OptionalNumber(o.distance_km);
  j["freightAmount"] = OptionalNumber(o.freight_amount);
  j["depositText"] = o.deposit_text;
  j["shipperPrice"] = OptionalNumber(o.shipper_price);
  // Stays null unless the imported fields below fill it; the computed history needs a connection
  // and comes from ShipperHistoryJson.
  j["shipperHistory"] = nullptr;
  j["remark"] = o.remark;
  j["deadlineAt"] = deadline.at ? BackendTime(*deadline.at) : "";
  j["deadlineLabel"] = deadline.label;
  j["deadlineExpired"] = deadline.at && now >= *deadline.at;
  // A manager who reads a subordinate's order gets false here and for canSubmitDeal, as these
  // actions belong to the owner.
  j["canAccept"] = owner && CanAccept(o, now);
  j["invalidReasonLabel"] = CorrectionReasonLabel(o.invalid_reason);
  j["invalidRemark"] = o.invalid_remark;
  j["canSubmitDeal"] = owner && CanSubmitDeal(o, now);
  j["nextLogisticsAction"] = NextLogisticsAction(o, now);
  j["nextLogisticsStep"] = NextLogisticsStep(o, now);
  j["driverName"] = o.driver_name;
  j["driverPhone"] = o.driver_phone;
  j["selfEntered"] = o.self_entered;
  j["isEnterprise"] = o.is_enterprise;
  j["enterpriseName"] = o.enterprise_name;
  j["pinned"] = o.pinned;
  j["locked"] = o.locked;
  j["watched"] = o.watched;
  j["staffNote"] = o.staff_note;
  j["nextContactAt"] = o.next_contact_at ? BackendTime(*o.next_contact_at) : "";
  j["dealRejectReason"] = o.deal_reject_reason;
  j["greenChannel"] = o.green_channel;
  j["leadFeedback"] = nullptr;  // the routes put in the one stored for the order
  j["wechatId"] = o.wechat_id;
  j["assignedDriver"] = AssignedDriverJson(o);
  j["createdAt"] = BackendTime(o.created_at);
  j["statusUpdatedAt"] = BackendTime(o.status_updated_at);
  // Must come after the fields above, because an imported distance or shipper history replaces the
  // value already set.
  if (Json imported = ImportedFields(o); !imported.empty()) {
    for (auto& [name, value] : imported.items()) j[name] = value;
  }
  return j;
}

// Answers true only for the names ImportedFields lets through, and also when the stored value is
// null.
bool HasImportedField(const Order& o, std::string_view name) {
  return ImportedFields(o).contains(std::string(name));
}

// Summarises what the shipper's other completed deals earned, for the employee viewing the order.
// Returns null when the number is too short or no such deal has both prices.
Json ShipperHistoryJson(Connection& conn, const Order& o, int64_t viewer_id) {
  // Deals are grouped by phone number alone, so a blank or partial one would lump unrelated
  // shippers together.
  if (DigitsOf(o.contact_phone).size() < 7) return nullptr;
  struct Deal {
    bool own;
    std::string order_no;
    double earned;
    int64_t at;
  };
  std::vector<Deal> deals;
  // Leaves out the order being viewed. The oldest-first order is relied on below, both for cutting
  // the samples and for walking back through own deals.
  auto q = conn.Prepare(
      "SELECT employee_id, order_no, shipper_price - driver_price, status_updated_at "
      "FROM orders WHERE contact_phone = ? AND status = ? AND id <> ? AND "
      "shipper_price IS NOT NULL AND driver_price IS NOT NULL ORDER BY status_updated_at, id");
  q.With(o.contact_phone, order_status::kCompleted, o.id);
  while (q.Next()) {
    // Earnings are rounded to cents to hide binary subtraction noise: 0.3 - 0.1 comes out just
    // below 0.2 and becomes 0.2. A deal without an employee is nobody's own.
    deals.push_back({!q.IsNull(0) && q.Int(0) == viewer_id, q.Text(1),
                     std::round(q.Real(2) * 100) / 100, q.Int(3)});
  }
  if (deals.empty()) return nullptr;
  double min = deals.front().earned, max = min, sum = 0;
  for (const auto& d : deals) {
    min = std::min(min, d.earned);
    max = std::max(max, d.earned);
    sum += d.earned;
  }
  // The chart needs the spread, not every deal of a shipper of many years.
  Json samples = Json::array();
  // Keeps the latest ones: with 250 deals it starts at index 50 and sends 200.
  for (size_t i = deals.size() > kHistorySamples ? deals.size() - kHistorySamples : 0;
       i < deals.size(); ++i) {
    samples.push_back(deals[i].earned);
  }
  Json own = Json::array();
  // Goes from newest to oldest, and the cap counts only the viewer's deals, so colleagues' deals
  // in between use up no places.
  for (auto it = deals.rbegin(); it != deals.rend() && own.size() < kHistoryOwnDeals; ++it) {
    if (!it->own) continue;
    own.push_back(Json{{"orderNo", it->order_no},
                       {"earned", it->earned},
                       {"at", BackendTime(it->at).substr(0, 10)}});
  }
  // Count, minimum, maximum and average cover all the deals found, not just the samples sent.
  return Json{{"samples", std::move(samples)},
              {"dealCount", deals.size()},
              {"earnedMin", min},
              {"earnedMax", max},
              {"earnedAvg", std::round(sum / static_cast<double>(deals.size()) * 100) / 100},
              {"ownDeals", std::move(own)}};
}

// ---- Storage ----

std::string_view OrderColumns() {
  // ReadOrder reads by position and InsertOrder binds by position, so a column added or moved here
  // needs the same change in both. The id has to stay first, because InsertOrder cuts it off the
  // front.
  return "id, employee_id, order_no, status, logistics, shipper_name, is_returning, "
         "is_enterprise, enterprise_name, contact_name, contact_phone, dial_token, cargo_name, "
         "weight_tons, vehicle_type, vehicle_length, loading_time, origin, dest, origin_address, "
         "dest_address, distance_km, freight_amount, deposit_text, shipper_price, remark, "
         "green_channel, self_entered, pinned, locked, watched, staff_note, wechat_id, "
         "next_contact_at, deal_reject_reason, invalid_reason, invalid_remark, driver_name, "
         "driver_phone, driver_plate, trade_channel, online_platform, platform_order_no, "
         "driver_price, receipt_key, receipt_file_name, pool_seq, created_at, accept_deadline, "
         "accepted_at, stage_started_at, status_updated_at, imported_fields, seeded_for";
}

Order ReadOrder(const Query& q) {
  // Keeps SQL NULL as an unset value instead of a zero.
  auto real = [&q](int c) { return q.IsNull(c) ? std::nullopt : std::optional<double>(q.Real(c)); };
  Order o;
  // Each read is its own statement, so the counter steps through the columns in order; one line
  // left out would shift all the fields after it.
  int c = 0;
  o.id = q.Int(c++);
  o.employee_id = q.OptionalInt(c++);
  o.order_no = q.Text(c++);
  o.status = q.Text(c++);
  o.logistics = q.Text(c++);
  o.shipper_name = q.Text(c++);
  o.is_returning = q.Int(c++) != 0;
  o.is_enterprise = q.Int(c++) != 0;
  o.enterprise_name = q.Text(c++);
  o.contact_name = q.Text(c++);
  o.contact_phone = q.Text(c++);
  o.dial_token = q.Text(c++);
  o.cargo_name = q.Text(c++);
  o.weight_tons = real(c++);
  o.vehicle_type = q.Text(c++);
  o.vehicle_length = q.Text(c++);
  o.loading_time = q.Text(c++);
  o.origin = q.Text(c++);
  o.dest = q.Text(c++);
  o.origin_address = q.Text(c++);
  o.dest_address = q.Text(c++);
  o.distance_km = real(c++);
  o.freight_amount = real(c++);
  o.deposit_text = q.Text(c++);
  o.shipper_price = real(c++);
  o.remark = q.Text(c++);
  o.green_channel = q.Int(c++) != 0;
  o.self_entered = q.Int(c++) != 0;
  o.pinned = q.Int(c++) != 0;
  o.locked = q.Int(c++) != 0;
  o.watched = q.Int(c++) != 0;
  o.staff_note = q.Text(c++);
  o.wechat_id = q.Text(c++);
  o.next_contact_at = q.OptionalInt(c++);
  o.deal_reject_reason = q.Text(c++);
  o.invalid_reason = q.Text(c++);
  o.invalid_remark = q.Text(c++);
  o.driver_name = q.Text(c++);
  o.driver_phone = q.Text(c++);
  o.driver_plate = q.Text(c++);
  o.trade_channel = q.Text(c++);
  o.online_platform = q.Text(c++);
  o.platform_order_no = q.Text(c++);
  o.driver_price = real(c++);
  o.receipt_key = q.Text(c++);
  o.receipt_file_name = q.Text(c++);
  o.pool_seq = q.OptionalInt(c++);
  o.created_at = q.Int(c++);
  o.accept_deadline = q.OptionalInt(c++);
  o.accepted_at = q.OptionalInt(c++);
  o.stage_started_at = q.OptionalInt(c++);
  o.status_updated_at = q.Int(c++);
  o.imported_fields = q.Text(c++);
  o.seeded_for = q.OptionalInt(c++);
  return o;
}

std::optional<Order> LoadOrder(Connection& conn, int64_t id) {
  auto q = conn.Prepare("SELECT " + std::string(OrderColumns()) + " FROM orders WHERE id = ?");
  q.With(id);
  if (!q.Next()) return std::nullopt;
  return ReadOrder(q);
}

std::vector<Order> LoadEmployeeOrders(Connection& conn, int64_t employee_id) {
  auto q =
      conn.Prepare("SELECT " + std::string(OrderColumns()) + " FROM orders WHERE employee_id = ?");
  q.With(employee_id);
  std::vector<Order> out;
  while (q.Next()) out.push_back(ReadOrder(q));
  return out;
}

// 18 random bytes encode to exactly 24 Base64 characters, so no padding arises.
std::string NewDialToken() { return Base64Url(RandomBytes(18)); }

int64_t InsertOrder(Connection& conn, const Order& o) {
  std::string_view columns = OrderColumns();
  // The id is left for the database to assign.
  columns.remove_prefix(std::string_view("id, ").size());
  std::string sql = "INSERT INTO orders (" + std::string(columns) + ") VALUES (?";
  // One placeholder for the first column and one more per comma: "a, b, c" gives "?, ?, ?". No
  // column text may therefore contain a comma of its own.
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == ',') sql += ", ?";
  }
  sql += ")";
  // The values must follow the order of OrderColumns without the id. An empty dial token is
  // replaced by a new one in the row only; the caller's order keeps its empty one.
  conn.Prepare(sql)
      .With(o.employee_id, o.order_no, o.status, o.logistics, o.shipper_name, o.is_returning,
            o.is_enterprise, o.enterprise_name, o.contact_name, o.contact_phone,
            o.dial_token.empty() ? NewDialToken() : o.dial_token, o.cargo_name, o.weight_tons,
            o.vehicle_type, o.vehicle_length, o.loading_time, o.origin, o.dest, o.origin_address,
            o.dest_address, o.distance_km, o.freight_amount, o.deposit_text, o.shipper_price,
            o.remark, o.green_channel, o.self_entered, o.pinned, o.locked, o.watched, o.staff_note,
            o.wechat_id, o.next_contact_at, o.deal_reject_reason, o.invalid_reason,
            o.invalid_remark, o.driver_name, o.driver_phone, o.driver_plate, o.trade_channel,
            o.online_platform, o.platform_order_no, o.driver_price, o.receipt_key,
            o.receipt_file_name, o.pool_seq, o.created_at, o.accept_deadline, o.accepted_at,
            o.stage_started_at, o.status_updated_at, o.imported_fields, o.seeded_for)
      .Run();
  // Has to be read before anything else is inserted on this connection, or it would give that
  // row's id.
  return conn.LastInsertId();
}

// Returns the order together with whether the employee owns it. All refusals are the same 404, so
// a caller cannot learn that an order of someone else exists.
OrderAccess ReadableOrder(Connection& conn, const Employee& employee, int64_t id) {
  auto missing = [] { return ApiError(404, std::string(order_msg::kNotFound)); };
  auto order = LoadOrder(conn, id);
  // An order without an employee is held back from everyone here, managers included.
  if (!order || !order->employee_id) throw missing();
  if (*order->employee_id == employee.id) return {std::move(*order), true};
  if (!employee.is_manager) throw missing();
  auto owner = LoadEmployee(conn, *order->employee_id);
  // Only the direct manager passes; a manager two levels up is refused.
  if (!owner || owner->manager_id != employee.id) throw missing();
  return {std::move(*order), false};
}

std::optional<int64_t> IdParam(const ApiRequest& req) {
  auto it = req.params.find("id");
  // Eighteen digits always fit in int64_t, so the loop below cannot overflow.
  if (it == req.params.end() || it->second.empty() || it->second.size() > 18) return std::nullopt;
  int64_t id = 0;
  for (char c : it->second) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  // Catches "0" and "000", which pass the digit test.
  if (id <= 0) return std::nullopt;
  return id;
}

// A malformed id is answered like an order that does not exist.
int64_t OrderIdParam(const ApiRequest& req) {
  auto id = IdParam(req);
  if (!id) throw ApiError(404, std::string(order_msg::kNotFound));
  return *id;
}

// Counts what can still be accepted, matching CanAccept: a deadline equal to now is already out.
// Expired orders may still sit in the pending tab until they read as reassigned, so the count can
// be lower than the list.
int64_t PendingAcceptCount(Connection& conn, int64_t employee_id, int64_t now) {
  auto q = conn.Prepare(
      "SELECT COUNT(*) FROM orders WHERE employee_id = ? AND status = ? AND "
      "(accept_deadline IS NULL OR accept_deadline > ?)");
  q.With(employee_id, order_status::kPendingAccept, now);
  return q.Next() ? q.Int(0) : 0;
}

}  // namespace backend
