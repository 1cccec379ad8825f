#include "support/log.h"

#include <cstdio>

#include "support/places.h"

std::string LogFileName(const platform::LocalDate& date) {
  char name[48];
  std::snprintf(name, sizeof name, "log%d%02d%02d.txt", date.year, date.month, date.day);
  return name;
}

std::string LogFolder() { return CurrentDataPlaces().log_folder; }

void AppendLogLine(const std::string& text) {
  DataPlaces places = CurrentDataPlaces();
  // Beside the program the folder is expected to exist; the user's own one is
  // made on first use, readable by them alone.
  if (!places.beside_program) {
    platform::EnsureDirectory(platform::ParentFolder(places.log_folder), true);  // without its trailing separator
  }
  AppendLogLineIn(places.log_folder, platform::LocalToday(), text);
}

void PurgeOldLogs(int days) { PurgeOldLogsIn(LogFolder(), days, platform::NowUnixSeconds()); }

void AppendLogLineIn(const std::string& folder, const platform::LocalDate& date, const std::string& text) {
  // The entry ends at its first NUL, like the text it came from.
  std::string line = platform::Utf8ToLocaleCharset(std::string_view(text.c_str()));
  line += '\n';
  // One write per entry, opened and closed each time: no handle outlives it.
  platform::AppendTextToFile(folder + LogFileName(date), line);
}

void PurgeOldLogsIn(const std::string& folder, int days, int64_t now) {
  const int64_t limit = static_cast<int64_t>(days) * 86400;
  for (const std::string& name : platform::ListFiles(folder, ".txt")) {
    std::string path = folder + name;
    auto mtime = platform::FileModifiedTime(path);
    if (mtime && now - *mtime > limit) platform::RemoveFile(path);
  }
}
