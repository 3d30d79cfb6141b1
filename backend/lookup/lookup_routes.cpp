// Shipper lookups, the watchlist and manual deals: each route acts on the
// caller's own rows only.
#include "backend/auth/accounts.h"
#include "backend/contacts/contacts.h"
#include "backend/core/phone.h"
#include "backend/core/service.h"
#include "backend/leads/leads.h"
#include "backend/lookup/lookup.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

Json CurrentLookup(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  return CurrentLookupJson(*conn, caller.employee.id, req.now);
}

// In the demo, a lookup asked at 1000 gets decide_after 1020. Asking again at 1010 ends in the 409
// below, while asking at 1030 first settles the old one and then records the new one.
Json SubmitLookup(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto phone = field::OptionalText(req.body, "phone", 64).value_or("");
  // An absent phone has become empty text by now and goes through the same check as a typed one.
  if (!IsPhoneNumber(phone)) throw ApiError(400, std::string(lookup_msg::kBadPhone));
  auto conn = req.service.Db().Acquire();
  // A demo lookup already due is decided first, so it no longer blocks.
  SettleDueLookups(*conn, caller.employee.id, req.now);
  // Stays empty outside the demo, which leaves the lookup waiting for an administrator.
  std::optional<int64_t> decide_after;
  if (req.service.Options().demo) decide_after = req.now + kDemoLookupDelay;
  const int64_t id = InsertLookup(*conn, caller.employee.id, phone, decide_after, req.now);
  if (id == 0) throw ApiError(409, std::string(lookup_msg::kPending));
  return Json{{"id", id}, {"message", lookup_msg::kSubmitted}};
}

// Turns an approved lookup into an address-book contact. The client sends only the lookup's id;
// the name and number come from the stored row, so a caller cannot save a shipper the lookup did
// not name.
Json SaveLookup(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t id = field::Integer(req.body, "id", 1, INT64_MAX);
  auto conn = req.service.Db().Acquire();
  // Settled before the state is read, so a demo lookup that has come due is judged by its decision
  // and not as still pending.
  SettleDueLookups(*conn, caller.employee.id, req.now);
  Transaction tx(*conn);
  std::string phone, name, state;
  {
    auto q = conn->Prepare(
        "SELECT phone, shipper_name, state FROM shipper_lookups WHERE id = ? AND employee_id = ?");
    // Matching the employee as well makes someone else's lookup answer the same 404 as one that
    // does not exist.
    q.With(id, caller.employee.id);
    if (!q.Next()) throw ApiError(404, std::string(lookup_msg::kNotFound));
    phone = q.Text(0);
    name = q.Text(1);
    state = q.Text(2);
  }
  // An approved lookup can still have no name, when the business knows no shipper under the
  // number; it is refused like a pending or rejected one.
  if (state != lookup_state::kApproved || name.empty()) {
    throw ApiError(409, std::string(lookup_msg::kNothingToSave));
  }
  // Checked in the same transaction as the insert below, so a taken number leaves no contact
  // behind.
  if (auto holder = NumberHolder(*conn, caller.employee.id, phone)) {
    throw ApiError(409, NumberTakenText(holder->second));
  }
  Contact c;
  c.employee_id = caller.employee.id;
  c.kind = contact_kind::kOwner;
  c.name = name;
  c.phone = phone;
  c.intake_label = kLookupIntake;
  c.created_at = req.now;
  c.updated_at = req.now;
  const int64_t contact_id = InsertContact(*conn, c, {.device_id = req.device_id});
  // Runs after the insert because it stores the new contact's id. The select above already matched
  // the row to the caller, so the lookup's id is enough here.
  conn->Prepare("UPDATE shipper_lookups SET saved_contact_id = ? WHERE id = ?")
      .With(contact_id, id)
      .Run();
  tx.Commit();
  return Json{{"message", lookup_msg::kSaved}, {"contactId", contact_id}};
}

Json Watchlist(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t me = caller.employee.id;
  auto conn = req.service.Db().Acquire();
  Json contacts = Json::array();
  {
    // The id breaks ties between contacts updated in the same second, which keeps the order stable
    // between reads.
    auto q = conn->Prepare(
        "SELECT id, name, phone, kind FROM contacts WHERE employee_id = ? AND watched = 1 "
        "AND deleted_at IS NULL ORDER BY updated_at DESC, id DESC");
    q.With(me);
    while (q.Next()) {
      // Numbers of the address book leave masked; calling reveals them.
      contacts.push_back(Json{{"id", q.Int(0)},
                              {"name", q.Text(1)},
                              {"phone", MaskPhone(q.Text(2))},
                              {"label", q.Text(3) == contact_kind::kDriver ? "司机" : "货主"}});
    }
  }
  // A hold that ran out puts the lead back in the pool, unwatched.
  ApplyLeadDeadlines(*conn, req.now);
  Json leads = Json::array();
  {
    auto q = conn->Prepare(
        "SELECT id, channel, contact_name FROM leads WHERE employee_id = ? AND watched = 1 "
        "ORDER BY id DESC");
    q.With(me);
    while (q.Next()) {
      const std::string channel = q.Text(1);
      leads.push_back(Json{{"id", q.Int(0)},
                           {"channel", channel},
                           {"channelLabel", ChannelLabel(channel)},
                           {"contactName", q.Text(2)}});
    }
  }
  Json orders = Json::array();
  for (const auto& o : LoadEmployeeOrders(*conn, me)) {
    // The effective status depends on the current time, so ended orders are dropped here and not
    // by a stored column.
    if (!o.watched || Ended(EffectiveStatus(o, req.now))) continue;
    orders.push_back(Json{
        {"id", o.id}, {"contactName", o.contact_name.empty() ? o.shipper_name : o.contact_name}});
  }
  return Json{{"contacts", std::move(contacts)},
              {"leads", std::move(leads)},
              {"orders", std::move(orders)}};
}

Json SubmitDeal(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  // The fields are checked before a connection is taken, so a malformed body never reaches the
  // database.
  ManualDeal deal = ReadManualDeal(req.body);
  auto conn = req.service.Db().Acquire();
  Transaction tx(*conn);
  // Shares the transaction with the deal: if writing the deal throws, the receipt is not left
  // marked as used and can be sent again.
  UseReceipt(*conn, caller.employee.id, deal.receipt_key, req.now);
  const int64_t order_id = SubmitManualDeal(*conn, caller.employee, deal, req.now);
  tx.Commit();
  return Json{{"message", lookup_msg::kSubmitted}, {"orderId", order_id}};
}

}  // namespace

void RegisterLookupRoutes(Router& router) {
  router.Get("/shipper-lookups/current", CurrentLookup);
  router.Post("/shipper-lookups", SubmitLookup);
  router.Post("/shipper-lookups/save", SaveLookup);
  router.Get("/watchlist", Watchlist);
  router.Post("/manual-deals", SubmitDeal);
}

}  // namespace backend
