/*
 * Keeps one parsed command line behind a mutex and derives the engine settings and the list of
 * ignored switches from it. InitGlobalCommandLine has to run first; until then the readers find
 * null and act as if no switch were given. Each reader takes its own reference under the lock and
 * queries it afterwards, so a replacement or reset meanwhile does not destroy the object it is
 * using.
 */
#include "shell/settings.h"

#include <charconv>
#include <mutex>
#include <string>

namespace {
std::mutex g_mutex;
CefRefPtr<CefCommandLine> g_command_line;
// 1 to 65535, else 0 (off).
int PortNumber(const std::string& text) {
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be the number: "80x" stops before the end and gives 0, as do "", "-1" and
  // "70000".
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return 0;
  return port;
}

}  // namespace

void InitGlobalCommandLine(int argc, const char* const* argv) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(argc, argv);
  // Locked only after parsing, so another thread gets either the previous command line or the
  // finished new one.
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
  settings.remote_debugging_port = PortNumber(line->GetSwitchValue(switches::kRemoteInspectorPort));
}

std::optional<std::string> AccelerationSwitch() {
  CefRefPtr<CefCommandLine> line = GlobalCommandLine();
  // Nullopt means the switch is absent; given without a value it yields an empty string instead.
  if (!line || !line->HasSwitch(switches::kHardwareAcceleration)) return std::nullopt;
  return line->GetSwitchValue(switches::kHardwareAcceleration);
}

bool IsOffscreenEnabled() {
  CefRefPtr<CefCommandLine> line = GlobalCommandLine();
  return line && line->HasSwitch(switches::kOffScreenRenderingEnabled);
}

std::vector<std::string> InvalidSwitchLines() {
  std::vector<std::string> lines;
  CefRefPtr<CefCommandLine> line = GlobalCommandLine();
  if (!line) return lines;
  if (line->HasSwitch(switches::kRemoteInspectorPort)) {
    std::string value = line->GetSwitchValue(switches::kRemoteInspectorPort);
    // The same test FillCefSettings applies, so a reported value is one that left the port at 0;
    // an explicit "0" is reported too.
    if (PortNumber(value) == 0)
      lines.push_back(std::string("--") + switches::kRemoteInspectorPort + "=" + value +
                      " ignored: not a port number from 1 to 65535");
  }
  if (line->HasSwitch(switches::kCachePath) && line->GetSwitchValue(switches::kCachePath).empty())
    lines.push_back(std::string("--") + switches::kCachePath + " ignored: no folder given");
  return lines;
}
