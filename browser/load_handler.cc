// Start address, load events, the error page and console messages.
#include <algorithm>
#include <cctype>

#include "browser/client_browser_handler.h"
#include "resources/build_settings.h"
#include "shell/message_ids.h"
#include "shell/settings.h"
#include "support/log.h"

std::string ComposeStartupUrl(const CefRefPtr<CefCommandLine>& command_line) {
  std::string url;
  if (command_line && command_line->HasSwitch(switches::kUrl)) url = command_line->GetSwitchValue(switches::kUrl);
  if (url.empty()) url = kServiceClientUrl;
  // Appended even after an existing query: the service reads it that way.
  return url + "?version=" + kClientVersion;
}

std::string BuildErrorPage() {
  std::string page;
  page += "<html><head><title>加载失败. . .</title></head><body style='padding:50px;'><h2>加载失败了<(︶︿︶)_... </h2>";
  page += "<p>1.&nbsp;网络不稳定或服务器异常</p>";
  page += "<p>2.&nbsp;请检查网络，重启客户端</p>";
  page += std::string("<p>3.&nbsp;Quorvel官网:&nbsp;") + kOfficialSiteHost + "</p>";
  page += std::string("<p>4.&nbsp;微信公众号:&nbsp;\u201C") + kWeChatAccount + "\u201D</p>";
  page += std::string("<p>5.&nbsp;客服&nbsp;Q&nbsp;Q:&nbsp;") + kSupportQq + "</p>";
  page += "<input type='button' style='padding:7px 20px;cursor:pointer;' value='刷新重试' "
          "onclick='window.location.href=\"";
  page += kServiceClientUrl;
  page += "\"'/></body></html>";
  return page;
}

bool ShouldReloadAfterCrash(const std::string& current_url, const std::string& startup_url) {
  std::string lowered = current_url;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A page that kills its renderer while at the start address is not reloaded
  // again and again.
  return lowered.rfind(startup_url, 0) != 0;
}

void ClientBrowserHandler::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}

void ClientBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
  if (browser->GetIdentifier() == main_browser_id && frame->IsMain()) PostCommand(ID_LOADING_DONE);
}

void ClientBrowserHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_errorcode_t error_code,
                                       const CefString&, const CefString& failed_url) {
  if (error_code == ERR_ABORTED) return;
  if (error_code == ERR_UNKNOWN_URL_SCHEME && frame->GetURL().rfind("spotify:", 0) == 0) return;
  frame->LoadString(BuildErrorPage(), failed_url);
}

void ClientBrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t) {
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (frame && ShouldReloadAfterCrash(frame->GetURL(), startup_url)) frame->LoadURL(startup_url);
}

bool ClientBrowserHandler::OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message, const CefString&, int) {
  AppendLogLine(message);
  return false;
}
