/*
 * Splits an absolute URL into its parts with GLib's parser, leaving percent-escapes undecoded; a
 * URL that does not parse returns false and leaves parts untouched.
 */
#include <glib.h>

#include "platform/url.h"

namespace platform {

bool ParseAbsoluteUrl(const std::string& url, UrlParts* parts) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  auto str = [](const char* s) { return s ? std::string(s) : std::string(); };
  parts->scheme = str(g_uri_get_scheme(uri));
  parts->user = str(g_uri_get_user(uri));
  parts->password = str(g_uri_get_password(uri));
  parts->host = str(g_uri_get_host(uri));
  // GLib reports -1 for a port the URL leaves out; that becomes an empty string.
  parts->port = g_uri_get_port(uri) > 0 ? std::to_string(g_uri_get_port(uri)) : std::string();
  parts->path = str(g_uri_get_path(uri));
  parts->query = str(g_uri_get_query(uri));
  parts->fragment = str(g_uri_get_fragment(uri));
  g_uri_unref(uri);
  return true;
}

}  // namespace platform
