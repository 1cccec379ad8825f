// Authenticode checks on programs signed at test time (see
// tests/fixtures/make_signed_pe.py), with `osslsigncode verify` as referee.
#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_signature.h"
#include "tests/fixtures/signed_programs.h"

namespace {

namespace fs = std::filesystem;
using platform::SignatureStatus;
using platform::TrustStore;
using platform::VerifyCodeSignature;

using test_fixtures::kNearMiss;
using test_fixtures::kSigner;

// A file that can't be opened yields an empty vector rather than an error, so callers that go on
// to index the bytes first assert that they are not empty.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends, and a check that opens the path right afterwards sees all the bytes.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct Outcome {
  bool started = false;
  // Stays -1 both when the program did not start and when a signal ended it; `started` tells the
  // two apart.
  int exit_code = -1;
  std::string output;
};

// `args` is taken by value because argv points into the strings' own buffers: they have to be
// writable and must stay in place until the spawn returns.
Outcome RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar *out = nullptr, *err = nullptr;
  gint status = 0;
  Outcome run;
  // Waits for the program to end and collects both of its output streams. `status` is a raw wait
  // status, not an exit code, hence the WIFEXITED and WEXITSTATUS below.
  run.started = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                             &status, nullptr);
  if (run.started) {
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Standard output comes first and standard error after it, so the text does not show how the
    // two were interleaved.
    run.output = std::string(out ? out : "") + (err ? err : "");
  }
  // After a failed start both pointers are still null, which g_free accepts.
  g_free(out);
  g_free(err);
  return run;
}

// Little-endian, as PE fields are: the bytes 00 01 00 00 give 0x100. The top byte is cast before
// its shift because 0x80 or more, shifted by 24 as a signed int, would not fit. Nothing is
// bounds-checked, so at + 4 must lie within the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Overwrites four bytes in place and never grows the vector; a caller that needs more room resizes
// first.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets in a program the tests rewrite, read the plain way.
struct Offsets {
  // Positions counted from the start of the file, so they index the byte vector directly.
  size_t pe, opt, checksum, directories, cert_entry, section_table;
  // The certificate table's directory entry holds a file offset, unlike the other data
  // directories, which hold addresses in the loaded image. No translation through the sections is
  // needed. Both values are 0 in a program without a table.
  uint32_t table_offset, table_size;
};
Offsets Locate(const std::vector<uint8_t>& b) {
  Offsets o;
  // The DOS header keeps the position of the PE signature at 0x3C.
  o.pe = U32(b, 0x3C);
  // Skips the 4-byte PE signature and the 20-byte COFF header.
  o.opt = o.pe + 24;
  // The magic is little-endian: 0B 02 is 0x20B, PE32+. Anything else is treated as PE32, whose
  // layout differs from the stack and heap sizes onward.
  const bool plus = b[o.opt] == 0x0B && b[o.opt + 1] == 0x02;
  // The same distance in both formats: PE32+ widens the image base by four bytes but drops the
  // four-byte field before it.
  o.checksum = o.opt + 64;
  // This is the count of data directories, not the first of them; the directories start four bytes
  // further on.
  o.directories = o.opt + (plus ? 108 : 92);
  // Directory entries take 8 bytes each and the certificate table has index 4, hence the 32. For
  // PE32 that makes opt + 128, for PE32+ opt + 144.
  o.cert_entry = o.opt + (plus ? 112 : 96) + 32;
  // The section table follows the optional header, whose size is the 16-bit field 16 bytes into
  // the COFF header, at pe + 20. A size of 0xF0 puts the table at opt + 240.
  o.section_table = o.opt + (b[o.pe + 20] | b[o.pe + 21] << 8);
  o.table_offset = U32(b, o.cert_entry);
  o.table_size = U32(b, o.cert_entry + 4);
  return o;
}

// The fixtures are made once per test process into a temporary folder.
class CodeSignature : public ::testing::Test {
 protected:
  // Failures are kept in setup_error_ instead of being asserted here, so that SetUp can fail each
  // test with the reason. If making the programs fails, dir_ stays empty and the rest is skipped.
  static void SetUpTestSuite() {
    test_fixtures::SignedPrograms made = test_fixtures::MakeSignedPrograms(QUORVEL_FIXTURES_DIR, "quorvel-signature");
    if (made.dir.empty()) {
      setup_error_ = made.error;
      return;
    }
    dir_ = made.dir;
    // The same root as a hashed certificate folder.
    fs::create_directories(dir_ + "/roots");
    fs::copy_file(dir_ + "/root.pem", dir_ + "/roots/root.pem");
    // OpenSSL finds a certificate in a folder by a file name derived from its subject's hash.
    // Rehash creates those names; without them root.pem would lie in the folder unseen and the
    // RootFolder() case would end as an untrusted chain.
    Outcome run = RunProgram({"openssl", "rehash", dir_ + "/roots"});
    if (!run.started || run.exit_code != 0) setup_error_ = "openssl rehash failed: " + run.output;
  }
  // Checks dir_, not setup_error_: after a failed rehash the folder exists and still has to go.
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // A fatal failure in SetUp keeps the test body from running, so no test works on fixtures that
  // were not made.
  void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

  // The folder is shared by the whole suite and the tests write their own programs into it. A new
  // test needs file names that neither the fixtures nor another test uses.
  static std::string At(const std::string& name) { return dir_ + "/" + name; }
  // The first member is a bundle file, the second a hashed folder. Root() and RootFolder() offer
  // the same root by one route each, so each route is tested without help from the other.
  static TrustStore Root() { return {At("root.pem"), ""}; }
  static TrustStore OtherRoot() { return {At("other_root.pem"), ""}; }
  static TrustStore RootFolder() { return {"", At("roots")}; }

  // osslsigncode's verdict with the same roots for signer and timestamp.
  static bool RefereeAccepts(const std::string& file, const std::string& ca, std::string* log) {
    // The one CA file serves for the signer's chain and the timestamp's alike, matching our check,
    // which takes a single trust store. Revocation lists are left out of the verdict with
    // -ignore-crl.
    Outcome run = RunProgram({"osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile", ca, "-ignore-crl", "-in", file});
    *log = run.output;
    // Not fatal, since an ASSERT cannot be used in a function that returns a value. The exit code
    // is then still -1 and the result false, but the test has already failed with the real cause.
    EXPECT_TRUE(run.started) << "osslsigncode did not start";
    return run.exit_code == 0;
  }

  static inline std::string dir_;
  static inline std::string setup_error_;
};

TEST_F(CodeSignature, VerdictForEachFixture) {
  struct Case {
    const char* file;
    TrustStore trust;
    SignatureStatus status;
    // Empty where no signer is to be reported: unsigned, malformed or unreadable programs and
    // those with a bad digest or signature. A chain that is expired or untrusted, or a trust store
    // that can't be read, still leaves the signer's name in the result.
    const char* signer;  // what the result names as signer
  };
  const Case cases[] = {
      {"valid_sha256.exe", Root(), SignatureStatus::kVerified, kSigner},   // PE32, RFC 3161 timestamp
      {"valid64_sha1.exe", Root(), SignatureStatus::kVerified, kSigner},   // PE32+, no timestamp
      {"valid64_sha1.exe", RootFolder(), SignatureStatus::kVerified, kSigner},
      {"valid_sha256.exe", OtherRoot(), SignatureStatus::kUntrustedChain, kSigner},
      {"valid64_sha1.exe", TrustStore{}, SignatureStatus::kUntrustedChain, kSigner},
      {"unsigned.exe", Root(), SignatureStatus::kUnsigned, ""},
      {"unsigned64.exe", Root(), SignatureStatus::kUnsigned, ""},
      {"tampered.exe", Root(), SignatureStatus::kBadDigest, ""},
      {"bad_signature.exe", Root(), SignatureStatus::kBadSignature, ""},
      {"other_signer.exe", Root(), SignatureStatus::kOtherSigner, kNearMiss},
      {"server_cert.exe", Root(), SignatureStatus::kUntrustedChain, kSigner},
      {"expired.exe", Root(), SignatureStatus::kExpired, kSigner},
      {"expired_timestamped.exe", Root(), SignatureStatus::kVerified, kSigner},
      {"expired_late_timestamp.exe", Root(), SignatureStatus::kExpired, kSigner},
      {"expired_foreign_timestamp.exe", Root(), SignatureStatus::kExpired, kSigner},
      {"truncated_table.exe", Root(), SignatureStatus::kMalformed, ""},
      {"past_end.exe", Root(), SignatureStatus::kMalformed, ""},
      {"setup.exe", Root(), SignatureStatus::kMalformed, ""},
      {"missing.exe", Root(), SignatureStatus::kUnreadable, ""},
      {"valid64_sha1.exe", TrustStore{At("missing.pem"), ""}, SignatureStatus::kUnreadable, kSigner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    platform::SignatureCheck check = VerifyCodeSignature(At(c.file), kSigner, c.trust);
    // Compared by name so that a mismatch prints words instead of enum numbers; the std::string on
    // one side makes it a comparison of text.
    EXPECT_EQ(platform::SignatureStatusName(check.status), std::string(platform::SignatureStatusName(c.status)))
        << check.detail;
    EXPECT_EQ(check.signer, c.signer);
    EXPECT_EQ(check.verified(), c.status == SignatureStatus::kVerified);
    // The program in memory goes through the same reader.
    if (fs::exists(At(c.file))) {
      // missing.exe has no bytes to hand over and is skipped. For the others even the detail must
      // be equal, so it cannot mention the path or how the program was read.
      const std::vector<uint8_t> bytes = ReadBytes(At(c.file));
      platform::SignatureCheck in_memory = VerifyCodeSignature(std::span<const uint8_t>(bytes), kSigner, c.trust);
      EXPECT_EQ(in_memory.status, check.status) << in_memory.detail;
      EXPECT_EQ(in_memory.detail, check.detail);
    }
  }
}

TEST_F(CodeSignature, TimestampFixesTheTimeTheChainIsJudgedAt) {
  platform::SignatureCheck check = VerifyCodeSignature(At("expired_timestamped.exe"), kSigner, Root());
  ASSERT_TRUE(check.verified()) << check.detail;
  // The verdict alone would not show which time was used; the detail has to name the timestamp's
  // own time and its kind.
  EXPECT_NE(check.detail.find("2020-06-01T12:00:00Z"), std::string::npos) << check.detail;
  EXPECT_NE(check.detail.find("RFC 3161"), std::string::npos) << check.detail;

  // A timestamp from an authority the store does not know proves nothing.
  check = VerifyCodeSignature(At("expired_foreign_timestamp.exe"), kSigner, Root());
  // Both words are needed: the timestamp was seen but set aside, and the chain was then found
  // expired without it. Either one alone could come from another path through the check.
  EXPECT_NE(check.detail.find("ignored"), std::string::npos) << check.detail;
  EXPECT_NE(check.detail.find("expired"), std::string::npos) << check.detail;
}

TEST_F(CodeSignature, SignerNameMustMatchExactly) {
  const struct {
    const char* expected;
    SignatureStatus status;
  } cases[] = {
      {kSigner, SignatureStatus::kVerified},
      {kNearMiss, SignatureStatus::kOtherSigner},
      {"quorvel software co., ltd.", SignatureStatus::kOtherSigner},
      {"Quorvel Software Co., Ltd. ", SignatureStatus::kOtherSigner},
      {"CN=Quorvel Software Co., Ltd.", SignatureStatus::kOtherSigner},
      {"", SignatureStatus::kOtherSigner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    platform::SignatureCheck check = VerifyCodeSignature(At("valid64_sha1.exe"), c.expected, Root());
    EXPECT_EQ(check.status, c.status) << check.detail;
    // The name reported is the one in the certificate, not the one expected, so it is kSigner in
    // the refused cases too.
    EXPECT_EQ(check.signer, kSigner);
  }
}

// Changes to a signed program's bytes, in memory: which are covered by the
// digest, which break the structure.
TEST_F(CodeSignature, HashedRangesAndStructure) {
  using Edit = std::function<void(std::vector<uint8_t>&, const Offsets&)>;
  const struct {
    const char* what;
    const char* file;
    // Gets the program's bytes and the offsets located in them before any change. An edit may
    // therefore overwrite a header field and still use its old value, as those that write
    // table_size + 8 or - 4 do.
    Edit edit;
    SignatureStatus status;
  } cases[] = {
      {"checksum changed (not hashed)", "valid_sha256.exe",
       [](auto& b, auto& o) { PutU32(b, o.checksum, 0x12345678); }, SignatureStatus::kVerified},
      {"padding before the table changed (hashed)", "valid_sha256.exe",
       [](auto& b, auto& o) { b[o.table_offset - 1] = 0xFF; }, SignatureStatus::kBadDigest},
      {"DOS stub changed", "valid64_sha1.exe", [](auto& b, auto&) { b[0x40] ^= 1; }, SignatureStatus::kBadDigest},
      {"section header changed", "valid64_sha1.exe", [](auto& b, auto& o) { b[o.section_table + 8] ^= 1; },
       SignatureStatus::kBadDigest},
      {"bytes appended after the table", "valid64_sha1.exe", [](auto& b, auto&) { b.resize(b.size() + 8); },
       SignatureStatus::kMalformed},
      {"table size not a multiple of 8", "valid64_sha1.exe",
       [](auto& b, auto& o) {
         // Directory entry and file shrink together, so the table still ends exactly where the
         // file does and the size that is no multiple of 8 stands out as the broken rule.
         PutU32(b, o.cert_entry + 4, o.table_size - 4);
         b.resize(b.size() - 4);
       },
       SignatureStatus::kMalformed},
      {"table inside the headers", "valid64_sha1.exe", [](auto& b, auto& o) { PutU32(b, o.cert_entry, 0x100); },
       SignatureStatus::kMalformed},
      {"table size without an offset", "valid64_sha1.exe", [](auto& b, auto& o) { PutU32(b, o.cert_entry, 0); },
       SignatureStatus::kMalformed},
      {"certificate revision 1.0", "valid64_sha1.exe", [](auto& b, auto& o) { b[o.table_offset + 5] = 0x01; },
       SignatureStatus::kMalformed},
      {"certificate length below its header", "valid64_sha1.exe",
       [](auto& b, auto& o) { PutU32(b, o.table_offset, 4); }, SignatureStatus::kMalformed},
      {"eight more bytes inside the certificate entry", "valid64_sha1.exe",
       [](auto& b, auto& o) {
         // Entry length, table size and file all grow by the same 8, so the sizes agree with each
         // other. What is left to refuse is the eight zero bytes behind the signature inside the
         // entry.
         PutU32(b, o.table_offset, U32(b, o.table_offset) + 8);
         PutU32(b, o.cert_entry + 4, o.table_size + 8);
         b.resize(b.size() + 8);
       },
       SignatureStatus::kMalformed},
      {"section starting inside the headers", "valid64_sha1.exe",
       [](auto& b, auto& o) { PutU32(b, o.section_table + 20, 0x100); }, SignatureStatus::kMalformed},
      {"section running into the table", "valid64_sha1.exe",
       [](auto& b, auto& o) { PutU32(b, o.section_table + 16, o.table_offset); }, SignatureStatus::kMalformed},
      {"PE header offset past the end", "valid64_sha1.exe", [](auto& b, auto&) { PutU32(b, 0x3C, 0xFFFFFFF0); },
       SignatureStatus::kMalformed},
      {"unknown optional header magic", "valid64_sha1.exe", [](auto& b, auto& o) { b[o.opt + 1] = 0x03; },
       SignatureStatus::kMalformed},
      {"optional header size past the file", "valid64_sha1.exe",
       [](auto& b, auto& o) { b[o.pe + 20] = 0xFF, b[o.pe + 21] = 0xFF; }, SignatureStatus::kMalformed},
      {"four data directories: no certificate table", "valid64_sha1.exe",
       [](auto& b, auto& o) { PutU32(b, o.directories, 4); }, SignatureStatus::kUnsigned},
      {"more directories than the header holds", "valid64_sha1.exe",
       [](auto& b, auto& o) { PutU32(b, o.directories, 17); }, SignatureStatus::kMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read anew for each case so that edits don't add up. The assertion matters because Locate
    // indexes the bytes without checking.
    std::vector<uint8_t> bytes = ReadBytes(At(c.file));
    ASSERT_FALSE(bytes.empty());
    c.edit(bytes, Locate(bytes));
    platform::SignatureCheck check = VerifyCodeSignature(std::span<const uint8_t>(bytes), kSigner, Root());
    EXPECT_EQ(platform::SignatureStatusName(check.status), std::string(platform::SignatureStatusName(c.status)))
        << check.detail;
  }
}

// ---- Timestamps grafted onto a signature with OpenSSL directly: legacy
// Authenticode countersignatures (osslsigncode only fetches those from a
// network authority) and RFC 3161 tokens moved from another signature.

template <auto Free>
struct FreeWith {
  // The free function is part of the deleter's type, so a smart pointer needs no function passed
  // when it is built. A result such as BIO_free's int is dropped.
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, FreeWith<PKCS7_free>>;
using X509Ptr = std::unique_ptr<X509, FreeWith<X509_free>>;

// Reads the first certificate entry of a signed program; the result is null if it does not parse.
// The file must have a table: with a table_size below 8 the subtraction would wrap around.
Pkcs7Ptr SignatureOf(const std::vector<uint8_t>& file) {
  const Offsets o = Locate(file);
  // The 8 bytes skipped are the WIN_CERTIFICATE header: length, revision and type. d2i_PKCS7 moves
  // p past what it has read, and DER carries its own length, so alignment padding after the
  // signature does no harm.
  const unsigned char* p = file.data() + o.table_offset + 8;
  return Pkcs7Ptr(d2i_PKCS7(nullptr, &p, o.table_size - 8));
}

// Borrowed from p7: the caller must not free it, nor use it after p7 is gone.
PKCS7_SIGNER_INFO* SignerOf(PKCS7* p7) { return sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0); }

// The program with its certificate table rebuilt around p7.
std::vector<uint8_t> WithSignature(const std::vector<uint8_t>& file, PKCS7* p7) {
  const Offsets o = Locate(file);
  unsigned char* der = nullptr;
  // With a null pointer to start from, OpenSSL allocates the buffer itself, which is why it goes
  // back through OPENSSL_free.
  const int der_len = i2d_PKCS7(p7, &der);
  // Header plus signature, rounded up to a multiple of 8. A signature of 1001 bytes makes 1009
  // with its header, and (1009 + 7) / 8 * 8 = 1016.
  const uint32_t entry = (8 + der_len + 7) / 8 * 8;
  // Keeps everything before the old table and drops the rest, so the new table starts at the same
  // offset and the directory entry needs only a new size.
  std::vector<uint8_t> out(file.begin(), file.begin() + o.table_offset);
  // Room for the header has to exist before PutU32 and the two byte writes, none of which extend
  // the vector.
  out.resize(out.size() + 8);
  PutU32(out, o.table_offset, entry);
  out[o.table_offset + 5] = 0x02;  // revision 2.0
  out[o.table_offset + 6] = 0x02;  // PKCS_SIGNED_DATA
  out.insert(out.end(), der, der + der_len);
  // Fills up to the rounded length with zeros, at most seven of them.
  out.resize(o.table_offset + entry);
  OPENSSL_free(der);
  // Neither this directory entry nor the table itself goes into the Authenticode digest, so the
  // program's signed digest still matches after the rebuild.
  PutU32(out, o.cert_entry + 4, entry);
  return out;
}

// Unsigned attributes lie outside what the signer signed, so adding one leaves the signature
// valid. `der` must be the whole encoded SEQUENCE, tag and length included; it is copied, and the
// caller keeps its buffer.
bool AddUnsignedAttribute(PKCS7_SIGNER_INFO* si, const ASN1_OBJECT* type, const unsigned char* der, int len) {
  return X509at_add1_attr_by_OBJ(&si->unauth_attr, type, V_ASN1_SEQUENCE, der, len) != nullptr;
}

// A countersignature by the authority in pki/<tsa>.pem over `countersigned`
// (the signature value, when honest), made at `when`, added to file's signer.
std::vector<uint8_t> AddCountersignature(const std::vector<uint8_t>& file, const std::string& tsa_cert,
                                         const std::string& tsa_key, time_t when, bool honest) {
  // An empty result stands for a failure here and in the steps below; the tests assert that it is
  // not empty before they use it.
  Pkcs7Ptr p7 = SignatureOf(file);
  if (!p7) return {};
  PKCS7_SIGNER_INFO* si = SignerOf(p7.get());
  std::unique_ptr<BIO, FreeWith<BIO_free>> in(BIO_new_file(tsa_cert.c_str(), "r"));
  X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
  // The same holder is reused: the reset closes the certificate's file and opens the key's.
  in.reset(BIO_new_file(tsa_key.c_str(), "r"));
  std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>> key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
  if (!cert || !key) return {};

  // enc_digest is the signer's signature value, the bytes a countersignature vouches for. They are
  // copied so that the change below does not touch p7.
  std::string countersigned(reinterpret_cast<char*>(si->enc_digest->data), si->enc_digest->length);
  // One flipped bit gives a countersignature that is correctly signed by the authority but speaks
  // of some other signature value.
  if (!honest) countersigned[0] ^= 1;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  // This digest goes into the message-digest attribute and is the only link between the
  // countersignature and the signature it covers.
  EVP_Digest(countersigned.data(), countersigned.size(), md, &md_len, EVP_sha256(), nullptr);
  std::unique_ptr<PKCS7_SIGNER_INFO, FreeWith<PKCS7_SIGNER_INFO_free>> counter(PKCS7_SIGNER_INFO_new());
  // The order matters: PKCS7_SIGNER_INFO_sign signs the encoded attributes, so content type,
  // signing time and digest must all be in place before it. The chain of || stops at the first
  // step that fails.
  if (PKCS7_SIGNER_INFO_set(counter.get(), cert.get(), key.get(), EVP_sha256()) != 1 ||
      PKCS7_add_attrib_content_type(counter.get(), nullptr) != 1 ||
      PKCS7_add0_attrib_signing_time(counter.get(), ASN1_UTCTIME_set(nullptr, when)) != 1 ||
      PKCS7_add1_attrib_digest(counter.get(), md, static_cast<int>(md_len)) != 1 ||
      PKCS7_SIGNER_INFO_sign(counter.get()) != 1)
    return {};
  // The authority's certificate travels with the outer signature.
  PKCS7_add_certificate(p7.get(), cert.get());
  unsigned char* der = nullptr;
  const int der_len = i2d_PKCS7_SIGNER_INFO(counter.get(), &der);
  // The attribute's value is the encoded SignerInfo itself, which is a SEQUENCE, as
  // AddUnsignedAttribute expects.
  const bool added = AddUnsignedAttribute(si, OBJ_nid2obj(NID_pkcs9_countersignature), der, der_len);
  OPENSSL_free(der);
  return added ? WithSignature(file, p7.get()) : std::vector<uint8_t>{};
}

// file's signature with the RFC 3161 token of donor's signature.
std::vector<uint8_t> GraftRfc3161Token(const std::vector<uint8_t>& file, const std::vector<uint8_t>& donor) {
  // Both signatures stay alive to the end of the function, because the token taken from `from` is
  // only borrowed until it has been copied into p7.
  Pkcs7Ptr p7 = SignatureOf(file), from = SignatureOf(donor);
  if (!p7 || !from) return {};
  // The 1 accepts only the dotted form, so the lookup does not depend on OpenSSL knowing a name
  // for this object.
  std::unique_ptr<ASN1_OBJECT, FreeWith<ASN1_OBJECT_free>> oid(OBJ_txt2obj("1.3.6.1.4.1.311.3.3.1", 1));
  // Starting at -1 searches from the first attribute; a negative answer means that the donor has
  // no such token.
  const int at = X509at_get_attr_by_OBJ(SignerOf(from.get())->unauth_attr, oid.get(), -1);
  if (at < 0) return {};
  const ASN1_TYPE* token = X509_ATTRIBUTE_get0_type(X509at_get_attr(SignerOf(from.get())->unauth_attr, at), 0);
  // The token is moved unchanged and remains genuine, but it was issued for the donor's signature
  // value, so it must not count for this file.
  if (!AddUnsignedAttribute(SignerOf(p7.get()), oid.get(), token->value.sequence->data,
                            token->value.sequence->length))
    return {};
  return WithSignature(file, p7.get());
}

TEST_F(CodeSignature, GraftedTimestamps) {
  const std::vector<uint8_t> expired = ReadBytes(At("expired.exe"));
  const std::vector<uint8_t> donor = ReadBytes(At("expired_timestamped.exe"));
  const time_t mid2020 = 1590969600, y2022 = 1654041600;  // 2020-06-01, 2022-06-01
  // Each variant starts from the same expired program, so its verdict depends on the timestamp
  // alone: accepted, it leads to kVerified; ignored or too late, the program stays kExpired.
  auto legacy = [&](const char* tsa, time_t when, bool honest) {
    return AddCountersignature(expired, At(std::string("pki/") + tsa + ".pem"), At(std::string("pki/") + tsa + ".key"),
                               when, honest);
  };
  const struct {
    const char* file;
    std::vector<uint8_t> bytes;
    SignatureStatus status;
  } cases[] = {
      {"legacy_timestamped.exe", legacy("tsa", mid2020, true), SignatureStatus::kVerified},
      {"legacy_late_timestamp.exe", legacy("tsa", y2022, true), SignatureStatus::kExpired},
      {"legacy_foreign_timestamp.exe", legacy("rogue_tsa", mid2020, true), SignatureStatus::kExpired},
      {"legacy_other_bytes.exe", legacy("tsa", mid2020, false), SignatureStatus::kExpired},
      {"rfc3161_of_another_signature.exe", GraftRfc3161Token(expired, donor), SignatureStatus::kExpired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_FALSE(c.bytes.empty());
    // Written to disk because osslsigncode reads a file; our check takes the same path, so both
    // judge the same bytes.
    WriteBytes(At(c.file), c.bytes);
    platform::SignatureCheck check = VerifyCodeSignature(At(c.file), kSigner, Root());
    EXPECT_EQ(check.status, c.status) << check.detail;
    if (c.status == SignatureStatus::kVerified) {
      EXPECT_NE(check.detail.find("Authenticode timestamp 2020-06-01"), std::string::npos) << check.detail;
    }
    std::string log;
    // Verdicts must agree in both directions: a timestamp that only one side honours fails here.
    EXPECT_EQ(RefereeAccepts(At(c.file), At("root.pem"), &log), check.verified()) << log;
  }
}

// For every fixture our verdict on the signature and osslsigncode's agree.
// It does not know the expected publisher, so "other signer" counts as a
// valid signature here.
TEST_F(CodeSignature, AgreesWithOsslsigncode) {
  const struct {
    const char* file;
    // A plain file name, since the same PEM file goes to our check as its trust store and to
    // osslsigncode as its CA file.
    const char* ca;
  } cases[] = {
      {"valid_sha256.exe", "root.pem"},
      {"valid64_sha1.exe", "root.pem"},
      {"valid_sha256.exe", "other_root.pem"},
      {"unsigned.exe", "root.pem"},
      {"unsigned64.exe", "root.pem"},
      {"tampered.exe", "root.pem"},
      {"bad_signature.exe", "root.pem"},
      {"other_signer.exe", "root.pem"},
      {"server_cert.exe", "root.pem"},
      {"expired.exe", "root.pem"},
      {"expired_timestamped.exe", "root.pem"},
      {"expired_late_timestamp.exe", "root.pem"},
      {"expired_foreign_timestamp.exe", "root.pem"},
      {"truncated_table.exe", "root.pem"},
      {"past_end.exe", "root.pem"},
      {"setup.exe", "root.pem"},
  };
  int accepted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " with " + c.ca);
    platform::SignatureCheck check = VerifyCodeSignature(At(c.file), kSigner, TrustStore{At(c.ca), ""});
    const bool ours = check.verified() || check.status == SignatureStatus::kOtherSigner;
    std::string log;
    const bool theirs = RefereeAccepts(At(c.file), At(c.ca), &log);
    EXPECT_EQ(ours, theirs) << "ours: " << platform::SignatureStatusName(check.status) << " (" << check.detail
                            << ")\nosslsigncode:\n"
                            << log;
    accepted += theirs;
  }
  // Agreement alone would also hold if both sides refused everything; the count shows that the
  // valid signatures really were accepted.
  EXPECT_EQ(accepted, 4);  // the two valid ones, other_signer, expired_timestamped
}

// ---- The certificate table holds one signature and nothing beside it.
// Windows accepts more (a second entry, bytes after the signature,
// unsigned attributes), and so does osslsigncode in part (marked below);
// none of it is covered by the signature, so a signed package could carry
// anything there. We refuse it on purpose.

// `osslsigncode <args>`: empty when it succeeded, else its output.
std::string Osslsigncode(std::vector<std::string> args) {
  // Returns the program's output rather than a bool so that comparing with an empty string prints
  // the reason when a step fails.
  args.insert(args.begin(), "osslsigncode");
  Outcome run = RunProgram(args);
  return run.started && run.exit_code == 0 ? "" : "osslsigncode failed: " + run.output;
}

// The program with `extra` appended to its certificate table, and its
// first entry's length raised by `into_entry` of those bytes.
std::vector<uint8_t> WithTableBytes(std::vector<uint8_t> b, const std::vector<uint8_t>& extra, uint32_t into_entry) {
  const Offsets o = Locate(b);
  // The table always grows by all of `extra`, and into_entry decides which side of the entry's end
  // it falls on. Eight bytes with into_entry 8 lie inside the first entry, with 0 they follow it.
  PutU32(b, o.cert_entry + 4, o.table_size + static_cast<uint32_t>(extra.size()));
  PutU32(b, o.table_offset, U32(b, o.table_offset) + into_entry);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

// A WIN_CERTIFICATE of `size` bytes (a multiple of 8) of the given type,
// filled with text.
std::vector<uint8_t> CertificateEntry(uint32_t size, uint16_t type) {
  std::vector<uint8_t> entry(size, 'Q');
  PutU32(entry, 0, size);
  // Bytes 4 and 5 are the revision, 0x0200 in little-endian order. Only the low byte of the type
  // is stored, so it must be below 256.
  entry[4] = 0x00, entry[5] = 0x02, entry[6] = static_cast<uint8_t>(type), entry[7] = 0;
  return entry;
}

TEST_F(CodeSignature, NothingStandsBesideTheOneSignature) {
  const std::vector<uint8_t> valid = ReadBytes(At("valid_sha256.exe"));
  ASSERT_FALSE(valid.empty());
  // Bytes between the signature's end and the table's: its alignment padding.
  const Offsets o = Locate(valid);
  // d2i_PKCS7 leaves p just behind the signature. The table ends with the file, so what remains
  // from there is padding; a signature of 1001 bytes would leave 7.
  const unsigned char* p = valid.data() + o.table_offset + 8;
  ASSERT_TRUE(Pkcs7Ptr(d2i_PKCS7(nullptr, &p, o.table_size - 8)));
  const size_t alignment = valid.data() + valid.size() - p;
  
  WriteBytes(At("second_entry.exe"), WithTableBytes(valid, CertificateEntry(4096, 2), 0));
  WriteBytes(At("second_x509_entry.exe"), WithTableBytes(valid, CertificateEntry(4096, 1), 0));
  WriteBytes(At("huge_second_entry.exe"), WithTableBytes(valid, CertificateEntry(2 << 20, 2), 0));
  // This file and the next two separate the rules: text inside the entry, zeros inside it, and
  // zeros after it. Zeros are no excuse in either place.
  WriteBytes(At("data_in_entry.exe"), WithTableBytes(valid, std::vector<uint8_t>(8, 'Q'), 8));
  WriteBytes(At("zeros_in_entry.exe"), WithTableBytes(valid, std::vector<uint8_t>(8, 0), 8));
  WriteBytes(At("zeros_after_entry.exe"), WithTableBytes(valid, std::vector<uint8_t>(8, 0), 0));
  // An Authenticode countersignature beside its RFC 3161 timestamp.
  const std::vector<uint8_t> two_timestamps =
      AddCountersignature(valid, At("pki/tsa.pem"), At("pki/tsa.key"), time(nullptr), true);
  ASSERT_FALSE(two_timestamps.empty());
  WriteBytes(At("two_timestamps.exe"), two_timestamps);
  std::vector<uint8_t> nonzero_alignment = valid;
  // Without padding the last byte belongs to the signature, and changing it would test something
  // else. The file is then written unchanged and the check at the end skips it.
  if (alignment > 0) nonzero_alignment.back() = 'Q';
  WriteBytes(At("nonzero_alignment.exe"), nonzero_alignment);
  // -nest keeps the first signature and puts the new one inside it as an attribute instead of
  // replacing it.
  ASSERT_EQ(Osslsigncode({"sign", "-nest", "-certs", At("pki/signer.pem"), "-key", At("pki/signer.key"), "-h",
                          "sha256", "-in", At("valid_sha256.exe"), "-out", At("nested.exe")}),
            "");
  ASSERT_EQ(Osslsigncode({"add", "-addUnauthenticatedBlob", "-in", At("valid_sha256.exe"), "-out", At("blob.exe")}), "");

  const struct {
    const char* file;
    const char* detail;     // part of what the check says
    bool referee_accepts;   // osslsigncode's verdict: where true, we are stricter
  } cases[] = {
      {"second_entry.exe", "a second certificate entry (4096 bytes)", false},
      {"second_x509_entry.exe", "a second certificate entry", false},
      {"huge_second_entry.exe", "far more than a signature needs", false},  // refused unread
      {"zeros_after_entry.exe", "data after the certificate entry (8 bytes)", false},
      // osslsigncode accepts these five: stricter on purpose.
      {"data_in_entry.exe", "signature of", true},
      {"zeros_in_entry.exe", "signature of", true},
      {"nested.exe", "a second signature nested in the first", true},
      {"two_timestamps.exe", "more than one timestamp", true},
      {"blob.exe", "beside the signature", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    platform::SignatureCheck check = VerifyCodeSignature(At(c.file), kSigner, Root());
    EXPECT_EQ(check.status, SignatureStatus::kMalformed) << check.detail;
    // These cases share one status, so only the detail shows that a program was refused for the
    // reason meant and not for some other flaw in how it was built.
    EXPECT_NE(check.detail.find(c.detail), std::string::npos) << check.detail;
    std::string log;
    EXPECT_EQ(RefereeAccepts(At(c.file), At("root.pem"), &log), c.referee_accepts) << log;
  }
  if (alignment > 0) {
    platform::SignatureCheck check = VerifyCodeSignature(At("nonzero_alignment.exe"), kSigner, Root());
    EXPECT_EQ(check.status, SignatureStatus::kMalformed) << check.detail;
  }
}

// ---- The file is read in pieces: a package several pieces long, with a
// piece boundary inside its data.

TEST_F(CodeSignature, LargePackageHashedInPieces) {
  // An installer's shape: a small program, then megabytes of data after its
  // sections, then the signature.
  std::vector<uint8_t> program = ReadBytes(At("unsigned64.exe"));
  ASSERT_FALSE(program.empty());
  // Where the added data starts. The program itself must be smaller than 1 MiB for the first
  // boundary tested below to fall inside that data.
  const size_t data_at = program.size();
  program.resize(data_at + (3 << 20) + 5);
  // Gives bytes that depend on their position and are the same on each run: bits 24 to 31 of the
  // product, so position 4096 gets 0x77. With constant filler, pieces hashed twice or in the wrong
  // order could go unnoticed.
  for (size_t i = data_at; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  WriteBytes(At("large_unsigned.exe"), program);
  ASSERT_EQ(Osslsigncode({"sign", "-certs", At("pki/signer.pem"), "-key", At("pki/signer.key"), "-h", "sha256",
                          "-in", At("large_unsigned.exe"), "-out", At("large.exe")}),
            "");
  const std::vector<uint8_t> large = ReadBytes(At("large.exe"));

  // The unchanged package has to pass first, from the file and from memory; only then does a bad
  // digest below point to the changed byte.
  platform::SignatureCheck check = VerifyCodeSignature(At("large.exe"), kSigner, Root());
  EXPECT_TRUE(check.verified()) << check.detail;
  EXPECT_TRUE(VerifyCodeSignature(std::span<const uint8_t>(large), kSigner, Root()).verified());

  // One byte changed on each side of the first 1 MiB boundary, and at the
  // last byte before the table: each is hashed.
  const Offsets o = Locate(large);
  // Positions 1048575 and 1048576 are the last byte of the first piece and the first of the
  // second, where an off-by-one in the reading would show.
  for (size_t at : {size_t{(1 << 20) - 1}, size_t{1 << 20}, size_t{o.table_offset - 1}}) {
    SCOPED_TRACE(at);
    // A fresh copy each time, so exactly one byte differs from the signed package.
    std::vector<uint8_t> changed = large;
    changed[at] ^= 0x20;
    WriteBytes(At("large_changed.exe"), changed);
    check = VerifyCodeSignature(At("large_changed.exe"), kSigner, Root());
    EXPECT_EQ(check.status, SignatureStatus::kBadDigest) << check.detail;
  }
}

// A package over 2 GiB is refused before anything past its size is read.
// The file is sparse (a signed program's headers, then a hole), so it takes
// no disk; in memory it is the same file mapped.
TEST_F(CodeSignature, OverTwoGibibytesRefusedUnread) {
  const std::string path = At("huge.exe");
  WriteBytes(path, ReadBytes(At("valid64_sha1.exe")));
  // The first size is 2147483649, one byte over the limit. The second is 4294967296, whose low 32
  // bits are all zero: a size cut to 32 bits would look like an empty file.
  for (const uint64_t size : {(uint64_t{2} << 30) + 1, uint64_t{4} << 30}) {
    SCOPED_TRACE(size);
    // Extends the file with a hole; the second round lengthens the same file again.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    platform::SignatureCheck check = VerifyCodeSignature(path, kSigner, Root());
    EXPECT_EQ(check.status, SignatureStatus::kMalformed);
    // The status is not enough: the lengthened file no longer ends with its certificate table,
    // which is malformed as well. The text shows that the size was the reason.
    EXPECT_NE(check.detail.find("too large"), std::string::npos) << check.detail;

    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // A mapping outlives its descriptor, so closing here is fine and leaves nothing open if the
    // next assertion ends the test.
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    check = VerifyCodeSignature(std::span<const uint8_t>(static_cast<const uint8_t*>(mapped), size), kSigner, Root());
    // The span points into the mapping and must not be used after this line.
    munmap(mapped, size);
    EXPECT_EQ(check.status, SignatureStatus::kMalformed);
    EXPECT_NE(check.detail.find("too large"), std::string::npos) << check.detail;
  }
}

// What is not a regular file is not read: a pipe would block the check for
// ever, a folder cannot be read.
TEST_F(CodeSignature, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo(At("pipe.exe").c_str(), 0600), 0);
  fs::create_directories(At("folder.exe"));
  for (const char* name : {"pipe.exe", "folder.exe"}) {
    SCOPED_TRACE(name);
    platform::SignatureCheck check = VerifyCodeSignature(At(name), kSigner, Root());
    EXPECT_EQ(check.status, SignatureStatus::kUnreadable);
    // A missing file is kUnreadable too; the detail shows that the refusal came from the kind of
    // file and not from a failed open.
    EXPECT_NE(check.detail.find("not a regular file"), std::string::npos) << check.detail;
  }
}

// Checks run on worker threads, several at once: each gives its own verdict.
TEST_F(CodeSignature, ConcurrentChecksKeepTheirVerdicts) {
  const struct {
    const char* file;
    SignatureStatus status;
  } cases[] = {
      {"valid_sha256.exe", SignatureStatus::kVerified},       {"valid64_sha1.exe", SignatureStatus::kVerified},
      {"tampered.exe", SignatureStatus::kBadDigest},          {"expired.exe", SignatureStatus::kExpired},
      {"expired_timestamped.exe", SignatureStatus::kVerified}, {"truncated_table.exe", SignatureStatus::kMalformed},
  };
  // One list per thread, each written by its own thread only, so no lock is needed. Failures are
  // reported after the join, from the main thread.
  std::vector<std::string> wrong[std::size(cases)];
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::size(cases); ++t) {
    // `t` is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and stays alive until the join.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        // Each thread starts at its own case and moves on by one: thread 4 checks cases 4, 5, 0
        // and 1. Threads in the same round thus work on different programs.
        const auto& c = cases[(t + round) % std::size(cases)];
        platform::SignatureCheck check = VerifyCodeSignature(At(c.file), kSigner, Root());
        if (check.status != c.status)
          wrong[t].push_back(std::string(c.file) + ": " + platform::SignatureStatusName(check.status) + " (" +
                             check.detail + ")");
      }
    });
  }
  // Must come before `wrong` is read and before the arrays the threads refer to go out of scope.
  for (auto& thread : threads) thread.join();
  for (const auto& list : wrong)
    for (const auto& w : list) ADD_FAILURE() << w;
}

// The client reads the trust store's variables without OpenSSL: they must be
// the ones OpenSSL itself reads.
TEST(SystemTrustStore, TakesTheVariablesOpenSslTakes) {
  // The names are asked of OpenSSL itself, so a wrong spelling in the client cannot be repeated
  // here and pass.
  const char* file_env = X509_get_default_cert_file_env();
  const char* dir_env = X509_get_default_cert_dir_env();
  // Copied at once, since a pointer from g_getenv may not survive the g_setenv calls below.
  const std::string saved_file = g_getenv(file_env) ? g_getenv(file_env) : "";
  const std::string saved_dir = g_getenv(dir_env) ? g_getenv(dir_env) : "";
  // Remembers whether a variable was set at all, which the saved text cannot tell from one set to
  // an empty value.
  const bool had_file = g_getenv(file_env), had_dir = g_getenv(dir_env);

  g_setenv(file_env, "/roots/bundle.pem", TRUE);
  g_setenv(dir_env, "/roots/hashed", TRUE);
  TrustStore store = platform::SystemTrustStore();
  EXPECT_EQ(store.ca_file, "/roots/bundle.pem");
  EXPECT_EQ(store.ca_dir, "/roots/hashed");
  // With only the folder set, the file stays empty instead of falling back to the system bundle;
  // the default appears only once both variables are gone.
  g_unsetenv(file_env);
  store = platform::SystemTrustStore();
  EXPECT_EQ(store.ca_file, "");
  EXPECT_EQ(store.ca_dir, "/roots/hashed");
  g_unsetenv(dir_env);
  store = platform::SystemTrustStore();
  EXPECT_EQ(store.ca_file, "/etc/ssl/certs/ca-certificates.crt");
  EXPECT_EQ(store.ca_dir, "");

  // Both variables are unset by now, so only those that existed need putting back. The checks
  // above are EXPECTs, which don't leave the test, so a failure still gets here and later tests
  // see the original environment.
  if (had_file) g_setenv(file_env, saved_file.c_str(), TRUE);
  if (had_dir) g_setenv(dir_env, saved_dir.c_str(), TRUE);
}

}  // namespace
