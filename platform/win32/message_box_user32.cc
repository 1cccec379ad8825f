// Message boxes (MessageBoxW) and page boxes: modeless dialogs from a
// template (dialog_user32.cc), laid out here to the size of their text.
#include "platform/win32/user32.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/win32/text_win32.h"

namespace platform {

using win32::Native;

// MessageBoxW may be called from any thread: it runs a modal loop of its own
// on the caller's, owned by the given window.
int MessageBox(HWND owner, const std::string& text, const std::optional<std::string>& caption, unsigned flags) {
  const std::wstring wide_caption = caption ? win32::Wide(*caption) : std::wstring();
  const int answer = MessageBoxW(win32::Native(owner), win32::Wide(text).c_str(),
                                 caption ? wide_caption.c_str() : nullptr, flags);
  return answer == IDOK || answer == IDYES ? IDOK : IDCANCEL;
}

namespace {

constexpr int kTextId = 100;
constexpr int kCheckId = 101;
constexpr int kIconId = 102;

// Page boxes still open, by id. UI thread only.
struct OpenPageBox {
  WinHWND dialog;
  bool ok_cancel;
  PageBoxDone done;
};

std::map<int, OpenPageBox>& OpenPageBoxes() {
  static auto& boxes = *new std::map<int, OpenPageBox>;
  return boxes;
}

// The box has been answered, or is ended: it goes, then its caller hears.
void FinishPageBox(int id, bool ended, int button) {
  auto it = OpenPageBoxes().find(id);
  if (it == OpenPageBoxes().end()) return;
  OpenPageBox box = std::move(it->second);
  OpenPageBoxes().erase(it);
  PageBoxAnswer answer;
  if (!ended) {
    answer.button = button == IDOK || !box.ok_cancel ? IDOK : IDCANCEL;
    answer.checked = IsDlgButtonChecked(box.dialog, kCheckId) == BST_CHECKED;
  }
  ::DestroyWindow(box.dialog);
  if (box.done) box.done(answer);
}

// The seam's labels mark their access key GTK's way ("_R"); Windows' is "&R".
std::string AccessKeys(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      out += "&&";
    } else if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
      out += '_';
      ++i;
    } else {
      out += label[i] == '_' ? '&' : label[i];
    }
  }
  return out;
}

const wchar_t* SystemIcon(unsigned flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return MAKEINTRESOURCEW(32513);        // IDI_HAND
    case MB_ICONQUESTION: return MAKEINTRESOURCEW(32514);     // IDI_QUESTION
    case MB_ICONWARNING: return MAKEINTRESOURCEW(32515);      // IDI_EXCLAMATION
    case MB_ICONINFORMATION: return MAKEINTRESOURCEW(32516);  // IDI_ASTERISK
  }
  return nullptr;
}

// Dialog units to the dialog's pixels.
int Dlu(WinHWND dialog, int x) {
  WinRECT r{0, 0, x, 0};
  MapDialogRect(dialog, &r);
  return r.right;
}

SIZE TextSize(WinHWND control, const std::wstring& text, int max_width, UINT format) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  WinRECT r{0, 0, max_width, 0};
  DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {r.right, r.bottom};
}

void Place(WinHWND dialog, int control_id, int x, int y, int width, int height) {
  ::SetWindowPos(GetDlgItem(dialog, control_id), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Text (and icon) on top, the check box under it, the buttons at the bottom
// right; as wide as the text needs, up to a message box's width.
void LayOut(WinHWND dialog, const PageBox& box, bool ok_cancel, bool has_icon) {
  const int margin = Dlu(dialog, 7), gap = Dlu(dialog, 4);
  const int button_width = Dlu(dialog, 50), button_height = Dlu(dialog, 14);
  const int icon = has_icon ? GetSystemMetrics(SM_CXICON) : 0;
  const int icon_gap = has_icon ? margin : 0;
  const SIZE text = TextSize(GetDlgItem(dialog, kTextId), win32::Wide(box.text), Dlu(dialog, 260),
                             DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SIZE check{0, 0};
  if (!box.check_label.empty()) {
    check = TextSize(GetDlgItem(dialog, kCheckId), win32::Wide(AccessKeys(box.check_label)), Dlu(dialog, 260),
                     DT_SINGLELINE);
    check.cx += GetSystemMetrics(SM_CXMENUCHECK) + gap;
    check.cy = std::max<LONG>(check.cy, GetSystemMetrics(SM_CYMENUCHECK));
  }
  const int buttons = ok_cancel ? 2 * button_width + gap : button_width;
  const int width = std::max({static_cast<int>(text.cx) + icon + icon_gap, static_cast<int>(check.cx), buttons});
  int y = margin;
  if (has_icon) Place(dialog, kIconId, margin, y, icon, icon);
  Place(dialog, kTextId, margin + icon + icon_gap, y, static_cast<int>(text.cx), static_cast<int>(text.cy));
  y += std::max(static_cast<int>(text.cy), icon) + margin;
  if (check.cx) {
    Place(dialog, kCheckId, margin, y, static_cast<int>(check.cx), static_cast<int>(check.cy));
    y += static_cast<int>(check.cy) + margin;
  }
  int x = margin + width - button_width;
  Place(dialog, IDOK, ok_cancel ? x - button_width - gap : x, y, button_width, button_height);
  if (ok_cancel) Place(dialog, IDCANCEL, x, y, button_width, button_height);
  y += button_height + margin;

  // The window around that client area, centred over its owner (or the
  // work area).
  WinRECT frame{0, 0, width + 2 * margin, y};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  WinRECT over{};
  if (!box.owner || !::GetWindowRect(Native(box.owner), &over)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  ::SetWindowPos(dialog, nullptr, over.left + (over.right - over.left - w) / 2,
                 over.top + (over.bottom - over.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int ShowPageBox(const PageBox& box, PageBoxDone done) {
  static int last_id = 0;
  const int id = ++last_id;
  const bool ok_cancel = (box.flags & 0xF) == MB_OKCANCEL;
  const bool cancel_default = ok_cancel && box.default_button == IDCANCEL;

  DialogTemplate t;
  t.caption = box.caption;
  t.has_caption = true;
  t.system_menu = true;  // the close box answers Cancel
  t.topmost = !box.owner;
  t.width = 100;  // laid out once the font is known
  t.height = 40;
  t.controls.push_back({DialogControl::kStaticLeft, kTextId, box.text, 0, 0, 1, 1});
  // No labels given: the words of a Chinese system's boxes, as the client
  // speaks Chinese throughout.
  t.controls.push_back({cancel_default ? DialogControl::kPushButton : DialogControl::kDefPushButton, IDOK,
                        AccessKeys(box.ok_label.empty() ? "确定" : box.ok_label), 0, 0, 1, 1});
  if (ok_cancel)
    t.controls.push_back({cancel_default ? DialogControl::kDefPushButton : DialogControl::kPushButton, IDCANCEL,
                          AccessKeys(box.cancel_label.empty() ? "取消" : box.cancel_label), 0, 0, 1, 1});

  WinHWND dialog = Native(CreateDialogFromTemplate(t, box.owner, [id](int control) {
    // Enter and the buttons give their ids, Esc and the close box IDCANCEL.
    if (control == IDOK || control == IDCANCEL) FinishPageBox(id, false, control);
  }));
  if (!dialog) {
    // No box: answered as the user closing it would have.
    if (done) done(PageBoxAnswer{ok_cancel ? IDCANCEL : IDOK, false});
    return id;
  }
  HINSTANCE self = GetModuleHandleW(nullptr);
  if (const wchar_t* icon = SystemIcon(box.flags)) {
    WinHWND control = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 0, 0, dialog,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIconId)), self, nullptr);
    SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
  }
  if (!box.check_label.empty()) {
    WinHWND control = CreateWindowExW(0, L"BUTTON", win32::Wide(AccessKeys(box.check_label)).c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0, dialog,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCheckId)), self, nullptr);
    SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), TRUE);
  }
  SendMessageW(dialog, DM_SETDEFID, cancel_default ? IDCANCEL : IDOK, 0);
  LayOut(dialog, box, ok_cancel, SystemIcon(box.flags) != nullptr);
  OpenPageBoxes()[id] = {dialog, ok_cancel, std::move(done)};
  ::ShowWindow(dialog, SW_SHOW);
  SetFocus(GetDlgItem(dialog, cancel_default ? IDCANCEL : IDOK));
  return id;
}

void EndPageBox(int id) { FinishPageBox(id, true, IDCANCEL); }

}  // namespace platform
