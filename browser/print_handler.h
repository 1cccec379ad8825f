// Pages' silent prints (app.print): the page's document as a PDF, handed to
// the print service's queue, the outcome back to the page and into the log.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "cef/cef_browser.h"
#include "cef/cef_client.h"
#include "cef/cef_values.h"

// The text of a PDF file: how many pages it has, read from its page tree;
// 0 when it has none or is no PDF. Exposed for tests.
int CountPdfPages(const std::string& pdf);

class PrintHandler : public CefPrintHandler {
 public:
  // service_address: the start address; only its site's frames may print.
  // kiosk: window.print() prints the page to the default printer, no dialog.
  PrintHandler(std::string service_address, bool kiosk)
      : service_address_(std::move(service_address)), kiosk_(kiosk) {}
  // A kPrintMessage from a page; on the UI thread.
  void OnPrintRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

  // CefPrintHandler: window.print().
  bool OnPrintRequested(CefRefPtr<CefBrowser> browser) override;
  void OnPrintDialogPrinted(CefRefPtr<CefBrowser> browser, const CefString& printer, int copies, bool ok,
                            const CefString& error) override;

  // The length of the pages a roll's document is first laid out on, to
  // learn how long it is.
  static constexpr double kProbeLengthMm = 25;

  // What is printed: the main frame's document when html is empty, else a
  // frame's copy of its own and the address it resolves against.
  struct Document {
    std::string html;
    std::string url;
  };

 private:
  // Queues a print of the browser's page; an empty token: no page hears of it.
  void Enqueue(CefRefPtr<CefBrowser> browser, const std::string& origin, const std::string& token,
               const std::string& printer, int copies, double width_mm, Document document);

  const std::string service_address_;
  const bool kiosk_;
  // Per browser: the requests not done yet, the first one running.
  std::map<int, std::deque<std::function<void()>>> queues_;
};
