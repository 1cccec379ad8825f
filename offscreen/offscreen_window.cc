#include "offscreen/offscreen_window.h"

#include <GL/gl.h>

#include <atomic>

#include "cef/cef_app.h"
#include "offscreen/offscreen_gl_renderer.h"
#include "offscreen/offscreen_input.h"
#include "platform/gl_widget.h"
#include "platform/window.h"

namespace {

constexpr unsigned kRedrawDelayMs = 33;  // tilt redraws: about 30 a second

cef_mouse_button_type_t ButtonOf(int button) {
  if (button == 2) return MBT_MIDDLE;
  if (button == 3) return MBT_RIGHT;
  return MBT_LEFT;
}

DoubleClickMetrics DesktopMetrics() {
  platform::DoubleClickSettings s = platform::GetDoubleClickSettings();
  return {s.width, s.height, s.time_ms};
}

// The widget, the renderer and the input state. Everything runs on the UI
// thread except ScheduleRedraw, which hops there; the renderer locks what
// it shares (popup rectangles, view size, tilt).
class GlOffscreenWindow : public OffscreenWindow, public platform::GlWidgetClient {
 public:
  GlOffscreenWindow(BrowserSource* source, bool transparent)
      : source_(source), renderer_(transparent), input_(DesktopMetrics()) {}

  bool OpenWidget(HWND parent, const RECT& rect) override {
    HWND widget = platform::CreateGlWidget(parent, rect, this);
    if (!widget) return false;
    parent_ = parent;
    widget_ = widget;
    AddRef();  // the widget's, until it is destroyed
    return true;
  }
  HWND widget() const override { return widget_; }

  bool GetRootScreenRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    if (!widget_ || !platform::IsWindow(parent_)) return false;
    RECT r = platform::GetWindowRect(parent_);
    rect = {r.left, r.top, r.width(), r.height()};
    return true;
  }

  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    RECT client;
    POINT origin;
    // Before its first layout the widget has no size yet.
    if (!platform::GetGlWidgetGeometry(widget_, client, origin) || client.width() <= 1 || client.height() <= 1)
      return false;
    rect = {0, 0, client.right, client.bottom};
    return true;
  }

  bool GetScreenPoint(CefRefPtr<CefBrowser>, int view_x, int view_y, int& screen_x, int& screen_y) override {
    RECT client;
    POINT origin;
    if (!platform::GetGlWidgetGeometry(widget_, client, origin)) return false;
    screen_x = origin.x + view_x;
    screen_y = origin.y + view_y;
    return true;
  }

  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override {
    if (!show) {
      // The area under the closed popup is painted again.
      CefRect under = renderer_.displayed_popup();
      renderer_.ResetPopupRects();
      if (under.width > 0 && under.height > 0) browser->GetHost()->Invalidate(under, PET_VIEW);
    }
    renderer_.HandlePopupShow(show);
  }

  void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& rect) override { renderer_.HandlePopupSize(rect); }

  void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const std::vector<CefRect>& dirty,
               const void* buffer, int width, int height) override {
    if (painting_popup_) {
      // The popup asked for below: into the texture only, drawn with the view.
      renderer_.HandlePaint(type, dirty, buffer, width, height);
      return;
    }
    // Without its widget there is nowhere to draw.
    if (!platform::MakeGlWidgetCurrent(widget_)) return;
    renderer_.PrepareGl();
    renderer_.HandlePaint(type, dirty, buffer, width, height);
    CefRect popup = renderer_.displayed_popup();
    if (type == PET_VIEW && popup.width > 0 && popup.height > 0) {
      // The new view covered the popup in the texture: copy it over again.
      painting_popup_ = true;
      browser->GetHost()->Invalidate({0, 0, popup.width, popup.height}, PET_POPUP);
      painting_popup_ = false;
    }
    platform::QueueGlWidgetRender(widget_);
  }

  void OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle cursor) override {
    if (widget_) platform::SetGlWidgetCursor(widget_, cursor);
  }

  void BrowserClosing(CefRefPtr<CefBrowser>) override {
    if (platform::MakeGlWidgetCurrent(widget_)) renderer_.ReleaseTexture();
  }

  // Callable from any thread: at most one redraw waits, 33 ms after the ask.
  void ScheduleRedraw() {
    CefRefPtr<GlOffscreenWindow> self = this;
    if (!CefCurrentlyOn(TID_UI)) {
      platform::PostDelayedUiTask(0, [self] { self->ScheduleRedraw(); });
      return;
    }
    if (redraw_pending_) return;
    redraw_pending_ = true;
    platform::PostDelayedUiTask(kRedrawDelayMs, [self] { self->RedrawNow(); });
  }

  void RedrawNow() {
    redraw_pending_ = false;
    if (widget_) platform::QueueGlWidgetRender(widget_);
  }

  // The widget.
  void OnGlRealized() override {
    renderer_.PrepareGl();
    // A new context holds no page yet: ask for all of it.
    WithHost([this](CefRefPtr<CefBrowserHost> host) {
      CefRect view;
      if (GetViewRect(nullptr, view)) host->Invalidate(view, PET_VIEW);
    });
  }

  void OnGlRender() override {
    // The toolkit turns depth testing on for a widget with a depth buffer;
    // the page is drawn over the background at the same depth.
    glDisable(GL_DEPTH_TEST);
    if (!renderer_.DrawFrame()) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }

  void OnGlUnrealize() override { renderer_.ReleaseTexture(); }

  void OnGlWidgetDestroyed() override {
    widget_ = nullptr;
    Release();  // the widget's reference
  }

  void OnGlWidgetEvent(const platform::GlWidgetEvent& e) override;

 private:
  using Kind = platform::GlWidgetEvent::Kind;

  template <typename F>
  void WithHost(F f) {
    CefRefPtr<CefBrowser> browser = source_->CurrentBrowser();
    if (browser) f(browser->GetHost());
  }

  void Perform(const MouseAction& action, CefRefPtr<CefBrowserHost> host);
  void SendKey(const platform::GlWidgetEvent& e, CefRefPtr<CefBrowserHost> host);

  BrowserSource* source_;
  OffscreenGlRenderer renderer_;
  OffscreenInput input_;
  HWND parent_ = nullptr;
  HWND widget_ = nullptr;
  bool painting_popup_ = false;
  std::atomic<bool> redraw_pending_{false};
};

void GlOffscreenWindow::Perform(const MouseAction& action, CefRefPtr<CefBrowserHost> host) {
  using K = MouseAction::Kind;
  switch (action.kind) {
    case K::kTiltBy:
      renderer_.AddTilt(static_cast<float>(action.tilt_dx), static_cast<float>(action.tilt_dy));
      ScheduleRedraw();
      return;
    case K::kTiltEnd:
      renderer_.SetTilt(0, 0);
      ScheduleRedraw();
      return;
    case K::kNone:
    case K::kTiltStart:
      return;
    default:
      break;
  }
  if (!host) return;
  switch (action.kind) {
    case K::kClick:
      host->SendMouseClickEvent(action.event, action.button, action.mouse_up, action.click_count);
      break;
    case K::kMove:
      host->SendMouseMoveEvent(action.event, false);
      break;
    case K::kLeave:
      host->SendMouseMoveEvent(action.event, true);
      break;
    case K::kWheel:
      host->SendMouseWheelEvent(action.event, action.wheel.x, action.wheel.y);
      break;
    case K::kCaptureLost:
      host->SendCaptureLostEvent();
      break;
    default:
      break;
  }
}

void GlOffscreenWindow::SendKey(const platform::GlWidgetEvent& e, CefRefPtr<CefBrowserHost> host) {
  KeyIdentity identity{e.windows_key_code, e.extended,
                       e.side == 1 ? KeySide::kLeft : e.side == 2 ? KeySide::kRight : KeySide::kNone};
  CefKeyEvent key;
  key.type = e.kind == Kind::kKeyDown ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
  key.modifiers = KeyEventFlags(identity, e.modifiers);
  key.windows_key_code = e.windows_key_code;
  key.native_key_code = e.native_key_code;
  key.character = e.character;
  host->SendKeyEvent(key);
  // A key that types follows its press with the character, as on Windows.
  if (e.kind == Kind::kKeyDown && e.character >= 0x20 && e.character != 0x7F && !e.modifiers.control &&
      !e.modifiers.alt) {
    key.type = KEYEVENT_CHAR;
    host->SendKeyEvent(key);
  }
}

void GlOffscreenWindow::OnGlWidgetEvent(const platform::GlWidgetEvent& e) {
  CefRefPtr<GlOffscreenWindow> keep = this;
  CefRefPtr<CefBrowser> browser = source_->CurrentBrowser();
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  const ModifierState& state = e.modifiers;
  switch (e.kind) {
    case Kind::kPress:
      Perform(input_.Press(ButtonOf(e.button), e.x, e.y, e.time_ms, state, renderer_.popup_rects()), host);
      break;
    case Kind::kRelease:
      Perform(input_.Release(ButtonOf(e.button), e.x, e.y, state, renderer_.popup_rects()), host);
      break;
    case Kind::kMove:
      Perform(input_.Move(e.x, e.y, e.time_ms, state, renderer_.popup_rects()), host);
      break;
    case Kind::kLeave:
      Perform(input_.Leave(e.x, e.y, e.time_ms, state), host);
      break;
    case Kind::kGrabLost:
      Perform(input_.CaptureLost(), host);
      break;
    case Kind::kWheel: {
      RECT client;
      POINT origin;
      if (!platform::GetGlWidgetGeometry(widget_, client, origin)) break;
      Perform(input_.Wheel(e.x, e.y, client.width(), client.height(), SmoothWheelStep(e.wheel_x, e.wheel_y), state,
                           renderer_.popup_rects()),
              host);
      break;
    }
    case Kind::kKeyDown:
    case Kind::kKeyUp:
      if (host) SendKey(e, host);
      break;
    case Kind::kFocusIn:
    case Kind::kFocusOut:
      if (host) host->SendFocusEvent(e.kind == Kind::kFocusIn);
      break;
    case Kind::kResize:
      // The engine paints the new size; the renderer moves the popup into it.
      if (host) host->WasResized();
      break;
  }
}

}  // namespace

CefRefPtr<OffscreenWindow> OffscreenWindow::Create(BrowserSource* source, bool transparent) {
  if (!source) return nullptr;
  return new GlOffscreenWindow(source, transparent);
}
