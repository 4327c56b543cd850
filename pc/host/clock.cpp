#include "pc/host/clock.h"

#include <sys/time.h>

#include <chrono>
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

LocalTime later_by(const LocalTime& t, std::uint64_t hundredths) {
  using namespace std::chrono;
  constexpr std::uint64_t a_day = 24 * 60 * 60 * 100;
  std::uint64_t of_day = ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths + hundredths;
  LocalTime r = t;
  auto set_time = [&] {
    r.hour = static_cast<byte>(of_day / 360000);
    r.minute = static_cast<byte>(of_day / 6000 % 60);
    r.second = static_cast<byte>(of_day / 100 % 60);
    r.hundredths = static_cast<byte>(of_day % 100);
  };
  // The same day: its date and weekday as they were, no calendar reckoned
  // (2Ch in a loop asks for the time many times a second).
  if (of_day < a_day) {
    set_time();
    return r;
  }
  sys_days date = sys_days(year{t.year} / month{t.month} / day{t.day}) + days(of_day / a_day);
  of_day %= a_day;
  year_month_day ymd(date);
  r.year = static_cast<word>(static_cast<int>(ymd.year()));
  r.month = static_cast<byte>(static_cast<unsigned>(ymd.month()));
  r.day = static_cast<byte>(static_cast<unsigned>(ymd.day()));
  r.weekday = static_cast<byte>(weekday(date).c_encoding());
  set_time();
  return r;
}

std::int64_t steady_milliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

dword ticks_since_midnight(const LocalTime& t) {
  constexpr std::uint64_t timer_hz = 1'193'180, ticks_divisor = 65'536;
  std::uint64_t hundredths = ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths;
  return static_cast<dword>(hundredths * timer_hz / ticks_divisor / 100);
}

}  // namespace pc
