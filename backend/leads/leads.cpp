/*
 * Answers what a lead means to one employee at one moment, and writes the changes of holder and
 * deadline that move it along. Reads go through one shared SELECT into a Lead carrying its current
 * feedback and deal totals; the rules on scope, claiming and phone visibility then work on that
 * Lead with the caller's `now`, and the JSON builders combine them. On the writing side HandLeads
 * starts a hold, RecordLeadFeedback turns it into a pool period, and ApplyLeadDeadlines takes the
 * lead from its holder once either runs out. The rules don't release an overdue lead themselves,
 * so it still counts as held until ApplyLeadDeadlines has run.
 */
#include "backend/leads/leads.h"

#include <algorithm>
#include <array>

#include "backend/messages/messages.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// A note is read under this wide bound so that its real limit, kLeadNoteMaxChars, is applied after
// trimming and answered with its own message.
constexpr size_t kAnyLength = 64 * 1024;  // the body limit bounds these
// Limits only the deals listed on a card. The deal count comes from kLeadSelect and covers them
// all, so a shipper with 35 deals shows 35 and lists the latest 20.
constexpr int64_t kCardDeals = 20;
constexpr int64_t kCardRoutes = 10;

struct ChannelInfo {
  std::string_view key;
  std::string_view label;
};
// EmployeeChannels returns the keys in this order to employees who have every channel.
constexpr std::array<ChannelInfo, 6> kChannels = {{
    {"a", "A线索"},
    {"b", "B线索"},
    {"c", "C线索"},
    {"d", "D线索"},
    {"e", "大客户线索"},
    {"a1", "A1货源"},
}};

// Null keeps an unknown weight or price apart from a real 0.
Json OptionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

std::string TimeOrEmpty(const std::optional<int64_t>& at) {
  return at ? BackendTime(*at) : std::string();
}

// The columns ReadLead reads, over `leads l LEFT JOIN lead_feedbacks f`.
constexpr std::string_view kLeadSelect =
    "SELECT l.id, l.channel, l.employee_id, l.contact_name, l.contact_phone, l.confidential, "
    "l.cargo_name, l.vehicle_type, l.vehicle_length, l.weight_tons, l.origin, l.dest, "
    "l.freight_amount, l.remark, l.watched, l.wechat_id, l.status_label, l.reclaim_kind, "
    "l.reclaim_at, l.reclaim_at_text, l.handed_at, l.pool_since, l.pool_seq, l.created_at, "
    "f.id, f.result, f.next_contact_at, f.note, f.blacklist_reason, f.created_at, "
    "(SELECT COUNT(*) FROM shipper_deals d WHERE d.phone = l.contact_phone AND "
    "l.contact_phone <> ''), "
    "(SELECT MAX(d.deal_at) FROM shipper_deals d WHERE d.phone = l.contact_phone AND "
    "l.contact_phone <> '') "
    "FROM leads l LEFT JOIN lead_feedbacks f ON f.id = l.feedback_id ";

// `c` is the column of the feedback id; the other five must follow in the order read here.
// kLeadSelect, OrderLeadFeedbackJson and OrderLeadFeedbacks all select them that way, so a change
// here means changing all three.
LeadFeedback ReadFeedbackRow(const Query& q, int c) {
  LeadFeedback f;
  f.id = q.Int(c);
  f.result = q.Text(c + 1);
  f.next_contact_at = q.OptionalInt(c + 2);
  f.note = q.Text(c + 3);
  f.blacklist_reason = q.Text(c + 4);
  f.created_at = q.Int(c + 5);
  return f;
}

// Columns are taken by position, so this sequence and the one in kLeadSelect must change together.
// A column added to only one of them shifts every later field without an error.
Lead ReadLead(const Query& q) {
  auto real = [&q](int c) { return q.IsNull(c) ? std::nullopt : std::optional<double>(q.Real(c)); };
  Lead l;
  int c = 0;
  l.id = q.Int(c++);
  l.channel = q.Text(c++);
  l.employee_id = q.OptionalInt(c++);
  l.contact_name = q.Text(c++);
  l.contact_phone = q.Text(c++);
  l.confidential = q.Int(c++) != 0;
  l.cargo_name = q.Text(c++);
  l.vehicle_type = q.Text(c++);
  l.vehicle_length = q.Text(c++);
  l.weight_tons = real(c++);
  l.origin = q.Text(c++);
  l.dest = q.Text(c++);
  l.freight_amount = real(c++);
  l.remark = q.Text(c++);
  l.watched = q.Int(c++) != 0;
  l.wechat_id = q.Text(c++);
  l.status_label = q.OptionalText(c++);
  l.reclaim_kind = q.Text(c++);
  l.reclaim_at = q.OptionalInt(c++);
  l.reclaim_at_text = q.Text(c++);
  l.handed_at = q.OptionalInt(c++);
  l.pool_since = q.OptionalInt(c++);
  l.pool_seq = q.OptionalInt(c++);
  l.created_at = q.Int(c++);
  // The LEFT JOIN leaves the feedback id null for a lead that has no feedback. The six feedback
  // columns are there either way, so `c` moves past them in both cases and the deal count is read
  // from column 30.
  if (!q.IsNull(c)) l.feedback = ReadFeedbackRow(q, c);
  c += 6;
  l.deal_count = q.Int(c++);
  l.last_deal_at = q.OptionalInt(c++);
  return l;
}

std::vector<Lead> ReadLeads(Query& q) {
  std::vector<Lead> out;
  while (q.Next()) out.push_back(ReadLead(q));
  return out;
}

// "刘建华（寿光 → 北京）", "货主" for a lead without a name.
std::string ShipperText(const std::string& name, const std::string& route) {
  return (name.empty() ? "货主" : name) + (route.empty() ? "" : "（" + route + "）");
}

// When an unclaimed a1 lead stops being claimable.
std::optional<int64_t> ClaimDeadline(const Lead& l) {
  // No pool time means no deadline, which ClaimExpired takes as expired rather than as open
  // without end.
  if (!l.pool_since) return std::nullopt;
  return *l.pool_since + kLeadClaimWindow;
}

}  // namespace

// ---- Channels and scopes ----

std::string_view ChannelLabel(std::string_view channel) {
  for (const auto& c : kChannels) {
    if (c.key == channel) return c.label;
  }
  return {};
}

// Scoped channels are those whose leads are handed out and then held; a1 is left out because its
// leads are claimed from a pool. NoteReturningLeads spells out the same five keys in its SQL, so a
// new channel has to be added there too.
bool IsScopedChannel(std::string_view channel) {
  return channel == "a" || channel == "b" || channel == "c" || channel == "d" || channel == "e";
}

std::vector<std::string_view> EmployeeChannels(const Employee& employee) {
  // Dispatchers work the plain shipper leads, the development leads of
  // channel c and the claim pool; everyone else every channel.
  if (employee.group_type == "dispatch") return {"a", "c", kClaimChannel};
  // The views point at the string literals in kChannels, so they stay valid after this vector is
  // gone.
  std::vector<std::string_view> all;
  for (const auto& c : kChannels) all.push_back(c.key);
  return all;
}

bool HasChannel(const Employee& employee, std::string_view channel) {
  auto channels = EmployeeChannels(employee);
  return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

// An unknown scope gives nullopt instead of a default, which leaves the answer to the caller.
std::optional<LeadScope> ParseScope(std::string_view scope) {
  if (scope == "open") return LeadScope::kOpen;
  if (scope == "followed") return LeadScope::kFollowed;
  if (scope == "holding") return LeadScope::kHolding;
  if (scope == "returning") return LeadScope::kReturning;
  return std::nullopt;
}

// ---- Feedback ----

const std::vector<FeedbackResult>& FeedbackResults() {
  // The last field says whether the result may carry a next contact time. The vector is built once
  // and not changed afterwards, so ReadFeedbackInput can keep a pointer to an entry.
  static const std::vector<FeedbackResult> results = {
      {"booked", "约了下次发货", true},     {"idle", "这阵不发", true},
      {"has_cargo", "这票有货要做", true},  {"no_answer", "打不通", true},
      {"invalid", "空号或不是货主", false}, {"from_info_dept", "信息部", false},
  };
  return results;
}

// Order feedback stores "from_info_dept" as result "invalid" with that word as the reason, so the
// pair is checked first to give the same label as the plain result. A stored result that is not in
// the list, such as "call_back", gives an empty label and no error.
std::string_view ResultLabel(std::string_view result, std::string_view blacklist_reason) {
  if (result == "invalid" && blacklist_reason == "from_info_dept") return "信息部";
  for (const auto& r : FeedbackResults()) {
    if (r.key == result) return r.label;
  }
  return {};
}

// Checks run in a fixed order (result, time, note, blacklist reason), and the first failure is the
// one the user is told. A blacklist reason is read only for feedback given from an order;
// otherwise it is ignored and stays empty.
FeedbackInput ReadFeedbackInput(const Json& body, bool from_order) {
  FeedbackInput in;
  in.result = TrimText(field::OptionalText(body, "result", 64).value_or(""));
  const FeedbackResult* result = nullptr;
  for (const auto& r : FeedbackResults()) {
    if (r.key == in.result) result = &r;
  }
  if (result == nullptr) throw ApiError(400, std::string(lead_msg::kResultMissing));

  std::string time = TrimText(field::OptionalText(body, "nextContactOn", 64).value_or(""));
  // A time sent with a result that takes none is dropped, not refused. Of the results that take
  // one, only "booked" must have it; the others may leave it empty, but a time that is given must
  // parse.
  if (result->takes_time) {
    if (time.empty() && in.result == "booked") {
      throw ApiError(400, std::string(lead_msg::kTimeMissing));
    }
    if (!time.empty()) {
      in.next_contact_at = ParseBackendTime(time);
      if (!in.next_contact_at) throw ApiError(400, std::string(lead_msg::kTimeBad));
    }
  }

  in.note = TrimText(field::OptionalText(body, "note", kAnyLength).value_or(""));
  if (CharCount(in.note) > kLeadNoteMaxChars) {
    throw ApiError(400, std::string(lead_msg::kNoteTooLong));
  }

  if (from_order) {
    std::string reason = TrimText(field::OptionalText(body, "blacklistReason", 64).value_or(""));
    // An unknown reason is refused even when the result is not "invalid" and the reason would be
    // dropped further down.
    if (!reason.empty() && CorrectionReasonLabel(reason).empty()) {
      throw ApiError(400, std::string(lead_msg::kBlacklistBad));
    }
    // Replaces whatever reason was sent. From an order, result "from_info_dept" is stored as
    // "invalid" with reason "from_info_dept"; from a lead it stays as it is, with no reason.
    if (in.result == "from_info_dept") {
      in.result = "invalid";
      reason = "from_info_dept";
    }
    // Only a lead that is no lead at all is blacklisted.
    if (in.result == "invalid") in.blacklist_reason = reason;
  }
  return in;
}

Json FeedbackJson(const LeadFeedback& f) {
  return Json{{"result", f.result},
              {"resultLabel", ResultLabel(f.result, f.blacklist_reason)},
              {"nextContactOn", TimeOrEmpty(f.next_contact_at)},
              {"note", f.note},
              {"blacklistReason", f.blacklist_reason}};
}

// ---- Viewer ----

LeadViewer ViewerOf(Connection& conn, int64_t employee_id) {
  // Finds the lead whose feedback the employee owes first: the one handed over earliest, by
  // creation time if no handing time is stored, and by id on a tie. It is a snapshot, so after a
  // feedback the viewer has to be built again before PhoneShown opens the next number.
  LeadViewer v;
  v.employee_id = employee_id;
  auto q = conn.Prepare(
      "SELECT id FROM leads WHERE employee_id = ? AND channel <> 'a1' AND feedback_id IS NULL "
      "ORDER BY COALESCE(handed_at, created_at), id LIMIT 1");
  q.With(employee_id);
  if (q.Next()) v.first_waiting = q.Int(0);
  return v;
}

// ---- Rules at a moment ----

bool IsHeldBy(const Lead& l, int64_t employee_id) {
  return l.employee_id && *l.employee_id == employee_id;
}

// The deadline itself already counts as expired: with pool time T and window W, a lead can be
// claimed at T+W-1 and no longer at T+W. Leads that have a holder or belong to another channel are
// never expired in this sense.
bool ClaimExpired(const Lead& l, int64_t now) {
  if (l.channel != kClaimChannel || l.employee_id) return false;
  auto deadline = ClaimDeadline(l);
  return !deadline || now >= *deadline;
}

bool CanClaim(const Lead& l, int64_t now) {
  return l.channel == kClaimChannel && !l.employee_id && !ClaimExpired(l, now);
}

// Open and followed split the leads in two by feedback; holding is the part of open, and returning
// the part of followed, whose deadline is near. The holder is not looked at, so callers must pick
// the leads first, as CountLeads does.
bool InScope(const Lead& l, LeadScope scope, int64_t now) {
  const bool fed = l.feedback.has_value();
  switch (scope) {
    case LeadScope::kOpen:
      return !fed;
    case LeadScope::kFollowed:
      return fed;
    // An overdue deadline gives a negative difference and so still counts as near. A lead whose
    // reclaim time exists only as text has no `reclaim_at` and falls in neither of the two near
    // scopes.
    case LeadScope::kHolding:
      return !fed && l.reclaim_kind == lead_kind::kHold && l.reclaim_at &&
             *l.reclaim_at - now <= kLeadHoldingWindow;
    case LeadScope::kReturning:
      return fed && l.reclaim_kind == lead_kind::kPool && l.reclaim_at &&
             *l.reclaim_at - now <= kLeadReturningWindow;
  }
  return false;
}

// Decides between the full and the masked number, for the list and the card alike.
bool PhoneShown(const Lead& l, const LeadViewer& viewer) {
  if (!IsHeldBy(l, viewer.employee_id)) return false;  // pool leads are claimed first
  // Claimed a1 leads and leads already followed up show their number at once; only waiting leads
  // of the scoped channels have to queue.
  if (!IsScopedChannel(l.channel) || l.feedback) return true;
  // Waiting numbers open one at a time. If leads 7 and 9 both wait and 7 was handed over first,
  // only 7 shows its number until it has feedback.
  return !viewer.first_waiting || *viewer.first_waiting == l.id;
}

std::string LeadStatusLabel(const Lead& l, int64_t now) {
  // A stored label wins even when it is an empty text; only a lead with no stored label gets one
  // worked out from its state.
  if (l.status_label) return *l.status_label;
  if (!l.employee_id) {
    if (l.channel != kClaimChannel) return {};
    return ClaimExpired(l, now) ? "已过期" : "待认领";
  }
  if (!IsScopedChannel(l.channel)) return l.feedback ? "已反馈" : "已认领";
  if (l.feedback) return InScope(l, LeadScope::kReturning, now) ? "即将回收" : "已反馈";
  return InScope(l, LeadScope::kHolding, now) ? "即将收回" : "待跟进";
}

// The four counts overlap and must not be added up: a waiting lead close to its deadline counts in
// both open and holding.
LeadCounts CountLeads(const std::vector<Lead>& leads, int64_t now) {
  LeadCounts c;
  for (const auto& l : leads) {
    if (!l.employee_id) continue;
    c.open += InScope(l, LeadScope::kOpen, now);
    c.followed += InScope(l, LeadScope::kFollowed, now);
    c.holding += InScope(l, LeadScope::kHolding, now);
    c.returning += InScope(l, LeadScope::kReturning, now);
  }
  return c;
}

// One missing end is shown as a dash, as in "— → 上海". With both missing the text is empty, and
// ShipperText then leaves out its brackets.
std::string RouteText(std::string_view origin, std::string_view dest) {
  if (origin.empty() && dest.empty()) return {};
  return std::string(origin.empty() ? "—" : origin) + " → " +
         std::string(dest.empty() ? "—" : dest);
}

// Whole units, rounded down: 90000 seconds read as 1 day and 7199 as 1 hour. Zero and negative
// values fall into the last text.
std::string LeftText(int64_t seconds) {
  if (seconds >= 86400) return "还剩 " + std::to_string(seconds / 86400) + " 天";
  if (seconds >= 3600) return "还剩 " + std::to_string(seconds / 3600) + " 小时";
  return "还剩不到 1 小时";
}

// ---- JSON ----

Json LeadJson(const Lead& l, const LeadViewer& viewer, int64_t now) {
  // The result, feedback, WeChat id and watch mark go out only to the lead's holder; other viewers
  // get them empty, null or false, so the object has the same keys for everyone.
  const bool held = IsHeldBy(l, viewer.employee_id);
  const bool shown = PhoneShown(l, viewer);
  std::string reclaim_at;
  std::string_view reclaim_kind;
  // The holder sees the hold or pool deadline, falling back to the imported text when no time
  // could be stored as a number. For other viewers an a1 lead shows the end of its claim window
  // instead.
  if (held) {
    reclaim_at = l.reclaim_at ? BackendTime(*l.reclaim_at) : l.reclaim_at_text;
    reclaim_kind = l.reclaim_kind;
  } else if (l.channel == kClaimChannel) {
    reclaim_at = TimeOrEmpty(ClaimDeadline(l));
    reclaim_kind = lead_kind::kClaim;
  }
  Json j = Json::object();
  j["id"] = l.id;
  j["channel"] = l.channel;
  j["channelLabel"] = ChannelLabel(l.channel);
  j["statusLabel"] = LeadStatusLabel(l, now);
  j["contactName"] = l.contact_name;
  j["contactPhone"] = shown ? l.contact_phone : MaskPhone(l.contact_phone);
  j["cargoName"] = l.cargo_name;
  j["vehicleType"] = l.vehicle_type;
  j["vehicleLength"] = l.vehicle_length;
  j["weightTons"] = OptionalNumber(l.weight_tons);
  j["origin"] = l.origin;
  j["dest"] = l.dest;
  j["freightAmount"] = OptionalNumber(l.freight_amount);
  j["remark"] = l.remark;
  j["canClaim"] = CanClaim(l, now);
  j["deadlineExpired"] = ClaimExpired(l, now);
  // A confidential shipper reads as one without deals: the count is 0 and the last date is empty.
  // The card copies both values from here.
  j["dealCount"] = l.confidential ? 0 : l.deal_count;
  j["lastDealAt"] = l.confidential || !l.last_deal_at ? std::string()
                                                      : BackendTime(*l.last_deal_at).substr(0, 10);
  j["result"] = held && l.feedback ? l.feedback->result : "";
  j["reclaimAt"] = reclaim_at;
  j["reclaimKind"] = reclaim_kind;
  j["watched"] = held && l.watched;
  j["feedback"] = held && l.feedback ? FeedbackJson(*l.feedback) : Json(nullptr);
  j["wechatId"] = held ? l.wechat_id : "";
  return j;
}

Json LeadCardJson(Connection& conn, const Lead& l, const LeadViewer& viewer, int64_t now) {
  // The card takes the masked number, deadline and held-only fields from the list row, so the two
  // views of a lead can't disagree.
  Json row = LeadJson(l, viewer, now);
  Json routes = Json::array();
  Json deals = Json::array();
  // Without this check an empty number would match any deals stored with an empty phone.
  // kLeadSelect guards its deal count in the same way.
  if (!l.contact_phone.empty()) {
    auto r = conn.Prepare(
        "SELECT origin, dest, COUNT(*) FROM shipper_deals WHERE phone = ? "
        "GROUP BY origin, dest ORDER BY COUNT(*) DESC, MAX(deal_at) DESC LIMIT ?");
    r.With(l.contact_phone, kCardRoutes);
    while (r.Next()) {
      routes.push_back(Json{{"origin", r.Text(0)}, {"dest", r.Text(1)}, {"count", r.Int(2)}});
    }
  }
  // A confidential shipper's deals stay on the backend.
  if (!l.contact_phone.empty() && !l.confidential) {
    auto d = conn.Prepare(
        "SELECT origin, dest, cargo, vehicle, deal_at, deal_price, profit FROM shipper_deals "
        "WHERE phone = ? ORDER BY deal_at DESC, id DESC LIMIT ?");
    d.With(l.contact_phone, kCardDeals);
    while (d.Next()) {
      auto real = [&d](int c) {
        return d.IsNull(c) ? std::nullopt : std::optional<double>(d.Real(c));
      };
      deals.push_back(Json{{"origin", d.Text(0)},
                           {"dest", d.Text(1)},
                           {"cargo", d.Text(2)},
                           {"vehicle", d.Text(3)},
                           {"at", BackendTime(d.Int(4))},
                           {"dealPrice", OptionalNumber(real(5))},
                           {"profit", OptionalNumber(real(6))}});
    }
  }
  return Json{{"id", l.id},
              {"channel", l.channel},
              {"channelLabel", row["channelLabel"]},
              {"contactName", l.contact_name},
              {"contactPhone", row["contactPhone"]},
              {"phoneVisible", PhoneShown(l, viewer)},
              {"dealHidden", l.confidential},
              {"dealCount", row["dealCount"]},
              {"lastDealAt", row["lastDealAt"]},
              {"reclaimAt", row["reclaimAt"]},
              {"reclaimKind", row["reclaimKind"]},
              {"wechatId", row["wechatId"]},
              {"watched", row["watched"]},
              {"feedback", row["feedback"]},
              {"routes", std::move(routes)},
              {"deals", std::move(deals)}};
}

Json CountsJson(const LeadCounts& c) {
  return Json{{"open", c.open},
              {"followed", c.followed},
              {"returning", c.returning},
              {"holding", c.holding}};
}

// ---- Storage ----

std::optional<Lead> LoadLead(Connection& conn, int64_t id) {
  auto q = conn.Prepare(std::string(kLeadSelect) + "WHERE l.id = ?");
  q.With(id);
  if (!q.Next()) return std::nullopt;
  return ReadLead(q);
}

// The rows come in no set order, since the query has no ORDER BY; a caller that needs one must
// sort them. The same goes for the other two list loaders.
std::vector<Lead> LoadHeldLeads(Connection& conn, int64_t employee_id, std::string_view channel) {
  auto q = conn.Prepare(std::string(kLeadSelect) + "WHERE l.employee_id = ? AND l.channel = ?");
  q.With(employee_id, channel);
  return ReadLeads(q);
}

std::vector<Lead> LoadAllHeldLeads(Connection& conn, int64_t employee_id) {
  auto q = conn.Prepare(std::string(kLeadSelect) + "WHERE l.employee_id = ?");
  q.With(employee_id);
  return ReadLeads(q);
}

// Reaches back further than the claim window by kLeadExpiredShownFor, so leads that expired
// recently are still returned and shown as expired, while CanClaim refuses them. Leads excluded
// for this employee are left out.
std::vector<Lead> LoadClaimPool(Connection& conn, int64_t employee_id, int64_t now) {
  auto q = conn.Prepare(std::string(kLeadSelect) +
                        "WHERE l.channel = 'a1' AND l.employee_id IS NULL AND l.pool_since > ? "
                        "AND NOT EXISTS (SELECT 1 FROM lead_exclusions x WHERE x.lead_id = l.id "
                        "AND x.employee_id = ?)");
  q.With(now - kLeadClaimWindow - kLeadExpiredShownFor, employee_id);
  return ReadLeads(q);
}

// The id and feedback of `l` are not written, because a feedback row needs the lead's id first. A
// caller with feedback inserts it afterwards and sets `feedback_id`, as InsertDemoLead does. The
// values are bound by position and must follow the column list.
int64_t InsertLead(Connection& conn, const Lead& l) {
  conn.Prepare(
          "INSERT INTO leads (channel, employee_id, contact_name, contact_phone, confidential, "
          "cargo_name, vehicle_type, vehicle_length, weight_tons, origin, dest, freight_amount, "
          "remark, watched, wechat_id, status_label, reclaim_kind, reclaim_at, reclaim_at_text, "
          "handed_at, pool_since, pool_seq, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .With(l.channel, l.employee_id, l.contact_name, l.contact_phone, l.confidential, l.cargo_name,
            l.vehicle_type, l.vehicle_length, l.weight_tons, l.origin, l.dest, l.freight_amount,
            l.remark, l.watched, l.wechat_id, l.status_label, l.reclaim_kind, l.reclaim_at,
            l.reclaim_at_text, l.handed_at, l.pool_since, l.pool_seq, l.created_at)
      .Run();
  return conn.LastInsertId();
}

// Adds the row only. A lead's feedback becomes current when `feedback_id` points to it, as
// RecordLeadFeedback sees to; an order's is found by `order_id`, the newest row counting.
int64_t InsertFeedback(Connection& conn, std::optional<int64_t> lead_id,
                       std::optional<int64_t> order_id, int64_t employee_id,
                       const FeedbackInput& in, int64_t at) {
  conn.Prepare(
          "INSERT INTO lead_feedbacks (lead_id, order_id, employee_id, result, next_contact_at, "
          "note, blacklist_reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .With(lead_id, order_id, employee_id, in.result, in.next_contact_at, in.note,
            in.blacklist_reason, at)
      .Run();
  return conn.LastInsertId();
}

// Takes back the leads whose hold or pool period has ended and returns how many moved. A second
// call with the same `now` finds nothing left to do, as the first has cleared their holder and
// deadline.
int ApplyLeadDeadlines(Connection& conn, int64_t now) {
  struct Due {
    int64_t id;
    int64_t employee_id;
    std::string kind;
    // The deadline, not the time of this call, dates all that follows. A lead due at 10:00 and
    // handled at 13:00 is excluded, reported or put back in the a1 pool as of 10:00, so a late run
    // gives no extra time.
    int64_t at;
    std::string name;
    std::string route;
  };
  std::vector<Due> due;
  {
    // The due leads are collected before the first update, so no query is still reading the table
    // while its rows change.
    auto q = conn.Prepare(
        "SELECT id, employee_id, reclaim_kind, reclaim_at, contact_name, origin, dest FROM leads "
        "WHERE employee_id IS NOT NULL AND reclaim_at <= ? AND reclaim_kind IN ('hold', 'pool')");
    q.With(now);
    while (q.Next()) {
      due.push_back(
          {q.Int(0), q.Int(1), q.Text(2), q.Int(3), q.Text(4), RouteText(q.Text(5), q.Text(6))});
    }
  }
  if (due.empty()) return 0;
  int moved = 0;
  Transaction tx(conn);
  // The UPDATE repeats the holder, kind and deadline read above. A feedback recorded in between
  // has moved the deadline, so the row no longer matches and the lead stays with its holder.
  for (const Due& d : due) {
    // A lead back in the a1 pool can be claimed for a day from its return.
    conn.Prepare(
            "UPDATE leads SET employee_id = NULL, feedback_id = NULL, watched = 0, "
            "handed_at = NULL, reclaim_kind = '', reclaim_at = NULL, "
            "pool_since = CASE WHEN channel = 'a1' THEN ?1 ELSE NULL END "
            "WHERE id = ?2 AND employee_id = ?3 AND reclaim_kind = ?4 AND reclaim_at = ?1")
        .With(d.at, d.id, d.employee_id, d.kind)
        .Run();
    if (conn.Changes() == 0) continue;  // another request got there first
    ++moved;
    // A hold that ran out without feedback excludes the employee from getting or seeing this lead
    // in the pool again. A lead that was followed up and then left alone only brings a
    // notification, and its last holder may be handed it again.
    if (d.kind == lead_kind::kHold) {
      conn.Prepare(
              "INSERT OR IGNORE INTO lead_exclusions (lead_id, employee_id, created_at) "
              "VALUES (?, ?, ?)")
          .With(d.id, d.employee_id, d.at)
          .Run();
    } else {
      AddNotification(conn,
                      {.employee_id = d.employee_id,
                       .kind = notification_kind::kAlert,
                       .category = notification_category::kLeadReturned,
                       .title = "线索已回到线索池",
                       .body = ShipperText(d.name, d.route) + " 15 天内没有再跟进，已回到线索池。",
                       .ref_type = ref_type::kLead,
                       .ref_id = d.id,
                       .at = d.at});
    }
  }
  tx.Commit();
  return moved;
}

// Tells an employee once for each deadline that a followed lead is about to leave. `reclaim_noted`
// keeps the deadline already told, so a new feedback, which moves `reclaim_at`, makes the lead due
// for a notice again.
int NoteReturningLeads(Connection& conn, int64_t employee_id, int64_t now) {
  struct Near {
    int64_t id;
    int64_t at;
    std::string name;
    std::string route;
  };
  std::vector<Near> near;
  {
    // IS NOT also matches while `reclaim_noted` is still null; with <> the comparison would be
    // null and a first notice would never go out. Deadlines already passed are left to
    // ApplyLeadDeadlines.
    auto q = conn.Prepare(
        "SELECT id, reclaim_at, contact_name, origin, dest FROM leads WHERE employee_id = ? AND "
        "reclaim_kind = 'pool' AND reclaim_at > ? AND reclaim_at <= ? AND "
        "channel IN ('a', 'b', 'c', 'd', 'e') AND reclaim_noted IS NOT reclaim_at");
    q.With(employee_id, now, now + kLeadReturningWindow);
    while (q.Next()) {
      near.push_back({q.Int(0), q.Int(1), q.Text(2), RouteText(q.Text(3), q.Text(4))});
    }
  }
  if (near.empty()) return 0;
  int told = 0;
  Transaction tx(conn);
  for (const Near& n : near) {
    conn.Prepare(
            "UPDATE leads SET reclaim_noted = reclaim_at WHERE id = ? AND employee_id = ? AND "
            "reclaim_kind = 'pool' AND reclaim_at = ? AND reclaim_noted IS NOT reclaim_at")
        .With(n.id, employee_id, n.at)
        .Run();
    if (conn.Changes() == 0) continue;  // told by another request, or followed up meanwhile
    ++told;
    // Dated at the moment the lead entered the returning window, however much later this call
    // runs.
    AddNotification(conn, {.employee_id = employee_id,
                           .kind = notification_kind::kAlert,
                           .category = kShipperReclaim,
                           .title = "线索即将回到线索池",
                           .body = ShipperText(n.name, n.route) +
                                   " 再有 5 天没有跟进就会回到线索池，跟进一次可再留 15 天。",
                           .ref_type = ref_type::kLead,
                           .ref_id = n.id,
                           .at = n.at - kLeadReturningWindow});
  }
  tx.Commit();
  return told;
}

// Gives up to `count` unheld leads of a scoped channel to the employee, oldest first, and returns
// the ids it really handed over. There may be fewer than asked for when the pool is short or
// another request took some.
std::vector<int64_t> HandLeads(Connection& conn, int64_t employee_id, std::string_view channel,
                               int count, int64_t now) {
  std::vector<int64_t> handed;
  if (!IsScopedChannel(channel) || count <= 0) return handed;
  Transaction tx(conn);
  std::vector<int64_t> candidates;
  {
    auto q = conn.Prepare(
        "SELECT id FROM leads l WHERE channel = ? AND employee_id IS NULL AND NOT EXISTS "
        "(SELECT 1 FROM lead_exclusions x WHERE x.lead_id = l.id AND x.employee_id = ?) "
        "ORDER BY created_at, id LIMIT ?");
    q.With(channel, employee_id, static_cast<int64_t>(count));
    while (q.Next()) candidates.push_back(q.Int(0));
  }
  for (int64_t id : candidates) {
    // The old `feedback_id` is cleared so that the lead starts as open for its new holder, while
    // the feedback rows themselves stay stored. The check for a missing holder keeps two requests
    // from handing out the same lead.
    conn.Prepare(
            "UPDATE leads SET employee_id = ?, handed_at = ?, reclaim_kind = ?, reclaim_at = ?, "
            "feedback_id = NULL, watched = 0, pool_since = NULL "
            "WHERE id = ? AND employee_id IS NULL")
        .With(employee_id, now, lead_kind::kHold, now + kLeadHoldPeriod, id)
        .Run();
    if (conn.Changes() == 1) handed.push_back(id);
  }
  tx.Commit();
  return handed;
}

// Each feedback restarts the full pool period from `now`; time left from the hold or an earlier
// feedback is not added.
void RecordLeadFeedback(Connection& conn, int64_t lead_id, int64_t employee_id,
                        const FeedbackInput& input, int64_t now) {
  Transaction tx(conn);
  int64_t feedback = InsertFeedback(conn, lead_id, std::nullopt, employee_id, input, now);
  conn.Prepare(
          "UPDATE leads SET feedback_id = ?, reclaim_kind = ?, reclaim_at = ? "
          "WHERE id = ? AND employee_id = ?")
      .With(feedback, lead_kind::kPool, now + kLeadPoolPeriod, lead_id, employee_id)
      .Run();
  // Reached when the lead is gone or has another holder by now. Throwing before the commit keeps
  // the feedback row inserted above from being committed without a lead pointing to it.
  if (conn.Changes() == 0) throw ApiError(404, std::string(lead_msg::kNotFound));
  tx.Commit();
}

// Null means the order has no feedback yet; otherwise the row with the highest id is the current
// one.
Json OrderLeadFeedbackJson(Connection& conn, int64_t order_id) {
  auto q = conn.Prepare(
      "SELECT id, result, next_contact_at, note, blacklist_reason, created_at "
      "FROM lead_feedbacks WHERE order_id = ? ORDER BY id DESC LIMIT 1");
  q.With(order_id);
  if (!q.Next()) return nullptr;
  return FeedbackJson(ReadFeedbackRow(q, 0));
}

// Fetches in one query what OrderLeadFeedbackJson gives for a single order. Rows are chosen by who
// holds the order now, not by who wrote the feedback, and orders without feedback have no entry in
// the map.
std::unordered_map<int64_t, Json> OrderLeadFeedbacks(Connection& conn, int64_t employee_id) {
  std::unordered_map<int64_t, Json> out;
  auto q = conn.Prepare(
      "SELECT f.order_id, f.id, f.result, f.next_contact_at, f.note, f.blacklist_reason, "
      "f.created_at FROM lead_feedbacks f JOIN orders o ON o.id = f.order_id "
      "WHERE o.employee_id = ? ORDER BY f.id");
  q.With(employee_id);
  while (q.Next()) out[q.Int(0)] = FeedbackJson(ReadFeedbackRow(q, 1));  // the latest stays
  return out;
}

}  // namespace backend
