// The service's site rule with the real public-suffix list (libsoup's).
#include "resources/service_site.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceSite, Table) {
  struct Case {
    const char* service;
    const char* address;
    bool belongs;
  } cases[] = {
      {"http://saas.example.com.cn/client", "http://saas.example.com.cn/client?x=1", true},
      {"http://saas.example.com.cn/client", "http://a.b.saas.example.com.cn/", true},      // subdomains
      {"http://saas.example.com.cn/client", "http://example.com.cn:8080", true},           // other port
      {"http://saas.example.com.cn/client", "http://SAAS.Example.COM.cn./x", true},        // case, root dot
      {"http://saas.example.com.cn/client", "http://other.com.cn/", false},                // *.com.cn is public
      {"http://saas.example.com.cn/client", "http://com.cn/", false},
      {"http://saas.example.com.cn/client", "http://example.com.cn.evil.com/", false},
      {"http://saas.example.com.cn/client", "http://evilexample.com.cn/", false},
      {"http://saas.example.com.cn/client", "https://saas.example.com.cn/", false},       // scheme
      {"http://saas.example.com.cn/client", "http://127.0.0.1/", false},
      {"http://saas.example.com.cn/client", "client://tests/handler.html", true},         // built-in pages
      {"http://saas.example.com.cn/client", "client://tests", true},
      {"http://saas.example.com.cn/client", "blob:http://saas.example.com.cn/5f1c", true},
      {"http://saas.example.com.cn/client", "blob:http://evil.com/5f1c", false},
      {"http://saas.example.com.cn/client", "about:blank", false},
      {"http://saas.example.com.cn/client", "data:text/html,<p>x", false},
      {"http://saas.example.com.cn/client", "null#3", false},                             // opaque origin
      {"http://saas.example.com.cn/client", "", false},
      {"http://saas.example.com.cn/client", "quorvel-local:http://saas.example.com.cn/request", false},
      {"https://quorvel.github.io/app", "https://evil.github.io/", false},               // a private suffix
      {"https://quorvel.github.io/app", "https://x.quorvel.github.io/", true},
      {"http://127.0.0.1:8765/client", "http://127.0.0.1:9999/", true},                  // IP: the host itself
      {"http://127.0.0.1:8765/client", "http://127.0.0.1", true},
      {"http://127.0.0.1:8765/client", "http://127.0.0.2:8765/", false},
      {"http://127.0.0.1:8765/client", "http://localhost:8765/", false},
      {"http://127.0.0.1:8765/client", "http://[::1]:8765/", false},
      {"http://127.0.0.1:8765/client", "http://1.127.0.0.1/", false},
      {"http://[::1]:8765/client", "http://[::1]:1/", true},
      {"http://[::1]:8765/client", "http://[::2]:8765/", false},
      {"http://localhost:8765/client", "http://localhost/", true},                       // localhost: the host itself
      {"http://localhost:8765/client", "http://evil.localhost:8765/", false},
      {"http://localhost:8765/client", "http://127.0.0.1:8765/", false},
      {"http://intranet:8765/client", "http://intranet/", true},                         // one label: the host itself
      {"http://intranet:8765/client", "http://a.intranet/", false},
      {"not an address", "http://example.com/", false},
  };
  // The call takes the address first and the service second, the reverse of the order in a row.
  // Swapping them would still compile, since both are strings, and would ask the opposite
  // question. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const Case& c : cases)
    EXPECT_EQ(IsServiceSite(c.address, c.service), c.belongs) << c.address << " for " << c.service;
}

TEST(ServiceSite, OriginsAsPagesReadThem) {
  struct Case {
    const char* address;
    const char* origin;
  } cases[] = {
      {"http://127.0.0.1:8765/client?version=2.2.1", "http://127.0.0.1:8765"},
      {"https://saas.example.com.cn/a#b", "https://saas.example.com.cn"},
      {"http://[::1]:81/", "http://[::1]:81"},
      {"client://tests/handler.html", "client://tests"},
      {"about:blank", ""},
      {"data:text/html,x", ""},
  };
  // The address is printed with a mismatch because two rows expect the same empty origin, which
  // alone would not tell them apart.
  for (const Case& c : cases) EXPECT_EQ(OriginOfAddress(c.address), c.origin) << c.address;
}

}  // namespace
