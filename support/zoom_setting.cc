#include "support/zoom_setting.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/profile.h"
#include "support/places.h"

namespace {
constexpr char kSection[] = "zoom";
constexpr char kKey[] = "percent";
}  // namespace

int ReadZoomPercent(const std::string& ini_path) {
  int percent = platform::GetPrivateProfileInt(kSection, kKey, 100, ini_path);
  // A value edited by hand, or of another version: the nearest allowed.
  return std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
}

void WriteZoomPercent(const std::string& ini_path, int percent) {
  platform::WritePrivateProfileString(kSection, kKey, std::to_string(percent), ini_path);
}

int SavedZoomPercent() { return ReadZoomPercent(CurrentDataPlaces().ini_path); }

void SaveZoomPercent(int percent) {
  DataPlaces places = CurrentDataPlaces();
  // The user's own configuration folder is made on first use.
  if (!places.beside_program) platform::EnsureDirectory(platform::ParentFolder(places.ini_path), true);
  WriteZoomPercent(places.ini_path, percent);
}
