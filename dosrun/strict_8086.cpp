#include "dosrun/strict_8086.h"

#include <cstdio>

namespace dosrun {

namespace {

std::string named(pc::byte opcode, const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02Xh (%s)", opcode, what);
  return buf;
}

}  // namespace

std::optional<std::string> not_8086(std::span<const pc::byte> code) {
  std::size_t i = 0;
  // The prefixes the 8086 has: LOCK, REP, REPNE, and the ES, CS, SS, DS segments.
  while (i < code.size()) {
    pc::byte b = code[i];
    if (b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E) {
      ++i;
      continue;
    }
    break;
  }
  if (i >= code.size()) return std::nullopt;
  pc::byte op = code[i];
  switch (op) {
    case 0x0F: return named(op, "two-byte opcode of the 80286 and later");
    case 0x60: return named(op, "PUSHA, 80186");
    case 0x61: return named(op, "POPA, 80186");
    case 0x62: return named(op, "BOUND, 80186");
    case 0x63: return named(op, "ARPL, 80286");
    case 0x64: return named(op, "FS segment prefix, 80386");
    case 0x65: return named(op, "GS segment prefix, 80386");
    case 0x66: return named(op, "operand-size prefix, 80386");
    case 0x67: return named(op, "address-size prefix, 80386");
    case 0x68: return named(op, "PUSH immediate word, 80186");
    case 0x69: return named(op, "IMUL by an immediate word, 80186");
    case 0x6A: return named(op, "PUSH immediate byte, 80186");
    case 0x6B: return named(op, "IMUL by an immediate byte, 80186");
    case 0x6C: return named(op, "INSB, 80186");
    case 0x6D: return named(op, "INSW, 80186");
    case 0x6E: return named(op, "OUTSB, 80186");
    case 0x6F: return named(op, "OUTSW, 80186");
    case 0xC0: return named(op, "shift bytes by an immediate count, 80186");
    case 0xC1: return named(op, "shift words by an immediate count, 80186");
    case 0xC8: return named(op, "ENTER, 80186");
    case 0xC9: return named(op, "LEAVE, 80186");
    case 0xF1: return named(op, "no 8086 opcode");
    case 0x8C:
    case 0x8E:
      // MOV to or from a segment register: only ES, CS, SS and DS exist.
      if (i + 1 < code.size() && ((code[i + 1] >> 3) & 7) > 3) return named(op, "MOV with FS or GS, 80386");
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace dosrun
