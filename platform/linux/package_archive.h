// The structure of a Debian package, read with every length checked against
// what is there: the ar archive and its members, the control archive's tar
// (gzip, xz, zstd or none) and the control file in it. No signature here;
// package_signature_gpgme.cc checks that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::deb {

// The members a package is made of. The spans point into the package.
struct Members {
  std::span<const uint8_t> debian_binary;
  std::span<const uint8_t> control;  // control.tar[.gz|.xz|.zst]
  std::span<const uint8_t> data;     // data.tar[.gz|.xz|.zst|.bz2|.lzma]
  std::span<const uint8_t> origin_signature;
  std::string control_name;
  std::string data_name;
  bool signed_origin = false;  // a `_gpgorigin` member is there
};

// Reads the ar archive as dpkg does: "debian-binary" (format 2.x) first, then
// the control archive, then the data archive; members whose names start with
// "_" may stand anywhere after the first (at most one `_gpgorigin`), nothing
// else. False with the reason on anything else, a truncated member or a
// header that does not parse.
bool ReadMembers(std::span<const uint8_t> package, Members* members, std::string* error);

// Unpacks a control archive by its member name's suffix; at most limit bytes
// come out, more is an error.
bool Decompress(std::string_view member_name, std::span<const uint8_t> packed, size_t limit,
                std::vector<uint8_t>* out, std::string* error);

// The contents of the regular file called name ("./" and "/" in front of
// either ignored) in a tar archive (ustar, GNU or pax headers).
bool FindTarFile(std::span<const uint8_t> tar, std::string_view name, std::span<const uint8_t>* contents,
                 std::string* error);

struct Control {
  std::string package;
  std::string version;
  std::string architecture;
};

// The first paragraph of a control file: Package, Version (valid for dpkg)
// and Architecture, each exactly once.
bool ParseControl(std::string_view text, Control* control, std::string* error);

// The three steps above for the package's control archive.
bool ReadControl(const Members& members, Control* control, std::string* error);

}  // namespace platform::deb
