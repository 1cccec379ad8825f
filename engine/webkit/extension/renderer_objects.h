// Browsers, frames and script contexts as the web process sees them.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <string>

#include "cef/cef_app.h"
#include "cef/cef_v8.h"

namespace quorvel::renderer {

WebKitWebExtension* Extension();

// The browser of a page, or null when the page is gone.
CefRefPtr<CefBrowser> BrowserForPage(guint64 page_id);
CefRefPtr<CefFrame> FrameFor(guint64 page_id, WebKitFrame* frame);

// A script context: one document's global scope in one frame. It is valid
// from the window object's creation until the next one in the same frame.
class ScriptContext final : public CefV8Context {
 public:
  // Made before the document's first script runs: its origin is read then.
  ScriptContext(guint64 page_id, WebKitFrame* frame, JSCContext* context);
  ~ScriptContext() override;

  CefRefPtr<CefBrowser> GetBrowser() override { return BrowserForPage(page_id_); }
  CefRefPtr<CefFrame> GetFrame() override { return valid_ ? FrameFor(page_id_, frame_) : nullptr; }
  CefString GetOrigin() override { return origin_; }
  CefRefPtr<CefV8Value> GetGlobal() override;  // v8_jsc_objects.cc
  // False once the context is released: nothing runs in it any more.
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // Null once the context is released.
  JSCContext* js() const { return js_; }
  guint64 page_id() const { return page_id_; }
  WebKitFrame* frame() const { return frame_; }
  bool valid() const { return valid_; }
  // Lets the document's global go: functions of the page hold this object,
  // and it must not hold their global in turn.
  void Invalidate();

 private:
  guint64 page_id_;
  WebKitFrame* frame_;  // not owned; only compared and passed on while valid
  JSCContext* js_;      // holds the document's global while valid
  std::string origin_;
  bool valid_ = true;
};

// The page's script context whose global scope js is, or null.
CefRefPtr<ScriptContext> ContextForJs(JSCContext* js);

// The script context entered on this thread, as value factories use it;
// null when none is.
JSCContext* CurrentJs();

// Wraps a script value (takes a reference).
CefRefPtr<CefV8Value> WrapValue(JSCValue* value);
JSCValue* UnwrapValue(const CefRefPtr<CefV8Value>& value);

// The context a native call runs in, for the duration of the call. A
// released context is not entered, and then nothing is left on leaving.
class CallScope {
 public:
  explicit CallScope(CefRefPtr<ScriptContext> context);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  bool entered() const { return entered_; }

 private:
  CefRefPtr<ScriptContext> context_;
  bool entered_;
};

// Installs every registered extension in a new context.
void InstallExtensions(CefRefPtr<ScriptContext> context);

}  // namespace quorvel::renderer
