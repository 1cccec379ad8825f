#include "shell/entry_point.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "builtin_pages/builtin_pages.h"
#include "browser/startup_url.h"
#include "builtin_pages/client_scheme_handler.h"
#include "cef/cef_app.h"
#include "platform/graphics.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/toolkit.h"
#include "platform/window.h"
#include "renderer/client_process_app.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "resources/switches.h"
#include "shell/acceleration.h"
#include "shell/help.h"
#include "shell/main_window.h"
#include "shell/session_end.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/writable_places.h"

namespace {
std::atomic<HWND> g_message_window{nullptr};
}  // namespace

HWND MessageWindow() { return g_message_window.load(); }

LRESULT MessageWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && LOWORD(wparam) == ID_QUIT_LOOP) {
    platform::PostQuitMessage(0);
    return 0;
  }
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

void EndMainLoop() {
  // The switch decides, not the settings: it is what the loop was chosen by.
  CefRefPtr<CefCommandLine> line = GlobalCommandLine();
  if (line && line->HasSwitch(switches::kMultiThreadedMessageLoop)) {
    platform::PostMessage(g_message_window.load(), WM_COMMAND, ID_QUIT_LOOP, 0);
  } else {
    CefQuitMessageLoop();
  }
}

int ClientMain(int argc, char** argv) {
  CefRefPtr<ClientProcessApp> app = new ClientProcessApp(CreateTestPageRenderDelegates, RegisterClientScheme);
  CefMainArgs main_args{argc, argv};
  int exit_code = CefExecuteProcess(main_args, app);
  if (exit_code >= 0) return exit_code;

  if (AsksForHelp(argc, argv)) {
    std::fputs(HelpText(), stdout);
    return 0;
  }

  // Without a display nothing can be shown, not even a message box: one
  // line for whoever started the program, before the toolkit says more.
  if (std::string problem = platform::StartToolkit(); !problem.empty()) {
    std::fprintf(stderr, "quorvel-client: %s\n", problem.c_str());
    return 1;
  }

  InitGlobalCommandLine(argc, argv);
  // One client per desktop session: a later start shows the first one, hands
  // it its address and ends before the engine starts.
  std::string handed_over;
  if (GlobalCommandLine()->HasSwitch(switches::kUrl)) handed_over = ComposeStartupUrl(GlobalCommandLine());
  platform::InstanceResult instance = platform::ClaimSessionInstance(kApplicationId, handed_over, OnLaterStart);
  if (instance.claim == platform::InstanceClaim::kHandedOver) {
    std::fprintf(stderr, "quorvel-client: a client already runs in this desktop session; it was shown (%s)\n",
                 instance.how.c_str());
    return 0;
  }
  if (instance.claim == platform::InstanceClaim::kUnreachable) {
    std::fprintf(stderr, "quorvel-client: a client already runs in this desktop session but did not answer (%s)\n",
                 instance.how.c_str());
    return 1;
  }
  std::fprintf(stderr, "quorvel-client: this desktop session's client (%s)\n", instance.how.c_str());

  // The address the main browser opens: its site is the service's.
  app->SetServiceAddress(ComposeStartupUrl(CefCommandLine::GetGlobalCommandLine()));
  app->SetKioskPrinting(CefCommandLine::GetGlobalCommandLine()->HasSwitch(switches::kKioskPrinting));
  CefSettings settings;
  FillCefSettings(settings);
  AccelerationChoice acceleration = ChooseAcceleration(AccelerationSwitch(), platform::ProbeGraphics);
  settings.hardware_acceleration = acceleration.policy;
  // For whoever runs the client; the day's log is the pages' console alone.
  std::fprintf(stderr, "quorvel-client: %s\n", AccelerationLogLine(acceleration).c_str());
  for (const std::string& line : InvalidSwitchLines()) std::fprintf(stderr, "quorvel-client: %s\n", line.c_str());
  if (!CefInitialize(main_args, settings, app)) {
    std::fprintf(stderr, "quorvel-client: the browser engine could not start\n");
    return 1;
  }
  RegisterSchemeFactories();
  ReportUnwritablePlaces(settings.cache_path);

  MainWindowTexts texts{LoadStringResource(IDS_APP_TITLE), LoadStringResource(IDC_CLIENT),
                        LoadStringResource(IDS_OSR_WIDGET_CLASS)};
  if (!CreateMainWindow(texts)) {
    // Ends as it always has, with 0, but not silently.
    std::fprintf(stderr, "quorvel-client: the main window could not be created; nothing to show\n");
    CefShutdown();
    return 0;
  }
  HandleSessionEnd();

  // With "multi-threaded-message-loop" the engine's UI thread on this
  // platform is still the main thread: the program runs its own loop there,
  // after the box below, and quitting goes through the hidden message window.
  if (settings.multi_threaded_message_loop) {
    g_message_window = platform::CreateMessageWindow({"ClientMessageWindow", MessageWindowProc, {}});
    platform::MessageBox(nullptr, "messagep_oAppplication", std::nullopt, MB_OK);
    exit_code = platform::RunMessageLoop();
    platform::DestroyWindow(g_message_window.exchange(nullptr));
  } else {
    CefRunMessageLoop();
    exit_code = 0;
  }

  ShutDownMainWindow();
  CefShutdown();
  return exit_code;
}
