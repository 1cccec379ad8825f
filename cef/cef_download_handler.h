// Downloads: where a file goes, and how it is getting on. The engine calls
// the handler on its UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_types.h"

// The engine writes a download under its destination's name with this many
// bytes added until it is complete; that name too must fit the folder.
inline constexpr size_t kDownloadTemporaryNameExtra = 11;

// How a download ended short of completion.
enum cef_download_end_reason_t {
  CEF_DOWNLOAD_END_NONE,              // still running, or complete
  CEF_DOWNLOAD_END_CANCELLED,         // the client's Cancel, or a dropped before-download callback
  CEF_DOWNLOAD_END_NETWORK,           // the connection failed or the server broke off
  CEF_DOWNLOAD_END_DESTINATION,       // the file could not be written (full disk, no permission)
  CEF_DOWNLOAD_END_ENGINE_CANCELLED,  // the engine gave up on it by itself
};

// One download as the engine sees it at the moment of the call.
class CefDownloadItem : public virtual CefBase {
 public:
  // Unique for the life of the process.
  virtual uint32_t GetId() = 0;
  virtual bool IsInProgress() = 0;
  virtual bool IsComplete() = 0;
  virtual int64_t GetReceivedBytes() = 0;
  // 0 to 100; -1 while the size is unknown.
  virtual int GetPercentComplete() = 0;
  // Where the file is written; empty until a path has been given.
  virtual CefString GetFullPath() = 0;
  // Who asked for it: the request's Referer, or without one the address the
  // view showed when the download began; empty when neither is known.
  virtual CefString GetReferrerUrl() = 0;
  // Why a download that is neither in progress nor complete ended.
  virtual cef_download_end_reason_t GetEndReason() = 0;
  // The engine's own words for it (its error message); may be empty.
  virtual CefString GetEndDetail() = 0;
};

// Given once per download. Continue may be called later, after the
// callback has returned; dropping the callback without calling Continue
// cancels the download.
class CefBeforeDownloadCallback : public virtual CefBase {
 public:
  // Writes the file to download_path, replacing a file already there (the
  // caller has chosen the path). show_dialog asks the engine for a dialog
  // of its own; this engine has none and always uses the path.
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

class CefDownloadItemCallback : public virtual CefBase {
 public:
  // Stops the download and removes what was written of it.
  virtual void Cancel() = 0;
};

class CefDownloadHandler : public virtual CefBase {
 public:
  // A download begins. suggested_name comes from the page or its server.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                const CefString& suggested_name,
                                CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
  // Progress, completion, failure or cancellation.
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                 CefRefPtr<CefDownloadItemCallback>) {}
};
