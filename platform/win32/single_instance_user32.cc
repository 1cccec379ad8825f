// One client per desktop session: a mutex in the session's namespace
// ("Local\"), owned by the first client's UI thread, and a message-only
// window of that client's that later starts find by its class and send
// their address to with WM_COPYDATA.
//
// The claim is the mutex's ownership, not its existence: the system gives an
// abandoned mutex to the next start that waits on it, so a client that
// crashed leaves nothing that blocks the next one.
#include "platform/win32/user32.h"

#include <memory>
#include <utility>

#include "platform/single_instance.h"
#include "platform/win32/text_win32.h"

namespace platform {
namespace {

// How long a later start waits for the first client's answer, and for its
// window while the first is between taking the mutex and making the window.
constexpr UINT kAnswerTimeoutMs = 25000;
constexpr DWORD kWindowWaitMs = 10000;
// WM_COPYDATA's tag for "a later start's address".
constexpr ULONG_PTR kLaterStartTag = 0x51564c53;  // "QVLS"
// Posted to itself: the address is handed on after the later start has its
// answer, from the message loop.
constexpr UINT kHandOnMessage = WM_APP + 0x51;

std::function<void(const std::string&)>& OnLaterStart() {
  static auto& callback = *new std::function<void(const std::string&)>;
  return callback;
}

std::wstring ClassName(const std::string& app_id) { return win32::Wide("QuorvelInstance:" + app_id); }

WinLRESULT CALLBACK InstanceWindowProc(WinHWND hwnd, UINT message, WPARAM wparam, WinLPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data->dwData != kLaterStartTag) return FALSE;
    auto* address = new std::string(static_cast<const char*>(data->lpData), data->cbData);
    if (!PostMessageW(hwnd, kHandOnMessage, 0, reinterpret_cast<WinLPARAM>(address))) {
      delete address;
      return FALSE;
    }
    return TRUE;
  }
  if (message == kHandOnMessage) {
    std::unique_ptr<std::string> address(reinterpret_cast<std::string*>(lparam));
    if (OnLaterStart()) OnLaterStart()(*address);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

InstanceResult Listen(const std::string& app_id) {
  const std::wstring class_name = ClassName(app_id);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = InstanceWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name.c_str();
  RegisterClassExW(&wc);  // fails harmlessly when already registered
  WinHWND window = CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, win32::Native(HWND_MESSAGE), nullptr,
                                   wc.hInstance, nullptr);
  if (!window) return {InstanceClaim::kFirst, "session mutex, no window for later starts: " + win32::LastErrorText()};
  // An elevated client still hears its unelevated later starts.
  ChangeWindowMessageFilterEx(window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  return {InstanceClaim::kFirst, "session mutex"};
}

InstanceResult HandOver(const std::string& app_id, const std::string& address) {
  const std::wstring class_name = ClassName(app_id);
  WinHWND first = nullptr;
  // The first client may hold the mutex but have no window yet; it will shortly.
  const ULONGLONG give_up = GetTickCount64() + kWindowWaitMs;
  while (!(first = FindWindowExW(win32::Native(HWND_MESSAGE), nullptr, class_name.c_str(), nullptr)) &&
         GetTickCount64() < give_up)
    Sleep(50);
  if (!first) return {InstanceClaim::kUnreachable, "session mutex: the first client has no window for later starts"};
  // This start came from the user, so it may give the first client the
  // right to come to the foreground.
  DWORD first_process = 0;
  GetWindowThreadProcessId(first, &first_process);
  AllowSetForegroundWindow(first_process);
  COPYDATASTRUCT data{};
  data.dwData = kLaterStartTag;
  data.cbData = static_cast<DWORD>(address.size());
  data.lpData = const_cast<char*>(address.data());
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<WinLPARAM>(&data), SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer))
    return {InstanceClaim::kUnreachable, "session mutex: " + win32::LastErrorText()};
  if (answer != TRUE) return {InstanceClaim::kUnreachable, "session mutex: the first client refused the address"};
  return {InstanceClaim::kHandedOver, "session mutex"};
}

}  // namespace

InstanceResult ClaimSessionInstance(const std::string& app_id, const std::string& address,
                                    std::function<void(const std::string&)> on_later_start) {
  OnLaterStart() = std::move(on_later_start);
  // Backslashes are the namespace's separator, not allowed in the name.
  std::string name = app_id;
  for (char& c : name)
    if (c == '\\') c = '_';
  HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::Wide("Local\\" + name).c_str());
  // Without a mutex nothing can be claimed or reached: run alone.
  if (!mutex) return {InstanceClaim::kFirst, "alone (no session mutex: " + win32::LastErrorText() + ")"};
  const DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return Listen(app_id);  // kept until the process ends
  CloseHandle(mutex);
  return HandOver(app_id, address);
}

}  // namespace platform
