// Dialog 102, the install-failure notice, as laid out in dialog units.
#pragma once

#include "platform/linux/dialog_units.h"

namespace quorvel_error {

// The dialog-unit geometry the client's dialogs use too.
using platform::BaseUnits;
using platform::BaseUnitsFromFont;
using platform::DialogRect;
using platform::kFallbackBaseUnits;
using platform::MulDiv;
using platform::PixelRect;
using platform::ToPixels;

inline constexpr DialogRect kDialogRect{0, 0, 207, 110};
inline constexpr DialogRect kOkButtonRect{129, 73, 50, 14};
inline constexpr DialogRect kFirstLineRect{23, 22, 174, 8};
inline constexpr DialogRect kSecondLineRect{23, 49, 174, 8};

// The template's font is 9 pt "MS Shell Dlg"; we keep the size and use the
// desktop's sans-serif family, with CJK glyphs from fontconfig fallback.
inline constexpr int kFontPoints = 9;

inline constexpr char kCaption[] = "很遗憾，我们见面了";
inline constexpr char kOkLabel[] = "确定";
inline constexpr char kFirstLineText[] = "1.如果安装出错，可以重启电脑再安装试试";
// Followed by the FeedbackContact build setting.
inline constexpr char kSecondLinePrefix[] = "2.还不行就反馈给我们吧：QQ ";

}  // namespace quorvel_error
