/*
 * Receives the engine's callbacks in the browser and render processes, does its own part and hands
 * them to the delegates. The service address and the kiosk flag cross processes in extra_info:
 * OnRenderProcessThreadCreated packs them and OnRenderThreadCreated unpacks them, so they must be
 * set before a render process starts. A process message goes to the delegates first, then to a
 * page function in message_callbacks, which SetMessageCallback fills and OnContextReleased prunes.
 * Refused calls and launches travel back to the browser process as log lines.
 */
#include "renderer/client_process_app.h"

#include "cef/cef_cookie.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "renderer/app_bridge_handler.h"
#include "renderer/app_extension_script.h"
#include "renderer/focused_node_delegate.h"
#include "resources/build_settings.h"
#include "resources/resource.h"
#include "resources/service_site.h"
#include "resources/strings.h"
#include "resources/version.h"

// create_delegates is used here and not kept; register_schemes waits for its engine callback. The
// delegate sets do not keep insertion order, so no delegate may count on running before another.
ClientProcessApp::ClientProcessApp(const RenderDelegateCreator& create_delegates, SchemeRegistration register_schemes)
    : register_schemes(std::move(register_schemes)) {
  CreateFocusedNodeDelegate(render_process_delegates);
  if (create_delegates) create_delegates(render_process_delegates);
  cookie_schemes = {"http", "https"};
  // If no window is found, null stays for the object's life: PostStartListening returns false and
  // PostStopListening does nothing.
  main_window = platform::FindWindow(LoadStringResource(IDC_CLIENT), LoadStringResource(IDS_APP_TITLE));
}

void ClientProcessApp::OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {
  // Calling an empty std::function would throw.
  if (register_schemes && registrar) register_schemes(registrar);
}

std::string CookieStoragePath() {
  return platform::JoinPath(platform::JoinPath(platform::UserDataDirectory(), "quorvel"), "CEFDATA");
}

void ClientProcessApp::OnContextInitialized() {
  // Session cookies are secrets: the folder is the user's own, mode 0700.
  std::string path = CookieStoragePath();
  // Comes before SetStoragePath, so that the folder gets its mode before cookies are written to
  // it.
  platform::CreatePrivateDirectory(path);
  if (CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager()) {
    // true keeps session cookies on disk as well.
    manager->SetStoragePath(path, true);
    manager->SetSupportedSchemes(cookie_schemes);
  }
  for (const auto& delegate : browser_process_delegates) delegate->OnContextInitialized(this);
}

void ClientProcessApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  if (!extra_info) return;
  extra_info->SetString(kExtraInfoServiceAddress, service_address);
  extra_info->SetBool(kExtraInfoKioskPrinting, kiosk_printing);
}

void ClientProcessApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  // Presence and type are checked per entry, so a short list leaves the defaults. With one entry,
  // 1 > 0 reads the address, but 1 > 1 fails and kiosk_printing stays false. Both are read before
  // the delegates run, which may ask for them.
  if (extra_info && extra_info->GetSize() > kExtraInfoServiceAddress &&
      extra_info->GetType(kExtraInfoServiceAddress) == VTYPE_STRING)
    service_address = extra_info->GetString(kExtraInfoServiceAddress);
  if (extra_info && extra_info->GetSize() > kExtraInfoKioskPrinting &&
      extra_info->GetType(kExtraInfoKioskPrinting) == VTYPE_BOOL)
    kiosk_printing = extra_info->GetBool(kExtraInfoKioskPrinting);
  for (const auto& delegate : render_process_delegates) delegate->OnRenderThreadCreated(this, extra_info);
}

void ClientProcessApp::OnWebKitInitialized() {
  // Extensions have to be registered at this hook, before script contexts are made.
  CefRegisterExtension("v8/app", kAppExtensionScript, new AppBridgeHandler(this));
  for (const auto& delegate : render_process_delegates) delegate->OnWebKitInitialized(this);
}

void ClientProcessApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : render_process_delegates) delegate->OnBrowserCreated(this, browser);
}

void ClientProcessApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : render_process_delegates) delegate->OnBrowserDestroyed(this, browser);
}

void ClientProcessApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefV8Context> context) {
  // A new page: its refusals are worth a line again.
  if (browser && frame && frame->IsMain()) refusals_logged.erase(browser->GetIdentifier());
  for (const auto& delegate : render_process_delegates) delegate->OnContextCreated(this, browser, frame, context);
}

void ClientProcessApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  // The delegates hear of the release while the context's registrations still exist.
  for (const auto& delegate : render_process_delegates) delegate->OnContextReleased(this, browser, frame, context);
  // An entry goes with the context that made it, not with its origin: when another frame of that
  // origin is released, the entry stays. erase returns the next iterator, so the loop survives
  // removals.
  for (auto it = message_callbacks.begin(); it != message_callbacks.end();) {
    if (context && it->second.context->IsSame(context))
      it = message_callbacks.erase(it);
    else
      ++it;
  }
}

void ClientProcessApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefDOMNode> node) {
  for (const auto& delegate : render_process_delegates) delegate->OnFocusedNodeChanged(this, browser, frame, node);
}

bool ClientProcessApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                CefRefPtr<CefProcessMessage> message) {
  // The first delegate to return true ends the search; page functions get what is left.
  for (const auto& delegate : render_process_delegates)
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;

  if (message_callbacks.empty() || !browser) return false;
  const Callback* callback =
      FindMessageCallback(message->GetName(), browser->GetIdentifier(), message->GetFrameOrigin());
  if (!callback) return false;
  // Copies: the callback may change the registry while it runs.
  CefRefPtr<CefV8Context> context = callback->context;
  CefRefPtr<CefV8Value> function = callback->function;
  // The array and the call need the context entered. A successful Enter must be matched by Exit,
  // so no return may come between them.
  if (!context->Enter()) return false;
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArrayFromList(message->GetArgumentList());
  CefRefPtr<CefV8Value> result =
      function->ExecuteFunction(nullptr, {CefV8Value::CreateString(message->GetName()), array});
  // A thrown exception gives a null result. Just a real true counts as handled; a page function
  // returning 1 or nothing does not.
  bool handled = result && result->IsBool() && result->GetBoolValue();
  context->Exit();
  return handled;
}

void ClientProcessApp::SetMessageCallback(const std::string& name, int browser_id, CefRefPtr<CefV8Context> context,
                                          CefRefPtr<CefV8Value> function) {
  if (!context || !function) return;
  // Recorded for the fallback in FindMessageCallback; a context without a frame counts as not
  // main.
  CefRefPtr<CefFrame> frame = context->GetFrame();
  // The first registration of an origin stays in force.
  message_callbacks.emplace(CallbackKey{name, browser_id, context->GetOrigin()},
                            Callback{context, function, frame && frame->IsMain()});
}

bool ClientProcessApp::RemoveMessageCallback(const std::string& name, int browser_id,
                                             CefRefPtr<CefV8Context> context) {
  // The key holds the origin, not the context, so a frame can remove what another frame of its
  // origin registered.
  return context && message_callbacks.erase({name, browser_id, context->GetOrigin()}) != 0;
}

// Keys sort by name, browser, then origin, and the empty origin sorts first, so lower_bound lands
// on the first entry for this name and browser. Given (a, 1, x), (a, 1, y) and (a, 2, x), a search
// for browser 1 tests x and y and stops at 2. The pointer holds until that entry is erased.
const ClientProcessApp::Callback* ClientProcessApp::FindMessageCallback(const std::string& name, int browser_id,
                                                                        const std::string& origin) const {
  // A frame of the origin the message concerns.
  if (!origin.empty()) {
    auto it = message_callbacks.find({name, browser_id, origin});
    if (it != message_callbacks.end()) return &it->second;
  }
  // Else the main page, which the client serves.
  for (auto it = message_callbacks.lower_bound({name, browser_id, std::string()});
       it != message_callbacks.end() && std::get<0>(it->first) == name && std::get<1>(it->first) == browser_id; ++it)
    if (it->second.main_frame) return &it->second;
  return nullptr;
}

// True means that the window was found at construction and the message posted, not that capture
// has begun.
bool ClientProcessApp::PostStartListening() {
  if (!main_window) return false;
  platform::PostMessage(main_window, WM_CALLERID_START, 0, 0);
  return true;
}

void ClientProcessApp::PostStopListening() {
  if (main_window) platform::PostMessage(main_window, WM_CALLERID_STOP, 0, 0);
}

bool ClientProcessApp::IsServiceContext(CefRefPtr<CefV8Context> context) {
  // The check for an empty address matters: IsServiceSite accepts the built-in page scheme without
  // looking at the service address.
  return context && !service_address.empty() && IsServiceSite(std::string(context->GetOrigin()), service_address);
}

namespace {

void SendLogLine(CefRefPtr<CefBrowser> browser, const std::string& line) {
  if (!browser) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kLogLineMessage);
  message->GetArgumentList()->SetString(0, line);
  browser->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace

void ClientProcessApp::ReportRefusedCall(CefRefPtr<CefV8Context> context, const std::string& function) {
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  // insert reports true just for a new name, so a page refused the same function three times logs
  // one line. OnContextCreated clears the set for the next main document.
  if (!browser || !refusals_logged[browser->GetIdentifier()].insert(function).second) return;
  SendLogLine(browser, "已拒绝：不是服务的页面调用了 app." + function + "（" + std::string(context->GetOrigin()) + "）");
}

bool ClientProcessApp::OpenInDefaultBrowser(const std::string& text, int browser_id) {
  // Tested before the budget, so a malformed address uses up no launch.
  if (!IsAbsoluteWebAddress(text)) return false;
  // The launch is counted before it is tried, so a failed one counts too. Calls at 0, 1 and 2 s
  // are allowed, 3 s is refused with a line, 4 s silently, and 10 s is allowed again.
  switch (launches.Take(browser_id, clock_())) {
    case LaunchBudget::Verdict::kAllowed:
      return platform::OpenWithDefaultApplication(text);
    case LaunchBudget::Verdict::kRefused:
      if (CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext())
        SendLogLine(context->GetBrowser(), "已拒绝：页面在 10 秒内打开浏览器超过 3 次（" + text + "）");
      return false;
    case LaunchBudget::Verdict::kRefusedAgain:
      break;
  }
  return false;
}

std::string ClientProcessApp::GetSoftInfo() {
  return std::string("soft_sign:") + "quorvel_desk" + " " + "soft_name:" + kProductName + " " + "soft_url:" +
         kServiceClientUrl + " " + "soft_version:" + kClientVersion;
}
