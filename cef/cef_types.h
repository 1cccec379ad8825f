// Plain value types shared across the engine seam.
#pragma once

#include <string>

#include "cef/cef_base.h"
#include "platform/win_types.h"

using CefWindowHandle = HWND;

struct CefRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CefRect&) const = default;
};

struct CefPoint {
  int x = 0, y = 0;
  bool operator==(const CefPoint&) const = default;
};

struct CefMainArgs {
  int argc = 0;
  char** argv = nullptr;
};

enum cef_log_severity_t {
  LOGSEVERITY_DEFAULT = 0,
  LOGSEVERITY_DISABLE = 99,
};

// Whether pages are drawn with the GPU; DEFAULT leaves it to the engine.
enum cef_hardware_acceleration_t {
  HARDWARE_ACCELERATION_DEFAULT = 0,
  HARDWARE_ACCELERATION_NEVER,
  HARDWARE_ACCELERATION_ALWAYS,
  HARDWARE_ACCELERATION_ON_DEMAND,
};

struct CefSettings {
  // On GTK the engine runs on the main thread either way; the program then
  // runs its own loop there (see CefInitialize in the engine backend).
  bool multi_threaded_message_loop = false;
  CefString cache_path;
  CefString locale;
  int log_severity = LOGSEVERITY_DEFAULT;
  int remote_debugging_port = 0;
  cef_hardware_acceleration_t hardware_acceleration = HARDWARE_ACCELERATION_DEFAULT;
};

struct CefWindowInfo {
  CefWindowHandle parent_window = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  bool windowless_rendering_enabled = false;
  bool transparent_painting_enabled = false;  // windowless only: the page paints with alpha

  void SetAsChild(CefWindowHandle parent, const RECT& rect) {
    parent_window = parent;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  // No window of its own: frames go to the client's render handler; parent
  // is the window whose input the client sends on.
  void SetAsWindowless(CefWindowHandle parent, bool transparent) {
    parent_window = parent;
    windowless_rendering_enabled = true;
    transparent_painting_enabled = transparent;
  }
};

struct CefBrowserSettings {};

enum PaintElementType { PET_VIEW = 0, PET_POPUP };

enum cef_errorcode_t {
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_CONNECTION_REFUSED = -102,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_UNKNOWN_URL_SCHEME = -302,
};

enum cef_termination_status_t {
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
};

enum CefThreadId {
  TID_UI = 0,
};
