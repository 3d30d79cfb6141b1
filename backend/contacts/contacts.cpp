/*
 * Turns address-book requests into checked values, SQL and JSON for the client. Typed fields go
 * through the Read functions, which throw ApiError 400; a contact is loaded through one shared
 * SELECT, so search, detail and handover see the same joined owner fields. A number change is
 * written as a pending row by RequestPhoneChange and reaches contacts.phone in ReviewPhoneChange.
 * ReviewPhoneChange, TransferContact and TransferAllContacts open their own transaction, read the
 * current holder inside it and commit last; the other writers here open none and rely on the
 * caller's.
 */
#include "backend/contacts/contacts.h"

#include <map>

#include "backend/core/phone.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// Far above each per-field limit, so an overlong name or note gets as far as the CharCount checks,
// which refuse it with the field's own text.
constexpr size_t kAnyLength = 64 * 1024;  // the body limit bounds these
// Older follow-ups stay in the table; the detail just stops listing them past this many.
constexpr int64_t kDetailFollowUps = 200;

ApiError NotFound() { return ApiError(404, std::string(contact_msg::kNotFound)); }
ApiError Refused(int status, std::string_view text) { return ApiError(status, std::string(text)); }

// An absent field reads as empty text, so the checks below treat missing and blank input alike.
std::string TextField(const Json& body, std::string_view name) {
  return field::OptionalText(body, name, kAnyLength).value_or("");
}

// Any kind other than driver gets the shipper's word, so a third kind would need its own branch
// here.
std::string_view KindWord(std::string_view kind) {
  return kind == contact_kind::kDriver ? "司机" : "货主";
}

std::string NameOrUnnamed(const std::string& name) { return name.empty() ? "未命名" : name; }

// The columns ReadContact reads, over `contacts c JOIN employees e` (the
// contact's employee).
constexpr std::string_view kContactSelect =
    "SELECT c.id, c.employee_id, c.kind, c.name, c.phone, c.plate, c.note, c.intake_label, "
    "c.origin_name, c.watched, c.pinned, c.last_follow_at, c.created_at, c.updated_at, "
    "e.display_name, e.manager_id, EXISTS (SELECT 1 FROM contact_phone_changes p WHERE "
    "p.contact_id = c.id AND p.status = 'pending') "
    "FROM contacts c JOIN employees e ON e.id = c.employee_id ";

// Columns are read by position, so this order has to match kContactSelect exactly. A column added
// to one must be added at the same place in the other, or every later field shifts.
Contact ReadContact(const Query& q) {
  Contact c;
  int i = 0;
  c.id = q.Int(i++);
  c.employee_id = q.Int(i++);
  c.kind = q.Text(i++);
  c.name = q.Text(i++);
  c.phone = q.Text(i++);
  c.plate = q.Text(i++);
  c.note = q.Text(i++);
  c.intake_label = q.Text(i++);
  c.origin_name = q.Text(i++);
  c.watched = q.Int(i++) != 0;
  c.pinned = q.Int(i++) != 0;
  // NULL stays an empty optional, which FollowStale and ContactJson tell apart from a real time.
  c.last_follow_at = q.OptionalInt(i++);
  c.created_at = q.Int(i++);
  c.updated_at = q.Int(i++);
  c.owner_name = q.Text(i++);
  c.owner_manager_id = q.OptionalInt(i++);
  c.phone_pending = q.Int(i++) != 0;
  return c;
}

struct Change {
  int64_t id = 0;
  std::string status;
  std::string old_phone;
  std::string new_phone;
  std::string review_note;
  int64_t created_at = 0;
  // Empty while the change waits: RequestPhoneChange inserts the row without it, and whatever ends
  // the wait sets it.
  std::optional<int64_t> decided_at;
};

// The highest id is the newest request, whatever its status; none if the contact never had one.
std::optional<Change> LatestChange(Connection& conn, int64_t contact_id) {
  auto q = conn.Prepare(
      "SELECT id, status, old_phone, new_phone, review_note, created_at, decided_at "
      "FROM contact_phone_changes WHERE contact_id = ? ORDER BY id DESC LIMIT 1");
  q.With(contact_id);
  if (!q.Next()) return std::nullopt;
  return Change{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Int(5), q.OptionalInt(6)};
}

// The number change the detail shows: the latest one, while it waits or
// after it was turned down.
Json PhoneChangeJson(const std::optional<Change>& c) {
  // Approved, replaced and withdrawn changes come out as null. A rejected one stays visible until
  // a newer request becomes the latest row.
  if (!c || (c->status != phone_change::kPending && c->status != phone_change::kRejected)) {
    return nullptr;
  }
  return Json{{"id", c->id},
              {"status", c->status},
              {"oldPhone", c->old_phone},
              {"newPhone", c->new_phone},
              {"reviewNote", c->review_note},
              {"createdAt", BackendTime(c->created_at)},
              {"decidedAt", c->decided_at ? BackendTime(*c->decided_at) : ""}};
}

// Appointments from the start of today (UTC+8) on, soonest first.
Json AppointmentsJson(Connection& conn, int64_t contact_id, int64_t now) {
  // Days are counted in UTC+8, whose midnight falls 8 hours before UTC midnight. Day 1 starts at
  // 86400 - 28800 = 57600, which is 16:00 UTC of day 0. An appointment from earlier today is
  // therefore still listed.
  const int64_t today_start = ChinaDay(now) * 86400 - 8 * 3600;
  auto q = conn.Prepare(
      "SELECT id, purpose, scheduled_at, note FROM contact_appointments WHERE contact_id = ? AND "
      "cancelled_at IS NULL AND scheduled_at >= ? ORDER BY scheduled_at, id");
  q.With(contact_id, today_start);
  Json items = Json::array();
  while (q.Next()) items.push_back(AppointmentJson(q.Int(0), q.Text(1), q.Int(2), q.Text(3)));
  return items;
}

// Looks through the team including those who have left, so callers can answer "left" and "not in
// the team" with different texts. The manager counts as a member too.
std::optional<Colleague> TeamMember(Connection& conn, const Employee& manager, int64_t id) {
  for (auto& c : TeamOf(conn, manager, true)) {
    // The range-for keeps the temporary vector alive, and nothing reads it after this return, so
    // the entry can be moved out.
    if (c.id == id) return std::move(c);
  }
  return std::nullopt;
}

// Adds one history row for one contact. It opens no transaction, so the row stands or falls with
// the handover that calls it.
void RecordTransfer(Connection& conn, int64_t contact_id, int64_t from, int64_t to, int64_t by,
                    std::string_view device_id, int64_t now) {
  conn.Prepare(
          "INSERT INTO contact_transfers (contact_id, from_employee_id, to_employee_id, "
          "by_employee_id, device_id, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .With(contact_id, from, to, by, device_id, now)
      .Run();
}

}  // namespace

std::string NumberTakenText(std::string_view holder_name) {
  return "通讯录里已有这个号码（" + NameOrUnnamed(std::string(holder_name)) + "）";
}

bool IsContactKind(std::string_view kind) {
  return kind == contact_kind::kOwner || kind == contact_kind::kDriver;
}

std::string_view PurposeLabel(std::string_view purpose) {
  if (purpose == "talk") return "预约沟通";
  if (purpose == "ship") return "预约发货";
  if (purpose == "depart") return "预约出车";
  return {};
}

// An unknown purpose fits no kind, and "talk" still requires a known kind. A new purpose needs a
// branch here and a label in PurposeLabel.
bool PurposeFits(std::string_view purpose, std::string_view kind) {
  if (purpose == "talk") return IsContactKind(kind);
  if (purpose == "ship") return kind == contact_kind::kOwner;
  if (purpose == "depart") return kind == contact_kind::kDriver;
  return false;
}

// ---- Checks ----

ContactInput ReadContactInput(const Json& body, std::string_view kind) {
  // Checks run in field order and the first failure is the one reported. Lengths are taken after
  // trimming and in characters, so surrounding blanks don't count against a limit.
  ContactInput in;
  in.name = TrimText(TextField(body, "name"));
  if (in.name.empty()) throw Refused(400, contact_msg::kNameMissing);
  if (CharCount(in.name) > kContactNameMaxChars) throw Refused(400, contact_msg::kNameTooLong);
  in.phone = TrimText(TextField(body, "phone"));
  if (!IsPhoneNumber(in.phone)) throw Refused(400, contact_msg::kPhoneBad);
  in.plate = TrimText(TextField(body, "plate"));
  if (CharCount(in.plate) > kContactPlateMaxChars) throw Refused(400, contact_msg::kPlateTooLong);
  // A plate belongs to drivers alone. For other kinds it is still length-checked above, then
  // dropped without an error.
  if (kind != contact_kind::kDriver) in.plate.clear();
  in.note = TrimText(TextField(body, "note"));
  if (CharCount(in.note) > kContactNoteMaxChars) throw Refused(400, contact_msg::kNoteTooLong);
  return in;
}

std::string ReadFollowUp(const Json& body) {
  std::string content = TrimText(TextField(body, "content"));
  if (content.empty()) throw Refused(400, contact_msg::kFollowUpMissing);
  if (CharCount(content) > kContactFollowUpMaxChars) {
    throw Refused(400, contact_msg::kFollowUpTooLong);
  }
  return content;
}

int64_t ReadAppointmentTime(const Json& body, int64_t now) {
  const std::string text = TrimText(TextField(body, "scheduledAt"));
  // "YYYY-MM-DD HH:MM" is 16 bytes long. The length test keeps other forms, such as one with
  // seconds (19 bytes), away from the parser.
  auto at = text.size() == 16 ? ParseBackendTime(text) : std::nullopt;
  if (!at) throw Refused(400, contact_msg::kTimeBad);
  // A time equal to now is refused as well.
  if (*at <= now) throw Refused(400, contact_msg::kTimePassed);
  return *at;
}

// ---- Contacts ----

bool Reaches(const Employee& viewer, const Contact& c) {
  if (c.employee_id == viewer.id) return true;
  // An empty owner_manager_id equals no id, so the contact of an employee without a manager is
  // reached by that employee alone. The comparison goes one level up: a manager's own manager
  // doesn't reach it.
  return viewer.is_manager && c.owner_manager_id == viewer.id;
}

// Counts from the last follow-up, or from creation if there was none. The limit is 72 * 3600 =
// 259200 seconds, and a gap of exactly that already counts as stale. Drivers are never stale.
bool FollowStale(const Contact& c, int64_t now) {
  return c.kind == contact_kind::kOwner &&
         now - c.last_follow_at.value_or(c.created_at) >= kContactStaleAfter;
}

Json ContactJson(const Contact& c, int64_t now) {
  Json j = Json::object();
  j["id"] = c.id;
  j["kind"] = c.kind;
  j["name"] = c.name;
  j["phone"] = c.phone;
  j["phoneMasked"] = MaskPhone(c.phone);
  j["plate"] = c.plate;
  j["note"] = c.note;
  j["ownerEmployeeId"] = c.employee_id;
  j["ownerName"] = c.owner_name;
  j["intakeLabel"] = c.intake_label;
  // No follow-up yet is sent as empty text, not null.
  j["lastFollowAt"] = c.last_follow_at ? BackendTime(*c.last_follow_at) : "";
  j["followStale"] = FollowStale(c, now);
  j["phonePending"] = c.phone_pending;
  j["originName"] = c.origin_name;
  j["watched"] = c.watched;
  j["pinned"] = c.pinned;
  j["createdAt"] = BackendTime(c.created_at);
  return j;
}

// Hidden contacts count as absent. This doesn't check who is asking; code acting for a viewer goes
// through ReachableContact.
std::optional<Contact> LoadContact(Connection& conn, int64_t id) {
  auto q = conn.Prepare(std::string(kContactSelect) + "WHERE c.id = ? AND c.deleted_at IS NULL");
  q.With(id);
  if (!q.Next()) return std::nullopt;
  return ReadContact(q);
}

Contact ReachableContact(Connection& conn, const Employee& viewer, int64_t id) {
  auto c = LoadContact(conn, id);
  // Absent and out of reach give the same 404, so the answer doesn't reveal that someone else's
  // contact exists.
  if (!c || !Reaches(viewer, *c)) throw NotFound();
  return std::move(*c);
}

// Pinned contacts come before watched ones, and within each group the latest follow-up or creation
// time decides. The limit applies after this order, so a very long book loses its least recent
// rows first. Name and plate are compared in upper case on both sides, so "ab" finds plate "AB12".
std::vector<Contact> SearchContacts(Connection& conn, const Employee& viewer,
                                    const ContactSearch& s) {
  // instr() finds the text as typed: "%" and "_" are no wildcards.
  auto q = conn.Prepare(
      std::string(kContactSelect) +
      "WHERE c.deleted_at IS NULL AND c.kind = ?1 AND (c.employee_id = ?2 OR (?3 AND "
      "e.manager_id = ?2)) AND (?4 = '' OR instr(upper(c.name), upper(?4)) > 0 OR "
      "instr(c.phone, ?4) > 0 OR instr(upper(c.plate), upper(?4)) > 0) "
      "ORDER BY c.pinned DESC, c.watched DESC, COALESCE(c.last_follow_at, c.created_at) DESC, "
      "c.id DESC LIMIT ?5");
  // The team flag has effect for managers only; anyone else who sets it gets their own contacts,
  // without an error.
  q.With(s.kind, viewer.id, s.team && viewer.is_manager, s.text,
         static_cast<int64_t>(kContactListLimit));
  std::vector<Contact> out;
  while (q.Next()) out.push_back(ReadContact(q));
  return out;
}

// Looks at numbers in force, not at ones waiting for review. Two contacts of one book can
// therefore wait for the same number, which is why ReviewPhoneChange asks again before approving.
// Pass the contact's own id as `except_id` to keep it from matching itself.
std::optional<std::pair<int64_t, std::string>> NumberHolder(Connection& conn, int64_t employee_id,
                                                            std::string_view phone,
                                                            int64_t except_id) {
  auto q = conn.Prepare(
      "SELECT id, name FROM contacts WHERE employee_id = ? AND phone = ? AND id <> ? AND "
      "deleted_at IS NULL");
  q.With(employee_id, phone, except_id);
  if (!q.Next()) return std::nullopt;
  return std::pair{q.Int(0), q.Text(1)};
}

// Does no checks: the input must have been validated and NumberHolder asked beforehand. The values
// are bound by position, so a new column needs its name, its placeholder and its value at the same
// place.
int64_t InsertContact(Connection& conn, const Contact& c, const NewContactMeta& meta) {
  conn.Prepare(
          "INSERT INTO contacts (employee_id, kind, name, phone, plate, note, intake_label, "
          "origin_name, watched, pinned, last_follow_at, source_order_id, seeded_for, device_id, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .With(c.employee_id, c.kind, c.name, c.phone, c.plate, c.note, c.intake_label, c.origin_name,
            c.watched, c.pinned, c.last_follow_at, meta.source_order_id, meta.seeded_for,
            meta.device_id, c.created_at, c.updated_at)
      .Run();
  // Must directly follow the insert on this connection; another insert in between would change the
  // answer.
  return conn.LastInsertId();
}

Json FollowUpsJson(Connection& conn, int64_t contact_id) {
  // The LEFT JOIN keeps a follow-up whose author has no employee row, with an empty name. The id
  // breaks ties between entries of the same second.
  auto q = conn.Prepare(
      "SELECT f.id, f.content, f.created_at, COALESCE(e.display_name, '') FROM "
      "contact_follow_ups f LEFT JOIN employees e ON e.id = f.employee_id WHERE f.contact_id = ? "
      "ORDER BY f.created_at DESC, f.id DESC LIMIT ?");
  q.With(contact_id, kDetailFollowUps);
  Json items = Json::array();
  while (q.Next()) {
    items.push_back(Json{{"id", q.Int(0)},
                         {"content", q.Text(1)},
                         {"createdAt", BackendTime(q.Int(2))},
                         {"employeeName", q.Text(3)}});
  }
  return items;
}

Json AppointmentJson(int64_t id, std::string_view purpose, int64_t scheduled_at,
                     std::string_view note) {
  return Json{{"id", id},
              {"purpose", purpose},
              {"purposeLabel", PurposeLabel(purpose)},
              {"scheduledAt", BackendTime(scheduled_at)},
              {"note", note}};
}

Json ContactDetailJson(Connection& conn, const Contact& c, int64_t now) {
  // `item` comes from the contact passed in, while the other parts are read from the database now.
  // After a write, load the contact again before calling this.
  return Json{{"item", ContactJson(c, now)},
              {"phoneChange", PhoneChangeJson(LatestChange(conn, c.id))},
              {"followUps", FollowUpsJson(conn, c.id)},
              {"appointments", AppointmentsJson(conn, c.id, now)}};
}

// ---- Number changes ----

void RequestPhoneChange(Connection& conn, const Contact& c, int64_t employee_id,
                        std::string_view phone, std::string_view device_id, int64_t now) {
  std::optional<std::pair<int64_t, std::string>> waiting;
  {
    // The block ends the query before the writes below start on the same table.
    auto q = conn.Prepare(
        "SELECT id, new_phone FROM contact_phone_changes WHERE contact_id = ? AND status = ?");
    q.With(c.id, phone_change::kPending);
    if (q.Next()) waiting = std::pair{q.Int(0), q.Text(1)};
  }
  if (waiting && waiting->second == phone) return;  // the same number is waiting already
  // The older request is closed, not overwritten, so it stays as history and at most one change
  // per contact waits. With A in force and B waiting, a request for C marks B replaced and adds a
  // pending row from A to C.
  if (waiting) {
    conn.Prepare("UPDATE contact_phone_changes SET status = ?, decided_at = ? WHERE id = ?")
        .With(phone_change::kReplaced, now, waiting->first)
        .Run();
  }
  conn.Prepare(
          "INSERT INTO contact_phone_changes (contact_id, employee_id, old_phone, new_phone, "
          "status, device_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .With(c.id, employee_id, c.phone, phone, phone_change::kPending, device_id, now)
      .Run();
}

// Problems come back as text instead of an ApiError, and each such return happens before the first
// write. The contact is loaded without a reach check, since the review has no viewer.
std::string ReviewPhoneChange(Connection& conn, int64_t contact_id, PhoneVerdict verdict,
                              std::string_view note, int64_t now) {
  Transaction tx(conn);
  auto contact = LoadContact(conn, contact_id);
  if (!contact) return "no contact " + std::to_string(contact_id);
  std::optional<std::pair<int64_t, std::string>> waiting;
  {
    auto q = conn.Prepare(
        "SELECT id, new_phone FROM contact_phone_changes WHERE contact_id = ? AND status = ?");
    q.With(contact_id, phone_change::kPending);
    if (q.Next()) waiting = std::pair{q.Int(0), q.Text(1)};
  }
  if (!waiting) return "no number change of contact " + std::to_string(contact_id) + " waits";
  const bool approve = verdict == PhoneVerdict::kApprove;
  const std::string& phone = waiting->second;
  if (approve) {
    // The number may have entered the book since the request was made. On a clash the change stays
    // pending, so it can still be rejected, or approved once the number is free. A rejection skips
    // this check, as it leaves the book unchanged.
    if (NumberHolder(conn, contact->employee_id, phone, contact_id)) {
      return "the employee's book has " + phone + " on another contact already";
    }
    conn.Prepare("UPDATE contacts SET phone = ?, updated_at = ? WHERE id = ?")
        .With(phone, now, contact_id)
        .Run();
  }
  conn.Prepare(
          "UPDATE contact_phone_changes SET status = ?, review_note = ?, decided_at = ? "
          "WHERE id = ?")
      .With(approve ? phone_change::kApproved : phone_change::kRejected, note, now, waiting->first)
      .Run();
  // `contact` was loaded before the update, so its phone is still the old number even after an
  // approval. Reloading it above would show the new number on both sides of the arrow.
  std::string body = NameOrUnnamed(contact->name) + "：" + contact->phone + " → " + phone;
  // The note is stored with either verdict but told to the employee only on a rejection.
  if (!approve && !note.empty()) body += "。" + std::string(note);
  AddNotification(conn, {.employee_id = contact->employee_id,
                         .kind = notification_kind::kSystem,
                         .category = notification_category::kPhoneReview,
                         .title = approve ? "号码修改已通过" : "号码修改被驳回",
                         .body = std::move(body),
                         .ref_type = ref_type::kContact,
                         .ref_id = contact_id,
                         .at = now});
  tx.Commit();
  return {};
}

// ---- The team and handovers ----

std::vector<Colleague> TeamOf(Connection& conn, const Employee& manager, bool with_left) {
  // `id <> ?1` is 0 for the manager and 1 for everyone else, so the manager sorts first and the
  // rest follow by id.
  auto q = conn.Prepare(
      "SELECT id, display_name, left_at IS NOT NULL FROM employees WHERE (id = ?1 OR "
      "manager_id = ?1) AND (?2 OR left_at IS NULL) ORDER BY id <> ?1, id");
  q.With(manager.id, with_left);
  std::vector<Colleague> out;
  while (q.Next()) out.push_back({q.Int(0), q.Text(1), q.Int(2) != 0});
  return out;
}

void TransferContact(Connection& conn, const Employee& manager, int64_t contact_id, int64_t to,
                     std::string_view device_id, int64_t now) {
  Transaction tx(conn);
  // This copy keeps the giver's id and name, which the label and the history row below need after
  // the contact has changed hands.
  const Contact c = ReachableContact(conn, manager, contact_id);
  auto taker = TeamMember(conn, manager, to);
  if (!taker) throw Refused(400, contact_msg::kNotInTeam);
  if (taker->left) throw Refused(400, contact_msg::kTakerLeft);
  // Has to come before the number check: in the holder's own book NumberHolder would find this
  // very contact and answer 409 for a number that clashes with nothing.
  if (to == c.employee_id) throw Refused(400, contact_msg::kSameOwner);
  if (auto holder = NumberHolder(conn, to, c.phone)) {
    throw ApiError(409, taker->name + "的" + NumberTakenText(holder->second));
  }
  // The contact keeps its id, so follow-ups, appointments and a waiting number change come along
  // without being touched. The label names just the latest giver; earlier ones remain in
  // contact_transfers.
  conn.Prepare(
          "UPDATE contacts SET employee_id = ?, intake_label = ?, device_id = ?, updated_at = ? "
          "WHERE id = ?")
      .With(to, std::string(intake::kTransferPrefix) + c.owner_name, device_id, now, c.id)
      .Run();
  RecordTransfer(conn, c.id, c.employee_id, to, manager.id, device_id, now);
  // A manager who takes the contact over personally gets no notice of their own action.
  if (to != manager.id) {
    AddNotification(conn, {.employee_id = to,
                           .kind = notification_kind::kTodo,
                           .category = notification_category::kContactTransfer,
                           .title = "有客户划给你",
                           .body = manager.display_name + "把" + std::string(KindWord(c.kind)) +
                                   " " + NameOrUnnamed(c.name) + " 划给了你，请及时跟进。",
                           .ref_type = ref_type::kContact,
                           .ref_id = c.id,
                           .at = now});
  }
  tx.Commit();
}

namespace {

// A contact of a book as a handover reads it.
struct HeldContact {
  int64_t id = 0;
  std::string phone;
  std::string kind;
  std::string name;
  std::string plate;
  std::string note;
  bool watched = false;
  bool pinned = false;
};

// Reads the whole book into memory before returning, so the handover can update the same table
// without a query still running over it.
std::vector<HeldContact> HeldContacts(Connection& conn, int64_t employee_id) {
  auto q = conn.Prepare(
      "SELECT id, phone, kind, name, plate, note, watched, pinned FROM contacts "
      "WHERE employee_id = ? AND deleted_at IS NULL ORDER BY id");
  q.With(employee_id);
  std::vector<HeldContact> out;
  while (q.Next()) {
    out.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Int(6) != 0,
                   q.Int(7) != 0});
  }
  return out;
}

// The first `max_chars` characters (UTF-8 code points) of a text.
std::string FirstChars(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so only a byte that starts a character is
    // counted. For "a备注" and a limit of 2, "a" and "备" are counted, and "注" at byte 4 finds the
    // count at 2, so bytes 0 to 3 are returned. No character is ever split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == max_chars) {
      return std::string(text.substr(0, i));
    }
  }
  return std::string(text);
}

// The taker's note with the giver's after it, saying whose it was, unless
// the taker's already says it. Kept within the note's limit, so that the
// contact can still be saved as it is; the giver's hidden contact keeps the
// whole of it.
std::string FoldedNote(const std::string& taker_note, const std::string& giver_note,
                       std::string_view giver_name) {
  // Finding the giver's text inside the taker's note also keeps a repeated handover from appending
  // the same note twice.
  if (giver_note.empty() || taker_note.find(giver_note) != std::string::npos) return taker_note;
  std::string note = taker_note.empty() ? std::string() : taker_note + "\n";
  note += std::string(giver_name) + "的备注：" + giver_note;
  if (CharCount(note) <= kContactNoteMaxChars) return note;
  // Leaves one character for the ellipsis. A taker's note of 300, a line break, a three-character
  // name, the 4 characters after it and a giver's note of 300 make 608; the result is 499 plus
  // "…", exactly 500. The cut is at the end, so the giver's part goes first.
  return FirstChars(note, kContactNoteMaxChars - 1) + "…";
}

}  // namespace

int TransferAllContacts(Connection& conn, const Employee& manager, int64_t from, int64_t to,
                        std::string_view device_id, int64_t now) {
  // With equal sides each contact would find itself among the taker's numbers, be folded into
  // itself and then be hidden.
  if (from == to) throw Refused(400, contact_msg::kSameSides);
  Transaction tx(conn);
  auto giver = TeamMember(conn, manager, from);
  auto taker = TeamMember(conn, manager, to);
  if (!giver || !taker) throw Refused(400, contact_msg::kNotInTeam);
  // The taker alone must still work here; the giver may have left, which is the usual reason for
  // handing over a whole book.
  if (taker->left) throw Refused(400, contact_msg::kTakerLeft);

  std::map<std::string, HeldContact> taker_numbers;
  // The key is copied from c.phone before c is moved into the value, because a pair builds its
  // first member before its second. The map isn't updated in the loop below, which relies on the
  // giver's book holding each number once.
  for (HeldContact& c : HeldContacts(conn, to)) taker_numbers.emplace(c.phone, std::move(c));
  const std::vector<HeldContact> given = HeldContacts(conn, from);
  const std::string intake_label = std::string(intake::kTransferPrefix) + giver->name;
  for (const HeldContact& gift : given) {
    const int64_t id = gift.id;
    auto same = taker_numbers.find(gift.phone);
    if (same == taker_numbers.end()) {
      conn.Prepare(
              "UPDATE contacts SET employee_id = ?, intake_label = ?, device_id = ?, "
              "updated_at = ? WHERE id = ?")
          .With(to, intake_label, device_id, now, id)
          .Run();
    } else {
      // The taker has this number already: what was written on the giver's
      // contact goes to the taker's, and the giver's is hidden.
      const HeldContact& kept = same->second;
      const int64_t keep = kept.id;
      // Has to run before the taker's contact is updated below, whose last_follow_at is computed
      // from the follow-ups it holds by then.
      conn.Prepare("UPDATE contact_follow_ups SET contact_id = ? WHERE contact_id = ?")
          .With(keep, id)
          .Run();
      conn.Prepare("UPDATE contact_appointments SET contact_id = ? WHERE contact_id = ?")
          .With(keep, id)
          .Run();
      // The contact is about to be hidden, and ReviewPhoneChange doesn't load hidden contacts, so
      // a change left pending could no longer be decided. A change waiting on the taker's own
      // contact is left alone.
      conn.Prepare(
              "UPDATE contact_phone_changes SET status = ?, decided_at = ? WHERE contact_id = ? "
              "AND status = ?")
          .With(phone_change::kWithdrawn, now, id, phone_change::kPending)
          .Run();
      // The taker's values win and the giver's fill the gaps. The plate is taken over only if the
      // kept contact is a driver, because a shipper has none. Watched and pinned hold if either
      // side had them. With no follow-ups on either side MAX gives NULL, and staleness counts from
      // creation again.
      conn.Prepare(
              "UPDATE contacts SET name = ?2, plate = ?3, note = ?4, watched = ?5, pinned = ?6, "
              "last_follow_at = (SELECT MAX(created_at) FROM contact_follow_ups WHERE "
              "contact_id = ?1), updated_at = ?7 WHERE id = ?1")
          .With(keep, kept.name.empty() ? gift.name : kept.name,
                kept.plate.empty() && kept.kind == contact_kind::kDriver ? gift.plate : kept.plate,
                FoldedNote(kept.note, gift.note, giver->name), kept.watched || gift.watched,
                kept.pinned || gift.pinned, now)
          .Run();
      // Hidden, not deleted, and still under the giver's id: the row keeps the original note, and
      // NumberHolder and the searches skip it.
      conn.Prepare("UPDATE contacts SET deleted_at = ?, device_id = ?, updated_at = ? WHERE id = ?")
          .With(now, device_id, now, id)
          .Run();
    }
    // Written for moved and folded contacts alike, under the giver's contact id, so the history of
    // a folded one points at the hidden row.
    RecordTransfer(conn, id, from, to, manager.id, device_id, now);
  }
  // Folded contacts count too: five given, two of them folded, answers 5.
  const int moved = static_cast<int>(given.size());
  if (moved > 0 && to != manager.id) {
    // One notice covers the whole handover, so it carries no ref_id. An empty book sends none and
    // the answer is 0.
    AddNotification(conn, {.employee_id = to,
                           .kind = notification_kind::kTodo,
                           .category = notification_category::kContactTransfer,
                           .title = "离职交接",
                           .body = manager.display_name + "把" + giver->name + "的 " +
                                   std::to_string(moved) + " 名客户划给了你，请及时跟进。",
                           .ref_type = ref_type::kContact,
                           .at = now});
  }
  tx.Commit();
  return moved;
}

}  // namespace backend
