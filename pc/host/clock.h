// The clock behind the DOS date and time services and the BIOS tick count.
#pragma once

#include <cstdint>

#include "pc/core/types.h"

namespace pc {

struct LocalTime {
  word year = 1980;
  byte month = 1, day = 1;  // 1-12, 1-31
  byte weekday = 2;         // 0 Sunday .. 6 Saturday
  byte hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
};

// The host's clock, in its local time zone.
class HostClock final : public Clock {
 public:
  LocalTime now() override;
};

// A clock that stands still at the time a test gives.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime t) : time_(t) {}
  LocalTime now() override { return time_; }

 private:
  LocalTime time_;
};

// `t` moved on by `hundredths` of a second, through midnights, months and
// years, the weekday with it.
LocalTime later_by(const LocalTime& t, std::uint64_t hundredths);

// The host's steady clock in milliseconds, for how long something has
// waited (output and file buffers held back).
std::int64_t steady_milliseconds();

// The BIOS timer's ticks since midnight: 1,193,180 / 65,536 a second, about 18.2.
dword ticks_since_midnight(const LocalTime& t);

}  // namespace pc
