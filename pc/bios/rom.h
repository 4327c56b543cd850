// The BIOS's own 8086 code in the model's ROM (F000h, after the service
// entries): what must run as real code because programs hook around it.
#pragma once

#include <vector>

#include "pc/core/types.h"
#include "pc/core/vector_table.h"

namespace pc::rom {

// INT 08h, IRQ 0's handler: the model's tick count (a far call to the
// timer's service entry, which returns as IRET does), then INT 1Ch for the
// programs that hook it, then the end of interrupt to the controller:
//   PUSHF / CALL FAR F000:0008 / INT 1Ch / PUSH AX / MOV AL,20h / OUT 20h,AL / POP AX / IRET
constexpr word timer_handler = service_area_size;
std::vector<byte> timer_handler_code();
constexpr word timer_handler_size = 15;
static_assert(timer_handler + timer_handler_size <= rom_size);

// Where a program's own INT 23h handler returns to, by IRET or RETF: a
// far call to the model's entry that resumes the interrupted call or ends
// the program, as DOS does after INT 23h:
//   PUSHF / CALL FAR F000:00FE
constexpr word ctrl_c_return = timer_handler + timer_handler_size;
constexpr word ctrl_c_return_size = 6;
static_assert(ctrl_c_return + ctrl_c_return_size <= rom_size);

// Where INT 24h's handler returns to, its answer in AL: a far call to the
// model's entry that ignores, retries or fails the call, or ends the
// program, as DOS does after INT 24h:
//   PUSHF / CALL FAR F000:00FD
constexpr word critical_return = ctrl_c_return + ctrl_c_return_size;
constexpr word critical_return_size = 6;
// The code of both: PUSHF, CALL FAR F000:entry.
std::vector<byte> return_code_to(byte entry);

// Where a call that would wait for a key goes while the executor lets the
// timer's tick that came due be taken: interrupts enabled (the program's
// own flags come back with its frame, still on the stack), the tick taken
// after the NOP, then the call's service entry again, as a BIOS's key wait
// loops with interrupts enabled:
//   STI / NOP / JMP FAR F000:vector
// one for INT 16h, one for INT 21h.
constexpr word key_wait_size = 7;
constexpr word key_wait_bios = critical_return + critical_return_size;
constexpr word key_wait_dos = key_wait_bios + key_wait_size;
constexpr word key_wait_interpreter = key_wait_dos + key_wait_size;  // COMMAND.COM's far call
std::vector<byte> key_wait_code(byte vector);
static_assert(key_wait_dos + key_wait_size <= rom_size);

// The PC AT's system configuration table, which INT 15h C0h points at when
// the machine is one: its length (8), the model (FCh), submodel 01h, BIOS
// revision 00h, and a feature byte (20h: a real-time clock; no second
// interrupt controller, DMA channel 3 or keyboard intercept is claimed).
constexpr word configuration_table = key_wait_interpreter + key_wait_size;
constexpr word configuration_table_size = 10;
std::vector<byte> configuration_table_bytes();
static_assert(configuration_table + configuration_table_size <= rom_size);

}  // namespace pc::rom
