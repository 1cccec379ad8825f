#include "browser/print_handler.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "platform/files.h"
#include "platform/gl_widget.h"
#include "platform/printing.h"
#include "resources/resource.h"
#include "resources/service_site.h"
#include "support/log.h"

namespace {

// Whether text[begin, end) holds "/Type" and then, after blanks, "/Pages" as
// a whole name.
bool NamesPageTree(const std::string& text, size_t begin, size_t end) {
  for (size_t at = text.find("/Type", begin); at != std::string::npos && at < end; at = text.find("/Type", at + 1)) {
    size_t p = at + 5;
    while (p < end && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    if (p + 6 > end || text.compare(p, 6, "/Pages") != 0) continue;
    const size_t after = p + 6;
    if (after == end || !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_')) return true;
  }
  return false;
}

}  // namespace

int CountPdfPages(const std::string& pdf) {
  // The root of the page tree counts every page below it; the largest
  // /Count of a /Pages node is the root's. A node is what lies between two
  // '>': a scan, as a regular expression took a tenth of a second on a
  // ticket with its font in it.
  int pages = 0;
  for (size_t at = pdf.find("/Count"); at != std::string::npos; at = pdf.find("/Count", at + 1)) {
    size_t p = at + 6;
    while (p < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[p]))) ++p;
    const size_t digits = p;
    while (p < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[p]))) ++p;
    if (digits == at + 6 || p == digits || p - digits >= 9) continue;
    const size_t open = pdf.rfind('>', at);
    const size_t close = pdf.find('>', p);
    if (NamesPageTree(pdf, open == std::string::npos ? 0 : open + 1, close == std::string::npos ? pdf.size() : close))
      pages = std::max(pages, std::stoi(pdf.substr(digits, p - digits)));
  }
  return pages;
}

namespace {

constexpr double kMmPerInch = 25.4;

// Nobody waits on these but the page's callback: the service gets time to
// take a large document, and a service that never answers is given up.
constexpr platform::PrintServiceWait kServiceWait{5000, 10000};

// Runs work on a thread of its own (the print service may be slow or gone)
// and hands its result to then on the UI thread.
template <typename Result>
void OffUiThread(std::function<Result()> work, std::function<void(Result)> then) {
  std::thread([work = std::move(work), then = std::move(then)]() mutable {
    Result result = work();
    platform::PostDelayedUiTask(0, [then = std::move(then), result = std::move(result)]() mutable {
      then(std::move(result));
    });
  }).detach();
}

std::string ReadFile(const std::string& path) {
  // In one read: a document with its fonts is megabytes, which a stream
  // iterator took tens of milliseconds over.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string data(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// One app.print, from the request to the outcome.
class PrintJob : public CefPdfPrintCallback {
 public:
  PrintJob(CefRefPtr<CefBrowser> browser, std::string origin, std::string token, platform::PrinterInfo printer,
           int copies, double width_mm, PrintHandler::Document document, std::function<void()> done)
      : done_(std::move(done)),
        browser_(browser),
        origin_(std::move(origin)),
        token_(std::move(token)),
        printer_(std::move(printer)),
        copies_(copies),
        width_mm_(width_mm),
        document_(std::move(document)) {}

  void Start() {
    folder_ = platform::MakeUniqueDirectory(std::filesystem::temp_directory_path().string(), "quorvel-print-");
    if (folder_.empty()) return Finish("failed", "no room for the document");
    // A roll is laid out on short pages first: their number tells the
    // document's length, and the second pass prints it as one page.
    probing_ = width_mm_ > 0;
    Layout(width_mm_, probing_ ? PrintHandler::kProbeLengthMm : 0);
  }

  // Tells the page and the log; removes the document.
  void Finish(const std::string& outcome, const std::string& reason) {
    if (!folder_.empty()) {
      platform::RemoveFile(folder_ + "/document.pdf");
      platform::RemoveDirectory(folder_);
    }
    std::string line = "打印：打印机 " + printer_.name + "，份数 " + std::to_string(copies_) + "，页数 " +
                       std::to_string(pages_) + "，" + outcome;
    if (job_id_) line += "（作业 " + std::to_string(job_id_) + "）";
    if (!reason.empty()) line += "：" + reason;
    AppendLogLine(line);
    if (token_.empty()) return Done();
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(kPrintOutcomeMessage);
    reply->GetArgumentList()->SetString(0, token_);
    reply->GetArgumentList()->SetString(1, outcome);
    reply->GetArgumentList()->SetString(2, reason);
    reply->SetFrameOrigin(origin_);
    browser_->SendProcessMessage(PID_RENDERER, reply);
    Done();
  }

  void OnPdfPrintFinished(const CefString& path, bool ok) override {
    const int pages = ok ? CountPdfPages(ReadFile(path)) : 0;
    if (pages == 0) return Finish("failed", "nothing to print");
    if (probing_) {
      probing_ = false;
      platform::RemoveFile(path);
      return Layout(width_mm_, pages * PrintHandler::kProbeLengthMm);
    }
    pages_ = pages;
    platform::PrintJobRequest request;
    request.printer = printer_.name;
    request.pdf_path = path;
    request.title = token_.empty() ? "window.print" : "app.print " + token_;
    request.copies = copies_;
    request.paper_width_mm = width_mm_;
    request.paper_length_mm = length_mm_;
    CefRefPtr<PrintJob> self = this;
    OffUiThread<platform::PrintJobResult>(
        [request] { return platform::SubmitPrintJob(request, kServiceWait); },
        [self](platform::PrintJobResult result) {
          if (result.job_id == 0) return self->Finish("failed", result.reason);
          self->job_id_ = result.job_id;
          self->Finish("queued", "");
        });
  }

 private:
  void Layout(double width_mm, double length_mm) {
    length_mm_ = length_mm;
    CefPdfPrintSettings settings;
    settings.document_html = document_.html;
    settings.document_url = document_.url;
    if (width_mm > 0) {
      settings.paper_width = width_mm / kMmPerInch;
      settings.paper_height = length_mm / kMmPerInch;
      settings.margin_type = PDF_PRINT_MARGIN_NONE;
    } else if (printer_.paper_width_mm > 0 && printer_.paper_length_mm > 0) {
      settings.paper_width = printer_.paper_width_mm / kMmPerInch;
      settings.paper_height = printer_.paper_length_mm / kMmPerInch;
    }
    CefRefPtr<CefBrowserHost> host = browser_->GetHost();
    const std::string path = folder_ + "/document.pdf";
    if (!host) return OnPdfPrintFinished(path, false);
    host->PrintToPDF(path, settings, this);
  }

  void Done() {
    if (done_) std::exchange(done_, nullptr)();
  }

  std::function<void()> done_;
  CefRefPtr<CefBrowser> browser_;
  const std::string origin_;
  const std::string token_;
  const platform::PrinterInfo printer_;
  const int copies_;
  const double width_mm_;
  const PrintHandler::Document document_;
  double length_mm_ = 0;
  bool probing_ = false;
  std::string folder_;
  int pages_ = 0;
  int job_id_ = 0;
};

// The printer a request names, or the default one; the reason when it will
// not take a job now.
std::string ChoosePrinter(const std::string& name, platform::PrinterInfo& chosen) {
  const platform::PrinterList list = platform::ListPrinters(kServiceWait);
  if (!list.error.empty()) return list.error;
  const std::vector<platform::PrinterInfo>& printers = list.printers;
  const platform::PrinterInfo* found = nullptr;
  for (const platform::PrinterInfo& p : printers)
    if (name.empty() ? p.is_default : p.name == name) found = &p;
  if (!found) return name.empty() ? "no default printer" : "no such printer";
  chosen = *found;
  if (found->state == platform::PrinterState::kStopped) return "printer stopped";
  if (!found->accepting) return "printer not accepting jobs";
  return "";
}

}  // namespace

void PrintHandler::OnPrintRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  // The bridge refuses other sites' frames; a message sent as app.sendMessage
  // under this name is refused here.
  const std::string origin = message->GetFrameOrigin();
  if (!IsServiceSite(origin, service_address_)) {
    AppendLogLine("已拒绝：不是服务的页面要求打印（" + origin + "）");
    return;
  }
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!browser || args->GetSize() != 6 || args->GetType(0) != VTYPE_STRING || args->GetType(1) != VTYPE_STRING ||
      args->GetType(2) != VTYPE_INT || args->GetType(3) != VTYPE_DOUBLE || args->GetType(4) != VTYPE_STRING ||
      args->GetType(5) != VTYPE_STRING)
    return;
  const std::string token = args->GetString(0);
  const std::string name = args->GetString(1);
  const int copies = args->GetInt(2);
  const double width = args->GetDouble(3);
  Document document{args->GetString(4), args->GetString(5)};
  if (copies < kMinPrintCopies || copies > kMaxPrintCopies ||
      (width != 0 && !(width >= kMinPaperWidthMm && width <= kMaxPaperWidthMm)))
    return;
  if (!document.url.empty() && !IsServiceSite(document.url, service_address_)) document.url.clear();
  Enqueue(browser, origin, token, name, copies, width, std::move(document));
}

void PrintHandler::Enqueue(CefRefPtr<CefBrowser> browser, const std::string& origin, const std::string& token,
                           const std::string& name, int copies, double width, Document document) {
  // One document at a time per browser: the engine lays out one print of
  // a page at a time. Outcomes come in the order of the requests.
  const int id = browser->GetIdentifier();
  CefRefPtr<PrintHandler> self = this;
  std::deque<std::function<void()>>& queue = queues_[id];
  queue.push_back([self, id, browser, origin, token, name, copies, width, document = std::move(document)] {
    auto done = [self, id] {
      std::deque<std::function<void()>>& queue = self->queues_[id];
      queue.pop_front();
      if (queue.empty()) return void(self->queues_.erase(id));
      // Moved out: the running request stays alive while it runs.
      auto next = std::move(queue.front());
      next();
    };
    using Choice = std::pair<platform::PrinterInfo, std::string>;
    OffUiThread<Choice>(
        [name] {
          Choice choice;
          choice.first.name = name;
          choice.second = ChoosePrinter(name, choice.first);
          return choice;
        },
        [browser, origin, token, copies, width, document, done](Choice choice) {
          CefRefPtr<PrintJob> job = new PrintJob(browser, origin, token, choice.first, copies, width, document, done);
          if (!choice.second.empty()) return job->Finish("failed", choice.second);
          job->Start();
        });
  });
  if (queue.size() == 1) {
    auto first = std::move(queue.front());
    first();
  }
}

bool PrintHandler::OnPrintRequested(CefRefPtr<CefBrowser> browser) {
  if (!kiosk_ || !browser) return false;
  // The engine does not say which frame asked: a frame of another site
  // must not print the service's page. The service's frames print through
  // the page message instead (their window.print is the client's).
  AppendLogLine("已拒绝：无法确定哪个框架要求打印（--kiosk-printing）");
  return true;
}

void PrintHandler::OnPrintDialogPrinted(CefRefPtr<CefBrowser>, const CefString& printer, int copies, bool ok,
                                        const CefString& error) {
  std::string line = "打印（打印对话框）：打印机 " + std::string(printer) + "，份数 " + std::to_string(copies) +
                     "，" + (ok ? "queued" : "failed");
  if (!ok) line += "：" + std::string(error);
  AppendLogLine(line);
}
