// What the handler objects of a ClientBrowserHandler read from it and ask of
// it: the load, render, download, script-dialog, keyboard and location
// handlers (the display, request, context-menu and drag handlers need
// nothing of it). The handler implements this, owns those objects and
// outlives every call the engine makes through them: the engine only reaches
// them through the handler, its client.
#pragma once

#include <string>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "offscreen/offscreen_window.h"

class BrowserHandlerState {
 public:
  // The main browser's identifier; 0 before it exists.
  virtual int MainBrowserId() = 0;
  // The start address, fixed at construction.
  virtual std::string GetStartupUrl() = 0;
  // The window doing the render work of a windowless main browser, or null.
  virtual CefRefPtr<OffscreenWindow> GetOffscreenWindow() = 0;
  // Posts a WM_COMMAND with this id to the main window.
  virtual void PostCommand(int id) = 0;
  // The main window: owner of the handler's message boxes; null before it is set.
  virtual HWND GetMainHwnd() = 0;
  // Opens the developer tools of browser unless they are open already.
  virtual void ShowDevTools(CefRefPtr<CefBrowser> browser) = 0;

 protected:
  ~BrowserHandlerState() = default;
};
