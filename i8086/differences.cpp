/*
 * Classifies one instruction from its raw bytes alone, with no CPU state. A loop skips the
 * prefixes, then the opcode and, for some opcodes, the reg and mod fields of the ModR/M byte
 * select a description. The two tables serve the 60h-6Fh row, and both named() overloads put the
 * opcode in front of the text. The first match returns, and whatever falls through yields nullopt.
 */
#include "i8086/differences.h"

#include <cstdio>

namespace i8086 {

namespace {

// snprintf cuts text that would overflow the buffer, so a longer description loses its tail.
std::string named(byte opcode, const char* what) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%02Xh (%s)", opcode, what);
  return buf;
}

std::string named(byte opcode, unsigned reg, const char* what) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%02Xh /%u (%s)", opcode, reg, what);
  return buf;
}

// Indexed by the opcode's low four bits, so the order must stay that of 70h-7Fh.
constexpr const char* jump_names[16] = {"JO", "JNO", "JB", "JAE", "JZ", "JNZ", "JBE", "JA",
                                        "JS", "JNS", "JP", "JNP", "JL", "JGE", "JLE", "JG"};
constexpr const char* later_meanings[16] = {
    "PUSHA on the 80186 and later",      "POPA on the 80186 and later",
    "BOUND on the 80186 and later",      "ARPL on the 80286 and later",
    "the FS prefix on the 80386 and later", "the GS prefix on the 80386 and later",
    "the operand-size prefix on the 80386 and later", "the address-size prefix on the 80386 and later",
    "PUSH immediate word on the 80186 and later", "IMUL by an immediate word on the 80186 and later",
    "PUSH immediate byte on the 80186 and later", "IMUL by an immediate byte on the 80186 and later",
    "INSB on the 80186 and later",       "INSW on the 80186 and later",
    "OUTSB on the 80186 and later",      "OUTSW on the 80186 and later"};

}  // namespace

std::optional<std::string> later_processor_difference(std::span<const byte> code) {
  std::size_t i = 0;
  bool rep = false;
  for (; i < code.size(); ++i) {
    byte b = code[i];
    // Tested before the other prefixes are skipped, so F1h is reported wherever it stands among
    // them, whatever opcode follows.
    if (b == 0xF1) return named(b, "an alias of the LOCK prefix; INT1 on later processors");
    if (b == 0xF2 || b == 0xF3) {
      rep = true;
      continue;
    }
    // 64h-67h are not skipped: here they are opcodes, handled as jump aliases below.
    if (b != 0xF0 && b != 0x26 && b != 0x2E && b != 0x36 && b != 0x3E) break;
  }
  // Empty input, or nothing but prefixes, leaves no opcode to judge.
  if (i >= code.size()) return std::nullopt;
  const byte op = code[i];
  const bool has_modrm = i + 1 < code.size();
  // With no ModR/M byte supplied, reg is 0 and register_operand false, so none of the tests on
  // them below matches.
  const unsigned reg = has_modrm ? (code[i + 1] >> 3) & 7 : 0;
  const bool register_operand = has_modrm && (code[i + 1] >> 6) == 3;

  // 65h, for example, takes entry 5 of both tables: JNZ, an alias of 75h, and the GS prefix.
  if (op >= 0x60 && op <= 0x6F) {
    char what[128];
    std::snprintf(what, sizeof what, "%s, an alias of %02Xh, on the 8086; %s", jump_names[op & 0x0F], op + 0x10,
                  later_meanings[op & 0x0F]);
    return named(op, what);
  }
  switch (op) {
    case 0x0F: return named(op, "POP CS on the 8086; the two-byte opcodes on the 80286 and later");
    case 0xC0: return named(op, "RET immediate, an alias of C2h, on the 8086; shifts by an immediate on the 80186 and later");
    case 0xC1: return named(op, "RET, an alias of C3h, on the 8086; shifts by an immediate on the 80186 and later");
    case 0xC8: return named(op, "RETF immediate, an alias of CAh, on the 8086; ENTER on the 80186 and later");
    case 0xC9: return named(op, "RETF, an alias of CBh, on the 8086; LEAVE on the 80186 and later");
    case 0xD6: return named(op, "SALC, undocumented on the 8086");
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
      return named(op, "ESC: a coprocessor instruction, and this 8086 has no coprocessor");
    case 0x8C: case 0x8E:
      // Catches 8Eh with reg 5 too, so the next test needs to look only for reg 1.
      if (reg > 3) return named(op, reg, "MOV with ES, CS, SS or DS again on the 8086; FS, GS or invalid on later processors");
      if (op == 0x8E && reg == 1) return named(op, reg, "MOV to CS on the 8086; invalid on later processors");
      break;
    case 0x8D: case 0xC4: case 0xC5:
      if (register_operand) return named(op, "a register operand, undefined on the 8086; invalid on later processors");
      break;
    case 0x8F:
      if (reg != 0) return named(op, reg, "POP with reg not 0, undefined");
      break;
    case 0xC6: case 0xC7:
      if (reg != 0) return named(op, reg, "MOV immediate with reg not 0: the 8086 ignores reg; invalid on later processors");
      break;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3:
      if (reg == 6) return named(op, reg, "SETMO, undocumented on the 8086; SHL or invalid on later processors");
      break;
    case 0xF6: case 0xF7:
      if (reg == 1) return named(op, reg, "TEST, an alias of /0, on the 8086; invalid on later processors");
      // REP counts wherever it came among the prefixes. F3h F6h F9h has reg 7 (F9h >> 3 & 7), so
      // it is reported; without F3h it gives nullopt.
      if (rep && (reg == 5 || reg == 7))
        return named(op, reg, "REP before IMUL or IDIV inverts the result's sign on the 8086 alone");
      break;
    case 0xFE:
      if (reg >= 2) return named(op, reg, "undefined on byte operands");
      break;
    case 0xFF:
      if (reg == 7) return named(op, reg, "PUSH, an alias of /6, on the 8086; invalid on later processors");
      // These forms load an offset and a segment from memory, which a register operand (mod 3)
      // cannot supply. FFh D8h is one: mod 3, reg 3.
      if (register_operand && (reg == 3 || reg == 5))
        return named(op, reg, "a far CALL or JMP through a register, undefined on the 8086; invalid on later processors");
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace i8086
