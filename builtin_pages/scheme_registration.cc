/*
 * Routes requests for the client scheme and domain to a ClientSchemeFactory.
 */
#include "builtin_pages/builtin_pages.h"
#include "builtin_pages/client_scheme_handler.h"

void RegisterSchemeFactories() {
  CefRegisterSchemeHandlerFactory(kClientSchemeName, kClientSchemeDomain, new ClientSchemeFactory());
}
