// The page's notifications on the desktop's notification service.
#include "host/desktop_notifications.h"

namespace host {

namespace {

// Tagged and untagged notifications never share an entry.
std::string KeyOf(const PageNotification& n) {
  return n.tag.empty() ? "page:" + std::to_string(n.id) : "tag:" + n.tag;
}

}  // namespace

std::string EscapeNotificationMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

NotifyCall DesktopNotifications::CallFor(const PageNotification& n,
                                         std::uint32_t replaces_id) const {
  NotifyCall call;
  call.page_id = n.id;
  call.app_name = app_name_;
  call.replaces_id = replaces_id;
  call.summary = n.title;
  call.body = body_markup_ ? EscapeNotificationMarkup(n.body) : n.body;
  call.actions = {std::string(kDefaultAction), "打开"};
  return call;
}

std::map<std::string, DesktopNotifications::Entry>::iterator DesktopNotifications::FindPage(
    std::uint64_t page_id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.page_id == page_id) return it;
  }
  return entries_.end();
}

std::optional<NotifyCall> DesktopNotifications::Show(const PageNotification& n) {
  auto [it, fresh] = entries_.try_emplace(KeyOf(n));
  Entry& e = it->second;
  e.page_closed = false;
  if (!fresh && e.sending) {
    e.waiting = n;
    return std::nullopt;
  }
  e.page_id = n.id;
  e.sending = true;
  return CallFor(n, e.server_id);
}

AfterAnswer DesktopNotifications::Answered(std::uint64_t page_id, std::uint32_t server_id) {
  AfterAnswer next;
  auto it = FindPage(page_id);
  if (it == entries_.end() || !it->second.sending) return next;
  Entry& e = it->second;
  e.sending = false;
  // A failed replacement leaves the older one on the desktop, under its id.
  if (server_id != 0) e.server_id = server_id;
  if (e.waiting) {
    e.page_id = e.waiting->id;
    e.sending = true;
    next.notify = CallFor(*e.waiting, e.server_id);
    e.waiting.reset();
  } else if (e.page_closed || e.server_id == 0) {
    if (e.page_closed && e.server_id != 0) next.withdraw = e.server_id;
    entries_.erase(it);
  }
  return next;
}

void DesktopNotifications::PageClosed(std::uint64_t page_id) {
  for (auto& [key, e] : entries_) {
    if (e.page_id == page_id && !e.waiting) {
      e.page_closed = true;
      return;
    }
    // The one that waited is gone too: its older one was withdrawn by the
    // page when the waiting one was shown.
    if (e.waiting && e.waiting->id == page_id) {
      e.waiting.reset();
      e.page_closed = true;
      return;
    }
  }
}

std::vector<std::uint32_t> DesktopNotifications::Withdrawals() {
  std::vector<std::uint32_t> ids;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // One still on its way is withdrawn when its id arrives (Answered).
    if (it->second.page_closed && !it->second.sending) {
      if (it->second.server_id != 0) ids.push_back(it->second.server_id);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  return ids;
}

void DesktopNotifications::ServiceClosed(std::uint32_t server_id) {
  if (server_id == 0) return;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    Entry& e = it->second;
    if (e.server_id != server_id) continue;
    if (e.sending) {
      // The replacement on its way names a closed id: the service shows it
      // as a new one and answers with its new id.
      e.server_id = 0;
    } else {
      entries_.erase(it);
    }
    return;
  }
}

std::optional<std::uint64_t> DesktopNotifications::Clicked(std::uint32_t server_id,
                                                           std::string_view action) const {
  if (server_id == 0 || action != kDefaultAction) return std::nullopt;
  for (const auto& [key, e] : entries_) {
    if (e.server_id == server_id) return e.page_id;
  }
  return std::nullopt;
}

}  // namespace host
