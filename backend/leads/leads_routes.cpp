// Shipper leads: the employee's lists by channel and scope, the a1 claim
// pool, watching, the lead card, feedback and WeChat ids, and the two
// start-up reminders (leads about to return to the pool, today's agreed
// times). Everyone, managers too, reaches only the leads they hold; the
// path segment `a` stands for every scoped channel.
//
// Deadlines that have passed are written before anything is read (see
// ApplyLeadDeadlines); each change of a lead is one conditional update.
#include <algorithm>

#include "backend/auth/accounts.h"
#include "backend/core/phone.h"
#include "backend/core/service.h"
#include "backend/leads/leads.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

ApiError NotFound() { return ApiError(404, std::string(lead_msg::kNotFound)); }

// A missing parameter and a blank one both come back empty, so callers test emptiness alone to see
// whether a value was given.
std::string QueryText(const ApiRequest& req, const char* key) {
  auto it = req.query.find(key);
  return it == req.query.end() ? std::string() : TrimText(it->second);
}

// A malformed id gets the same 404 as an id that matches no lead.
int64_t LeadIdParam(const ApiRequest& req) {
  auto id = IdParam(req);
  if (!id) throw NotFound();
  return *id;
}

// A lead the caller holds, after the passed deadlines are written.
Lead HeldLead(Connection& conn, const Caller& caller, int64_t id) {
  // An absent lead and one held by somebody else end in the same 404, so the answer does not
  // reveal that the id exists.
  auto lead = LoadLead(conn, id);
  if (!lead || !IsHeldBy(*lead, caller.employee.id)) throw NotFound();
  return std::move(*lead);
}

// Reads a lead back without checking its holder. Call it only after an update whose WHERE clause
// has matched the employee.
Lead Reload(Connection& conn, int64_t id) {
  auto lead = LoadLead(conn, id);
  if (!lead) throw NotFound();
  return std::move(*lead);
}

bool Excluded(Connection& conn, int64_t lead_id, int64_t employee_id) {
  auto q = conn.Prepare("SELECT 1 FROM lead_exclusions WHERE lead_id = ? AND employee_id = ?");
  q.With(lead_id, employee_id);
  return q.Next();
}

// Soonest deadline first, leads without one last; newest first among equals.
void SortByDeadline(std::vector<const Lead*>& leads) {
  std::stable_sort(leads.begin(), leads.end(), [](const Lead* a, const Lead* b) {
    auto key = [](const Lead* l) {
      // Only hold and pool deadlines count here. A lead of kind `claim` sorts with those that have
      // no deadline, even if reclaim_at is set.
      bool counted = l->reclaim_at &&
                     (l->reclaim_kind == lead_kind::kHold || l->reclaim_kind == lead_kind::kPool);
      // A hold due at 1000 gives {0, 1000} and a lead without a deadline {1, 0}, so the first
      // number decides before any time is compared. The constant 0 makes all uncounted leads tie
      // and fall through to the id.
      return std::pair{counted ? 0 : 1, counted ? *l->reclaim_at : 0};
    };
    if (key(a) != key(b)) return key(a) < key(b);
    return a->id > b->id;
  });
}

// ---- Lists ----

Json ListLeads(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const std::string channel = QueryText(req, "channel");
  if (ChannelLabel(channel).empty()) throw ApiError(400, std::string(lead_msg::kBadChannel));
  LeadScope scope = LeadScope::kOpen;
  // For a1 the scope parameter is not even read, so a wrong value there raises no error. For the
  // other channels a missing scope means open.
  if (IsScopedChannel(channel)) {
    std::string text = QueryText(req, "scope");
    if (!text.empty()) {
      auto parsed = ParseScope(text);
      if (!parsed) throw ApiError(400, std::string(lead_msg::kBadScope));
      scope = *parsed;
    }
  }
  const std::string phone = QueryText(req, "phone");
  // The digit comparison refuses separators instead of dropping them: "138-0000" fails although it
  // holds seven digits, while "8000" passes as the shortest search.
  if (!phone.empty() && (DigitsOf(phone) != phone || phone.size() < 4 || phone.size() > 11)) {
    throw ApiError(400, std::string(lead_msg::kBadPhone));
  }

  Json channels = Json::array();
  for (std::string_view key : EmployeeChannels(caller.employee)) {
    channels.push_back(Json{{"key", key}, {"label", ChannelLabel(key)}});
  }
  // A channel the employee does not work is no error: the client moves to
  // one of the channels listed.
  if (!HasChannel(caller.employee, channel)) {
    return Json{{"channels", std::move(channels)},
                {"items", Json::array()},
                {"counts", CountsJson(LeadCounts{})}};
  }

  auto conn = req.service.Db().Acquire();
  // Must run before ViewerOf and the loaders. Otherwise a lead whose hold has passed could still
  // be listed, or be picked as the first waiting one, whose number shows.
  ApplyLeadDeadlines(*conn, req.now);
  const LeadViewer viewer = ViewerOf(*conn, caller.employee.id);
  const std::vector<Lead> held = LoadHeldLeads(*conn, caller.employee.id, channel);
  // Declared outside the a1 branch because `shown` keeps pointers into it until the items are
  // built. Neither this vector nor `held` may change once pointers to its elements are taken.
  std::vector<Lead> pool;
  std::vector<const Lead*> shown;
  // A phone search replaces the scope filter and looks through held leads only, so on a1 it does
  // not find leads still waiting in the pool.
  if (!phone.empty()) {
    // Any scope: the employee looks for one shipper of theirs. A number
    // still hidden from them is found only as far as its mask shows.
    for (const auto& l : held) {
      if (SearchFindsNumber(DigitsOf(l.contact_phone), phone, PhoneShown(l, viewer))) {
        shown.push_back(&l);
      }
    }
    SortByDeadline(shown);
  } else if (channel == kClaimChannel) {
    pool = LoadClaimPool(*conn, caller.employee.id, req.now);
    std::vector<const Lead*> open, expired, mine;
    for (const auto& l : pool) (CanClaim(l, req.now) ? open : expired).push_back(&l);
    for (const auto& l : held) mine.push_back(&l);
    auto newest_first = [](const Lead* a, const Lead* b) {
      // An empty optional compares less than any value, so in this descending order leads without
      // pool_since come last.
      if (a->pool_since != b->pool_since) return a->pool_since > b->pool_since;
      return a->id > b->id;
    };
    std::sort(open.begin(), open.end(), newest_first);
    std::sort(expired.begin(), expired.end(), newest_first);
    SortByDeadline(mine);
    // On a1 the claimable leads come first, then the employee's own by deadline, then the expired
    // ones.
    shown = std::move(open);
    shown.insert(shown.end(), mine.begin(), mine.end());
    shown.insert(shown.end(), expired.begin(), expired.end());
  } else {
    for (const auto& l : held) {
      if (InScope(l, scope, req.now)) shown.push_back(&l);
    }
    SortByDeadline(shown);
  }
  // The cut takes the tail of the order built above: on a1 expired leads go first, elsewhere those
  // with the latest deadline or none.
  if (shown.size() > kLeadListLimit) shown.resize(kLeadListLimit);

  Json items = Json::array();
  for (const Lead* l : shown) items.push_back(LeadJson(*l, viewer, req.now));
  // Counts come from all held leads of the channel, so the scope, a phone search and the list
  // limit do not alter them, and a1 pool leads are not included.
  return Json{{"channels", std::move(channels)},
              {"items", std::move(items)},
              {"counts", CountsJson(CountLeads(held, req.now))}};
}

// Leads whose pool deadline is at most five days away.
Json ReclaimDue(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  ApplyLeadDeadlines(*conn, req.now);
  const std::vector<Lead> held = LoadAllHeldLeads(*conn, caller.employee.id);
  std::vector<const Lead*> due;
  for (const auto& l : held) {
    if (IsScopedChannel(l.channel) && InScope(l, LeadScope::kReturning, req.now)) {
      due.push_back(&l);
    }
  }
  SortByDeadline(due);
  Json items = Json::array();
  for (const Lead* l : due) {
    // Reading reclaim_at without a test relies on the filter above: a lead in the returning scope
    // has a deadline.
    items.push_back(Json{{"id", l->id},
                         {"channel", l->channel},
                         {"channelLabel", ChannelLabel(l->channel)},
                         {"contactName", l->contact_name},
                         {"route", RouteText(l->origin, l->dest)},
                         {"leftText", LeftText(*l->reclaim_at - req.now)}});
  }
  // Braced lists are evaluated left to right, so the size is read before the array is moved. With
  // the two entries swapped, it would be taken from a moved-from value.
  return Json{{"count", items.size()}, {"items", std::move(items)}};
}

// Today's agreed times (UTC+8 calendar day), earliest first.
Json DueToday(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto conn = req.service.Db().Acquire();
  ApplyLeadDeadlines(*conn, req.now);
  const LeadViewer viewer = ViewerOf(*conn, caller.employee.id);
  const std::vector<Lead> held = LoadAllHeldLeads(*conn, caller.employee.id);
  // Days are compared, not moments, so a time agreed for earlier today is still listed. At UTC+8,
  // 16:30 UTC already belongs to the next day, at 00:30.
  const int64_t today = ChinaDay(req.now);
  std::vector<const Lead*> due;
  for (const auto& l : held) {
    // Channel a only: the pop-up's "去跟进" opens the lead in A线索.
    if (l.channel == "a" && l.feedback && l.feedback->next_contact_at &&
        ChinaDay(*l.feedback->next_contact_at) == today) {
      due.push_back(&l);
    }
  }
  // The comparator dereferences the feedback and its time unchecked, which holds only because the
  // loop above admits no lead lacking either. Equal times fall back to the id, since std::sort
  // keeps no order among equals.
  std::sort(due.begin(), due.end(), [](const Lead* a, const Lead* b) {
    if (*a->feedback->next_contact_at != *b->feedback->next_contact_at) {
      return *a->feedback->next_contact_at < *b->feedback->next_contact_at;
    }
    return a->id < b->id;
  });
  Json items = Json::array();
  for (const Lead* l : due) {
    // The cut at offset 11 with length 5 relies on a ten-character date and one separator standing
    // before the hour and minute.
    const std::string when = BackendTime(*l->feedback->next_contact_at);
    items.push_back(Json{
        {"id", l->id},
        {"channel", l->channel},
        {"contactName", l->contact_name},
        {"contactPhone", PhoneShown(*l, viewer) ? l->contact_phone : MaskPhone(l->contact_phone)},
        {"route", RouteText(l->origin, l->dest)},
        {"whenText", "今天 " + when.substr(11, 5)},
        {"note", l->feedback->note},
        {"title", "约定要到了"}});
  }
  return Json{{"items", std::move(items)}};
}

// ---- Actions ----

Json Claim(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t id = LeadIdParam(req);
  auto conn = req.service.Db().Acquire();
  ApplyLeadDeadlines(*conn, req.now);
  // Why a claim cannot be had, from the lead as it now stands.
  auto refusal = [&](const std::optional<Lead>& lead) {
    // These cases come first and answer 404, so somebody outside the channel or excluded from the
    // lead does not learn whether it was taken or has expired.
    if (!lead || lead->channel != kClaimChannel || !HasChannel(caller.employee, kClaimChannel) ||
        Excluded(*conn, lead->id, caller.employee.id)) {
      return NotFound();
    }
    if (lead->employee_id) {
      return ApiError(409,
                      std::string(*lead->employee_id == caller.employee.id ? lead_msg::kAlreadyYours
                                                                           : lead_msg::kTaken));
    }
    if (ClaimExpired(*lead, req.now)) return ApiError(409, std::string(lead_msg::kClaimExpired));
    // Reached when the lead is free and unexpired on this reading, for instance when it changed
    // between the failed update and the reload.
    return ApiError(409, std::string(lead_msg::kChanged));
  };
  auto lead = LoadLead(*conn, id);
  if (!lead || !CanClaim(*lead, req.now) || Excluded(*conn, id, caller.employee.id) ||
      !HasChannel(caller.employee, kClaimChannel)) {
    throw refusal(lead);
  }
  // The checks above read the lead separately, so this update repeats the lead's conditions and
  // decides between two employees claiming at once. At now = 200000, pool_since must exceed
  // 113600, so a lead exactly 24 hours old is refused, and the new hold ends at 372800. Clearing
  // feedback_id and watched keeps an earlier holder's state from carrying over.
  conn->Prepare(
          "UPDATE leads SET employee_id = ?, handed_at = ?, reclaim_kind = ?, reclaim_at = ?, "
          "feedback_id = NULL, watched = 0 "
          "WHERE id = ? AND channel = 'a1' AND employee_id IS NULL AND pool_since > ? AND NOT "
          "EXISTS (SELECT 1 FROM lead_exclusions x WHERE x.lead_id = leads.id AND "
          "x.employee_id = ?)")
      .With(caller.employee.id, req.now, lead_kind::kHold, req.now + kLeadHoldPeriod, id,
            req.now - kLeadClaimWindow, caller.employee.id)
      .Run();
  // Changes must be read before another write on this connection. The lead is loaded again because
  // the earlier copy still looks claimable and would hide the real reason.
  if (conn->Changes() == 0) throw refusal(LoadLead(*conn, id));
  // The viewer is computed after the update so that the lead just claimed can count as the first
  // waiting one.
  return Json{{"lead", LeadJson(Reload(*conn, id), ViewerOf(*conn, caller.employee.id), req.now)}};
}

Json Flags(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const bool watched = field::Flag(req.body, "watched");
  const int64_t id = LeadIdParam(req);
  auto conn = req.service.Db().Acquire();
  ApplyLeadDeadlines(*conn, req.now);
  // The employee_id condition is the holder check. There is no condition on the channel, so a held
  // a1 lead can be watched through this path as well.
  conn->Prepare("UPDATE leads SET watched = ? WHERE id = ? AND employee_id = ?")
      .With(watched, id, caller.employee.id)
      .Run();
  if (conn->Changes() == 0) throw NotFound();
  return Json{{"lead", LeadJson(Reload(*conn, id), ViewerOf(*conn, caller.employee.id), req.now)}};
}

// Loads the lead afresh, so after a write the card shows the stored state. If the lead has left
// the employee meanwhile, the answer is 404.
Json CardAnswer(Connection& conn, const Caller& caller, int64_t id, int64_t now) {
  Lead lead = HeldLead(conn, caller, id);
  return Json{{"card", LeadCardJson(conn, lead, ViewerOf(conn, caller.employee.id), now)}};
}

Json LeadAnswer(Connection& conn, const Caller& caller, int64_t id, int64_t now) {
  Lead lead = HeldLead(conn, caller, id);
  return Json{{"lead", LeadJson(lead, ViewerOf(conn, caller.employee.id), now)}};
}

Json Card(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  const int64_t id = LeadIdParam(req);
  auto conn = req.service.Db().Acquire();
  ApplyLeadDeadlines(*conn, req.now);
  return CardAnswer(*conn, caller, id, req.now);
}

// Feedback on a lead of a scoped channel (`claimed` false) or on a claimed
// a1 lead; the card or the row answers.
Json Feedback(ApiRequest& req, bool claimed) {
  Caller caller = RequireCaller(req);
  const FeedbackInput input = ReadFeedbackInput(req.body, false);
  const int64_t id = LeadIdParam(req);
  auto conn = req.service.Db().Acquire();
  ApplyLeadDeadlines(*conn, req.now);
  Lead lead = HeldLead(*conn, caller, id);
  // Each route accepts only its own kind: an a1 lead sent to the scoped route gives true != false,
  // a scoped lead sent to the a1 route false != true, and both end in 404.
  if ((lead.channel == kClaimChannel) != claimed) throw NotFound();
  // Checks the holder once more and throws 404 if the lead was lost since HeldLead. The local
  // `lead` is stale from here on, so the answer reads it again.
  RecordLeadFeedback(*conn, id, caller.employee.id, input, req.now);
  return claimed ? LeadAnswer(*conn, caller, id, req.now) : CardAnswer(*conn, caller, id, req.now);
}

Json ScopedFeedback(ApiRequest& req) { return Feedback(req, false); }
Json ClaimedFeedback(ApiRequest& req) { return Feedback(req, true); }

Json Wechat(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  std::string wechat = TrimText(field::OptionalText(req.body, "wechatId", 64 * 1024).value_or(""));
  if (wechat.empty()) throw ApiError(400, std::string(lead_msg::kWechatMissing));
  // Counts characters, not bytes: 32 Chinese characters take 96 bytes in UTF-8 and still fit.
  if (CharCount(wechat) > kLeadWechatMaxChars) {
    throw ApiError(400, std::string(lead_msg::kWechatTooLong));
  }
  const int64_t id = LeadIdParam(req);
  auto conn = req.service.Db().Acquire();
  ApplyLeadDeadlines(*conn, req.now);
  conn->Prepare("UPDATE leads SET wechat_id = ? WHERE id = ? AND employee_id = ?")
      .With(wechat, id, caller.employee.id)
      .Run();
  if (conn->Changes() == 0) throw NotFound();
  // One path serves both kinds of lead, so the stored channel decides the shape of the answer: the
  // row for a1, the card otherwise.
  if (Reload(*conn, id).channel == kClaimChannel) return LeadAnswer(*conn, caller, id, req.now);
  return CardAnswer(*conn, caller, id, req.now);
}

}  // namespace

void RegisterLeadRoutes(Router& router) {
  router.Get("/leads", ListLeads);
  router.Get("/leads/reclaim-due", ReclaimDue);
  router.Get("/leads/a/due", DueToday);  // before /leads/a/{id}
  router.Post("/leads/{id}/claim", Claim);
  router.Get("/leads/a/{id}", Card);
  router.Post("/leads/a/{id}/flags", Flags);
  router.Post("/leads/a/{id}/feedback", ScopedFeedback);
  router.Post("/leads/a/{id}/wechat", Wechat);
  // Of the actions on a held lead, only feedback has its own a1 path. The card, flags and wechat
  // handlers do not refuse a1 leads, so those go through the `a` paths.
  router.Post("/leads/a1/{id}/feedback", ClaimedFeedback);
}

}  // namespace backend
