// Fake browsers, frames and engine functions for unit tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cef_client.h"

namespace fake {

class FakeBrowser;

class FakeFrame : public CefFrame {
 public:
  FakeFrame(FakeBrowser* browser, bool is_main, std::string url) : browser_(browser), is_main_(is_main), url_(url) {}
  bool IsMain() override { return is_main_; }
  int64_t GetIdentifier() override { return is_main_ ? 1 : 2; }
  CefString GetURL() override { return url_; }
  void LoadURL(const CefString& url) override { loaded_urls.push_back(url); }
  void LoadString(const CefString& html, const CefString& url) override { loaded_strings.push_back({html, url}); }
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override { scripts.push_back(code); }
  CefRefPtr<CefBrowser> GetBrowser() override;

  void SetURL(const std::string& url) { url_ = url; }
  std::vector<std::string> loaded_urls;
  std::vector<std::pair<std::string, std::string>> loaded_strings;
  std::vector<std::string> scripts;

 private:
  FakeBrowser* browser_;
  bool is_main_;
  std::string url_;
};

// A file dialog asked of a host; shown through the platform's (fake) file
// dialog, whose answer reaches the callback.
struct FileDialogRequest {
  FileDialogMode mode;
  std::string title, default_file_path;
  std::vector<std::string> accept_filters;
};

class FakeHost : public CefBrowserHost {
 public:
  explicit FakeHost(FakeBrowser* browser) : browser_(browser) {}
  CefRefPtr<CefBrowser> GetBrowser() override;
  void RunFileDialog(FileDialogMode mode, const CefString& title, const CefString& default_file_path,
                     const std::vector<CefString>& accept_filters,
                     CefRefPtr<CefRunFileDialogCallback> callback) override;
  void CloseBrowser(bool force) override { close_requests.push_back(force); }
  void ParentWindowWillClose() override { ++parent_will_close; }
  CefWindowHandle GetWindowHandle() override { return window; }
  void SetMouseCursorChangeDisabled(bool disabled) override { cursor_change_disabled = disabled; }
  bool IsWindowRenderingDisabled() override { return windowless; }
  void ShowDevTools(CefRefPtr<CefClient> client) override { devtools_clients.push_back(client); }
  void WasResized() override { ++resized; }
  void Invalidate(const CefRect& rect, PaintElementType type) override { invalidated.push_back({rect, type}); }
  void SendKeyEvent(const CefKeyEvent& event) override { keys.push_back(event); }
  void SendMouseClickEvent(const CefMouseEvent& event, cef_mouse_button_type_t type, bool mouse_up,
                           int click_count) override {
    clicks.push_back({event, type, mouse_up, click_count});
  }
  void SendMouseMoveEvent(const CefMouseEvent& event, bool mouse_leave) override {
    moves.push_back({event, mouse_leave});
  }
  void SendMouseWheelEvent(const CefMouseEvent& event, int dx, int dy) override { wheels.push_back({event, dx, dy}); }
  void SendFocusEvent(bool set_focus) override { focus.push_back(set_focus); }
  void SendCaptureLostEvent() override { ++capture_lost; }

  // As after the browser has closed: GetBrowser gives null.
  void Detach() { browser_ = nullptr; }

  std::vector<FileDialogRequest> file_dialogs;
  std::vector<bool> close_requests;
  bool windowless = false;
  std::vector<CefRefPtr<CefClient>> devtools_clients;  // one per request
  int parent_will_close = 0;
  bool cursor_change_disabled = false;
  CefWindowHandle window = nullptr;

  struct Click {
    CefMouseEvent event;
    cef_mouse_button_type_t button;
    bool mouse_up;
    int count;
  };
  struct Move {
    CefMouseEvent event;
    bool leave;
  };
  struct Wheel {
    CefMouseEvent event;
    int dx, dy;
  };
  int resized = 0;
  std::vector<std::pair<CefRect, PaintElementType>> invalidated;
  std::vector<CefKeyEvent> keys;
  std::vector<Click> clicks;
  std::vector<Move> moves;
  std::vector<Wheel> wheels;
  std::vector<bool> focus;
  int capture_lost = 0;

 private:
  FakeBrowser* browser_;
};

class FakeBrowser : public CefBrowser {
 public:
  FakeBrowser(int id, bool popup, std::string url = "http://host/page")
      : id_(id), popup_(popup), host_(new FakeHost(this)), main_frame_(new FakeFrame(this, true, url)),
        sub_frame_(new FakeFrame(this, false, url + "/sub")) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    sent.push_back({target, message});
    return true;
  }
  void Reload() override { ++reloads; }

  FakeHost* host() { return host_.get(); }
  FakeFrame* main_frame() { return main_frame_.get(); }
  FakeFrame* sub_frame() { return sub_frame_.get(); }
  std::vector<std::pair<CefProcessId, CefRefPtr<CefProcessMessage>>> sent;
  int reloads = 0;

 private:
  int id_;
  bool popup_;
  CefRefPtr<FakeHost> host_;
  CefRefPtr<FakeFrame> main_frame_;
  CefRefPtr<FakeFrame> sub_frame_;
};

struct SchemeFactory {
  std::string scheme, domain;
  CefRefPtr<CefSchemeHandlerFactory> factory;
};

// A download as the engine reports it; tests set its fields between calls.
class FakeDownloadItem : public CefDownloadItem {
 public:
  explicit FakeDownloadItem(uint32_t id) : id(id) {}
  uint32_t GetId() override { return id; }
  bool IsInProgress() override { return in_progress; }
  bool IsComplete() override { return complete; }
  int64_t GetReceivedBytes() override { return received; }
  int GetPercentComplete() override { return percent; }
  CefString GetFullPath() override { return full_path; }
  CefString GetReferrerUrl() override { return referrer; }
  cef_download_end_reason_t GetEndReason() override { return end_reason; }
  CefString GetEndDetail() override { return end_detail; }

  uint32_t id;
  bool in_progress = true;
  bool complete = false;
  int64_t received = 0;
  int percent = 0;
  std::string full_path;
  std::string referrer;
  cef_download_end_reason_t end_reason = CEF_DOWNLOAD_END_NONE;
  std::string end_detail;
};

// What became of a before-download callback: the paths it was continued
// with, and whether it was let go (without Continue, that cancels).
struct BeforeDownloadRecord {
  std::vector<std::string> continued;
  bool released = false;
};

class FakeBeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  explicit FakeBeforeDownloadCallback(BeforeDownloadRecord* record) : record_(record) {}
  ~FakeBeforeDownloadCallback() override { record_->released = true; }
  void Continue(const CefString& path, bool) override { record_->continued.push_back(path); }

 private:
  BeforeDownloadRecord* record_;
};

class FakeDownloadItemCallback : public CefDownloadItemCallback {
 public:
  void Cancel() override { ++cancels; }
  int cancels = 0;
};

struct CreatedBrowser {
  CefWindowInfo info;
  CefRefPtr<CefClient> client;
  std::string url;
};

// What the engine functions were asked to do.
struct Engine {
  std::vector<CreatedBrowser> created;
  std::vector<SchemeFactory> scheme_factories;
  int quit_calls = 0;
  int run_calls = 0;
  int shutdown_calls = 0;
  std::vector<bool> modal_loop;
  CefSettings initialized_settings;
  int execute_process_result = -1;

  static Engine& Get();
  void Reset();
};

}  // namespace fake
