#include "browser/error_page.h"

#include <cstdio>
#include <cstdlib>

#include "resources/build_settings.h"

namespace {

// A script string literal that cannot end the literal or the script element.
std::string ScriptString(const std::string& text) {
  std::string out = "'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'' || c == '<' || c == '>' || c == '&' || c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

bool IsWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

int ErrorRetryFirstDelayMs() {
  if (const char* value = std::getenv("QUORVEL_ERROR_RETRY_MS")) {
    int ms = std::atoi(value);
    if (ms > 0) return ms;
  }
  return 5000;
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

// The page asks the server first (a request the page's own origin may make)
// and navigates only once it answers: a retry that fails changes nothing on
// screen and adds no history entry; the one that succeeds replaces this
// entry. The engine's online event follows the system's network monitor.
// Closing the client unloads the page, and its timers with it.
std::string BuildErrorPage(const std::string& retry_url, int first_delay_ms) {
  std::string page = BuildErrorPage();
  if (!IsWebAddress(retry_url)) return page;
  std::string script = "<script>(function () {var url = " + ScriptString(retry_url) +
                       ", delay = " + std::to_string(first_delay_ms) +
                       R"(, busy = false, timer = 0;
function later() { clearTimeout(timer); timer = setTimeout(retry, delay); delay = Math.min(delay * 2, 60000); }
function retry() {
  clearTimeout(timer);
  if (busy) return;
  busy = true;
  var stop = new AbortController(), limit = setTimeout(function () { stop.abort(); }, 10000);
  fetch(url, {method: 'HEAD', mode: 'no-cors', cache: 'no-store', credentials: 'include', signal: stop.signal})
    .then(function () { clearTimeout(limit); location.replace(url); },
          function () { clearTimeout(limit); busy = false; later(); });
}
window.addEventListener('online', retry);
later();
})();</script>)";
  return page.insert(page.rfind("</body>"), script);
}
