// The web view's notifications on the desktop's notification service.
#include "host/notify_gtk.h"

#include <cstdio>
#include <memory>

namespace host {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Bus strings must be UTF-8; a page's text normally is already.
std::string ValidUtf8(const std::string& text) {
  // Returns a new string with invalid bytes replaced by U+FFFD; it is copied and then freed with
  // g_free.
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

std::string Text(const gchar* s) { return s != nullptr ? s : ""; }

// An answer nobody waits for; errors included.
void Discard(GObject* bus, GAsyncResult* result, gpointer) {
  // The null error argument drops failures silently; a reply, when there is one, is owned here and
  // must be released.
  if (GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)) {
    g_variant_unref(v);
  }
}

// The Notify call on its way, and for which page notification.
struct PendingNotify {
  // Not owned. The destructor may run before the answer arrives, so OnNotifyAnswer must rule out
  // cancellation before following this pointer.
  DesktopNotifier* notifier;
  std::uint64_t page_id;
};

// Tells a call cancelled by the destructor from a real service failure. After a cancellation the
// notifier may no longer exist.
bool Cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

DesktopNotifier::DesktopNotifier(std::string app_name, std::function<void()> bring_to_front)
    : book_(std::move(app_name)),
      bring_to_front_(std::move(bring_to_front)),
      cancellable_(g_cancellable_new()) {}

DesktopNotifier::~DesktopNotifier() {
  // A Settle still queued would otherwise run with a pointer to a destroyed notifier.
  if (settle_source_ != 0) g_source_remove(settle_source_);
  // Answers still on their way then find the call cancelled and leave this alone.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  for (auto& [id, notification] : open_) {
    // Each notification may outlive this object, so its "closed" handler goes before the reference
    // held in open_ is given up.
    g_signal_handlers_disconnect_by_data(notification, this);
    g_object_unref(notification);
  }
  for (WebKitNotification* notification : released_) g_object_unref(notification);
  if (bus_ != nullptr) g_object_unref(bus_);
}

void DesktopNotifier::UseBus(GDBusConnection* bus) {
  // The first non-null bus is kept for good; a second call would otherwise subscribe twice and
  // lose the first subscription id.
  if (bus == nullptr || bus_ != nullptr) return;
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  // No signal name is given, so all signals of this interface arrive at OnServiceSignal, which
  // sorts them by name.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DesktopNotifier::OnServiceSignal, this, nullptr);
  // Whether the body is read as markup. Without a running service the answer
  // is not worth starting one for: it is then assumed, as most services do.
  g_dbus_connection_call(
      bus_, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        // The failure path, which includes cancellation, returns without touching self, as the
        // notifier may be gone by then.
        GError* error = nullptr;
        GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (v == nullptr) {
          g_error_free(error);
          return;
        }
        GVariantIter* caps = nullptr;
        g_variant_get(v, "(as)", &caps);
        bool markup = false;
        const gchar* cap = nullptr;
        // "&s" borrows each string from the reply, so v is released only after the loop.
        while (g_variant_iter_next(caps, "&s", &cap)) {
          markup = markup || g_strcmp0(cap, "body-markup") == 0;
        }
        g_variant_iter_free(caps);
        g_variant_unref(v);
        static_cast<DesktopNotifier*>(self)->book_.SetBodyMarkup(markup);
      },
      this);
}

void DesktopNotifier::Attach(WebKitWebView* view) {
  g_signal_connect(view, "show-notification", G_CALLBACK(&DesktopNotifier::OnShow), this);
}

gboolean DesktopNotifier::OnShow(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  const std::uint64_t id = webkit_notification_get_id(notification);
  // A notification shown again under a known id keeps its one reference and one handler;
  // connecting twice would run OnPageClosed twice for one close.
  if (self->open_.count(id) == 0) {
    self->open_[id] = WEBKIT_NOTIFICATION(g_object_ref(notification));
    g_signal_connect(notification, "closed", G_CALLBACK(&DesktopNotifier::OnPageClosed), self);
  }
  const PageNotification shown{id, Text(webkit_notification_get_title(notification)),
                               Text(webkit_notification_get_body(notification)),
                               Text(webkit_notification_get_tag(notification))};
  // The book may return no call, and then nothing is sent now; a call can still follow later
  // through Follow, once an answer comes in.
  if (auto call = self->book_.Show(shown)) self->Send(*call);
  // TRUE tells WebKit that the notification is handled, so its default handling does not run as
  // well.
  return TRUE;
}

// Moves the notification from open_ to released_ and leaves the bus call and the unref to Settle,
// because the signal is still being emitted on this object.
void DesktopNotifier::OnPageClosed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  const std::uint64_t id = webkit_notification_get_id(notification);
  g_signal_handlers_disconnect_by_data(notification, self);
  if (auto it = self->open_.find(id); it != self->open_.end()) {
    // Released once its signal is over.
    self->released_.push_back(it->second);
    self->open_.erase(it);
  }
  self->book_.PageClosed(id);
  // One idle pass serves all closes before it: three notifications closed in a row queue a single
  // Settle, which handles all three.
  if (self->settle_source_ == 0) self->settle_source_ = g_idle_add(&DesktopNotifier::Settle, self);
}

gboolean DesktopNotifier::Settle(gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so the id is zeroed; otherwise the destructor
  // would remove a dead source and OnPageClosed would never queue another pass.
  self->settle_source_ = 0;
  for (const std::uint32_t server_id : self->book_.Withdrawals()) self->Withdraw(server_id);
  for (WebKitNotification* notification : self->released_) g_object_unref(notification);
  self->released_.clear();
  return G_SOURCE_REMOVE;
}

void DesktopNotifier::OnServiceSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* signal, GVariant* params, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  // The type is checked before unpacking because g_variant_get requires the format to match; a
  // signal of another shape is ignored.
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    guint32 server_id = 0;
    const gchar* action = nullptr;
    // The action is borrowed from params, and Text copies it for the book.
    g_variant_get(params, "(u&s)", &server_id, &action);
    const auto page_id = self->book_.Clicked(server_id, Text(action));
    if (!page_id) return;
    // The window comes forward even when the page's notification has already left open_; the click
    // is then not passed on.
    self->bring_to_front_();
    // The page's click handlers run as for a click in the web view's own way.
    if (auto it = self->open_.find(*page_id); it != self->open_.end()) {
      // The iterator must not be used after this call, since a close raised during it would erase
      // the entry.
      webkit_notification_clicked(it->second);
    }
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 server_id = 0, reason = 0;
    // The reason is unpacked to match the signal's type and plays no further part.
    g_variant_get(params, "(uu)", &server_id, &reason);
    self->book_.ServiceClosed(server_id);
  }
}

void DesktopNotifier::Send(const NotifyCall& call) {
  if (bus_ == nullptr) {
    ReportUnavailable("no session bus");
    // Server ids are never 0, so 0 reports a failed call to the book. Follow may call Send again,
    // so this recurses until the book has nothing more to send.
    Follow(book_.Answered(call.page_id, 0));
    return;
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const std::string& a : call.actions)
    g_variant_builder_add(&actions, "s", ValidUtf8(a).c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // g_variant_new copies the strings and consumes both builders, so neither needs clearing. The
  // hints stay empty, but the Notify signature still requires them.
  GVariant* args =
      g_variant_new("(susssasa{sv}i)", ValidUtf8(call.app_name).c_str(), call.replaces_id,
                    ValidUtf8(call.app_icon).c_str(), ValidUtf8(call.summary).c_str(),
                    ValidUtf8(call.body).c_str(), &actions, &hints, call.expire_timeout);
  // The call takes over the floating args, and the PendingNotify passes to OnNotifyAnswer, which
  // runs once even when the call is cancelled.
  g_dbus_connection_call(bus_, kService, kPath, kInterface, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, &DesktopNotifier::OnNotifyAnswer,
                         new PendingNotify{this, call.page_id});
}

void DesktopNotifier::OnNotifyAnswer(GObject* bus, GAsyncResult* result, gpointer data) {
  // Owning the record here frees it on every return path.
  std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
  GError* error = nullptr;
  GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // Stays 0 when the call fails, which the book receives as the answer, just as in Send without a
  // bus.
  guint32 server_id = 0;
  if (v != nullptr) {
    g_variant_get(v, "(u)", &server_id);
    g_variant_unref(v);
  } else {
    // Read before the error is freed, as the decision to return is made after that.
    const bool cancelled = Cancelled(error);
    if (!cancelled) pending->notifier->ReportUnavailable(error->message);
    g_error_free(error);
    if (cancelled) return;
  }
  DesktopNotifier* self = pending->notifier;
  self->Follow(self->book_.Answered(pending->page_id, server_id));
}

// Carries out what the book asks for after an answer: a further Notify call, a withdrawal, both or
// neither.
void DesktopNotifier::Follow(const AfterAnswer& after) {
  if (after.notify) Send(*after.notify);
  if (after.withdraw) Withdraw(*after.withdraw);
}

// Asks the service to close a notification without waiting for the outcome; Discard drops the
// reply.
void DesktopNotifier::Withdraw(std::uint32_t server_id) {
  if (bus_ == nullptr) return;
  g_dbus_connection_call(bus_, kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_, &Discard, nullptr);
}

void DesktopNotifier::ReportUnavailable(const char* why) {
  // Only the first failure in the notifier's lifetime is printed, so an absent service does not
  // add a line per notification.
  if (reported_) return;
  reported_ = true;
  std::fprintf(stderr, "notifications: the desktop notification service is unavailable: %s\n", why);
}

}  // namespace host
