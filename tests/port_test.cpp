// The 8086 port against the C++ programs: start-up leaves the same data
// segment, the formatter the same bytes, and whole runs under dosrun give
// the same output, printer bytes and exit status, writing nothing outside
// what the program owns.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "cases/format_cases.h"
#include "dosrun/emulator.h"
#include "dosrun/launch.h"
#include "pc/dos/loader.h"
#include "pc/dos/program_start.h"
#include "pc/dos/psp.h"
#include "printer_setup/setup_block.h"
#include "runtime/data_segment.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/layout.h"
#include "support/nasm_map.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "targets/runtime_target.h"

namespace test {
namespace {

// Two outputs side by side, a line of 16 bytes each, with the differing lines marked.
std::string side_by_side(const Bytes& cpp, const Bytes& i8086) {
  std::ostringstream s;
  s << "offset  cpp                                               i8086\n";
  for (std::size_t at = 0; at < std::max(cpp.size(), i8086.size()); at += 16) {
    auto line = [&](const Bytes& b) {
      std::string text;
      for (std::size_t i = at; i < at + 16; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, i < b.size() ? "%02X " : "   ", i < b.size() ? b[i] : 0);
        text += buf;
      }
      return text;
    };
    std::string a = line(cpp), b = line(i8086);
    char offset[24];
    std::snprintf(offset, sizeof offset, "%04zX", at);
    s << (a == b ? "  " : "* ") << offset << "  " << a << "  " << b << "\n";
  }
  return s.str();
}

// A tail area (80h on) of a DOS command interpreter's shape, with the length byte as given.
Bytes tail_area(byte length, const std::string& text) {
  Bytes area(0x80, 0);
  area[0] = length;
  std::copy(text.begin(), text.end(), area.begin() + 1);
  if (text.size() < 0x7F) area[1 + text.size()] = 0x0D;
  return area;
}

// Tails of every length from 0 to 126 built from words of many sizes, so
// that the words come to 17 and more, fill arg_text exactly, or overflow it.
std::vector<std::string> tails() {
  std::vector<std::string> out;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t length = 0; length <= pc::max_tail_length; ++length) {
    for (std::size_t word_size : {1u, 2u, 5u, 13u, 200u}) {
      std::string t;
      std::size_t n = 0;
      while (t.size() < length) {
        t += (t.size() % (word_size + 1) == 0) ? ' ' : letters[n++ % letters.size()];
      }
      out.push_back(t);
    }
  }
  out.push_back(" " + std::string(119, 'w'));       // fills arg_text with its NUL
  out.push_back(" " + std::string(120, 'w'));       // one byte too many
  out.push_back(std::string(126, 'w'));             // no leading space
  out.push_back(" a b c d e f g h i j k l m n o p q r s t");  // 20 words
  out.push_back(" \t x\ty  \x9B\xFF  $%");          // separators that are not spaces
  return out;
}

TEST(PortStartup, DataSegmentAndPrefixMatchTheCppModel) {
  auto cpp = make_cpp_runtime_target();
  auto i8086 = make_i8086_runtime_target();
  std::vector<std::pair<byte, std::string>> cases;
  for (const std::string& t : tails()) cases.push_back({static_cast<byte>(t.size()), t});
  cases.push_back({0x7F, std::string(126, 'x')});   // length bytes beyond the DOS format
  cases.push_back({0xFF, " too long"});
  for (const auto& [length, text] : cases) {
    Bytes area = tail_area(length, text);
    StartupOutcome a = cpp->start(area);
    StartupOutcome b = i8086->start(area);
    std::string context = "tail length " + std::to_string(length) + " \"" + show(bytes(text)) + "\"";
    EXPECT_EQ(a.argc, b.argc) << context;
    EXPECT_EQ(a.argv, b.argv) << context;
    EXPECT_EQ(a.data, b.data) << context << "\n" << side_by_side(a.data, b.data);
    Bytes tail_a(a.psp.begin() + pc::psp_tail_length, a.psp.end());
    Bytes tail_b(b.psp.begin() + pc::psp_tail_length, b.psp.end());
    EXPECT_EQ(tail_a, tail_b) << context << "\n" << side_by_side(tail_a, tail_b);
  }
}

// Every format row through str_printf on both targets: the same result and
// the same bytes around the buffer.
TEST(PortFormat, StrPrintfMatchesTheCppModel) {
  auto cpp = make_cpp_runtime_target();
  auto i8086 = make_i8086_runtime_target();
  for (const FormatCase& row : format_cases()) {
    std::vector<word> args = {fixture_buffer, fixture_format};
    std::vector<Bytes> outputs;
    std::vector<word> results;
    for (RuntimeTarget* t : {cpp.get(), i8086.get()}) {
      t->reset();
      t->write(fixture_format, row.format + Bytes{0});
      std::vector<word> call_args = args;
      near_ptr next_text = fixture_texts;
      for (const FormatArg& a : row.args) {
        if (a.kind == FormatArg::Kind::text) {
          t->write(next_text, a.text + Bytes{0});
          call_args.push_back(next_text);
          next_text = static_cast<near_ptr>(next_text + fixture_text_stride);
        } else {
          call_args.push_back(a.kind == FormatArg::Kind::buffer ? fixture_buffer : a.value);
        }
      }
      t->write(fixture_buffer - 16, repeat(canary, row.expected.size() + 32));
      results.push_back(t->call(Routine::str_printf, call_args).ax);
      outputs.push_back(t->read(fixture_buffer - 16, row.expected.size() + 32));
    }
    std::string context = row.label + ": format \"" + show(row.format) + "\"";
    EXPECT_EQ(results[0], results[1]) << context;
    EXPECT_EQ(outputs[0], outputs[1]) << context << "\n" << side_by_side(outputs[0], outputs[1]);
  }
}

std::string build_path(const std::string& relative) { return std::string(BUILD_ROOT) + "/" + relative; }

const std::vector<std::vector<std::string>> command_lines = {
    {},
    {"hello"},
    {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r"},
    {std::string(130, 'x')},
    {"%d", "$", "\x1b[0m"},
};

TEST(PortPrograms, ColourExeMatchesTheNativeProgram) {
  for (const auto& words : command_lines) {
    std::vector<std::string> emulated = {"--strict", build_path("console_colour/COLOUR.EXE")};
    emulated.insert(emulated.end(), words.begin(), words.end());
    ProcessResult native = run_process(build_path("console_colour/console_colour"), words);
    ProcessResult dos = run_process(build_path("dosrun/dosrun"), emulated);
    std::string context = std::to_string(words.size()) + " words";
    EXPECT_EQ(dos.exit_status, native.exit_status) << context;
    EXPECT_EQ(hex(dos.out), hex(native.out)) << context;
    EXPECT_EQ(hex(dos.out), "1B 5B 33 32 3B 34 30 6D") << context;
    EXPECT_EQ(show(dos.err), "") << context;
  }
}

TEST(PortPrograms, PrsetupMatchesTheNativeProgram) {
  for (const auto& words : command_lines) {
    TempDir dir;
    std::filesystem::path native_lpt1 = dir.path() / "native.bin", dos_lpt1 = dir.path() / "dos.bin";
    std::vector<std::string> emulated = {"--strict", build_path("printer_setup/PRSETUP.COM")};
    emulated.insert(emulated.end(), words.begin(), words.end());
    ProcessResult native = run_process(build_path("printer_setup/printer_setup"), words, {{"PC_LPT1", native_lpt1}});
    ProcessResult dos = run_process(build_path("dosrun/dosrun"), emulated, {{"PC_LPT1", dos_lpt1}});
    std::string context = std::to_string(words.size()) + " words";
    EXPECT_EQ(dos.exit_status, 0) << context;
    EXPECT_EQ(native.exit_status, 0) << context;
    EXPECT_EQ(dos.out, native.out) << context;
    EXPECT_EQ(dos.err, native.err) << context;
    Bytes block(printer_setup::setup_block.begin(), printer_setup::setup_block.end());
    EXPECT_EQ(hex(file_bytes(dos_lpt1)), hex(block)) << context;
    EXPECT_EQ(file_bytes(native_lpt1), file_bytes(dos_lpt1)) << context;
  }
}

// A failing printer changes nothing: 310 requests in order, exit status 0.
TEST(PortPrograms, PrsetupIgnoresPrinterErrors) {
  CaptureMachine t;
  t.printers->script([](std::size_t, word) { return pc::printer_status::absent; });
  dosrun::Launch r = dosrun::launch(t.machine, build_path("printer_setup/PRSETUP.COM"), {}, {0, true, nullptr});
  EXPECT_EQ(r.status, 0) << r.error;
  ASSERT_EQ(t.printers->requests().size(), printer_setup::setup_block_size);
  for (std::size_t i = 0; i < printer_setup::setup_block_size; ++i) {
    EXPECT_EQ(t.printers->requests()[i], (pc::PrintRequest{printer_setup::setup_block[i], 0})) << i;
  }
  EXPECT_TRUE(t.console->bytes().empty());
}

// Loads a DOS executable of the build into a captured machine, ready to run
// on the emulated 8086.
pc::LoadedProgram load_built(CaptureMachine& t, const std::string& relative) {
  Bytes file = file_bytes(build_path(relative));
  pc::LoadResult loaded = pc::load_program(t.machine, file, relative, {});
  EXPECT_TRUE(std::holds_alternative<pc::LoadedProgram>(loaded)) << relative;
  return std::get<pc::LoadedProgram>(loaded);
}

// Started by a parent that left the direction flag set, PRSETUP.COM still
// sends the block forwards, byte for byte.
TEST(PortPrograms, PrsetupSendsForwardsWhateverDirectionItFinds) {
  CaptureMachine t;
  pc::LoadedProgram p = load_built(t, "printer_setup/PRSETUP.COM");
  pc::Registers start = p.registers;
  start.flags |= pc::flag::direction;
  std::unique_ptr<dosrun::Cpu> cpu = dosrun::make_i8086_cpu(t.machine.memory());
  dosrun::RunOutcome o = dosrun::Emulator(t.machine, *cpu, {0, true, nullptr}).run(start);
  EXPECT_EQ(o.kind, dosrun::RunOutcome::Kind::ended) << o.message;
  ASSERT_EQ(t.printers->requests().size(), printer_setup::setup_block_size);
  for (std::size_t i = 0; i < printer_setup::setup_block_size; ++i)
    EXPECT_EQ(t.printers->requests()[i], (pc::PrintRequest{printer_setup::setup_block[i], 0})) << i;
}

// COLOUR.EXE's main passes con_printf each byte as a 16-bit int: 00xxh.
TEST(PortPrograms, ColourPassesEachByteAsAnInt) {
  CaptureMachine t;
  pc::LoadedProgram p = load_built(t, "console_colour/COLOUR.EXE");
  word con_printf = nasm_symbol(read_nasm_map(build_path("console_colour/COLOUR.EXE.map")), "con_printf");
  std::unique_ptr<dosrun::Cpu> cpu = dosrun::make_i8086_cpu(t.machine.memory());
  dosrun::Emulator emulator(t.machine, *cpu, {0, true, nullptr});
  const Bytes sequence = {0x1B, '[', '3', '2', ';', '4', '0', 'm'};
  pc::Registers r = p.registers;
  for (byte expected : sequence) {
    dosrun::RunOutcome o = emulator.run(r, pc::to_linear(p.start.code, con_printf));
    ASSERT_EQ(o.kind, dosrun::RunOutcome::Kind::returned) << o.message;
    r = cpu->registers();
    // At the entry: the return address, the format, then the byte's word.
    EXPECT_EQ(hex_word(t.machine.memory().read_word(r.ss, static_cast<word>(r.sp + 4))), hex_word(expected));
    // On past the entry, to the next call.
    dosrun::RunOutcome one = dosrun::Emulator(t.machine, *cpu, {1, true, nullptr}).run(r);
    ASSERT_EQ(one.kind, dosrun::RunOutcome::Kind::budget_exhausted);
    r = cpu->registers();
  }
}

// COLOUR.EXE needs no relocations, and its header asks DOS for exactly the
// memory that puts byte 8000 of the data segment inside its block.
TEST(PortPrograms, ColourExeHeaderAsksForTheStack) {
  Bytes file = file_bytes(build_path("console_colour/COLOUR.EXE"));
  ASSERT_GE(file.size(), 0x20u);
  auto at = [&](std::size_t i) { return static_cast<word>(file[i] | file[i + 1] << 8); };
  EXPECT_EQ(file[0], 'M');
  EXPECT_EQ(file[1], 'Z');
  EXPECT_EQ(at(0x06), 0) << "relocations";
  std::size_t image_paragraphs = (file.size() - at(0x08) * 16u + 15) / 16;
  word code_paragraphs = at(0x0E);  // SS: the data segment follows the code
  std::size_t data_bytes = (image_paragraphs - code_paragraphs + at(0x0A)) * 16;
  EXPECT_GE(data_bytes, runtime::stack_top) << "the minimum allocation leaves the stack outside the block";
  EXPECT_LT(data_bytes, runtime::stack_top + 16u) << "more than the stack needs";
  EXPECT_EQ(at(0x0C), at(0x0A)) << "the maximum allocation asks for no more";
  EXPECT_EQ(at(0x10), runtime::stack_top) << "SP";
  EXPECT_EQ(at(0x16), 0) << "CS";
}

// A whole run writes only into the program's own memory: COLOUR.EXE its
// data segment below the stack top and its prefix's tail area; PRSETUP.COM
// nothing but its stack at the top of its segment.
TEST(PortPrograms, WholeRunsWriteOnlyWhatTheProgramOwns) {
  struct Row {
    std::string program;
    pc::segment psp;
    pc::linear owned_from, owned_to;  // besides the tail area
  };
  // Their prefixes lie past their environments, which end with their names
  // (C:\COLOUR.EXE in 4 paragraphs, C:\PRSETUP.COM in 5).
  constexpr pc::segment colour_psp = 0x0E04, prsetup_psp = 0x0E05;
  pc::segment colour_data = colour_psp + pc::psp_paragraphs +
                            nasm_symbol(read_nasm_map(build_path("console_colour/COLOUR.EXE.map")), "code_paragraphs");
  const std::vector<Row> rows = {
      {"console_colour/COLOUR.EXE", colour_psp, pc::to_linear(colour_data, 0),
       pc::to_linear(colour_data, runtime::stack_top)},
      {"printer_setup/PRSETUP.COM", prsetup_psp, pc::to_linear(prsetup_psp, 0xFF00), pc::to_linear(prsetup_psp, 0xFFFF) + 1},
  };
  for (const Row& row : rows) {
    for (const auto& words : command_lines) {
      CaptureMachine t;
      std::vector<std::string> outside;
      pc::linear tail = pc::to_linear(row.psp, pc::psp_tail_length);
      dosrun::RunOptions options{0, true, nullptr, [&](pc::linear at, word size) {
                                   for (pc::linear a = at; a < at + size; ++a) {
                                     bool owned = (a >= row.owned_from && a < row.owned_to) || (a >= tail && a < tail + 0x80);
                                     if (!owned) outside.push_back(dosrun::address_text(0, static_cast<word>(a)));
                                   }
                                 }};
      dosrun::Launch r = dosrun::launch(t.machine, build_path(row.program), words, options);
      std::string context = row.program + ", " + std::to_string(words.size()) + " words";
      EXPECT_EQ(r.status, 0) << context << ": " << r.error;
      EXPECT_TRUE(outside.empty()) << context << ": writes outside, first at linear " << outside.front();
    }
  }
}

}  // namespace
}  // namespace test
