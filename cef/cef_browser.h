// Browsers, their hosts and frames.
#pragma once

#include <cstdint>
#include <vector>

#include "cef/cef_base.h"
#include "cef/cef_input.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"

class CefBrowserHost;
class CefClient;
class CefDOMVisitor;
class CefFrame;

class CefBrowser : public virtual CefBase {
 public:
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
  virtual void Reload() = 0;
};

enum FileDialogMode {
  FILE_DIALOG_OPEN = 0,
  FILE_DIALOG_OPEN_MULTIPLE = 1,
  FILE_DIALOG_SAVE = 2,
};

class CefRunFileDialogCallback : public virtual CefBase {
 public:
  // The chosen paths in the dialog's order; empty when it was cancelled.
  virtual void OnFileDialogDismissed(CefRefPtr<CefBrowserHost> browser_host,
                                     const std::vector<CefString>& file_paths) = 0;
};

enum cef_zoom_command_t {
  CEF_ZOOM_COMMAND_OUT,
  CEF_ZOOM_COMMAND_RESET,
  CEF_ZOOM_COMMAND_IN,
};

// What a document printed to a PDF file is laid out on.
enum cef_pdf_print_margin_type_t {
  PDF_PRINT_MARGIN_DEFAULT = 0,
  PDF_PRINT_MARGIN_NONE = 1,  // the whole paper, as on a receipt roll
};
struct CefPdfPrintSettings {
  // In inches; either 0: the default paper.
  double paper_width = 0;
  double paper_height = 0;
  cef_pdf_print_margin_type_t margin_type = PDF_PRINT_MARGIN_DEFAULT;
  // A document to print instead of the main frame's (a frame below it, as
  // it stands): its markup and the address its relative links resolve
  // against. It is laid out apart from the page, without running scripts.
  CefString document_html;
  CefString document_url;
};

class CefPdfPrintCallback : public virtual CefBase {
 public:
  // On the UI thread; ok is false when no file was written.
  virtual void OnPdfPrintFinished(const CefString& path, bool ok) = 0;
};

class CefBrowserHost : public virtual CefBase {
 public:
  // Asynchronous: the client hears OnAfterCreated once the browser exists.
  static bool CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                            const CefString& url, const CefBrowserSettings& settings);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Shows a file dialog over the browser's window and returns at once; the
  // callback hears the result, also after the browser has closed (GetBrowser
  // is null then). accept_filters: lower-case MIME types ("text/*") or
  // extensions (".log").
  virtual void RunFileDialog(FileDialogMode mode, const CefString& title, const CefString& default_file_path,
                             const std::vector<CefString>& accept_filters,
                             CefRefPtr<CefRunFileDialogCallback> callback) = 0;
  // Runs the page's unload handling first unless forced.
  virtual void CloseBrowser(bool force_close) = 0;
  virtual void ParentWindowWillClose() = 0;
  virtual CefWindowHandle GetWindowHandle() = 0;
  virtual void SetMouseCursorChangeDisabled(bool disabled) = 0;
  // True for a windowless browser, painted off-screen.
  virtual bool IsWindowRenderingDisabled() = 0;
  // Opens the engine's own developer tools for this browser in a window of
  // their own, or raises them when they are open. The tools are a popup
  // browser of `client`: OnAfterCreated once their window exists,
  // OnBeforeClose when it has closed. Nothing is heard when they fail to open.
  virtual void ShowDevTools(CefRefPtr<CefClient> client) = 0;
  // Page zoom as a level: the factor is 1.2 to its power (0: 100 %). Zoom
  // moves to the browser's next preset factor (cef/cef_zoom.h) or back to
  // 100 %. The client's display handler hears every change.
  virtual void Zoom(cef_zoom_command_t) {}
  virtual double GetZoomLevel() { return 0; }
  virtual void SetZoomLevel(double) {}
  // Prints the main frame's document (or settings.document_html), with its
  // print styles, to a PDF file at path and returns at once; the callback hears when the file is
  // written. A browser that cannot print reports failure.
  virtual void PrintToPDF(const CefString& path, const CefPdfPrintSettings& /*settings*/,
                          CefRefPtr<CefPdfPrintCallback> callback) {
    if (callback) callback->OnPdfPrintFinished(path, false);
  }

  // Windowless browsers only; a browser with a window of its own ignores
  // them. Positions are in view coordinates.
  // The view's size may have changed: the engine asks GetViewRect again.
  virtual void WasResized() {}
  // Asks for an OnPaint of this part of the view or popup.
  virtual void Invalidate(const CefRect& /*dirty_rect*/, PaintElementType /*type*/) {}
  virtual void SendKeyEvent(const CefKeyEvent& /*event*/) {}
  virtual void SendMouseClickEvent(const CefMouseEvent& /*event*/, cef_mouse_button_type_t /*type*/,
                                   bool /*mouse_up*/, int /*click_count*/) {}
  virtual void SendMouseMoveEvent(const CefMouseEvent& /*event*/, bool /*mouse_leave*/) {}
  // 120 a notch; positive y scrolls up, positive x scrolls left.
  virtual void SendMouseWheelEvent(const CefMouseEvent& /*event*/, int /*delta_x*/, int /*delta_y*/) {}
  virtual void SendFocusEvent(bool /*set_focus*/) {}
  virtual void SendCaptureLostEvent() {}
};

class CefFrame : public virtual CefBase {
 public:
  virtual bool IsMain() = 0;
  virtual int64_t GetIdentifier() = 0;
  virtual CefString GetURL() = 0;
  virtual void LoadURL(const CefString& url) = 0;
  // Shows html as if it had been loaded from url.
  virtual void LoadString(const CefString& html, const CefString& url) = 0;
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Renderer side only: visits the frame's document now. Frames of the
  // browser process have no document at hand and visit nothing.
  virtual void VisitDOM(CefRefPtr<CefDOMVisitor> /*visitor*/) {}
};
