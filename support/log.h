// Daily log files of the pages' console messages, beside the program or in
// the user's state folder (support/places.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

// "log" + year + two-digit month and day + ".txt".
std::string LogFileName(const platform::LocalDate& date);
// The "log" folder of CurrentDataPlaces(), with a trailing separator.
std::string LogFolder();

// Appends one line to today's file; a failure loses the line silently.
void AppendLogLine(const std::string& text);
// Deletes "*.txt" files in the log folder older than days × 86400 seconds.
void PurgeOldLogs(int days);

// The same with the folder and clock given, for callers that know them.
void AppendLogLineIn(const std::string& folder, const platform::LocalDate& date, const std::string& text);
void PurgeOldLogsIn(const std::string& folder, int days, int64_t now);
