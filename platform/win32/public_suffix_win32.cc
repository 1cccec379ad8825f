// Registrable domains. Windows offers programs no public-suffix list, so
// this is a small one of its own (kMultiLabelSuffixes) and the list's
// default rule: every last label is a public suffix. That is exact for the
// country the users are in and for single-label suffixes everywhere; under a
// two-label suffix the table lacks, the whole suffix counts as one domain.
// A file apart from the address parser: the unit tests link the parser and
// a fake of this.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/url.h"
#include "platform/win32/text_win32.h"

namespace platform {
namespace {

// Public suffixes of more than one label: China's by category and province,
// its special regions', and the commonest elsewhere. Sorted.
constexpr const char* kMultiLabelSuffixes[] = {
    "ac.cn",  "ac.jp",  "ac.uk",  "ah.cn",  "bj.cn",  "co.jp",  "co.kr",  "co.nz",  "co.uk",  "com.au", "com.br",
    "com.cn", "com.hk", "com.mo", "com.my", "com.sg", "com.tw", "cq.cn",  "edu.cn", "edu.hk", "edu.mo", "edu.tw",
    "fj.cn",  "gd.cn",  "gov.cn", "gov.hk", "gov.mo", "gov.tw", "gov.uk", "gs.cn",  "gx.cn",  "gz.cn",  "ha.cn",
    "hb.cn",  "he.cn",  "hi.cn",  "hk.cn",  "hl.cn",  "hn.cn",  "idv.hk", "idv.tw", "jl.cn",  "js.cn",  "jx.cn",
    "ln.cn",  "mil.cn", "mo.cn",  "ne.jp",  "net.au", "net.cn", "net.hk", "net.mo", "net.tw", "nm.cn",  "nx.cn",
    "or.jp",  "org.au", "org.cn", "org.hk", "org.mo", "org.tw", "org.uk", "qh.cn",  "sc.cn",  "sd.cn",  "sh.cn",
    "sn.cn",  "sx.cn",  "tj.cn",  "tw.cn",  "xj.cn",  "xz.cn",  "yn.cn",  "zj.cn",
};

bool IsMultiLabelSuffix(std::string_view suffix) {
  return std::binary_search(std::begin(kMultiLabelSuffixes), std::end(kMultiLabelSuffixes), suffix,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

}  // namespace

std::string RegistrableDomain(const std::string& host) {
  if (host.empty()) return "";
  std::string name = host;
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    const std::wstring wide = win32::Wide(name);
    wchar_t ascii[256];
    const int n = IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), ascii, 256);
    if (n <= 0) return "";
    name = win32::Utf8(std::wstring_view(ascii, static_cast<size_t>(n)));
  }
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // IPv4 and IPv6 addresses have no domain.
  if (name.find_first_not_of("0123456789.") == std::string::npos || name.find(':') != std::string::npos) return "";
  if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") != std::string::npos) return "";
  std::vector<std::string_view> labels;
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    labels.push_back(std::string_view(name).substr(start, dot == std::string::npos ? dot : dot - start));
    if (labels.back().empty()) return "";
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  size_t suffix_labels = 1;
  if (labels.size() >= 2) {
    const std::string_view last_two =
        std::string_view(name).substr(static_cast<size_t>(labels[labels.size() - 2].data() - name.data()));
    if (IsMultiLabelSuffix(last_two)) suffix_labels = 2;
  }
  if (labels.size() <= suffix_labels) return "";
  return name.substr(static_cast<size_t>(labels[labels.size() - suffix_labels - 1].data() - name.data()));
}

}  // namespace platform
