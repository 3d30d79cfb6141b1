// The window shell on GTK 3 + WebKitGTK 4.1.
#include <EGL/egl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "host/downloads.h"
#include "host/notification_answers.h"
#include "host/notify_gtk.h"
#include "host/shell.h"
#include "korvane_config.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Runs `fn` on the main loop, from any thread.
void OnMainLoop(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The session bus, held for the life of the process: the web view uses the
// same shared connection, and dropping it would make WebKit connect again
// (without a session bus, launching one again).
GDBusConnection* session_bus = nullptr;

bool OnMainThread() { return g_main_context_is_owner(g_main_context_default()); }

// With compositing off, the web process hands its frames over as shared-memory
// bitmaps that GTK draws with cairo, so this process has no use for EGL. WebKit
// still opens an EGL display here when it starts the web process, and that
// loads Mesa's software rasteriser with LLVM: about 27 MiB and some tens of
// milliseconds of the start. libglvnd reads its vendor list once, on the first
// EGL call; making that call with an empty list leaves this process without
// EGL. The variable is put back at once, so the web process, which does draw
// with EGL, starts with it as it was. Single-threaded callers only (setenv).
void KeepEglOutOfThisProcess() {
  const char* compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  if (compositing == nullptr || std::string_view(compositing) != "1") return;
  static constexpr const char* kVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";
  std::optional<std::string> saved;
  if (const char* v = std::getenv(kVendors)) saved = v;
  setenv(kVendors, "/nonexistent/korvane-no-egl-vendor.json", 1);
  eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (saved) {
    setenv(kVendors, saved->c_str(), 1);
  } else {
    unsetenv(kVendors);
  }
}

std::string Compact(const Json& v) {
  return v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// ---- Save dialog --------------------------------------------------------

class GtkSaveDialog : public SaveDialog {
 public:
  explicit GtkSaveDialog(GtkWindow** parent) : parent_(parent) {}

  std::optional<std::string> Choose(const SaveRequest& request) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.c_str(), *parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "取消", GTK_RESPONSE_CANCEL,
        "保存", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    gtk_file_filter_add_pattern(filter, request.filter_pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        chosen = name;
        g_free(name);
      }
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }

 private:
  GtkWindow** parent_;
};

// ---- Notification answers ---------------------------------------------

GList* OriginList(const std::set<std::string>& origins) {
  GList* list = nullptr;
  for (const auto& o : origins) {
    list = g_list_prepend(list, webkit_security_origin_new_for_uri(o.c_str()));
  }
  return list;
}

void FreeOriginList(GList* list) {
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

std::string OriginOf(const char* uri) {
  if (uri == nullptr) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  gchar* text = webkit_security_origin_to_string(origin);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  webkit_security_origin_unref(origin);
  return out;
}

// ---- Downloads ----------------------------------------------------------

fs::path DownloadDir() {
  if (const gchar* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return d;
  return fs::path(g_get_home_dir()) / "Downloads";
}

// ---- The shell ----------------------------------------------------------

class GtkShell : public Shell {
 public:
  // Constructed before the process starts any thread: the environment is
  // still safe to change.
  GtkShell() : save_dialog_(std::make_shared<GtkSaveDialog>(&window_)) {
    marks_.emplace_back("shell made (libraries loaded, main running)", g_get_real_time() / 1000);
    // Software compositing costs about 85 MiB for nothing in this window.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    // GTK draws this window without OpenGL. Without this, opening the display
    // probes GLX the first time on each X display (GDK keeps what it found on
    // the root window), which loads Mesa's software rasteriser and LLVM into
    // this process for good: some 20 MiB and tens of milliseconds.
    setenv("GDK_GL", "disable", 0);
    KeepEglOutOfThisProcess();
  }

  bool Run(const ShellConfig& config, std::span<const Asset> assets, const Dispatcher& dispatcher,
           const std::function<void()>& setup) override {
    config_ = config;
    assets_ = assets;
    dispatcher_ = &dispatcher;
    setup_ = setup;
    if (!config_.app_id.empty()) {
      // Launchers find the installed desktop entry of a window by its names:
      // WM_CLASS on X11 (the entry's StartupWMClass; both halves, set below),
      // the app id on Wayland (the entry's file name). The entry and the
      // icons are named after the application identifier, so the window is too.
      g_set_prgname(config_.app_id.c_str());
    }
    notifier_ = std::make_unique<DesktopNotifier>(config_.title, [this] { Activate(); });
    // The web view needs the session bus while it starts; finding it (and,
    // without one, launching one) goes on meanwhile on a worker thread.
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* res, gpointer self) {
          session_bus = g_bus_get_finish(res, nullptr);
          static_cast<GtkShell*>(self)->notifier_->UseBus(session_bus);
        },
        this);
    Mark("toolkit about to start");
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Mark("toolkit up");
    if (!config_.app_id.empty()) {
      // GTK's start-up has just derived the class from the name (capitalised).
      gdk_set_program_class(config_.app_id.c_str());
      // The installed icon, for window lists that do not look the entry up.
      gtk_window_set_default_icon_name(config_.app_id.c_str());
    }

    g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<GtkShell*>(self)->Start();
          return G_SOURCE_REMOVE;
        },
        this);
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    return true;
  }

  void Activate() override {
    OnMainLoop([this] {
      if (window_ == nullptr) return;
      gtk_window_deiconify(window_);
      gtk_widget_show(GTK_WIDGET(window_));
      gtk_window_present(window_);
    });
  }

  HostServices Services() override {
    HostServices s;
    s.emit = [this](const std::string& event, const Json& payload) {
      std::string script = "window.__krHostEvent && window.__krHostEvent(" + Compact(event) + ", " +
                           Compact(payload) + ");";
      OnMainLoop([this, script = std::move(script)] {
        if (view_ == nullptr) return;
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
      });
    };
    s.quit = [] { OnMainLoop([] { gtk_main_quit(); }); };
    s.save_dialog = save_dialog_;
    s.downloads_dir = DownloadDir();
    // Commands that use it run on the main thread, as every change of the answers does.
    s.forget_notification_refusal = [this] {
      if (view_ == nullptr) return false;
      return notifications_.ForgetRefusal(OriginOf(webkit_web_view_get_uri(view_)));
    };
    return s;
  }

 private:
  // Start-up timeline for the benchmark (automation builds, on request):
  // "startup-mark <unix ms> <what>" on standard error.
  void Mark(const char* what) {
    if (!config_.report_first_paint) return;
    for (const auto& [name, ms] : marks_)
      std::fprintf(stderr, "startup-mark %lld %s\n", ms, name.c_str());
    marks_.clear();
    std::fprintf(stderr, "startup-mark %lld %s\n", static_cast<long long>(g_get_real_time() / 1000),
                 what);
  }

  static gboolean OnSignal(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
  }

  // First main-loop step: the page starts loading, then the window is built
  // around its view and the setup hook runs. Loading first starts the web
  // process, which then comes up while the window is built.
  void Start() {
    Mark("main loop running");
    CreateContext();
    CreateView();
    Mark("web view made");
    webkit_web_view_load_uri(view_, config_.entry_url.c_str());
    Mark("entry page requested (web processes launched)");
    CreateWindow();
    Mark("window shown");
    setup_();
    Mark("setup hook done");
    // A termination request ends the loop like Quit, so the lock is removed.
    // Installed after the web context, which sets up signal handling of its own.
    g_unix_signal_add(SIGTERM, &GtkShell::OnSignal, this);
    g_unix_signal_add(SIGINT, &GtkShell::OnSignal, this);
  }

  void CreateContext() {
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", config_.data_dir.c_str(),
                                        "base-cache-directory", config_.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    webkit_web_context_register_uri_scheme(context_, "app", &GtkShell::OnAppScheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    notifications_.Load(config_.config_dir / "notification-permissions.json");
    g_signal_connect(context_, "initialize-notification-permissions",
                     G_CALLBACK(&GtkShell::OnInitNotifications), this);
    g_signal_connect(context_, "download-started", G_CALLBACK(&GtkShell::OnDownloadStarted), this);

    if (config_.automation_allowed) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::OnAutomation), this);
    }
  }

  void CreateView() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "kr", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::kr",
                     G_CALLBACK(&GtkShell::OnScriptMessage), this);
    if (config_.automation_allowed) {
      // For the benchmarks: a channel that answers null at once, without any
      // of our work, so a bridge round trip can be set against WebKit's own.
      webkit_user_content_manager_register_script_message_handler_with_reply(content, "krfloor",
                                                                             nullptr);
      g_signal_connect(content, "script-message-with-reply-received::krfloor",
                       G_CALLBACK(&GtkShell::OnFloorMessage), nullptr);
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, "settings",
        settings, "is-controlled-by-automation", config_.automated_view, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkShell::OnPermission), this);
    notifier_->Attach(view_);
    g_signal_connect(view_, "close", G_CALLBACK(&GtkShell::OnViewClose), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::OnLoadChanged), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::OnDecidePolicy), this);
    // The page area never gets smaller than the minimum; the window follows.
    gtk_widget_set_size_request(GTK_WIDGET(view_), config_.min_width, config_.min_height);
  }

  void CreateWindow() {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window_), config_.label.c_str());
    gtk_window_set_role(window_, config_.label.c_str());
    gtk_window_set_title(window_, config_.title.c_str());
    gtk_window_set_resizable(window_, TRUE);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::OnWindowDestroyed), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkShell::OnWindowState), this);

    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accel);

    GtkWidget* menu = BuildMenuBar(accel);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), menu, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    // Sizes are of the page area; the menu bar comes on top.
    gtk_widget_show_all(menu);
    int menu_height = 0;
    gtk_widget_get_preferred_height(menu, nullptr, &menu_height);
    gtk_window_set_default_size(window_, config_.width, config_.height + menu_height);
    GdkGeometry hints{};
    hints.min_width = config_.min_width;
    hints.min_height = config_.min_height + menu_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);

    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  // ---- Menu bar ----

  static GtkWidget* Submenu(GtkWidget* bar, const char* label) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    return menu;
  }

  GtkWidget* Item(GtkWidget* menu, const char* label, void (*action)(GtkShell*),
                  GtkAccelGroup* accel = nullptr, guint key = 0,
                  GdkModifierType mods = GDK_CONTROL_MASK) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    g_object_set_data(G_OBJECT(item), "korvane-action", reinterpret_cast<gpointer>(action));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer self) {
                       auto fn = reinterpret_cast<void (*)(GtkShell*)>(
                           g_object_get_data(G_OBJECT(it), "korvane-action"));
                       fn(static_cast<GtkShell*>(self));
                     }),
                     this);
    if (accel != nullptr && key != 0) {
      gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
  }

  void Editing(const char* command) {
    if (view_ != nullptr) webkit_web_view_execute_editing_command(view_, command);
  }

  GtkWidget* BuildMenuBar(GtkAccelGroup* accel) {
    GtkWidget* bar = gtk_menu_bar_new();

    GtkWidget* app = Submenu(bar, "骆程CRM");
    Item(app, "About 骆程CRM", [](GtkShell* s) { s->ShowAbout(); });
    gtk_menu_shell_append(GTK_MENU_SHELL(app), gtk_separator_menu_item_new());
    Item(
        app, "Hide", [](GtkShell* s) { gtk_window_iconify(s->window_); }, accel, GDK_KEY_h);
    gtk_menu_shell_append(GTK_MENU_SHELL(app), gtk_separator_menu_item_new());
    Item(
        app, "Quit", [](GtkShell*) { gtk_main_quit(); }, accel, GDK_KEY_q);

    GtkWidget* file = Submenu(bar, "_File");
    Item(
        file, "Close Window", [](GtkShell* s) { gtk_window_close(s->window_); }, accel, GDK_KEY_w);

    // The web view handles the usual keys itself; the items act on it too.
    GtkWidget* edit = Submenu(bar, "_Edit");
    Item(edit, "Undo", [](GtkShell* s) { s->Editing(WEBKIT_EDITING_COMMAND_UNDO); });
    Item(edit, "Redo", [](GtkShell* s) { s->Editing(WEBKIT_EDITING_COMMAND_REDO); });
    gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
    Item(edit, "Cut", [](GtkShell* s) { s->Editing(WEBKIT_EDITING_COMMAND_CUT); });
    Item(edit, "Copy", [](GtkShell* s) { s->Editing(WEBKIT_EDITING_COMMAND_COPY); });
    Item(edit, "Paste", [](GtkShell* s) { s->Editing(WEBKIT_EDITING_COMMAND_PASTE); });
    Item(edit, "Select All", [](GtkShell* s) { s->Editing(WEBKIT_EDITING_COMMAND_SELECT_ALL); });

    GtkWidget* view = Submenu(bar, "_View");
    Item(
        view, "Full Screen",
        [](GtkShell* s) {
          if (s->fullscreen_) {
            gtk_window_unfullscreen(s->window_);
          } else {
            gtk_window_fullscreen(s->window_);
          }
        },
        accel, GDK_KEY_F11, static_cast<GdkModifierType>(0));

    GtkWidget* window = Submenu(bar, "_Window");
    Item(
        window, "Minimize", [](GtkShell* s) { gtk_window_iconify(s->window_); }, accel, GDK_KEY_m);
    Item(window, "Zoom", [](GtkShell* s) {
      if (gtk_window_is_maximized(s->window_)) {
        gtk_window_unmaximize(s->window_);
      } else {
        gtk_window_maximize(s->window_);
      }
    });

    Submenu(bar, "_Help");
    return bar;
  }

  void ShowAbout() {
    const std::string version(korvane::config::kVersionName);
    const std::string product(korvane::config::kProductName);
    gtk_show_about_dialog(window_, "program-name", product.c_str(), "version", version.c_str(),
                          nullptr);
  }

  // ---- Window and view signals ----

  static void OnWindowDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->loop_running_) gtk_main_quit();
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<GtkShell*>(data)->fullscreen_ =
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  static void OnViewClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (self->window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(self->window_));
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (event != WEBKIT_LOAD_FINISHED || !self->config_.report_first_paint || self->reported_) {
      return;
    }
    self->reported_ = true;
    // Two animation frames after load: the first frame has been painted.
    // Then the page's own timeline (wall-clock ms: navigation entry, paint
    // entries, the page's marks), for the start-up benchmark.
    webkit_web_view_call_async_javascript_function(
        view,
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
        "const painted = Date.now();"
        "for (let i = 0; i < 60 && !performance.getEntriesByType('mark').some("
        "                          (m) => m.name.endsWith('-painted')); i++) {"
        "  await new Promise(r => setTimeout(r, 50));"
        "}"
        "const at = (t) => Math.round(performance.timeOrigin + t);"
        "const nav = performance.getEntriesByType('navigation')[0] || {};"
        "const out = {painted, timeOrigin: Math.round(performance.timeOrigin)};"
        "for (const k of ['fetchStart', 'responseEnd', 'domInteractive',"
        "                 'domContentLoadedEventEnd', 'loadEventEnd']) {"
        "  if (nav[k]) out[k] = at(nav[k]);"
        "}"
        "for (const e of performance.getEntriesByType('paint')) out[e.name] = at(e.startTime);"
        "for (const e of performance.getEntriesByType('mark')) {"
        "  if (!(e.name in out)) out[e.name] = at(e.startTime);"
        "}"
        "for (const e of performance.getEntriesByType('resource')) {"
        "  out['loaded ' + e.name.replace(/^.*\\//, '')] = at(e.responseEnd);"
        "}"
        "return JSON.stringify(out);",
        -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* obj, GAsyncResult* res, gpointer) {
          long long painted = g_get_real_time() / 1000;
          std::string timeline = "{}";
          if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(
                  WEBKIT_WEB_VIEW(obj), res, nullptr)) {
            if (jsc_value_is_string(v)) {
              gchar* text = jsc_value_to_string(v);
              timeline = text;
              g_free(text);
            }
            g_object_unref(v);
          }
          const Json parsed = Json::parse(timeline, nullptr, false);
          if (parsed.is_object() && parsed.value("painted", Json()).is_number_integer()) {
            painted = parsed["painted"].get<long long>();
          }
          std::fprintf(stderr, "first-paint %lld\npage-timeline %s\n", painted, timeline.c_str());
          std::fflush(stderr);
        },
        nullptr);
  }

  // ---- Navigation ----

  // The window only ever shows the embedded interface: the bridge to the host
  // must never be offered to a page from elsewhere.
  static bool IsOwnPage(const char* uri) {
    return uri != nullptr && g_str_has_prefix(uri, "app://localhost/");
  }

  static bool IsLocalContent(const char* uri) {
    return uri != nullptr && (IsOwnPage(uri) || g_str_has_prefix(uri, "blob:") ||
                              g_str_has_prefix(uri, "data:") || g_str_has_prefix(uri, "about:"));
  }

  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsLocalContent(uri)) {
      return FALSE;
    }
    // Web links the user follows open in the system browser; nothing else
    // leaves the window, and no second window opens.
    if (uri != nullptr && webkit_navigation_action_is_user_gesture(action) &&
        (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"))) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
      gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri, GDK_CURRENT_TIME,
                             nullptr);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // ---- Embedded interface ----

  static void OnAppScheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = FindAsset(self->assets_, RequestPath(raw_path ? raw_path : "/"));
    std::optional<std::string> body;
    if (asset != nullptr) body = Decompress(*asset);
    if (!body) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* owned = new std::string(std::move(*body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    const std::string type(asset->content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // ---- Bridge ----

  // One page call waiting for its answer. The WebKit objects are only ever
  // touched on the main thread, whichever thread drops the last reference.
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::atomic<bool> answered{false};
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)),
          context(static_cast<JSCContext*>(g_object_ref(c))) {}
    ~PendingReply() {
      if (reply == nullptr) return;
      auto release = [r = reply, c = context] {
        webkit_script_message_reply_unref(r);
        g_object_unref(c);
      };
      if (OnMainThread()) {
        release();
      } else {
        OnMainLoop(release);
      }
    }
    // Main thread only.
    void Answer(const Outcome& outcome) {
      if (outcome.ok) {
        const std::string json = Compact(outcome.value);
        JSCValue* value = jsc_value_new_from_json(context, json.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, outcome.error.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
      reply = nullptr;
      context = nullptr;
    }
  };

  static gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (self->view_ == nullptr || !IsOwnPage(webkit_web_view_get_uri(self->view_))) {
      webkit_script_message_reply_return_error_message(reply, "invoke refused: not the app's page");
      return TRUE;
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    Responder respond = [pending](Outcome outcome) {
      if (pending->answered.exchange(true)) return;  // exactly once
      if (OnMainThread()) {
        pending->Answer(outcome);
      } else {
        OnMainLoop([pending, outcome = std::move(outcome)] { pending->Answer(outcome); });
      }
    };

    gchar* text = jsc_value_to_json(message, 0);
    const Json call = Json::parse(text != nullptr ? text : "", nullptr, false);
    g_free(text);
    const Json* cmd = call.is_object() && call.contains("cmd") ? &call["cmd"] : nullptr;
    if (cmd == nullptr || !cmd->is_string()) {
      respond(Outcome::Error("invalid invoke message: expected {cmd, args}"));
      return TRUE;
    }
    const auto args_it = call.find("args");
    static const Json kNoArgs = Json::object();
    const Json& args = args_it == call.end() || args_it->is_null() ? kNoArgs : *args_it;
    self->dispatcher_->Dispatch(cmd->get<std::string>(), args, respond);
    return TRUE;
  }

  static gboolean OnFloorMessage(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* value = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
  }

  // ---- Notifications ----

  static void OnInitNotifications(WebKitWebContext* context, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    GList* allowed = OriginList(self->notifications_.allowed());
    GList* denied = OriginList(self->notifications_.denied());
    webkit_web_context_initialize_notification_permissions(context, allowed, denied);
    FreeOriginList(allowed);
    FreeOriginList(denied);
  }

  static gboolean OnPermission(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // default: deny
    const std::string origin = OriginOf(webkit_web_view_get_uri(view));
    if (self->notifications_.allowed().count(origin) != 0) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
    if (self->notifications_.denied().count(origin) != 0) {
      webkit_permission_request_deny(request);
      return TRUE;
    }
    GtkWidget* dialog = gtk_message_dialog_new(
        self->window_,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "允许“骆程CRM”显示系统通知吗？");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                             "提醒到时会以系统通知告诉你。你的选择会被记住。");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "不允许", GTK_RESPONSE_REJECT, "允许",
                           GTK_RESPONSE_ACCEPT, nullptr);
    struct Ask {
      GtkShell* shell;
      WebKitPermissionRequest* request;
      std::string origin;
    };
    auto* ask = new Ask{self, WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), origin};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                       auto* a = static_cast<Ask*>(p);
                       const bool allow = response == GTK_RESPONSE_ACCEPT;
                       // Closing the dialog without an answer decides nothing.
                       if (allow || response == GTK_RESPONSE_REJECT) {
                         a->shell->notifications_.Remember(a->origin, allow);
                       }
                       if (allow) {
                         webkit_permission_request_allow(a->request);
                       } else {
                         webkit_permission_request_deny(a->request);
                       }
                       g_object_unref(a->request);
                       delete a;
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     ask);
    gtk_widget_show(dialog);
    return TRUE;
  }

  // ---- Downloads ----

  static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                       const fs::path dir = DownloadDir();
                       std::error_code ec;
                       fs::create_directories(dir, ec);
                       const fs::path target =
                           FreeName(dir, SafeFileName(suggested != nullptr ? suggested : ""));
                       gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
                       if (uri != nullptr) {
                         webkit_download_set_destination(d, uri);
                         g_free(uri);
                       } else {
                         webkit_download_cancel(d);
                       }
                       return TRUE;
                     }),
                     nullptr);
  }

  // ---- Automation ----

  static void OnAutomation(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    const std::string name(korvane::config::kPackageName);
    webkit_application_info_set_name(info, name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    const std::string version(korvane::config::kVersionName);
    std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) -> WebKitWebView* {
                       return static_cast<GtkShell*>(p)->view_;
                     }),
                     data);
  }

  ShellConfig config_;
  std::span<const Asset> assets_;
  const Dispatcher* dispatcher_ = nullptr;
  std::function<void()> setup_;
  WebKitWebContext* context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loop_running_ = false;
  bool fullscreen_ = false;
  bool reported_ = false;
  std::vector<std::pair<std::string, long long>> marks_;  // taken before the config was known
  NotificationAnswers notifications_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::shared_ptr<GtkSaveDialog> save_dialog_;
};

}  // namespace

std::unique_ptr<Shell> MakeShell() { return std::make_unique<GtkShell>(); }

}  // namespace host
