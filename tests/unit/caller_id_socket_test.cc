// The listener thread on a real loopback socket. Every test here binds UDP
// port 53526, so they share the suite name CallerIdSocket and must not run
// in parallel with each other (CTest RESOURCE_LOCK on that name), nor with
// the tests of another build tree or the end-to-end tests (the machine-wide
// lock file each of them holds while it binds the port).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "callerid/caller_id_listener.h"
#include "callerid/caller_number_ring.h"
#include "callerid/phone_call_script.h"
#include "platform/files.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "shell/main_window.h"
#include "support/log.h"
#include "shell/settings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/support/machine_lock.h"
#include "tests/support/wait.h"
#include "tests/unit/client_main_window.h"

namespace {

const HWND kWindow = reinterpret_cast<HWND>(0x5150);

using test_support::WaitUntil;

void Send(const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kCallerIdPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::vector<fake::PostedMessage> Posted() {
  fake::Platform& p = fake::Platform::Get();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.posted;
}

std::vector<fake::ShownBox> Boxes() {
  fake::Platform& p = fake::Platform::Get();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.boxes;
}

// Whether a socket of this machine is bound to the caller-ID port, as the
// system lists them: looking does not take the port from the listener.
bool PortIsBound() {
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      // "  sl  local_address rem_address ...": the local port after the colon.
      std::istringstream fields(line);
      std::string slot, local;
      fields >> slot >> local;
      if (std::stoi(local.substr(local.find(':') + 1), nullptr, 16) == kCallerIdPort) return true;
    }
  }
  return false;
}

// Whether this process could bind the caller-ID port right now.
bool PortIsFree() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kCallerIdPort);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return free;
}

// Where the listener thread is, as it reports it. A datagram counts as
// handled once whatever it sets off (a post, a box) has been done.
struct Progress : CallerIdObserver {
  void OnThreadStarted() override { threads_started.fetch_add(1); }
  void OnPhase(Phase now) override {
    if (now == Phase::kReceiving) receives.fetch_add(1);
  }
  void OnDatagramHandled() override { datagrams_handled.fetch_add(1); }
  std::atomic<unsigned> threads_started{0};
  std::atomic<uint64_t> datagrams_handled{0};
  std::atomic<uint64_t> receives{0};  // times a thread went to read, bound
};

class CallerIdSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port_lock.held()) << port_lock.why();
    fake::Platform::Get().Reset();
    listener = std::make_unique<CallerIdListener>(kWindow, &progress);
  }
  void TearDown() override {
    ResetMainWindowForTest();  // its listener too, should a test have failed before it
    ResetGlobalCommandLine();
    listener.reset();
    fake::Platform::Get().Reset();
  }

  // Starts a thread and waits until it is bound and reading: what is sent
  // from then on is read.
  void StartReceiving() {
    const uint64_t before = progress.receives.load();
    listener->Start();
    ASSERT_TRUE(WaitUntil([&] { return progress.receives.load() > before; })) << "the listener never read";
  }

  // Sends the datagrams and waits until the listener has handled each.
  void SendAndWait(const std::vector<std::string>& datagrams) {
    const uint64_t before = progress.datagrams_handled.load();
    for (const std::string& d : datagrams) Send(d);
    ASSERT_TRUE(WaitUntil([&] { return progress.datagrams_handled.load() >= before + datagrams.size(); }));
  }

  // The client's real main window, as the program opens it (TearDown closes it).
  void OpenMainWindow(HWND* hwnd) {
    fake::Engine::Get().Reset();
    ResetMainWindowForTest();
    *hwnd = OpenClientMainWindow({"quorvel-client"});
    ASSERT_NE(*hwnd, nullptr);
  }

  // The main browser, its start page loaded: a page of the service.
  CefRefPtr<fake::FakeBrowser> AttachServiceBrowser() {
    CefRefPtr<fake::FakeBrowser> browser = new fake::FakeBrowser(1, false, MainBrowserHandler()->GetStartupUrl());
    MainBrowserHandler()->OnAfterCreated(browser);
    ShowPage(browser, MainBrowserHandler()->GetStartupUrl());
    return browser;
  }
  // The main frame loads url, as the engine reports it.
  void ShowPage(CefRefPtr<fake::FakeBrowser> browser, const std::string& url) {
    CefRefPtr<CefLoadHandler> load = MainBrowserHandler()->GetLoadHandler();
    load->OnLoadStart(browser, browser->GetMainFrame());
    browser->main_frame()->SetURL(url);
    load->OnLoadEnd(browser, browser->GetMainFrame(), 200);
    fake::Platform::Get().DeliverPosted();
  }
  // Sends the numbers and lets the window handle the message of each.
  void Ring(HWND hwnd, const std::vector<std::string>& numbers) {
    auto count = [&] {
      size_t n = 0;
      for (const fake::PostedMessage& m : Posted()) n += m.hwnd == hwnd && m.message == WM_CALLERID_NUMBER;
      return n;
    };
    const size_t before = count();
    for (const std::string& number : numbers) Send("tel:" + number);
    ASSERT_TRUE(WaitUntil([&] { return count() >= before + numbers.size(); }));
    fake::Platform::Get().DeliverPosted();
  }

  // The number posted by the n-th WM_CALLERID_NUMBER, taken as the window does.
  std::string NumberOfPost(size_t n) {
    std::vector<fake::PostedMessage> posted = Posted();
    if (n >= posted.size()) return "<no post>";
    const fake::PostedMessage& m = posted[n];
    if (m.hwnd != kWindow || m.message != WM_CALLERID_NUMBER) return "<other message>";
    std::string number;
    if (!listener->TakeNumber(m.wparam, static_cast<uint64_t>(m.lparam), &number)) return "<nothing>";
    return number;
  }

  test_support::MachineLock port_lock{test_support::kCallerIdPortLock};
  Progress progress;
  std::unique_ptr<CallerIdListener> listener;
};

TEST_F(CallerIdSocket, NumberOverUdpReachesTheWindowOnce) {
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  Send("tel:13800138000");
  ASSERT_TRUE(WaitUntil([] { return Posted().size() == 1; }));
  fake::PostedMessage m = Posted()[0];
  EXPECT_EQ(m.hwnd, kWindow);
  EXPECT_EQ(m.message, WM_CALLERID_NUMBER);
  EXPECT_EQ(m.wparam, 0u);
  EXPECT_EQ(NumberOfPost(0), "13800138000");
  EXPECT_EQ(NumberOfPost(0), "<nothing>") << "a message delivers its number only once";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CallerIdSocket, ShortNumberShowsTheLostBoxAndKeepsTheSlot) {
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  Send("tel:1380013800");
  ASSERT_TRUE(WaitUntil([] { return Boxes().size() == 1; }));
  fake::ShownBox box = Boxes()[0];
  EXPECT_EQ(box.text, "由于网络不流畅，此次来电号码捕捉丢失。请您手动输入。");
  EXPECT_EQ(box.caption, std::optional<std::string>("提示"));
  EXPECT_EQ(box.flags, MB_OK);
  EXPECT_EQ(box.owner, nullptr);

  ASSERT_NO_FATAL_FAILURE(SendAndWait({"TEL:13800138000"}));
  Send("tel:13800138000");
  ASSERT_TRUE(WaitUntil([] { return Posted().size() == 1; }));
  EXPECT_EQ(Posted()[0].wparam, 0u) << "neither the short nor the ignored datagram moved the write index";
  EXPECT_EQ(NumberOfPost(0), "13800138000");
  EXPECT_EQ(Boxes().size(), 1u);
}

// One number more than the ring holds before the window reads any.
TEST_F(CallerIdSocket, RingOverrunBeforeTheWindowReads) {
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  const size_t count = CallerNumberRing::kSlots + 1;
  for (size_t i = 0; i < count; ++i) {
    Send("tel:138" + std::to_string(10000000 + i));
    // In batches the socket's receive queue holds.
    if (i % 64 == 63) {
      ASSERT_TRUE(WaitUntil([&] { return Posted().size() == i + 1; }));
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return Posted().size() == count; }));
  std::vector<fake::PostedMessage> posted = Posted();
  for (size_t i = 0; i < posted.size(); ++i) EXPECT_EQ(posted[i].wparam, i % CallerNumberRing::kSlots) << i;
  EXPECT_EQ(NumberOfPost(0), "<nothing>") << "slot 0 was reused: its first message must not deliver the newest number";
  for (size_t i = 1; i < count; ++i) EXPECT_EQ(NumberOfPost(i), "138" + std::to_string(10000000 + i));
}

TEST_F(CallerIdSocket, StartTwiceRunsOneThread) {
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  listener->Start();
  EXPECT_EQ(progress.threads_started.load(), 1u);
  Send("tel:13800138000");
  ASSERT_TRUE(WaitUntil([] { return Posted().size() == 1; }));
  EXPECT_TRUE(Boxes().empty()) << "a second thread would have failed to bind";
}

// Numbers that arrive while capture is paused are dropped: none is handed
// over late when capture resumes, on the same thread and socket.
TEST_F(CallerIdSocket, PausedCaptureDropsNumbersAndStartResumesOnTheSameSocket) {
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  Send("tel:13900000000");
  ASSERT_TRUE(WaitUntil([] { return Posted().size() == 1; }));

  listener->Pause();
  // The thread waits in its receive when these come.
  ASSERT_NO_FATAL_FAILURE(SendAndWait({"tel:13900000001", "tel:13900000002"}));
  EXPECT_EQ(Posted().size(), 1u);

  listener->Start();
  ASSERT_NO_FATAL_FAILURE(SendAndWait({"tel:13900000003"}));
  ASSERT_EQ(Posted().size(), 2u) << "numbers from the pause were delivered late: " << NumberOfPost(1);
  EXPECT_EQ(NumberOfPost(0), "13900000000");
  EXPECT_EQ(NumberOfPost(1), "13900000003");
  EXPECT_EQ(progress.threads_started.load(), 1u);
  EXPECT_TRUE(listener->IsStarted());
  EXPECT_TRUE(Boxes().empty()) << "a second bind would have failed";
}

// A burst that the pause cuts short: each number is handed over at once or
// never, none after capture has resumed.
TEST_F(CallerIdSocket, NumbersJustBeforeThePauseComeAtOnceOrNever) {
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  // Fewer than the ring holds, so that every posted number can still be taken.
  const uint64_t handled = progress.datagrams_handled.load();
  for (size_t i = 0; i < 8; ++i) Send("tel:139000001" + std::to_string(10 + i));
  listener->Pause();
  ASSERT_TRUE(WaitUntil([&] { return progress.datagrams_handled.load() >= handled + 8; }));
  size_t before_resume = Posted().size();
  std::vector<std::string> numbers;
  for (size_t i = 0; i < before_resume; ++i) numbers.push_back(NumberOfPost(i));

  listener->Start();
  ASSERT_NO_FATAL_FAILURE(SendAndWait({"tel:13900000299"}));
  ASSERT_EQ(Posted().size(), before_resume + 1);
  EXPECT_EQ(NumberOfPost(before_resume), "13900000299");
  for (const std::string& n : numbers) EXPECT_EQ(n.rfind("139000001", 0), 0u) << n;
}

TEST_F(CallerIdSocket, PortTakenNamesTheHolderAndALaterStartBinds) {
  int other = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(other, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kCallerIdPort);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "is a client already running?";

  listener->Start();
  ASSERT_TRUE(WaitUntil([&] { return !listener->IsStarted(); }));
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "请关闭以下应用后，再次启动手机捕捉功能\n\n" + comm + "\n");
  EXPECT_EQ(Boxes()[0].caption, std::optional<std::string>("提示"));
  EXPECT_EQ(Boxes()[0].flags, MB_OK);

  close(other);
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  EXPECT_EQ(progress.threads_started.load(), 2u);
  Send("tel:13800138000");
  ASSERT_TRUE(WaitUntil([] { return Posted().size() == 1; }));
  EXPECT_EQ(NumberOfPost(0), "13800138000");
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(CallerIdSocket, NoSocketLeavesTheListenerDead) {
  // The wait's main loop needs a descriptor of its own: made while there are.
  g_main_context_default();
  // Every descriptor number below the limit is in use, so socket() fails.
  int lowest_free = open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  listener->Start();
  bool shown = WaitUntil([] { return !Boxes().empty(); });
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(shown);
  EXPECT_EQ(Boxes()[0].text, "创建UDP套接字失败");
  EXPECT_EQ(Boxes()[0].caption, std::nullopt);
  EXPECT_EQ(Boxes()[0].flags, MB_OK);

  EXPECT_TRUE(listener->IsStarted());
  listener->Start();
  EXPECT_EQ(progress.threads_started.load(), 1u) << "a dead listener is not started again";
}

// At exit the thread is woken wherever it waits and joined, and its port is
// given back before Stop returns.
TEST_F(CallerIdSocket, StopEndsTheThreadWhereverItWaits) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "receiving");
    listener = std::make_unique<CallerIdListener>(kWindow, &progress);
    unsigned threads = progress.threads_started.load();
    ASSERT_NO_FATAL_FAILURE(StartReceiving());
    if (paused) {
      listener->Pause();
      ASSERT_NO_FATAL_FAILURE(SendAndWait({"tel:13800138000"}));  // dropped
    }
    EXPECT_FALSE(PortIsFree());
    listener->Stop();
    EXPECT_TRUE(PortIsFree());
    listener->Start();
    EXPECT_EQ(progress.threads_started.load(), threads + 1) << "nothing starts after Stop";
  }
}

// A box the thread waits for can only be shown by the UI thread, which is the
// one stopping: Stop leaves such a thread behind instead of hanging.
TEST_F(CallerIdSocket, StopDoesNotWaitForABoxTheThreadShows) {
  std::mutex mu;
  std::condition_variable closed;
  bool user_closed_box = false;
  fake::Platform::Get().box_answer = [&](const fake::ShownBox&) {
    std::unique_lock<std::mutex> lock(mu);
    closed.wait(lock, [&] { return user_closed_box; });
    return IDOK;
  };
  ASSERT_NO_FATAL_FAILURE(StartReceiving());
  uint64_t handled = progress.datagrams_handled.load();
  Send("tel:1380013800");  // too short: the lost-number box
  ASSERT_TRUE(WaitUntil([] { return Boxes().size() == 1; }));

  auto before = std::chrono::steady_clock::now();
  listener.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));

  {
    std::lock_guard<std::mutex> lock(mu);
    user_closed_box = true;
  }
  closed.notify_all();
  // The thread left behind finishes with the datagram (its last word to this
  // test), ends by itself and gives its port back.
  EXPECT_TRUE(WaitUntil([&] { return progress.datagrams_handled.load() > handled; }));
  EXPECT_TRUE(WaitUntil(PortIsFree));
  EXPECT_EQ(Boxes().size(), 1u);
}

// Closing the main window is the client's normal way out: it ends the listener.
TEST_F(CallerIdSocket, DestroyingTheMainWindowStopsItsListener) {
  HWND hwnd = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenMainWindow(&hwnd));
  platform::SendMessage(hwnd, WM_CALLERID_START, 0, 0);
  // The window's listener has no observer: bound once the system lists the
  // port, and what is sent from then on is read.
  ASSERT_TRUE(WaitUntil(PortIsBound));
  Send("tel:13800138000");
  ASSERT_TRUE(WaitUntil([&] {
    for (const fake::PostedMessage& m : Posted())
      if (m.hwnd == hwnd && m.message == WM_CALLERID_NUMBER) return true;
    return false;
  }));
  EXPECT_FALSE(PortIsFree());

  platform::SendMessage(hwnd, WM_CLOSE, 0, 0);  // no browser: destroyed at once
  EXPECT_FALSE(platform::IsWindow(hwnd));
  EXPECT_TRUE(PortIsFree());
}

// The main window's loop is busy 20 ms in every 100 ms (a page running
// script, a long paint) while a line rings 1 000 times a second: every number
// reaches the page exactly once and in order.
TEST_F(CallerIdSocket, BusyMainWindowGetsEveryNumberOnceInOrder) {
  HWND hwnd = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenMainWindow(&hwnd));
  CefRefPtr<fake::FakeBrowser> browser = AttachServiceBrowser();
  std::vector<std::string>& scripts = browser->main_frame()->scripts;
  fake::Platform& platform = fake::Platform::Get();
  platform::SendMessage(hwnd, WM_CALLERID_START, 0, 0);
  ASSERT_TRUE(WaitUntil(PortIsBound));  // and what is sent from then on is read

  constexpr int kCount = 3000;
  constexpr auto kInterval = std::chrono::microseconds(1000);
  std::atomic<bool> sent{false};
  std::thread line([&] {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kCallerIdPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto due = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; ++i) {
      std::this_thread::sleep_until(due);
      std::string bytes = "tel:1" + std::to_string(3000000000 + i);
      sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      due += kInterval;
    }
    close(fd);
    sent = true;
  });
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) expected.push_back(BuildPhoneCallScript("1" + std::to_string(3000000000 + i)));
  // The window's loop: 80 ms of handling messages, then 20 ms busy (the
  // pauses are the load, not a wait), until the line's last number has
  // come; one lost or late would show in the list below.
  const bool last_came = WaitUntil(
      [&] {
        const auto slice_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
        while (std::chrono::steady_clock::now() < slice_end) {
          platform.DeliverPosted();
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return sent && !scripts.empty() && scripts.back() == expected.back();
      },
      60000);
  line.join();
  ASSERT_TRUE(last_came) << scripts.size() << " numbers came, the last " << (scripts.empty() ? "" : scripts.back());
  ASSERT_EQ(scripts.size(), expected.size());
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(scripts[i], expected[i]) << i;
}

// Callers' numbers are the service's: while the main frame shows another
// site, or is loading any page, they wait; when the service's page has
// loaded again they come in order, each once. What the ring cannot hold
// meanwhile is lost, and the log says how many.
TEST_F(CallerIdSocket, NumbersWaitWhileTheMainFrameShowsAnotherSite) {
  HWND hwnd = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenMainWindow(&hwnd));
  CefRefPtr<fake::FakeBrowser> browser = AttachServiceBrowser();
  std::vector<std::string>& scripts = browser->main_frame()->scripts;
  const std::string service = MainBrowserHandler()->GetStartupUrl();
  platform::SendMessage(hwnd, WM_CALLERID_START, 0, 0);
  ASSERT_TRUE(WaitUntil(PortIsBound));
  auto calls = [](std::vector<std::string> numbers) {
    for (std::string& n : numbers) n = BuildPhoneCallScript(n);
    return numbers;
  };

  ASSERT_NO_FATAL_FAILURE(Ring(hwnd, {"13800000001"}));
  EXPECT_EQ(scripts, calls({"13800000001"}));

  ShowPage(browser, "http://evil.example.com/");
  ASSERT_NO_FATAL_FAILURE(Ring(hwnd, {"13800000002", "13800000003"}));
  EXPECT_EQ(scripts, calls({"13800000001"}));
  // On the way back: the old document is still there until the load ends.
  CefRefPtr<CefLoadHandler> load = MainBrowserHandler()->GetLoadHandler();
  load->OnLoadStart(browser, browser->GetMainFrame());
  browser->main_frame()->SetURL(service);
  ASSERT_NO_FATAL_FAILURE(Ring(hwnd, {"13800000004"}));
  EXPECT_EQ(scripts, calls({"13800000001"}));
  load->OnLoadEnd(browser, browser->GetMainFrame(), 200);
  fake::Platform::Get().DeliverPosted();
  EXPECT_EQ(scripts, calls({"13800000001", "13800000002", "13800000003", "13800000004"}));
  ASSERT_NO_FATAL_FAILURE(Ring(hwnd, {"13800000005"}));
  EXPECT_EQ(scripts.size(), 5u);
  EXPECT_EQ(scripts.back(), BuildPhoneCallScript("13800000005"));

  // Away for longer than the ring lasts.
  auto lost_lines = [] {
    std::ifstream log(LogFolder() + LogFileName(platform::LocalToday()));
    size_t n = 0;
    const std::string wanted = platform::Utf8ToLocaleCharset("来电号码丢失 5 个");  // as the log writes it
    for (std::string line; std::getline(log, line);) n += line.find(wanted) != std::string::npos;
    return n;
  };
  std::filesystem::create_directories(LogFolder());  // beside the program it must exist
  const size_t lost_before = lost_lines();
  scripts.clear();
  ShowPage(browser, "https://other.example.org/");
  std::vector<std::string> flood;
  for (size_t i = 0; i < CallerNumberRing::kSlots + 5; ++i) flood.push_back(std::to_string(13900000000 + i));
  ASSERT_NO_FATAL_FAILURE(Ring(hwnd, flood));
  EXPECT_TRUE(scripts.empty());
  ShowPage(browser, service + "#back");
  EXPECT_EQ(scripts, calls(std::vector<std::string>(flood.begin() + 5, flood.end())));
  EXPECT_EQ(lost_lines(), lost_before + 1);
}

}  // namespace
