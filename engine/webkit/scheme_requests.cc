/*
 * Turns WebKit's scheme requests into the engine's request objects and their answers back into
 * WebKit responses. A request is matched to its browser through a map keyed by page id, which a
 * view has to be entered in first. Its head and body are then gathered, the body asynchronously,
 * and the finished object goes to a callback. Serving hands that object to a resource handler,
 * whose output is collected in memory and passed to WebKit in one piece. Each answer path holds a
 * reference on the WebKit request, since the answer can come long after the caller has returned.
 */
#include "engine/webkit/scheme_requests.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/webkit/request_headers.h"
#include "platform/gtk/ui_thread.h"

namespace quorvel::webkit {
namespace {

// Browsers by their view's page id, while the view lives.
std::map<guint64, WebKitBrowser*>& Browsers() {
  static std::map<guint64, WebKitBrowser*> browsers;
  return browsers;
}

using SchemeRequestRef = std::shared_ptr<WebKitURISchemeRequest>;
// Takes one GObject reference however often the result is copied; the last copy to go releases it.
SchemeRequestRef Hold(WebKitURISchemeRequest* request) {
  return SchemeRequestRef(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
}

// Drives one resource handler: ProcessRequest, then, after each Continue,
// the response head once and the body until the handler ends it. The engine
// reads on its main loop, whichever thread the handler calls back from.
class SchemeResponder final : public CefCallback {
 public:
  SchemeResponder(SchemeRequestRef request, CefRefPtr<CefResourceHandler> handler,
                  const CefResponse::HeaderMap& extra_headers)
      : request_(std::move(request)), handler_(std::move(handler)), extra_headers_(extra_headers) {}

  void Start(CefRefPtr<CefRequest> cef_request) {
    // The handler may call Continue before it returns. If it then returns false, Fail sets done_
    // first and the queued Step does nothing.
    if (!handler_->ProcessRequest(cef_request, this)) Fail();
  }

  void Continue() override {
    // The task's own reference keeps the responder alive until it runs, even if the handler drops
    // the callback right after this call.
    CefRefPtr<SchemeResponder> self = this;
    platform::gtk::PostUiTask([self] { self->Step(); });
  }
  void Cancel() override {
    CefRefPtr<SchemeResponder> self = this;
    platform::gtk::PostUiTask([self] { self->Fail(); });
  }

 private:
  void Step() {
    if (done_) return;
    // Step runs again after every Continue, but the head is asked for only on the first run;
    // response_ being set marks that.
    if (!response_) {
      response_ = CefResponse::Create();
      CefString redirect_url;
      handler_->GetResponseHeaders(response_, length_, redirect_url);
    }
    char buffer[32768];
    // A negative length reads until the handler returns false. With a length of 40000 the first
    // read asks for up to 32768 bytes and, if that is filled, the next for 7232. A length of 0
    // skips the loop and finishes with an empty body.
    while (length_ < 0 || static_cast<int64_t>(body_.size()) < length_) {
      int want = static_cast<int>(sizeof buffer);
      if (length_ >= 0) want = static_cast<int>(std::min<int64_t>(want, length_ - static_cast<int64_t>(body_.size())));
      int read = 0;
      if (!handler_->ReadResponse(buffer, want, read, this)) break;
      if (read <= 0) return;  // the rest comes with the next Continue
      // Capped at want, so a handler that reports more than it was asked for cannot make this read
      // past the buffer.
      body_.append(buffer, static_cast<size_t>(std::min(read, want)));
    }
    Finish();
  }

  void Finish() {
    done_ = true;
    // Copies the body, so the stream WebKit reads from does not depend on this object's lifetime.
    GBytes* bytes = g_bytes_new(body_.data(), body_.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    // The size given is what was really read, which is less than length_ when the handler ended
    // early.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body_.size()));
    g_object_unref(stream);
    // A status of 0 means the handler set none and is answered as 200.
    const int status = response_->GetStatus() ? response_->GetStatus() : 200;
    const std::string status_text = response_->GetStatusText();
    webkit_uri_scheme_response_set_status(response, status, status_text.empty() ? nullptr : status_text.c_str());
    const std::string mime_type = response_->GetMimeType();
    if (!mime_type.empty()) webkit_uri_scheme_response_set_content_type(response, mime_type.c_str());
    CefResponse::HeaderMap headers;
    response_->GetHeaderMap(headers);
    headers.insert(extra_headers_.begin(), extra_headers_.end());
    // Scripts read the type from the headers (fetch's response.headers).
    if (!mime_type.empty() && std::none_of(headers.begin(), headers.end(), [](const auto& header) {
          return g_ascii_strcasecmp(header.first.c_str(), "Content-Type") == 0;
        }))
      headers.emplace("Content-Type", mime_type);
    if (!headers.empty()) {
      SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      for (const auto& [name, value] : headers) soup_message_headers_append(soup, name.c_str(), value.c_str());
      // The response takes ownership of soup, so it is not freed here.
      webkit_uri_scheme_response_set_http_headers(response, soup);
    }
    webkit_uri_scheme_request_finish_with_response(request_.get(), response);
    g_object_unref(response);
  }

  void Fail() {
    if (done_) return;
    done_ = true;
    FailSchemeRequest(request_.get());
  }

  const SchemeRequestRef request_;
  const CefRefPtr<CefResourceHandler> handler_;
  const CefResponse::HeaderMap extra_headers_;
  CefRefPtr<CefResponse> response_;
  int64_t length_ = -1;
  std::string body_;
  bool done_ = false;
};

}  // namespace

void RememberBrowserOfView(WebKitBrowser* browser) {
  const guint64 page_id = webkit_web_view_get_page_id(browser->view());
  Browsers()[page_id] = browser;
  // The page id itself travels in the pointer argument, so the handler needs neither the browser
  // nor the view to remove the entry.
  g_signal_connect(browser->view(), "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer page) { Browsers().erase(GPOINTER_TO_SIZE(page)); }),
                   GSIZE_TO_POINTER(page_id));
}

CefRefPtr<WebKitBrowser> BrowserOfRequest(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view) return nullptr;
  auto it = Browsers().find(webkit_web_view_get_page_id(view));
  // The entry must still belong to this very view, and a closed browser counts as none.
  if (it == Browsers().end() || it->second->view() != view || it->second->closed()) return nullptr;
  return it->second;
}

void ReadSchemeRequest(WebKitURISchemeRequest* request, const std::string& url,
                       std::function<void(CefRefPtr<CefRequest>)> done) {
  CefRefPtr<CefRequest> cef_request = CefRequest::Create();
  cef_request->SetURL(url);
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) cef_request->SetMethod(method);
  cef_request->SetHeaderMap(ReadHeaders(webkit_uri_scheme_request_get_http_headers(request)));
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    // Without a body, done runs before this function returns; with one, it runs later from the
    // main loop. Callers must cope with both.
    done(cef_request);
    return;
  }
  struct Reading {
    SchemeRequestRef request;
    CefRefPtr<CefRequest> cef_request;
    std::function<void(CefRefPtr<CefRequest>)> done;
  };
  GOutputStream* sink = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      sink, body, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Frees the reading state on both the failed and the successful path, after done has run.
        std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
        GOutputStream* sink = G_OUTPUT_STREAM(source);
        GError* error = nullptr;
        if (g_output_stream_splice_finish(sink, result, &error) < 0) {
          g_clear_error(&error);
          g_object_unref(sink);
          reading->done(nullptr);
          return;
        }
        // Stealing the bytes requires a closed stream, which the splice's close-target flag has
        // seen to.
        GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
        g_object_unref(sink);
        gsize size = 0;
        const void* data_bytes = g_bytes_get_data(bytes, &size);
        CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
        element->SetToBytes(size, data_bytes);
        g_bytes_unref(bytes);
        CefRefPtr<CefPostData> post_data = CefPostData::Create();
        post_data->AddElement(element);
        reading->cef_request->SetPostData(post_data);
        reading->done(reading->cef_request);
      },
      new Reading{Hold(request), cef_request, std::move(done)});
  g_object_unref(body);
}

bool CancelledBeforeLoad(const CefRefPtr<WebKitBrowser>& browser, CefRefPtr<CefRequest> cef_request) {
  // With no browser or no request handler there is nobody to ask, and the request goes ahead.
  CefRefPtr<CefRequestHandler> handler = browser ? browser->client()->GetRequestHandler() : nullptr;
  return handler && handler->OnBeforeResourceLoad(browser, nullptr, cef_request);
}

void ServeSchemeRequest(WebKitURISchemeRequest* request, CefRefPtr<CefRequest> cef_request,
                        CefRefPtr<CefResourceHandler> handler, const CefResponse::HeaderMap& extra_headers) {
  // This reference ends with the function; afterwards the responder lives on through the callback
  // references the handler keeps and the tasks already posted.
  CefRefPtr<SchemeResponder> responder = new SchemeResponder(Hold(request), handler, extra_headers);
  responder->Start(cef_request);
}

void FailSchemeRequest(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such resource");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace quorvel::webkit
