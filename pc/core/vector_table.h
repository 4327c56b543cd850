// The interrupt vector table at 0000:0000 and the model's service entries:
// a small read-only area at F000:0000 whose byte n is the entry of
// interrupt n. Every vector starts out pointing at its own entry; an
// emulated CPU that reaches an entry runs the model's service for that
// interrupt (or its default for an exception) and returns as IRET would. A
// program may point a vector at a handler of its own and chain to the entry.
#pragma once

#include "pc/core/memory.h"
#include "pc/core/types.h"

namespace pc {

// The vectors of the services the model offers.
namespace interrupt_vector {
constexpr byte timer_tick = 0x08;  // IRQ 0; its vector leads to the BIOS's handler in ROM (pc/bios/rom.h)
constexpr byte bios_video = 0x10;
constexpr byte bios_disk = 0x13;
constexpr byte bios_system = 0x15;
constexpr byte bios_equipment = 0x11;
constexpr byte bios_memory_size = 0x12;
constexpr byte bios_keyboard = 0x16;
constexpr byte bios_printer = 0x17;
constexpr byte bios_timer = 0x1A;
constexpr byte user_timer_tick = 0x1C;  // called at each tick; the entry returns at once
constexpr byte program_terminate = 0x20;
constexpr byte dos = 0x21;
constexpr byte terminate_address = 0x22;  // where a program's end goes
constexpr byte ctrl_c = 0x23;
constexpr byte critical_error = 0x24;
constexpr byte absolute_read = 0x25;  // both return with RETF, the caller's flags left on the stack
constexpr byte absolute_write = 0x26;
constexpr byte multiplex = 0x2F;
constexpr byte mouse = 0x33;
// Not vectors programs use: the entry that C:\COMMAND.COM's resident loop
// calls far (pc/dos/command_com.h), where the model's interpreter runs; and
// the one that code in ROM calls far when a program's INT 23h handler
// returns (pc/bios/rom.h).
constexpr byte command_interpreter = 0xFF;
constexpr byte ctrl_c_return = 0xFE;
constexpr byte critical_return = 0xFD;
}  // namespace interrupt_vector

// What serving an interrupt came to.
enum class Service {
  handled,
  // The model offers no service for this interrupt, or for this function of it.
  not_offered,
};

constexpr segment service_area_segment = 0xF000;
constexpr word service_area_size = 256;
constexpr linear service_area_base = static_cast<linear>(service_area_segment) * paragraph;
constexpr word vector_size = 4;  // offset, then segment
// The model's ROM, read-only to programs: the service entries, then the
// BIOS's own 8086 code.
constexpr word rom_size = 0x200;
static_assert(rom_size >= service_area_size);

// Writes the 256 vectors and fills the entries with IRET (CFh), which is
// what a program that reads a handler's first byte there finds.
void write_vector_table(Memory& memory);

}  // namespace pc
