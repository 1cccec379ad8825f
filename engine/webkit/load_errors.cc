#include "engine/webkit/load_errors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace quorvel::webkit {

cef_errorcode_t MapLoadError(GQuark domain, int code) {
  if (domain == WEBKIT_NETWORK_ERROR) {
    switch (code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return ERR_ABORTED;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return ERR_UNKNOWN_URL_SCHEME;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return ERR_FILE_NOT_FOUND;
      default: return ERR_FAILED;
    }
  }
  if (domain == WEBKIT_POLICY_ERROR) {
    switch (code) {
      // What WebKit reports for an address of a scheme it has no handler for.
      case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: return ERR_UNKNOWN_URL_SCHEME;
      case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT: return ERR_FAILED;
      // A navigation turned into a download, or stopped by policy.
      default: return ERR_ABORTED;
    }
  }
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return ERR_CONNECTION_REFUSED;
      case G_IO_ERROR_TIMED_OUT: return ERR_TIMED_OUT;
      case G_IO_ERROR_HOST_NOT_FOUND: return ERR_NAME_NOT_RESOLVED;
      case G_IO_ERROR_CANCELLED: return ERR_ABORTED;
      default: return ERR_FAILED;
    }
  }
  if (domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
  return ERR_FAILED;
}

}  // namespace quorvel::webkit
