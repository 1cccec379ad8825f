// Dialogs from templates on the dialog manager: the program's DIALOG
// resource when it carries one for the template, else a DLGTEMPLATEEX built
// in memory from the template's fields. Modeless; the message loop hands
// them their keys (Tab, Enter for the default button, Esc).
#include "platform/win32/user32.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/dialog.h"
#include "platform/win32/text_win32.h"

namespace platform {

using win32::Handle;
using win32::Native;

namespace {

// Creates modeless dialogs and routes their messages to the caller's callbacks.
// CreateDialogFromTemplate allocates one DialogState per dialog and passes it as the creation
// parameter; DialogProc attaches it to the window at WM_INITDIALOG and frees it at WM_NCDESTROY,
// and in between StateOf finds it. The same two messages add the window to and remove it from the
// locked set that TranslateDialogMessage walks, so the message loop must offer messages there
// before dispatching them. Without a matching resource, Build serialises the template through
// TemplateWriter.
struct DialogState {
  DialogCommandHandler on_command;
  bool refuses_close = false;
  int icon_id = 0;
  std::map<int, std::function<void()>> timers;
};

std::mutex& DialogsLock() {
  static std::mutex lock;
  return lock;
}

// Touched only under DialogsLock. The set is allocated once and never destroyed, so a window that
// goes away during static destruction still finds it.
std::set<WinHWND>& Dialogs() {
  static auto& dialogs = *new std::set<WinHWND>();
  return dialogs;
}

// Null until WM_INITDIALOG has filled the window's DWLP_USER slot, and null again once
// WM_NCDESTROY has cleared it, so callers test the result.
DialogState* StateOf(WinHWND dialog) {
  return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

INT_PTR CALLBACK DialogProc(WinHWND dialog, UINT message, WPARAM wparam, WinLPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<DialogState*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      {
        std::lock_guard<std::mutex> hold(DialogsLock());
        Dialogs().insert(dialog);
      }
      if (state->icon_id) {
        HINSTANCE self = GetModuleHandleW(nullptr);
        auto load = [&](int size) {
          return static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(state->icon_id), IMAGE_ICON, size, size, 0));
        };
        if (HICON big = load(GetSystemMetrics(SM_CXICON))) SendMessageW(dialog, WM_SETICON, ICON_BIG, (WinLPARAM)big);
        if (HICON small = load(GetSystemMetrics(SM_CXSMICON)))
          SendMessageW(dialog, WM_SETICON, ICON_SMALL, (WinLPARAM)small);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      // BN_CLICKED is 0, and so is the high word the dialog manager sends for Enter and Esc; one
      // test passes them all and drops other notifications.
      DialogState* state = StateOf(dialog);
      // Buttons' clicks, Enter (IDOK) and Esc (IDCANCEL).
      if (state && state->on_command && HIWORD(wparam) == BN_CLICKED) state->on_command(LOWORD(wparam));
      return TRUE;
    }
    case WM_CLOSE: {
      DialogState* state = StateOf(dialog);
      if (state && state->refuses_close) return TRUE;
      // The window is not destroyed here: the close box is reported as IDCANCEL and the handler
      // decides. Returning TRUE keeps the default handling from sending IDCANCEL a second time.
      if (state && state->on_command) state->on_command(IDCANCEL);
      return TRUE;
    }
    case WM_TIMER: {
      DialogState* state = StateOf(dialog);
      if (!state) return FALSE;
      // A WM_TIMER already queued when KillTimer ran still arrives; its id is no longer in the
      // map, so nothing is called.
      auto it = state->timers.find(static_cast<int>(wparam));
      if (it != state->timers.end()) {
        std::function<void()> callback = it->second;  // may kill its own timer
        callback();
      }
      return TRUE;
    }
    case WM_NCDESTROY: {
      {
        std::lock_guard<std::mutex> hold(DialogsLock());
        Dialogs().erase(dialog);
      }
      delete StateOf(dialog);
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      return FALSE;
    }
  }
  return FALSE;
}

// DLGTEMPLATEEX and its items, written out field by field.
class TemplateWriter {
 public:
  void Word(uint16_t w) { bytes_.push_back(w); }
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d & 0xFFFF));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void String(const std::string& utf8) {
    for (wchar_t c : win32::Wide(utf8)) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  // Counts in 16-bit words, so an odd count is two bytes short of a DWORD boundary.
  void AlignDword() {
    if (bytes_.size() % 2) Word(0);
  }
  const void* data() const { return bytes_.data(); }

 private:
  std::vector<uint16_t> bytes_;  // WORD-aligned by construction
};

DWORD ControlStyle(DialogControl::Kind kind) {
  const DWORD child = WS_CHILD | WS_VISIBLE;
  switch (kind) {
    case DialogControl::kPushButton: return child | WS_TABSTOP | BS_PUSHBUTTON;
    case DialogControl::kDefPushButton: return child | WS_TABSTOP | BS_DEFPUSHBUTTON;
    case DialogControl::kStaticLeft: return child | SS_LEFT;
    case DialogControl::kStaticCenter: return child | SS_CENTER;
    case DialogControl::kStaticCenterVCenter: return child | SS_CENTER | SS_CENTERIMAGE;
    case DialogControl::kProgressBar: return child | WS_BORDER | PBS_SMOOTH;
  }
  return child;
}

TemplateWriter Build(const DialogTemplate& t) {
  TemplateWriter w;
  // Without a font name: the shell's dialog font, "MS Shell Dlg".
  DWORD style = WS_POPUP | DS_MODALFRAME | (t.font_name.empty() ? DS_SHELLFONT : DS_SETFONT);
  if (t.has_caption) style |= WS_CAPTION;
  if (t.system_menu) style |= WS_SYSMENU;
  if (t.disabled) style |= WS_DISABLED;
  if (t.center) style |= DS_CENTER | DS_CENTERMOUSE;
  if (t.foreground) style |= DS_SETFOREGROUND;
  DWORD ex_style = t.tool_window ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (t.topmost) ex_style |= WS_EX_TOPMOST;
  w.Word(1);       // dlgVer
  w.Word(0xFFFF);  // signature: extended
  w.Dword(0);      // helpID
  w.Dword(ex_style);
  w.Dword(style);
  // Must equal the number of items the loop below writes, since the dialog manager reads that
  // many.
  w.Word(static_cast<uint16_t>(t.controls.size()));
  w.Word(static_cast<uint16_t>(t.x));
  w.Word(static_cast<uint16_t>(t.y));
  w.Word(static_cast<uint16_t>(t.width));
  w.Word(static_cast<uint16_t>(t.height));
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.String(t.caption);
  // The font fields belong here only because the style carries DS_SETFONT, which DS_SHELLFONT
  // includes; without that bit they would be read as the first control.
  w.Word(static_cast<uint16_t>(t.font_points));
  w.Word(FW_NORMAL);
  w.Word(0);  // italic, charset
  w.String(t.font_name.empty() ? "MS Shell Dlg" : t.font_name);
  for (const DialogControl& c : t.controls) {
    // Each item must start on a DWORD boundary. With the caption "Hey" and the default font, the
    // header takes 15 words up to the class, 4 for the caption, 3 for size, weight and charset,
    // and 13 for the font name: 35, so one word of padding follows.
    w.AlignDword();
    w.Dword(0);  // helpID
    w.Dword(0);  // exStyle
    w.Dword(ControlStyle(c.kind));
    w.Word(static_cast<uint16_t>(c.x));
    w.Word(static_cast<uint16_t>(c.y));
    w.Word(static_cast<uint16_t>(c.width));
    w.Word(static_cast<uint16_t>(c.height));
    w.Dword(static_cast<uint32_t>(c.id));
    switch (c.kind) {
      case DialogControl::kPushButton:
      case DialogControl::kDefPushButton:
        // 0xFFFF says that a predefined class number follows instead of a name; the progress bar
        // has no such number and is written by name.
        w.Word(0xFFFF);
        w.Word(0x0080);  // button
        break;
      case DialogControl::kProgressBar: w.String("msctls_progress32"); break;
      default:
        w.Word(0xFFFF);
        w.Word(0x0082);  // static
    }
    w.String(c.text);
    w.Word(0);  // no creation data
  }
  return w;
}

}  // namespace

namespace win32 {

bool TranslateDialogMessage(MSG* message) {
  std::vector<WinHWND> dialogs;
  {
    std::lock_guard<std::mutex> hold(DialogsLock());
    // Copied so that the lock is free during IsDialogMessageW: that call dispatches messages, and
    // a handler that opens or closes a dialog takes the same non-recursive lock in DialogProc.
    dialogs.assign(Dialogs().begin(), Dialogs().end());
  }
  for (WinHWND dialog : dialogs)
    if (IsDialogMessageW(dialog, message)) return true;
  return false;
}

}  // namespace win32

HWND CreateDialogFromTemplate(const DialogTemplate& tmpl, HWND owner, DialogCommandHandler on_command) {
  auto* state = new DialogState{std::move(on_command), !tmpl.system_menu, tmpl.icon_id, {}};
  HINSTANCE self = GetModuleHandleW(nullptr);
  WinHWND dialog = nullptr;
  // With a resource, layout, text and styles come from it; the template still supplies the icon
  // and, through system_menu, whether WM_CLOSE is refused.
  if (tmpl.resource_id && FindResourceW(self, MAKEINTRESOURCEW(tmpl.resource_id), MAKEINTRESOURCEW(5))) {
    dialog = CreateDialogParamW(self, MAKEINTRESOURCEW(tmpl.resource_id), Native(owner), DialogProc,
                                reinterpret_cast<WinLPARAM>(state));
  } else {
    // Must outlive the creation call, which reads the buffer in place.
    const TemplateWriter built = Build(tmpl);
    dialog = CreateDialogIndirectParamW(self, static_cast<const DLGTEMPLATE*>(built.data()), Native(owner),
                                        DialogProc, reinterpret_cast<WinLPARAM>(state));
  }
  // Without WM_INITDIALOG nobody owns the state yet.
  if (!dialog) delete state;
  return Handle(dialog);
}

HWND GetDlgItem(HWND dialog, int control_id) { return Handle(::GetDlgItem(Native(dialog), control_id)); }

void ProgressSetRange(HWND progress, int low, int high) {
  SendMessageW(Native(progress), PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}
void ProgressSetPos(HWND progress, int pos) { SendMessageW(Native(progress), PBM_SETPOS, static_cast<WPARAM>(pos), 0); }
int ProgressGetPos(HWND progress) { return static_cast<int>(SendMessageW(Native(progress), PBM_GETPOS, 0, 0)); }
void SetDlgItemText(HWND dialog, int control_id, const std::string& text) {
  ::SetDlgItemTextW(Native(dialog), control_id, win32::Wide(text).c_str());
}

// Calling again with the same id replaces the callback and restarts the period. A window with no
// state attached gets no timer.
void SetTimer(HWND hwnd, int timer_id, unsigned period_ms, std::function<void()> callback) {
  DialogState* state = StateOf(Native(hwnd));
  if (!state) return;
  state->timers[timer_id] = std::move(callback);
  ::SetTimer(Native(hwnd), static_cast<UINT_PTR>(timer_id), period_ms, nullptr);
}

void KillTimer(HWND hwnd, int timer_id) {
  ::KillTimer(Native(hwnd), static_cast<UINT_PTR>(timer_id));
  if (DialogState* state = StateOf(Native(hwnd))) state->timers.erase(timer_id);
}

}  // namespace platform
