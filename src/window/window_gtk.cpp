#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "base/app.h"
#include "base/task_runner.h"
#include "commands/lib.h"
#include "kitchen/server.h"
#include "platform/data_dir.h"
#include "platform/memory.h"
#include "platform/secret_store.h"
#include "platform/thread.h"
#include "shell/abilities.h"
#include "shell/bridge.h"
#include "shell/web_origin.h"
#include "store/log_keeper.h"
#include "window/shell_gtk.h"
#include "window/window.h"

namespace wk::window {
namespace {

using platform::AppDataDir;
using platform::MakeSystemSecretStore;
using platform::RunOnJoinedThread;
using platform::SecretStore;

constexpr size_t kContextStackBytes = 8 * 1024 * 1024;
// Linux keeps 15 bytes of a thread name.
constexpr char kContextThreadName[] = "wk-gen-context";
// Commands wait on the database for up to five seconds; a few workers keep one slow
// command from holding up the rest, and the main thread never waits at all.
constexpr int kCommandWorkers = 4;
// Cloud commands wait on the network; a few run at once, the rest wait their turn.
constexpr int kTaskThreads = 3;
// Closing waits this long at most for cloud commands that are still running.
constexpr std::chrono::milliseconds kTaskGrace{1500};
constexpr int kExitStartFailed = 101;

// Test instrumentation, on only with WK_TRACE=1: reports policy violations of the page.
constexpr char kTraceScript[] =
    "document.addEventListener('securitypolicyviolation', function (e) {"
    "  window.webkit.messageHandlers.wkTrace.postMessage("
    "      e.violatedDirective + ' ' + e.blockedURI);"
    "});";

struct Host {
  App app;
  std::unique_ptr<SecretStore> secrets;
  shell::ShellContext context;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool trace = false;
  // A script that drives the page in the window smoke test; empty outside that test.
  std::string test_script;
  std::chrono::steady_clock::time_point started;
  int exit_code = 0;
  std::unique_ptr<TaskRunner> workers;
  std::unique_ptr<TaskRunner> tasks;
  std::unique_ptr<kds::KdsService> kds;
  std::unique_ptr<db::LogKeeper> log_keeper;
};

void Trace(const Host& host, const std::string& line) {
  if (!host.trace) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - host.started);
  std::fprintf(stderr, "wk-trace: %s (%lld ms)\n", line.c_str(),
               static_cast<long long>(ms.count()));
  std::fflush(stderr);
}

// Runs `fn` on the main thread, from any thread.
void RunOnMain(std::function<void()> fn) {
  using Fn = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<Fn*>(p))();
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), [](gpointer p) { delete static_cast<Fn*>(p); });
}

// --- The asset protocol ----------------------------------------------------------

void ServeAsset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<const Host*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const shell::Asset* asset = nullptr;
  if (uri && path && shell::IsOwnOrigin(uri)) asset = shell::FindAsset(host->context.assets, path);

  static constexpr char kNotFound[] = "Not Found";
  const void* bytes = asset ? static_cast<const void*>(asset->data) : kNotFound;
  const gssize size = asset ? static_cast<gssize>(asset->size) : gssize(sizeof(kNotFound) - 1);
  GInputStream* body = g_memory_input_stream_new_from_data(bytes, size, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, size);
  webkit_uri_scheme_response_set_status(response, asset ? 200 : 404, asset ? "OK" : "Not Found");
  const std::string type = asset ? std::string(asset->mime) : "text/plain";
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Headers given here replace WebKit's own, so the type goes in once more.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(host->context.content_security_policy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
  if (!asset) Trace(*host, std::string("not found ") + (uri ? uri : ""));
}

// --- The bridge ------------------------------------------------------------------

// One call of the page waiting for its answer. The reply object is WebKit's, kept
// alive with its own ref/unref pair and touched only on the main thread.
struct PendingCall {
  Host* host;
  std::string name;
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  // The message was large: the value it built is gone by the time of the answer.
  bool large;
};

void Deliver(const PendingCall& call, std::string line) {
  JSCValue* value = jsc_value_new_string(call.js, line.c_str());
  webkit_script_message_reply_return_value(call.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(call.reply);
  g_object_unref(call.js);
  Trace(*call.host, "answer " + call.name + " " + line.substr(0, 300));
}

// The answer channel of one call; safe to use from any thread, used exactly once. After a
// large message (`large`) or a large answer the heap gives back what their values took.
bridge::Answer AnswerFor(Host* host, std::string name, WebKitScriptMessageReply* reply,
                         JSCValue* message, bool large = false) {
  auto call = std::make_shared<PendingCall>(
      PendingCall{host, std::move(name), webkit_script_message_reply_ref(reply),
                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), large});
  return [call](std::string line) {
    RunOnMain([call, line = std::move(line)]() mutable {
      const bool give_back = call->large || line.size() >= lib::kLargeMessageBytes;
      Deliver(*call, std::move(line));
      if (give_back) platform::ReturnFreedMemory();
    });
  };
}

gboolean OnMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* host = static_cast<Host*>(data);
  // Only the register's own page may reach the commands.
  const char* page = webkit_web_view_get_uri(host->view);
  if (!page || !shell::IsOwnOrigin(page)) {
    AnswerFor(host, "?", reply,
              message)(bridge::ErrLine("Calls are only accepted from the application's own page"));
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    AnswerFor(host, "?", reply, message)(bridge::ErrLine("Nachricht ist kein JSON."));
    return TRUE;
  }
  gchar* text = jsc_value_to_string(message);
  const std::string_view text_view = text ? text : "";
  const bool large = text_view.size() >= lib::kLargeMessageBytes;
  auto call = bridge::ParseMessage(text_view);
  g_free(text);
  if (!call) {
    AnswerFor(host, "?", reply, message, large)(bridge::ErrLine(call.error()));
    return TRUE;
  }
  bridge::Answer answer = AnswerFor(host, call->name, reply, message, large);
  if (shell::IsShellCall(call->name)) {
    auto ability = shell::FindAbility(call->name);
    if (!ability) {
      answer(bridge::ErrLine(shell::NotAllowedText(call->name)));
    } else {
      RunAbility(host->window, *ability, call->args, std::move(answer));
    }
    return TRUE;
  }
  host->workers->Post([host, c = std::move(*call), answer = std::move(answer)]() mutable {
    bridge::RunCommand(host->app, std::move(c), answer);
  });
  return TRUE;
}

void TraceMessage(WebKitJavascriptResult* result, gpointer data, const char* prefix) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  Trace(*static_cast<Host*>(data), std::string(prefix) + (text ? text : ""));
  g_free(text);
}

void OnTraceMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  TraceMessage(result, data, "csp ");
}

void OnTestMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  TraceMessage(result, data, "test ");
}

// Test instrumentation, on only with WK_TRACE=1 and WK_TEST_SCRIPT naming a file: the
// smoke test's script that taps through the page as a person would.
std::string ReadTestScript() {
  const char* path = std::getenv("WK_TEST_SCRIPT");
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- The navigation guard ----------------------------------------------------------

// Another origin never replaces the page: a link a person clicks to one of the allowed
// external kinds opens in the system's handler, everything else is dropped.
void LeaveOrDrop(Host* host, WebKitNavigationAction* action, const char* uri) {
  if (uri && shell::IsAllowedExternalUrl(uri) && webkit_navigation_action_is_user_gesture(action)) {
    Trace(*host, std::string("external ") + uri);
    OpenExternally(host->window, uri, nullptr);
    return;
  }
  Trace(*host, std::string("blocked ") + (uri ? uri : ""));
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* host = static_cast<Host*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && shell::IsOwnOrigin(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  LeaveOrDrop(host, action, uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open: the register opens no second window.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  LeaveOrDrop(static_cast<Host*>(data), action,
              webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  Trace(*static_cast<Host*>(data), std::string("loaded ") + (uri ? uri : ""));
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  Trace(*static_cast<Host*>(data), "web process terminated " + std::to_string(int(reason)));
}

// --- Window and view ---------------------------------------------------------------

// Local storage and caches live in the application's folder, so they outlast a restart.
WebKitWebsiteDataManager* MakeDataManager(const Host& host) {
  auto dir = AppDataDir(std::string(host.context.identifier));
  if (!dir) return webkit_website_data_manager_new_ephemeral();
  const std::string base = *dir + "/webview";
  return webkit_website_data_manager_new("base-data-directory", (base + "/data").c_str(),
                                         "base-cache-directory", (base + "/cache").c_str(),
                                         nullptr);
}

WebKitWebView* MakeView(Host& host) {
  WebKitWebsiteDataManager* data = MakeDataManager(host);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(web, std::string(shell::kScheme).c_str(), ServeAsset,
                                         &host, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "wk", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::wk", G_CALLBACK(OnMessage), &host);
  if (host.trace) {
    webkit_user_content_manager_register_script_message_handler(content, "wkTrace");
    g_signal_connect(content, "script-message-received::wkTrace", G_CALLBACK(OnTraceMessage),
                     &host);
    WebKitUserScript* script =
        webkit_user_script_new(kTraceScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  if (host.trace && !host.test_script.empty()) {
    webkit_user_content_manager_register_script_message_handler(content, "wkTest");
    g_signal_connect(content, "script-message-received::wkTest", G_CALLBACK(OnTestMessage), &host);
    WebKitUserScript* script =
        webkit_user_script_new(host.test_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Software rendering looks the same here and saves about 100 MB.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, host.trace);

  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                   content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(web);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), &host);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), &host);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &host);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), &host);
  return view;
}

GtkWindow* MakeWindow(const Host& host) {
  const shell::WindowConfig& config = host.context.window;
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorated);
  gtk_window_set_position(window, config.centred ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  if (host.context.icon) {
    GBytes* pixels = g_bytes_new_static(host.context.icon->data(), host.context.icon->size());
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, shell::kIconSize,
                                  shell::kIconSize, shell::kIconSize * 4);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
    g_bytes_unref(pixels);
  }
  return window;
}

// The set-up step runs once the loop has put the window on screen; a failure ends the
// start there, the page is loaded only after it succeeded.
gboolean SetUpOnce(gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (Status s = lib::AppSetup(host->app); !s) {
    std::fprintf(stderr, "Wenu Kasse konnte nicht starten: %s\n", s.error().c_str());
    host->exit_code = kExitStartFailed;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  // A damaged database keeps the window: its page offers the restore.
  if (auto damage = host->app.health->Damage())
    std::fprintf(stderr, "Wenu Kasse: %s\n", damage->c_str());
  Trace(*host, "set up");
  webkit_web_view_load_uri(host->view, std::string(host->context.start_url).c_str());
  return G_SOURCE_REMOVE;
}

// Builds the shell context on a thread of its own with an explicit 8 MiB stack.
std::optional<shell::ShellContext> BuildContext(std::span<const shell::Asset> assets) {
  std::optional<shell::ShellContext> context;
  std::string failure = "unknown error";
  Status made = RunOnJoinedThread(kContextThreadName, kContextStackBytes, [&] {
    try {
      context = shell::GeneratedContext(assets);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
    }
  });
  if (!made) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", made.error().c_str());
  } else if (!context) {
    std::fprintf(stderr, "the generated shell context failed during creation: %s\n",
                 failure.c_str());
  }
  return context;
}

// Commands and cloud tasks may still run on other threads; nothing of the register runs
// after the window is gone, so the process leaves without tearing them down.
[[noreturn]] void Exit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace

void RunWindowApp(std::span<const shell::Asset> assets) {
  const auto started = std::chrono::steady_clock::now();
  auto context = BuildContext(assets);
  if (!context) Exit(kExitStartFailed);

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running the application: cannot open the display\n");
    Exit(kExitStartFailed);
  }
  g_set_prgname(std::string(context->identifier).c_str());
  g_set_application_name(std::string(context->product_name).c_str());

  // Lives until the process ends: worker and task threads may still hold it then.
  auto* host = new Host;
  host->started = started;
  host->context = *context;
  host->trace = [] {
    const char* t = std::getenv("WK_TRACE");
    return t && std::string(t) == "1";
  }();
  if (host->trace) host->test_script = ReadTestScript();
  host->app.identifier = std::string(context->identifier);
  host->secrets = MakeSystemSecretStore();
  host->app.secrets = host->secrets.get();
  host->kds = std::make_unique<kds::KdsService>();
  host->app.kds = host->kds.get();
  host->workers = std::make_unique<TaskRunner>(kCommandWorkers, TaskRunner::AtEnd::kFinishQueued);
  host->tasks = std::make_unique<TaskRunner>(kTaskThreads);
  host->app.tasks = host->tasks.get();
  host->log_keeper = std::make_unique<db::LogKeeper>();
  host->app.kept = host->log_keeper.get();

  host->window = MakeWindow(*host);
  host->view = MakeView(*host);
  gtk_container_add(GTK_CONTAINER(host->window), GTK_WIDGET(host->view));
  g_signal_connect(host->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(GTK_WIDGET(host->window));
  gtk_window_present(host->window);
  g_idle_add(SetUpOnce, host);

  gtk_main();
  // A display parked in a wait must not hold the window's end.
  host->kds->Stop();
  host->tasks->Shutdown(kTaskGrace);
  host->log_keeper->Close();  // closed last, it writes the log into the file
  Exit(host->exit_code);
}

}  // namespace wk::window
