// The checker the client uses: libquorvel-codesign.so opened on first use.
// Verdicts on programs signed at test time (tests/fixtures/make_signed_pe.py)
// must be those of the check itself (tests/unit/code_signature_test.cc); a
// checker that cannot be used must never verify.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/code_signature.h"
#include "platform/linux/code_signature_module.h"
#include "tests/fixtures/signed_programs.h"

namespace {

namespace fs = std::filesystem;
using platform::SignatureCheck;
using platform::SignatureStatus;
using platform::TrustStore;

using test_fixtures::kNearMiss;
using test_fixtures::kSigner;

// Searches the process's own memory map, so the library is seen whether it was linked or opened at
// run time. The match is on a part of the path, so a versioned name such as libcrypto.so.3 counts
// too.
bool CryptoMapped() {
  std::ifstream maps("/proc/self/maps");
  const std::string text{std::istreambuf_iterator<char>(maps), {}};
  return text.find("libcrypto.so") != std::string::npos;
}

// The signed programs are made once for the suite and shared through the statics. An error in
// making them is kept as text, and SetUp turns it into a failure of each test before its body
// runs.
class CodeSignatureModule : public ::testing::Test {
 protected:
  // The FALSE given to g_setenv keeps a modules folder already set in the environment.
  static void SetUpTestSuite() {
    // The program's modules folder is the build folder, also when run by hand.
    g_setenv("QUORVEL_EXTENSION_DIR", QUORVEL_BUILD_DIR, FALSE);
    test_fixtures::SignedPrograms made = test_fixtures::MakeSignedPrograms(QUORVEL_FIXTURES_DIR, "quorvel-codesign");
    dir_ = made.dir;
    setup_error_ = made.error;
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

  static std::string At(const std::string& name) { return dir_ + "/" + name; }
  static TrustStore Root() { return {At("root.pem"), ""}; }

  static inline std::string dir_;
  static inline std::string setup_error_;
};

// First in this file: the process has checked nothing yet.
TEST_F(CodeSignatureModule, OpenSslIsMappedOnlyOnceAPackageIsChecked) {
  EXPECT_FALSE(CryptoMapped()) << "OpenSSL mapped before any check";
  SignatureCheck check = platform::VerifyCodeSignature(At("valid_sha256.exe"), kSigner, Root());
  EXPECT_TRUE(check.verified()) << check.detail;
  EXPECT_TRUE(CryptoMapped());
}

TEST_F(CodeSignatureModule, ModuleGivesTheVerdictsOfTheCheckItself) {
  // The signer is compared whole, the detail only by a part of it. A signer is expected for the
  // verified and the near-miss program; a tampered, malformed or missing file must give an empty
  // one.
  const struct {
    const char* file;
    SignatureStatus status;
    const char* signer;
    const char* detail;  // part of it
  } cases[] = {
      {"valid_sha256.exe", SignatureStatus::kVerified, kSigner, "RFC 3161 timestamp"},
      {"tampered.exe", SignatureStatus::kBadDigest, "", "image digest differs"},
      {"other_signer.exe", SignatureStatus::kOtherSigner, kNearMiss, "signed by"},
      {"setup.exe", SignatureStatus::kMalformed, "", "no DOS header"},
      {"missing.exe", SignatureStatus::kUnreadable, "", "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SignatureCheck check = platform::VerifyCodeSignature(At(c.file), kSigner, Root());
    EXPECT_EQ(check.status, c.status) << platform::SignatureStatusName(check.status) << ": " << check.detail;
    EXPECT_EQ(check.signer, c.signer);
    EXPECT_NE(check.detail.find(c.detail), std::string::npos) << check.detail;
  }
  // The same through the in-memory entry, and with a signer name holding a NUL.
  std::ifstream in(At("valid64_sha1.exe"), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(platform::VerifyCodeSignature(std::span<const uint8_t>(bytes), kSigner, Root()).verified());
  // The NUL is a real character of this std::string, so the name is two bytes longer than kSigner.
  // Were it cut at the NUL on its way to the check, it would equal kSigner and verify.
  const std::string with_nul = std::string(kSigner) + '\0' + "x";
  EXPECT_EQ(platform::VerifyCodeSignature(std::span<const uint8_t>(bytes), with_nul, Root()).status,
            SignatureStatus::kOtherSigner);
}

TEST_F(CodeSignatureModule, WithoutAUsableCheckerNothingVerifies) {
  const std::string empty = At("empty"), not_a_library = At("not_a_library");
  fs::create_directories(empty);
  fs::create_directories(not_a_library);
  // Long enough to be read as a library header but without the ELF magic, so the loader complains
  // of the header and not of a short file.
  std::ofstream(not_a_library + "/libquorvel-codesign.so") << std::string(4096, '#');
  const struct {
    std::string folder;
    const char* why;  // part of the detail
  } cases[] = {
      {empty, "No such file"},
      {not_a_library, "invalid ELF header"},
      {QUORVEL_STALE_CHECKER_DIR, "another version"},
  };
  std::ifstream in(At("valid_sha256.exe"), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    platform::CodeSignatureModule checker(c.folder);
    EXPECT_NE(checker.error().find(c.folder + "/libquorvel-codesign.so"), std::string::npos) << checker.error();
    EXPECT_NE(checker.error().find(c.why), std::string::npos) << checker.error();
    // Both entries, by path and by bytes, are given the program that verifies in the tests above,
    // so the refusal must come from the checker and not from the file.
    for (const SignatureCheck& check :
         {checker.Verify(At("valid_sha256.exe"), kSigner, Root()),
          checker.Verify(std::span<const uint8_t>(bytes), kSigner, Root())}) {
      // The same status as for a missing file; the detail, which must contain the checker's own
      // error, tells the two apart.
      EXPECT_EQ(check.status, SignatureStatus::kUnreadable);
      EXPECT_FALSE(check.verified());
      EXPECT_TRUE(check.signer.empty());
      EXPECT_NE(check.detail.find(checker.error()), std::string::npos) << check.detail;
    }
  }
  // Looks at the whole process, so it holds only if no earlier check in the same process has left
  // OpenSSL mapped.
  EXPECT_FALSE(CryptoMapped());
}

}  // namespace
