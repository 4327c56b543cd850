// DOS's device names: CON, PRN, AUX, NUL, LPT1-LPT3, COM1-COM4 and CLOCK$, in any
// case, with any extension, in any folder. Opening or creating one opens the
// device; no host file of that name is ever touched.
#pragma once

#include <optional>

#include "pc/dos/handles.h"
#include "pc/dos/names.h"

namespace pc {

// The device the path's last component names, if any.
std::optional<CharacterDevice> device_named(const DosPath& path);

}  // namespace pc
