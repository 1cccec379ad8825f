// Debian packages offered as upgrades: is the package signed by the vendor's
// key, and is it a newer build of this very client for this machine?
// Only reads the file; nothing here installs it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class PackageStatus {
  kAccepted,           // signed by the expected key; the client's own, for this machine, newer
  kUnsigned,           // a well-formed package without a `_gpgorigin` member
  kMalformed,          // not a Debian package, or its archives or control file do not parse
  kBadSignature,       // the signature does not verify (bytes changed, not a signature, key expired)
  kOtherKey,           // a good signature, or one by a key the keyring lacks, but not by the expected key
  kOtherPackage,       // signed, but its Package is not the client's
  kWrongArchitecture,  // signed, but built for another Architecture
  kNotNewer,           // signed, but its Version is not newer than the running client's
  kUnreadable,         // the file or the keyring could not be read, or GPGME could not run
  kNotAvailable,       // this system takes no Debian packages (Windows): nothing was checked
};

// A short English word for logs.
inline const char* PackageStatusName(PackageStatus status) {
  switch (status) {
    case PackageStatus::kAccepted: return "accepted";
    case PackageStatus::kUnsigned: return "unsigned";
    case PackageStatus::kMalformed: return "malformed";
    case PackageStatus::kBadSignature: return "bad signature";
    case PackageStatus::kOtherKey: return "other key";
    case PackageStatus::kOtherPackage: return "other package";
    case PackageStatus::kWrongArchitecture: return "wrong architecture";
    case PackageStatus::kNotNewer: return "not newer";
    case PackageStatus::kUnreadable: return "unreadable";
    case PackageStatus::kNotAvailable: return "not available on this system";
  }
  return "unknown";
}

struct PackageRequirements {
  // OpenPGP public keys (binary or armoured), the only ones a signature is
  // checked against; never the user's keyring.
  std::string keyring;
  // The signer's primary-key fingerprint (hex; case and spaces ignored).
  std::string signer_fingerprint;
  std::string package;            // the control file's Package
  std::string architecture;       // its Architecture, as dpkg names it
  std::string installed_version;  // its Version must be newer than this
};

struct PackageCheck {
  PackageStatus status = PackageStatus::kUnreadable;
  // The signing key's primary fingerprint (upper-case hex), once the
  // signature itself verified; empty before that.
  std::string signer;
  // The control file's Version, once it was read.
  std::string version;
  // What exactly failed, for the log.
  std::string detail;

  bool accepted() const { return status == PackageStatus::kAccepted; }
};

// Checks a Debian package's origin signature (the `_gpgorigin` member that
// debsigs makes: a detached OpenPGP signature over debian-binary, the control
// archive and the data archive, in that order) against the keyring, then its
// control file against the requirements. The control file is read only once
// the signature holds.
PackageCheck VerifyDebianPackage(const std::string& path, const PackageRequirements& requirements);
PackageCheck VerifyDebianPackage(std::span<const uint8_t> package, const PackageRequirements& requirements);

// Debian version ordering (epoch, upstream version, revision; `~` before
// anything, letters before other characters), as `dpkg --compare-versions`:
// negative, zero or positive. Both must be valid. (These two are built with
// the Linux backend only.)
int CompareDebianVersions(std::string_view a, std::string_view b);
// Whether dpkg takes this as a version: an optional numeric epoch, an
// upstream version starting with a digit, an optional non-empty revision,
// and only the characters dpkg allows.
bool IsValidDebianVersion(std::string_view version);

// The running program's architecture, as dpkg names it ("amd64", "arm64", …);
// empty where the system has no dpkg (Windows).
const char* DebianArchitecture();

}  // namespace platform
