// The client and its handler interfaces. Every callback has the engine's
// default behaviour unless a subclass overrides it.
#pragma once

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_input.h"
#include "cef/cef_request_handler.h"
#include "cef/cef_download_handler.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"

class CefDisplayHandler : public virtual CefBase {
 public:
  virtual bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& /*message*/,
                                const CefString& /*source*/, int /*line*/) {
    return false;
  }
  // The page's zoom level changed (keys, Ctrl+wheel, SetZoomLevel).
  virtual void OnZoomChange(CefRefPtr<CefBrowser>, double /*zoom_level*/) {}
};

class CefLifeSpanHandler : public virtual CefBase {
 public:
  // A page asks for a popup window; true refuses it (the page's window.open
  // then yields null). user_gesture: the user's action started it.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*target_url*/,
                             const CefString& /*target_frame_name*/, bool /*user_gesture*/) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
  // Return false to let the engine close the browser's window its default way.
  virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
  virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefLoadHandler : public virtual CefBase {
 public:
  virtual void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*http_status_code*/) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t /*error_code*/,
                           const CefString& /*error_text*/, const CefString& /*failed_url*/) {}
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {}
  // The browser's render process has stopped answering (a script that does
  // not end), and later answers again. A load asked of a browser whose
  // process does not answer ends that process first, without
  // OnRenderProcessTerminated.
  virtual void OnRenderProcessUnresponsive(CefRefPtr<CefBrowser>) {}
  virtual void OnRenderProcessResponsive(CefRefPtr<CefBrowser>) {}
};

struct CefScreenInfo {
  float device_scale_factor = 1;
  int depth = 24;
  int depth_per_component = 8;
  bool is_monochrome = false;
  CefRect rect;
  CefRect available_rect;
};

using CefCursorHandle = void*;

class CefRenderHandler : public virtual CefBase {
 public:
  virtual bool GetRootScreenRect(CefRefPtr<CefBrowser>, CefRect&) { return false; }
  virtual bool GetViewRect(CefRefPtr<CefBrowser>, CefRect&) { return false; }
  virtual bool GetScreenPoint(CefRefPtr<CefBrowser>, int, int, int&, int&) { return false; }
  virtual bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo&) { return false; }
  virtual void OnPopupShow(CefRefPtr<CefBrowser>, bool /*show*/) {}
  virtual void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect&) {}
  virtual void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const std::vector<CefRect>& /*dirty*/,
                       const void* /*buffer*/, int /*width*/, int /*height*/) {}
  virtual void OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle) {}
};

enum cef_jsdialog_type_t {
  JSDIALOGTYPE_ALERT = 0,
  JSDIALOGTYPE_CONFIRM,
  JSDIALOGTYPE_PROMPT,
};

// The answer to a script dialog; the page waits until it comes. Dropped
// unanswered, the dialog counts as cancelled.
class CefJSDialogCallback : public virtual CefBase {
 public:
  virtual void Continue(bool success, const CefString& user_input) = 0;
};

class CefJSDialogHandler : public virtual CefBase {
 public:
  // True: the handler answers through callback, now or later. False with
  // suppress_message set: no dialog, the page gets the empty answer (alert
  // returns, confirm false, prompt no text). False otherwise: the engine's
  // own dialog.
  virtual bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString& /*origin_url*/, cef_jsdialog_type_t,
                          const CefString& /*message_text*/, const CefString& /*default_prompt_text*/,
                          CefRefPtr<CefJSDialogCallback>, bool& /*suppress_message*/) {
    return false;
  }
  // The browser's dialogs still waiting have been answered as cancelled
  // (it is closing), or its main frame shows another document: whatever the
  // handler shows or keeps for the old page goes. A page being closed gets
  // no more dialogs: the engine answers them itself.
  virtual void OnResetDialogState(CefRefPtr<CefBrowser>) {}
};

class CefKeyboardHandler : public virtual CefBase {
 public:
  // Every key event of a browser, before the page sees it; true keeps it
  // from the page.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&) { return false; }
};

// The items of a context menu about to be shown; an empty menu is not shown.
class CefMenuModel : public virtual CefBase {
 public:
  virtual bool Clear() = 0;
};

class CefContextMenuHandler : public virtual CefBase {
 public:
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefMenuModel>) {}
};

// What a drag carries.
class CefDragData : public virtual CefBase {
 public:
  // A link: an address other than a file's.
  virtual bool IsLink() = 0;
};

class CefDragHandler : public virtual CefBase {
 public:
  // A drag enters a browser; true refuses it: the page never sees it.
  virtual bool OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>) { return false; }
};

// The answer to a location request; dropped unanswered, it is refused.
class CefGeolocationCallback : public virtual CefBase {
 public:
  virtual void Continue(bool allow) = 0;
};

class CefGeolocationHandler : public virtual CefBase {
 public:
  // A page asks for the device's location. Without a handler, or when the
  // handler drops the callback, the request is refused.
  virtual void OnRequestGeolocationPermission(CefRefPtr<CefBrowser>, const CefString& /*requesting_url*/,
                                              int /*request_id*/, CefRefPtr<CefGeolocationCallback>) {}
};

// What a page asks permission for (a bit set).
enum cef_permission_request_types_t : uint32_t {
  CEF_PERMISSION_TYPE_NONE = 0,
  CEF_PERMISSION_TYPE_NOTIFICATIONS = 1 << 12,
};
enum cef_permission_request_result_t {
  CEF_PERMISSION_RESULT_ACCEPT,
  CEF_PERMISSION_RESULT_DENY,
  CEF_PERMISSION_RESULT_DISMISS,
};

// The answer to a permission prompt; dropped unanswered, it is refused.
class CefPermissionPromptCallback : public virtual CefBase {
 public:
  virtual void Continue(cef_permission_request_result_t result) = 0;
};

class CefPermissionHandler : public virtual CefBase {
 public:
  // A page asks for permissions (other than location) that would prompt the
  // user. True: the handler answers through the callback; false: the engine
  // refuses.
  virtual bool OnShowPermissionPrompt(CefRefPtr<CefBrowser>, uint64_t /*prompt_id*/,
                                      const CefString& /*requesting_origin*/, uint32_t /*requested_permissions*/,
                                      CefRefPtr<CefPermissionPromptCallback>) {
    return false;
  }
};

// window.print() in a page.
class CefPrintHandler : public virtual CefBase {
 public:
  // A frame of the browser called window.print(). True: the client prints
  // the page itself, without a dialog. False: the engine shows the system
  // print dialog, modal to the browser's window, and prints the calling
  // frame's document if the user asks for it; OnPrintDialogPrinted follows
  // then (a cancelled dialog prints nothing and is not reported).
  virtual bool OnPrintRequested(CefRefPtr<CefBrowser> /*browser*/) { return false; }
  // The dialog's print has reached the printer chosen (ok) or failed (error).
  virtual void OnPrintDialogPrinted(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*printer*/,
                                    int /*copies*/, bool /*ok*/, const CefString& /*error*/) {}
};

class CefClient : public virtual CefBase {
 public:
  virtual CefRefPtr<CefPermissionHandler> GetPermissionHandler() { return nullptr; }
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
  virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  // Without a download handler every download is cancelled.
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};
