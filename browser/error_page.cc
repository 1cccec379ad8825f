#include "browser/error_page.h"

#include "resources/build_settings.h"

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
