// Points in time as the engine's date values take them.
#pragma once

// A calendar time in UTC.
struct CefTime {
  int year = 1970;
  int month = 1;         // 1 to 12
  int day_of_week = 4;   // 0 is Sunday; not read when converting
  int day_of_month = 1;  // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  // Milliseconds since 1970-01-01 00:00 UTC, as script dates count them.
  double GetJsTime() const;
  static CefTime Now();
};
