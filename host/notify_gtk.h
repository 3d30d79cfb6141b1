// The web view's notifications on the desktop's notification service
// (org.freedesktop.Notifications on the session bus), for the GTK shell.
// Every call is asynchronous: a missing bus or service never blocks the
// window; it costs one line on standard error and the notifications.
// Main thread only.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/desktop_notifications.h"

namespace host {

class DesktopNotifier {
 public:
  // `bring_to_front` runs when the user clicks one of the notifications.
  DesktopNotifier(std::string app_name, std::function<void()> bring_to_front);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // The session bus, once known; nullptr when there is none.
  void UseBus(GDBusConnection* bus);

  // Shows the view's notifications from now on, instead of the web view's
  // own way.
  void Attach(WebKitWebView* view);

 private:
  static gboolean OnShow(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void OnPageClosed(WebKitNotification* notification, gpointer self);
  static void OnServiceSignal(GDBusConnection* bus, const gchar* sender, const gchar* path,
                              const gchar* interface, const gchar* signal, GVariant* params,
                              gpointer self);
  static void OnNotifyAnswer(GObject* bus, GAsyncResult* result, gpointer pending);
  static gboolean Settle(gpointer self);

  void Send(const NotifyCall& call);
  void Follow(const AfterAnswer& after);
  void Withdraw(std::uint32_t server_id);
  void ReportUnavailable(const char* why);

  DesktopNotifications book_;
  std::function<void()> bring_to_front_;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_;
  guint subscription_ = 0;
  guint settle_source_ = 0;
  bool reported_ = false;
  // The page's notifications still open, each holding a reference; closed
  // ones keep theirs until the main-loop step that closed them is over.
  std::map<std::uint64_t, WebKitNotification*> open_;
  std::vector<WebKitNotification*> released_;
};

}  // namespace host
