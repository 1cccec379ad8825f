/*
 * Brings the running client's window forward when the program is started again and loads the
 * address that came along. An address arriving before the main browser exists waits in a single
 * slot until LoadWaitingLaterStartAddress can load it. The slot has no lock, so these functions
 * must share one thread.
 */
#include "shell/single_instance.h"

#include <cstdio>

#include "cef/cef_app.h"
#include "platform/attention.h"
#include "shell/main_window.h"

namespace {
std::string& WaitingAddress() {
  static std::string address;
  return address;
}

bool LoadInMainBrowser(const std::string& address) {
  CefRefPtr<ClientBrowserHandler> handler = MainBrowserHandler();
  CefRefPtr<CefBrowser> browser = handler ? handler->GetBrowser() : nullptr;
  if (!browser) return false;
  browser->GetMainFrame()->LoadURL(address);
  return true;
}
}  // namespace

void OnLaterStart(const std::string& address) {
  // For whoever reads the program's output: which address came from where.
  if (address.empty())
    std::fprintf(stderr, "quorvel-client: started again; showing this client\n");
  else
    std::fprintf(stderr, "quorvel-client: started again with %s; showing this client and loading it\n",
                 address.c_str());
  if (HWND main = MainWindowHandle(); main && platform::IsWindow(main)) platform::BringWindowToFront(main);
  // A newer address replaces one still waiting; a start without an address leaves it in place.
  if (!address.empty() && !LoadInMainBrowser(address)) WaitingAddress() = address;
}

void LoadWaitingLaterStartAddress() {
  if (WaitingAddress().empty()) return;
  // Cleared once handed to the browser, or every later call would load it again; without a browser
  // it keeps waiting.
  if (LoadInMainBrowser(WaitingAddress())) WaitingAddress().clear();
}

void ResetLaterStartForTest() { WaitingAddress().clear(); }
