// What the handler objects of a ClientBrowserHandler (load, display, render)
// read from it and ask of it. The handler implements this, owns those
// objects and outlives every call the engine makes through them: the engine
// only reaches them through the handler, its client.
#pragma once

#include <string>

#include "cef/cef_base.h"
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

 protected:
  ~BrowserHandlerState() = default;
};
