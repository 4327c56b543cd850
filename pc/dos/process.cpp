// The DOS process services.
#include <unistd.h>

#include <algorithm>

#include "pc/dos/command_com.h"
#include "pc/dos/loader.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/names.h"
#include "pc/dos/psp.h"
#include "pc/dos/services.h"

namespace pc {

void dos_terminate(Dos& m, byte return_code) { m.end_program(Termination::exit, return_code); }

void dos_stay_resident(Dos& m, byte return_code, word paragraphs) {
  // A child keeps what it asks for of its block, at least its prefix.
  if (!m.parents.empty()) {
    word largest = 0;
    resize_block(m.memory(), m.work(), m.current_psp, std::max<word>(paragraphs, psp_paragraphs), largest);
  }
  m.end_program(Termination::resident, return_code);
}

word dos_child_return_code(Dos& m) {
  word status = m.child_status.value_or(0);
  m.child_status.reset();
  return status;
}

segment dos_current_psp(Dos& m) { return m.current_psp; }

void dos_parse_tail_into_fcbs(Dos& m, segment psp) {
  constexpr byte skip_separators = 0x01;
  m.memory().fill(psp, psp_fcb_first, psp_tail_length - psp_fcb_first, 0);
  ParsedName first = dos_parse_name(m, {psp, psp_tail}, {psp, psp_fcb_first}, skip_separators);
  dos_parse_name(m, first.end, {psp, psp_fcb_second}, skip_separators);
}

word dos_start_ax(Dos& m, segment psp) {
  auto drive_exists = [&](word fcb) { return drive_numbered(m, m.memory().read_byte(psp, fcb)).has_value(); };
  return make_word(drive_exists(psp_fcb_second) ? 0x00 : 0xFF, drive_exists(psp_fcb_first) ? 0x00 : 0xFF);
}

namespace {

constexpr word psp_memory_top = offsetof(ProgramSegmentPrefix, memory_top);

// The running program's prefix copied to `at`, with the vectors it ends
// through as they stand.
void copy_prefix(Dos& m, segment at) {
  Memory& mem = m.memory();
  mem.write_run(at, 0, mem.read_run(m.current_psp, 0, psp_paragraphs * paragraph));
  m.save_exit_vectors(at);
}

}  // namespace

void dos_create_psp(Dos& m, segment at) {
  copy_prefix(m, at);
  m.memory().write_word(at, psp_parent, 0);
}

void dos_create_child_psp(Dos& m, segment at, segment memory_top, const Registers& caller) {
  copy_prefix(m, at);
  m.memory().write_word(at, psp_parent, m.current_psp);
  m.memory().write_word(at, psp_memory_top, memory_top);
  m.switch_psp(at, caller);
}

namespace {

constexpr std::size_t largest_program = 1 << 20;
// Children running one above another at most: past it EXEC answers
// insufficient memory, as a chain too full to hold more would.
constexpr std::size_t max_nesting = 16;

FarPointer far_at(const Memory& mem, FarPointer p) {
  return {mem.read_word(p.seg, static_cast<word>(p.offset + 2)), mem.read_word(p.seg, p.offset)};
}


// The program file a name gives, resolved as open resolves it.
DosResult<DosPath> read_program(Dos& m, FarPointer name, std::vector<byte>& file) {
  std::optional<std::vector<byte>> text = m.memory().read_asciz(name.seg, name.offset, max_dos_name);
  if (!text) return DosError::path_not_found;
  DosResult<DosPath> path = parse_dos_name(*text, current_folders(m));
  if (path.failed()) return path.error();
  if (is_command_com(path.value())) {
    file = command_com_image();
    return path;
  }
  DosResult<int> fd = drive_of(m, path.value()).open(path.value(), Access::read);
  if (fd.failed()) return fd.error();
  byte chunk[4096];
  for (ssize_t n; file.size() <= largest_program && (n = read(fd.value(), chunk, sizeof chunk)) > 0;)
    file.insert(file.end(), chunk, chunk + n);
  close(fd.value());
  return path;
}

}  // namespace

DosResult<word> dos_load_overlay(Dos& m, FarPointer name, FarPointer parameters) {
  std::vector<byte> file;
  DosResult<DosPath> path = read_program(m, name, file);
  if (path.failed()) return path.error();
  segment at = m.memory().read_word(parameters.seg, parameters.offset);
  word factor = m.memory().read_word(parameters.seg, static_cast<word>(parameters.offset + 2));
  if (std::optional<LoadFailure> f = load_overlay(m, file, at, factor))
    return f->kind == LoadFailure::Kind::too_large ? DosError::insufficient_memory : DosError::invalid_format;
  return 0;
}

DosResult<Registers> dos_execute(Dos& m, FarPointer name, FarPointer parameters, const Registers& parent,
                                 bool start) {
  Memory& mem = m.memory();
  if (m.parents.size() >= max_nesting) return DosError::insufficient_memory;
  std::vector<byte> file;
  DosResult<DosPath> path = read_program(m, name, file);
  if (path.failed()) return path.error();

  // The parameter block: environment, command tail, two FCBs.
  segment env_source = mem.read_word(parameters.seg, parameters.offset);
  FarPointer tail_at = far_at(mem, {parameters.seg, static_cast<word>(parameters.offset + 2)});
  FarPointer fcb1 = far_at(mem, {parameters.seg, static_cast<word>(parameters.offset + 6)});
  FarPointer fcb2 = far_at(mem, {parameters.seg, static_cast<word>(parameters.offset + 10)});
  std::size_t tail_length = std::min<std::size_t>(mem.read_byte(tail_at.seg, tail_at.offset), max_tail_length);
  std::vector<byte> tail = mem.read_bytes(tail_at.seg, static_cast<word>(tail_at.offset + 1), tail_length);
  if (env_source == 0) env_source = mem.read_word(m.current_psp, 0x2C);
  std::vector<byte> env = environment_block(environment_texts(mem, env_source), full_dos_name(path.value()));

  // Memory from the chain: the environment's block, then the largest free one.
  word largest = 0;
  DosResult<segment> env_block =
      allocate_block(mem, m.work(), static_cast<word>((env.size() + paragraph - 1) / paragraph), m.current_psp, largest);
  if (env_block.failed()) return env_block.error();  // insufficient memory, or the chain destroyed
  mem.write_run(env_block.value(), 0, env);
  DosResult<segment> probe = allocate_block(mem, m.work(), 0xFFFF, m.current_psp, largest);
  const word room = largest;
  DosResult<segment> block = probe.failed() && probe.error() == DosError::memory_blocks_destroyed ? probe
                             : room > psp_paragraphs ? allocate_block(mem, m.work(), room, m.current_psp, largest)
                                                     : DosResult<segment>(DosError::insufficient_memory);
  if (block.failed()) {
    free_block(mem, m.work(), env_block.value());
    return block.error();
  }
  segment child = block.value();
  LoadResult loaded = load_child(m, file, full_dos_name(path.value()), tail, child,
                                 static_cast<segment>(child + room), env_block.value());
  if (auto* f = std::get_if<LoadFailure>(&loaded)) {
    free_block(mem, m.work(), child);
    free_block(mem, m.work(), env_block.value());
    return f->kind == LoadFailure::Kind::too_large ? DosError::insufficient_memory : DosError::invalid_format;
  }
  LoadedProgram program = std::get<LoadedProgram>(loaded);
  resize_block(mem, m.work(), child, static_cast<word>(program.memory_top - child), largest);
  set_block_owner(mem, m.work(), child, child);
  set_block_owner(mem, m.work(), env_block.value(), child);

  // The child's prefix: its parent, where it returns, the Ctrl-C and
  // critical-error handlers, the two FCBs.
  // The child's end sets INT 22h-24h from these.
  Dos::ParentProcess saved{parent, m.current_psp, m.handles(), m.transfer_area, child};
  mem.write_word(child, psp_parent, m.current_psp);
  dos_set_vector(m, interrupt_vector::terminate_address, {parent.cs, parent.ip});
  m.save_exit_vectors(child);
  mem.write_run(child, psp_fcb_first, mem.read_run(fcb1.seg, fcb1.offset, psp_fcb_second - psp_fcb_first));
  mem.write_run(child, psp_fcb_second, mem.read_run(fcb2.seg, fcb2.offset, psp_tail_length - psp_fcb_second));

  m.parents.push_back(std::move(saved));
  m.handles().keep_inherited();
  m.current_psp = child;
  m.transfer_area = {child, 0x80};
  // The child starts with AL and AH telling whether the drives its two FCBs
  // name exist.
  Registers start_registers = program.registers;
  start_registers.ax = dos_start_ax(m, child);
  if (start) return start_registers;
  // Loaded only, for a debugger: the child's SS:SP and CS:IP in the block,
  // its start-up AX on its stack as MS-DOS leaves it, and the parent goes on
  // as the current program's caller.
  constexpr word block_stack = 0x0E, block_entry = 0x12;
  program.registers.sp = static_cast<word>(program.registers.sp - 2);
  mem.write_word(program.registers.ss, program.registers.sp, start_registers.ax);
  mem.write_word(parameters.seg, static_cast<word>(parameters.offset + block_stack), program.registers.sp);
  mem.write_word(parameters.seg, static_cast<word>(parameters.offset + block_stack + 2), program.registers.ss);
  mem.write_word(parameters.seg, static_cast<word>(parameters.offset + block_entry), program.registers.ip);
  mem.write_word(parameters.seg, static_cast<word>(parameters.offset + block_entry + 2), program.registers.cs);
  Registers back = parent;
  back.set_carry(false);
  return back;
}

DosResult<word> dos_allocation_strategy(Dos& m, byte subfunction, word strategy) {
  constexpr byte get = 0x00, set = 0x01;
  constexpr word last_fit = 2;
  if (subfunction == get) return m.allocation_strategy;
  if (subfunction != set || strategy > last_fit) return DosError::invalid_function;
  m.allocation_strategy = strategy;
  return strategy;
}

DosResult<word> dos_allocate(Dos& m, word paragraphs, word& largest) {
  return allocate_block(m.memory(), m.work(), paragraphs, m.current_psp, largest,
                        static_cast<AllocationStrategy>(m.allocation_strategy));
}

DosResult<word> dos_free(Dos& m, segment block) { return free_block(m.memory(), m.work(), block); }

DosResult<word> dos_resize(Dos& m, segment block, word paragraphs, word& largest) {
  return resize_block(m.memory(), m.work(), block, paragraphs, largest);
}

}  // namespace pc
