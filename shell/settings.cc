#include "shell/settings.h"

#include <mutex>

namespace {
std::mutex g_mutex;
CefRefPtr<CefCommandLine> g_command_line;
}  // namespace

void InitGlobalCommandLine(int argc, const char* const* argv) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(argc, argv);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_command_line = line;
}

CefRefPtr<CefCommandLine> GlobalCommandLine() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_command_line;
}

void ResetGlobalCommandLine() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_command_line = nullptr;
}

void FillCefSettings(CefSettings& settings) {
  CefRefPtr<CefCommandLine> line = GlobalCommandLine();
  if (!line) return;
  settings.multi_threaded_message_loop = line->HasSwitch(switches::kMultiThreadedMessageLoop);
  settings.cache_path = line->GetSwitchValue(switches::kCachePath);
  settings.locale = "zh-cn";
  settings.log_severity = LOGSEVERITY_DISABLE;
}

bool IsOffscreenEnabled() {
  CefRefPtr<CefCommandLine> line = GlobalCommandLine();
  return line && line->HasSwitch(switches::kOffScreenRenderingEnabled);
}
