// The application object of every process role: passes the engine's
// callbacks to its delegates, keeps the pages' message callbacks and knows
// the main window.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cef/cef_app.h"
#include "platform/win_types.h"
#include "renderer/process_delegates.h"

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

  // What the page's app object reaches.
  bool PostStartListening();
  void PostStopListening();
  bool OpenInDefaultBrowser(const std::string& text);
  std::string GetSoftInfo();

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
};

// The cookie folder: the user's own data folder, not one every user shares.
std::string CookieStoragePath();
