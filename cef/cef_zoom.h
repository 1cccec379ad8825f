// The browser's zoom steps, as browsers offer them, and zoom levels (the
// factor is 1.2 to the level's power) in per cent.
#pragma once

#include "cef/cef_browser.h"

inline constexpr int kCefZoomPresetPercents[] = {25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};

double CefZoomLevelForPercent(double percent);
// Rounded to a whole per cent.
int CefZoomPercentForLevel(double level);
// The next preset above (IN) or below (OUT) the level, the level itself at
// either end of the presets; 100 % for RESET.
double CefNextZoomLevel(double level, cef_zoom_command_t command);
