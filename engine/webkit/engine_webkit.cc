// Process-wide engine functions on WebKitGTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "engine/webkit/engine_context.h"
#include "engine/webkit/gpu_buffer_probe.h"
#include "engine/webkit/gvariant_values.h"
#include "engine/webkit/protocol.h"
#include "engine/webkit/schemes.h"
#include "platform/embedding.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace quorvel::webkit {

namespace {

WebKitWebContext* g_context = nullptr;
CefRefPtr<CefApp> g_app;
cef_hardware_acceleration_t g_acceleration = HARDWARE_ACCELERATION_DEFAULT;
// Held until the first web process is being started, when WebKit has read it.
std::optional<SkipRenderNodeQuery> g_skip_render_node_query;

// Tells each new web process which top-level windows exist right now, so its
// application object can find the main window the way it would by name.
void OnInitializeWebExtensions(WebKitWebContext* context, gpointer) {
  g_skip_render_node_query.reset();
  webkit_web_context_set_web_extensions_directory(context, platform::ProgramModulesDirectory().c_str());
  GVariantBuilder windows;
  g_variant_builder_init(&windows, G_VARIANT_TYPE("a(ss)"));
  for (const auto& [cls, title] : platform::TopLevelWindows())
    g_variant_builder_add(&windows, "(ss)", cls.c_str(), title.c_str());
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&data, "{sv}", kInitWindows, g_variant_builder_end(&windows));
  CefRefPtr<CefListValue> extra_info = CefListValue::Create();
  if (CefRefPtr<CefBrowserProcessHandler> handler = g_app ? g_app->GetBrowserProcessHandler() : nullptr)
    handler->OnRenderProcessThreadCreated(extra_info);
  if (GVariant* extra = ListToVariant(*extra_info)) g_variant_builder_add(&data, "{sv}", kInitExtraInfo, extra);
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_builder_end(&data));
}

}  // namespace

WebKitWebContext* Context() { return g_context; }

std::optional<WebKitHardwareAccelerationPolicy> AccelerationPolicy() {
  switch (g_acceleration) {
    case HARDWARE_ACCELERATION_NEVER:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case HARDWARE_ACCELERATION_ALWAYS:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case HARDWARE_ACCELERATION_ON_DEMAND:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    case HARDWARE_ACCELERATION_DEFAULT:
      break;
  }
  return std::nullopt;
}
CefRefPtr<CefApp> Application() { return g_app; }

}  // namespace quorvel::webkit

using namespace quorvel::webkit;

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp>) {
  // WebKit starts its own helper processes; this program only ever runs as
  // the browser process.
  CefCommandLine::InitGlobalFromArgv(args.argc, args.argv);
  return -1;
}

// settings.multi_threaded_message_loop changes nothing here: GTK and WebKit
// run on the main thread in either mode. With the switch the program runs
// its own loop (platform::RunMessageLoop) on that same thread instead of
// CefRunMessageLoop, and ends it through its hidden message window.
bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> app) {
  g_app = app;
  g_acceleration = settings.hardware_acceleration;
  // Our switches are not GTK's: keep GTK away from argv.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // The inspector servers give full control over the pages to whoever reaches
  // them: only when asked for, on loopback, never because the environment
  // happened to name one.
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  if (settings.remote_debugging_port > 0) {
    std::string address = "127.0.0.1:" + std::to_string(settings.remote_debugging_port);
    g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", address.c_str(), TRUE);
  }
  // The cache, cookies and local storage are the user's alone (0700), also
  // where an earlier version left the folders open to others. A cache folder
  // named on the command line is the user's own choice of place: made
  // private when the client creates it, left as it is otherwise.
  std::string data_dir = std::string(g_get_user_data_dir()) + "/quorvel";
  platform::CreatePrivateDirectory(data_dir);
  std::string cache_dir;
  if (settings.cache_path.empty()) {
    cache_dir = std::string(g_get_user_cache_dir()) + "/quorvel";
    platform::CreatePrivateDirectory(cache_dir);
  } else {
    cache_dir = settings.cache_path;
    if (!g_file_test(cache_dir.c_str(), G_FILE_TEST_EXISTS)) platform::CreatePrivateDirectory(cache_dir);
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  {
    SkipGpuBufferProbe skip(g_acceleration);
    g_context = webkit_web_context_new_with_website_data_manager(manager);
  }
  g_skip_render_node_query.emplace(g_acceleration, platform::HasRenderNode());
  g_object_unref(manager);
  const char* languages[] = {settings.locale.empty() ? "zh-cn" : settings.locale.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(g_context, languages);
  g_signal_connect(g_context, "initialize-web-extensions", G_CALLBACK(OnInitializeWebExtensions), nullptr);
  RegisterCustomSchemes(app);
  StartLocalAnswers();
  if (CefRefPtr<CefBrowserProcessHandler> handler = app ? app->GetBrowserProcessHandler() : nullptr)
    handler->OnContextInitialized();
  return true;
}

void CefRunMessageLoop() {
  gtk_main();
}

void CefQuitMessageLoop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

void CefShutdown() {
  g_skip_render_node_query.reset();
  if (g_context) g_object_unref(g_context);
  g_context = nullptr;
  g_app = nullptr;
}

// GTK has no separate modal loop state to announce.
void CefSetOSModalLoop(bool) {}

bool CefCurrentlyOn(CefThreadId thread) { return thread == TID_UI && platform::IsUiThread(); }
