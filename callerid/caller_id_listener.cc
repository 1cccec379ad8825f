#include "callerid/caller_id_listener.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

#include "callerid/caller_datagram.h"
#include "callerid/caller_number_ring.h"
#include "callerid/port_conflict.h"
#include "platform/message_box.h"
#include "platform/port_holders.h"
#include "platform/udp.h"
#include "platform/window.h"
#include "resources/resource.h"

namespace {

constexpr char kCaption[] = "提示";
constexpr char kStartFailed[] = "手机来电捕捉启动失败，请重启软件";
constexpr char kSocketsFailed[] = "初始化套接字dll失败";
constexpr char kSocketFailed[] = "创建UDP套接字失败";
constexpr char kCloseApps[] = "请关闭以下应用后，再次启动手机捕捉功能\n\n";
constexpr char kNumberLost[] = "由于网络不流畅，此次来电号码捕捉丢失。请您手动输入。";

using Phase = CallerIdObserver::Phase;

constexpr int kReceiveQueueBytes = 4 << 20;

}  // namespace

// Owned jointly by the listener and its thread, so that a thread left behind
// by Stop never reaches freed memory.
struct CallerIdListener::Shared {
  Shared(HWND window, CallerIdObserver* observer) : window(window), observer(observer) {}

  const HWND window;
  CallerIdObserver* const observer;
  // The main thread writes listening_enabled and sets listener_started; the
  // thread reads listening_enabled and clears listener_started when it gives
  // up its port.
  std::atomic<bool> listening_enabled{true};
  std::atomic<bool> listener_started{false};
  CallerNumberRing ring;  // written by the thread only

  std::mutex mu;  // guards the three below
  bool stopping = false;
  bool in_box = false;
  platform::UdpSocket socket = platform::kInvalidUdpSocket;

  void Report(Phase phase) {
    if (observer) observer->OnPhase(phase);
  }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(mu);
    return stopping;
  }

  // Shows a box from this thread and waits until the user has closed it.
  // None is shown once Stop has begun: nobody is left to see it.
  void Box(const std::string& text, const std::optional<std::string>& caption) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
      in_box = true;
    }
    platform::MessageBox(nullptr, text, caption, MB_OK);
    std::lock_guard<std::mutex> lock(mu);
    in_box = false;
  }

  void CloseSocket() {
    std::lock_guard<std::mutex> lock(mu);
    platform::UdpClose(socket);
    socket = platform::kInvalidUdpSocket;
  }

  // The port is taken: name what holds it, then give the port up so that a
  // later start binds afresh.
  void GiveUpPort() {
    std::string holders;
    if (FindPortHolders(kCallerIdPort, &holders)) {
      std::string list;
      if (!platform::LocaleCharsetToUtf8(holders, &list)) list = holders;
      Box(kCloseApps + list, kCaption);
    } else {
      Box(kStartFailed, kCaption);
    }
    CloseSocket();
    listener_started.store(false);
  }

  void HandleDatagram(const char* data, size_t len, size_t* write_index) {
    // While capture is paused calls are dropped as they come, so that none is
    // handed over late when it resumes; the socket keeps its port meanwhile.
    // A call that came just before the pause has been read, and posted, at once.
    if (!listening_enabled.load()) return;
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
        platform::PostMessage(window, WM_CALLERID_NUMBER, *write_index, static_cast<LPARAM>(seq));
        *write_index = (*write_index + 1) % CallerNumberRing::kSlots;
        break;
      }
    }
  }

  void Run() {
    if (!platform::StartSockets()) {
      Box(kSocketsFailed, std::nullopt);
      return;
    }
    platform::UdpSocket opened = platform::UdpOpen();
    if (opened == platform::kInvalidUdpSocket) {
      Box(kSocketFailed, std::nullopt);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      socket = opened;
      // Stop came first: its wake found no socket to wake.
      if (stopping) platform::UdpWake(socket);
    }
    platform::UdpEnableBroadcast(opened);
    // The system's default queue holds about 200 datagrams, a fifth of a
    // second at 1 000/s: a thread kept off the processor that long by a busy
    // machine would lose numbers before reading them.
    platform::UdpSetReceiveBuffer(opened, kReceiveQueueBytes);
    if (!platform::UdpBindAny(opened, kCallerIdPort)) {
      GiveUpPort();
      return;
    }

    size_t write_index = 0;
    for (;;) {
      if (Stopping()) break;
      char buffer[kCallerDatagramBytes] = {};
      Report(Phase::kReceiving);
      long received = platform::UdpReceive(opened, buffer, sizeof buffer);
      Report(Phase::kBusy);
      if (Stopping()) break;
      if (received < 0) {
        // No datagram; don't spin should the socket ever keep failing.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      HandleDatagram(buffer, static_cast<size_t>(received), &write_index);
      if (observer) observer->OnDatagramHandled();
      std::this_thread::yield();
    }
    CloseSocket();
  }
};

CallerIdListener::CallerIdListener(HWND notify_window, CallerIdObserver* observer)
    : shared_(std::make_shared<Shared>(notify_window, observer)) {}

CallerIdListener::~CallerIdListener() { Stop(); }

void CallerIdListener::Start() {
  {
    std::lock_guard<std::mutex> lock(shared_->mu);
    if (shared_->stopping) return;
    shared_->listening_enabled.store(true);
  }
  if (shared_->listener_started.load()) return;
  shared_->listener_started.store(true);
  // A thread that gave up its port has shown its box and is ending.
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = std::thread([shared = shared_] { shared->Run(); });
  } catch (const std::system_error&) {
    platform::MessageBox(nullptr, kStartFailed, std::string(kCaption), MB_OK);
    return;
  }
  if (shared_->observer) shared_->observer->OnThreadStarted();
}

void CallerIdListener::Pause() { shared_->listening_enabled.store(false); }

void CallerIdListener::Stop() {
  bool held_by_box;
  {
    std::lock_guard<std::mutex> lock(shared_->mu);
    shared_->stopping = true;
    held_by_box = shared_->in_box;
    if (shared_->socket != platform::kInvalidUdpSocket) platform::UdpWake(shared_->socket);
  }
  if (!thread_.joinable()) return;
  // The box waits for the UI thread, which is here: waiting for the thread
  // would never end.
  if (held_by_box)
    thread_.detach();
  else
    thread_.join();
}

bool CallerIdListener::TakeNumber(size_t slot, uint64_t seq, std::string* number) {
  return shared_->ring.Take(slot, seq, number);
}

size_t CallerIdListener::TakeNumbersUpTo(uint64_t seq, std::vector<std::string>* numbers) {
  return shared_->ring.TakeUpTo(seq, numbers);
}

uint64_t CallerIdListener::LastSequence() const { return shared_->ring.LastSequence(); }

size_t CallerIdListener::TakeDropped() { return shared_->ring.TakeDropped(); }

bool CallerIdListener::IsStarted() const { return shared_->listener_started.load(); }
