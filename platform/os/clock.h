// The system's clocks: one monotonic clock in milliseconds for every wait
// in the layer, and the local calendar time.
#pragma once

// Milliseconds on a clock that never goes back (its start is arbitrary).
long os_clock_ms();

// The local date and time as the calendar gives it.
struct OsLocalTime {
  int year;     // four digits
  int month;    // 1 to 12
  int day;      // 1 to 31
  int weekday;  // 0 Sunday to 6 Saturday
  int hour, minute, second;
};
void os_local_time(OsLocalTime* now);

// Sleeps for ms milliseconds.
void os_sleep_ms(int ms);
