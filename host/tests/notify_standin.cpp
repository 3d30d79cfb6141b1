// Test program: a stand-in for the desktop's notification service on the
// session bus, for end-to-end runs.
//
//   korvane-notify-standin --log <file>
//     Owns org.freedesktop.Notifications (exits 1 when another program does),
//     creates <file> once it owns the name and appends one JSON line per call:
//       {"call":"Notify","id":…,"app_name":…,"replaces_id":…,"summary":…,"body":…,"actions":[…]}
//       {"call":"CloseNotification","id":…}
//     Ids count up from 1; a Notify naming an id still shown replaces it and
//     answers that id. Capabilities: body, body-markup, actions.
//
//   korvane-notify-standin --click <id>
//     Has the running stand-in report a click on notification <id>: the
//     signal ActionInvoked (<id>, "default"), then NotificationClosed (<id>,
//     2: dismissed by the user). Exits 0 when <id> was shown, 1 when not.
#include <gio/gio.h>
#include <glib-unix.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A second interface on the same object: a --click process reaches whichever process owns kName,
// so it needs no bus name of its own.
constexpr const char* kControl = "com.korvane.NotifyStandIn";

// GDBus checks the argument types of a call against this text before OnCall runs, so the
// g_variant_get formats there must match the "in" types here. Change both together.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s" name="app_name"/>
      <arg direction="in" type="u" name="replaces_id"/>
      <arg direction="in" type="s" name="app_icon"/>
      <arg direction="in" type="s" name="summary"/>
      <arg direction="in" type="s" name="body"/>
      <arg direction="in" type="as" name="actions"/>
      <arg direction="in" type="a{sv}" name="hints"/>
      <arg direction="in" type="i" name="expire_timeout"/>
      <arg direction="out" type="u" name="id"/>
    </method>
    <method name="CloseNotification">
      <arg direction="in" type="u" name="id"/>
    </method>
    <method name="GetCapabilities">
      <arg direction="out" type="as" name="capabilities"/>
    </method>
    <method name="GetServerInformation">
      <arg direction="out" type="s" name="name"/>
      <arg direction="out" type="s" name="vendor"/>
      <arg direction="out" type="s" name="version"/>
      <arg direction="out" type="s" name="spec_version"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
  <interface name="com.korvane.NotifyStandIn">
    <method name="Click">
      <arg direction="in" type="u" name="id"/>
      <arg direction="out" type="b" name="shown"/>
    </method>
  </interface>
</node>)";

using Json = nlohmann::json;

// State shared by the bus callbacks. They run from the main loop on the thread that called Serve,
// so nothing here is locked.
struct Service {
  std::string log;
  // Ids that were notified and since then neither clicked nor closed. Membership decides whether
  // Notify may reuse an id and whether a click or close sends signals.
  std::set<guint32> shown;
  // Moves only when Notify hands out a new id, so closing a notification does not free its number
  // for the next one.
  guint32 last_id = 0;
  GMainLoop* loop = nullptr;
  // What Serve returns: stays 0 when a signal ends the loop, becomes 1 when the name is lost.
  int status = 0;
};

// Opens, appends and closes for each call, so the line is in the file before the caller gets its
// reply. Line breaks inside strings are escaped by dump, which keeps one call on one line, and the
// replace handler substitutes invalid UTF-8 instead of throwing through GLib's C code.
void Record(const Service& s, const Json& line) {
  std::ofstream(s.log, std::ios::app)
      << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n'
      << std::flush;
}

// The null destination broadcasts the signal to every subscriber. The floating reference from
// g_variant_new is taken over by the emit call, so callers have nothing to release.
void Emit(GDBusConnection* bus, const char* signal, GVariant* params) {
  g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, signal, params, nullptr);
}

// Handles both registered interfaces. Each branch must answer the invocation exactly once, because
// the return functions take ownership of it and a caller left without an answer waits until its
// timeout.
void OnCall(GDBusConnection* bus, const gchar*, const gchar*, const gchar* interface,
            const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
            gpointer data) {
  auto* s = static_cast<Service*>(data);
  const std::string name = method;
  if (g_strcmp0(interface, kControl) == 0 && name == "Click") {
    guint32 id = 0;
    g_variant_get(params, "(u)", &id);
    // erase tests and removes in one step, so a second click on the same id answers false and
    // sends no signals.
    const bool shown = s->shown.erase(id) != 0;
    if (shown) {
      // Both signals go out on the connection ahead of the reply, so they are already sent when
      // the --click process learns the result.
      Emit(bus, "ActionInvoked", g_variant_new("(us)", id, "default"));
      Emit(bus, "NotificationClosed", g_variant_new("(uu)", id, 2u));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", shown));
  } else if (name == "Notify") {
    const gchar *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces_id = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 expire = 0;
    // "&s" borrows strings that params owns, so they need no freeing. "as" allocates an iterator
    // and "@a{sv}" takes a reference, which is why those two are released below.
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app_name, &replaces_id, &icon, &summary, &body,
                  &actions, &hints, &expire);
    // Starts as an explicit array, so a Notify without actions is logged with [] and not null.
    Json action_list = Json::array();
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) action_list.push_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    // With ids 1 and 2 shown and last_id 2, replaces_id 1 answers 1 again, while replaces_id 0 or
    // an id already closed answers 3.
    const guint32 id = s->shown.count(replaces_id) != 0 ? replaces_id : ++s->last_id;
    s->shown.insert(id);
    Record(*s, {{"call", "Notify"},
                {"id", id},
                {"app_name", app_name},
                {"replaces_id", replaces_id},
                {"summary", summary},
                {"body", body},
                {"actions", action_list}});
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(params, "(u)", &id);
    // Logged even when the id is not shown; only the signal depends on that.
    Record(*s, {{"call", "CloseNotification"}, {"id", id}});
    // 3: closed by a call to CloseNotification.
    if (s->shown.erase(id) != 0) Emit(bus, "NotificationClosed", g_variant_new("(uu)", id, 3u));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    const gchar* caps[] = {"body", "body-markup", "actions", nullptr};
    // "^as" reads the C array up to its null entry, so the trailing nullptr has to stay.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "korvane-notify-standin", "korvane", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// Blocks until SIGTERM, SIGINT or the loss of the name. The callbacks hold pointers to this
// function's locals, which works because they run from the loop below, while this frame still
// exists.
int Serve(const std::string& log) {
  Service s;
  s.log = log;
  s.loop = g_main_loop_new(nullptr, FALSE);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  struct Context {
    Service* service;
    GDBusNodeInfo* node;
  } context{&s, node};

  // Without DO_NOT_QUEUE a second owner would wait in line for the name; with it the name-lost
  // callback runs at once. The objects are registered in the bus-acquired callback, before the
  // name is requested, so no client can find the name without them.
  const guint owner = g_bus_own_name(
      G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection* bus, const gchar*, gpointer data) {
        auto* c = static_cast<Context*>(data);
        static const GDBusInterfaceVTable vtable{&OnCall, nullptr, nullptr, {}};
        // The array ends with a null pointer and has one entry per interface element, so both
        // interfaces end up on kPath.
        for (GDBusInterfaceInfo** i = c->node->interfaces; *i != nullptr; ++i) {
          g_dbus_connection_register_object(bus, kPath, *i, &vtable, c->service, nullptr, nullptr);
        }
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* c = static_cast<Context*>(data);
        // Emptying the file drops lines of an earlier run. Its creation also tells a waiting test
        // that calls will now be received.
        std::ofstream(c->service->log, std::ios::trunc);
      },
      [](GDBusConnection*, const gchar* name, gpointer data) {
        auto* c = static_cast<Context*>(data);
        std::fprintf(stderr,
                     "korvane-notify-standin: %s is not ours (another service, or no bus)\n", name);
        // Also reached when the bus connection closes later on, so that ends the program with 1 as
        // well.
        c->service->status = 1;
        g_main_loop_quit(c->service->loop);
      },
      &context, nullptr);
  for (const int signal : {SIGTERM, SIGINT}) {
    // GLib delivers the signal as a main loop event, not inside a signal handler, so quitting the
    // loop here is an ordinary call.
    g_unix_signal_add(
        signal,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        s.loop);
  }
  g_main_loop_run(s.loop);
  g_bus_unown_name(owner);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(s.loop);
  return s.status;
}

// Returns 2 for a bad id, an unreachable bus or a failed call, which keeps those apart from 1, an
// id that was not shown.
int Click(const char* id_text) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(id_text, &end, 10);
  // "" leaves end at the start and "12x" leaves it at the x, so both are refused. The upper bound
  // guards the narrowing cast to guint32 below.
  if (end == id_text || *end != '\0' || id == 0 || id > G_MAXUINT32) return 2;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GVariant* answer = nullptr;
  if (bus != nullptr) {
    answer = g_dbus_connection_call_sync(
        bus, kName, kPath, kControl, "Click", g_variant_new("(u)", static_cast<guint32>(id)),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
    g_object_unref(bus);
  }
  if (answer == nullptr) {
    // error is set here in either case: by the failed connection or, if that worked, by the failed
    // call.
    std::fprintf(stderr, "korvane-notify-standin: %s\n", error->message);
    g_error_free(error);
    return 2;
  }
  gboolean shown = FALSE;
  g_variant_get(answer, "(b)", &shown);
  g_variant_unref(answer);
  return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "--log") return Serve(argv[2]);
  if (mode == "--click") return Click(argv[2]);
  std::fprintf(stderr, "usage: korvane-notify-standin --log <file> | --click <id>\n");
  return 2;
}
