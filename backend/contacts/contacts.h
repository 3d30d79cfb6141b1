// Address-book rules: contact kinds and appointment purposes, who reaches a
// contact, the checks of what an employee types, the JSON the desktop
// client reads, and the writers behind number changes and handovers.
//
// A contact belongs to one employee. That employee reaches it, and so does
// their manager; anyone else is told "联系人不存在". A number is in an
// employee's book at most once (hidden contacts aside). A new number waits
// for a review outside the client; until it passes, the list and dialling
// keep the approved one.
//
// Every write reads who holds the contact inside its own transaction (a
// write transaction, so writers queue): a handover and a write on the same
// contact never interleave, and whatever was written before a handover moves
// with the contact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/auth/accounts.h"
#include "backend/core/api.h"
#include "backend/core/db.h"

namespace backend {

inline constexpr int64_t kContactStaleAfter = 72 * 3600;  // shippers without a follow-up
inline constexpr size_t kContactNameMaxChars = 40;
inline constexpr size_t kContactPlateMaxChars = 16;
inline constexpr size_t kContactNoteMaxChars = 500;
inline constexpr size_t kContactFollowUpMaxChars = 1000;
inline constexpr size_t kContactSearchMaxChars = 64;
inline constexpr size_t kContactListLimit = 3000;

namespace contact_kind {
inline constexpr std::string_view kOwner = "owner";  // 货主
inline constexpr std::string_view kDriver = "driver";
}  // namespace contact_kind

// How a contact came into its employee's book.
namespace intake {
inline constexpr std::string_view kSelf = "自己录入";
inline constexpr std::string_view kOrder = "订单保存";
inline constexpr std::string_view kLead = "线索转入";
inline constexpr std::string_view kTransferPrefix = "划转自";  // + the former holder's name
}  // namespace intake

// Texts of refusals.
namespace contact_msg {
inline constexpr std::string_view kNotFound = "联系人不存在";
inline constexpr std::string_view kBadKind = "联系人类型不正确";
inline constexpr std::string_view kBadScope = "通讯录范围不正确";
inline constexpr std::string_view kSearchTooLong = "搜索内容太长";
inline constexpr std::string_view kNameMissing = "请填写姓名";
inline constexpr std::string_view kNameTooLong = "姓名不能超过40个字";
inline constexpr std::string_view kPhoneBad = "电话要填7到16位数字";
inline constexpr std::string_view kPlateTooLong = "车牌不能超过16个字符";
inline constexpr std::string_view kNoteTooLong = "备注不能超过500字";
inline constexpr std::string_view kFollowUpMissing = "请填写跟进内容";
inline constexpr std::string_view kFollowUpTooLong = "跟进内容不能超过1000字";
inline constexpr std::string_view kPurposeBad = "预约类型不正确";
inline constexpr std::string_view kTimeBad = "预约时间格式不对";
inline constexpr std::string_view kTimePassed = "预约时间要晚于现在";
inline constexpr std::string_view kAppointmentNotFound = "预约不存在";
inline constexpr std::string_view kNoPendingChange = "没有待审核的号码修改";
inline constexpr std::string_view kManagersOnly = "只有经理可以划转联系人";
inline constexpr std::string_view kNotInTeam = "只能在本组同事之间划转";
inline constexpr std::string_view kTakerLeft = "这位同事已离职，不能接手";
inline constexpr std::string_view kSameOwner = "联系人已在这位同事名下";
inline constexpr std::string_view kSameSides = "交出和接手不能是同一个人";
}  // namespace contact_msg

// "通讯录里已有这个号码（刘建华）".
std::string NumberTakenText(std::string_view holder_name);

bool IsContactKind(std::string_view kind);
// "预约沟通", "预约发货", "预约出车"; empty for a key this backend does not know.
std::string_view PurposeLabel(std::string_view purpose);
// `talk` for both kinds, `ship` for shippers, `depart` for drivers.
bool PurposeFits(std::string_view purpose, std::string_view kind);

// ---- Checks of what the employee typed ----

struct ContactInput {
  std::string name;   // trimmed, 1 to 40 characters
  std::string phone;  // trimmed, a phone number (IsPhoneNumber)
  std::string plate;  // trimmed, at most 16 characters; always empty for a shipper
  std::string note;   // at most 500 characters
};
// ApiError 400 with the text the employee reads.
ContactInput ReadContactInput(const Json& body, std::string_view kind);
// Trimmed, 1 to 1,000 characters.
std::string ReadFollowUp(const Json& body);
// `scheduledAt` "YYYY-MM-DD HH:MM" in UTC+8, later than `now`.
int64_t ReadAppointmentTime(const Json& body, int64_t now);

// ---- Contacts ----

struct Contact {
  int64_t id = 0;
  int64_t employee_id = 0;
  std::string kind;
  std::string name;
  std::string phone;  // the approved number
  std::string plate;
  std::string note;
  std::string intake_label;
  std::string origin_name;
  bool watched = false;
  bool pinned = false;
  std::optional<int64_t> last_follow_at;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  // Read with the contact:
  std::string owner_name;
  std::optional<int64_t> owner_manager_id;
  bool phone_pending = false;
};

// Whether the viewer reaches the contact: their own, or, for a manager, a
// direct subordinate's (also one who has left).
bool Reaches(const Employee& viewer, const Contact& contact);
// A shipper without a follow-up (or, without any, since it was added) for
// 72 hours.
bool FollowStale(const Contact& contact, int64_t now);

// The list row and the detail's `item`.
Json ContactJson(const Contact& contact, int64_t now);

// A contact not hidden, or none.
std::optional<Contact> LoadContact(Connection& conn, int64_t id);
// The contact the viewer reaches; ApiError 404 "联系人不存在" otherwise.
Contact ReachableContact(Connection& conn, const Employee& viewer, int64_t id);

struct ContactSearch {
  std::string kind;
  std::string text;   // trimmed; found literally in the name, the number or the plate
  bool team = false;  // a manager's direct subordinates' contacts too
};
// Watched first, then the most recently followed up or added.
std::vector<Contact> SearchContacts(Connection& conn, const Employee& viewer,
                                    const ContactSearch& search);

// Another contact of the employee's book with this number: id and name.
std::optional<std::pair<int64_t, std::string>> NumberHolder(Connection& conn, int64_t employee_id,
                                                            std::string_view phone,
                                                            int64_t except_id = 0);

// A new contact of `employee_id`, as the fields of `c` say (its id and the
// fields read with it are ignored); answers the new id.
struct NewContactMeta {
  std::string device_id{};
  std::optional<int64_t> source_order_id{};
  std::optional<int64_t> seeded_for{};
};
int64_t InsertContact(Connection& conn, const Contact& c, const NewContactMeta& meta);

// The detail answer: `item`, `phoneChange`, `followUps`, `appointments`.
Json ContactDetailJson(Connection& conn, const Contact& contact, int64_t now);
// Newest first.
Json FollowUpsJson(Connection& conn, int64_t contact_id);
Json AppointmentJson(int64_t id, std::string_view purpose, int64_t scheduled_at,
                     std::string_view note);

// ---- Number changes ----

namespace phone_change {
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kApproved = "approved";
inline constexpr std::string_view kRejected = "rejected";
inline constexpr std::string_view kWithdrawn = "withdrawn";
inline constexpr std::string_view kReplaced = "replaced";  // by a newer change
}  // namespace phone_change

// Records `phone` as the contact's new number waiting for review, in place
// of a change already waiting. Inside the caller's transaction.
void RequestPhoneChange(Connection& conn, const Contact& contact, int64_t employee_id,
                        std::string_view phone, std::string_view device_id, int64_t now);

// The review outside the client: approved, the new number replaces the old
// one; rejected, the note says why. Either way the contact's employee is
// notified. Answers an empty text, or why nothing was decided.
enum class PhoneVerdict { kApprove, kReject };
std::string ReviewPhoneChange(Connection& conn, int64_t contact_id, PhoneVerdict verdict,
                              std::string_view note, int64_t now);

// ---- The team and handovers ----

struct Colleague {
  int64_t id = 0;
  std::string name;
  bool left = false;
};
// The manager and their direct subordinates, the manager first; those who
// have left only `with_left`.
std::vector<Colleague> TeamOf(Connection& conn, const Employee& manager, bool with_left);

// Moves one contact to a colleague of the manager's team who still works
// here, in one transaction. ApiError 404 (contact out of reach), 400 (the
// taker: out of the team, left, already the holder), 409 (the taker has the
// number already).
void TransferContact(Connection& conn, const Employee& manager, int64_t contact_id,
                     int64_t to_employee_id, std::string_view device_id, int64_t now);
// Moves every contact of `from` (both kinds, with follow-ups, appointments
// and pending number changes) to `to`, in one transaction; a contact whose
// number the taker has already is folded into the taker's. Answers how many
// were handed over.
int TransferAllContacts(Connection& conn, const Employee& manager, int64_t from_employee_id,
                        int64_t to_employee_id, std::string_view device_id, int64_t now);

}  // namespace backend
