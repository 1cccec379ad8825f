// Printing a browser's document to a PDF file: WebKit's print operation on
// GTK's own file printer, without a dialog.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <string>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

// GTK's file printer ("Print to File", in the user's language), or empty.
std::string FilePrinterName() {
  static std::string name;
  if (!name.empty()) return name;
  gtk_enumerate_printers(
      [](GtkPrinter* printer, gpointer data) -> gboolean {
        if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
        *static_cast<std::string*>(data) = gtk_printer_get_name(printer);
        return TRUE;
      },
      &name, nullptr, TRUE);
  return name;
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

struct PendingPdf {
  CefRefPtr<CefPdfPrintCallback> callback;
  std::string path;
  bool failed = false;
};

}  // namespace

void WebKitHost::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                            CefRefPtr<CefPdfPrintCallback> callback) {
  const std::string printer = FilePrinterName();
  if (!browser_ || browser_->closed() || printer.empty() || path.empty()) {
    if (callback) callback->OnPdfPrintFinished(path, false);
    return;
  }
  WebKitPrintOperation* operation = webkit_print_operation_new(browser_->view());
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

  auto* pending = new PendingPdf{callback, path};
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                     static_cast<PendingPdf*>(data)->failed = true;
                   }),
                   pending);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                     auto* pending = static_cast<PendingPdf*>(data);
                     const bool ok = !pending->failed && g_file_test(pending->path.c_str(), G_FILE_TEST_IS_REGULAR);
                     if (pending->callback) pending->callback->OnPdfPrintFinished(pending->path, ok);
                     delete pending;
                     g_object_unref(operation);
                   }),
                   pending);
  webkit_print_operation_print(operation);
}

void ConnectPrinting(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "print", G_CALLBACK(OnPrint), browser);
}

}  // namespace quorvel::webkit
