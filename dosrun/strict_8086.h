// Which instructions the 8086 has: for strict mode, which stops at the
// first instruction of a later processor.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "pc/types.h"

namespace dosrun {

// The instruction whose bytes begin `code` (prefixes included), or what in
// it no 8086 has: an operand or address size prefix, an FS or GS segment,
// an opcode of the 80186 or later (PUSH immediate, PUSHA, IMUL immediate,
// shifts by an immediate count, ENTER, LEAVE, BOUND, INS, OUTS, the 0Fh
// opcodes, ...). nullopt for an 8086 instruction.
std::optional<std::string> not_8086(std::span<const pc::byte> code);

}  // namespace dosrun
