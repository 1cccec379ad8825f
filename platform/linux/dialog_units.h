// Dialog units: rectangles of a dialog template turned into pixels from the
// dialog font's base units, and where a centred dialog goes. The arithmetic
// of the dialogs from templates (dialog_gtk.cc), free of GTK so it can be
// unit tested; MeasureBaseUnits reads the font with Pango.
#pragma once

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

// A rectangle as written in the dialog template, in dialog units.
struct DialogRect {
  int x;
  int y;
  int width;
  int height;
};

// The same rectangle on screen, in (logical) pixels.
struct PixelRect {
  int x;
  int y;
  int width;
  int height;

  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelPoint {
  int x;
  int y;

  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// Dialog base units: the dialog font's average character width and its
// character height, in pixels.
struct BaseUnits {
  int char_width;
  int char_height;

  friend bool operator==(const BaseUnits&, const BaseUnits&) = default;
};

// What a 9 pt sans-serif dialog font gives at 96 DPI; used when the real
// font cannot be measured.
inline constexpr BaseUnits kFallbackBaseUnits{7, 15};

// number * numerator / denominator with a 64-bit intermediate, rounded to
// nearest with halves away from zero. Like Win32 MulDiv it returns -1 when
// the denominator is zero or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

// Base units from the measured font: the pixel width of the 52 letters
// "A".."Z" "a".."z" and the font's height (ascent + descent). The width is
// averaged the way Windows does it, (width / 26 + 1) / 2, so dialogs get
// the same character width Windows would compute from the same font.
// Falls back to kFallbackBaseUnits for a value that is not positive.
BaseUnits BaseUnitsFromFont(int alphabet_width_px, int char_height_px);

// Horizontal values scale by char_width / 4, vertical ones by
// char_height / 8; each of x, y, width and height is converted on its own,
// as Windows does when it creates the dialog's controls.
PixelRect ToPixels(const DialogRect& rect, BaseUnits units);

// The top-left corner that centres a width x height client area in
// work_area (a template's DS_CENTER; with DS_CENTERMOUSE the pointer picks
// the monitor, whose work area the caller passes, and the position is still
// DS_CENTER's, as on Windows). One larger than the work area is pinned to the
// work area's top-left so that its title bar stays reachable.
PixelPoint CenterInWorkArea(const PixelRect& work_area, int width, int height);

// Measures font (null: the context's own) in context, as BaseUnitsFromFont
// expects it: the width of "A".."Z" "a".."z" and ascent + descent.
BaseUnits MeasureBaseUnits(PangoContext* context, const PangoFontDescription* font);

}  // namespace platform
