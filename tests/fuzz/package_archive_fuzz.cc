// libFuzzer target: any bytes through the Debian package readers (the ar
// archive, the control archive's unpacking and tar, the control file) and
// the version ordering. Seeds are the packages tests/fixtures/
// make_signed_debs.py makes. Input that is no ar archive goes, by its first
// byte, to the unpacking, the tar reader, the control file or the versions,
// so that those are reached without a valid package around them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/package_archive.h"
#include "platform/package_signature.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Within(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  Check(part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size()));
}

void ControlFile(std::string_view text) {
  platform::deb::Control control;
  std::string error;
  if (!platform::deb::ParseControl(text, &control, &error)) {
    Check(!error.empty());
    return;
  }
  Check(platform::IsValidDebianVersion(control.version));
  Check(platform::CompareDebianVersions(control.version, control.version) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> whole(data, size);
  std::string error;
  if (size >= 8 && std::string_view(reinterpret_cast<const char*>(data), 8) == "!<arch>\n") {
    platform::deb::Members members;
    if (!platform::deb::ReadMembers(whole, &members, &error)) return 0;
    Within(members.debian_binary, whole);
    Within(members.control, whole);
    Within(members.data, whole);
    Within(members.origin_signature, whole);
    platform::deb::Control control;
    if (platform::deb::ReadControl(members, &control, &error)) Check(platform::IsValidDebianVersion(control.version));
    return 0;
  }
  if (size < 2) return 0;
  const std::span<const uint8_t> input = whole.subspan(2);
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  switch (data[0] % 4) {
    case 0: {  // a compressed control archive
      static const char* const kNames[] = {"control.tar.gz", "control.tar.xz", "control.tar.zst", "control.tar"};
      constexpr size_t kLimit = 1 << 20;
      std::vector<uint8_t> out;
      if (platform::deb::Decompress(kNames[data[1] % 4], input, kLimit, &out, &error)) Check(out.size() <= kLimit);
      break;
    }
    case 1: {  // a tar archive
      std::span<const uint8_t> file;
      if (platform::deb::FindTarFile(input, "./control", &file, &error)) {
        Within(file, input);
        ControlFile(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
      }
      break;
    }
    case 2:  // a control file
      ControlFile(text);
      break;
    case 3: {  // two versions, one per line
      const size_t newline = text.find('\n');
      if (newline == std::string_view::npos) break;
      const std::string_view a = text.substr(0, newline), b = text.substr(newline + 1);
      if (!platform::IsValidDebianVersion(a) || !platform::IsValidDebianVersion(b)) break;
      const int ab = platform::CompareDebianVersions(a, b), ba = platform::CompareDebianVersions(b, a);
      Check((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
      break;
    }
  }
  return 0;
}
