// The address book: an employee's shippers and drivers (a manager's also
// their team's), follow-ups, appointments, number changes waiting for
// review, dialling, the related orders, handovers between colleagues, and
// the shipper or driver of an order saved as a contact.
//
// Every call that changes the book, and the detail, carries the device id
// (`deviceId`, the request's own "x-device-id"); each write reads who holds
// the contact inside its transaction (see contacts.h).
#include "backend/auth/accounts.h"
#include "backend/contacts/contacts.h"
#include "backend/core/phone.h"
#include "backend/core/service.h"
#include "backend/messages/messages.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

// The related orders come newest first, so what falls beyond the hundredth is left out, and the
// answer doesn't say that there were more.
constexpr int64_t kRelatedOrdersLimit = 100;
// Counted in characters after trimming. The error text in Appointment spells out the 200 itself,
// so the two must change together.
constexpr size_t kAppointmentNoteMaxChars = 200;

// An absent key and an empty value both come back as "", so callers can't tell them apart.
std::string QueryText(const ApiRequest& req, const char* key) {
  auto it = req.query.find(key);
  return it == req.query.end() ? std::string() : it->second;
}

int64_t ContactId(const ApiRequest& req) { return field::Integer(req.body, "id", 1, INT64_MAX); }

// Looks at the is_manager flag of a caller that RequireCaller has already returned, so it comes
// second in a handler.
void RequireManager(const Caller& caller) {
  if (!caller.employee.is_manager) throw ApiError(403, std::string(contact_msg::kManagersOnly));
}

// Loads the row again, so the answer shows what is stored and not what was sent. It doesn't check
// who may see the contact: Create, Update and Flags settle that first and call it after their
// commit, so a 404 from here doesn't undo the write.
Json ItemAnswer(Connection& conn, int64_t id, int64_t now) {
  auto c = LoadContact(conn, id);
  if (!c) throw ApiError(404, std::string(contact_msg::kNotFound));
  return Json{{"item", ContactJson(*c, now)}};
}

// ---- Lists and detail ----

Json List(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  ContactSearch search;
  search.kind = QueryText(req, "kind");
  if (!IsContactKind(search.kind)) throw ApiError(400, std::string(contact_msg::kBadKind));
  const std::string scope = QueryText(req, "scope");
  // An empty scope passes and searches like "mine", since the assignment below turns team on for
  // "team" alone.
  if (!scope.empty() && scope != "mine" && scope != "team") {
    throw ApiError(400, std::string(contact_msg::kBadScope));
  }
  search.team = scope == "team";  // a non-manager's team is their own book
  // Trimmed before it is measured, so spaces around the search text don't count towards the limit.
  search.text = TrimText(QueryText(req, "q"));
  if (CharCount(search.text) > kContactSearchMaxChars) {
    throw ApiError(400, std::string(contact_msg::kSearchTooLong));
  }
  auto conn = req.service.Db().Acquire();
  Json items = Json::array();
  for (const auto& c : SearchContacts(*conn, caller.employee, search)) {
    items.push_back(ContactJson(c, req.now));
  }
  return Json{{"items", std::move(items)}};
}

Json Detail(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RequireDeviceId(req);
  const int64_t id = ContactId(req);
  auto conn = req.service.Db().Acquire();
  return ContactDetailJson(*conn, ReachableContact(*conn, caller.employee, id), req.now);
}

// Finds orders by the contact's phone number, not by a stored link, and among the caller's own
// orders: a manager who opens a team member's contact gets the orders where the manager is the
// employee.
Json RelatedOrders(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RequireDeviceId(req);
  const int64_t id = ContactId(req);
  auto conn = req.service.Db().Acquire();
  const Contact c = ReachableContact(*conn, caller.employee, id);
  Json items = Json::array();
  // Without this, a contact with an empty number would match the orders whose contact_phone or
  // driver_phone is empty too.
  if (c.phone.size() < kPhoneMinDigits) return Json{{"items", std::move(items)}};
  // ?2 is bound once and compared with both columns, so the number is found whether it was the
  // shipper's or the driver's. The id settles the order of rows created at the same time.
  auto q = conn->Prepare("SELECT " + std::string(OrderColumns()) +
                         " FROM orders WHERE employee_id = ?1 AND (contact_phone = ?2 OR "
                         "driver_phone = ?2) ORDER BY created_at DESC, id DESC LIMIT ?3");
  q.With(caller.employee.id, c.phone, kRelatedOrdersLimit);
  while (q.Next()) {
    const Order o = ReadOrder(q);
    // The status is worked out for req.now instead of being copied from the row, and the label is
    // made from the same result, so the two agree.
    items.push_back(Json{{"id", o.id},
                         {"orderNo", o.order_no},
                         {"status", EffectiveStatus(o, req.now)},
                         {"statusLabel", StatusLabel(EffectiveStatus(o, req.now))},
                         {"origin", o.origin},
                         {"dest", o.dest},
                         {"shipperName", o.shipper_name},
                         {"createdAt", BackendTime(o.created_at)}});
  }
  return Json{{"items", std::move(items)}};
}

// ---- Writing the book ----

Json Create(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const std::string kind = field::OptionalText(req.body, "kind", 32).value_or("");
  if (!IsContactKind(kind)) throw ApiError(400, std::string(contact_msg::kBadKind));
  const ContactInput in = ReadContactInput(req.body, kind);
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  // Checked inside the transaction that does the insert, and for the caller's own book. The second
  // value found goes into the message; the first is the contact id, which Save uses.
  if (auto holder = NumberHolder(*conn, caller.employee.id, in.phone)) {
    throw ApiError(400, NumberTakenText(holder->second));
  }
  Contact c;
  c.employee_id = caller.employee.id;
  c.kind = kind;
  c.name = in.name;
  c.phone = in.phone;
  c.plate = in.plate;
  c.note = in.note;
  c.intake_label = intake::kSelf;
  c.created_at = req.now;
  c.updated_at = req.now;
  const int64_t id = InsertContact(*conn, c, {.device_id = device});
  tx.Commit();
  return ItemAnswer(*conn, id, req.now);
}

// Name, plate and note are saved at once; a new number waits for review.
Json Update(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const int64_t id = ContactId(req);
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  const Contact c = ReachableContact(*conn, caller.employee, id);
  // The kind comes from the stored contact and not from the request, so the input can be read only
  // after the load.
  const ContactInput in = ReadContactInput(req.body, c.kind);
  const bool new_number = in.phone != c.phone;
  if (new_number) {
    // The number is looked up in the holder's book. When a manager edits a team member's contact,
    // it is the member's book that must not get the number twice, while the change is requested
    // under the manager's id.
    if (auto holder = NumberHolder(*conn, c.employee_id, in.phone, c.id)) {
      throw ApiError(400, NumberTakenText(holder->second));
    }
    RequestPhoneChange(*conn, c, caller.employee.id, in.phone, device, req.now);
  }
  // phone is not among the columns set, so the contact keeps its old number for now and Dial goes
  // on handing that one out.
  conn->Prepare(
          "UPDATE contacts SET name = ?, plate = ?, note = ?, device_id = ?, updated_at = ? "
          "WHERE id = ?")
      .With(in.name, in.plate, in.note, device, req.now, c.id)
      .Run();
  tx.Commit();
  Json answer = ItemAnswer(*conn, id, req.now);
  // Speaks of this call alone: saving a new name with the number unchanged answers false, even
  // while an earlier change is still pending.
  answer["phonePending"] = new_number;
  return answer;
}

// Sets the mark to the value sent and doesn't toggle it, so a repeated request ends in the same
// state.
Json Flags(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const int64_t id = ContactId(req);
  const bool watched = field::Flag(req.body, "watched");
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  // The returned contact isn't used. The call is here for its check that the caller reaches the
  // contact, and it must come before the update, which goes by id alone.
  ReachableContact(*conn, caller.employee, id);
  conn->Prepare("UPDATE contacts SET watched = ?, device_id = ?, updated_at = ? WHERE id = ?")
      .With(watched, device, req.now, id)
      .Run();
  tx.Commit();
  return ItemAnswer(*conn, id, req.now);
}

// Hides the contact; its follow-ups and calls stay, its appointments end.
Json Delete(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const int64_t id = ContactId(req);
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  ReachableContact(*conn, caller.employee, id);
  // This and the two updates below share one transaction, so a contact can't end up hidden with
  // its appointments or a number change still open.
  conn->Prepare("UPDATE contacts SET deleted_at = ?, device_id = ?, updated_at = ? WHERE id = ?")
      .With(req.now, device, req.now, id)
      .Run();
  // The IS NULL test lets appointments cancelled earlier keep their own cancel time.
  conn->Prepare(
          "UPDATE contact_appointments SET cancelled_at = ? WHERE contact_id = ? AND "
          "cancelled_at IS NULL")
      .With(req.now, id)
      .Run();
  // A change left pending would still wait for a decision on a hidden contact. Changes already
  // decided don't match kPending and stay as they were.
  conn->Prepare(
          "UPDATE contact_phone_changes SET status = ?, decided_at = ? WHERE contact_id = ? AND "
          "status = ?")
      .With(phone_change::kWithdrawn, req.now, id, phone_change::kPending)
      .Run();
  tx.Commit();
  return Json::object();
}

// The approved number, for dialling elsewhere; the call goes to the log.
Json Dial(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const int64_t id = ContactId(req);
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  const Contact c = ReachableContact(*conn, caller.employee, id);
  // Logged under the caller, who may be a manager dialling a team member's contact, and not under
  // the contact's holder. A kind other than kDriver is logged as "shipper".
  LogCall(*conn, {.employee_id = caller.employee.id,
                  .party = c.kind == contact_kind::kDriver ? "driver" : "shipper",
                  .phone = c.phone,
                  .display_name = c.name,
                  .contact_id = c.id,
                  .device_id = device,
                  .at = req.now});
  // The commit comes before the answer, so no number is handed out when the log entry fails.
  tx.Commit();
  return Json{{"phone", c.phone}};
}

Json CancelPhoneChange(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RequireDeviceId(req);
  const int64_t id = ContactId(req);
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  ReachableContact(*conn, caller.employee, id);
  conn->Prepare(
          "UPDATE contact_phone_changes SET status = ?, decided_at = ? WHERE contact_id = ? AND "
          "status = ?")
      .With(phone_change::kWithdrawn, req.now, id, phone_change::kPending)
      .Run();
  // Changes() speaks of the statement just run, so nothing may come between it and the update.
  // Zero rows means that no change was pending, for example because it was decided a moment
  // before.
  if (conn->Changes() == 0) throw ApiError(409, std::string(contact_msg::kNoPendingChange));
  tx.Commit();
  return Json::object();
}

Json FollowUp(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const int64_t id = ContactId(req);
  const std::string content = ReadFollowUp(req.body);
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  ReachableContact(*conn, caller.employee, id);
  conn->Prepare(
          "INSERT INTO contact_follow_ups (contact_id, employee_id, content, device_id, "
          "created_at) VALUES (?, ?, ?, ?, ?)")
      .With(id, caller.employee.id, content, device, req.now)
      .Run();
  // last_follow_at repeats the time of the newest follow-up on the contact itself. It is set in
  // the same transaction as the insert so that the two can't drift apart.
  conn->Prepare("UPDATE contacts SET last_follow_at = ?, updated_at = ? WHERE id = ?")
      .With(req.now, req.now, id)
      .Run();
  tx.Commit();
  return Json{{"followUps", FollowUpsJson(*conn, id)}};
}

Json Appointment(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string device = RequireDeviceId(req);
  const int64_t id = ContactId(req);
  const std::string purpose = field::OptionalText(req.body, "purpose", 32).value_or("");
  const int64_t at = ReadAppointmentTime(req.body, req.now);
  // 64 * 1024 is a first, wide bound on the raw field; the real limit applies to the trimmed text.
  const std::string note = TrimText(field::OptionalText(req.body, "note", 64 * 1024).value_or(""));
  if (CharCount(note) > kAppointmentNoteMaxChars) throw ApiError(400, "预约备注不能超过200字");
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  const Contact c = ReachableContact(*conn, caller.employee, id);
  // Which purposes fit depends on the contact's kind, so this check waits for the load. It still
  // comes before the insert, so a refused request leaves no row.
  if (!PurposeFits(purpose, c.kind)) throw ApiError(400, std::string(contact_msg::kPurposeBad));
  conn->Prepare(
          "INSERT INTO contact_appointments (contact_id, employee_id, purpose, scheduled_at, "
          "note, device_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .With(id, caller.employee.id, purpose, at, note, device, req.now)
      .Run();
  // Read straight after the insert on the same connection, since a later insert would replace the
  // value.
  const int64_t appointment = conn->LastInsertId();
  tx.Commit();
  return Json{{"appointment", AppointmentJson(appointment, purpose, at, note)}};
}

// Cancelling a cancelled appointment is no error.
Json CancelAppointment(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RequireDeviceId(req);
  const int64_t id = field::Integer(req.body, "appointmentId", 1, INT64_MAX);
  // The same 404 covers an appointment that doesn't exist and one whose contact the caller doesn't
  // reach, so the answer doesn't tell which it was.
  auto missing = [] { return ApiError(404, std::string(contact_msg::kAppointmentNotFound)); };
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  int64_t contact_id = 0;
  {
    // The block ends this query before the update runs on the same connection; contact_id is what
    // it carries out.
    auto q = conn->Prepare("SELECT contact_id FROM contact_appointments WHERE id = ?");
    q.With(id);
    if (!q.Next()) throw missing();
    contact_id = q.Int(0);
  }
  auto c = LoadContact(*conn, contact_id);
  if (!c || !Reaches(caller.employee, *c)) throw missing();
  // On a repeated cancel the IS NULL test matches no row, so the first cancel time stays.
  conn->Prepare(
          "UPDATE contact_appointments SET cancelled_at = ? WHERE id = ? AND cancelled_at IS NULL")
      .With(req.now, id)
      .Run();
  tx.Commit();
  return Json::object();
}

// ---- Handovers (managers) ----

Json Assignees(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RequireManager(caller);
  // Colleagues who have left are included for the exact value "1"; "true" or an empty value counts
  // as no.
  const bool with_left = QueryText(req, "inactive") == "1";
  auto conn = req.service.Db().Acquire();
  Json items = Json::array();
  for (const auto& c : TeamOf(*conn, caller.employee, with_left)) {
    items.push_back(Json{{"id", c.id}, {"name", c.name}, {"left", c.left}});
  }
  return Json{{"items", std::move(items)}};
}

// Unlike the writing handlers above, this opens no Transaction itself: it reads the ids and hands
// the connection and the whole job to TransferContact. TransferAll works the same way.
Json Transfer(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RequireManager(caller);
  const std::string device = RequireDeviceId(req);
  const int64_t id = ContactId(req);
  const int64_t to = field::Integer(req.body, "toEmployeeId", 1, INT64_MAX);
  auto conn = req.service.Db().Acquire();
  TransferContact(*conn, caller.employee, id, to, device, req.now);
  return Json::object();
}

Json TransferAll(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  RequireManager(caller);
  const std::string device = RequireDeviceId(req);
  const int64_t from = field::Integer(req.body, "fromEmployeeId", 1, INT64_MAX);
  const int64_t to = field::Integer(req.body, "toEmployeeId", 1, INT64_MAX);
  auto conn = req.service.Db().Acquire();
  return Json{{"moved", TransferAllContacts(*conn, caller.employee, from, to, device, req.now)}};
}

// ---- From an order ----

std::string ReadParty(const Json& body) {
  std::string party = field::Text(body, "party", 16);
  // FromOrder and Save test for one of the two words and treat the other case as the rest, so a
  // third word let through here would be handled as a shipper by FromOrder.
  if (party != "shipper" && party != "driver") field::Fail("party");
  return party;
}

struct Party {
  std::string name;
  std::string phone;
  std::string plate;
};

// Who the order names for the party, with the number the employee may see.
Party FromOrder(const Order& o, std::string_view party, int64_t now) {
  if (party == "driver") {
    if (o.driver_phone.empty()) throw ApiError(404, "这张订单还没有司机");
    return {o.driver_name, o.driver_phone, o.driver_plate};
  }
  // The order must be open for dialling now or be self-entered, and the number must have at least
  // 7 characters. A self-entered order with a 5-digit number is refused too, with the same
  // message.
  if (!(DialAllowed(o, now) || o.self_entered) || o.contact_phone.size() < 7) {
    throw ApiError(409, "接单后才能保存货主");
  }
  return {o.contact_name.empty() ? o.shipper_name : o.contact_name, o.contact_phone, ""};
}

// Writes nothing. Save takes name, phone and plate from its own request, so the employee can
// correct what is shown here before saving.
Json Preview(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  int64_t order_id = field::Integer(req.body, "orderId", 1, INT64_MAX);
  std::string party = ReadParty(req.body);
  auto conn = req.service.Db().Acquire();
  Order order = ReadableOrder(*conn, caller.employee, order_id).order;
  Party p = FromOrder(order, party, req.now);
  std::string hint;
  // The same look-up as in Save, so the hint announces an update instead of a new contact. Save
  // repeats it, because the book can change in between.
  if (auto existing = NumberHolder(*conn, caller.employee.id, p.phone)) {
    hint = "通讯录里已有这个号码（" + existing->second + "），保存会更新这条联系人";
  }
  return Json{{"name", p.name}, {"phone", p.phone}, {"plate", p.plate}, {"hint", hint}};
}

// A number is in an employee's book at most once: saving it again updates
// that contact.
Json Save(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  int64_t order_id = field::Integer(req.body, "orderId", 1, INT64_MAX);
  std::string party = ReadParty(req.body);
  std::string name = TrimText(field::OptionalText(req.body, "name", 4096).value_or(""));
  if (name.empty()) throw ApiError(400, std::string(contact_msg::kNameMissing));
  if (CharCount(name) > kContactNameMaxChars) {
    throw ApiError(400, std::string(contact_msg::kNameTooLong));
  }
  std::string phone = field::OptionalText(req.body, "phone", 4096).value_or("");
  if (!IsPhoneNumber(phone)) throw ApiError(400, std::string(contact_msg::kPhoneBad));
  std::string plate = TrimText(field::OptionalText(req.body, "plate", 4096).value_or(""));
  if (CharCount(plate) > kContactPlateMaxChars) {
    throw ApiError(400, std::string(contact_msg::kPlateTooLong));
  }
  // A plate sent along with a shipper is dropped, and an empty plate makes the update below keep
  // the stored one.
  if (party == "shipper") plate.clear();
  std::string device_id = field::OptionalText(req.body, "deviceId", 200).value_or("");

  auto conn = req.service.Db().Acquire();
  const Order order = ReadableOrder(*conn, caller.employee, order_id).order;
  Transaction tx(*conn);
  auto existing = NumberHolder(*conn, caller.employee.id, phone);
  if (existing) {
    // plate is bound twice, for the test and for the value. kind, note and intake_label aren't
    // touched, so a number first saved as a driver stays a driver when it is saved again as a
    // shipper, while source_order_id moves to the latest order.
    conn->Prepare(
            "UPDATE contacts SET name = ?, plate = CASE WHEN ? = '' THEN plate ELSE ? END, "
            "source_order_id = ?, device_id = ?, updated_at = ? WHERE id = ?")
        .With(name, plate, plate, order_id, device_id, req.now, existing->first)
        .Run();
  } else {
    Contact c;
    c.employee_id = caller.employee.id;
    c.kind = party == "driver" ? contact_kind::kDriver : contact_kind::kOwner;
    c.name = name;
    c.phone = phone;
    c.plate = plate;
    c.intake_label = intake::kOrder;
    // An order without a number gives an empty origin instead of a bare "订单 ".
    c.origin_name = order.order_no.empty() ? "" : "订单 " + order.order_no;
    c.created_at = req.now;
    c.updated_at = req.now;
    InsertContact(*conn, c, {.device_id = device_id, .source_order_id = order_id});
  }
  tx.Commit();
  return Json{{"message", existing ? "已更新通讯录里的联系人" : "已存入通讯录"}};
}

}  // namespace

// List and Assignees read the query string and are GET. The others read a JSON body and are POST,
// even Detail, RelatedOrders and Preview, which change no contact.
void RegisterContactRoutes(Router& router) {
  router.Get("/contacts", List);
  router.Post("/contacts", Create);
  router.Post("/contacts/detail", Detail);
  router.Post("/contacts/update", Update);
  router.Post("/contacts/flags", Flags);
  router.Post("/contacts/delete", Delete);
  router.Post("/contacts/dial", Dial);
  router.Post("/contacts/phone-change/cancel", CancelPhoneChange);
  router.Post("/contacts/follow-ups", FollowUp);
  router.Post("/contacts/appointments", Appointment);
  router.Post("/contacts/appointments/cancel", CancelAppointment);
  router.Post("/contacts/related-orders", RelatedOrders);
  router.Get("/contacts/assignees", Assignees);
  router.Post("/contacts/transfer", Transfer);
  router.Post("/contacts/transfer-all", TransferAll);
  router.Post("/contacts/from-order/preview", Preview);
  router.Post("/contacts/from-order", Save);
}

}  // namespace backend
