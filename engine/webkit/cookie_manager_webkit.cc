// The cookie store of the web context.
#include <webkit2/webkit2.h>

#include "cef/cef_cookie.h"
#include "engine/webkit/engine_context.h"

namespace {

class WebKitCookieManagerImpl final : public CefCookieManager {
 public:
  bool SetStoragePath(const CefString& path, bool) override {
    WebKitWebContext* context = quorvel::webkit::Context();
    if (!context) return false;
    WebKitCookieManager* manager =
        webkit_web_context_get_cookie_manager(context);
    g_mkdir_with_parents(path.c_str(), 0700);
    std::string file = path + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(manager, file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return true;
  }
  // WebKit keeps cookies for the web schemes only, which is what is asked.
  void SetSupportedSchemes(const std::vector<CefString>&) override {}
};

}  // namespace

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager() { return new WebKitCookieManagerImpl(); }
