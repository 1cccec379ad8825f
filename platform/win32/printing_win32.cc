// The print spooler's queues (winspool). Documents are not handed to it: the
// spooler takes pages drawn for a printer's driver, not PDF files, and the
// drawing is the web engine's, which this build has none of. A job is
// refused with that reason rather than sent as raw data a receipt printer
// would print as text. The spooler is local and its calls take no time
// limit, so the waits the print service is given do not apply here.
#include "platform/win32/windows_api.h"

#include <winspool.h>

#include <vector>

#include "platform/printing.h"
#include "platform/win32/text_win32.h"

namespace platform {
namespace {

std::string Text(const wchar_t* text) { return text ? win32::Utf8(text) : std::string(); }

PrinterState StateOf(DWORD status) {
  constexpr DWORD kStopped = PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR | PRINTER_STATUS_OFFLINE |
                             PRINTER_STATUS_NOT_AVAILABLE | PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_JAM |
                             PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_USER_INTERVENTION;
  if (status & kStopped) return PrinterState::kStopped;
  if (status & (PRINTER_STATUS_PRINTING | PRINTER_STATUS_PROCESSING | PRINTER_STATUS_BUSY))
    return PrinterState::kPrinting;
  return PrinterState::kIdle;
}

// The queue's default paper from its settings: a size of its own, or the
// size the driver gives the paper the settings name (tenths of millimetres).
void PaperOf(const PRINTER_INFO_2W& queue, PrinterInfo* info) {
  const DEVMODEW* mode = queue.pDevMode;
  if (!mode) return;
  if ((mode->dmFields & DM_PAPERWIDTH) && (mode->dmFields & DM_PAPERLENGTH) && mode->dmPaperWidth > 0 &&
      mode->dmPaperLength > 0) {
    info->paper_width_mm = mode->dmPaperWidth / 10.0;
    info->paper_length_mm = mode->dmPaperLength / 10.0;
    return;
  }
  if (!(mode->dmFields & DM_PAPERSIZE)) return;
  const int count = DeviceCapabilitiesW(queue.pPrinterName, queue.pPortName, DC_PAPERS, nullptr, mode);
  if (count <= 0) return;
  std::vector<WORD> papers(static_cast<size_t>(count));
  std::vector<WinPOINT> sizes(static_cast<size_t>(count));
  if (DeviceCapabilitiesW(queue.pPrinterName, queue.pPortName, DC_PAPERS, reinterpret_cast<wchar_t*>(papers.data()),
                          mode) != count ||
      DeviceCapabilitiesW(queue.pPrinterName, queue.pPortName, DC_PAPERSIZE,
                          reinterpret_cast<wchar_t*>(sizes.data()), mode) != count)
    return;
  for (size_t i = 0; i < papers.size(); ++i) {
    if (papers[i] != mode->dmPaperSize) continue;
    info->paper_width_mm = sizes[i].x / 10.0;
    info->paper_length_mm = sizes[i].y / 10.0;
    return;
  }
}

}  // namespace

PrinterList ListPrinters(PrintServiceWait) {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // No queues at all is an answer; a call that fails for another reason is not.
  if (!EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return {{}, "EnumPrintersW: " + win32::LastErrorText()};
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &count))
    return {{}, "EnumPrintersW: " + win32::LastErrorText()};

  std::wstring default_name;
  DWORD length = 0;
  GetDefaultPrinterW(nullptr, &length);
  if (length > 0) {
    default_name.resize(length);
    if (GetDefaultPrinterW(default_name.data(), &length))
      default_name.resize(length > 0 ? length - 1 : 0);
    else
      default_name.clear();
  }

  PrinterList list;
  std::vector<PrinterInfo>& printers = list.printers;
  const auto* queues = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& queue = queues[i];
    PrinterInfo info;
    info.name = Text(queue.pPrinterName);
    info.description = Text(queue.pComment);
    if (info.description.empty()) info.description = Text(queue.pDriverName);
    info.is_default = !default_name.empty() && queue.pPrinterName && default_name == queue.pPrinterName;
    info.state = StateOf(queue.Status);
    info.accepting = !(queue.Status & PRINTER_STATUS_PENDING_DELETION);
    PaperOf(queue, &info);
    printers.push_back(std::move(info));
  }
  return list;
}

PrintJobResult SubmitPrintJob(const PrintJobRequest& request, PrintServiceWait) {
  return {0, "printing a PDF document to \"" + request.printer +
                 "\" is not available on Windows yet: the spooler needs its pages drawn by the web engine"};
}

}  // namespace platform
