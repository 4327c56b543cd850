#include "pc/dos/dos.h"

#include <algorithm>

#include "pc/core/vector_table.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/psp.h"
#include "pc/dos/services.h"

namespace pc {

Dos::Dos(Devices devices)
    : Hardware(std::move(devices)), handles_(standard_input_redirected(), standard_output() != nullptr) {
  write_dos_data(memory());
  // Before a read that may wait, the files' bytes go to the host too: a
  // program waiting for its input has left nothing held.
  keyboard().set_read_hook([this] {
    flush_output();
    file_buffers_.flush_all();
  });
}

namespace {

// MS-DOS's words when the chain it frees an ended program's blocks over is
// destroyed; the system stops there.
constexpr const char* memory_allocation_error = "Memory allocation error: the memory control blocks are destroyed";

}  // namespace

namespace {

// How a child ended, as 4Dh gives it in AH.
byte child_end_type(Termination how) {
  constexpr byte normal = 0, by_ctrl_c = 1, by_critical_error = 2, resident = 3;
  switch (how) {
    case Termination::ctrl_c: return by_ctrl_c;
    case Termination::aborted: return by_critical_error;
    case Termination::resident: return resident;
    default: return normal;
  }
}

}  // namespace

void Dos::switch_psp(segment psp, const Registers& caller) {
  if (psp == current_psp) return;
  std::erase_if(left_processes, [&](const LeftProcess& p) { return p.psp == current_psp; });
  left_processes.push_back({current_psp, caller});
  current_psp = psp;
}

void Dos::end_program(Termination how, byte return_code) {
  file_buffers_.flush_all();  // INT 20h and 27h as 4Ch and 31h do
  if (current_psp != process_psp()) return end_made_process(how, return_code);
  if (!parents.empty()) return end_child(how, return_code);
  // The first program's blocks go back to the command interpreter above it.
  if (how != Termination::resident && memory_chain && free_blocks_of(memory(), work(), current_psp).failed())
    return halt(memory_allocation_error);
  termination_ = how;
  return_code_ = return_code;
}

void Dos::halt(std::string message) {
  halt_message_ = std::move(message);
  termination_ = Termination::halted;
  parents.clear();
  parent_return_.reset();
}

std::optional<Registers> Dos::take_parent_return() {
  std::optional<Registers> r = parent_return_;
  parent_return_.reset();
  return r;
}

void Dos::end_child(Termination how, byte return_code) {
  segment child = current_psp;
  const byte type = child_end_type(how);
  if (how != Termination::resident && free_blocks_of(memory(), work(), child).failed())
    return halt(memory_allocation_error);
  ParentProcess parent = std::move(parents.back());
  parents.pop_back();
  // As MS-DOS ends a child: INT 22h, 23h and 24h become what the child's
  // prefix holds at 0Ah, 0Eh and 12h (EXEC put the parent's there; a
  // debugger may have put its own), and control goes to the INT 22h
  // address, the parent's return from its EXEC unless it was changed.
  const FarPointer terminate = restore_exit_vectors(child);
  handles_ = std::move(parent.handles);
  current_psp = parent.psp;
  transfer_area = parent.transfer_area;
  return_to_parent(parent.registers, terminate, type, return_code);
}

namespace {

constexpr byte exit_vectors = 3;  // INT 22h, 23h, 24h

linear vector_at(byte i) { return static_cast<linear>((interrupt_vector::terminate_address + i) * vector_size); }

}  // namespace

void Dos::save_exit_vectors(segment psp) {
  for (byte i = 0; i < exit_vectors; ++i) {
    const word at = static_cast<word>(psp_exit_vectors + 4 * i);
    memory().write_word(psp, at, memory().read_word(0, static_cast<word>(vector_at(i))));
    memory().write_word(psp, static_cast<word>(at + 2), memory().read_word(0, static_cast<word>(vector_at(i) + 2)));
  }
}

FarPointer Dos::restore_exit_vectors(segment psp) {
  for (byte i = 0; i < exit_vectors; ++i) {
    const word at = static_cast<word>(psp_exit_vectors + 4 * i);
    memory().write_word(0, static_cast<word>(vector_at(i)), memory().read_word(psp, at));
    memory().write_word(0, static_cast<word>(vector_at(i) + 2), memory().read_word(psp, static_cast<word>(at + 2)));
  }
  return {memory().read_word(psp, static_cast<word>(psp_exit_vectors + 2)), memory().read_word(psp, psp_exit_vectors)};
}

// A process whose prefix a program made (55h, or 26h and 50h) ends as
// MS-DOS ends any: its blocks freed, INT 22h-24h from its prefix, the
// prefix at its 16h current again (the running process when that is 0, as
// 26h leaves it), and control at INT 22h with the registers of the call
// that left that prefix. It shares the running process's handles, which
// stay open.
void Dos::end_made_process(Termination how, byte return_code) {
  const byte type = child_end_type(how);
  segment made = current_psp;
  if (how != Termination::resident && memory_chain && free_blocks_of(memory(), work(), made).failed())
    return halt(memory_allocation_error);
  const FarPointer terminate = restore_exit_vectors(made);
  segment parent = memory().read_word(made, psp_parent);
  if (parent == 0 || parent == made) parent = process_psp();
  auto left = std::find_if(left_processes.begin(), left_processes.end(),
                           [&](const LeftProcess& p) { return p.psp == parent; });
  Registers back = left != left_processes.end() ? left->registers : Registers{};
  if (left != left_processes.end()) left_processes.erase(left);
  current_psp = parent;
  return_to_parent(back, terminate, type, return_code);
}

void Dos::return_to_parent(Registers back, FarPointer terminate, byte type, byte return_code) {
  pending_scan_code.reset();
  console_line.clear();
  child_status = make_word(type, return_code);
  back.cs = terminate.seg;
  back.ip = terminate.offset;
  back.set_carry(false);
  parent_return_ = back;
}

}  // namespace pc
