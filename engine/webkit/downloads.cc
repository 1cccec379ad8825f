// Downloads of a browser's view. Responses the view is told to save
// (Content-Disposition: attachment) or cannot show become downloads; each
// WebKitDownload then drives the client's download handler: its suggested
// name asks where the file goes (answered now or later), its data and its
// end report progress, completion, failure or cancellation.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "engine/webkit/browser_objects.h"
#include "platform/gtk/ui_thread.h"

namespace quorvel::webkit {
namespace {

// The browser a view belongs to, while the view lives.
constexpr char kBrowserKey[] = "qv-download-browser";
constexpr char kContextConnectedKey[] = "qv-downloads-connected";
// Reports while data arrives come at most this often: WebKit hands over
// data in pieces of 8 KiB.
constexpr gint64 kReportIntervalUs = 100 * 1000;
// And at least this often while a download runs, so that a cancel lands
// even while the server sends nothing.
constexpr guint kTickMs = 250;

// Unique for the life of the process, never 0.
uint32_t NextDownloadId() {
  static uint32_t last = 0;
  return ++last;
}

class WebKitDownloadItem final : public CefDownloadItem, public CefDownloadItemCallback {
 public:
  WebKitDownloadItem(WebKitDownload* download, CefRefPtr<WebKitBrowser> browser, std::string referrer)
      : download_(WEBKIT_DOWNLOAD(g_object_ref(download))),
        browser_(browser),
        id_(NextDownloadId()),
        referrer_(std::move(referrer)) {}
  ~WebKitDownloadItem() override { g_object_unref(download_); }

  uint32_t GetId() override { return id_; }
  bool IsInProgress() override { return state_ == State::kInProgress; }
  bool IsComplete() override { return state_ == State::kComplete; }
  int64_t GetReceivedBytes() override {
    return static_cast<int64_t>(webkit_download_get_received_data_length(download_));
  }
  int GetPercentComplete() override {
    if (state_ == State::kComplete) return 100;
    WebKitURIResponse* response = webkit_download_get_response(download_);
    guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
    if (total == 0) return -1;
    return static_cast<int>(std::min<guint64>(100, webkit_download_get_received_data_length(download_) * 100 / total));
  }
  CefString GetFullPath() override { return path_; }
  CefString GetReferrerUrl() override { return referrer_; }
  cef_download_end_reason_t GetEndReason() override { return end_reason_; }
  CefString GetEndDetail() override { return end_detail_; }

  // Asynchronous: WebKit reports the end of the download with "failed".
  void Cancel() override {
    if (ended_ || cancelling_) return;
    cancelling_ = true;
    // Not from inside WebKit's own signal emission.
    platform::gtk::PostUiTask([item = CefRefPtr<WebKitDownloadItem>(this)] {
      if (!item->ended_) webkit_download_cancel(item->download_);
    });
  }

  void SetDestination(const std::string& path) {
    if (ended_) return;
    path_ = path;
    // The handler chose the path: a fresh name, or one the user confirmed.
    webkit_download_set_allow_overwrite(download_, TRUE);
    webkit_download_set_destination(download_, path.c_str());
  }

  // Connects the download's signals; they hold a reference until it ends.
  void Connect();

 private:
  enum class State { kInProgress, kComplete, kCancelled };

  CefRefPtr<CefDownloadHandler> Handler() {
    CefRefPtr<CefClient> client = browser_->client();
    return client ? client->GetDownloadHandler() : nullptr;
  }

  void Report() {
    last_report_us_ = g_get_monotonic_time();
    if (CefRefPtr<CefDownloadHandler> handler = Handler()) handler->OnDownloadUpdated(browser_, this, this);
  }

  void End(State state) {
    if (ended_) return;
    state_ = state;
    CefRefPtr<WebKitDownloadItem> self(this);
    Report();
    ended_ = true;
    if (tick_) g_source_remove(tick_);
    tick_ = 0;
    g_signal_handlers_disconnect_by_data(download_, this);
    Release();  // the signals' reference
  }

  static gboolean OnDecideDestination(WebKitDownload*, gchar* suggested_name, WebKitDownloadItem* item);
  static void OnCreatedDestination(WebKitDownload*, gchar*, WebKitDownloadItem* item);
  static void OnReceivedData(WebKitDownload*, guint64, WebKitDownloadItem* item);
  static void OnFailed(WebKitDownload*, GError* error, WebKitDownloadItem* item) {
    if (item->ended_) return;
    // WebKit says "cancelled by user" for every webkit_download_cancel; only
    // the client's own Cancel (or a refusal) is the client's doing.
    if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
      if (error->code == WEBKIT_DOWNLOAD_ERROR_NETWORK)
        item->end_reason_ = CEF_DOWNLOAD_END_NETWORK;
      else if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION)
        item->end_reason_ = CEF_DOWNLOAD_END_DESTINATION;
      else
        item->end_reason_ = item->cancelling_ ? CEF_DOWNLOAD_END_CANCELLED : CEF_DOWNLOAD_END_ENGINE_CANCELLED;
    } else {
      item->end_reason_ = item->cancelling_ ? CEF_DOWNLOAD_END_CANCELLED : CEF_DOWNLOAD_END_NETWORK;
    }
    if (error && error->message) item->end_detail_ = error->message;
    item->End(State::kCancelled);
  }
  static void OnFinished(WebKitDownload*, WebKitDownloadItem* item) { item->End(State::kComplete); }

  WebKitDownload* download_;
  CefRefPtr<WebKitBrowser> browser_;
  const uint32_t id_;
  State state_ = State::kInProgress;
  std::string path_;
  bool ended_ = false;
  bool cancelling_ = false;
  gint64 last_report_us_ = 0;
  guint tick_ = 0;
  const std::string referrer_;
  cef_download_end_reason_t end_reason_ = CEF_DOWNLOAD_END_NONE;
  std::string end_detail_;
};

// Handed to the client once; dropped without Continue, it cancels.
class BeforeDownloadCallback final : public CefBeforeDownloadCallback {
 public:
  explicit BeforeDownloadCallback(CefRefPtr<WebKitDownloadItem> item) : item_(item) {}
  ~BeforeDownloadCallback() override {
    if (!continued_) item_->Cancel();
  }
  void Continue(const CefString& download_path, bool) override {
    if (continued_ || download_path.empty()) return;
    continued_ = true;
    item_->SetDestination(download_path);
  }

 private:
  CefRefPtr<WebKitDownloadItem> item_;
  bool continued_ = false;
};

void WebKitDownloadItem::Connect() {
  AddRef();
  g_signal_connect(download_, "decide-destination", G_CALLBACK(OnDecideDestination), this);
  g_signal_connect(download_, "created-destination", G_CALLBACK(OnCreatedDestination), this);
  g_signal_connect(download_, "received-data", G_CALLBACK(OnReceivedData), this);
  g_signal_connect(download_, "failed", G_CALLBACK(OnFailed), this);
  g_signal_connect(download_, "finished", G_CALLBACK(OnFinished), this);
}

gboolean WebKitDownloadItem::OnDecideDestination(WebKitDownload*, gchar* suggested_name, WebKitDownloadItem* item) {
  CefRefPtr<CefDownloadHandler> handler = item->Handler();
  CefRefPtr<CefBeforeDownloadCallback> callback = new BeforeDownloadCallback(item);
  if (handler) handler->OnBeforeDownload(item->browser_, item, suggested_name ? suggested_name : "", callback);
  // The destination is set now or later through the callback; never
  // WebKit's default folder.
  return TRUE;
}

void WebKitDownloadItem::OnCreatedDestination(WebKitDownload*, gchar*, WebKitDownloadItem* item) {
  if (item->tick_ || item->ended_) return;
  item->tick_ = g_timeout_add(kTickMs, [](gpointer data) -> gboolean {
    static_cast<WebKitDownloadItem*>(data)->Report();
    return G_SOURCE_CONTINUE;
  }, item);
}

void WebKitDownloadItem::OnReceivedData(WebKitDownload* download, guint64 length, WebKitDownloadItem* item) {
  const bool first = webkit_download_get_received_data_length(download) == length;
  if (first || g_get_monotonic_time() - item->last_report_us_ >= kReportIntervalUs) item->Report();
}

// The page that asked for the download: WebKit does not say which frame
// started it, but the request carries the asking document's address (or its
// origin, across sites). Without one, the view's address now.
std::string ReferrerOf(WebKitDownload* download, WebKitWebView* view) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (referrer && *referrer) return referrer;
  const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
  return shown ? shown : "";
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* browser = view ? static_cast<WebKitBrowser*>(g_object_get_data(G_OBJECT(view), kBrowserKey)) : nullptr;
  if (!browser || browser->closed()) {
    // Nobody to decide where it goes.
    webkit_download_cancel(download);
    return;
  }
  CefRefPtr<WebKitDownloadItem> item = new WebKitDownloadItem(download, browser, ReferrerOf(download, view));
  item->Connect();
}

bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  char* disposition = nullptr;
  if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

// A response the server wants saved, or one the view cannot show, becomes a
// download, in any frame of any browser.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  if (!IsAttachment(response) && webkit_response_policy_decision_is_mime_type_supported(response_decision))
    return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace

void ConnectDownloads(WebKitBrowser* browser) {
  WebKitWebView* view = browser->view();
  // One context serves every view, popups included.
  GObject* context = G_OBJECT(webkit_web_view_get_context(view));
  if (!g_object_get_data(context, kContextConnectedKey)) {
    g_object_set_data(context, kContextConnectedKey, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  }
  g_object_set_data(G_OBJECT(view), kBrowserKey, browser);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     g_object_set_data(G_OBJECT(widget), kBrowserKey, nullptr);
                   }),
                   nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
}

}  // namespace quorvel::webkit
