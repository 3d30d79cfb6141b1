/*
 * Finds drivers for a wanted route from their past runs, hands out short-lived tokens that stand
 * for phone numbers, and checks and stores what an assignment needs. The match, search and
 * recommend lookups select the same driver columns first, so one reader serves them all and extra
 * columns start at index 6. Their DriverMatch rows go to MatchReasons and then DriverJson for the
 * client. ReadAssignment only checks the request body; claiming its pictures is left to UseUploads
 * and writing the driver row to RememberDriver. No function here opens a transaction, so a caller
 * whose writes must stand or fall together has to hold one.
 */
#include "backend/drivers/drivers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"
#include "backend/core/phone.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// The order is fixed by the indexes in ReadDriver and RedeemDriverToken, and the table must be
// aliased d. A column added here shifts whatever a query selects after it.
constexpr std::string_view kDriverColumns =
    "d.id, d.name, d.phone, d.plate, d.vehicle_type, d.vehicle_length";

// Expects kDriverColumns at the very start of the row; a query that selects something before them
// has to build the Driver itself, as RedeemDriverToken does.
Driver ReadDriver(const Query& q) {
  return Driver{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5)};
}

std::string LengthText(std::string_view length) {
  return length.empty() ? std::string() : std::string(length) + "米";
}

// The runs of each driver, latest first; the first run seen per driver is
// its latest.
void Collect(Query& q, std::vector<DriverMatch>& out, std::unordered_set<int64_t>& seen,
             size_t limit) {
  // The limit covers all of `out`, including drivers an earlier pass put there, and is tested
  // before Next so that a full list reads no further row.
  while (out.size() < limit && q.Next()) {
    int64_t id = q.Int(0);
    // A repeated driver is skipped without using up the limit, which is why the queries feeding
    // this loop carry no LIMIT of their own.
    if (!seen.insert(id).second) continue;
    DriverMatch m;
    m.driver = ReadDriver(q);
    m.latest_origin = q.Text(6);
    m.latest_dest = q.Text(7);
    m.latest_at = q.Int(8);
    out.push_back(std::move(m));
  }
}

// Runs matching the wanted places and truck, latest first. Only the given
// parts become conditions, so each shape of question finds its index.
Query RunsQuery(Connection& conn, const RouteWanted& w) {
  std::string sql = "SELECT " + std::string(kDriverColumns) +
                    ", t.origin, t.dest, t.at FROM driver_trips t "
                    "JOIN drivers d ON d.id = t.driver_id WHERE 1";
  // Each field keeps its own parameter number even when others are left out, so a question with
  // only a destination holds just ?2.
  if (!w.origin.empty()) sql += " AND t.origin = ?1";
  if (!w.dest.empty()) sql += " AND t.dest = ?2";
  if (!w.vehicle_type.empty()) sql += " AND d.vehicle_type = ?3";
  if (!w.vehicle_length.empty()) sql += " AND d.vehicle_length = ?4";
  sql += " ORDER BY t.at DESC, t.id DESC";
  auto q = conn.Prepare(sql);
  // The binds repeat the conditions above: a number beyond the highest one in the SQL cannot be
  // bound.
  if (!w.origin.empty()) q.Bind(1, w.origin);
  if (!w.dest.empty()) q.Bind(2, w.dest);
  if (!w.vehicle_type.empty()) q.Bind(3, w.vehicle_type);
  if (!w.vehicle_length.empty()) q.Bind(4, w.vehicle_length);
  return q;
}

// The latest run of a driver, preferring one on the wanted route.
void FillLatestRun(Connection& conn, DriverMatch& m, const RouteWanted& w) {
  // The comparison yields 1 or 0, so a run with both places right beats a newer run elsewhere;
  // among equals the newest wins. A run matching only one wanted place gets no preference.
  auto q = conn.Prepare(
      "SELECT origin, dest, at FROM driver_trips WHERE driver_id = ? "
      "ORDER BY (origin = ? AND dest = ?) DESC, at DESC LIMIT 1");
  q.With(m.driver.id, w.origin, w.dest);
  // A driver without runs keeps blank places and latest_at 0, which DriverJson sends as null.
  if (q.Next()) {
    m.latest_origin = q.Text(0);
    m.latest_dest = q.Text(1);
    m.latest_at = q.Int(2);
  }
}

}  // namespace

// Judges the route only by the single run kept in the match, not by the driver's whole history, so
// which run a lookup picked decides the reason shown.
std::vector<std::string> MatchReasons(const DriverMatch& m, const RouteWanted& w) {
  std::vector<std::string> reasons;
  if (m.prior_deal_count > 0) {
    reasons.push_back("给这位货主跑过 " + std::to_string(m.prior_deal_count) + " 单");
  }
  // Without the emptiness tests a blank wanted place would equal a blank run place and give a
  // reason with no name in it.
  const bool origin = !w.origin.empty() && m.latest_origin == w.origin;
  const bool dest = !w.dest.empty() && m.latest_dest == w.dest;
  if (origin && dest) {
    reasons.push_back("跑过 " + w.origin + " → " + w.dest);
  } else if (origin) {
    reasons.push_back("常从 " + w.origin + " 出发");
  } else if (dest) {
    reasons.push_back("常到 " + w.dest);
  }
  if (!w.vehicle_type.empty() && m.driver.vehicle_type == w.vehicle_type) {
    reasons.push_back("车型 " + w.vehicle_type);
  }
  if (!w.vehicle_length.empty() && m.driver.vehicle_length == w.vehicle_length) {
    reasons.push_back("车长 " + LengthText(w.vehicle_length));
  }
  return reasons;
}

// Whether a token is passed, not what it holds, decides the masking: nullopt sends the full
// number, so it belongs only to drivers in the caller's address book.
Json DriverJson(const DriverMatch& m, const std::vector<std::string>& reasons,
                std::optional<std::string> dial_token) {
  // Unknown values go out as null, so a fee of 0 stays distinct from no fee and a missing run does
  // not show as a date at the epoch.
  Json j{{"id", m.driver.id},
         {"name", m.driver.name},
         {"phone", dial_token ? MaskPhone(m.driver.phone) : m.driver.phone},
         {"dialToken", dial_token.value_or("")},
         {"plate", m.driver.plate},
         {"vehicleType", m.driver.vehicle_type},
         {"vehicleLength", LengthText(m.driver.vehicle_length)},
         {"latestOrigin", m.latest_origin},
         {"latestDest", m.latest_dest},
         {"latestAt", m.latest_at > 0 ? Json(BackendTime(m.latest_at)) : Json(nullptr)},
         {"matchReasons", reasons},
         {"priorDealCount", m.prior_deal_count},
         {"feeMin", m.fee_min ? Json(*m.fee_min) : Json(nullptr)},
         {"feeMax", m.fee_max ? Json(*m.fee_max) : Json(nullptr)}};
  return j;
}

// A random token is made on each call, but the upsert stores it only for a new pair or an expired
// row; the CASE sees the old expires_at although the same statement changes it. With a lifetime of
// 7200, a token issued at 1000 runs to 8200; asked again at 5000 it stays and runs to 12200; at
// 13000 a new one replaces it.
std::string IssueDriverToken(Connection& conn, int64_t driver_id, int64_t employee_id,
                             int64_t now) {
  // The client keeps revealed numbers by token: a token still valid is the
  // one handed out again, its time renewed.
  conn.Prepare(
          "INSERT INTO driver_dial_tokens (token, driver_id, employee_id, expires_at) "
          "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (employee_id, driver_id) DO UPDATE SET "
          "token = CASE WHEN expires_at > ?5 THEN token ELSE excluded.token END, "
          "expires_at = excluded.expires_at")
      .With("drv_" + Hex(RandomBytes(16)), driver_id, employee_id, now + kDriverTokenTtl, now)
      .Run();
  // Read back because the upsert may have kept the older token instead of the one just made.
  auto q =
      conn.Prepare("SELECT token FROM driver_dial_tokens WHERE employee_id = ? AND driver_id = ?");
  q.With(employee_id, driver_id);
  if (!q.Next()) throw std::runtime_error("dial token not written");
  return q.Text(0);
}

Driver RedeemDriverToken(Connection& conn, std::string_view token, int64_t employee_id,
                         int64_t now) {
  auto q = conn.Prepare("SELECT t.employee_id, t.expires_at, " + std::string(kDriverColumns) +
                        " FROM driver_dial_tokens t JOIN drivers d ON d.id = t.driver_id "
                        "WHERE t.token = ?");
  q.With(token);
  // The expiry second itself counts as expired, matching the strict comparison in
  // IssueDriverToken. This test comes before the owner check, so an expired token answers 404 even
  // to another employee.
  if (!q.Next() || q.Int(1) <= now) {
    throw ApiError(404, std::string(order_msg::kDialTokenInvalid));
  }
  if (q.Int(0) != employee_id) throw ApiError(403, std::string(driver_msg::kTokenNotYours));
  return Driver{q.Int(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6), q.Text(7)};
}

// Works on bytes: finds the first run of digits, then tries the spoken form, then a decimal
// fraction. "9米6" and "9.6米" both give "9.6", and "13米" gives "13".
std::string TruckLength(std::string_view text) {
  // False past the end of the text, so the checks below may look ahead without testing the length
  // first.
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  size_t start = 0;
  while (start < text.size() && !digit(start)) ++start;
  if (start == text.size()) return {};
  size_t end = start;
  while (digit(end)) ++end;
  std::string length(text.substr(start, end - start));
  // Said the spoken way, "9米6" (blanks allowed before 米) is 9.6 m.
  constexpr std::string_view kMetre = "米";
  size_t after = end;
  while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
  // Exactly one digit must follow 米. "9米65" is not read as a spoken length and gives "9".
  if (text.substr(after, kMetre.size()) == kMetre && digit(after + kMetre.size()) &&
      !digit(after + kMetre.size() + 1)) {
    return length + "." + text[after + kMetre.size()];
  }
  // The dot is kept only when a digit follows it, so "9." gives "9".
  if (end < text.size() && text[end] == '.' && digit(end + 1)) {
    size_t fraction = end + 1;
    while (digit(fraction)) ++fraction;
    length += text.substr(end, fraction - end);
  }
  return length;
}

// The limit counts drivers, not runs: RunsQuery may return many runs of one driver, and Collect
// keeps the first and stops once enough drivers are found.
std::vector<DriverMatch> MatchDrivers(Connection& conn, const RouteWanted& wanted, size_t limit) {
  std::vector<DriverMatch> out;
  std::unordered_set<int64_t> seen;
  auto q = RunsQuery(conn, wanted);
  Collect(q, out, seen, limit);
  return out;
}

// Starts from the driver table rather than the trips, so drivers without a run can be found too.
// Having run the exact route ranks first, then the wanted truck length, then the number of such
// runs: one run with the right length comes before five runs with another length.
std::vector<DriverMatch> SearchDrivers(Connection& conn, int64_t employee_id, std::string_view text,
                                       const RouteWanted& wanted, size_t limit) {
  // Numbers are searched only from three digits on: "138" is tried against phones, "13" only
  // against names and plates.
  const std::string digits = DigitsOf(text);
  // Numbers leave masked except for the employee's own book (DriverJson):
  // a search finds the others only as far as their masks show.
  auto q = conn.Prepare(
      "SELECT " + std::string(kDriverColumns) +
      ", (SELECT COUNT(*) FROM driver_trips t WHERE t.driver_id = d.id AND t.origin = ?1 AND "
      "t.dest = ?2) AS on_route FROM drivers d "
      "WHERE instr(d.name, ?3) > 0 OR instr(d.plate, ?3) > 0 OR "
      "(length(?4) >= 3 AND CASE WHEN EXISTS (SELECT 1 FROM contacts c WHERE "
      "c.employee_id = ?7 AND c.phone = d.phone AND c.kind = 'driver' AND "
      "c.deleted_at IS NULL) THEN instr(d.phone, ?4) > 0 ELSE " +
      SqlSearchFindsHiddenNumber("d.phone", "?4") +
      " END) "
      "ORDER BY on_route > 0 DESC, d.vehicle_length = ?5 DESC, on_route DESC, d.id DESC LIMIT ?6");
  q.With(wanted.origin, wanted.dest, std::string(text), digits, wanted.vehicle_length,
         static_cast<int64_t>(limit), employee_id);
  std::vector<DriverMatch> out;
  while (q.Next()) {
    DriverMatch m;
    m.driver = ReadDriver(q);
    out.push_back(std::move(m));
  }
  // One more query per driver found, bounded by the limit; it prefers a run on the wanted route so
  // that MatchReasons can name it.
  for (auto& m : out) FillLatestRun(conn, m, wanted);
  return out;
}

// Two passes share `out` and `seen`: drivers with past deals for the shipper go in first, and
// drivers who ran the route fill what is left of the limit.
std::vector<DriverMatch> RecommendDrivers(Connection& conn, std::string_view shipper_phone,
                                          const RouteWanted& wanted, size_t limit) {
  std::vector<DriverMatch> out;
  std::unordered_set<int64_t> seen;
  // A blank or very short number skips the deals, so orders lacking a proper contact number are
  // not taken for one shipper's.
  if (shipper_phone.size() >= 7) {
    // Deals approved for this shipper are its completed orders (manual
    // deals among them) with the driver on them; an assignment alone, or an
    // order cancelled later, is no deal. The fee is the one kept when the
    // deal was approved, else the order's price difference.
    auto q = conn.Prepare(
        "SELECT " + std::string(kDriverColumns) +
        ", COUNT(*), MIN(deals.fee), MAX(deals.fee) FROM (SELECT o.driver_phone AS phone, "
        "COALESCE((SELECT r.service_fee FROM order_reviews r WHERE r.order_id = o.id AND "
        "r.review_type = 'deal' AND r.state = 'approved' ORDER BY r.id DESC LIMIT 1), "
        "o.shipper_price - o.driver_price) AS fee, o.status_updated_at AS at FROM orders o "
        "WHERE o.contact_phone = ?1 AND o.status = ?2 AND o.driver_phone <> '') deals "
        "JOIN drivers d ON d.phone = deals.phone GROUP BY d.id "
        "ORDER BY COUNT(*) DESC, MAX(deals.at) DESC, d.id DESC LIMIT ?3");
    q.With(shipper_phone, order_status::kCompleted, static_cast<int64_t>(limit));
    while (q.Next()) {
      DriverMatch m;
      m.driver = ReadDriver(q);
      m.prior_deal_count = q.Int(6);
      // MIN and MAX pass over deals without a fee, so these are null only when no deal has one:
      // fees of 200, none and 350 give 200 to 350.
      if (!q.IsNull(7)) m.fee_min = q.Real(7);
      if (!q.IsNull(8)) m.fee_max = q.Real(8);
      seen.insert(m.driver.id);
      out.push_back(std::move(m));
    }
    // The deals query carries no trip columns. This runs before the second pass, whose rows bring
    // their own run.
    for (auto& m : out) FillLatestRun(conn, m, wanted);
  }
  // With both places blank the second pass would offer every driver who ever ran anywhere.
  if (!wanted.origin.empty() || !wanted.dest.empty()) {
    // Of the drivers who ran the places, those whose truck fits the load
    // come first: length and type, then length, then type; each by its
    // latest run there. A part the order leaves blank fits nobody.
    std::string sql = "SELECT " + std::string(kDriverColumns) +
                      ", t.origin, t.dest, MAX(t.at) FROM driver_trips t "
                      "JOIN drivers d ON d.id = t.driver_id WHERE 1";
    if (!wanted.origin.empty()) sql += " AND t.origin = ?1";
    if (!wanted.dest.empty()) sql += " AND t.dest = ?2";
    // A length match scores 2 and a type match 1, so the totals run 3, 2, 1, 0. SQLite takes the
    // plain t.origin and t.dest from the row that holds MAX(t.at), which keeps place and time from
    // the same run.
    sql +=
        " GROUP BY d.id ORDER BY (?4 <> '' AND d.vehicle_length = ?4) * 2 + "
        "(?3 <> '' AND d.vehicle_type = ?3) DESC, MAX(t.at) DESC, d.id DESC";
    auto q = conn.Prepare(sql);
    // All four can be bound even if ?1 or ?2 was left out, because the ordering always names ?4,
    // the highest number.
    q.With(wanted.origin, wanted.dest, wanted.vehicle_type, wanted.vehicle_length);
    Collect(q, out, seen, limit);
  }
  return out;
}

// Compares the number exactly, and a deleted entry does not count. SearchDrivers has the same
// condition in its SQL; the two must change together, or a search would reveal more or less than
// the list shows.
bool InAddressBook(Connection& conn, int64_t employee_id, std::string_view phone) {
  auto q = conn.Prepare(
      "SELECT 1 FROM contacts WHERE employee_id = ? AND phone = ? AND kind = 'driver' "
      "AND deleted_at IS NULL");
  q.With(employee_id, phone);
  return q.Next();
}

// A max_files of 1 also sets the JSON shape ReadAssignment accepts, a plain string; raising it
// makes that member a list and breaks clients that send a string.
const std::array<ExtraImageKind, 6>& ExtraImageKinds() {
  static constexpr std::array<ExtraImageKind, 6> kKinds = {{{"id_card_front", 1},
                                                            {"id_card_back", 1},
                                                            {"portrait", 6},
                                                            {"cargo", 6},
                                                            {"road_transport", 1},
                                                            {"qualification", 1}}};
  return kKinds;
}

namespace {

// Missing, non-numeric, zero, negative and above 1e9 all come back as nullopt, so the caller
// answers them with one message. A number sent as a string, "100", is refused too.
std::optional<double> PositivePrice(const Json& body, std::string_view name) {
  auto it = body.find(std::string(name));
  if (it == body.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v) || v <= 0 || v > 1e9) return std::nullopt;
  return v;
}

// Length is measured after trimming and in bytes: 300 pass, 301 fail.
std::string UploadKey(const Json& value, std::string_view name) {
  if (!value.is_string()) field::Fail(name);
  std::string key = TrimText(value.get<std::string>());
  if (key.empty() || key.size() > 300) field::Fail(name);
  return key;
}

}  // namespace

// Stops at the first rule broken, so the client learns of one problem at a time. It cannot tell
// whether an upload exists or belongs to the caller; that is settled in UseUploads.
DriverAssignment ReadAssignment(const Json& body) {
  DriverAssignment a;
  a.phone = field::OptionalText(body, "phone", 64).value_or("");
  a.name = TrimText(field::OptionalText(body, "name", 400).value_or(""));
  a.plate = TrimText(field::OptionalText(body, "plate", 400).value_or(""));
  auto shipper = PositivePrice(body, "shipperPrice");
  auto driver = PositivePrice(body, "driverPrice");
  // A name of blanks only has been trimmed to nothing and counts as missing. The plate may stay
  // empty; RememberDriver then keeps the one on record.
  if (!IsPhoneNumber(a.phone) || a.name.empty() || !shipper || !driver) {
    throw ApiError(400, std::string(driver_msg::kFormIncomplete));
  }
  if (CharCount(a.name) > 40 || CharCount(a.plate) > 20) throw ApiError(400, "姓名或车牌太长");
  a.shipper_price = *shipper;
  a.driver_price = *driver;

  a.trade_channel = field::OptionalText(body, "tradeChannel", 40).value_or("");
  if (a.trade_channel != "offline" && a.trade_channel != "online_third") {
    throw ApiError(400, "交易渠道不正确");
  }
  // Platform fields sent with an offline trade are ignored and stay empty.
  if (a.trade_channel == "online_third") {
    a.online_platform = field::OptionalText(body, "onlinePlatform", 40).value_or("");
    if (a.online_platform != "manbang" && a.online_platform != "huolala" &&
        a.online_platform != "yidabao" && a.online_platform != "other") {
      throw ApiError(400, "请选择平台");
    }
    if (a.online_platform == "other") {
      a.online_platform_other =
          TrimText(field::OptionalText(body, "onlinePlatformOther", 400).value_or(""));
      if (a.online_platform_other.empty()) throw ApiError(400, "请填写其他平台名称");
      if (CharCount(a.online_platform_other) > 40) throw ApiError(400, "平台名称太长");
    }
    a.platform_order_no = TrimText(field::OptionalText(body, "platformOrderNo", 400).value_or(""));
    if (CharCount(a.platform_order_no) > 64) throw ApiError(400, "平台订单号太长");
  }

  auto licence = [&](std::string_view name) {
    auto text = field::OptionalText(body, name, 300);
    return text ? TrimText(*text) : std::string();
  };
  std::string vehicle = licence("vehicleLicenseUrl");
  std::string driving = licence("driverLicenseUrl");
  if (vehicle.empty() || driving.empty()) {
    throw ApiError(400, std::string(driver_msg::kLicencesMissing));
  }
  // The second value is the upload's purpose, which UseUploads compares with the stored row; it
  // differs from the member name in the body.
  a.uploads.push_back({vehicle, "vehicle_license"});
  a.uploads.push_back({driving, "driver_license"});

  Json extra = Json::object();
  // An absent member and a null both mean no extra pictures.
  if (auto it = body.find("extraImages"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) field::Fail("extraImages");
    for (const auto& [member, value] : it->items()) {
      const auto& kinds = ExtraImageKinds();
      const std::string& name = member;  // a lambda may not capture a structured binding
      auto kind = std::find_if(kinds.begin(), kinds.end(),
                               [&](const ExtraImageKind& k) { return k.key == name; });
      if (kind == kinds.end()) throw ApiError(400, "图片种类不正确");
      // A single-picture kind takes the bare key; even a list of one is refused by UploadKey.
      if (kind->max_files == 1) {
        std::string key = UploadKey(value, "extraImages");
        a.uploads.push_back({key, member});
        extra[member] = key;
        continue;
      }
      // An empty list is an error; a kind without pictures has to be left out.
      if (!value.is_array() || value.empty()) field::Fail("extraImages");
      // The message names 6, the limit of both list kinds in ExtraImageKinds, so a change there
      // needs a change here.
      if (value.size() > kind->max_files) throw ApiError(400, "图片最多 6 张");
      Json keys = Json::array();
      for (const auto& v : value) {
        std::string key = UploadKey(v, "extraImages");
        a.uploads.push_back({key, member});
        keys.push_back(key);
      }
      extra[member] = std::move(keys);
    }
  }
  // Catches one picture given twice, also under different kinds, before UseUploads would find it
  // already used by this same form. At most 18 keys can arrive (2 licences, 4 single pictures, two
  // lists of 6), so comparing each pair stays cheap.
  for (size_t i = 0; i < a.uploads.size(); ++i) {
    for (size_t j = i + 1; j < a.uploads.size(); ++j) {
      if (a.uploads[i].key == a.uploads[j].key) {
        throw ApiError(400, std::string(driver_msg::kUploadUnusable));
      }
    }
  }
  a.documents = Json{{"vehicleLicenseUrl", vehicle},
                     {"driverLicenseUrl", driving},
                     {"extraImages", std::move(extra)},
                     {"onlinePlatformOther", a.online_platform_other}};
  return a;
}

// Each UPDATE checks and claims a picture in one statement, so two forms cannot both take it. A
// throw part way leaves the earlier pictures marked unless the caller's transaction is rolled
// back.
void UseUploads(Connection& conn, int64_t employee_id, const std::vector<UploadUse>& uploads,
                int64_t now, int conflict_status) {
  for (const auto& u : uploads) {
    conn.Prepare(
            "UPDATE uploads SET used_at = ? WHERE key = ? AND employee_id = ? AND purpose = ? "
            "AND stored_at IS NOT NULL AND used_at IS NULL")
        .With(now, u.key, employee_id, u.purpose)
        .Run();
    // Reports on the latest write, so it has to be read before another one runs.
    if (conn.Changes() == 0) {
      // A picture of the caller's already used by an earlier form is a
      // repeat of that form; anything else is simply not usable.
      auto q = conn.Prepare(
          "SELECT 1 FROM uploads WHERE key = ? AND employee_id = ? AND purpose = ? "
          "AND used_at IS NOT NULL");
      q.With(u.key, employee_id, u.purpose);
      // With a conflict_status of 409, a picture the caller already used for this purpose answers
      // 409, while an unknown one or one not yet stored answers 400.
      throw ApiError(q.Next() ? conflict_status : 400, std::string(driver_msg::kUploadUnusable));
    }
  }
}

// The phone identifies the driver. On a known number a blank name or plate leaves the stored one,
// and vehicle type, length and created_at keep their first values whatever is passed.
int64_t RememberDriver(Connection& conn, const Driver& d, int64_t now) {
  conn.Prepare(
          "INSERT INTO drivers (name, phone, plate, vehicle_type, vehicle_length, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(phone) DO UPDATE SET "
          "name = CASE WHEN excluded.name = '' THEN name ELSE excluded.name END, "
          "plate = CASE WHEN excluded.plate = '' THEN plate ELSE excluded.plate END")
      .With(d.name, d.phone, d.plate, d.vehicle_type, d.vehicle_length, now)
      .Run();
  // Looked up by phone because an update inserts no row whose new id could be taken.
  auto q = conn.Prepare("SELECT id FROM drivers WHERE phone = ?");
  q.With(d.phone);
  return q.Next() ? q.Int(0) : 0;
}

}  // namespace backend
