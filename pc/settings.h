// Settings of the machine model (not of any program on it), read from the
// host's environment.
//
//   PC_LPT1     the file or device behind printer 0 (LPT1); /dev/lp0 if unset.
//               A file is appended to and made when missing; a path under
//               /dev/ is a device and is never made.
//   PC_DRIVE_C  the host folder that is the root of drive C:; the current
//               folder if unset. No DOS name reaches a file outside it.
#pragma once

#include <string>

namespace pc {

struct Settings {
  std::string lpt1 = "/dev/lp0";
  std::string drive_c = ".";

  // The defaults, overridden by whatever the environment sets.
  static Settings from_environment();
};

}  // namespace pc
