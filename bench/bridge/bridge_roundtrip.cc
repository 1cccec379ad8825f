// Round trip page -> browser process -> page through the client's bridge
// (app.sendMessage to the binding test and back to the registered callback),
// beside the engine's bare user-message round trip, in the same run.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/client_browser_handler.h"
#include "builtin_pages/builtin_pages.h"
#include "cef/cef_app.h"
#include "engine/webkit/test_support.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "shell/acceleration.h"
#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Evaluate;
using test_support::WaitUntil;

// Arrival times (µs) of the pings in the browser process. In a ping-pong
// loop the time between two arrivals is one full round trip; the page's own
// clocks are too coarse (1 ms) to time one.
std::vector<gint64> g_client_arrivals, g_bare_arrivals;

class TimedHandler : public ClientBrowserHandler {
 public:
  explicit TimedHandler(BrowserMessageDelegateSet delegates) : ClientBrowserHandler(std::move(delegates), [] {}) {}
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    g_client_arrivals.push_back(g_get_monotonic_time());
    return ClientBrowserHandler::OnProcessMessageReceived(browser, source, message);
  }
};

// Runs n + 1 pings back to back from the page; returns n round trips in ms.
std::vector<double> Measure(WebKitWebView* view, const std::string& send, std::vector<gint64>& arrivals, int n) {
  arrivals.clear();
  std::string script = "window.left = " + std::to_string(n + 1) +
                       "; window.onReply = function () { if (--window.left > 0) { " + send +
                       " } return true; }; " + send + " 1";
  Evaluate(view, script);
  WaitUntil([&] { return arrivals.size() >= size_t(n + 1); }, 120000);
  std::vector<double> out;
  for (size_t i = 1; i < arrivals.size(); ++i) out.push_back((arrivals[i] - arrivals[i - 1]) / 1000.0);
  return out;
}

struct Stats {
  double median, p99, mean;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], sum / v.size()};
}

void LoadAndWait(WebKitWebView* view, const char* html) {
  webkit_web_view_load_alternate_html(view, html, "http://127.0.0.1:9/bench", "http://127.0.0.1:9/bench");
  WaitUntil([&] { return Evaluate(view, "String(window.ready)") == "true"; }, 30000);
}

gboolean OnBarePing(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  g_bare_arrivals.push_back(g_get_monotonic_time());
  const char* text = "";
  g_variant_get(webkit_user_message_get_parameters(message), "(&s)", &text);
  webkit_user_message_send_reply(message, webkit_user_message_new("pong", g_variant_new("(s)", text)));
  return TRUE;
}

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return platform::DefWindowProc(h, m, w, l); }

long StatusKiB(const char* key) {
  long value = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (!std::strncmp(line, key, std::strlen(key))) value = std::atol(line + std::strlen(key));
    std::fclose(f);
  }
  return value;
}

// The browser process's memory while the binding test answers one message
// of mib MiB: its peak resident size over what it held before, in MiB.
double BindingTestPeakMiB(WebKitWebView* view, int mib) {
  Evaluate(view, "window.big = 'x'.repeat(" + std::to_string(mib) + " * 1048576 - 3) + '价'; window.answered = false;"
                 "app.removeMessageCallback('binding_test');"
                 "app.setMessageCallback('binding_test', function (n, a) { window.answered = a[0].length; }); 1");
  // Resets the peak to the size now (Linux 4.0 and later).
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  long before = StatusKiB("VmRSS:");
  Evaluate(view, "app.sendMessage('binding_test', [window.big]); 1");
  WaitUntil([&] { return Evaluate(view, "String(window.answered)") != "false"; }, 300000);
  return (StatusKiB("VmHWM:") - before) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  // quorvel_bench_bridge [ROUND_TRIPS] [--smoke]. A smoke run only shows that
  // the benchmark still works: a few round trips and one small message, so
  // its figures mean nothing.
  int n = 2000;
  bool smoke = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--smoke"))
      smoke = true;
    else
      n = std::max(1000, atoi(argv[i]));
  }
  const int warmup = smoke ? 10 : 200;
  if (smoke) n = 20;
  const std::vector<int> message_mib = smoke ? std::vector<int>{1} : std::vector<int>{100, 200};
  const char* build_dir = g_getenv("QUORVEL_EXTENSION_DIR");
  if (!build_dir) {
    std::fprintf(stderr, "set QUORVEL_EXTENSION_DIR to the build folder\n");
    return 2;
  }

  // The client's engine, bridge and binding test.
  CefMainArgs args{argc, argv};
  CefExecuteProcess(args, nullptr);
  CefSettings settings;
  settings.hardware_acceleration = ChooseAcceleration(std::nullopt, platform::ProbeGraphics).policy;
  CefInitialize(args, settings, nullptr);
  HWND hwnd = platform::CreateTopLevelWindow({"QVBENCH", Proc, {}}, "bench", {0, 0, 800, 600});
  platform::ShowWindow(hwnd, SW_SHOW);
  BrowserMessageDelegateSet delegates;
  CreateBrowserMessageDelegates(delegates);  // the binding test answers the pings
  CefRefPtr<ClientBrowserHandler> handler = new TimedHandler(std::move(delegates));
  handler->SetMainHwnd(hwnd);
  CefWindowInfo info;
  info.SetAsChild(hwnd, {0, 0, 800, 600});
  CefBrowserHost::CreateBrowser(info, handler.get(), "about:blank", {});
  WaitUntil([&] { return handler->GetBrowser() != nullptr; }, 30000);
  WebKitWebView* client_view = quorvel::webkit::ViewOf(handler->GetBrowser());
  LoadAndWait(client_view,
              "<script>app.setMessageCallback('binding_test', function () { return onReply(); });"
              "window.ready = true;</script>");

  // The bare engine: its own context with only the echo extension.
  std::string bare_dir = std::string(build_dir) + "/bench/bridge/bare-extension";
  WebKitWebContext* bare_context = webkit_web_context_new();
  webkit_web_context_set_web_extensions_directory(bare_context, bare_dir.c_str());
  WebKitSettings* bare_settings = webkit_settings_new();
  if (!g_file_test("/dev/dri", G_FILE_TEST_EXISTS))
    webkit_settings_set_hardware_acceleration_policy(bare_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* bare_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", bare_context, "settings", bare_settings, nullptr));
  g_signal_connect(bare_view, "user-message-received", G_CALLBACK(OnBarePing), nullptr);
  GtkWidget* bare_window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(bare_window), GTK_WIDGET(bare_view));
  gtk_widget_show_all(bare_window);
  LoadAndWait(bare_view, "<script>window.ready = typeof bareSend === 'function';</script>");

  const std::string client_send = "app.sendMessage('binding_test', ['hello']);";
  const std::string bare_send = "bareSend('hello', function () { onReply(); });";
  // Warm both paths up, then alternate halves so that drift hits both alike.
  Measure(client_view, client_send, g_client_arrivals, warmup);
  Measure(bare_view, bare_send, g_bare_arrivals, warmup);
  std::vector<double> client, bare;
  for (int half = 0; half < 2; ++half) {
    auto c = Measure(client_view, client_send, g_client_arrivals, n / 2);
    auto b = Measure(bare_view, bare_send, g_bare_arrivals, n / 2);
    client.insert(client.end(), c.begin(), c.end());
    bare.insert(bare.end(), b.begin(), b.end());
  }
  if (client.size() < size_t(n) || bare.size() < size_t(n)) {
    std::fprintf(stderr, "incomplete: %zu client and %zu bare round trips\n", client.size(), bare.size());
    return 1;
  }
  Stats c = Summarise(client), b = Summarise(bare);
  std::printf("bridge round trip, page -> browser process -> page, %d round trips each\n", n);
  std::printf("%-34s %10s %10s %10s\n", "path", "median ms", "p99 ms", "mean ms");
  std::printf("%-34s %10.3f %10.3f %10.3f\n", "client bridge (binding_test)", c.median, c.p99, c.mean);
  std::printf("%-34s %10.3f %10.3f %10.3f\n", "bare engine user message", b.median, b.p99, b.mean);
  std::printf("%-34s %10.2f %10.2f %10.2f\n", "ratio client / bare", c.median / b.median, c.p99 / b.p99,
              c.mean / b.mean);

  std::printf("\nbinding test, one large message: browser process peak over its size before\n");
  for (int mib : message_mib) {
    double peak = BindingTestPeakMiB(client_view, mib);
    std::printf("%4d MiB message %10.0f MiB %6.2f x the message\n", mib, peak, peak / mib);
  }
  return 0;
}
