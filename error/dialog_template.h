// Dialog 102, the install-failure notice, as laid out in dialog units.
#pragma once

#include <string>

#include "platform/dialog.h"

namespace quorvel_error {

// Where Windows keeps the notice and its icon (error.rc.in).
inline constexpr int kDialogResourceId = 102;
inline constexpr int kIconResourceId = 128;
inline constexpr int kFirstLineId = 1000;
inline constexpr int kSecondLineId = 1001;

inline constexpr char kCaption[] = "很遗憾，我们见面了";
inline constexpr char kOkLabel[] = "确定";
inline constexpr char kFirstLineText[] = "1.如果安装出错，可以重启电脑再安装试试";
// Followed by the FeedbackContact build setting.
inline constexpr char kSecondLinePrefix[] = "2.还不行就反馈给我们吧：QQ ";
// The program's icon in its sizes (quorvel-error.gresource.xml).
inline constexpr char kIconResources[] = "/cn/quorvel/Error/icons/";

// A caption without a system menu (no close box: only "确定", Enter and Esc
// end it), kept above other windows (DS_SYSMODAL), centred on the pointer's monitor
// (DS_CENTER | DS_CENTERMOUSE), asking to be the active window
// (DS_SETFOREGROUND). The template's font is 9 pt "MS Shell Dlg": the size
// stays, the family is the desktop's sans-serif, with CJK glyphs from
// fontconfig's fallback.
inline platform::DialogTemplate NoticeTemplate(const std::string& feedback_contact) {
  platform::DialogTemplate t;
  t.width = 207;
  t.height = 110;
  t.caption = kCaption;
  t.role = "quorvel-dialog-102";
  t.has_caption = true;
  t.topmost = true;
  t.center = true;
  t.foreground = true;
  t.icon = kIconResources;
  t.resource_id = kDialogResourceId;
  t.icon_id = kIconResourceId;
  t.font_points = 9;
  t.controls = {
      {platform::DialogControl::kDefPushButton, IDOK, kOkLabel, 129, 73, 50, 14},
      {platform::DialogControl::kStaticLeft, kFirstLineId, kFirstLineText, 23, 22, 174, 8},
      {platform::DialogControl::kStaticLeft, kSecondLineId, kSecondLinePrefix + feedback_contact, 23, 49, 174, 8},
  };
  return t;
}

}  // namespace quorvel_error
