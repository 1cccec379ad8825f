// Origin signatures of Debian packages, checked with GPGME.
//
// Each check gets an engine home of its own, a new private folder holding
// only the keys of the keyring it is given: the user's keys, trust settings
// and key servers never take part, and two checks never share state. The
// home is removed again afterwards.
#include <fcntl.h>
#include <gpgme.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/linux/package_archive.h"
#include "platform/package_signature.h"

namespace platform {
namespace {

PackageCheck Result(PackageStatus status, std::string detail) {
  PackageCheck check;
  check.status = status;
  check.detail = std::move(detail);
  return check;
}

std::string NormalFingerprint(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == ':') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return out;
}

std::string GpgError(gpgme_error_t err) { return gpgme_strerror(err); }

// The engine's version check, once per process: GPGME must be told its
// callers' minimum version before its first context.
const char* InitGpgme() {
  static const char* const version = [] {
    const char* v = gpgme_check_version(nullptr);
    if (v && gpgme_engine_check_version(GPGME_PROTOCOL_OpenPGP) != GPG_ERR_NO_ERROR) return static_cast<const char*>(nullptr);
    return v;
  }();
  return version;
}

// A private engine home, removed with everything in it at the end.
class PrivateHome {
 public:
  PrivateHome() {
    const char* tmp = getenv("TMPDIR");
    // The agent's socket names must fit into a socket address: a short
    // folder, in the system's temporary place unless TMPDIR is short.
    std::string base = (tmp && *tmp && std::strlen(tmp) < 64) ? tmp : "/tmp";
    path_ = base + "/quorvel-gpg-XXXXXX";
    if (!mkdtemp(path_.data())) {
      path_.clear();
      return;
    }
    // Checking needs no secret keys, so no agent: gpg would otherwise start
    // one for the import, which outlives the check and its home.
    const std::string conf = path_ + "/gpg.conf";
    const int fd = open(conf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    constexpr std::string_view kConf = "no-autostart\n";
    const bool written = fd >= 0 && write(fd, kConf.data(), kConf.size()) == static_cast<ssize_t>(kConf.size());
    if (fd >= 0) close(fd);
    if (!written) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
      path_.clear();
    }
  }
  ~PrivateHome() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct ContextFree {
  void operator()(gpgme_ctx_t c) const { gpgme_release(c); }
};
struct DataFree {
  void operator()(gpgme_data_t d) const { gpgme_data_release(d); }
};
struct KeyFree {
  void operator()(gpgme_key_t k) const { gpgme_key_unref(k); }
};
using Context = std::unique_ptr<std::remove_pointer_t<gpgme_ctx_t>, ContextFree>;
using Data = std::unique_ptr<std::remove_pointer_t<gpgme_data_t>, DataFree>;
using Key = std::unique_ptr<std::remove_pointer_t<gpgme_key_t>, KeyFree>;

// The signed text, read straight from the package: debian-binary, the
// control archive and the data archive one after the other, never copied.
struct SignedParts {
  std::span<const uint8_t> parts[3];
  size_t part = 0;
  size_t offset = 0;

  static ssize_t Read(void* handle, void* buffer, size_t size) {
    auto* self = static_cast<SignedParts*>(handle);
    while (self->part < 3 && self->offset == self->parts[self->part].size()) {
      ++self->part;
      self->offset = 0;
    }
    if (self->part == 3) return 0;
    const std::span<const uint8_t> rest = self->parts[self->part].subspan(self->offset);
    const size_t n = std::min(size, rest.size());
    std::memcpy(buffer, rest.data(), n);
    self->offset += n;
    return static_cast<ssize_t>(n);
  }
};

// The signature stage: kAccepted here means only that the signature holds
// and is the expected key's; check.signer is then set.
PackageCheck CheckSignature(const deb::Members& members, const PackageRequirements& req) {
  if (!InitGpgme()) return Result(PackageStatus::kUnreadable, "GPGME cannot run the OpenPGP engine (is gpg installed?)");
  PrivateHome home;
  if (home.path().empty()) return Result(PackageStatus::kUnreadable, std::string("no private engine home: ") + strerror(errno));

  gpgme_ctx_t raw_ctx = nullptr;
  if (gpgme_error_t err = gpgme_new(&raw_ctx)) return Result(PackageStatus::kUnreadable, "GPGME: " + GpgError(err));
  Context ctx(raw_ctx);
  gpgme_set_protocol(ctx.get(), GPGME_PROTOCOL_OpenPGP);
  if (gpgme_error_t err = gpgme_ctx_set_engine_info(ctx.get(), GPGME_PROTOCOL_OpenPGP, nullptr, home.path().c_str()))
    return Result(PackageStatus::kUnreadable, "GPGME engine home: " + GpgError(err));
  gpgme_set_offline(ctx.get(), 1);  // never a key server
  gpgme_set_ctx_flag(ctx.get(), "no-auto-check-trustdb", "1");

  gpgme_data_t raw = nullptr;
  if (gpgme_error_t err = gpgme_data_new_from_file(&raw, req.keyring.c_str(), 1))
    return Result(PackageStatus::kUnreadable, "keyring " + req.keyring + ": " + GpgError(err));
  Data keyring(raw);
  if (gpgme_error_t err = gpgme_op_import(ctx.get(), keyring.get()))
    return Result(PackageStatus::kUnreadable, "keyring " + req.keyring + ": " + GpgError(err));
  gpgme_import_result_t imported = gpgme_op_import_result(ctx.get());
  if (!imported || imported->imported + imported->unchanged == 0)
    return Result(PackageStatus::kUnreadable, "keyring " + req.keyring + " holds no key");

  gpgme_data_cbs callbacks{};
  callbacks.read = &SignedParts::Read;
  SignedParts parts{{members.debian_binary, members.control, members.data}};
  raw = nullptr;
  if (gpgme_error_t err = gpgme_data_new_from_cbs(&raw, &callbacks, &parts))
    return Result(PackageStatus::kUnreadable, "GPGME: " + GpgError(err));
  Data text(raw);
  raw = nullptr;
  if (gpgme_error_t err = gpgme_data_new_from_mem(&raw, reinterpret_cast<const char*>(members.origin_signature.data()),
                                                  members.origin_signature.size(), 0))
    return Result(PackageStatus::kUnreadable, "GPGME: " + GpgError(err));
  Data signature(raw);

  if (gpgme_error_t err = gpgme_op_verify(ctx.get(), signature.get(), text.get(), nullptr))
    return Result(PackageStatus::kBadSignature, "_gpgorigin: " + GpgError(err));
  gpgme_verify_result_t verified = gpgme_op_verify_result(ctx.get());
  if (!verified || !verified->signatures) return Result(PackageStatus::kBadSignature, "_gpgorigin holds no signature");

  const std::string expected = NormalFingerprint(req.signer_fingerprint);
  PackageCheck outcome = Result(PackageStatus::kOtherKey, "");
  bool by_expected = false;
  for (gpgme_signature_t sig = verified->signatures; sig; sig = sig->next) {
    const std::string fpr = sig->fpr ? sig->fpr : "?";
    const gpgme_err_code_t code = gpgme_err_code(sig->status);
    if (code == GPG_ERR_NO_PUBKEY) {
      outcome.detail = "signed by key " + fpr + ", which the keyring lacks";
      continue;
    }
    if (code != GPG_ERR_NO_ERROR) {
      // A changed package, or a key expired or revoked: nothing to accept,
      // whoever else signed.
      return Result(PackageStatus::kBadSignature, "signature by " + fpr + ": " + GpgError(sig->status));
    }
    // The signing key may be a subkey: the identity is its primary key.
    gpgme_key_t raw_key = nullptr;
    if (gpgme_error_t err = gpgme_get_key(ctx.get(), sig->fpr, &raw_key, 0))
      return Result(PackageStatus::kUnreadable, "key " + fpr + ": " + GpgError(err));
    Key key(raw_key);
    const std::string primary = key->subkeys && key->subkeys->fpr ? NormalFingerprint(key->subkeys->fpr) : "";
    if (!expected.empty() && primary == expected) {
      by_expected = true;
      outcome.signer = primary;
    } else {
      outcome.detail = "signed by " + (primary.empty() ? fpr : primary) +
                       (expected.empty() ? ", and no signer key is set" : ", not " + expected);
    }
  }
  if (by_expected) {
    outcome.status = PackageStatus::kAccepted;
    outcome.detail.clear();
  }
  return outcome;
}

}  // namespace

PackageCheck VerifyDebianPackage(std::span<const uint8_t> package, const PackageRequirements& req) {
  deb::Members members;
  std::string error;
  if (!deb::ReadMembers(package, &members, &error)) return Result(PackageStatus::kMalformed, error);
  if (!members.signed_origin) return Result(PackageStatus::kUnsigned, "no _gpgorigin member");

  PackageCheck check = CheckSignature(members, req);
  if (!check.accepted()) return check;

  // Only now, with the vendor's signature over it, is the control archive unpacked.
  deb::Control control;
  if (!deb::ReadControl(members, &control, &error)) {
    check.status = PackageStatus::kMalformed;
    check.detail = error;
    return check;
  }
  check.version = control.version;
  if (control.package != req.package) {
    check.status = PackageStatus::kOtherPackage;
    check.detail = "Package " + control.package + ", not " + req.package;
  } else if (control.architecture != req.architecture) {
    check.status = PackageStatus::kWrongArchitecture;
    check.detail = "Architecture " + control.architecture + ", not " + req.architecture;
  } else if (!IsValidDebianVersion(req.installed_version) ||
             CompareDebianVersions(control.version, req.installed_version) <= 0) {
    check.status = PackageStatus::kNotNewer;
    check.detail = "Version " + control.version + ", running " + req.installed_version;
  }
  return check;
}

PackageCheck VerifyDebianPackage(const std::string& path, const PackageRequirements& req) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result(PackageStatus::kUnreadable, path + ": " + strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Result(PackageStatus::kUnreadable, path + ": not a regular file");
  }
  if (st.st_size == 0) {
    close(fd);
    return VerifyDebianPackage(std::span<const uint8_t>(), req);
  }
  void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  const int map_errno = errno;
  close(fd);
  if (map == MAP_FAILED) return Result(PackageStatus::kUnreadable, path + ": " + strerror(map_errno));
  PackageCheck check =
      VerifyDebianPackage(std::span<const uint8_t>(static_cast<const uint8_t*>(map), static_cast<size_t>(st.st_size)), req);
  munmap(map, static_cast<size_t>(st.st_size));
  return check;
}

}  // namespace platform
