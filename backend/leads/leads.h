// Lead rules: channels and scopes, who sees a shipper's number, the hold and
// pool deadlines, feedback and its validation, the lead JSON the desktop
// client reads, and the loaders and writers behind them.
//
// A lead is handed to one employee at a time. Until its first feedback it
// carries a `hold` deadline: passed without feedback, the lead is taken back
// and never handed to that employee again. Each feedback sets a `pool`
// deadline 15 days ahead: in its last five days the employee is told so,
// and once passed, the lead returns to the pool and the employee gets a
// notification. Leads of the claim channel `a1` wait in a pool that every
// employee sees and may claim for 24 hours.
//
// Nothing runs in the background: ApplyLeadDeadlines writes the passed
// deadlines whenever leads are read, each transition one conditional update;
// NoteReturningLeads tells of near ones whenever notifications are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/auth/accounts.h"
#include "backend/core/api.h"
#include "backend/core/db.h"

namespace backend {

inline constexpr int64_t kLeadHoldPeriod = 48 * 3600;       // handed, until feedback is due
inline constexpr int64_t kLeadHoldingWindow = 24 * 3600;    // "holding": the hold's last day
inline constexpr int64_t kLeadPoolPeriod = 15 * 86400;      // after each feedback
inline constexpr int64_t kLeadReturningWindow = 5 * 86400;  // "returning": the pool's last days
inline constexpr int64_t kLeadClaimWindow = 24 * 3600;      // a1 pool leads, unclaimed
inline constexpr int64_t kLeadExpiredShownFor = 24 * 3600;  // expired a1 leads still listed
inline constexpr size_t kLeadNoteMaxChars = 500;
inline constexpr size_t kLeadWechatMaxChars = 32;
inline constexpr size_t kLeadListLimit = 2000;

namespace lead_kind {
inline constexpr std::string_view kHold = "hold";
inline constexpr std::string_view kPool = "pool";
inline constexpr std::string_view kClaim =
    "claim";  // a1 pool leads: until when they can be claimed
}  // namespace lead_kind

inline constexpr std::string_view kClaimChannel = "a1";
inline constexpr std::string_view kShipperReclaim = "shipper_reclaim";  // notification category

// Texts of refusals.
namespace lead_msg {
inline constexpr std::string_view kNotFound = "线索不存在";
inline constexpr std::string_view kTaken = "已被他人认领";
inline constexpr std::string_view kAlreadyYours = "你已认领这条线索";
inline constexpr std::string_view kChanged = "线索状态已变化，请刷新";
inline constexpr std::string_view kClaimExpired = "这条线索超过 24 小时没人认领，已过期";
inline constexpr std::string_view kBadChannel = "线索渠道不正确";
inline constexpr std::string_view kBadScope = "线索分类不正确";
inline constexpr std::string_view kBadPhone = "手机号请输入 4 到 11 位数字";
inline constexpr std::string_view kResultMissing = "请选择反馈结果";
inline constexpr std::string_view kTimeMissing = "约了下次发货时要填写日期和时间";
inline constexpr std::string_view kTimeBad = "时间格式不对";
inline constexpr std::string_view kNoteTooLong = "备注不能超过 500 字";
inline constexpr std::string_view kBlacklistBad = "拉黑原因不正确";
inline constexpr std::string_view kWechatMissing = "请填写微信号";
inline constexpr std::string_view kWechatTooLong = "微信号不能超过32个字符";
inline constexpr std::string_view kOrderNotFollowing = "跟单中的订单才能反馈线索";
}  // namespace lead_msg

// ---- Channels and scopes ----

// "A线索", "B线索", "C线索", "D线索", "大客户线索", "A1货源"; empty for a key
// this backend does not know.
std::string_view ChannelLabel(std::string_view channel);
// a to e; a1 is the claim pool.
bool IsScopedChannel(std::string_view channel);
// The channels an employee works, in the order the answer lists them.
std::vector<std::string_view> EmployeeChannels(const Employee& employee);
bool HasChannel(const Employee& employee, std::string_view channel);

enum class LeadScope { kOpen, kFollowed, kHolding, kReturning };
std::optional<LeadScope> ParseScope(std::string_view scope);

// ---- Feedback ----

// The six results, in button order.
struct FeedbackResult {
  std::string_view key;
  std::string_view label;
  bool takes_time;
};
const std::vector<FeedbackResult>& FeedbackResults();
// Empty for an unknown key. An order feedback stored as `invalid` with the
// blacklist reason `from_info_dept` reads as "信息部".
std::string_view ResultLabel(std::string_view result, std::string_view blacklist_reason = {});

struct LeadFeedback {
  int64_t id = 0;
  std::string result;
  std::optional<int64_t> next_contact_at;
  std::string note;
  std::string blacklist_reason;
  int64_t created_at = 0;
};

// A feedback as sent, checked. From an order, the result `from_info_dept`
// is stored as `invalid` with that blacklist reason.
struct FeedbackInput {
  std::string result;
  std::optional<int64_t> next_contact_at;
  std::string note;
  std::string blacklist_reason;
};
// ApiError 400 with the text the employee reads: "请选择反馈结果",
// "约了下次发货时要填写日期和时间", "时间格式不对", "备注不能超过 500 字",
// "拉黑原因不正确".
FeedbackInput ReadFeedbackInput(const Json& body, bool from_order);

// {result, resultLabel, nextContactOn, note, blacklistReason}.
Json FeedbackJson(const LeadFeedback& feedback);

// ---- Leads ----

// One row of the leads table with its latest feedback and its shipper's
// deal figures.
struct Lead {
  int64_t id = 0;
  std::string channel;
  std::optional<int64_t> employee_id;  // none: in the pool
  std::string contact_name;
  std::string contact_phone;  // digits
  bool confidential = false;
  std::string cargo_name;
  std::string vehicle_type;
  std::string vehicle_length;
  std::optional<double> weight_tons;
  std::string origin;
  std::string dest;
  std::optional<double> freight_amount;
  std::string remark;
  bool watched = false;
  std::string wechat_id;
  std::optional<std::string> status_label;
  std::string reclaim_kind;
  std::optional<int64_t> reclaim_at;
  std::string reclaim_at_text;
  std::optional<int64_t> handed_at;
  std::optional<int64_t> pool_since;
  std::optional<int64_t> pool_seq;
  int64_t created_at = 0;
  std::optional<LeadFeedback> feedback;
  int64_t deal_count = 0;
  std::optional<int64_t> last_deal_at;
};

// Who looks at leads: the employee, and the earliest handed lead of theirs
// still waiting for its first feedback (the only one whose number shows).
struct LeadViewer {
  int64_t employee_id = 0;
  std::optional<int64_t> first_waiting;
};
LeadViewer ViewerOf(Connection& conn, int64_t employee_id);

// ---- Rules at a moment ----

bool IsHeldBy(const Lead& lead, int64_t employee_id);
// An a1 lead still in the pool: claimable for 24 hours from pool_since.
bool ClaimExpired(const Lead& lead, int64_t now);
bool CanClaim(const Lead& lead, int64_t now);
// The scopes of a lead held by the viewer: open or followed by its
// feedback; holding and returning while its deadline is near.
bool InScope(const Lead& lead, LeadScope scope, int64_t now);
bool PhoneShown(const Lead& lead, const LeadViewer& viewer);
// The row tag: the state in words, or the label the row was imported with.
std::string LeadStatusLabel(const Lead& lead, int64_t now);

struct LeadCounts {
  int64_t open = 0;
  int64_t followed = 0;
  int64_t returning = 0;
  int64_t holding = 0;
};
LeadCounts CountLeads(const std::vector<Lead>& leads, int64_t now);

// "寿光 → 北京", "—" for an empty end, empty when both are.
std::string RouteText(std::string_view origin, std::string_view dest);
// "还剩 3 天", "还剩 5 小时", "还剩不到 1 小时".
std::string LeftText(int64_t seconds);

// ---- JSON ----

// The list row the client reads.
Json LeadJson(const Lead& lead, const LeadViewer& viewer, int64_t now);
// The lead card with its shipper's routes and deals.
Json LeadCardJson(Connection& conn, const Lead& lead, const LeadViewer& viewer, int64_t now);
Json CountsJson(const LeadCounts& counts);

// ---- Storage ----

std::optional<Lead> LoadLead(Connection& conn, int64_t id);
// The employee's leads of one channel.
std::vector<Lead> LoadHeldLeads(Connection& conn, int64_t employee_id, std::string_view channel);
// Every lead the employee holds, all channels.
std::vector<Lead> LoadAllHeldLeads(Connection& conn, int64_t employee_id);
// The a1 pool as the employee sees it: claimable leads and those expired
// within the last day, without leads once taken back from them.
std::vector<Lead> LoadClaimPool(Connection& conn, int64_t employee_id, int64_t now);
// Writes a new lead (its id and feedback are ignored); answers the new id.
int64_t InsertLead(Connection& conn, const Lead& lead);
// Stores a feedback row of a lead or of an order; answers its id.
int64_t InsertFeedback(Connection& conn, std::optional<int64_t> lead_id,
                       std::optional<int64_t> order_id, int64_t employee_id,
                       const FeedbackInput& input, int64_t at);

// Writes every hold and pool deadline that has passed by `now`: taken-back
// leads leave their employee for good, returned leads go to the pool with a
// `lead_returned` notification for their employee (nothing left to follow
// up). Answers how many moved.
int ApplyLeadDeadlines(Connection& conn, int64_t now);

// Tells the employee once, with a `shipper_reclaim` notification dated when
// it happened, about each scoped lead of theirs whose pool deadline has come
// within the last five days; a feedback's new deadline is told anew.
// Answers how many were told.
int NoteReturningLeads(Connection& conn, int64_t employee_id, int64_t now);

// Hands up to `count` pool leads of a scoped channel to the employee, never
// one that was taken back from them; answers the ids handed.
std::vector<int64_t> HandLeads(Connection& conn, int64_t employee_id, std::string_view channel,
                               int count, int64_t now);

// Records a feedback on a lead the employee holds and restarts its pool
// deadline; ApiError 404 when the lead is no longer theirs.
void RecordLeadFeedback(Connection& conn, int64_t lead_id, int64_t employee_id,
                        const FeedbackInput& input, int64_t now);

// The latest lead feedback of an order as its `leadFeedback` (null when
// none), and of all of an employee's orders at once, by order id.
Json OrderLeadFeedbackJson(Connection& conn, int64_t order_id);
std::unordered_map<int64_t, Json> OrderLeadFeedbacks(Connection& conn, int64_t employee_id);

}  // namespace backend
