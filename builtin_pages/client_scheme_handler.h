// The "client" scheme: client://tests/handler.html shows the request that
// asked for it and a form that posts back to it; client://tests/client.png
// is the logo.
#pragma once

#include <mutex>
#include <string>

#include "cef/cef_scheme.h"
#include "resources/service_site.h"

// Its pages are the client's own: the service's site rule counts them in.
inline constexpr const char* kClientSchemeName = kBuiltInPageScheme;
inline constexpr char kClientSchemeDomain[] = "tests";

// Declares "client" a standard scheme (its addresses have a host), neither
// local nor display-isolated. Every process, before any page loads.
void RegisterClientScheme(CefRefPtr<CefSchemeRegistrar> registrar);

// The test page around a request dump. The dump is HTML-escaped: any page
// may navigate to this scheme, and the address is part of the dump.
std::string BuildHandlerPage(const std::string& request_dump);

class ClientSchemeHandler : public CefResourceHandler {
 public:
  // Builds the whole body before calling Continue; false (and no call) for an
  // address that names neither the page nor the picture.
  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirect_url) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) override;
  bool CanGetCookie(const CefCookie&) override { return true; }
  bool CanSetCookie(const CefCookie&) override { return true; }
  void Cancel() override {}

 private:
  std::string data_;
  std::string mime_type_;
  size_t offset_ = 0;
  std::mutex lock_;
};

class ClientSchemeFactory : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new ClientSchemeHandler();
  }
};
