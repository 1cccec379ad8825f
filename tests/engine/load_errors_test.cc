// WebKit's load errors as the codes OnLoadError reports.
#include "engine/webkit/load_errors.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

using quorvel::webkit::MapLoadError;

// An error is identified by domain and code together, and similar errors need not map alike across
// domains: a missing file is ERR_FILE_NOT_FOUND from WebKit's network domain but ERR_FAILED as
// G_FILE_ERROR_NOENT. Cancellation, in contrast, gives ERR_ABORTED from both the network and the
// G_IO_ERROR domain.
TEST(LoadErrors, MapToTheEngineCodes) {
  struct Case {
    // Quarks are assigned at run time, so the table is built when the test runs and cannot be a
    // compile-time constant.
    GQuark domain;
    // A plain int, because the domains each have their own enum and the numbers mean something
    // only within their domain.
    int code;
    cef_errorcode_t expected;
  } cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, ERR_ABORTED},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, ERR_UNKNOWN_URL_SCHEME},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, ERR_FILE_NOT_FOUND},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, ERR_FAILED},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, ERR_FAILED},
      // A navigation that became a download, or was stopped by policy.
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, ERR_ABORTED},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, ERR_ABORTED},
      // What WebKit reports for an address of a scheme it has no handler for.
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, ERR_UNKNOWN_URL_SCHEME},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, ERR_FAILED},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, ERR_CONNECTION_REFUSED},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, ERR_TIMED_OUT},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, ERR_NAME_NOT_RESOLVED},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, ERR_ABORTED},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, ERR_FAILED},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, ERR_NAME_NOT_RESOLVED},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, ERR_NAME_NOT_RESOLVED},
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, ERR_FAILED},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, ERR_FAILED},
  };
  // Rows have no names, so a failure prints the domain's text and the code to identify the row;
  // the remaining rows are still checked.
  for (const Case& c : cases)
    EXPECT_EQ(MapLoadError(c.domain, c.code), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
}

}  // namespace
