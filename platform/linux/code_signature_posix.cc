// What the code-signature seam answers without OpenSSL: the system's trust
// store. The check itself is in
// code_signature_openssl.cc (loaded on demand through
// code_signature_module.cc in the client).
#include <cstdlib>

#include "platform/code_signature.h"

namespace platform {

TrustStore SystemTrustStore() {
  // Other roots only where every OpenSSL program takes them from: the
  // variables X509_get_default_cert_file_env() and _dir_env() name, fixed
  // in OpenSSL; spelt out so that the client need not map OpenSSL for them.
  const char* file = getenv("SSL_CERT_FILE");
  const char* dir = getenv("SSL_CERT_DIR");
  if ((file && *file) || (dir && *dir)) return TrustStore{file ? file : "", dir ? dir : ""};
  return TrustStore{"/etc/ssl/certs/ca-certificates.crt", ""};
}

}  // namespace platform
