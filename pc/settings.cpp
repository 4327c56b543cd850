#include "pc/settings.h"

#include <cstdlib>

namespace pc {

Settings Settings::from_environment() {
  Settings s;
  if (const char* v = std::getenv("PC_LPT1"); v && *v) s.lpt1 = v;
  if (const char* v = std::getenv("PC_DRIVE_C"); v && *v) s.drive_c = v;
  return s;
}

}  // namespace pc
