// The error page of a frame below the main frame: the UI process learns of
// the failure and names the address; here the frame is found and the page
// written into it.
//
// A failed frame comes in two shapes:
//  - its first load failed: it sits on its initial about:blank, has no
//    WebKitFrame yet, and its element in the parent still names the address;
//  - it had a document: it keeps that document (and its running scripts),
//    while webkit_frame_get_uri() already names the failed address.
// Neither can be given the failed address as its own (history.replaceState
// refuses another origin), so the page stands under about:blank.
#include "engine/webkit/extension/frame_errors.h"

#include <map>
#include <set>
#include <string>

#include "engine/webkit/protocol.h"
#include "platform/gtk/ui_thread.h"

namespace quorvel::renderer {
namespace {

std::set<WebKitFrame*>& Frames() {  // every frame that has had a document
  static std::set<WebKitFrame*> frames;
  return frames;
}
std::map<WebKitFrame*, std::string>& Pending() {  // pages waiting for the frame's about:blank
  static std::map<WebKitFrame*, std::string> pending;
  return pending;
}
// Scripts run in a world of our own: the page cannot change what they call.
WebKitScriptWorld* g_world = nullptr;

// Marks each child that is still on its initial document and whose element
// names the failed address. The mark lives on the child's window object of
// our own world, which the page never sees; touching that window also makes
// the engine announce the child's WebKitFrame (window-object-cleared).
constexpr char kMarkChildren[] = R"JS(
(function (urls, token) {
  var n = 0;
  var frames = document.querySelectorAll('iframe,frame');
  for (var i = 0; i < frames.length; i++) {
    var el = frames[i], doc = null;
    if (urls.indexOf(el.src) < 0) continue;
    try { doc = el.contentDocument; } catch (e) {}
    if (!doc || (doc.URL !== 'about:blank' && doc.URL !== '')) continue;
    el.contentWindow.__qvErrorToken = token;
    n++;
  }
  return n;
})
)JS";

// The old document goes first, with its timers; the page follows on the
// fresh about:blank (OnCleared).
constexpr char kLeave[] = "location.replace('about:blank')";
constexpr char kWriteSelf[] = "(function (h) { document.open(); document.write(h); document.close(); })";

JSCValue* Run(JSCContext* js, const char* script) {
  JSCValue* value = jsc_context_evaluate(js, script, -1);
  jsc_context_clear_exception(js);
  return value;
}

// Written from the frame's own context, so its address stays about:blank.
void WriteInto(WebKitFrame* frame, const std::string& html) {
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, g_world);
  g_autoptr(JSCValue) write = Run(js, kWriteSelf);
  if (!write || !jsc_value_is_function(write)) return;
  g_autoptr(JSCValue) result = jsc_value_function_call(write, G_TYPE_STRING, html.c_str(), G_TYPE_NONE);
  jsc_context_clear_exception(js);
}

// A frame that had a document of its own: it leaves it, the page follows.
bool ShowInFramesThatHadADocument(const char* url, const char* first, const char* html) {
  bool shown = false;
  for (WebKitFrame* frame : Frames()) {
    if (webkit_frame_is_main_frame(frame)) continue;
    const char* at = webkit_frame_get_uri(frame);
    if (g_strcmp0(at, url) && g_strcmp0(at, first)) continue;
    g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, g_world);
    g_autoptr(JSCValue) href = Run(js, "location.href");
    g_autofree char* now = href ? jsc_value_to_string(href) : nullptr;
    if (!g_strcmp0(now, url)) continue;  // it shows that address: another load of it failed
    Pending()[frame] = html;
    g_autoptr(JSCValue) left = Run(js, kLeave);
    shown = true;
  }
  return shown;
}

// A frame whose first load failed, found through its element in the parent.
void ShowInFramesOnTheirFirstDocument(const char* url, const char* first, const char* html) {
  static int serial = 0;
  const std::string token = "qv" + std::to_string(++serial);
  int marked = 0;
  const std::set<WebKitFrame*> parents = Frames();  // marking a child adds it to the set
  for (WebKitFrame* parent : parents) {
    g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(parent, g_world);
    g_autoptr(JSCValue) mark = Run(js, kMarkChildren);
    if (!mark || !jsc_value_is_function(mark)) continue;
    const char* urls[] = {url, first, nullptr};
    g_autoptr(JSCValue) list = jsc_value_new_array_from_strv(js, urls);
    g_autoptr(JSCValue) count =
        jsc_value_function_call(mark, JSC_TYPE_VALUE, list, G_TYPE_STRING, token.c_str(), G_TYPE_NONE);
    jsc_context_clear_exception(js);
    if (count && jsc_value_is_number(count)) marked += jsc_value_to_int32(count);
  }
  if (!marked) return;
  const std::string probe = "window.__qvErrorToken === '" + token + "'";
  const std::set<WebKitFrame*> frames = Frames();
  for (WebKitFrame* frame : frames) {
    g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, g_world);
    g_autoptr(JSCValue) hit = Run(js, probe.c_str());
    if (hit && jsc_value_to_boolean(hit)) WriteInto(frame, html);
  }
}

void OnFrameGone(gpointer, GObject* frame) {
  Frames().erase(reinterpret_cast<WebKitFrame*>(frame));
  Pending().erase(reinterpret_cast<WebKitFrame*>(frame));
}

void WritePending(WebKitFrame* frame) {
  auto it = Pending().find(frame);
  if (it != Pending().end()) {
    const std::string html = std::move(it->second);
    Pending().erase(it);
    WriteInto(frame, html);
  }
}

void OnCleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (Frames().insert(frame).second) g_object_weak_ref(G_OBJECT(frame), OnFrameGone, nullptr);
  // Not from inside the engine's window set-up: on the next turn of the loop.
  if (Pending().count(frame)) platform::gtk::PostUiTask([frame] { WritePending(frame); });
}

}  // namespace

void StartFrameErrors() {
  g_world = webkit_script_world_new_with_name("quorvel-frames");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnCleared), nullptr);
  g_signal_connect(g_world, "window-object-cleared", G_CALLBACK(OnCleared), nullptr);
}

bool HandleFrameErrorMessage(WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), webkit::kFrameErrorPage)) return false;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return true;
  const char *url = nullptr, *first = nullptr, *html = nullptr;
  g_variant_get(params, "(&s&s&s)", &url, &first, &html);
  if (!ShowInFramesThatHadADocument(url, first, html)) ShowInFramesOnTheirFirstDocument(url, first, html);
  return true;
}

}  // namespace quorvel::renderer
