#include "callerid/caller_id.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "callerid/caller_datagram.h"
#include "callerid/caller_number_ring.h"
#include "callerid/port_conflict.h"
#include "platform/message_box.h"
#include "platform/port_holders.h"
#include "platform/udp.h"
#include "platform/window.h"
#include "shell/message_ids.h"

std::atomic<bool> listening_enabled{true};
std::atomic<bool> listener_started{false};

namespace {

constexpr char kCaption[] = "提示";
constexpr char kStartFailed[] = "手机来电捕捉启动失败，请重启软件";
constexpr char kSocketsFailed[] = "初始化套接字dll失败";
constexpr char kSocketFailed[] = "创建UDP套接字失败";
constexpr char kCloseApps[] = "请关闭以下应用后，再次启动手机捕捉功能\n\n";
constexpr char kNumberLost[] = "由于网络不流畅，此次来电号码捕捉丢失。请您手动输入。";

// Where the thread is, for tests that must act at a known point.
enum Phase { kBusy, kPaused, kReceiving };

struct ListenerState {
  std::mutex pause_mu;
  std::condition_variable resumed;
  std::mutex socket_mu;  // the socket is closed by the thread, woken by tests
  platform::UdpSocket socket = platform::kInvalidUdpSocket;
  std::thread thread;  // the program never joins it
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> stopping{false};  // only ResetCallerIdForTest sets it
  std::atomic<unsigned> threads_started{0};
  std::atomic<uint64_t> datagrams_handled{0};
  std::atomic<int> phase{kBusy};
};

// Never destroyed: the thread may still wait in a receive when the process exits.
ListenerState& State() {
  static ListenerState* state = new ListenerState;
  return *state;
}

void Box(const std::string& text, const std::optional<std::string>& caption) {
  platform::MessageBox(nullptr, text, caption, MB_OK);
}

// While listening is off, read nothing. The timed wait also catches a flag
// switched on without a notification.
void WaitUntilListening(ListenerState& st) {
  if (listening_enabled.load()) return;
  std::unique_lock<std::mutex> lock(st.pause_mu);
  st.phase.store(kPaused);
  while (!listening_enabled.load() && !st.stopping.load())
    st.resumed.wait_for(lock, std::chrono::milliseconds(100));
  st.phase.store(kBusy);
}

// The port is taken: name what holds it, then give the port up so that a
// later start binds afresh.
void GiveUpPort(ListenerState& st) {
  std::string holders;
  if (FindPortHolders(kCallerIdPort, &holders)) {
    std::string list;
    if (!platform::LocaleCharsetToUtf8(holders, &list)) list = holders;
    Box(kCloseApps + list, kCaption);
  } else {
    Box(kStartFailed, kCaption);
  }
  {
    std::lock_guard<std::mutex> lock(st.socket_mu);
    platform::UdpClose(st.socket);
    st.socket = platform::kInvalidUdpSocket;
  }
  listener_started.store(false);
}

void HandleDatagram(ListenerState& st, const char* data, size_t len, size_t* write_index) {
  CallerNumberRing& ring = CallerRing();
  ring.Clear(*write_index);
  CallerDatagram datagram = ParseCallerDatagram(data, len);
  switch (datagram.kind) {
    case CallerDatagram::kIgnored:
      break;
    case CallerDatagram::kTooShort:
      Box(kNumberLost, kCaption);  // blocks only this thread; datagrams queue meanwhile
      break;
    case CallerDatagram::kNumber: {
      uint64_t seq = ring.Store(*write_index, datagram.number);
      if (listening_enabled.load())
        platform::PostMessage(st.window.load(), WM_CALLERID_NUMBER, *write_index, static_cast<LPARAM>(seq));
      *write_index = (*write_index + 1) % CallerNumberRing::kSlots;
      break;
    }
  }
}

void CallerIdListenerThread() {
  ListenerState& st = State();
  if (!platform::StartSockets()) {
    Box(kSocketsFailed, std::nullopt);
    return;
  }
  platform::UdpSocket socket = platform::UdpOpen();
  if (socket == platform::kInvalidUdpSocket) {
    Box(kSocketFailed, std::nullopt);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(st.socket_mu);
    st.socket = socket;
  }
  platform::UdpEnableBroadcast(socket);
  if (!platform::UdpBindAny(socket, kCallerIdPort)) {
    GiveUpPort(st);
    return;
  }

  size_t write_index = 0;
  for (;;) {
    WaitUntilListening(st);
    if (st.stopping.load()) return;
    char buffer[kCallerDatagramBytes] = {};
    st.phase.store(kReceiving);
    long received = platform::UdpReceive(socket, buffer, sizeof buffer);
    st.phase.store(kBusy);
    if (st.stopping.load()) return;
    if (received < 0) {
      // No datagram; don't spin should the socket ever keep failing.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    HandleDatagram(st, buffer, static_cast<size_t>(received), &write_index);
    st.datagrams_handled.fetch_add(1);
    std::this_thread::yield();
  }
}

}  // namespace

void StartCallerIdListener(HWND notify_window) {
  ListenerState& st = State();
  st.window.store(notify_window);
  {
    std::lock_guard<std::mutex> lock(st.pause_mu);
    listening_enabled.store(true);
  }
  st.resumed.notify_all();
  if (listener_started.load()) return;
  listener_started.store(true);
  try {
    // A thread that gave up its port has ended or is about to.
    if (st.thread.joinable()) st.thread.detach();
    st.thread = std::thread(CallerIdListenerThread);
    st.threads_started.fetch_add(1);
  } catch (const std::system_error&) {
    Box(kStartFailed, kCaption);
  }
}

void StopCallerIdListener() { listening_enabled.store(false); }

bool TakeCallerNumber(size_t slot, uint64_t seq, std::string* number) {
  return CallerRing().Take(slot, seq, number);
}

CallerIdTestCounters CallerIdCountersForTest() {
  ListenerState& st = State();
  int phase = st.phase.load();
  return {st.threads_started.load(), st.datagrams_handled.load(), phase == kPaused, phase == kReceiving};
}

void ResetCallerIdForTest() {
  ListenerState& st = State();
  st.stopping.store(true);
  {
    std::lock_guard<std::mutex> lock(st.pause_mu);
  }
  st.resumed.notify_all();
  {
    std::lock_guard<std::mutex> lock(st.socket_mu);
    if (st.socket != platform::kInvalidUdpSocket) platform::UdpWake(st.socket);
  }
  if (st.thread.joinable()) st.thread.join();
  {
    std::lock_guard<std::mutex> lock(st.socket_mu);
    platform::UdpClose(st.socket);
    st.socket = platform::kInvalidUdpSocket;
  }
  st.stopping.store(false);
  listening_enabled.store(true);
  listener_started.store(false);
  CallerRing().Reset();
  st.window.store(nullptr);
  st.threads_started.store(0);
  st.datagrams_handled.store(0);
  st.phase.store(kBusy);
}
