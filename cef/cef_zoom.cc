/*
 * Converts between zoom levels and per cent and steps through the presets; 100 % is level 0 and
 * 120 % is level 1.
 */
#include "cef/cef_zoom.h"

#include <cmath>
#include <iterator>

double CefZoomLevelForPercent(double percent) { return std::log(percent / 100.0) / std::log(1.2); }

int CefZoomPercentForLevel(double level) { return static_cast<int>(std::lround(100.0 * std::pow(1.2, level))); }

double CefNextZoomLevel(double level, cef_zoom_command_t command) {
  if (command == CEF_ZOOM_COMMAND_RESET) return 0;
  // Whole per cents hide rounding noise: a level made from 110 reads as 110, so IN goes on to 125.
  const int percent = CefZoomPercentForLevel(level);
  if (command == CEF_ZOOM_COMMAND_IN) {
    for (int preset : kCefZoomPresetPercents)
      if (preset > percent) return CefZoomLevelForPercent(preset);
  } else {
    for (auto it = std::rbegin(kCefZoomPresetPercents); it != std::rend(kCefZoomPresetPercents); ++it)
      if (*it < percent) return CefZoomLevelForPercent(*it);
  }
  return level;
}
