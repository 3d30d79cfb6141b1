// The page's notifications on the desktop's notification service
// (org.freedesktop.Notifications): which calls to make, as plain values. The
// shell carries the calls over its bus and reports answers and signals back;
// nothing here knows a bus or a toolkit.
//
// What the desktop sees:
// - Title as the summary, body as plain text (escaped when the service reads
//   the body as markup), the app's name, and a "default" action so that a
//   click on the notification is reported.
// - A tag names one notification on the desktop: a newer one of the same tag
//   replaces the older in place (replaces_id). Untagged ones never replace.
// - A newer one shown while the older one's id is still on its way waits for
//   that id (only the newest waits), so it replaces instead of piling up.
// - One the page closes is withdrawn from the desktop, unless a newer one of
//   its tag took its place in the meantime. The web view closes the older one
//   of a tag just before it shows the newer, so withdrawals are collected
//   after the current main-loop step (Withdrawals), never at once.
// - One the desktop closed is forgotten: a later one of its tag is new.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A notification as the page shows it.
struct PageNotification {
  std::uint64_t id = 0;  // the web view's id for it
  std::string title;
  std::string body;
  std::string tag;  // empty: untagged
};

// The arguments of Notify, in order; no hints.
struct NotifyCall {
  std::uint64_t page_id = 0;  // the page notification it shows (not sent)
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;  // key, label, key, label, ...
  std::int32_t expire_timeout = -1;  // the service's own choice
};

// What follows an answer to Notify: the newer one of the tag that waited for
// it, or the withdrawal of one the page closed meanwhile.
struct AfterAnswer {
  std::optional<NotifyCall> notify;
  std::optional<std::uint32_t> withdraw;  // CloseNotification with this id
};

inline constexpr std::string_view kDefaultAction = "default";

// Text for a body the service reads as markup: &, <, >, " and ' become
// entities; everything else, line breaks included, stays as it is.
std::string EscapeNotificationMarkup(std::string_view text);

class DesktopNotifications {
 public:
  explicit DesktopNotifications(std::string app_name) : app_name_(std::move(app_name)) {}

  // Whether the service reads the body as markup (its "body-markup"
  // capability). Assumed until told otherwise.
  void SetBodyMarkup(bool markup) { body_markup_ = markup; }

  // The page shows `n`: the Notify call to make now, or none while an older
  // one of its tag waits for its id.
  std::optional<NotifyCall> Show(const PageNotification& n);

  // The service answered the Notify that showed `page_id` with `server_id`
  // (0: the call failed).
  AfterAnswer Answered(std::uint64_t page_id, std::uint32_t server_id);

  // The page closed its notification `page_id`.
  void PageClosed(std::uint64_t page_id);

  // The ids to withdraw (CloseNotification) now: those the page closed and no
  // newer one replaced. Call once the main-loop step that closed them is over.
  std::vector<std::uint32_t> Withdrawals();

  // The service closed `server_id` (NotificationClosed).
  void ServiceClosed(std::uint32_t server_id);

  // The service reports `action` on `server_id` (ActionInvoked): the page
  // notification clicked, when it is one of ours and the default action.
  std::optional<std::uint64_t> Clicked(std::uint32_t server_id, std::string_view action) const;

 private:
  // One notification on the desktop, or on its way there.
  struct Entry {
    std::uint64_t page_id = 0;                // the page notification it shows
    std::uint32_t server_id = 0;              // 0 until the service has answered
    bool sending = false;                     // a Notify for it waits for its answer
    std::optional<PageNotification> waiting;  // shown meanwhile; sent once the id is known
    bool page_closed = false;
  };

  NotifyCall CallFor(const PageNotification& n, std::uint32_t replaces_id) const;
  std::map<std::string, Entry>::iterator FindPage(std::uint64_t page_id);

  std::string app_name_;
  bool body_markup_ = true;
  std::map<std::string, Entry> entries_;  // by tag, or by page id when untagged
};

}  // namespace host
