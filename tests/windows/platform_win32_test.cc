// The Win32 backend's own behaviour, run under Wine: what the fakes stand in
// for in the unit tests. Started with "--later-start" or "--claim-and-exit"
// the program is the second process of the one-client-per-session tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/attention.h"
#include "platform/message_box.h"
#include "platform/package_installer.h"
#include "platform/package_signature.h"
#include "platform/single_instance.h"
#include "platform/url.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/user32.h"
#include "platform/window.h"
#include "tests/support/wait.h"

namespace {

using platform::win32::Native;

// ---- registrable domains

TEST(RegistrableDomainWin32, PublicSuffixRules) {
  struct Case {
    const char* host;
    const char* domain;
  } cases[] = {
      {"a.b.example.com.cn", "example.com.cn"},
      {"www.example.com", "example.com"},
      {"Shop.Example.COM", "example.com"},  // hosts are case-blind
      {"example.test", "example.test"},     // any last label is a suffix
      {"pos.shop.bj.cn", "shop.bj.cn"},     // a province's second level
      {"www.example.co.uk", "example.co.uk"},
      {"www.例子.cn", "xn--fsqu00a.cn"},  // in its ASCII form
      {"com.cn", ""},
      {"com", ""},
      {"localhost", ""},
      {"127.0.0.1", ""},
      {"::1", ""},
      {"", ""},
      {"a..example.com", ""},
      {"example.com.", ""},
      {"bad host.com", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::RegistrableDomain(c.host), c.domain) << c.host;
}

// ---- one client per session

std::string SelfPath() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return platform::win32::Utf8(std::wstring_view(path, n));
}

// Runs this program again with the arguments while handling this thread's
// messages (the first client answers from its message loop); its exit code.
DWORD RunSelf(const std::string& arguments) {
  std::wstring command = L"\"" + platform::win32::Wide(SelfPath()) + L"\" " + platform::win32::Wide(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << platform::win32::Utf8(command) << ": " << platform::win32::LastErrorText();
    return 0xFFFFFFFF;
  }
  CloseHandle(process.hThread);
  EXPECT_TRUE(test_support::WaitUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; },
                                      60000));
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

std::string AppId(const char* what) {
  return std::string("cn.quorvel.Test.") + what + "." + std::to_string(GetCurrentProcessId());
}

TEST(SessionInstanceWin32, LaterStartHandsItsAddressToTheFirst) {
  const std::string app_id = AppId("handover");
  std::vector<std::string> handed;
  const platform::InstanceResult first =
      platform::ClaimSessionInstance(app_id, "", [&](const std::string& address) { handed.push_back(address); });
  ASSERT_EQ(first.claim, platform::InstanceClaim::kFirst) << first.how;
  EXPECT_EQ(first.how, "session mutex");

  EXPECT_EQ(RunSelf("--later-start " + app_id + " https://desk.example.com/点单?a=1"),
            static_cast<DWORD>(platform::InstanceClaim::kHandedOver));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !handed.empty(); }));
  // An empty address: just show the client.
  EXPECT_EQ(RunSelf("--later-start " + app_id), static_cast<DWORD>(platform::InstanceClaim::kHandedOver));
  ASSERT_TRUE(test_support::WaitUntil([&] { return handed.size() == 2; }));
  EXPECT_EQ(handed, (std::vector<std::string>{"https://desk.example.com/点单?a=1", ""}));
}

TEST(SessionInstanceWin32, ClientThatDiedLeavesTheSessionFree) {
  const std::string app_id = AppId("died");
  // The other process claims the session and ends without giving it up.
  ASSERT_EQ(RunSelf("--claim-and-exit " + app_id), static_cast<DWORD>(platform::InstanceClaim::kFirst));
  const platform::InstanceResult result = platform::ClaimSessionInstance(app_id, "", nullptr);
  EXPECT_EQ(result.claim, platform::InstanceClaim::kFirst) << result.how;
}

// ---- Debian packages: none on this system, and it says so

TEST(DebianPackageWin32, CheckAndInstallSayNotAvailable) {
  const platform::PackageCheck check = platform::VerifyDebianPackage("C:\\quorvel_1.0_amd64.deb", {});
  EXPECT_EQ(check.status, platform::PackageStatus::kNotAvailable);
  EXPECT_FALSE(check.accepted());
  EXPECT_NE(check.detail.find("not available"), std::string::npos) << check.detail;

  // The failure comes later, from this thread's message loop, never inside the call.
  std::vector<platform::PackageInstall> answers;
  platform::InstallDebianPackage("C:\\quorvel_1.0_amd64.deb", "C:\\",
                                 [&](const platform::PackageInstall& done) { answers.push_back(done); });
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(test_support::WaitUntil([&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return !answers.empty();
  }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].installer, platform::PackageInstaller::kNone);
  EXPECT_NE(answers[0].detail.find("quorvel_1.0_amd64.deb"), std::string::npos) << answers[0].detail;
}

// ---- windows: attention, full screen, page boxes

::RECT Rect(WinHWND hwnd) {
  WinRECT r{};
  ::GetWindowRect(hwnd, &r);
  return platform::win32::FromNative(r);
}

class WindowWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowClass cls;
    cls.class_name = "QuorvelTestWindow";
    cls.proc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    };
    window_ = platform::CreateTopLevelWindow(cls, "测试窗口", {40, 30, 440, 330});
    ASSERT_TRUE(window_) << platform::win32::LastErrorText();
    platform::ShowWindow(window_, SW_SHOW);
  }
  void TearDown() override {
    if (window_) platform::DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

TEST_F(WindowWin32, FullScreenCoversTheMonitorAndGivesTheFrameBack) {
  const ::RECT before = Rect(Native(window_));
  const LONG_PTR style = GetWindowLongPtrW(Native(window_), GWL_STYLE);
  EXPECT_FALSE(platform::IsFullScreen(window_));

  platform::SetFullScreen(window_, true);
  EXPECT_TRUE(platform::IsFullScreen(window_));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(Native(window_), MONITOR_DEFAULTTONEAREST), &monitor));
  const ::RECT full = Rect(Native(window_));
  EXPECT_EQ(full.left, monitor.rcMonitor.left);
  EXPECT_EQ(full.top, monitor.rcMonitor.top);
  EXPECT_EQ(full.right, monitor.rcMonitor.right);
  EXPECT_EQ(full.bottom, monitor.rcMonitor.bottom);
  EXPECT_EQ(GetWindowLongPtrW(Native(window_), GWL_STYLE) & WS_CAPTION, 0);
  platform::SetFullScreen(window_, true);  // twice is once: the frame saved stays the first
  platform::SetFullScreen(window_, false);
  EXPECT_FALSE(platform::IsFullScreen(window_));
  EXPECT_EQ(GetWindowLongPtrW(Native(window_), GWL_STYLE), style);
  const ::RECT after = Rect(Native(window_));
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
}

TEST_F(WindowWin32, FrontRestoresAMinimisedWindow) {
  platform::ShowWindow(window_, SW_MINIMIZE);
  ASSERT_TRUE(platform::IsIconic(window_));
  platform::BringWindowToFront(window_);
  EXPECT_FALSE(platform::IsIconic(window_));
  // No request while it is the active window; else the task bar flashes,
  // which leaves the window as it is.
  platform::RequestAttention(window_);
  EXPECT_TRUE(platform::IsWindowVisible(window_));
}

struct Answers {
  std::vector<platform::PageBoxAnswer> got;
  platform::PageBoxDone Record() {
    return [this](platform::PageBoxAnswer a) { got.push_back(a); };
  }
};

WinHWND OpenBox() {
  // The box is the one dialog of this thread's that is visible.
  WinHWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](WinHWND hwnd, WinLPARAM out) -> BOOL {
        wchar_t cls[16];
        if (GetClassNameW(hwnd, cls, 16) && std::wstring(cls) == L"#32770" && ::IsWindowVisible(hwnd)) {
          *reinterpret_cast<WinHWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<WinLPARAM>(&found));
  return found;
}

std::string Text(WinHWND hwnd) {
  wchar_t text[256];
  const int n = GetWindowTextW(hwnd, text, 256);
  return platform::win32::Utf8(std::wstring_view(text, n > 0 ? static_cast<size_t>(n) : 0));
}

TEST_F(WindowWin32, PageBoxAnswersItsButtonsAndCheckBox) {
  platform::PageBox box;
  box.owner = window_;
  box.text = "此网页上的脚本要求您确认。\n确定要离开吗？";
  box.caption = "desk.example.com";
  box.flags = MB_OKCANCEL | MB_ICONQUESTION;
  box.ok_label = "重新加载(_R)";
  box.check_label = "阻止此网页再显示对话框(_S)";
  Answers answers;
  platform::ShowPageBox(box, answers.Record());
  WinHWND dialog = OpenBox();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(Text(dialog), "desk.example.com");
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), Native(window_));
  WinHWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(Text(ok), "重新加载(&R)");
  EXPECT_EQ(Text(cancel), "取消");
  // Laid out: every control inside the client area, none on another.
  WinRECT client{};
  ::GetClientRect(dialog, &client);
  std::vector<WinRECT> placed;
  for (WinHWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WinRECT r{};
    ::GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<WinPOINT*>(&r), 2);
    EXPECT_GT(r.right - r.left, 0) << Text(child);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom) << Text(child);
    for (const WinRECT& other : placed) {
      WinRECT overlap{};
      EXPECT_FALSE(IntersectRect(&overlap, &r, &other)) << Text(child);
    }
    placed.push_back(r);
  }
  EXPECT_EQ(placed.size(), 5u);  // icon, text, check box, two buttons

  // The owner stays usable: the box holds up nothing.
  EXPECT_TRUE(::IsWindowEnabled(Native(window_)));
  SendMessageW(GetDlgItem(dialog, 101), BM_CLICK, 0, 0);  // the check box
  SendMessageW(ok, BM_CLICK, 0, 0);
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].button, IDOK);
  EXPECT_TRUE(answers.got[0].checked);
  EXPECT_FALSE(::IsWindow(dialog));
}

TEST_F(WindowWin32, PageBoxClosedOrEnded) {
  struct Case {
    const char* what;
    unsigned flags;
    bool end;  // ended by the program, else the close box
    int button;
  } cases[] = {
      {"close box, OK and Cancel", MB_OKCANCEL, false, IDCANCEL},
      {"close box, OK alone", MB_OK, false, IDOK},
      {"ended, OK alone", MB_OK | MB_ICONWARNING, true, IDCANCEL},
  };
  for (const Case& c : cases) {
    platform::PageBox box;
    box.text = c.what;
    box.flags = c.flags;  // no owner: kept above all windows
    Answers answers;
    const int id = platform::ShowPageBox(box, answers.Record());
    WinHWND dialog = OpenBox();
    ASSERT_TRUE(dialog) << c.what;
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) << c.what;
    if (c.end)
      platform::EndPageBox(id);
    else
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    ASSERT_EQ(answers.got.size(), 1u) << c.what;
    EXPECT_EQ(answers.got[0].button, c.button) << c.what;
    EXPECT_FALSE(::IsWindow(dialog)) << c.what;
    platform::EndPageBox(id);  // once closed, ending it does nothing
    EXPECT_EQ(answers.got.size(), 1u) << c.what;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The second process of the session tests: claims, says how by its exit code.
  if (argc >= 3 && std::string(argv[1]) == "--later-start") {
    // The address as given, in UTF-8 whatever the code page.
    int wide_argc = 0;
    wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &wide_argc);
    const std::string address = wide_argc >= 4 ? platform::win32::Utf8(wide_argv[3]) : "";
    return static_cast<int>(platform::ClaimSessionInstance(argv[2], address, nullptr).claim);
  }
  if (argc >= 3 && std::string(argv[1]) == "--claim-and-exit")
    ExitProcess(static_cast<UINT>(platform::ClaimSessionInstance(argv[2], "", nullptr).claim));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
