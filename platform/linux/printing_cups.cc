// The print service through libcups: the scheduler named by CUPS_SERVER or
// the client configuration, asked over IPP.
#include <cups/cups.h>
#include <cups/pwg.h>

#include <cstdio>
#include <string>

#include "platform/printing.h"

namespace platform {
namespace {

// ListPrinters compares against these same names, so a further attribute needs an entry here and a
// branch there.
const char* const kPrinterAttributes[] = {"printer-name", "printer-info", "printer-state",
                                          "printer-is-accepting-jobs", "media-default"};

// A missing attribute, or one without a string value, becomes an empty string.
std::string TextOf(ipp_attribute_t* attribute) {
  const char* text = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
  return text ? text : "";
}

constexpr char kNotAnswering[] = "the print service did not answer";

// A connection of the call's own: libcups's shared one waits a minute for a
// service that takes the connection and never answers.
http_t* Connect(PrintServiceWait wait) {
  // The caller owns the connection and must close it with httpClose on each way out.
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, wait.connect_ms, nullptr);
  // libcups wants seconds: 2500 ms becomes 2.5, and dividing by 1000.0 keeps the fraction.
  if (http) httpSetTimeout(http, wait.answer_ms / 1000.0, nullptr, nullptr);
  return http;
}

// Why a request got no answer: the service's words when it gave any.
std::string FailureReason() {
  // libcups keeps the last error per thread and later requests overwrite it, so this must be
  // called right after the one that failed.
  const ipp_status_t status = cupsLastError();
  const char* text = cupsLastErrorString();
  if (status == IPP_STATUS_ERROR_INTERNAL || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || !text || !*text)
    return kNotAnswering;
  return text;
}

}  // namespace

PrinterList ListPrinters(PrintServiceWait wait) {
  PrinterList list;
  http_t* http = Connect(wait);
  if (!http) {
    list.error = "the print service cannot be reached";
    return list;
  }
  std::vector<PrinterInfo>& printers = list.printers;
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(sizeof kPrinterAttributes / sizeof *kPrinterAttributes), nullptr,
                kPrinterAttributes);
  // cupsDoRequest frees the request whether or not it succeeds; only the response is left to
  // delete here.
  ipp_t* response = cupsDoRequest(http, request, "/");
  if (!response) {
    list.error = FailureReason();
    httpClose(http);
    return list;
  }
  const char* default_name = cupsGetDefault2(http);
  // Each printer is one group of attributes, separated by IPP_TAG_ZERO.
  PrinterInfo current;
  bool in_printer = false;
  // Closes the group being read, if there is one. Calling it again is harmless, a group without a
  // name is dropped, and the reset keeps one printer's values from leaking into the next.
  auto finish = [&] {
    if (in_printer && !current.name.empty()) {
      current.is_default = default_name && current.name == default_name;
      printers.push_back(current);
    }
    current = PrinterInfo();
    in_printer = false;
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    // The response's leading operation attributes end up here too, before any printer has begun.
    if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
      finish();
      continue;
    }
    in_printer = true;
    const char* name = ippGetName(a);
    if (!name) continue;
    const std::string key = name;
    if (key == "printer-name") {
      current.name = TextOf(a);
    } else if (key == "printer-info") {
      current.description = TextOf(a);
    } else if (key == "printer-state") {
      // A state other than stopped or processing counts as idle.
      const int state = ippGetInteger(a, 0);
      current.state = state == IPP_PSTATE_STOPPED      ? PrinterState::kStopped
                      : state == IPP_PSTATE_PROCESSING ? PrinterState::kPrinting
                                                       : PrinterState::kIdle;
    } else if (key == "printer-is-accepting-jobs") {
      current.accepting = ippGetBoolean(a, 0) != 0;
    } else if (key == "media-default") {
      // Sizes come in hundredths of a millimetre: "iso_a4_210x297mm" has width 21000, giving
      // 210.0. For a name libcups cannot resolve the paper fields keep their defaults. The entry
      // belongs to libcups and is not freed.
      if (pwg_media_t* media = pwgMediaForPWG(TextOf(a).c_str())) {
        current.paper_width_mm = media->width / 100.0;
        current.paper_length_mm = media->length / 100.0;
      }
    }
  }
  // No separator follows the last group, so without this call the last printer would be lost.
  finish();
  ippDelete(response);
  httpClose(http);
  return list;
}

PrintJobResult SubmitPrintJob(const PrintJobRequest& request, PrintServiceWait wait) {
  PrintJobResult result;
  http_t* http = Connect(wait);
  if (!http) {
    result.reason = "the print service cannot be reached";
    return result;
  }
  cups_option_t* options = nullptr;
  int count = 0;
  // cupsAddOption may move the array and returns the new count, so both must be carried from call
  // to call and on to cupsFreeOptions.
  count = cupsAddOption("copies", std::to_string(request.copies).c_str(), count, &options);
  // Unless both sides are positive no media option is sent, which leaves the paper to the queue's
  // default.
  if (request.paper_width_mm > 0 && request.paper_length_mm > 0) {
    char media[64];
    // A4 gives "Custom.210.00x297.00mm".
    std::snprintf(media, sizeof media, "Custom.%.2fx%.2fmm", request.paper_width_mm, request.paper_length_mm);
    count = cupsAddOption("media", media, count, &options);
  }
  count = cupsAddOption("document-format", "application/pdf", count, &options);
  result.job_id = cupsPrintFile2(http, request.printer.c_str(), request.pdf_path.c_str(),
                                 request.title.c_str(), count, options);
  // A positive id means that the service took the job, not that it has been printed. The reason is
  // fetched before the clean-up below, while the last error is still this call's.
  if (result.job_id <= 0) {
    result.job_id = 0;
    result.reason = FailureReason();
  }
  cupsFreeOptions(count, options);
  httpClose(http);
  return result;
}

}  // namespace platform
