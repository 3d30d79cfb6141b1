// The address book, as far as orders reach it: the shipper or the driver of
// an order saved as a contact. A number is in an employee's book at most
// once; saving it again updates that contact.
#include "backend/accounts.h"
#include "backend/orders.h"
#include "backend/service.h"

namespace backend {

namespace {

constexpr size_t kNameMaxChars = 40;
constexpr size_t kPlateMaxChars = 16;

// The plate stays empty for a shipper.
struct Party {
  std::string name;
  std::string phone;
  std::string plate;
};

// Only the exact words shipper and driver pass; a missing or differently cased value ends in the
// 400 that names the field.
std::string ReadParty(const Json& body) {
  std::string party = field::Text(body, "party", 16);
  if (party != "shipper" && party != "driver") field::Fail("party");
  return party;
}

// Who the order names for the party, with the number the employee may see.
Party FromOrder(const Order& o, std::string_view party, int64_t now) {
  if (party == "driver") {
    if (o.driver_phone.empty()) throw ApiError(404, "这张订单还没有司机");
    return {o.driver_name, o.driver_phone, o.driver_plate};
  }
  // The 7-byte minimum is the one Save applies, so the preview does not offer a shipper's number
  // that Save would refuse as too short.
  if (!(DialAllowed(o, now) || o.self_entered) || o.contact_phone.size() < 7) {
    throw ApiError(409, "接单后才能保存货主");
  }
  return {o.contact_name.empty() ? o.shipper_name : o.contact_name, o.contact_phone, ""};
}

std::optional<std::pair<int64_t, std::string>> FindByPhone(Connection& conn, int64_t employee_id,
                                                           std::string_view phone) {
  auto q = conn.Prepare("SELECT id, name FROM contacts WHERE employee_id = ? AND phone = ?");
  q.With(employee_id, phone);
  // The statement is reset when q goes out of scope, so it is no longer stepping when Save goes on
  // to write.
  if (!q.Next()) return std::nullopt;
  return std::pair{q.Int(0), q.Text(1)};
}

// Writes nothing. The hint is an empty string unless the number is already in the employee's book.
Json Preview(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  int64_t order_id = field::Integer(req.body, "orderId", 1, INT64_MAX);
  std::string party = ReadParty(req.body);
  auto conn = req.service.Db().Acquire();
  Order order = ReadableOrder(*conn, caller.employee, order_id).order;
  Party p = FromOrder(order, party, req.now);
  std::string hint;
  if (auto existing = FindByPhone(*conn, caller.employee.id, p.phone)) {
    hint = "通讯录里已有这个号码（" + existing->second + "），保存会更新这条联系人";
  }
  return Json{{"name", p.name}, {"phone", p.phone}, {"plate", p.plate}, {"hint", hint}};
}

Json Save(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  int64_t order_id = field::Integer(req.body, "orderId", 1, INT64_MAX);
  std::string party = ReadParty(req.body);
  // The wide byte limit leaves the length check to CharCount. With the default of 200 bytes, a
  // name of 70 Chinese characters at 3 bytes each is 210 bytes and would get the generic field
  // error instead of the 40-character message.
  std::string name = TrimText(field::OptionalText(req.body, "name", 4096).value_or(""));
  if (name.empty()) throw ApiError(400, "请填写姓名");
  if (CharCount(name) > kNameMaxChars) throw ApiError(400, "姓名不能超过40个字");
  std::string phone = field::OptionalText(req.body, "phone", 4096).value_or("");
  if (phone.size() < 7 || phone.size() > 16 || DigitsOf(phone) != phone) {
    throw ApiError(400, "电话要填7到16位数字");
  }
  std::string plate = TrimText(field::OptionalText(req.body, "plate", 4096).value_or(""));
  if (CharCount(plate) > kPlateMaxChars) throw ApiError(400, "车牌不能超过16个字符");
  // An empty plate also makes the UPDATE below keep the plate already stored.
  if (party == "shipper") plate.clear();
  std::string device_id = field::OptionalText(req.body, "deviceId", 200).value_or("");

  auto conn = req.service.Db().Acquire();
  ReadableOrder(*conn, caller.employee, order_id);
  // The lookup and the write share one write transaction, so two saves of the same number cannot
  // both find nothing and both insert. An exception before Commit rolls back when tx is destroyed.
  Transaction tx(*conn);
  auto existing = FindByPhone(*conn, caller.employee.id, phone);
  if (existing) {
    // The plate is bound twice, for the test and for the value. kind and created_at are left
    // alone, so a contact first saved as a driver keeps that kind when saved again as a shipper.
    conn->Prepare(
            "UPDATE contacts SET name = ?, plate = CASE WHEN ? = '' THEN plate ELSE ? END, "
            "source_order_id = ?, device_id = ?, updated_at = ? WHERE id = ?")
        .With(name, plate, plate, order_id, device_id, req.now, existing->first)
        .Run();
  } else {
    conn->Prepare(
            "INSERT INTO contacts (employee_id, kind, name, phone, plate, source_order_id, "
            "device_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .With(caller.employee.id, party, name, phone, plate, order_id, device_id, req.now, req.now)
        .Run();
  }
  tx.Commit();
  return Json{{"message", existing ? "已更新通讯录里的联系人" : "已存入通讯录"}};
}

}  // namespace

void RegisterContactRoutes(Router& router) {
  router.Post("/contacts/from-order/preview", Preview);
  router.Post("/contacts/from-order", Save);
}

}  // namespace backend
