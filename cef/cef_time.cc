/*
 * Converts UTC calendar fields to milliseconds since 1970, and the system clock's current time to
 * such fields, with the calendar types of std::chrono.
 */
#include "cef/cef_time.h"

#include <chrono>

double CefTime::GetJsTime() const {
  using namespace std::chrono;
  sys_days day = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                std::chrono::day{static_cast<unsigned>(day_of_month)}};
  // 1970-01-02 00:00:01.500 gives 86,400,000 + 1,500 = 86,401,500. An hour of 24 or more carries
  // into the following day.
  milliseconds since_epoch = day.time_since_epoch() + hours{hour} + minutes{minute} + seconds{second} +
                             milliseconds{millisecond};
  return static_cast<double>(since_epoch.count());
}

CefTime CefTime::Now() {
  using namespace std::chrono;
  auto now = time_point_cast<milliseconds>(system_clock::now());
  // Rounding down to midnight makes now - day the time since midnight, which splits into hours,
  // minutes, seconds and milliseconds.
  sys_days day = floor<days>(now);
  year_month_day date{day};
  hh_mm_ss<milliseconds> clock{now - day};
  CefTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day_of_month = static_cast<int>(static_cast<unsigned>(date.day()));
  // c_encoding counts from Sunday as 0, just as day_of_week does.
  t.day_of_week = static_cast<int>(weekday{day}.c_encoding());
  t.hour = static_cast<int>(clock.hours().count());
  t.minute = static_cast<int>(clock.minutes().count());
  t.second = static_cast<int>(clock.seconds().count());
  t.millisecond = static_cast<int>(clock.subseconds().count());
  return t;
}
