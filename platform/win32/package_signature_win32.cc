// Debian packages on Windows: the system has no dpkg and takes no such
// package, so none is checked. The answer says so rather than refusing the
// package as if it were bad.
#include "platform/package_signature.h"

namespace platform {
namespace {

constexpr char kNotOnWindows[] = "Debian packages are not available on Windows";

PackageCheck NotAvailable() {
  PackageCheck check;
  check.status = PackageStatus::kNotAvailable;
  check.detail = kNotOnWindows;
  return check;
}

}  // namespace

PackageCheck VerifyDebianPackage(const std::string&, const PackageRequirements&) { return NotAvailable(); }
PackageCheck VerifyDebianPackage(std::span<const uint8_t>, const PackageRequirements&) { return NotAvailable(); }

const char* DebianArchitecture() { return ""; }

}  // namespace platform
