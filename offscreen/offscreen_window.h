// The object that does the render-handler work of a windowless browser: it
// draws the frames it receives into a widget of its own with OpenGL and
// turns the widget's input into input for the browser.
#pragma once

#include "cef/cef_client.h"
#include "platform/win_types.h"

// Where the window finds the browser its input goes to.
class BrowserSource {
 public:
  // A new reference to the current main browser, or null.
  virtual CefRefPtr<CefBrowser> CurrentBrowser() = 0;

 protected:
  ~BrowserSource() = default;
};

class OffscreenWindow : public CefRenderHandler {
 public:
  // Null when source is null. source must outlive the object.
  static CefRefPtr<OffscreenWindow> Create(BrowserSource* source, bool transparent);

  virtual void BrowserClosing(CefRefPtr<CefBrowser> browser) = 0;

  // Creates the widget in the parent's client area at rect; the widget holds
  // a reference to the object until it is destroyed. False on failure.
  virtual bool OpenWidget(HWND /*parent*/, const RECT& /*rect*/) { return false; }
  // Null before OpenWidget and after the widget is gone.
  virtual HWND widget() const { return nullptr; }
};
