// The Linux backends' side of the firewall registration: firewalld or ufw,
// and INI files kept byte for byte.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/firewall.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using test_support::WaitUntil;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The files opened in watched folders, in order. Starting a program opens
// its file, and a tool is started (its program executed) by the time the
// call that starts it returns: a start comes before anything done later.
class Openings {
 public:
  Openings() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~Openings() { close(fd_); }
  void Watch(const fs::path& folder) { folders_[inotify_add_watch(fd_, folder.c_str(), IN_OPEN)] = folder; }
  const std::vector<std::string>& Seen() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len) seen_.push_back((folders_[event->wd] / event->name).string());
        p += sizeof(inotify_event) + event->len;
      }
    }
    return seen_;
  }

 private:
  int fd_;
  std::map<int, fs::path> folders_;
  std::vector<std::string> seen_;
};

// A fresh folder per test, and PATH restored afterwards.
class FirewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-firewall-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // A stand-in for a firewall tool that records each run as one line.
  void FakeTool(const fs::path& bin, const std::string& name) {
    fs::create_directories(bin);
    fs::path script = bin / name;
    Write(script, "#!/bin/sh\necho \"$*\" >> \"$0.calls\"\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  fs::path dir_;
  std::string saved_path_;
};

using ProfileFile = FirewallTest;
using FirewallTool = FirewallTest;

TEST_F(ProfileFile, ProfileRefusesToClobberBrokenFiles) {
  const std::string broken = (dir_ / "broken.ini").string();
  Write(broken, "this line is not key=value nor a [section\n");
  EXPECT_FALSE(platform::WritePrivateProfileString("addFirewall", "isAdd", "1", broken));
  EXPECT_EQ(Read(broken), "this line is not key=value nor a [section\n");
}

// An empty value reads as 0 here (Windows' own function answers the default).
TEST_F(ProfileFile, EmptyValueReadsAsZero) {
  const std::string ini = (dir_ / "a.ini").string();
  Write(ini, "[s]\nempty=\n");
  EXPECT_EQ(platform::GetPrivateProfileInt("s", "empty", 99, ini), 0);
}

// Files written on Windows: ";" comments, a UTF-8 byte-order mark, CRLF line
// ends, other spellings of the names. The flag reads through all of them, and
// writing it changes its own line only (or adds it), in the file's line ends.
TEST_F(ProfileFile, WindowsFormsReadAndKeepEveryOtherByte) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string before;
    int read;  // -1: missing
    std::string after;
  };
  const std::vector<Case> cases = {
      {"semicolon comments", "; written by setup\n[addFirewall]\n;isAdd=1\nisAdd=0\n", 0,
       "; written by setup\n[addFirewall]\n;isAdd=1\nisAdd=1\n"},
      {"byte-order mark", bom + "[addFirewall]\nisAdd=0\n", 0, bom + "[addFirewall]\nisAdd=1\n"},
      {"CRLF", "[other]\r\nk=v\r\n[addFirewall]\r\nisAdd=0\r\n", 0, "[other]\r\nk=v\r\n[addFirewall]\r\nisAdd=1\r\n"},
      {"spacing and case", bom + "[AddFirewall]\r\n  IsAdd = 0 \r\n", 0, bom + "[AddFirewall]\r\n  IsAdd = 1\r\n"},
      {"key missing in its section", bom + "; c\r\n[addFirewall]\r\nother = x\r\n\r\n[next]\r\nk=v\r\n", -1,
       bom + "; c\r\n[addFirewall]\r\nother = x\r\nisAdd=1\r\n\r\n[next]\r\nk=v\r\n"},
      {"section missing, no final line end", "; c\r\n[other]\r\nk=v", -1,
       "; c\r\n[other]\r\nk=v\r\n[addFirewall]\r\nisAdd=1\r\n"},
      {"already set", bom + "; c\r\n[addFirewall]\r\nisAdd=1\r\n", 1, bom + "; c\r\n[addFirewall]\r\nisAdd=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = (dir_ / "qvdesk.ini").string();
    Write(ini, c.before);
    EXPECT_EQ(platform::GetPrivateProfileInt("addFirewall", "isAdd", -1, ini), c.read);
    EXPECT_TRUE(platform::WritePrivateProfileString("addFirewall", "isAdd", "1", ini));
    EXPECT_EQ(Read(ini), c.after);
    EXPECT_EQ(platform::GetPrivateProfileInt("addFirewall", "isAdd", -1, ini), 1);
  }
}

TEST_F(FirewallTool, PrefersFirewalldThenUfwThenNothing) {
  fs::path both = dir_ / "both", ufw_only = dir_ / "ufw", none = dir_ / "none";
  FakeTool(both, "firewall-cmd");
  FakeTool(both, "ufw");
  FakeTool(ufw_only, "ufw");
  fs::create_directories(none);
  using Commands = std::vector<std::vector<std::string>>;

  setenv("PATH", both.c_str(), 1);
  const std::string fw = (both / "firewall-cmd").string();
  EXPECT_EQ(FirewallCommands(), (Commands{{fw, "--add-port=53526/udp"}, {fw, "--permanent", "--add-port=53526/udp"}}));
  setenv("PATH", ufw_only.c_str(), 1);
  EXPECT_EQ(FirewallCommands(), (Commands{{(ufw_only / "ufw").string(), "allow", "53526/udp"}}));
  setenv("PATH", none.c_str(), 1);
  EXPECT_EQ(FirewallCommands(), Commands{});
  RegisterFirewallException();  // nothing to run, nothing to fail
}

// Without administrator rights the tools would ask for a password, so none is
// started; the log says how to open the port by hand instead.
TEST_F(FirewallTool, WithoutAdministratorRightsTheLogSaysHowAndNothingRuns) {
  fs::path fw = dir_ / "fw", ufw = dir_ / "ufw", none = dir_ / "none", marker = dir_ / "marker";
  FakeTool(fw, "firewall-cmd");
  FakeTool(ufw, "ufw");
  FakeTool(marker, "ufw");
  fs::create_directories(none);
  Openings openings;  // watched once the tools are written: writing opens them too
  for (const fs::path& folder : {fw, ufw, marker}) openings.Watch(folder);
  struct Case {
    fs::path bin;
    bool administrator;
    std::vector<std::string> logged;
  };
  const std::string intro = "quorvel-client: the firewall was not changed; caller-ID needs UDP port 53526/udp open. ";
  const std::vector<Case> cases = {
      {fw, false,
       {intro + "To open it, run: sudo firewall-cmd --permanent --add-port=53526/udp && sudo firewall-cmd --reload"}},
      {ufw, false, {intro + "To open it, run: sudo ufw allow 53526/udp"}},
      {none, false, {}},
      {none, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bin.string() + (c.administrator ? " as administrator" : ""));
    setenv("PATH", c.bin.c_str(), 1);
    std::vector<std::string> logged;
    RegisterFirewallExceptionAs(c.administrator, [&](const std::string& line) { logged.push_back(line); });
    EXPECT_EQ(logged, c.logged);
  }
  // A tool started now comes after any started above: the first opening
  // seen is this one's.
  setenv("PATH", marker.c_str(), 1);
  RegisterFirewallExceptionAs(true, [](const std::string&) {});
  const std::string started = (marker / "ufw").string();
  ASSERT_TRUE(WaitUntil([&] { return !openings.Seen().empty(); }));
  EXPECT_EQ(openings.Seen().front(), started);
  EXPECT_FALSE(fs::exists(fw / "firewall-cmd.calls"));
  EXPECT_FALSE(fs::exists(ufw / "ufw.calls"));
}

TEST_F(FirewallTool, RegistrationRunsTheToolWithoutAShell) {
  fs::path bin = dir_ / "bin";
  FakeTool(bin, "firewall-cmd");
  setenv("PATH", bin.c_str(), 1);
  std::vector<std::string> logged;
  RegisterFirewallExceptionAs(true, [&](const std::string& line) { logged.push_back(line); });
  EXPECT_TRUE(logged.empty());  // returns before the tool has run

  const fs::path calls = bin / "firewall-cmd.calls";
  std::vector<std::string> lines;
  WaitUntil([&] {
    std::istringstream in(Read(calls));
    lines.clear();
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines.size() >= 2;
  });
  std::sort(lines.begin(), lines.end());  // the two runs may finish in either order
  EXPECT_EQ(lines, (std::vector<std::string>{"--add-port=53526/udp", "--permanent --add-port=53526/udp"}));
}

}  // namespace
