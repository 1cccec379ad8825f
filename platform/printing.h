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

// The print service's queues, in its order; empty when there are none or
// the service cannot be reached. Blocks for one round trip.
std::vector<PrinterInfo> ListPrinters();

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
// refuses it, not until it is printed.
PrintJobResult SubmitPrintJob(const PrintJobRequest& request);

}  // namespace platform
