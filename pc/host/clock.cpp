#include "pc/host/clock.h"

#include <sys/time.h>

#include <ctime>

namespace pc {

LocalTime HostClock::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t seconds = tv.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  LocalTime t;
  t.year = static_cast<word>(local.tm_year + 1900);
  t.month = static_cast<byte>(local.tm_mon + 1);
  t.day = static_cast<byte>(local.tm_mday);
  t.weekday = static_cast<byte>(local.tm_wday);
  t.hour = static_cast<byte>(local.tm_hour);
  t.minute = static_cast<byte>(local.tm_min);
  t.second = static_cast<byte>(local.tm_sec);
  t.hundredths = static_cast<byte>(tv.tv_usec / 10000);
  return t;
}

dword ticks_since_midnight(const LocalTime& t) {
  constexpr std::uint64_t timer_hz = 1'193'180, ticks_divisor = 65'536;
  std::uint64_t hundredths = ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths;
  return static_cast<dword>(hundredths * timer_hz / ticks_divisor / 100);
}

}  // namespace pc
