#include "pc/bios/rom.h"

#include "pc/bios/interrupt_controller.h"

namespace pc::rom {

std::vector<byte> timer_handler_code() {
  constexpr byte pushf = 0x9C, call_far = 0x9A, int_n = 0xCD, push_ax = 0x50, mov_al = 0xB0, out_al = 0xE6,
                 pop_ax = 0x58, iret = 0xCF;
  std::vector<byte> code = {pushf,
                            call_far,
                            interrupt_vector::timer_tick,
                            0x00,
                            low_byte(service_area_segment),
                            high_byte(service_area_segment),
                            int_n,
                            interrupt_vector::user_timer_tick,
                            push_ax,
                            mov_al,
                            end_of_interrupt,
                            out_al,
                            static_cast<byte>(interrupt_controller_port::command),
                            pop_ax,
                            iret};
  return code;
}

std::vector<byte> return_code_to(byte entry) {
  constexpr byte pushf = 0x9C, call_far = 0x9A;
  return {pushf, call_far, entry, 0x00, low_byte(service_area_segment), high_byte(service_area_segment)};
}

std::vector<byte> configuration_table_bytes() {
  constexpr byte at_model = 0xFC, submodel = 0x01, revision = 0x00, real_time_clock = 0x20;
  return {8, 0, at_model, submodel, revision, real_time_clock, 0, 0, 0, 0};
}

std::vector<byte> key_wait_code(byte vector) {
  constexpr byte sti = 0xFB, nop = 0x90, jmp_far = 0xEA;
  return {sti, nop, jmp_far, vector, 0x00, low_byte(service_area_segment), high_byte(service_area_segment)};
}

}  // namespace pc::rom
