#include "pc/dos/device_names.h"

#include <array>
#include <string_view>
#include <utility>

namespace pc {

std::optional<CharacterDevice> device_named(const DosPath& path) {
  static constexpr std::array<std::pair<std::string_view, CharacterDevice>, 12> devices{{
      {"CON", CharacterDevice::console},
      {"PRN", CharacterDevice::printer},
      {"LPT1", CharacterDevice::printer},
      {"LPT2", CharacterDevice::printer_1},
      {"LPT3", CharacterDevice::printer_2},
      {"NUL", CharacterDevice::nul},
      {"AUX", CharacterDevice::aux},
      {"COM1", CharacterDevice::aux},
      {"COM2", CharacterDevice::aux},
      {"COM3", CharacterDevice::aux},
      {"COM4", CharacterDevice::aux},
      {"CLOCK$", CharacterDevice::clock},
  }};
  if (path.components.empty()) return std::nullopt;
  // The components are upper-case 8.3 names: the base is what comes before the dot.
  std::string_view last = path.components.back();
  std::string_view base = last.substr(0, last.find('.'));
  for (const auto& [name, device] : devices)
    if (base == name) return device;
  return std::nullopt;
}

}  // namespace pc
