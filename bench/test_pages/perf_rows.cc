// The binding benchmarks of the client's pages (RunPerfTest, through the
// script seam) beside the same operations on JavaScriptCore's plain API
// (BarePerfTest), in one page of one web process, alternating row by row.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return platform::DefWindowProc(h, m, w, l); }

// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper
// middle: {1, 2, 3, 4} gives 3. No samples give 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// "A,B,C" -> {"A", "B", "C"}.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    out.push_back(text.substr(start, comma - start));
  // The piece after the last comma is added even when empty, so "" gives one empty name and "A,"
  // gives "A" and "".
  out.push_back(text.substr(start));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // quorvel_bench_perf_rows [ROUNDS] [--rows=NAME,...]: --rows runs only the
  // rows named (a tiny smoke run, or one row looked at closely).
  int rounds = 7;
  std::vector<std::string> only;
  // Anything but --rows= is read as the round count; text atoi can't read gives 0, which is raised
  // to 1.
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--rows=", 7))
      only = SplitCommas(argv[i] + 7);
    else
      rounds = std::max(1, atoi(argv[i]));
  }
  const char* build_dir = g_getenv("QUORVEL_BUILD_DIR");
  if (!build_dir) {
    std::fprintf(stderr, "set QUORVEL_BUILD_DIR to the build folder\n");
    return 2;
  }
  // WebKit loads every module of the extension folder into each web process:
  // the client's extension and the bare one, side by side.
  g_autofree char* dir = g_dir_make_tmp("quorvel-bench-perf-XXXXXX", nullptr);
  std::string client_module = std::string(build_dir) + "/libquorvel-renderer.so";
  std::string bare_module = std::string(build_dir) + "/bench/test_pages/libquorvel_bench_bare_perf.so";
  std::string client_link = std::string(dir) + "/libquorvel-renderer.so";
  std::string bare_link = std::string(dir) + "/libquorvel_bench_bare_perf.so";
  if (symlink(client_module.c_str(), client_link.c_str()) != 0 || symlink(bare_module.c_str(), bare_link.c_str()) != 0) {
    std::perror("symlink");
    return 2;
  }
  // Set before the engine starts, replacing any value inherited from the environment, so that what
  // starts below sees the folder with both links.
  g_setenv("QUORVEL_EXTENSION_DIR", dir, TRUE);

  CefMainArgs args{argc, argv};
  CefExecuteProcess(args, nullptr);
  CefSettings settings;
  settings.hardware_acceleration = ChooseAcceleration(std::nullopt, platform::ProbeGraphics).policy;
  CefInitialize(args, settings, nullptr);
  HWND hwnd = platform::CreateTopLevelWindow({"QVBENCH", Proc, {}}, "bench", {0, 0, 800, 600});
  platform::ShowWindow(hwnd, SW_SHOW);
  BrowserMessageDelegateSet delegates;
  CreateBrowserMessageDelegates(delegates);
  CefRefPtr<ClientBrowserHandler> handler = new ClientBrowserHandler(std::move(delegates), [] {});
  handler->SetMainHwnd(hwnd);
  CefWindowInfo info;
  info.SetAsChild(hwnd, {0, 0, 800, 600});
  CefBrowserHost::CreateBrowser(info, handler.get(), "about:blank", {});
  // The view can be asked for only once the handler has its browser.
  WaitUntil([&] { return handler->GetBrowser() != nullptr; }, 30000);
  WebKitWebView* view = quorvel::webkit::ViewOf(handler->GetBrowser());
  // Joins both type names, so one comparison checks both modules: "functionfunction" when both are
  // there, "functionundefined" when the bare one is missing.
  const char* page = "<script>window.ready = typeof RunPerfTest + typeof BarePerfTest;</script>";
  webkit_web_view_load_alternate_html(view, page, "http://127.0.0.1:9/bench", "http://127.0.0.1:9/bench");
  // The result is kept rather than acted on at once, so the temporary folder is removed on failure
  // too. By then the modules have been loaded and the links are no longer needed.
  bool ready = WaitUntil([&] { return Evaluate(view, "String(window.ready)") == "functionfunction"; }, 30000);
  unlink(client_link.c_str());
  unlink(bare_link.c_str());
  // rmdir removes only an empty folder, so both links have to go first.
  rmdir(dir);
  if (!ready) {
    std::fprintf(stderr, "the page did not get both RunPerfTest and BarePerfTest\n");
    return 1;
  }

  std::vector<std::string> names;
  int count = std::atoi(Evaluate(view, "GetPerfTests().length").c_str());
  for (int i = 0; i < count; ++i) names.push_back(Evaluate(view, "GetPerfTests()[" + std::to_string(i) + "][0]"));
  if (!only.empty()) {
    for (const std::string& name : only) {
      // All names are checked before anything is timed, so a misspelt one ends the run at once.
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        std::fprintf(stderr, "no row named %s\n", name.c_str());
        return 2;
      }
    }
    // Keeps the order given on the command line. A name given twice is run twice per round and
    // printed twice.
    names = only;
  }
  // The first row's count stands for all rows, and for the plain side as well.
  int iterations = std::atoi(Evaluate(view, "GetPerfTests()[0][1]").c_str());

  // One uncounted round, then rounds in which the two sides swap who goes first.
  std::map<std::string, std::vector<double>> seam, plain;
  // Runs rounds + 1 passes. With 7, round 0 is dropped, 1, 3, 5 and 7 start with the plain side,
  // and 2, 4 and 6 with the seam.
  for (int round = 0; round <= rounds; ++round) {
    for (const std::string& name : names) {
      std::string seam_call = "RunPerfTest('" + name + "')", plain_call = "BarePerfTest('" + name + "')";
      bool seam_first = round % 2 == 0;
      std::string first = Evaluate(view, seam_first ? seam_call : plain_call);
      std::string second = Evaluate(view, seam_first ? plain_call : seam_call);
      if (round == 0) continue;
      // Undoes the swap, so each time lands under its own side whichever ran first.
      seam[name].push_back(std::atof((seam_first ? first : second).c_str()));
      plain[name].push_back(std::atof((seam_first ? second : first).c_str()));
    }
  }

  std::printf("binding benchmarks, %d operations per row, median of %d rounds; ns per operation\n", iterations,
              rounds);
  std::printf("%-30s %10s %10s %10s %8s\n", "row", "seam", "plain JSC", "seam cost", "ratio");
  // With 100000 operations this is 10, so a row of 25 ms comes to 250 ns per operation.
  double per_op = 1e6 / iterations;  // ms per row -> ns per operation
  for (const std::string& name : names) {
    // The plain median stays unscaled until its sign is checked: a row without a plain counterpart
    // returns the same negative code every round, so its median is that code.
    double s = Median(seam[name]) * per_op, p = Median(plain[name]);
    if (p < 0) {
      std::printf("%-30s %10.0f %10s %10s %8s\n", name.c_str(), s, "-", "-", "-");
      continue;
    }
    p *= per_op;
    // The ratio is cut to four characters, not rounded: 2.345678 prints as 2.34x and 12.345678 as
    // 12.3x. A plain time of 0 prints a dash instead of dividing by zero. The temporary string
    // lives until printf returns.
    std::printf("%-30s %10.0f %10.0f %10.0f %8s\n", name.c_str(), s, p, s - p,
                p > 0 ? (std::to_string(s / p).substr(0, 4) + "x").c_str() : "-");
  }
  std::printf("(the clock counts whole milliseconds per %d operations: %.0f ns steps)\n", iterations, per_op);
  platform::DestroyWindow(hwnd);
  // Gives the browser up to 5 seconds to close before the process ends; running out of time does
  // not change the exit status.
  WaitUntil([&] { return !handler->GetBrowser(); }, 5000);
  return 0;
}
