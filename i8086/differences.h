// Which instructions a later x86 processor runs differently from the 8086:
// the 8086's aliases, its undocumented and undefined forms, and the opcodes
// that later processors gave new meanings. Strict mode stops at them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "i8086/cpu.h"

namespace i8086 {

// Bytes enough for any run of prefixes worth looking through and the
// opcode and ModR/M byte after them.
constexpr std::size_t longest_look = 16;

// For the instruction whose bytes begin `code` (prefixes included): what it
// is on the 8086 and how later processors differ, as "0Fh (POP CS; ...)";
// nullopt when every x86 runs it alike.
std::optional<std::string> later_processor_difference(std::span<const byte> code);

}  // namespace i8086
