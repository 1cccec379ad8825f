/*
 * Pins down two small decisions with tables of inputs: which addresses ParseResourceUrl turns into
 * a file name and a MIME type, and which sizes IsQuotaGranted accepts. Both tests walk their table
 * in one loop and put the input into a SCOPED_TRACE, so a failing row can be told from its
 * neighbours. Neither test needs a fake or shared state, so the rows do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "browser/quota_rule.h"
#include "browser/resource_url.h"

namespace {

// A name without an extension gets .html, so /request is answered as request.html. The escape in
// re%71uest stands for q and yields the same name, while %20 and a lone percent sign are refused.
TEST(ParseResourceUrl, AnswersOnlyRootNamesWithKnownExtensions) {
  struct Case {
    const char* url;
    bool ok;
    const char* name;
    const char* mime;
  } cases[] = {
      {"http://saas.quorvel.cn/client", true, "client.html", "text/html"},
      {"http://h/request", true, "request.html", "text/html"},
      {"https://any.host:8443/request.html?x=1#f", true, "request.html", "text/html"},
      {"http://h/logo.png", true, "logo.png", "image/png"},
      {"client://tests/logo.png", true, "logo.png", "image/png"},
      {"http://h/Under_score.9.png", true, "Under_score.9.png", "image/png"},
      {"http://h/.png", true, ".png", "image/png"},
      {"http://h/a/logo.png", false, "", ""},
      {"http://h/LOGO.PNG", false, "", ""},
      {"http://h/logo.PNG", false, "", ""},
      {"http://h/x.js", false, "", ""},
      {"http://h/logo.", false, "", ""},
      {"http://h/logo.png/", false, "", ""},
      {"http://h/", false, "", ""},
      {"http://h", false, "", ""},
      {"", false, "", ""},
      {"/logo.png", false, "", ""},  // not an absolute address
      {"http://h/a%20b", false, "", ""},
      {"http://h/100%", false, "", ""},
      {"http://h/re%71uest", true, "request.html", "text/html"},  // escaped letters are normalized
      {"http://h/a-b", false, "", ""},
      {"http://h/a b", false, "", ""},
      {"http://h/\xe8\x8f\x9c.png", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The marker is a value that no row expects, so a refused address can be shown to leave the
    // name alone.
    std::string name = "untouched", mime = "untouched";
    ASSERT_EQ(ParseResourceUrl(c.url, name, mime), c.ok);
    if (c.ok) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(mime, c.mime);
    } else {
      EXPECT_EQ(name, "untouched");
    }
  }
  using namespace std::string_literals;
  std::string name, mime;
  EXPECT_FALSE(ParseResourceUrl("http://h/logo.png\0/a"s, name, mime));
  EXPECT_FALSE(ParseResourceUrl("http://h/logo\0.js"s, name, mime));
}

// The limit itself is granted: 20 * 1024 * 1024 is 20971520, and one byte more is refused.
TEST(Quota, GrantsUpToTwentyMebibytesAndRefusesNegativeSizes) {
  struct Case {
    int64_t size;
    bool granted;
  } cases[] = {
      {0, true},
      {20971520, true},
      {20971521, false},
      {std::numeric_limits<int64_t>::max(), false},
      {-1, false},
      {std::numeric_limits<int64_t>::min(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(IsQuotaGranted(c.size), c.granted);
  }
}

}  // namespace
