#include "pc/native.h"

#include <cstdio>
#include <cstdlib>

#include "pc/dos/psp.h"

namespace pc {

namespace {
// Thrown by native_interrupt when the program has ended: the host's way of
// stopping the CPU. Program code never sees it; only run_native catches it.
struct ProgramEnded {};
}  // namespace

ProgramStart load_native(Machine& m, std::span<const byte> tail, std::span<const byte> data_image) {
  ProgramStart start;
  start.psp = first_program_segment;
  start.code = static_cast<segment>(start.psp + psp_paragraphs);
  start.code_length = 0;
  write_prefix(m.memory(), start.psp, conventional_end, tail);
  m.memory().write_bytes(start.code, 0, data_image);
  return start;
}

void native_interrupt(Machine& m, byte vector, Registers& regs) {
  if (m.interrupt(vector, regs) == Service::not_offered) {
    std::fprintf(stderr, "pc: native code asked for INT %02Xh function %02Xh, which the model does not offer\n",
                 vector, regs.ah());
    std::abort();
  }
  if (m.ended()) throw ProgramEnded{};
}

std::optional<byte> run_native(Machine& m, const std::function<void()>& program) {
  try {
    program();
  } catch (const ProgramEnded&) {
    return m.return_code();
  }
  return std::nullopt;
}

}  // namespace pc
