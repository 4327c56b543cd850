// Settings of the machine model (not of any program on it), read from the
// host's environment.
//
//   PC_LPT1     the file or device behind printer 0 (LPT1); /dev/lp0 if unset.
//               A file is appended to and made when missing; a path under
//               /dev/ is a device and is never made.
#pragma once

#include <string>

namespace pc {

struct Settings {
  std::string lpt1 = "/dev/lp0";

  // The defaults, overridden by whatever the environment sets.
  static Settings from_environment();
};

}  // namespace pc
