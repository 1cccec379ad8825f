// Authenticode verification of Windows programs with OpenSSL.
//
// The program's own structure is read here (every offset bounds-checked),
// from memory or from the file a piece at a time: headers first, then the
// certificate table, then the image hash. Everything cryptographic (PKCS#7,
// digests, certificate chains, RFC 3161 tokens) is OpenSSL's. Nothing is
// shared between calls: checks may run on several threads at once.
#include "platform/code_signature.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {
namespace {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

void FreeTypes(ASN1_SEQUENCE_ANY* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); }
void FreeCertificates(STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); }

using Asn1Object = Owned<ASN1_OBJECT, ASN1_OBJECT_free>;
using Asn1Sequence = Owned<ASN1_SEQUENCE_ANY, FreeTypes>;
using Bio = Owned<BIO, BIO_free_all>;
using Chain = Owned<STACK_OF(X509), FreeCertificates>;  // holds a reference to each
using DigestInfo = Owned<X509_SIG, X509_SIG_free>;
using MdContext = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using Pkcs7 = Owned<PKCS7, PKCS7_free>;
using SignerInfo = Owned<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>;
using StoreContext = Owned<X509_STORE_CTX, X509_STORE_CTX_free>;
using Store = Owned<X509_STORE, X509_STORE_free>;
using TstInfo = Owned<TS_TST_INFO, TS_TST_INFO_free>;
using TsVerifyContext = Owned<TS_VERIFY_CTX, TS_VERIFY_CTX_free>;

// Microsoft's object identifiers for Authenticode.
constexpr char kSpcIndirectData[] = "1.3.6.1.4.1.311.2.1.4";
constexpr char kSpcPeImageData[] = "1.3.6.1.4.1.311.2.1.15";
constexpr char kRfc3161Timestamp[] = "1.3.6.1.4.1.311.3.3.1";
constexpr char kSpcNestedSignature[] = "1.3.6.1.4.1.311.2.4.1";

constexpr uint16_t kWinCertRevision2 = 0x0200;
constexpr uint16_t kWinCertTypePkcsSignedData = 2;

Asn1Object Oid(const char* dotted) { return Asn1Object(OBJ_txt2obj(dotted, 1)); }

// Drains OpenSSL's error queue of this thread; returns its first reason.
std::string OpenSslError() {
  std::string reason;
  while (unsigned long e = ERR_get_error()) {
    if (reason.empty()) {
      char buf[256];
      ERR_error_string_n(e, buf, sizeof(buf));
      reason = buf;
    }
  }
  return reason;
}

std::string WithReason(std::string what) {
  std::string reason = OpenSslError();
  return reason.empty() ? what : what + ": " + reason;
}

std::string Iso8601(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::optional<time_t> ToUnixTime(const ASN1_TIME* t) {
  struct tm tm;
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return std::nullopt;
  return timegm(&tm);
}

// ---------------------------------------------------------------- the program's bytes

// A package is refused unread past this size: PE offsets are 32-bit, and
// Windows loads no image of 2 GiB or more.
constexpr uint64_t kLargestPackage = uint64_t{2} << 30;
// A signature with its chain and timestamps takes some kilobytes; a table
// larger than this holds something else, and is refused unread.
constexpr uint64_t kLargestTable = uint64_t{1} << 20;
// What the image hash reads at a time.
constexpr size_t kPiece = size_t{1} << 20;

// The bytes could not be had (a read error, a file cut short while read).
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the program's bytes come from: memory, or a file read piece by
// piece, so that nothing near its size is held at once. Callers check
// every range against size() first.
class Source {
 public:
  explicit Source(uint64_t size) : size_(size) {}
  virtual ~Source() = default;
  uint64_t size() const { return size_; }
  bool Has(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }
  // n bytes at `at`, in scratch or straight from memory; valid until the
  // next read into the same scratch. Throws ReadError.
  virtual std::span<const uint8_t> Read(uint64_t at, size_t n, std::vector<uint8_t>* scratch) const = 0;

 private:
  uint64_t size_;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : Source(bytes.size()), bytes_(bytes) {}
  std::span<const uint8_t> Read(uint64_t at, size_t n, std::vector<uint8_t>*) const override {
    if (!Has(at, n)) throw ReadError("read past the end");
    return bytes_.subspan(at, n);
  }

 private:
  std::span<const uint8_t> bytes_;
};

class FileSource : public Source {
 public:
  FileSource(int fd, uint64_t size) : Source(size), fd_(fd) {}
  std::span<const uint8_t> Read(uint64_t at, size_t n, std::vector<uint8_t>* scratch) const override {
    if (!Has(at, n)) throw ReadError("read past the end");
    scratch->resize(n);
    for (size_t done = 0; done < n;) {
      const ssize_t got = pread(fd_, scratch->data() + done, n - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ReadError(std::strerror(errno));
      if (got == 0) throw ReadError("the file became shorter while it was read");
      done += static_cast<size_t>(got);
    }
    return *scratch;
  }

 private:
  int fd_;
};

uint32_t Le16(std::span<const uint8_t> b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint64_t RoundUp8(uint64_t n) { return (n + 7) / 8 * 8; }

// ---------------------------------------------------------------- PE layout

struct PeLayout {
  uint64_t checksum = 0;    // the 4-byte checksum field
  uint64_t cert_entry = 0;  // the 8-byte certificate-table directory entry
  uint64_t table_offset = 0, table_size = 0;  // both 0 when unsigned
};

// Reads the headers down to the certificate table, each piece checked
// against the file's size before it is read; an error text when they are
// not those of a well-formed program. Reads at most the headers: 64 KiB of
// optional header and 2.6 MB of section table when both are at their
// largest.
std::optional<std::string> ReadLayout(const Source& src, PeLayout* pe) {
  std::vector<uint8_t> scratch, opt_bytes;
  if (!src.Has(0, 64)) return "no DOS header";
  std::span<const uint8_t> dos = src.Read(0, 64, &scratch);
  if (dos[0] != 'M' || dos[1] != 'Z') return "no DOS header";
  const uint64_t pe_offset = Le32(dos, 0x3C);
  if (!src.Has(pe_offset, 24)) return "no PE header";
  std::span<const uint8_t> coff = src.Read(pe_offset, 24, &scratch);
  if (std::memcmp(coff.data(), "PE\0\0", 4) != 0) return "no PE header";
  const uint32_t sections = Le16(coff, 6), opt_size = Le16(coff, 20);
  const uint64_t opt_at = pe_offset + 24;
  if (!src.Has(opt_at, opt_size)) return "optional header past the end of the file";
  if (opt_size < 2) return "optional header too short";
  std::span<const uint8_t> opt = src.Read(opt_at, opt_size, &opt_bytes);

  uint64_t fixed_size, count_at;  // optional header before the data directories; their count
  const uint32_t magic = Le16(opt, 0);
  if (magic == 0x10B) {  // PE32
    fixed_size = 96, count_at = 92;
  } else if (magic == 0x20B) {  // PE32+
    fixed_size = 112, count_at = 108;
  } else {
    return "unknown optional header magic";
  }
  if (opt_size < fixed_size) return "optional header too short";
  const uint64_t size_of_headers = Le32(opt, 60);
  const uint64_t directories = Le32(opt, count_at);
  if (directories > (opt_size - fixed_size) / 8) return "data directories past the optional header";

  const uint64_t section_table = opt_at + opt_size;
  if (section_table + uint64_t{sections} * 40 > size_of_headers || size_of_headers > src.size())
    return "section table past the headers";

  pe->checksum = opt_at + 64;
  pe->cert_entry = 0;
  pe->table_offset = pe->table_size = 0;
  uint64_t signed_end = src.size();
  if (directories > 4) {
    pe->cert_entry = opt_at + fixed_size + 4 * 8;
    const uint64_t offset = Le32(opt, fixed_size + 4 * 8), size = Le32(opt, fixed_size + 4 * 8 + 4);
    if (offset != 0 || size != 0) {
      // The table is not hashed, so it must sit alone at the very end.
      if (offset == 0 || size < 8) return "certificate table entry half empty";
      if (offset % 8 != 0 || size % 8 != 0) return "certificate table not aligned to 8 bytes";
      if (offset < size_of_headers) return "certificate table inside the headers";
      if (offset + size > src.size()) return "certificate table past the end of the file";
      if (offset + size < src.size()) return "data after the certificate table";
      pe->table_offset = offset;
      pe->table_size = size;
      signed_end = offset;
    }
  }

  // No section may reach into the unhashed table (or past the file).
  std::span<const uint8_t> table = src.Read(section_table, uint64_t{sections} * 40, &scratch);
  for (uint32_t i = 0; i < sections; ++i) {
    const uint64_t raw_size = Le32(table, i * 40 + 16), raw_offset = Le32(table, i * 40 + 20);
    if (raw_size == 0) continue;
    if (raw_offset < size_of_headers || raw_offset + raw_size > signed_end)
      return "section " + std::to_string(i) + " outside the signed part of the file";
  }
  return std::nullopt;
}

// Reads the certificate table, which must hold exactly one WIN_CERTIFICATE
// of Authenticode's PKCS#7 SignedData and nothing else: Windows accepts
// further entries and bytes after the signature, but none of them is
// signed, so they could carry anything. On success *entry is the entry's
// content after its 8-byte header (the signature and up to 7 zero bytes,
// checked once the signature's length is known).
std::optional<std::string> ReadCertificateTable(const Source& src, const PeLayout& pe, std::vector<uint8_t>* table,
                                                std::span<const uint8_t>* entry) {
  if (pe.table_size > kLargestTable)
    return "certificate table of " + std::to_string(pe.table_size) + " bytes, far more than a signature needs";
  std::span<const uint8_t> t = src.Read(pe.table_offset, pe.table_size, table);
  if (t.data() != table->data()) table->assign(t.begin(), t.end());
  t = *table;
  const uint64_t length = Le32(t, 0);
  const uint32_t revision = Le16(t, 4), type = Le16(t, 6);
  if (length < 8) return "certificate length below its header";
  if (length > t.size()) return "certificate entry longer than the table";
  if (revision != kWinCertRevision2 || type != kWinCertTypePkcsSignedData)
    return "certificate is not a PKCS#7 signature";
  const uint64_t end = RoundUp8(length);
  if (end < t.size()) {
    const uint64_t rest = t.size() - end;
    const bool entry_like = rest >= 8 && Le32(t, end) >= 8 && Le32(t, end) <= rest;
    return (entry_like ? "a second certificate entry" : "data after the certificate entry") + std::string(" (") +
           std::to_string(rest) + " bytes)";
  }
  if (std::any_of(t.begin() + length, t.end(), [](uint8_t c) { return c != 0; }))
    return "non-zero padding after the certificate entry";
  *entry = t.subspan(8, length - 8);
  return std::nullopt;
}

// ---------------------------------------------------------------- signed content

// The digests Authenticode uses today; MD5 and the unknown are refused.
const EVP_MD* AllowedDigest(const ASN1_OBJECT* algorithm) {
  switch (OBJ_obj2nid(algorithm)) {
    case NID_sha1: return EVP_sha1();
    case NID_sha256: return EVP_sha256();
    case NID_sha384: return EVP_sha384();
    case NID_sha512: return EVP_sha512();
    default: return nullptr;
  }
}

struct IndirectData {
  const EVP_MD* md = nullptr;
  std::span<const uint8_t> digest;
  std::span<const uint8_t> body;  // the content without its SEQUENCE header: what is signed
};

std::optional<std::string> ReadIndirectData(PKCS7* p7, Asn1Sequence* keep, DigestInfo* keep_digest,
                                            IndirectData* out) {
  if (!PKCS7_type_is_signed(p7) || p7->d.sign == nullptr || p7->d.sign->contents == nullptr)
    return "not a PKCS#7 SignedData";
  PKCS7* contents = p7->d.sign->contents;
  Asn1Object spc_indirect = Oid(kSpcIndirectData);
  if (contents->type == nullptr || OBJ_cmp(contents->type, spc_indirect.get()) != 0)
    return "signed content is not SpcIndirectDataContent";
  const ASN1_TYPE* other = contents->d.other;
  if (other == nullptr || other->type != V_ASN1_SEQUENCE || other->value.sequence == nullptr)
    return "SpcIndirectDataContent is not a SEQUENCE";
  const unsigned char* der = other->value.sequence->data;
  const long der_len = other->value.sequence->length;

  const unsigned char* p = der;
  long body_len;
  int tag, cls;
  if (ASN1_get_object(&p, &body_len, &tag, &cls, der_len) != V_ASN1_CONSTRUCTED ||
      tag != V_ASN1_SEQUENCE || body_len != der_len - (p - der))
    return "SpcIndirectDataContent has a bad length";
  out->body = {p, static_cast<size_t>(body_len)};

  p = der;
  keep->reset(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, der_len));
  if (!*keep || p != der + der_len || sk_ASN1_TYPE_num(keep->get()) != 2)
    return "SpcIndirectDataContent does not parse";
  const ASN1_TYPE* data = sk_ASN1_TYPE_value(keep->get(), 0);
  const ASN1_TYPE* digest = sk_ASN1_TYPE_value(keep->get(), 1);
  if (data->type != V_ASN1_SEQUENCE || digest->type != V_ASN1_SEQUENCE)
    return "SpcIndirectDataContent does not parse";

  p = data->value.sequence->data;
  Asn1Sequence attribute(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, data->value.sequence->length));
  Asn1Object pe_image = Oid(kSpcPeImageData);
  if (!attribute || sk_ASN1_TYPE_num(attribute.get()) < 1 ||
      sk_ASN1_TYPE_value(attribute.get(), 0)->type != V_ASN1_OBJECT ||
      OBJ_cmp(sk_ASN1_TYPE_value(attribute.get(), 0)->value.object, pe_image.get()) != 0)
    return "signed data is not a PE image's";

  p = digest->value.sequence->data;
  keep_digest->reset(d2i_X509_SIG(nullptr, &p, digest->value.sequence->length));
  if (!*keep_digest) return "image digest does not parse";
  const X509_ALGOR* alg;
  const ASN1_OCTET_STRING* value;
  X509_SIG_get0(keep_digest->get(), &alg, &value);
  const ASN1_OBJECT* alg_oid;
  X509_ALGOR_get0(&alg_oid, nullptr, nullptr, alg);
  out->md = AllowedDigest(alg_oid);
  if (out->md == nullptr) return "unsupported image digest algorithm";
  if (value->length != EVP_MD_get_size(out->md)) return "image digest has the wrong length";
  out->digest = {value->data, static_cast<size_t>(value->length)};
  return std::nullopt;
}

// The Authenticode image hash: the whole file up to the certificate table,
// less the checksum and the table's directory entry, read a piece at a
// time. Padding the signer added before the table lies before it, so it is
// hashed like any byte.
bool ImageDigest(const Source& src, const PeLayout& pe, const EVP_MD* md, std::vector<uint8_t>* out) {
  MdContext ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return false;
  const std::pair<uint64_t, uint64_t> ranges[] = {
      {0, pe.checksum}, {pe.checksum + 4, pe.cert_entry}, {pe.cert_entry + 8, pe.table_offset}};
  std::vector<uint8_t> scratch;
  for (const auto& [begin, end] : ranges) {
    for (uint64_t at = begin; at < end;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
      const std::span<const uint8_t> piece = src.Read(at, n, &scratch);
      if (EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) != 1) return false;
      at += n;
    }
  }
  unsigned int n = 0;
  out->resize(EVP_MAX_MD_SIZE);
  const bool ok = EVP_DigestFinal_ex(ctx.get(), out->data(), &n) == 1;
  out->resize(n);
  return ok;
}

// ---------------------------------------------------------------- certificates

Store LoadStore(const TrustStore& trust, std::string* error) {
  Store store(X509_STORE_new());
  if (!store) {
    *error = WithReason("cannot make a certificate store");
    return nullptr;
  }
  if (!trust.ca_file.empty() && X509_STORE_load_file(store.get(), trust.ca_file.c_str()) != 1) {
    *error = WithReason("cannot load the trust store " + trust.ca_file);
    return nullptr;
  }
  if (!trust.ca_dir.empty() && X509_STORE_load_path(store.get(), trust.ca_dir.c_str()) != 1) {
    *error = WithReason("cannot load the trust store " + trust.ca_dir);
    return nullptr;
  }
  return store;
}

bool IsTimeError(int error) {
  return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
}

// Verifies cert's chain to the store at the given time, for the given
// purpose when not 0. Returns X509_V_OK (and the chain) or the error.
int VerifyChain(X509_STORE* store, X509* cert, STACK_OF(X509)* untrusted, time_t at, int purpose,
                Chain* chain_out) {
  StoreContext ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, cert, untrusted) != 1) return X509_V_ERR_OUT_OF_MEM;
  X509_STORE_CTX_set_time(ctx.get(), 0, at);
  if (purpose != 0) X509_STORE_CTX_set_purpose(ctx.get(), purpose);
  if (X509_verify_cert(ctx.get()) != 1) {
    int error = X509_STORE_CTX_get_error(ctx.get());
    return error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
  }
  if (chain_out != nullptr) chain_out->reset(X509_STORE_CTX_get1_chain(ctx.get()));
  return X509_V_OK;
}

// Code signing is allowed by every certificate of the chain below the root
// that restricts its extended key usage; the signer's key may sign.
bool ChainAllowsCodeSigning(STACK_OF(X509)* chain) {
  const int n = sk_X509_num(chain);
  for (int i = 0; i + 1 < n; ++i) {
    X509* x = sk_X509_value(chain, i);
    const uint32_t flags = X509_get_extension_flags(x);
    if ((flags & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(x) & (XKU_CODE_SIGN | XKU_ANYEKU)))
      return false;
    if (i == 0 && (flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(x) & KU_DIGITAL_SIGNATURE)) return false;
  }
  return true;
}

std::string CommonName(X509* cert, bool* single) {
  const X509_NAME* name = X509_get_subject_name(cert);
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  *single = at >= 0 && X509_NAME_get_index_by_NID(name, NID_commonName, at) < 0;
  if (at < 0) return "";
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  if (n < 0) {
    *single = false;
    return "";
  }
  std::string cn(reinterpret_cast<char*>(utf8), n);
  OPENSSL_free(utf8);
  return cn;
}

// Checks si's signature (and its messageDigest attribute, when it has
// signed attributes) over `content`, by cert's key.
bool VerifySignerInfo(PKCS7* p7, PKCS7_SIGNER_INFO* si, X509* cert, std::span<const uint8_t> content) {
  const EVP_MD* md = si->digest_alg ? AllowedDigest(si->digest_alg->algorithm) : nullptr;
  if (md == nullptr || content.size() > INT32_MAX) return false;
  // PKCS7_signatureVerify takes the digest from an md BIO the content went through.
  Bio chain(BIO_new(BIO_f_md()));
  if (!chain || BIO_set_md(chain.get(), md) != 1) return false;
  BIO* source = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  if (source == nullptr) return false;
  BIO_push(chain.get(), source);
  char sink[4096];
  while (BIO_read(chain.get(), sink, sizeof(sink)) > 0) {
  }
  return PKCS7_signatureVerify(chain.get(), p7, si, cert) == 1;
}

X509* CertificateOf(PKCS7* p7, PKCS7_SIGNER_INFO* si) {
  if (si->issuer_and_serial == nullptr) return nullptr;
  return X509_find_by_issuer_and_serial(p7->d.sign->cert, si->issuer_and_serial->issuer,
                                        si->issuer_and_serial->serial);
}

// ---------------------------------------------------------------- timestamps

struct Timestamp {
  std::optional<time_t> time;  // set when a timestamp verified
  std::string note;            // what was found, for the detail
};

// An RFC 3161 token in the signer's unsigned attributes, over the signature.
std::optional<time_t> VerifyRfc3161(PKCS7* p7, PKCS7_SIGNER_INFO* si, const ASN1_TYPE* value,
                                    const TrustStore& trust, std::string* why) {
  if (value->type != V_ASN1_SEQUENCE) {
    *why = "RFC 3161 timestamp is not a SEQUENCE";
    return std::nullopt;
  }
  const unsigned char* p = value->value.sequence->data;
  Pkcs7 token(d2i_PKCS7(nullptr, &p, value->value.sequence->length));
  TstInfo info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
  std::optional<time_t> when = info ? ToUnixTime(TS_TST_INFO_get_time(info.get())) : std::nullopt;
  if (!when) {
    *why = WithReason("RFC 3161 timestamp does not parse");
    return std::nullopt;
  }
  // The authority's chain is judged at the time it vouches for.
  Store store = LoadStore(trust, why);
  if (!store) return std::nullopt;
  X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store.get()), *when);
  TsVerifyContext ctx(TS_VERIFY_CTX_new());
  if (!ctx) {
    *why = WithReason("cannot check the timestamp");
    return std::nullopt;
  }
  // The context owns what it is given.
  TS_VERIFY_CTX_set_flags(ctx.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_DATA);
  TS_VERIFY_CTX_set_data(ctx.get(), BIO_new_mem_buf(si->enc_digest->data, si->enc_digest->length));
  TS_VERIFY_CTX_set_store(ctx.get(), store.release());
  TS_VERIFY_CTX_set_certs(ctx.get(), X509_chain_up_ref(p7->d.sign->cert));
  if (TS_RESP_verify_token(ctx.get(), token.get()) != 1) {
    *why = WithReason("RFC 3161 timestamp does not verify");
    return std::nullopt;
  }
  return when;
}

// A legacy Authenticode countersignature: a SignerInfo over the signature.
std::optional<time_t> VerifyCountersignature(PKCS7* p7, PKCS7_SIGNER_INFO* si, const ASN1_TYPE* value,
                                             const TrustStore& trust, std::string* why) {
  if (value->type != V_ASN1_SEQUENCE) {
    *why = "countersignature is not a SEQUENCE";
    return std::nullopt;
  }
  const unsigned char* p = value->value.sequence->data;
  SignerInfo counter(d2i_PKCS7_SIGNER_INFO(nullptr, &p, value->value.sequence->length));
  if (!counter) {
    *why = WithReason("countersignature does not parse");
    return std::nullopt;
  }
  const ASN1_TYPE* signing_time = PKCS7_get_signed_attribute(counter.get(), NID_pkcs9_signingTime);
  std::optional<time_t> when;
  if (signing_time && (signing_time->type == V_ASN1_UTCTIME || signing_time->type == V_ASN1_GENERALIZEDTIME))
    when = ToUnixTime(signing_time->value.utctime);
  X509* tsa = CertificateOf(p7, counter.get());
  if (!when || !tsa) {
    *why = "countersignature lacks its time or certificate";
    return std::nullopt;
  }
  if (!VerifySignerInfo(p7, counter.get(), tsa, {si->enc_digest->data, static_cast<size_t>(si->enc_digest->length)})) {
    *why = WithReason("countersignature does not verify");
    return std::nullopt;
  }
  Store store = LoadStore(trust, why);
  if (!store) return std::nullopt;
  const int error = VerifyChain(store.get(), tsa, p7->d.sign->cert, *when, X509_PURPOSE_TIMESTAMP_SIGN, nullptr);
  if (error != X509_V_OK) {
    *why = std::string("countersigner: ") + X509_verify_cert_error_string(error);
    return std::nullopt;
  }
  return when;
}

Timestamp FindTimestamp(PKCS7* p7, PKCS7_SIGNER_INFO* si, const TrustStore& trust) {
  Timestamp ts;
  Asn1Object rfc3161 = Oid(kRfc3161Timestamp);
  const int at = X509at_get_attr_by_OBJ(si->unauth_attr, rfc3161.get(), -1);
  std::string why;
  if (at >= 0) {
    X509_ATTRIBUTE* attr = X509at_get_attr(si->unauth_attr, at);
    const ASN1_TYPE* value = X509_ATTRIBUTE_count(attr) == 1 ? X509_ATTRIBUTE_get0_type(attr, 0) : nullptr;
    ts.time = value ? VerifyRfc3161(p7, si, value, trust, &why) : std::nullopt;
    if (!value) why = "RFC 3161 timestamp attribute is not single-valued";
    ts.note = ts.time ? "RFC 3161 timestamp " + Iso8601(*ts.time) : "timestamp ignored: " + why;
    return ts;
  }
  const ASN1_TYPE* counter = PKCS7_get_attribute(si, NID_pkcs9_countersignature);
  if (counter != nullptr) {
    ts.time = VerifyCountersignature(p7, si, counter, trust, &why);
    ts.note = ts.time ? "Authenticode timestamp " + Iso8601(*ts.time) : "timestamp ignored: " + why;
  }
  return ts;
}

// ---------------------------------------------------------------- the check

// The signer's unsigned attributes are not covered by its signature: only
// one timestamp of either kind may stand there. A nested signature (a
// second signer, as dual-signed programs carry) or any other attribute is
// refused like bytes beside the signature.
std::optional<std::string> CheckUnsignedAttributes(PKCS7_SIGNER_INFO* si) {
  Asn1Object rfc3161 = Oid(kRfc3161Timestamp), nested = Oid(kSpcNestedSignature);
  int timestamps = 0;
  for (int i = 0; i < X509at_get_attr_count(si->unauth_attr); ++i) {
    const ASN1_OBJECT* type = X509_ATTRIBUTE_get0_object(X509at_get_attr(si->unauth_attr, i));
    if (OBJ_cmp(type, nested.get()) == 0) return "a second signature nested in the first";
    if (OBJ_cmp(type, rfc3161.get()) == 0 || OBJ_obj2nid(type) == NID_pkcs9_countersignature) {
      ++timestamps;
      continue;
    }
    char oid[80];
    OBJ_obj2txt(oid, sizeof(oid), type, 1);
    return std::string("unsigned attribute ") + oid + " beside the signature";
  }
  if (timestamps > 1) return "more than one timestamp";
  return std::nullopt;
}

SignatureCheck Verify(const Source& src, std::string_view expected, const TrustStore& trust) {
  SignatureCheck out;
  auto fail = [&out](SignatureStatus status, std::string detail) {
    out.status = status;
    out.detail = std::move(detail);
    return out;
  };

  if (src.size() > kLargestPackage)
    return fail(SignatureStatus::kMalformed,
                "too large: " + std::to_string(src.size()) + " bytes, over the 2 GiB a program can have");
  PeLayout pe;
  if (auto error = ReadLayout(src, &pe)) return fail(SignatureStatus::kMalformed, *error);
  if (pe.table_size == 0) return fail(SignatureStatus::kUnsigned, "no certificate table");

  std::vector<uint8_t> table;
  std::span<const uint8_t> entry;
  if (auto error = ReadCertificateTable(src, pe, &table, &entry)) return fail(SignatureStatus::kMalformed, *error);
  const unsigned char* p = entry.data();
  Pkcs7 p7(d2i_PKCS7(nullptr, &p, static_cast<long>(entry.size())));
  if (!p7) return fail(SignatureStatus::kMalformed, WithReason("signature does not parse"));
  // The signature fills its entry, and so the table, but for the zero
  // padding up to the next multiple of 8.
  const uint64_t signature_end = 8 + static_cast<uint64_t>(p - entry.data());
  if (RoundUp8(signature_end) != pe.table_size)
    return fail(SignatureStatus::kMalformed, "signature of " + std::to_string(signature_end - 8) +
                                                 " bytes in a certificate table of " +
                                                 std::to_string(pe.table_size));
  if (std::any_of(p, entry.data() + entry.size(), [](uint8_t c) { return c != 0; }))
    return fail(SignatureStatus::kMalformed, "data after the signature");

  Asn1Sequence keep;
  DigestInfo keep_digest;
  IndirectData indirect;
  if (auto error = ReadIndirectData(p7.get(), &keep, &keep_digest, &indirect))
    return fail(SignatureStatus::kMalformed, *error);
  STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7.get());
  if (sk_PKCS7_SIGNER_INFO_num(infos) != 1) return fail(SignatureStatus::kMalformed, "not exactly one signer");
  PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(infos, 0);
  if (si->enc_digest == nullptr) return fail(SignatureStatus::kMalformed, "signer has no signature");
  if (auto error = CheckUnsignedAttributes(si)) return fail(SignatureStatus::kMalformed, *error);

  std::vector<uint8_t> actual;
  if (!ImageDigest(src, pe, indirect.md, &actual)) return fail(SignatureStatus::kUnreadable, WithReason("cannot hash"));
  if (actual.size() != indirect.digest.size() ||
      CRYPTO_memcmp(actual.data(), indirect.digest.data(), actual.size()) != 0)
    return fail(SignatureStatus::kBadDigest, std::string(EVP_MD_get0_name(indirect.md)) + " image digest differs");

  // The signature over the signed content; the chain is judged below.
  X509* signer = CertificateOf(p7.get(), si);
  if (signer == nullptr) return fail(SignatureStatus::kBadSignature, "signer certificate missing");
  if (!VerifySignerInfo(p7.get(), si, signer, indirect.body))
    return fail(SignatureStatus::kBadSignature, WithReason("signature does not verify"));
  bool single_cn = false;
  out.signer = CommonName(signer, &single_cn);

  std::string error;
  Store store = LoadStore(trust, &error);
  if (!store) return fail(SignatureStatus::kUnreadable, error);

  // As Windows does: a trusted timestamp fixes the time the chain is judged at.
  const Timestamp ts = FindTimestamp(p7.get(), si, trust);
  const time_t at = ts.time.value_or(time(nullptr));
  std::string when = (ts.time ? "at " : "now, ") + Iso8601(at) + (ts.note.empty() ? "" : " (" + ts.note + ")");
  Chain chain;
  const int chain_error = VerifyChain(store.get(), signer, p7->d.sign->cert, at, 0, &chain);
  if (chain_error != X509_V_OK) {
    return fail(IsTimeError(chain_error) ? SignatureStatus::kExpired : SignatureStatus::kUntrustedChain,
                std::string(X509_verify_cert_error_string(chain_error)) + ", judged " + when);
  }
  if (!ChainAllowsCodeSigning(chain.get()))
    return fail(SignatureStatus::kUntrustedChain, "certificate not for code signing");
  if (!single_cn || expected.empty() || out.signer != expected)
    return fail(SignatureStatus::kOtherSigner, "signed by \"" + out.signer + "\"");
  return fail(SignatureStatus::kVerified, "chain judged " + when);
}

}  // namespace

SignatureCheck VerifyCodeSignature(std::span<const uint8_t> image, std::string_view expected_signer,
                                   const TrustStore& trust) {
  ERR_clear_error();
  SignatureCheck check = Verify(MemorySource(image), expected_signer, trust);
  ERR_clear_error();
  return check;
}

SignatureCheck VerifyCodeSignature(const std::string& path, std::string_view expected_signer,
                                   const TrustStore& trust) {
  SignatureCheck unreadable;
  // Without blocking: opening a pipe would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    unreadable.detail = "cannot read " + path + ": " + std::strerror(errno);
    return unreadable;
  }
  struct stat st;
  SignatureCheck check;
  if (fstat(fd, &st) != 0) {
    unreadable.detail = "cannot read " + path + ": " + std::strerror(errno);
    check = unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    unreadable.detail = "cannot read " + path + ": not a regular file";
    check = unreadable;
  } else {
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ERR_clear_error();
    try {
      check = Verify(FileSource(fd, static_cast<uint64_t>(st.st_size)), expected_signer, trust);
    } catch (const ReadError& e) {
      unreadable.detail = "cannot read " + path + ": " + e.what();
      check = unreadable;
    }
    ERR_clear_error();
  }
  close(fd);
  return check;
}

}  // namespace platform
