#include "pc/dos/loader.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "pc/core/vector_table.h"
#include "pc/dos/command_com.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/mz_header.h"
#include "pc/dos/names.h"
#include "pc/dos/psp.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr word com_entry = 0x100;
constexpr word com_stack = 0xFFFE;

// The program's full DOS name, as the environment ends with it: its file's
// name in 8.3 form (cut as DOS cuts long names) in the root of drive C:.
std::string program_name(const std::string& file_name) {
  std::string base = file_name.substr(file_name.find_last_of('/') + 1);
  DosResult<DosPath> p = parse_dos_name(std::vector<byte>(base.begin(), base.end()));
  return "C:\\" + (p.failed() ? std::string("PROGRAM") : p.value().components.back());
}

LoadFailure fail(LoadFailure::Kind kind, std::string message) { return {kind, std::move(message)}; }

// Where a program goes: its prefix, the first segment past the memory it may
// take, and what lays out its prefix (and the chain) once its top is known.
struct Place {
  segment psp;
  segment limit;
  std::function<void(segment top)> lay_out;
};

word paragraphs_for(std::size_t bytes) { return static_cast<word>((bytes + paragraph - 1) / paragraph); }

bool ends_with(const std::string& name, const char* extension) {
  if (name.size() < 4) return false;
  return upper(name.substr(name.size() - 4)) == extension;
}

word word_at(std::span<const byte> b, std::size_t at) { return make_word(b[at + 1], b[at]); }

std::string kib(std::size_t paragraphs) { return std::to_string(paragraphs * paragraph / 1024) + " KiB"; }

bool has_mz_signature(std::span<const byte> file) {
  return file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
}

// An MZ file's parts, checked: its header, its load module, and the
// relocations, each naming a word inside the module.
struct MzParts {
  MzHeader header;
  std::span<const byte> image;  // the load module's bytes the file holds
  std::size_t image_size = 0;   // the load module's size, as the header gives it
  std::vector<std::pair<word, word>> relocations;  // (segment, offset) in the image
};

std::variant<MzParts, LoadFailure> parse_mz(std::span<const byte> file) {
  if (file.size() < sizeof(MzHeader)) return fail(LoadFailure::Kind::truncated, "the MZ header is cut short");
  MzParts parts;
  MzHeader& h = parts.header;
  std::memcpy(&h, file.data(), sizeof h);

  // The last page's count: 0 (or 512) for a whole page.
  if (h.pages == 0 || h.last_page_bytes > mz_page)
    return fail(LoadFailure::Kind::bad_header, "the MZ header gives an impossible file size");
  const std::size_t last_page = h.last_page_bytes % mz_page;
  std::size_t module_size = std::size_t{h.pages} * mz_page - (last_page ? mz_page - last_page : 0);
  std::size_t header_size = std::size_t{h.header_paragraphs} * paragraph;
  if (header_size < sizeof(MzHeader) || header_size > module_size)
    return fail(LoadFailure::Kind::bad_header, "the MZ header's size lies outside the file's load module");
  // MS-DOS reads the load module up to the file's end: one that ends early
  // by less than a page loads, the rest of its memory as it was. One that
  // lacks a page or more, or any of its header, is cut short.
  if (header_size > file.size() || module_size - std::min(module_size, file.size()) >= mz_page)
    return fail(LoadFailure::Kind::truncated, "the file holds " + std::to_string(file.size()) + " bytes, the header " +
                                                  "gives " + std::to_string(module_size));
  std::size_t relocations_end = std::size_t{h.relocation_offset} + std::size_t{h.relocation_count} * 4;
  if (h.relocation_count && (h.relocation_offset < sizeof(MzHeader) || relocations_end > header_size))
    return fail(LoadFailure::Kind::bad_header, "the relocation table lies outside the header");
  parts.image_size = module_size - header_size;
  parts.image = file.subspan(header_size, std::min(module_size, file.size()) - header_size);
  for (word i = 0; i < h.relocation_count; ++i) {
    std::size_t at = h.relocation_offset + std::size_t{i} * 4;
    word off = word_at(file, at), seg = word_at(file, at + 2);
    if (std::size_t{seg} * paragraph + off + 2 > parts.image_size)
      return fail(LoadFailure::Kind::bad_header, "relocation " + std::to_string(i) + " lies outside the image");
    parts.relocations.push_back({seg, off});
  }
  return parts;
}

// Writes the image at `load`, paragraph by paragraph since it may be larger
// than a segment, and adds `factor` to every relocated word.
void place_image(Memory& memory, const MzParts& parts, segment load, word factor) {
  for (std::size_t done = 0; done < parts.image.size(); done += paragraph) {
    std::size_t n = std::min<std::size_t>(paragraph, parts.image.size() - done);
    memory.write_bytes(static_cast<segment>(load + done / paragraph), 0, parts.image.subspan(done, n));
  }
  for (const auto& [seg, off] : parts.relocations) {
    segment s = static_cast<segment>(load + seg);
    memory.write_word(s, off, static_cast<word>(memory.read_word(s, off) + factor));
  }
}

LoadResult load_mz(Dos& m, std::span<const byte> file, const Place& place) {
  std::variant<MzParts, LoadFailure> parsed = parse_mz(file);
  if (auto* f = std::get_if<LoadFailure>(&parsed)) return *f;
  const MzParts& parts = std::get<MzParts>(parsed);
  const MzHeader& h = parts.header;
  const std::size_t image_size = parts.image_size;

  segment psp = place.psp;
  segment load = static_cast<segment>(psp + psp_paragraphs);
  std::size_t available = place.limit - psp;
  std::size_t needed = psp_paragraphs + std::size_t{paragraphs_for(image_size)} + h.min_alloc;
  if (needed > available)
    return fail(LoadFailure::Kind::too_large, "needs " + kib(needed) + " of memory, " + kib(available) + " are free");
  std::size_t wanted = psp_paragraphs + std::size_t{paragraphs_for(image_size)} + h.max_alloc;
  std::size_t block = std::clamp(wanted, needed, available);
  // Minimum and maximum both 0 (LINK's /HIGH): the program takes all the
  // memory there is, its image at the top of it and its prefix at the
  // bottom, as MS-DOS loads it high.
  const bool high = h.min_alloc == 0 && h.max_alloc == 0;
  if (high) {
    block = available;
    load = static_cast<segment>(psp + available - paragraphs_for(image_size));
  }

  // The entry point must lie inside the image: DOS would jump anywhere.
  std::size_t entry = std::size_t{h.initial_cs} * paragraph + h.initial_ip;
  if (entry >= image_size)
    return fail(LoadFailure::Kind::bad_header, "the entry point " + std::to_string(entry) +
                                                   " lies outside the image of " + std::to_string(image_size) +
                                                   " bytes");

  segment top = static_cast<segment>(psp + block);
  place.lay_out(top);
  place_image(m.memory(), parts, load, load);

  LoadedProgram p{ExecutableFormat::mz, {psp, load, 0}, {}, top};
  p.registers.cs = static_cast<segment>(load + h.initial_cs);
  p.registers.ip = h.initial_ip;
  p.registers.ss = static_cast<segment>(load + h.initial_ss);
  p.registers.sp = h.initial_sp;
  p.registers.ds = p.registers.es = psp;
  return p;
}

LoadResult load_com(Dos& m, std::span<const byte> file, const Place& place) {
  if (file.size() > max_com_size)
    return fail(LoadFailure::Kind::too_large,
                "a COM program holds at most " + std::to_string(max_com_size) + " bytes, this one " +
                    std::to_string(file.size()));
  segment psp = place.psp;
  std::size_t block = static_cast<std::size_t>(place.limit - psp) * paragraph;
  if (block < psp_paragraphs * paragraph + file.size() + 2)
    return fail(LoadFailure::Kind::too_large, "needs " + kib(paragraphs_for(0x100 + file.size() + 2)) + " of memory, " +
                                                  kib(place.limit - psp) + " are free");
  // The stack at the segment's top, or at the block's when it is smaller.
  word stack = block >= 0x10000 ? com_stack : static_cast<word>(block - 2);
  place.lay_out(place.limit);
  m.memory().write_bytes(psp, com_entry, file);
  m.memory().write_word(psp, stack, 0);

  LoadedProgram p{ExecutableFormat::com, {psp, psp, 0}, {}, place.limit};
  p.registers.cs = p.registers.ds = p.registers.es = p.registers.ss = psp;
  p.registers.ip = com_entry;
  p.registers.sp = stack;
  return p;
}

LoadResult load_at(Dos& m, std::span<const byte> file, const std::string& file_name, const Place& place) {
  // Without the signature, a file named .EXE is a COM program, as DOS takes it.
  bool mz = has_mz_signature(file);
  if (mz || ends_with(file_name, ".COM") || ends_with(file_name, ".EXE")) {
    LoadResult r = mz ? load_mz(m, file, place) : load_com(m, file, place);
    if (auto* p = std::get_if<LoadedProgram>(&r)) p->registers.flags = flag::interrupt;
    return r;
  }
  return fail(LoadFailure::Kind::not_executable,
              "not a DOS executable: no MZ header, and the name ends in neither .COM nor .EXE");
}

// COMMAND.COM's resident part as MS-DOS 3.30 leaves it once started: its
// block after DOS's (prefix, the resident loop, its stack), then its
// environment with the machine's texts and room to grow. Gives the segment
// after them, where the next program's environment goes.
word resident_environment_paragraphs(const Dos& m) {
  return environment_paragraphs(m.environment, command_com::environment_bytes);
}

segment after_resident_command_com(const Dos& m) {
  return static_cast<segment>(resident_command_com + command_com::paragraphs + 1 + resident_environment_paragraphs(m) +
                              1);
}

segment lay_out_resident_command_com(Dos& m) {
  Memory& mem = m.memory();
  const segment psp = resident_command_com;
  const word env_paragraphs = resident_environment_paragraphs(m);
  const segment env = static_cast<segment>(psp + command_com::paragraphs + 1);
  write_block(mem, static_cast<segment>(psp - 1), block_mark, psp, command_com::paragraphs);
  write_block(mem, static_cast<segment>(env - 1), block_mark, psp, env_paragraphs);
  write_prefix(mem, psp, static_cast<segment>(psp + command_com::paragraphs), {}, env);
  mem.write_word(psp, psp_parent, psp);
  std::vector<byte> image = command_com_image();
  mem.write_bytes(psp, com_entry, image);
  mem.write_word(psp, command_com::started, 1);
  mem.fill(env, 0, std::size_t{env_paragraphs} * paragraph, 0);
  mem.write_run(env, 0, environment_texts_block(m.environment));
  return static_cast<segment>(env + env_paragraphs + 1);
}

// What COMMAND.COM's EXEC gives the program it runs: its prefix names
// COMMAND.COM as its parent, and its end returns to COMMAND.COM's loop
// (0Ah and INT 22h); Ctrl-C and critical errors go where INT 23h and 24h
// lead now; the tail's first two words are parsed into the FCBs at 5Ch and
// 6Ch with 29h's rules.
void started_by_command_com(Dos& m, segment psp) {
  Memory& mem = m.memory();
  const FarPointer back{resident_command_com, command_com::return_from_exec};
  dos_set_vector(m, interrupt_vector::terminate_address, back);
  mem.write_word(psp, psp_parent, resident_command_com);
  m.save_exit_vectors(psp);
  dos_parse_tail_into_fcbs(m, psp);
}

}  // namespace

LoadResult load_program(Dos& m, std::span<const byte> file, const std::string& file_name,
                        std::span<const byte> tail) {
  Memory& mem = m.memory();
  std::vector<byte> env = environment_block(m.environment, program_name(file_name));
  const word env_paragraphs = paragraphs_for(env.size());
  auto start_process = [&](segment psp, segment top, segment env_segment) {
    write_block(mem, dos_memory_block, block_mark, dos_block_owner, dos_memory_block_paragraphs);
    write_prefix(mem, psp, top, tail, env_segment);
    mem.write_run(env_segment, 0, env);
    m.memory_chain = true;
    m.current_psp = m.first_psp = psp;
    m.transfer_area = {psp, 0x80};
  };
  if (upper(program_name(file_name)) == command_com_name) {
    // COMMAND.COM first: its prefix where its resident part lies, its
    // environment for now at the top of memory, which it leaves for one of
    // its own after its block once it has shrunk to its resident part.
    const segment psp = resident_command_com;
    const segment env_segment = static_cast<segment>(conventional_end - env_paragraphs);
    return load_at(m, file, file_name, {psp, static_cast<segment>(env_segment - 1), [&](segment top) {
                     write_block(mem, static_cast<segment>(psp - 1), block_mark, psp,
                                 static_cast<word>(env_segment - 1 - psp));
                     write_block(mem, static_cast<segment>(env_segment - 1), last_block_mark, psp, env_paragraphs);
                     start_process(psp, top, env_segment);
                     mem.write_word(psp, psp_parent, psp);  // the first command interpreter is its own parent
                   }});
  }
  // Any other program: COMMAND.COM's resident part and environment as it
  // leaves them, then the program's environment and its prefix, as
  // COMMAND.COM's EXEC places them; the tail's first two words in its
  // FCBs, as COMMAND.COM parses them.
  const segment env_segment = after_resident_command_com(m);
  const segment psp = static_cast<segment>(env_segment + env_paragraphs + 1);
  LoadResult r = load_at(m, file, file_name, {psp, conventional_end, [&](segment top) {
                           lay_out_resident_command_com(m);
                           write_block(mem, static_cast<segment>(env_segment - 1), block_mark, psp, env_paragraphs);
                           write_last_blocks(mem, static_cast<segment>(psp - 1), psp, static_cast<word>(top - psp));
                           start_process(psp, top, env_segment);
                           started_by_command_com(m, psp);
                         }});
  if (auto* p = std::get_if<LoadedProgram>(&r)) p->registers.ax = dos_start_ax(m, psp);
  return r;
}

std::optional<LoadFailure> load_overlay(Dos& m, std::span<const byte> file, segment at, word factor) {
  bool mz = has_mz_signature(file);
  MzParts parts{{}, file, file.size(), {}};
  if (mz) {
    std::variant<MzParts, LoadFailure> parsed = parse_mz(file);
    if (auto* f = std::get_if<LoadFailure>(&parsed)) return *f;
    parts = std::get<MzParts>(parsed);
  }
  std::size_t start = static_cast<std::size_t>(at) * paragraph, end = start + parts.image_size;
  if (end > memory_size) return fail(LoadFailure::Kind::too_large, "the overlay would run past the megabyte");
  // The model's service entries are read-only, as ROM is: no image goes over them.
  if (start < service_area_base + service_area_size && end > service_area_base)
    return fail(LoadFailure::Kind::too_large, "the overlay would lie over the BIOS's read-only area at F000:0000");
  place_image(m.memory(), parts, at, factor);
  return std::nullopt;
}

LoadResult load_child(Dos& m, std::span<const byte> file, const std::string& dos_name, std::span<const byte> tail,
                      segment psp, segment limit, segment environment) {
  return load_at(m, file, dos_name,
                 {psp, limit, [&](segment top) { write_prefix(m.memory(), psp, top, tail, environment); }});
}

}  // namespace pc
