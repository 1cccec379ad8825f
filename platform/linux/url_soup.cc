// The public-suffix list as libsoup knows it (the one the web engine's
// network stack uses for its own same-site decisions).
#include <libsoup/soup.h>

#include "platform/url.h"

namespace platform {

std::string RegistrableDomain(const std::string& host) {
  if (host.empty()) return "";
  GError* error = nullptr;
  const char* domain = soup_tld_get_base_domain(host.c_str(), &error);
  if (!domain) {
    g_clear_error(&error);
    return "";
  }
  return domain;
}

}  // namespace platform
