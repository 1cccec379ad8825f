// The system's print service: its queues, and documents handed to them.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class PrinterState { kIdle, kPrinting, kStopped };

struct PrinterInfo {
  std::string name;
  std::string description;
  bool is_default = false;
  PrinterState state = PrinterState::kIdle;
  bool accepting = true;
  // The queue's default paper in millimetres; 0 when the service names none
  // it knows the size of.
  double paper_width_mm = 0;
  double paper_length_mm = 0;
};

// How long a call waits for the print service to take the connection, and
// then for each of its answers, before it gives up.
struct PrintServiceWait {
  int connect_ms;
  int answer_ms;
};

struct PrinterList {
  std::vector<PrinterInfo> printers;  // in the service's order
  std::string error;                  // empty when the service answered
};

// The print service's queues. Blocks for one round trip, bounded by wait.
PrinterList ListPrinters(PrintServiceWait wait);

struct PrintJobRequest {
  std::string printer;
  std::string pdf_path;  // a PDF file; the service takes a copy
  std::string title;
  int copies = 1;
  // The document's paper, for the queue's options; 0: the queue's default.
  double paper_width_mm = 0;
  double paper_length_mm = 0;
};

struct PrintJobResult {
  int job_id = 0;      // the service's job number; 0 when it refused the job
  std::string reason;  // why it refused, in the service's words
};

// Hands the document to the queue. Blocks until the service accepts or
// refuses it (not until it is printed), or gives up after wait.
PrintJobResult SubmitPrintJob(const PrintJobRequest& request, PrintServiceWait wait);

}  // namespace platform
