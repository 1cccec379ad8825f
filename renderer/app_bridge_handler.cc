#include "renderer/app_bridge_handler.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "cef/cef_parse_url.h"
#include "platform/printing.h"
#include "renderer/client_process_app.h"
#include "renderer/v8_conversions.h"
#include "resources/resource.h"
#include "resources/service_site.h"

namespace {

struct Call {
  ClientProcessApp& app;
  const CefV8ValueList& args;
  CefRefPtr<CefV8Value>& retval;
};

// Whether text begins with prefix (lower-case ASCII), in any case.
bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char want, char have) { return want == std::tolower(static_cast<unsigned char>(have)); });
}

// Each returns false for bad arguments.
using Function = bool (*)(Call&);

int CurrentBrowserId() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  return browser ? browser->GetIdentifier() : 0;
}

bool SendMessage(Call& call) {
  if (call.args.empty() || call.args.size() > 2 || !call.args[0]->IsString()) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  std::string name = call.args[0]->GetStringValue();
  if (name.empty()) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  // An array beyond the conversion's bounds is refused as a whole.
  if (call.args.size() == 2 && call.args[1]->IsArray() &&
      !CopyV8ArrayToList(call.args[1], message->GetArgumentList()))
    return false;
  if (browser) browser->SendProcessMessage(PID_BROWSER, message);
  return true;
}

bool SetMessageCallback(Call& call) {
  if (call.args.size() != 2 || !call.args[0]->IsString() || !call.args[1]->IsFunction()) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context) return false;
  call.app.SetMessageCallback(call.args[0]->GetStringValue(), CurrentBrowserId(), context, call.args[1]);
  return true;
}

bool RemoveMessageCallback(Call& call) {
  if (call.args.size() != 1 || !call.args[0]->IsString()) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context) return false;
  bool removed = call.app.RemoveMessageCallback(call.args[0]->GetStringValue(), CurrentBrowserId(), context);
  call.retval = CefV8Value::CreateBool(removed);
  return true;
}

bool CloseListenPNThread(Call& call) {
  call.app.PostStopListening();
  return true;
}

bool StartListenPNThread(Call& call) {
  call.retval = CefV8Value::CreateBool(call.app.PostStartListening());
  return true;
}

bool RootDefaultBrowser(Call& call) {
  bool opened = false;
  if (!call.args.empty() && call.args[0]->IsString())
    opened = call.app.OpenInDefaultBrowser(call.args[0]->GetStringValue(), CurrentBrowserId());
  call.retval = CefV8Value::CreateBool(opened);
  return true;
}

bool GetSoftInfo(Call& call) {
  call.retval = CefV8Value::CreateString(call.app.GetSoftInfo());
  return true;
}

const char* PrinterStateName(platform::PrinterState state) {
  switch (state) {
    case platform::PrinterState::kPrinting:
      return "printing";
    case platform::PrinterState::kStopped:
      return "stopped";
    case platform::PrinterState::kIdle:
      break;
  }
  return "idle";
}

// The page waits for the answer: a service that does not answer costs it
// at most about three seconds, and an empty list.
constexpr platform::PrintServiceWait kListWait{1000, 2000};

bool GetPrinters(Call& call) {
  const std::vector<platform::PrinterInfo> printers = platform::ListPrinters(kListWait).printers;
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(printers.size()));
  for (size_t i = 0; i < printers.size(); ++i) {
    const platform::PrinterInfo& p = printers[i];
    CefRefPtr<CefV8Value> printer = CefV8Value::CreateObject(nullptr);
    printer->SetValue("name", CefV8Value::CreateString(p.name), V8_PROPERTY_ATTRIBUTE_NONE);
    printer->SetValue("description", CefV8Value::CreateString(p.description), V8_PROPERTY_ATTRIBUTE_NONE);
    printer->SetValue("isDefault", CefV8Value::CreateBool(p.is_default), V8_PROPERTY_ATTRIBUTE_NONE);
    printer->SetValue("state", CefV8Value::CreateString(PrinterStateName(p.state)), V8_PROPERTY_ATTRIBUTE_NONE);
    printer->SetValue("accepting", CefV8Value::CreateBool(p.accepting), V8_PROPERTY_ATTRIBUTE_NONE);
    array->SetValue(static_cast<int>(i), printer);
  }
  call.retval = array;
  return true;
}

// A queue name as the print service allows it: printable, no blanks, '/'
// or '#', at most 127 bytes.
bool IsPrinterName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  for (unsigned char ch : name)
    if (ch <= 0x20 || ch == 0x7F || ch == '/' || ch == '#') return false;
  return true;
}

// What a print from the calling frame prints, in the print message's last
// two entries: nothing for the main frame (the engine prints its document),
// else the copy of its document the app script made (args[at]) and the
// address it resolves against (args[at + 1]), kept only within the service's
// site. False when a frame below the main one gave no copy.
bool AddFrameDocument(Call& call, CefRefPtr<CefFrame> frame, size_t at, CefRefPtr<CefListValue> list) {
  std::string html, base;
  if (!frame->IsMain()) {
    if (call.args.size() < at + 2 || !call.args[at]->IsString()) return false;
    html = call.args[at]->GetStringValue();
    if (html.empty()) return false;
    if (call.args[at + 1]->IsString()) base = call.args[at + 1]->GetStringValue();
    if (!IsServiceSite(base, call.app.ServiceAddress())) base.clear();
  }
  list->SetString(4, html);
  list->SetString(5, base);
  return true;
}

// (given, printer, given, copies, given, paper width, frame's document,
// its base address): the app script passes each option with whether the
// page gave it.
bool Print(Call& call) {
  const CefV8ValueList& a = call.args;
  if (a.size() != 8 || !a[0]->IsBool() || !a[2]->IsBool() || !a[4]->IsBool()) return false;
  std::string printer;
  if (a[0]->GetBoolValue()) {
    if (!a[1]->IsString()) return false;
    printer = a[1]->GetStringValue();
    if (!IsPrinterName(printer)) return false;
  }
  int copies = 1;
  if (a[2]->GetBoolValue()) {
    if (!a[3]->IsInt()) return false;
    copies = a[3]->GetIntValue();
    if (copies < kMinPrintCopies || copies > kMaxPrintCopies) return false;
  }
  double width = 0;
  if (a[4]->GetBoolValue()) {
    if (!a[5]->IsDouble()) return false;
    width = a[5]->GetDoubleValue();
    if (!(width >= kMinPaperWidthMm && width <= kMaxPaperWidthMm)) return false;
  }
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  if (!browser || !frame) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kPrintMessage);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  if (!AddFrameDocument(call, frame, 6, list)) return false;
  static int tokens = 0;
  const std::string token = "print-" + std::to_string(++tokens);
  list->SetString(0, token);
  list->SetString(1, printer);
  list->SetInt(2, copies);
  list->SetDouble(3, width);
  browser->SendProcessMessage(PID_BROWSER, message);
  call.retval = CefV8Value::CreateString(token);
  return true;
}

// Whether window.print() in this frame goes to the default printer: only
// with --kiosk-printing, and only in the service's frames. Elsewhere the
// page's window.print() stays the engine's, which prints nothing then.
bool KioskPrinting(Call& call) {
  call.retval =
      CefV8Value::CreateBool(call.app.KioskPrinting() && call.app.IsServiceContext(CefV8Context::GetCurrentContext()));
  return true;
}

// window.print() with --kiosk-printing: the calling frame's document to the
// default printer. (frame's document, its base address), as for print.
bool WindowPrint(Call& call) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  if (!browser || !frame || !call.app.KioskPrinting()) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kPrintMessage);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  if (!AddFrameDocument(call, frame, 0, list)) return false;
  list->SetString(0, "");  // no token: no page hears of it
  list->SetString(1, "");
  list->SetInt(2, 1);
  list->SetDouble(3, 0);
  browser->SendProcessMessage(PID_BROWSER, message);
  return true;
}

// service_only: what only the service's own frames may do (IsServiceSite);
// from any other frame the call throws as a bad argument does.
const struct {
  const char* name;
  Function function;
  bool service_only;
} kFunctions[] = {
    {"sendMessage", SendMessage, false},
    {"setMessageCallback", SetMessageCallback, false},
    {"removeMessageCallback", RemoveMessageCallback, false},
    {"closeListenPNThread", CloseListenPNThread, true},
    {"startListenPNThread", StartListenPNThread, true},
    {"rootDefaultBrowser", RootDefaultBrowser, true},
    {"getSoftInfo", GetSoftInfo, false},
    {"getPrinters", GetPrinters, true},
    {"print", Print, true},
    {"kioskPrinting", KioskPrinting, false},
    {"windowPrint", WindowPrint, true},
};

}  // namespace

bool AppBridgeHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                               CefRefPtr<CefV8Value>& retval, CefString& exception) {
  for (const auto& f : kFunctions) {
    if (name != f.name) continue;
    if (f.service_only) {
      // The calling frame's origin as its document had it before its first
      // script ran: nothing the page does changes it.
      CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
      if (!app_->IsServiceContext(context)) {
        app_->ReportRefusedCall(context, f.name);
        exception = kInvalidArguments;
        return true;
      }
    }
    Call call{*app_, arguments, retval};
    if (!f.function(call)) exception = kInvalidArguments;
    return true;
  }
  exception = kInvalidArguments;
  return true;
}

bool IsAbsoluteWebAddress(const std::string& text) {
  bool web = StartsWithIgnoringCase(text, "http://") || StartsWithIgnoringCase(text, "https://");
  if (!web) return false;
  // Nothing a shell or a handler could read as more than one address.
  for (unsigned char ch : text)
    if (ch <= 0x20 || ch == 0x7F) return false;
  CefURLParts parts;
  return CefParseURL(text, parts) && !parts.host.empty();
}
