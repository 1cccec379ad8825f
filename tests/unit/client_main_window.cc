/*
 * Fills both global command lines from one argument list, so they agree, before the main window is
 * created from three string resources; its handle is then read back separately.
 */
#include "tests/unit/client_main_window.h"

#include "resources/resource.h"
#include "resources/strings.h"
#include "shell/main_window.h"
#include "shell/settings.h"

HWND OpenClientMainWindow(std::vector<const char*> argv) {
  const int argc = static_cast<int>(argv.size());
  CefCommandLine::InitGlobalFromArgv(argc, argv.data());
  InitGlobalCommandLine(argc, argv.data());
  if (!CreateMainWindow({LoadStringResource(IDS_APP_TITLE), LoadStringResource(IDC_CLIENT),
                         LoadStringResource(IDS_OSR_WIDGET_CLASS)}))
    return nullptr;
  return MainWindowHandle();
}
