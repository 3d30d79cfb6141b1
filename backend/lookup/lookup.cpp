/*
 * Looks up shippers by phone for employees and records deals entered by hand, with all state kept
 * in the database. A lookup is inserted as pending and leaves that state once, through
 * DecideLookup, either called directly or from SettleDueLookups when its time has come;
 * CurrentLookupJson settles first and then reports the newest one. A manual deal is validated by
 * ReadManualDeal, stored with its review by SubmitManualDeal and closed by DecideDeal. Bad input
 * is thrown as ApiError, while the two deciding functions return a text that is empty on success.
 */
#include "backend/lookup/lookup.h"

#include <cmath>
#include <cstdio>

#include "backend/core/phone.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// These limits are compared with CharCount, not with size(), so a Chinese name is not measured by
// its UTF-8 bytes.
constexpr size_t kDriverNameMaxChars = 40;
constexpr size_t kPlateMaxChars = 20;
constexpr size_t kPlatformNameMaxChars = 40;
constexpr size_t kPlatformOrderNoMaxChars = 64;
constexpr double kPriceMax = 1e9;

// "YJ2605010042": the UTC+8 day of the report and the row's id.
std::string ManualDealNo(int64_t now, int64_t id) {
  // The offsets expect text starting like 2026-05-01: positions 2, 5 and 8 give 26, 05 and 01, and
  // id 42 is padded to 0042. The padding is a minimum, so id 12345 keeps all five digits and
  // numbers stay distinct within a day.
  const std::string day = BackendTime(now);
  char buf[64];
  std::snprintf(buf, sizeof buf, "YJ%s%s%s%04lld", day.substr(2, 2).c_str(),
                day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), static_cast<long long>(id));
  return buf;
}

// A missing member, null and a blank string all come back empty, so callers that require the field
// test for empty themselves. Any other type goes to field::Fail.
std::string OptionalTrimmed(const Json& body, std::string_view name) {
  auto it = body.find(std::string(name));
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_string()) field::Fail(name);
  return TrimText(it->get<std::string>());
}

// The member as a phone of 7 to 11 digits, else ApiError 400 `refusal`.
std::string PhoneField(const Json& body, std::string_view name, std::string_view refusal) {
  // Nothing is trimmed here, unlike OptionalTrimmed: the text is judged and returned exactly as
  // sent.
  auto it = body.find(std::string(name));
  if (it == body.end() || !it->is_string() || !IsPhoneNumber(it->get<std::string>())) {
    throw ApiError(400, std::string(refusal));
  }
  return it->get<std::string>();
}

// Accepts JSON numbers only, so "120" in quotes is refused. Zero and negative values are out;
// kPriceMax itself is still allowed.
double PriceField(const Json& body, std::string_view name, std::string_view refusal) {
  auto it = body.find(std::string(name));
  if (it == body.end() || !it->is_number()) throw ApiError(400, std::string(refusal));
  const double v = it->get<double>();
  if (!std::isfinite(v) || v <= 0 || v > kPriceMax) throw ApiError(400, std::string(refusal));
  return v;
}

// Completed orders only, latest status change first, with the id settling ties so that the order
// is stable. No match gives an empty array, not null.
Json LookupDeals(Connection& conn, std::string_view phone) {
  auto q = conn.Prepare(
      "SELECT origin, dest, cargo_name, driver_name, driver_phone, driver_plate FROM orders "
      "WHERE contact_phone = ? AND status = ? ORDER BY status_updated_at DESC, id DESC LIMIT ?");
  q.With(phone, order_status::kCompleted, kLookupDealLimit);
  Json deals = Json::array();
  while (q.Next()) {
    // Drivers' numbers leave masked everywhere; the lookup is no way round.
    deals.push_back(Json{{"origin", q.Text(0)},
                         {"dest", q.Text(1)},
                         {"goods", q.Text(2)},
                         {"driverName", q.Text(3)},
                         {"driverPhone", MaskPhone(q.Text(4))},
                         {"plate", q.Text(5)}});
  }
  return deals;
}

}  // namespace

// Compares the first three digits only. A shorter text just fails to match, since substr from 0
// cannot throw.
bool IsVirtualNumber(std::string_view phone) {
  for (std::string_view prefix : {"170", "171", "162", "165", "167"}) {
    if (phone.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// Tries three sources from best to weakest: a name on an order, a name in the contacts, then a
// label made from the phone. An empty result therefore means no order with this phone and no named
// owner contact, or a phone too short for the label.
std::optional<std::string> KnownShipperName(Connection& conn, std::string_view phone) {
  {
    // Takes the newest order that has either name, and prefers the shipper's name over the
    // contact's within that order. The WHERE clause skips nameless orders, so a newer one does not
    // hide an older name.
    auto q = conn.Prepare(
        "SELECT CASE WHEN shipper_name <> '' THEN shipper_name ELSE contact_name END FROM orders "
        "WHERE contact_phone = ? AND (shipper_name <> '' OR contact_name <> '') "
        "ORDER BY created_at DESC, id DESC LIMIT 1");
    q.With(phone);
    if (q.Next()) return q.Text(0);
  }
  {
    auto q = conn.Prepare(
        "SELECT name FROM contacts WHERE phone = ? AND kind = 'owner' AND name <> '' "
        "AND deleted_at IS NULL ORDER BY updated_at DESC, id DESC LIMIT 1");
    q.With(phone);
    if (q.Next()) return q.Text(0);
  }
  // Reached only when no name was found. An order that exists without a name still makes the
  // shipper known, as "尾号1234的货主" for a phone ending in 1234; the size test keeps the substr start
  // from wrapping around.
  auto q = conn.Prepare("SELECT 1 FROM orders WHERE contact_phone = ? LIMIT 1");
  q.With(phone);
  if (q.Next() && phone.size() >= 4) {
    return "尾号" + std::string(phone.substr(phone.size() - 4)) + "的货主";
  }
  return std::nullopt;
}

// Returns the new id, or 0 when the employee still has a pending lookup. With no decide_after the
// row is never picked up by SettleDueLookups and waits for a direct DecideLookup.
int64_t InsertLookup(Connection& conn, int64_t employee_id, std::string_view phone,
                     std::optional<int64_t> decide_after, int64_t now) {
  // One statement: of two submissions at once, the second finds the first.
  conn.Prepare(
          "INSERT INTO shipper_lookups (employee_id, phone, state, decide_after, created_at) "
          "SELECT ?1, ?2, 'pending', ?3, ?4 WHERE NOT EXISTS (SELECT 1 FROM shipper_lookups "
          "WHERE employee_id = ?1 AND state = 'pending')")
      .With(employee_id, phone, decide_after, now)
      .Run();
  // Changes has to be asked first: after an insert of nothing, LastInsertId would still give the
  // id of some earlier row.
  return conn.Changes() == 0 ? 0 : conn.LastInsertId();
}

// Returns an empty string on success, otherwise the reason nothing was changed.
std::string DecideLookup(Connection& conn, int64_t lookup_id, bool approve, std::string_view reason,
                         int64_t now) {
  std::string phone;
  {
    auto q = conn.Prepare("SELECT phone, state FROM shipper_lookups WHERE id = ?");
    q.With(lookup_id);
    if (!q.Next()) return "no lookup " + std::to_string(lookup_id);
    if (q.Text(1) != lookup_state::kPending) {
      return "lookup " + std::to_string(lookup_id) + " was decided already";
    }
    phone = q.Text(0);
  }
  std::string name;
  std::string message;
  if (approve) {
    // Approval without a known name is still stored as approved, with an empty name and the
    // kNoDeals message; CurrentLookupJson then reports a null shipper.
    name = KnownShipperName(conn, phone).value_or("");
    if (name.empty()) message = lookup_msg::kNoDeals;
  } else {
    message = reason.empty() ? std::string(lookup_msg::kRejectedByAdmin) : TrimText(reason);
  }
  // The state is tested again in the UPDATE because another connection may decide the row after
  // the SELECT above. Only one of them changes it; the other sees zero changes and reports so.
  conn.Prepare(
          "UPDATE shipper_lookups SET state = ?, shipper_name = ?, message = ?, decided_at = ? "
          "WHERE id = ? AND state = 'pending'")
      .With(approve ? lookup_state::kApproved : lookup_state::kRejected, name, message, now,
            lookup_id)
      .Run();
  if (conn.Changes() == 0) return "lookup " + std::to_string(lookup_id) + " was decided already";
  return {};
}

// Applies the automatic decision to lookups whose time has come, a decide_after equal to now
// included. A phone starting with 170 is rejected with kVirtualNumber; one with no virtual prefix
// is approved.
void SettleDueLookups(Connection& conn, int64_t employee_id, int64_t now) {
  // The rows are collected first so that the SELECT is finished before DecideLookup updates the
  // same table.
  std::vector<std::pair<int64_t, std::string>> due;
  {
    auto q = conn.Prepare(
        "SELECT id, phone FROM shipper_lookups WHERE employee_id = ? AND state = 'pending' "
        "AND decide_after IS NOT NULL AND decide_after <= ?");
    q.With(employee_id, now);
    while (q.Next()) due.emplace_back(q.Int(0), q.Text(1));
  }
  for (const auto& [id, phone] : due) {
    const bool is_virtual = IsVirtualNumber(phone);
    // A reader racing us may have decided it first; either way it is decided.
    DecideLookup(conn, id, !is_virtual, is_virtual ? lookup_msg::kVirtualNumber : "", now);
  }
}

// Reading also writes: due lookups are decided first, so the answer never shows one as pending
// past its time. An employee without lookups gets status "none" with id 0.
Json CurrentLookupJson(Connection& conn, int64_t employee_id, int64_t now) {
  SettleDueLookups(conn, employee_id, now);
  auto q = conn.Prepare(
      "SELECT id, phone, state, shipper_name, message, saved_contact_id IS NOT NULL, created_at "
      "FROM shipper_lookups WHERE employee_id = ? ORDER BY id DESC LIMIT 1");
  q.With(employee_id);
  if (!q.Next()) {
    return Json{
        {"status", "none"}, {"id", 0}, {"phone", ""}, {"message", ""}, {"shipper", nullptr}};
  }
  const std::string state = q.Text(2);
  const std::string name = q.Text(3);
  Json shipper = nullptr;
  // LookupDeals runs its own statement while q stays on its row; the columns read further down
  // still come from that row.
  if (state == lookup_state::kApproved && !name.empty()) {
    shipper = Json{{"name", name}, {"deals", LookupDeals(conn, q.Text(1))}};
  }
  // Column 5 is 1 once a contact was saved from this lookup, and then the kSaved text replaces the
  // stored message.
  return Json{{"status", state},
              {"id", q.Int(0)},
              {"phone", q.Text(1)},
              {"message", q.Int(5) != 0 ? std::string(lookup_msg::kSaved) : q.Text(4)},
              {"shipper", std::move(shipper)},
              {"createdAt", BackendTime(q.Int(6))}};
}

// ---- Manual deals ----

std::string_view DealSourceLabel(std::string_view key) {
  // Also serves as the list of valid keys: ReadManualDeal refuses a source whose label is empty,
  // so a new source must be added here to be accepted.
  if (key == "live") return "实时线索";
  if (key == "a") return "A线索";
  if (key == "b") return "B线索";
  if (key == "e") return "大客户";
  if (key == "private") return "自己的私客";
  if (key == "other") return "其他";
  return {};
}

// Throws at the first field that fails, so the order of the checks decides which message the user
// sees. The result is complete or there is none.
ManualDeal ReadManualDeal(const Json& body) {
  ManualDeal d;
  d.shipper_phone = PhoneField(body, "shipperPhone", std::string(lookup_msg::kBadPhone));
  d.driver_name = OptionalTrimmed(body, "driverName");
  if (d.driver_name.empty()) throw ApiError(400, "请填写司机姓名");
  if (CharCount(d.driver_name) > kDriverNameMaxChars) {
    throw ApiError(400, "司机姓名不能超过40个字");
  }
  d.driver_phone = PhoneField(body, "driverPhone", "司机电话请输入 7 到 16 位数字");
  // The plate may be left out; only its length is checked.
  d.plate = OptionalTrimmed(body, "plate");
  if (CharCount(d.plate) > kPlateMaxChars) throw ApiError(400, "车牌号不能超过20个字符");
  d.shipper_price = PriceField(body, "shipperPrice", "货主价格要大于 0");
  d.driver_price = PriceField(body, "driverPrice", "司机价格要大于 0");
  // Strictly greater: 1000 against 1000 is refused. Both prices have passed PriceField by now, so
  // they are finite and positive.
  if (d.shipper_price <= d.driver_price) throw ApiError(400, "盈利须大于 0");

  d.deal_source = OptionalTrimmed(body, "dealSource");
  // Covers a missing source as well, since the empty key has no label.
  if (DealSourceLabel(d.deal_source).empty()) throw ApiError(400, "请选择来源");
  d.trade_channel = OptionalTrimmed(body, "tradeChannel");
  if (d.trade_channel != "offline" && d.trade_channel != "online_third") {
    throw ApiError(400, "交易渠道不正确");
  }
  // Platform fields are read for this channel alone. Whatever an offline deal sends in them is
  // ignored and stays empty in the result.
  if (d.trade_channel == "online_third") {
    d.online_platform = OptionalTrimmed(body, "onlinePlatform");
    if (d.online_platform != "manbang" && d.online_platform != "huolala" &&
        d.online_platform != "yidabao" && d.online_platform != "other") {
      throw ApiError(400, "请选择平台");
    }
    // The free name is kept only for "other"; SubmitManualDeal relies on it being empty otherwise.
    if (d.online_platform == "other") {
      d.online_platform_other = OptionalTrimmed(body, "onlinePlatformOther");
      if (d.online_platform_other.empty()) throw ApiError(400, "请填写其他平台名称");
      if (CharCount(d.online_platform_other) > kPlatformNameMaxChars) {
        throw ApiError(400, "平台名称不能超过40个字");
      }
    }
    d.platform_order_no = OptionalTrimmed(body, "platformOrderNo");
    if (CharCount(d.platform_order_no) > kPlatformOrderNoMaxChars) {
      throw ApiError(400, "平台单号不能超过64个字符");
    }
  }
  d.receipt_key = OptionalTrimmed(body, "receiptUrl");
  if (d.receipt_key.empty()) throw ApiError(400, "请上传截图");
  // This limit is in bytes, unlike the CharCount limits above.
  if (d.receipt_key.size() > 300) throw ApiError(400, "截图无效，请重新上传");
  return d;
}

// Claims the screenshot in a single UPDATE that requires used_at to be null, so of two submissions
// with the same key only one gets past. The upload must also belong to this employee, be a receipt
// and be stored already.
void UseReceipt(Connection& conn, int64_t employee_id, std::string_view key, int64_t now) {
  conn.Prepare(
          "UPDATE uploads SET used_at = ? WHERE key = ? AND employee_id = ? AND purpose = "
          "'receipt' "
          "AND stored_at IS NOT NULL AND used_at IS NULL")
      .With(now, key, employee_id)
      .Run();
  if (conn.Changes() > 0) return;
  // Nothing was claimed; this query only picks the answer. A receipt of this employee that is
  // already used gives 409, anything else, such as an unknown key or another employee's upload,
  // gives 400.
  auto q = conn.Prepare(
      "SELECT 1 FROM uploads WHERE key = ? AND employee_id = ? AND purpose = 'receipt' "
      "AND used_at IS NOT NULL");
  q.With(key, employee_id);
  // The caller's screenshot already on a deal: the same form sent again.
  if (q.Next()) throw ApiError(409, "这张截图已经提交过，请勿重复提交");
  throw ApiError(400, "截图无效，请重新上传");
}

// Expects a deal that ReadManualDeal has checked and does not claim the receipt itself. It makes
// several writes without opening a Transaction, so they stand or fall together only if the caller
// holds one.
int64_t SubmitManualDeal(Connection& conn, const Employee& submitter, const ManualDeal& d,
                         int64_t now) {
  Order o;
  o.employee_id = submitter.id;
  // The order enters at the delivered stage and awaits review, and its four timestamps below all
  // take the same now.
  o.status = order_status::kDealPendingReview;
  o.logistics = stage::kDelivered;
  o.shipper_name = KnownShipperName(conn, d.shipper_phone).value_or("");
  o.contact_phone = d.shipper_phone;
  o.driver_name = d.driver_name;
  o.driver_phone = d.driver_phone;
  o.driver_plate = d.plate;
  o.trade_channel = d.trade_channel;
  o.online_platform = d.online_platform;
  o.platform_order_no = d.platform_order_no;
  o.shipper_price = d.shipper_price;
  o.driver_price = d.driver_price;
  o.receipt_key = d.receipt_key;
  o.created_at = now;
  o.accepted_at = now;
  o.stage_started_at = now;
  o.status_updated_at = now;
  // The insert comes first because the order number contains the row id; the UPDATE below then
  // fills it in.
  const int64_t id = InsertOrder(conn, o);
  const std::string order_no = ManualDealNo(now, id);
  Json documents = Json::object();
  if (!d.online_platform_other.empty()) documents["onlinePlatformOther"] = d.online_platform_other;
  // Without a free platform name the documents column gets an empty string, not "{}".
  conn.Prepare(
          "UPDATE orders SET order_no = ?, manual_deal = 1, deal_source = ?, driver_documents = ? "
          "WHERE id = ?")
      .With(order_no, d.deal_source, documents.empty() ? std::string() : documents.dump(), id)
      .Run();
  // The state is not set here, so the pending check in DecideDeal rests on the column's default.
  conn.Prepare(
          "INSERT INTO order_reviews (order_id, review_type, submitter_id, receipt_key, "
          "created_at) VALUES (?, 'deal', ?, ?, ?)")
      .With(id, submitter.id, d.receipt_key, now)
      .Run();
  // Without a manager nobody is notified, but the review row exists all the same.
  if (submitter.manager_id) {
    AddNotification(conn, {.employee_id = *submitter.manager_id,
                           .kind = notification_kind::kTodo,
                           .category = notification_category::kReviewPending,
                           .title = "成交待审批",
                           .body = submitter.display_name + "提交了成交：" + order_no + " · 录业绩",
                           .ref_type = ref_type::kOrderReview,
                           .ref_id = id,
                           .at = now});
  }
  // This is the order's id; DecideDeal takes the id of the order_reviews row, and the two must not
  // be mixed up.
  return id;
}

// Returns an empty string on success, otherwise why the review stays as it was.
std::string DecideDeal(Connection& conn, int64_t review_id, bool approve, std::string_view reason,
                       int64_t now) {
  {
    // These checks give the common refusals a clear text before a transaction is opened.
    auto q = conn.Prepare("SELECT review_type, state FROM order_reviews WHERE id = ?");
    q.With(review_id);
    if (!q.Next()) return "no review " + std::to_string(review_id);
    if (q.Text(0) != "deal") return "review " + std::to_string(review_id) + " is no deal";
    if (q.Text(1) != "pending") {
      return "review " + std::to_string(review_id) + " was decided already";
    }
  }
  // Trimmed before the test, so a rejection with only spaces as its reason is refused; an approval
  // may go without one.
  const std::string why = TrimText(reason);
  if (!approve && why.empty()) return "a rejection needs a reason";
  try {
    // An ApiError from ApplyReviewDecision leaves this block before Commit and is returned as
    // text; other exceptions pass through to the caller.
    Transaction tx(conn);
    ApplyReviewDecision(conn, review_id, approve, why, std::nullopt, now);
    tx.Commit();
  } catch (const ApiError& e) {
    return "review " + std::to_string(review_id) + ": " + e.Message();
  }
  return {};
}

}  // namespace backend
