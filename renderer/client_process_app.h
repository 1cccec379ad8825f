// The application object of every process role: passes the engine's
// callbacks to its delegates, keeps the pages' message callbacks and knows
// the main window.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cef/cef_app.h"
#include "platform/win_types.h"
#include "renderer/process_delegates.h"
#include "resources/launch_budget.h"

// Adds the render-process delegates of the layers above this one (the test
// pages) to the set.
using RenderDelegateCreator = std::function<void(RenderProcessDelegateSet&)>;
// Declares the schemes of the layers above this one (the test pages).
using SchemeRegistration = std::function<void(CefRefPtr<CefSchemeRegistrar>)>;

class ClientProcessApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
 public:
  // The delegates are the focused-node report and whatever create_delegates
  // adds (may be empty). The main window is looked up here, once.
  // register_schemes (may be empty) runs at the custom-scheme hook.
  explicit ClientProcessApp(const RenderDelegateCreator& create_delegates, SchemeRegistration register_schemes = {});

  // CefApp
  void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override;
  // Tells each render process the service's address.
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

  // CefRenderProcessHandler
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // The page-callback registry (renderer main thread only). Registrations
  // are per origin: the frames of one origin in one browser share a name,
  // and the first registration of it stays in force. A message reaches the
  // registration of its frame origin (CefProcessMessage::GetFrameOrigin), or
  // else the one made in the main frame. Null contexts and functions are
  // not stored.
  void SetMessageCallback(const std::string& name, int browser_id, CefRefPtr<CefV8Context> context,
                          CefRefPtr<CefV8Value> function);
  // Removes the registration of the context's origin.
  bool RemoveMessageCallback(const std::string& name, int browser_id, CefRefPtr<CefV8Context> context);
  size_t MessageCallbackCount() const { return message_callbacks.size(); }

  // The service's start address: set in the browser process before the
  // engine starts, and handed to every render process (extra_info entry
  // kExtraInfoServiceAddress). Empty: no frame is the service's.
  void SetServiceAddress(std::string address) { service_address = std::move(address); }
  const std::string& ServiceAddress() const { return service_address; }
  static constexpr int kExtraInfoServiceAddress = 0;
  // --kiosk-printing: window.print() in the service's frames prints to the
  // default printer (extra_info entry kExtraInfoKioskPrinting).
  void SetKioskPrinting(bool kiosk) { kiosk_printing = kiosk; }
  bool KioskPrinting() const { return kiosk_printing; }
  static constexpr int kExtraInfoKioskPrinting = 1;
  // Whether the context's document belongs to the service (IsServiceSite),
  // judged by the origin it had before any of its script ran.
  bool IsServiceContext(CefRefPtr<CefV8Context> context);
  // Writes the log line of a call the page's frame may not make, once per
  // page (main-frame document) and function.
  void ReportRefusedCall(CefRefPtr<CefV8Context> context, const std::string& function);

  // What the page's app object reaches.
  bool PostStartListening();
  void PostStopListening();
  // browser_id: whose launches count (LaunchBudget); a refused launch
  // writes a log line once until the next one is allowed.
  bool OpenInDefaultBrowser(const std::string& text, int browser_id);
  std::string GetSoftInfo();
  // The launch budget's clock (tests).
  void SetClockForTest(std::function<LaunchBudget::Clock::time_point()> clock) { clock_ = std::move(clock); }

 private:
  // Name, browser id, origin of the registering context.
  using CallbackKey = std::tuple<std::string, int, std::string>;
  struct Callback {
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> function;
    bool main_frame;
  };
  // The registration a message to this browser reaches, or null.
  const Callback* FindMessageCallback(const std::string& name, int browser_id, const std::string& origin) const;

  std::map<CallbackKey, Callback> message_callbacks;
  BrowserProcessDelegateSet browser_process_delegates;
  RenderProcessDelegateSet render_process_delegates;
  std::vector<CefString> cookie_schemes;
  HWND main_window = nullptr;
  const SchemeRegistration register_schemes;
  std::string service_address;
  bool kiosk_printing = false;
  // Per browser: the functions whose refusal this page has logged.
  std::map<int, std::set<std::string>> refusals_logged;
  LaunchBudget launches;
  std::function<LaunchBudget::Clock::time_point()> clock_ = LaunchBudget::Clock::now;
};

// The cookie folder: the user's own data folder, not one every user shares.
std::string CookieStoragePath();
