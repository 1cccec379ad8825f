// Browsers, frames and script contexts as the web process sees them.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include "cef/cef_app.h"
#include "cef/cef_v8.h"

namespace quorvel::renderer {

WebKitWebExtension* Extension();

// The browser of a page, or null when the page is gone.
CefRefPtr<CefBrowser> BrowserForPage(guint64 page_id);
CefRefPtr<CefFrame> FrameFor(guint64 page_id, WebKitFrame* frame);

// A script context: one document's global scope in one frame. It is valid
// from the window object's creation until the next one in the same frame.
class ScriptContext : public CefV8Context {
 public:
  ScriptContext(guint64 page_id, WebKitFrame* frame, JSCContext* context);
  ~ScriptContext() override;

  CefRefPtr<CefBrowser> GetBrowser() override { return BrowserForPage(page_id_); }
  CefRefPtr<CefV8Value> GetGlobal() override;  // v8_jsc_objects.cc
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  JSCContext* js() const { return js_; }
  guint64 page_id() const { return page_id_; }
  WebKitFrame* frame() const { return frame_; }
  void Invalidate() { valid_ = false; }

 private:
  guint64 page_id_;
  WebKitFrame* frame_;  // not owned; only compared and passed on while valid
  JSCContext* js_;
  bool valid_ = true;
};

// The page's script context whose global scope js is, or null.
CefRefPtr<ScriptContext> ContextForJs(JSCContext* js);

// Wraps a script value (takes a reference).
CefRefPtr<CefV8Value> WrapValue(JSCValue* value);
JSCValue* UnwrapValue(const CefRefPtr<CefV8Value>& value);

// The context a native call runs in, for the duration of the call.
class CallScope {
 public:
  explicit CallScope(CefRefPtr<ScriptContext> context);
  ~CallScope();
};

// Installs every registered extension in a new context.
void InstallExtensions(CefRefPtr<ScriptContext> context);

}  // namespace quorvel::renderer
