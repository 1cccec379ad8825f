// Pages' silent prints (app.print): the page's document as a PDF, handed to
// the print service's queue, the outcome back to the page and into the log.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "cef/cef_browser.h"
#include "cef/cef_values.h"

// The text of a PDF file: how many pages it has, read from its page tree;
// 0 when it has none or is no PDF. Exposed for tests.
int CountPdfPages(const std::string& pdf);

class PrintHandler : public virtual CefBase {
 public:
  // service_address: the start address; only its site's frames may print.
  explicit PrintHandler(std::string service_address) : service_address_(std::move(service_address)) {}
  // A kPrintMessage from a page; on the UI thread.
  void OnPrintRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

  // The length of the pages a roll's document is first laid out on, to
  // learn how long it is.
  static constexpr double kProbeLengthMm = 25;

 private:
  const std::string service_address_;
  // Per browser: the requests not done yet, the first one running.
  std::map<int, std::deque<std::function<void()>>> queues_;
};
