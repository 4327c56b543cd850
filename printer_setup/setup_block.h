// The printer set-up block: fifteen ECMA-48 control functions in their 8-bit
// form, CSI the single byte 9Bh, then 256 NULs.
#pragma once

#include <array>
#include <cstddef>

#include "pc/core/types.h"

namespace printer_setup {

using pc::byte;

constexpr byte ESC = 0x1B;
constexpr byte CSI = 0x9B;
constexpr byte SP = 0x20;  // the intermediate byte of SSU, SHS and SPI

constexpr std::size_t control_functions_size = 54;
constexpr std::size_t fill_size = 256;
constexpr std::size_t setup_block_size = control_functions_size + fill_size;

// clang-format off
constexpr std::array<byte, control_functions_size> control_functions = {
//  bytes                              no. offset  written as    function
    ESC, '<',                       //  1     0    ESC "<"       private escape sequence
    ESC, ';',                       //  2     2    ESC ";"       private escape sequence
    CSI, '2', SP, 'I',              //  3     4    CSI "2 I"     SSU 2: the computer decipoint
    CSI, '1', SP, 'K',              //  4     8    CSI "1 K"     SHS 1: 12 characters per 25.4 mm
    CSI, '1', 'u',                  //  5    12    CSI "1u"      private, final byte 75h
    CSI, '0', 'u',                  //  6    15    CSI "0u"      private, final byte 75h
    CSI, '9', '0', ';', '4', '5', SP, 'G',  //  7    18    CSI "90;45 G" SPI: line 90, character 45
    CSI, '8', '0', 'd',             //  8    26    CSI "80d"     VPA 80
    CSI, '3', 't',                  //  9    30    CSI "3t"      private, final byte 74h
    CSI, '1', '3', '2', '`',        // 10    33    CSI "132`"    HPA 132
    CSI, '1', 't',                  // 11    38    CSI "1t"      private, final byte 74h
    CSI, '1', '2', '`',             // 12    41    CSI "12`"     HPA 12
    CSI, '0', 't',                  // 13    45    CSI "0t"      private, final byte 74h
    CSI, 'd',                       // 14    48    CSI "d"       VPA, default: line 1
    CSI, '1', '2', '`',             // 15    50    CSI "12`"     HPA 12
};
// clang-format on

// The control functions, then the 256 NULs.
constexpr std::array<byte, setup_block_size> setup_block = [] {
  std::array<byte, setup_block_size> block{};
  for (std::size_t i = 0; i < control_functions.size(); ++i) block[i] = control_functions[i];
  return block;
}();

}  // namespace printer_setup
