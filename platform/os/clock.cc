// The monotonic clock, the local time and a short sleep.
#include "platform/os/clock.h"

#include <cstring>

#include "platform/os/syscall.h"

// Reads the monotonic and calendar clocks and sleeps, through the sys_ wrappers.
long os_clock_ms() { return sys_monotonic_ms(); }

void os_local_time(OsLocalTime* now) {
  time_t t = sys_time();
  struct tm local;
  memset(&local, 0, sizeof local);
  sys_localtime_r(&t, &local);
  // struct tm counts years from 1900 and months from 0.
  now->year = local.tm_year + 1900;
  now->month = local.tm_mon + 1;
  now->day = local.tm_mday;
  now->weekday = local.tm_wday;
  now->hour = local.tm_hour;
  now->minute = local.tm_min;
  now->second = local.tm_sec;
}

void os_sleep_ms(int ms) {
  // tv_nsec must stay below one second: 1500 ms gives 1 s and 500000000 ns.
  timespec pause = {ms / 1000, (ms % 1000) * 1000L * 1000L};
  sys_nanosleep(&pause);
}
