/*
 * Follows pages, frames and script worlds through WebKit's signals and reports them to the
 * application's render process handler. Start connects the signals; each new page gets an entry in
 * Browsers, and each new window object in the default world replaces its frame's entry in
 * Contexts. The callbacks hand the handler browser and frame objects that keep only a page id and
 * a frame pointer and look up the real page or frame at each use. Messages from the browser
 * process arrive in OnPageMessage, and those to it leave through SendProcessMessage and
 * SendConsoleMessage.
 */
#include "engine/webkit/extension/renderer_engine.h"

#include <map>

#include "engine/webkit/extension/console_hook.h"
#include "engine/webkit/extension/dom_jsc.h"
#include "engine/webkit/extension/focus_hook.h"
#include "engine/webkit/extension/frame_errors.h"
#include "engine/webkit/extension/js_strings.h"
#include "engine/webkit/extension/known_windows.h"
#include "engine/webkit/extension/renderer_objects.h"
#include "engine/webkit/gvariant_values.h"
#include "engine/webkit/protocol.h"

namespace quorvel::renderer {
namespace {

WebKitWebExtension* g_extension = nullptr;
CefRefPtr<CefApp> g_app;
// Start connects the signals only when this is non-null, so the callbacks below use it without a
// check.
CefRefPtr<CefRenderProcessHandler> g_handler;
WebKitScriptWorld* g_focus_world = nullptr;

class RendererBrowser;
// Browsers by page id: OnPageCreated adds an entry and OnPageGone removes it. An id that is
// missing here makes BrowserForPage return null.
std::map<guint64, CefRefPtr<RendererBrowser>>& Browsers() {
  static std::map<guint64, CefRefPtr<RendererBrowser>> browsers;
  return browsers;
}

// The current script context of each frame.
std::map<WebKitFrame*, CefRefPtr<ScriptContext>>& Contexts() {
  static std::map<WebKitFrame*, CefRefPtr<ScriptContext>> contexts;
  return contexts;
}

WebKitWebPage* Page(guint64 id) { return g_extension ? webkit_web_extension_get_page(g_extension, id) : nullptr; }

// A handle that holds its WebKitFrame without a reference. The pointer is used only after Alive
// has found it in Contexts, a lookup that compares addresses and does not touch the frame. Once
// the entry is gone the identifier is 0, the address is empty, and loads and scripts are ignored.
class RendererFrame final : public CefFrame {
 public:
  RendererFrame(guint64 page_id, WebKitFrame* frame) : page_id_(page_id), frame_(frame) {}
  bool IsMain() override { return Alive() && webkit_frame_is_main_frame(frame_); }
  int64_t GetIdentifier() override { return Alive() ? static_cast<int64_t>(webkit_frame_get_id(frame_)) : 0; }
  CefString GetURL() override {
    const char* uri = Alive() ? webkit_frame_get_uri(frame_) : nullptr;
    return uri ? uri : "";
  }
  void LoadURL(const CefString& url) override {
    if (!Alive()) return;
    g_autoptr(JSCContext) ctx = webkit_frame_get_js_context(frame_);
    g_autoptr(JSCValue) location = jsc_context_evaluate(ctx, "location", -1);
    // The address is set as a property value, not spliced into script source, so quotes in it need
    // no escaping.
    g_autoptr(JSCValue) href = jsc_value_new_string(ctx, url.c_str());
    jsc_value_object_set_property(location, "href", href);
  }
  void LoadString(const CefString&, const CefString&) override {}
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override {
    if (!Alive()) return;
    g_autoptr(JSCContext) ctx = webkit_frame_get_js_context(frame_);
    g_autoptr(JSCValue) result = jsc_context_evaluate(ctx, code.data(), static_cast<gssize>(code.size()));
    jsc_context_clear_exception(ctx);
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return BrowserForPage(page_id_); }
  void VisitDOM(CefRefPtr<CefDOMVisitor> visitor) override {
    if (Alive()) VisitDocument(frame_, visitor);
  }

 private:
  // Frames are only touched while their page still knows them.
  bool Alive() { return frame_ && Contexts().count(frame_); }
  guint64 page_id_;
  WebKitFrame* frame_;
};

class RendererBrowser final : public CefBrowser {
 public:
  explicit RendererBrowser(guint64 page_id) : page_id_(page_id) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return static_cast<int>(page_id_); }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == GetIdentifier(); }
  bool IsPopup() override { return false; }
  CefRefPtr<CefFrame> GetMainFrame() override {
    WebKitWebPage* page = Page(page_id_);
    if (!page) return nullptr;
    // Still the only way to the main frame from a web process in this API.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* main = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return FrameFor(page_id_, main);
  }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    WebKitWebPage* page = Page(page_id_);
    if (target != PID_BROWSER || !page || message->GetName().empty()) return false;
    // Sent by a page's script: from the frame of the context it runs in.
    std::string origin = message->GetFrameOrigin();
    // The innermost entered context decides the origin; outside any entered context it stays
    // empty.
    if (origin.empty())
      if (CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext()) origin = context->GetOrigin();
    GVariant* params = webkit::PageMessageToVariant(*message, origin);
    if (!params) return false;  // beyond the list budget
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(webkit::kPageMessage, params), nullptr,
                                         nullptr, nullptr);
    return true;
  }
  void Reload() override {
    if (CefRefPtr<CefFrame> main = GetMainFrame()) main->ExecuteJavaScript("location.reload()", "", 0);
  }

 private:
  guint64 page_id_;
};

class FocusNode final : public CefDOMNode {
 public:
  explicit FocusNode(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }

 private:
  bool editable_;
};

// Ends a frame's current context; a frame without one is left alone. The order matters: the
// handler is told while the context is still valid and the frame still has its entry, because
// RendererFrame stops working once the entry is erased. The local reference keeps the context
// alive past the erase.
void ReleaseContext(WebKitFrame* frame) {
  auto it = Contexts().find(frame);
  if (it == Contexts().end()) return;
  CefRefPtr<ScriptContext> context = it->second;
  g_handler->OnContextReleased(BrowserForPage(context->page_id()), FrameFor(context->page_id(), frame), context);
  context->Invalidate();
  Contexts().erase(frame);
}

void OnFrameGone(gpointer, GObject* frame) { ReleaseContext(reinterpret_cast<WebKitFrame*>(frame)); }

void SendConsoleMessage(WebKitWebPage* page, std::string_view text, const char* source, unsigned line) {
  // g_variant_new_string accepts only valid UTF-8, and the source may be null, so both are dealt
  // with first.
  const std::string valid_source = webkit::ValidUtf8(source ? source : "");
  GVariant* parts[] = {webkit::BytesVariant(text), g_variant_new_string(valid_source.c_str()),
                       g_variant_new_uint32(line)};
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(webkit::kConsoleMessage, g_variant_new_tuple(parts, 3)), nullptr, nullptr,
      nullptr);
}

// The console hook's sink: one text per console call.
void OnConsoleHookText(JSCValue* text, gpointer page_id) {
  // The hook's function carries the page id, not a pointer, since script can outlive the page.
  // When the id no longer finds a page, the text is dropped.
  if (WebKitWebPage* page = Page(GPOINTER_TO_SIZE(page_id))) SendConsoleMessage(page, WholeString(text), "", 0);
}

// Everything else the console shows: uncaught exceptions, unhandled
// rejections, syntax errors, refused loads. The engine's text of console
// calls keeps only their first argument; the hook has sent those already.
void OnConsoleMessageSent(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
  if (webkit_console_message_get_source(message) == WEBKIT_CONSOLE_MESSAGE_SOURCE_CONSOLE_API) return;
  const char* text = webkit_console_message_get_text(message);
  SendConsoleMessage(page, text ? text : "", webkit_console_message_get_source_id(message),
                     webkit_console_message_get_line(message));
}

// Runs a hook script that takes one native function.
void RunHook(JSCContext* context, const char* script, JSCValue* native) {
  // The script has to evaluate to a function, which is then called with native as its only
  // argument. Anything else installs nothing.
  g_autoptr(JSCValue) install = jsc_context_evaluate(context, script, -1);
  if (install && jsc_value_is_function(install)) {
    g_autoptr(JSCValue) result = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  }
  // A page that broke what the hook uses must not see an exception from it.
  jsc_context_clear_exception(context);
}

void OnDefaultWorldCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  guint64 page_id = webkit_web_page_get_id(page);
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
  // What is learned from known has to be settled before ReleaseContext, which clears the old
  // context's js() and erases the entry this iterator points to.
  auto known = Contexts().find(frame);
  // A popup's first document may keep the window of the empty document it
  // opened with: its console is hooked already.
  bool hooked = known != Contexts().end() && known->second->js() == js;
  // Only a frame without an entry gets the weak reference, so navigating within a known frame does
  // not add another one each time.
  if (known == Contexts().end()) g_object_weak_ref(G_OBJECT(frame), OnFrameGone, nullptr);
  ReleaseContext(frame);

  // Made only after the old context is released. When both share one js, a later release would
  // call ForgetStrings and remove the string function that this constructor has just stored.
  CefRefPtr<ScriptContext> context = new ScriptContext(page_id, frame, js);
  // Entered before the extensions and the handler run, since the frame object passed to the
  // handler works only while its frame has an entry.
  Contexts()[frame] = context;

  if (!hooked) {
    g_autoptr(JSCValue) sink = jsc_value_new_function(
        js, nullptr, G_CALLBACK(OnConsoleHookText), GSIZE_TO_POINTER(page_id), nullptr, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    RunHook(js, kConsoleHookScript, sink);
  }
  // Extensions go in first, so the handler finds their script objects in place when
  // OnContextCreated runs.
  InstallExtensions(context);
  g_handler->OnContextCreated(BrowserForPage(page_id), FrameFor(page_id, frame), context);
}

// Data of one focus function, deleted by that function's destroy callback. The frame is not
// referenced, so ReportFocus looks it up in Contexts before using it.
struct FocusTarget {
  guint64 page_id;
  WebKitFrame* frame;
};

// Called by the focus hook. Without a focused node the handler gets a null node; otherwise it gets
// a FocusNode that knows only whether the node is editable.
void ReportFocus(gboolean has_node, gboolean editable, gpointer data) {
  auto* target = static_cast<FocusTarget*>(data);
  if (!Contexts().count(target->frame)) return;
  CefRefPtr<CefDOMNode> node = has_node ? new FocusNode(editable) : nullptr;
  g_handler->OnFocusedNodeChanged(BrowserForPage(target->page_id), FrameFor(target->page_id, target->frame), node);
}

// Focus is watched from a script world of its own, which the page cannot see.
void OnFocusWorldCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* target = new FocusTarget{webkit_web_page_get_id(page), frame};
  g_autoptr(JSCValue) report = jsc_value_new_function(
      js, nullptr, G_CALLBACK(ReportFocus), target, [](gpointer t) { delete static_cast<FocusTarget*>(t); },
      G_TYPE_NONE, 2, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN);
  RunHook(js, kFocusHookScript, report);
}

// TRUE tells WebKit that the message is dealt with. It is returned for names not known here too,
// and those messages are dropped.
gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (HandleFrameErrorMessage(message)) return TRUE;
  if (g_strcmp0(webkit_user_message_get_name(message), webkit::kPageMessage)) return TRUE;
  CefRefPtr<CefProcessMessage> m = webkit::PageMessageFromVariant(webkit_user_message_get_parameters(message));
  CefRefPtr<CefBrowser> browser = BrowserForPage(webkit_web_page_get_id(page));
  if (m && browser) g_handler->OnProcessMessageReceived(browser, PID_BROWSER, m);
  return TRUE;
}

// Runs when the page object goes away, so it has only the id to work with. The contexts are
// released first, while BrowserForPage still finds the browser for OnContextReleased. The browser
// then leaves the map, and b keeps it alive through OnBrowserDestroyed.
void OnPageGone(gpointer data, GObject*) {
  guint64 page_id = GPOINTER_TO_SIZE(data);
  for (auto it = Contexts().begin(); it != Contexts().end();) {
    if (it->second->page_id() == page_id) {
      WebKitFrame* frame = it->first;
      // Stepped on before the release, which erases this frame's entry; a map's other iterators
      // stay valid.
      ++it;
      ReleaseContext(frame);
    } else {
      ++it;
    }
  }
  auto browser = Browsers().find(page_id);
  if (browser == Browsers().end()) return;
  CefRefPtr<CefBrowser> b = browser->second;
  Browsers().erase(browser);
  g_handler->OnBrowserDestroyed(b);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  guint64 page_id = webkit_web_page_get_id(page);
  Browsers()[page_id] = new RendererBrowser(page_id);
  g_object_weak_ref(G_OBJECT(page), OnPageGone, GSIZE_TO_POINTER(page_id));
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
  g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessageSent), nullptr);
  // The browser is already in the map here, so BrowserForPage works from within the callback.
  g_handler->OnBrowserCreated(Browsers()[page_id]);
}

// What the browser process handler gave this process (empty without it).
CefRefPtr<CefListValue> ExtraInfo(const GVariant* user_data) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("a{sv}"))) return list;
  g_autoptr(GVariant) extra = g_variant_lookup_value(data, webkit::kInitExtraInfo, G_VARIANT_TYPE("av"));
  if (extra) webkit::VariantToList(extra, *list);
  return list;
}

}  // namespace

WebKitWebExtension* Extension() { return g_extension; }

CefRefPtr<CefBrowser> BrowserForPage(guint64 page_id) {
  auto it = Browsers().find(page_id);
  return it == Browsers().end() ? nullptr : CefRefPtr<CefBrowser>(it->second);
}

// Makes a new object on each call, so two results for the same frame differ as pointers; their
// identifiers are what match.
CefRefPtr<CefFrame> FrameFor(guint64 page_id, WebKitFrame* frame) {
  return frame ? new RendererFrame(page_id, frame) : nullptr;
}

// Compares JSCContext pointers. Only default world contexts are in the map, so one from the focus
// world gives null.
CefRefPtr<ScriptContext> ContextForJs(JSCContext* js) {
  for (const auto& [frame, context] : Contexts())
    if (context->js() == js) return context;
  return nullptr;
}

void Start(WebKitWebExtension* extension, const GVariant* user_data,
           const std::function<CefRefPtr<CefApp>()>& create_app) {
  g_extension = extension;
  SetKnownWindows(const_cast<GVariant*>(user_data));
  g_app = create_app();
  g_handler = g_app ? g_app->GetRenderProcessHandler() : nullptr;
  // Without a handler no signal is connected and no page is followed; Extension() and the known
  // windows are set all the same.
  if (!g_handler) return;
  g_handler->OnRenderThreadCreated(ExtraInfo(user_data));
  // Both callbacks come before the signals are connected, so extensions the handler registers in
  // them are there for the first context that OnDefaultWorldCleared sets up.
  g_handler->OnWebKitInitialized();
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnDefaultWorldCleared),
                   nullptr);
  StartFrameErrors();
  g_focus_world = webkit_script_world_new_with_name("quorvel-focus");
  g_signal_connect(g_focus_world, "window-object-cleared", G_CALLBACK(OnFocusWorldCleared), nullptr);
}

}  // namespace quorvel::renderer
