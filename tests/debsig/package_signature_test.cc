// The Debian package check against packages, keys and signatures made at
// test time (tests/fixtures/make_signed_debs.py), with dpkg and
// debsig-verify as referees.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/package_archive.h"
#include "platform/package_signature.h"

namespace {

using platform::PackageStatus;

// Runs a program; its exit code, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr) {
  // argv borrows the characters of args, so args has to stay unchanged until the spawn returns.
  // The closing null pointer is how g_spawn_sync finds the end of the list.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gchar *out = nullptr, *err = nullptr;
  gint status = 0;
  // G_SPAWN_SEARCH_PATH finds the program through PATH. The call waits for the child to end, and
  // ran is false only when spawning itself failed; a program that ran and exited with 1 still
  // gives true.
  const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                                &status, nullptr);
  // Standard output comes first and standard error after it, whatever order the child wrote them
  // in. Both pointers can still be null when the spawn failed, hence the guards.
  if (output) *output = std::string(out ? out : "") + (err ? err : "");
  g_free(out);
  g_free(err);
  // A child ended by a signal has no exit code, so it gives -1 as well.
  if (!ran || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Trailing newlines and spaces are dropped so that a fingerprint file compares equal to a bare
// fingerprint. A file that cannot be opened reads as "".
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// ---------------------------------------------------------------- versions

TEST(DebianVersion, OrdersAsDpkgDoes) {
  // The table holds no expected order: our answer for each pair is put to dpkg as a question, so a
  // new pair needs only the two versions.
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"2.2.1", "2.2.2"},      {"2.2.1", "2.2.1"},         {"2.2.10", "2.2.9"},     {"2.2.01", "2.2.1"},
      {"1.0~rc1", "1.0"},      {"1.0~rc1", "1.0~rc2"},     {"1.0~~", "1.0~"},       {"1.0", "1.0a"},
      {"1.0a", "1.0+"},        {"1.0+", "1.0."},           {"1.0", "1.0.0"},        {"1:0.1", "2.9"},
      {"0:2.2.1", "2.2.1"},    {"2.2.1-1", "2.2.1"},       {"2.2.1-1", "2.2.1-0"},  {"2.2.1-1", "2.2.1-1.1"},
      {"2.2.1-10", "2.2.1-9"}, {"1.0-1~bpo1", "1.0-1"},    {"1.0-a", "1.0-b"},      {"2.2.1", "2.2.1+git1"},
      {"9", "10"},             {"1.2.3-4-5", "1.2.3-4-6"}, {"1:1", "0:9"},          {"1.0z", "1.0~"},
      {"3.0.0", "3"},          {"1.00001", "1.1"},         {"2:1.0~rc", "2:1.0"},   {"1.A", "1.a"},
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(std::string(a) + " vs " + b);
    // Order is only asked about valid versions, so an invalid entry ends the test here.
    ASSERT_TRUE(platform::IsValidDebianVersion(a));
    ASSERT_TRUE(platform::IsValidDebianVersion(b));
    const int ours = platform::CompareDebianVersions(a, b);
    // Only the sign counts. For 2.2.10 and 2.2.9 a positive result becomes "gt", and dpkg exits 0
    // if it agrees that the first is newer.
    const char* op = ours < 0 ? "lt" : ours == 0 ? "eq" : "gt";
    EXPECT_EQ(RunProgram({"dpkg", "--compare-versions", a, op, b}), 0) << "we say " << op;
    // And the other way round.
    const int back = platform::CompareDebianVersions(b, a);
    EXPECT_EQ(back < 0, ours > 0);
    EXPECT_EQ(back == 0, ours == 0);
  }
}

TEST(DebianVersion, RefusesWhatDpkgRefusesOrWarnsAbout) {
  // The flag is the expected answer of both our check and dpkg. Among the valid ones, 1.2-3-4
  // splits at its last hyphen into upstream 1.2-3 and revision 4, and 1:2: may hold a second colon
  // because it has an epoch.
  const std::pair<const char*, bool> cases[] = {
      {"a1", false},      {"1:", false},       {":1", false},         {"x:1", false},
      {"1-", false},      {"1 2", false},      {"1_2", false},        {"1.0-a_b", false},
      {"1.0-a:b", false}, {"0", true},         {"1:2.0-3", true},     {"2.2.1~rc1", true},
      {"1:2:", true},     {"1.2-3-4", true},   {"1.0+git20200101-1ubuntu1", true},
  };
  for (const auto& [version, valid] : cases) {
    EXPECT_EQ(platform::IsValidDebianVersion(version), valid) << '"' << version << '"';
    std::string output;
    // A version always equals itself, so this comparison can only fail over syntax. The exit code
    // is not enough, because dpkg may merely warn about bad syntax and still exit 0; the output is
    // searched for that warning too.
    const int rc = RunProgram({"dpkg", "--compare-versions", version, "eq", version}, &output);
    EXPECT_EQ(rc == 0 && output.find("bad syntax") == std::string::npos, valid) << version << ": " << output;
  }
  // dpkg takes these for options or for no version at all.
  for (const char* version : {"", "-1:2", "-1"}) EXPECT_FALSE(platform::IsValidDebianVersion(version)) << version;
}

// ---------------------------------------------------------------- control file

TEST(DebianControl, NeedsEachFieldOnceOnOneLine) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The second case packs in what is allowed: field names in any case, fields in any order, spaces
  // around a value, a continuation line under a field we do not need, and no newline at the end.
  // The refused ones each break one thing, such as a missing, repeated or continued field.
  const Case cases[] = {
      {"Package: quorvel-client\nVersion: 2.2.2\nArchitecture: amd64\n", true},
      {"package:quorvel-client\nARCHITECTURE:  amd64  \nDescription: x\n more\nVersion: 2.2.2", true},
      {"Package: quorvel-client\nVersion: 2.2.2\n\nArchitecture: amd64\n", false},  // second paragraph
      {"Package: quorvel-client\nVersion: 2.2.2\n", false},
      {"Package: quorvel-client\nPackage: other\nVersion: 2.2.2\nArchitecture: amd64\n", false},
      {"Package: quorvel-client\n extra\nVersion: 2.2.2\nArchitecture: amd64\n", false},
      {"Package: quorvel-client\nVersion: v2\nArchitecture: amd64\n", false},
      {" Package: quorvel-client\nVersion: 2.2.2\nArchitecture: amd64\n", false},
      {"Package quorvel-client\nVersion: 2.2.2\nArchitecture: amd64\n", false},
  };
  for (const Case& c : cases) {
    platform::deb::Control control;
    std::string error;
    EXPECT_EQ(platform::deb::ParseControl(c.text, &control, &error), c.ok) << c.text << "\n" << error;
    if (c.ok) {
      EXPECT_EQ(control.package, "quorvel-client");
      EXPECT_EQ(control.version, "2.2.2");
      EXPECT_EQ(control.architecture, "amd64");
    }
  }
}

// ---------------------------------------------------------------- packages

class DebianPackage : public ::testing::Test {
 protected:
  // Runs once for all tests of the suite, so they share one set of keys and packages.
  // QUORVEL_SIGNED_DEBS names a folder made beforehand; without it the script fills a new one.
  static void SetUpTestSuite() {
    const char* made = getenv("QUORVEL_SIGNED_DEBS");
    if (made && *made) {
      dir_ = made;
    } else {
      std::string folder = "/tmp/quorvel-debs-XXXXXX";
      // mkdtemp writes the chosen name over the X characters in place, so it needs the string's
      // own writable buffer.
      ASSERT_NE(mkdtemp(folder.data()), nullptr);
      std::string output;
      ASSERT_EQ(RunProgram({"python3", QUORVEL_FIXTURES_DIR "/make_signed_debs.py", folder}, &output), 0) << output;
      dir_ = folder;
      // Marks the folder as ours to delete. One given through QUORVEL_SIGNED_DEBS leaves this
      // false and stays after the run.
      made_here_ = true;
    }
  }
  static void TearDownTestSuite() {
    if (made_here_) std::filesystem::remove_all(dir_);
  }

  void SetUp() override {
    // The fingerprint file stands for the whole set: without it the test stops here instead of
    // failing later on every package.
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/vendor.fpr")) << "no packages in " << dir_;
    vendor_ = ReadText(dir_ + "/vendor.fpr");
    other_ = ReadText(dir_ + "/other.fpr");
  }

  // The requirements that accepted packages meet, in the field order of PackageRequirements:
  // keyring, signer fingerprint, package name, architecture and the version a package must be
  // newer than. Tests copy this and change one field at a time.
  platform::PackageRequirements Vendor() const {
    return {dir_ + "/vendor.gpg", vendor_, "quorvel-client", "amd64", "2.2.1"};
  }
  std::string Deb(const std::string& name) const { return dir_ + "/" + name; }

  // Static because SetUpTestSuite has no fixture object, and googletest builds a new object for
  // each test.
  static std::string dir_;
  static bool made_here_;
  std::string vendor_, other_;
};
std::string DebianPackage::dir_;
bool DebianPackage::made_here_ = false;

// One row of the table that the file, debsig-verify and in-memory tests all walk through, so a new
// package is covered by all three.
struct Verdict {
  const char* file;
  PackageStatus status;
};
// Every package the fixture script makes, and what the client says of it.
const Verdict kVerdicts[] = {
    {"accepted-xz.deb", PackageStatus::kAccepted},
    {"accepted-gzip.deb", PackageStatus::kAccepted},
    {"accepted-zstd.deb", PackageStatus::kAccepted},
    {"accepted-none.deb", PackageStatus::kAccepted},
    {"accepted-epoch.deb", PackageStatus::kAccepted},  // 1:2.0 is newer than 2.2.1
    {"unsigned.deb", PackageStatus::kUnsigned},
    {"other-key.deb", PackageStatus::kOtherKey},
    {"data-changed.deb", PackageStatus::kBadSignature},
    {"other-package.deb", PackageStatus::kOtherPackage},
    {"wrong-architecture.deb", PackageStatus::kWrongArchitecture},
    {"older.deb", PackageStatus::kNotNewer},
    {"equal.deb", PackageStatus::kNotNewer},
    {"prerelease.deb", PackageStatus::kNotNewer},  // 2.2.1~rc1 comes before 2.2.1
    {"truncated.deb", PackageStatus::kMalformed},
    {"lying-size.deb", PackageStatus::kMalformed},
};

TEST_F(DebianPackage, EachPackageGetsItsVerdict) {
  for (const Verdict& v : kVerdicts) {
    const platform::PackageCheck check = platform::VerifyDebianPackage(Deb(v.file), Vendor());
    // Names are compared instead of enum values so that a failure prints a readable status.
    EXPECT_EQ(platform::PackageStatusName(check.status), std::string(platform::PackageStatusName(v.status)))
        << v.file << ": " << check.detail;
    // Whatever the control file says counts only under the vendor's signature.
    const bool signature_held = v.status == PackageStatus::kAccepted || v.status == PackageStatus::kOtherPackage ||
                                v.status == PackageStatus::kWrongArchitecture || v.status == PackageStatus::kNotNewer;
    // For example, older.deb is refused as kNotNewer but must still report the vendor as signer
    // and a version, while data-changed.deb must report neither.
    EXPECT_EQ(check.signer, signature_held ? vendor_ : "") << v.file;
    EXPECT_EQ(!check.version.empty(), signature_held) << v.file;
    // Every refusal has to explain itself in detail, and an accepted package leaves it empty.
    EXPECT_EQ(check.detail.empty(), v.status == PackageStatus::kAccepted) << v.file << ": " << check.detail;
  }
  const platform::PackageCheck accepted = platform::VerifyDebianPackage(Deb("accepted-xz.deb"), Vendor());
  EXPECT_EQ(accepted.version, "2.2.2");
  // A refusal over the key must name the fingerprint that did sign.
  EXPECT_NE(platform::VerifyDebianPackage(Deb("other-key.deb"), Vendor()).detail.find(other_), std::string::npos);
}

// debsig-verify, given a policy for the vendor key, decides the signature
// alone: it passes exactly the packages whose signature we found good.
TEST_F(DebianPackage, DebsigVerifyAgreesOnEverySignature) {
  for (const Verdict& v : kVerdicts) {
    std::string output;
    const int rc = RunProgram({"debsig-verify", "--policies-dir", dir_ + "/debsig/policies", "--keyrings-dir",
                        dir_ + "/debsig/keyrings", Deb(v.file)},
                       &output);
    // Without this stop, a missing debsig-verify would count as a refusal and seem to agree with
    // us on every badly signed package.
    ASSERT_NE(rc, -1) << "debsig-verify cannot run (scripts/install-deps installs it)";
    const platform::PackageCheck check = platform::VerifyDebianPackage(Deb(v.file), Vendor());
    // The signer is compared, not the status: older.deb is refused by us for its version, yet its
    // signature is good, so debsig-verify should exit 0.
    EXPECT_EQ(rc == 0, !check.signer.empty()) << v.file << ": we say " << platform::PackageStatusName(check.status)
                                              << ", debsig-verify exits " << rc << ": " << output;
  }
}

TEST_F(DebianPackage, TheSameBytesInMemoryGetTheSameVerdicts) {
  for (const Verdict& v : kVerdicts) {
    std::ifstream in(Deb(v.file), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(platform::VerifyDebianPackage(std::span<const uint8_t>(bytes), Vendor()).status, v.status) << v.file;
  }
}

// Only the given keyring counts: a user's keyring that holds and trusts the
// vendor's key changes nothing, and a good signature by another key in the
// keyring is not the vendor's.
TEST_F(DebianPackage, OnlyTheGivenKeyringAndFingerprintCount) {
  const char* saved = getenv("GNUPGHOME");
  // Copied because the pointer from getenv may no longer be valid after setenv.
  const std::string saved_home = saved ? saved : "";
  setenv("GNUPGHOME", (dir_ + "/gnupg").c_str(), 1);

  platform::PackageRequirements req = Vendor();
  // The fingerprint asked for is still the vendor's; only the keyring changes. The expected answer
  // is kOtherKey, not kBadSignature.
  req.keyring = dir_ + "/other.gpg";
  platform::PackageCheck check = platform::VerifyDebianPackage(Deb("accepted-xz.deb"), req);
  EXPECT_EQ(check.status, PackageStatus::kOtherKey) << check.detail;

  req.keyring = dir_ + "/both.gpg";
  // Now the signing key is in the keyring, but the fingerprint asked for is the other one, so
  // presence in the keyring alone must not be enough.
  req.signer_fingerprint = other_;
  check = platform::VerifyDebianPackage(Deb("accepted-xz.deb"), req);
  EXPECT_EQ(check.status, PackageStatus::kOtherKey) << check.detail;

  // An empty fingerprint must match no signer, rather than every signer.
  req.signer_fingerprint = "";
  EXPECT_EQ(platform::VerifyDebianPackage(Deb("accepted-xz.deb"), req).status, PackageStatus::kOtherKey);

  // The fingerprint as people write it: lower case, in groups.
  std::string spaced;
  // A fingerprint starting ABCD1234 becomes "abcd 1234"; testing i first avoids a leading space.
  for (size_t i = 0; i < vendor_.size(); ++i) {
    if (i && i % 4 == 0) spaced += ' ';
    spaced += static_cast<char>(g_ascii_tolower(vendor_[i]));
  }
  req.signer_fingerprint = spaced;
  // The keyring is still both.gpg from above, so it is the fingerprint that has to rule this
  // package out.
  check = platform::VerifyDebianPackage(Deb("other-key.deb"), req);
  EXPECT_EQ(check.status, PackageStatus::kOtherKey) << check.detail;
  check = platform::VerifyDebianPackage(Deb("accepted-xz.deb"), req);
  EXPECT_EQ(check.status, PackageStatus::kAccepted) << check.detail;
  // The signer comes back in the form of vendor.fpr, not in the spelling of the requirement.
  EXPECT_EQ(check.signer, vendor_);

  // The environment belongs to the whole process, so later tests would see the change. Testing the
  // pointer tells an unset variable from an empty one.
  if (saved) setenv("GNUPGHOME", saved_home.c_str(), 1);
  else unsetenv("GNUPGHOME");
}

TEST_F(DebianPackage, WhatCannotBeReadSaysNothingAgainstThePackage) {
  platform::PackageRequirements req = Vendor();
  req.keyring = dir_ + "/missing.gpg";
  EXPECT_EQ(platform::VerifyDebianPackage(Deb("accepted-xz.deb"), req).status, PackageStatus::kUnreadable);
  req.keyring = dir_ + "/vendor.fpr";  // text, not a key
  EXPECT_EQ(platform::VerifyDebianPackage(Deb("accepted-xz.deb"), req).status, PackageStatus::kUnreadable);
  EXPECT_EQ(platform::VerifyDebianPackage(Deb("missing.deb"), Vendor()).status, PackageStatus::kUnreadable);
  // A folder in place of a package counts as unreadable, like a missing file.
  EXPECT_EQ(platform::VerifyDebianPackage(dir_, Vendor()).status, PackageStatus::kUnreadable);
  // An empty file is no package.
  const std::string empty = dir_ + "/empty.deb";
  // The temporary stream creates the file and closes it at the end of this statement, before the
  // check opens it.
  std::ofstream{empty};
  EXPECT_EQ(platform::VerifyDebianPackage(empty, Vendor()).status, PackageStatus::kMalformed);
}

// Each check's engine home is its own and is gone afterwards.
TEST_F(DebianPackage, LeavesNoEngineHomeBehind) {
  // A folder of its own, so that anything found in it at the end came from the checks below.
  const std::string tmp = dir_ + "/tmp";
  std::filesystem::create_directories(tmp);
  const char* saved = getenv("TMPDIR");
  const std::string saved_tmp = saved ? saved : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  EXPECT_TRUE(platform::VerifyDebianPackage(Deb("accepted-xz.deb"), Vendor()).accepted());
  // One accepted and one refused package, so that cleaning up is tested on both outcomes.
  EXPECT_EQ(platform::VerifyDebianPackage(Deb("data-changed.deb"), Vendor()).status, PackageStatus::kBadSignature);
  if (saved) setenv("TMPDIR", saved_tmp.c_str(), 1);
  else unsetenv("TMPDIR");
  // No process (an agent gpg started for the home) outlives the checks.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Arguments in cmdline are separated by zero bytes, which std::string keeps, so the search
    // covers them all. Entries of /proc that are not processes, or that have just ended, read as
    // empty and pass.
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(cmdline.find(tmp), std::string::npos) << entry.path() << ": " << cmdline;
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

}  // namespace
