#include "renderer/app_bridge_handler.h"

#include <strings.h>

#include "cef/cef_parse_url.h"
#include "renderer/client_process_app.h"
#include "renderer/v8_conversions.h"

namespace {

struct Call {
  ClientProcessApp& app;
  const CefV8ValueList& args;
  CefRefPtr<CefV8Value>& retval;
};

// Each returns false for bad arguments.
using Function = bool (*)(Call&);

int CurrentBrowserId() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  return browser ? browser->GetIdentifier() : 0;
}

bool SendMessage(Call& c) {
  if (c.args.empty() || c.args.size() > 2 || !c.args[0]->IsString()) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  std::string name = c.args[0]->GetStringValue();
  if (name.empty()) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  if (c.args.size() == 2 && c.args[1]->IsArray()) CopyV8ArrayToList(c.args[1], message->GetArgumentList());
  if (browser) browser->SendProcessMessage(PID_BROWSER, message);
  return true;
}

bool SetMessageCallback(Call& c) {
  if (c.args.size() != 2 || !c.args[0]->IsString() || !c.args[1]->IsFunction()) return false;
  c.app.SetMessageCallback(c.args[0]->GetStringValue(), CurrentBrowserId(), CefV8Context::GetCurrentContext(),
                           c.args[1]);
  return true;
}

bool RemoveMessageCallback(Call& c) {
  if (c.args.size() != 1 || !c.args[0]->IsString()) return false;
  c.retval = CefV8Value::CreateBool(c.app.RemoveMessageCallback(c.args[0]->GetStringValue(), CurrentBrowserId()));
  return true;
}

bool CloseListenPNThread(Call& c) {
  c.app.PostStopListening();
  return true;
}

bool StartListenPNThread(Call& c) {
  c.retval = CefV8Value::CreateBool(c.app.PostStartListening());
  return true;
}

bool RootDefaultBrowser(Call& c) {
  bool opened = false;
  if (!c.args.empty() && c.args[0]->IsString()) opened = c.app.OpenInDefaultBrowser(c.args[0]->GetStringValue());
  c.retval = CefV8Value::CreateBool(opened);
  return true;
}

bool GetSoftInfo(Call& c) {
  c.retval = CefV8Value::CreateString(c.app.GetSoftInfo());
  return true;
}

const struct {
  const char* name;
  Function function;
} kFunctions[] = {
    {"sendMessage", SendMessage},
    {"setMessageCallback", SetMessageCallback},
    {"removeMessageCallback", RemoveMessageCallback},
    {"closeListenPNThread", CloseListenPNThread},
    {"startListenPNThread", StartListenPNThread},
    {"rootDefaultBrowser", RootDefaultBrowser},
    {"getSoftInfo", GetSoftInfo},
};

}  // namespace

bool AppBridgeHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                               CefRefPtr<CefV8Value>& retval, CefString& exception) {
  for (const auto& f : kFunctions) {
    if (name != f.name) continue;
    Call call{*app_, arguments, retval};
    if (!f.function(call)) exception = kInvalidArguments;
    return true;
  }
  exception = kInvalidArguments;
  return true;
}

bool IsAbsoluteWebAddress(const std::string& text) {
  bool web = strncasecmp(text.c_str(), "http://", 7) == 0 || strncasecmp(text.c_str(), "https://", 8) == 0;
  if (!web) return false;
  // Nothing a shell or a handler could read as more than one address.
  for (unsigned char ch : text)
    if (ch <= 0x20 || ch == 0x7F) return false;
  CefURLParts parts;
  return CefParseURL(text, parts) && !parts.host.empty();
}
