// Printing a browser's document to a PDF file: WebKit's print operation on
// GTK's own file printer, without a dialog.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/engine_context.h"
#include "platform/gtk/ui_thread.h"

namespace quorvel::webkit {
namespace {

// GTK's file printer ("Print to File", in the user's language), found once
// and then known. GTK asks each of its print backends, the print service's
// among them, and waiting for that answer would run a main loop inside the
// caller's (any task could run in the middle of a print) for as long as the
// service takes. So nobody waits: each caller hears the name from the loop
// as soon as GTK has named its file printer, or an empty one when GTK has
// none, or none within kFilePrinterSeconds.
constexpr guint kFilePrinterSeconds = 10;

void WithFilePrinter(std::function<void(const std::string&)> then) {
  struct Search {
    std::string name;
    bool running = false;
    unsigned round = 0;  // the search running now, or the last one
    std::vector<std::function<void(const std::string&)>> waiting;
    // The search of this round has ended or been given up on; a search
    // given up on may still end later, and the next caller starts another.
    void End(unsigned ended) {
      if (!running || round != ended) return;
      running = false;
      for (auto& then : std::exchange(waiting, {})) then(name);
    }
  };
  static Search search;
  if (!search.name.empty()) {
    platform::gtk::PostUiTask([then = std::move(then)] { then(search.name); });
    return;
  }
  search.waiting.push_back(std::move(then));
  if (search.running) return;
  search.running = true;
  const unsigned round = ++search.round;
  platform::gtk::PostUiTask([round] { search.End(round); }, platform::gtk::kDefaultPriority,
                            kFilePrinterSeconds * 1000);
  gtk_enumerate_printers(
      [](GtkPrinter* printer, gpointer) -> gboolean {
        if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
        search.name = gtk_printer_get_name(printer);
        return TRUE;  // the search ends here
      },
      GUINT_TO_POINTER(round),
      [](gpointer data) {
        // GTK may end the search inside gtk_enumerate_printers: the
        // callers hear of it from the loop.
        platform::gtk::PostUiTask([round = GPOINTER_TO_UINT(data)] { search.End(round); });
      },
      FALSE);
}

// A print through WebKit's own dialog, for the client's report.
struct DialogPrint {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefPrintHandler> handler;
  std::string error;
};

gboolean OnPrint(WebKitWebView*, WebKitPrintOperation* operation, WebKitBrowser* browser) {
  CefRefPtr<CefPrintHandler> handler = browser->client() ? browser->client()->GetPrintHandler() : nullptr;
  if (handler && handler->OnPrintRequested(browser)) return TRUE;
  if (!handler) return FALSE;
  // Unhandled, WebKit runs the dialog over the view's window and prints the
  // frame that called. The operation lives until it has finished printing,
  // or goes at once when the dialog is cancelled.
  auto* print = new DialogPrint{browser, handler, ""};
  g_signal_connect_data(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                          static_cast<DialogPrint*>(data)->error = error && error->message ? error->message : "?";
                        }),
                        print, nullptr, GConnectFlags(0));
  g_signal_connect_data(
      operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
        auto* print = static_cast<DialogPrint*>(data);
        GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation);
        const char* printer = settings ? gtk_print_settings_get_printer(settings) : nullptr;
        const int copies = settings ? gtk_print_settings_get_n_copies(settings) : 1;
        print->handler->OnPrintDialogPrinted(print->browser, printer ? printer : "", copies, print->error.empty(),
                                             print->error);
      }),
      print, [](gpointer data, GClosure*) { delete static_cast<DialogPrint*>(data); }, GConnectFlags(0));
  return FALSE;
}

// Lays out the view's main document on the page setup settings give and
// writes it to path; finished hears whether the file was written.
void PrintViewToPdf(WebKitWebView* view, const std::string& printer, const std::string& path,
                    const CefPdfPrintSettings& settings, std::function<void(bool)> finished) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  GtkPrintSettings* print_settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(print_settings, printer.c_str());
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  gtk_print_settings_set(print_settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(print_settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(operation, print_settings);
  g_object_unref(print_settings);

  GtkPageSetup* setup = gtk_page_setup_new();
  if (settings.paper_width > 0 && settings.paper_height > 0) {
    GtkPaperSize* paper = gtk_paper_size_new_custom("quorvel-custom", "Custom", settings.paper_width * 25.4,
                                                    settings.paper_height * 25.4, GTK_UNIT_MM);
    gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
    gtk_paper_size_free(paper);
  }
  if (settings.margin_type == PDF_PRINT_MARGIN_NONE) {
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
  }
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(setup);

  struct Pending {
    std::function<void(bool)> finished;
    std::string path;
    bool failed = false;
  };
  auto* pending = new Pending{std::move(finished), path};
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                     static_cast<Pending*>(data)->failed = true;
                   }),
                   pending);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                     auto* pending = static_cast<Pending*>(data);
                     const bool ok = !pending->failed && g_file_test(pending->path.c_str(), G_FILE_TEST_IS_REGULAR);
                     auto finished = std::move(pending->finished);
                     delete pending;
                     g_object_unref(operation);
                     finished(ok);
                   }),
                   pending);
  webkit_print_operation_print(operation);
}

// A document printed apart from its page: WebKit prints only a page's main
// document, so a frame's copy is loaded into a view of its own (sharing the
// page's web process and network session), with scripts off so that the
// copy stays as the frame showed it and runs nothing twice.
class DocumentPrint {
 public:
  // A resource that never arrives does not hold the print back forever.
  static constexpr guint kLoadSeconds = 10;

  static void Start(WebKitWebView* related, const std::string& printer, const std::string& path,
                    const CefPdfPrintSettings& settings, CefRefPtr<CefPdfPrintCallback> callback) {
    auto* print = new DocumentPrint(printer, path, settings, callback);
    WebKitSettings* view_settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(view_settings, FALSE);
    if (auto policy = AccelerationPolicy()) webkit_settings_set_hardware_acceleration_policy(view_settings, *policy);
    print->view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", view_settings, nullptr));
    g_object_unref(view_settings);
    // Never shown; the window only gives the view a place to live.
    print->window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(print->window_), GTK_WIDGET(print->view_));
    gtk_widget_show_all(print->window_);
    g_signal_connect(print->view_, "load-changed", G_CALLBACK(OnLoadChanged), print);
    print->timeout_ = g_timeout_add_seconds(kLoadSeconds, OnLoadTimeout, print);
    const std::string& url = print->settings_.document_url;
    webkit_web_view_load_html(print->view_, print->settings_.document_html.c_str(),
                              url.empty() ? nullptr : url.c_str());
  }

 private:
  DocumentPrint(std::string printer, std::string path, const CefPdfPrintSettings& settings,
                CefRefPtr<CefPdfPrintCallback> callback)
      : printer_(std::move(printer)), path_(std::move(path)), settings_(settings), callback_(callback) {}

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, DocumentPrint* print) {
    if (event == WEBKIT_LOAD_FINISHED) print->Print();
  }

  static gboolean OnLoadTimeout(gpointer data) {
    auto* print = static_cast<DocumentPrint*>(data);
    print->timeout_ = 0;
    // What has arrived is printed: the load ends at once.
    webkit_web_view_stop_loading(print->view_);
    return G_SOURCE_REMOVE;
  }

  void Print() {
    if (printing_) return;
    printing_ = true;
    if (timeout_) g_source_remove(std::exchange(timeout_, 0));
    g_signal_handlers_disconnect_by_data(view_, this);
    PrintViewToPdf(view_, printer_, path_, settings_, [this](bool ok) {
      // The view goes once its print has finished, from the loop: WebKit
      // is still inside the operation's signal here.
      g_idle_add(
          +[](gpointer data) -> gboolean {
            gtk_widget_destroy(static_cast<DocumentPrint*>(data)->window_);
            delete static_cast<DocumentPrint*>(data);
            return G_SOURCE_REMOVE;
          },
          this);
      if (callback_) callback_->OnPdfPrintFinished(path_, ok);
    });
  }

  const std::string printer_;
  const std::string path_;
  const CefPdfPrintSettings settings_;
  CefRefPtr<CefPdfPrintCallback> callback_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  guint timeout_ = 0;
  bool printing_ = false;
};

}  // namespace

void WebKitHost::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                            CefRefPtr<CefPdfPrintCallback> callback) {
  // The browser may close while the printer is looked up: it is asked again.
  CefRefPtr<WebKitHost> self = this;
  WithFilePrinter([self, path, settings, callback](const std::string& printer) {
    WebKitBrowser* browser = self->browser_;
    if (!browser || browser->closed() || printer.empty() || path.empty()) {
      if (callback) callback->OnPdfPrintFinished(path, false);
      return;
    }
    if (!settings.document_html.empty())
      return DocumentPrint::Start(browser->view(), printer, path, settings, callback);
    PrintViewToPdf(browser->view(), printer, path, settings, [path, callback](bool ok) {
      if (callback) callback->OnPdfPrintFinished(path, ok);
    });
  });
}

void ConnectPrinting(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "print", G_CALLBACK(OnPrint), browser);
}

}  // namespace quorvel::webkit
