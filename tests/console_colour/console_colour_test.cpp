// The colour program whole: start-up, main and the return code, natively
// over a capture and as the built host program.
#include <gtest/gtest.h>

#include "console_colour/colour_main.h"
#include "pc/dos/psp.h"
#include "pc/native.h"
#include "runtime/format.h"
#include "runtime/startup.h"
#include "support/process.h"
#include "support/test_machine.h"

namespace test {
namespace {

const Bytes colour{0x1B, 0x5B, 0x33, 0x32, 0x3B, 0x34, 0x30, 0x6D};

struct ColourRun {
  std::optional<byte> code;
  Bytes out;
  std::size_t writes;
  Bytes data;
};

ColourRun run(const std::vector<std::string>& words, runtime::main_routine main = console_colour::main) {
  CaptureMachine t;
  constexpr auto image = console_colour::initial_data();
  pc::ProgramStart start = pc::load_native(t.machine, pc::command_tail(words), image);
  auto code = pc::run_native(t.machine, [&] { runtime::startup(t.machine, start, main); });
  return {code, t.console->bytes(), t.console->writes(),
          t.machine.memory().read_bytes(runtime::data_segment_of(start), 0, image.size())};
}

// Whatever the command line holds, the eight bytes of the colour sequence,
// one write each, and return code 0.
TEST(ColourProgram, WritesTheSequenceOneByteAtATime) {
  const std::vector<std::vector<std::string>> lines = {
      {}, {"x"}, {"-h", "--help", "/?"}, {std::string(300, 'w')}, std::vector<std::string>(20, "ab"), {"%s%d$"},
  };
  for (const auto& words : lines) {
    ColourRun r = run(words);
    EXPECT_EQ(r.code, std::optional<byte>(0));
    EXPECT_EQ(hex(r.out), hex(colour));
    EXPECT_EQ(r.writes, 8u);
    EXPECT_EQ(r.data[console_colour::char_format], '%');
    EXPECT_EQ(r.data[console_colour::char_format + 1], 'c');
    EXPECT_EQ(r.data[console_colour::char_format + 2], 0);
  }
}

// Only the low 8 bits of main's result, or of prog_exit's status, reach DOS.
TEST(ReturnCode, IsTheLowEightBits) {
  EXPECT_EQ(run({}, [](runtime::Env&, word, near_ptr) -> word { return 256; }).code, std::optional<byte>(0));
  EXPECT_EQ(run({}, [](runtime::Env&, word, near_ptr) -> word { return 300; }).code, std::optional<byte>(44));
  EXPECT_EQ(run({}, [](runtime::Env& env, word, near_ptr) -> word { runtime::prog_exit(env, 0xFFFF); }).code,
            std::optional<byte>(255));
}

// prog_exit ends the program there and then: nothing after it runs.
TEST(ReturnCode, ProgExitDoesNotComeBack) {
  ColourRun r = run({}, [](runtime::Env& env, word, near_ptr) -> word {
    runtime::prog_exit(env, 7);
    runtime::con_printf(env, console_colour::char_format, 'x');
    return 9;
  });
  EXPECT_EQ(r.code, std::optional<byte>(7));
  EXPECT_TRUE(r.out.empty());
}

TEST(ColourProcess, StandardOutputAndExitStatus) {
  const std::vector<std::vector<std::string>> lines = {
      {}, {"one"}, {"a", "b", "c"}, std::vector<std::string>(30, "word"), {std::string(500, 'z')}, {"", "  ", "\t"},
  };
  for (const auto& args : lines) {
    ProcessResult p = run_process(CONSOLE_COLOUR_PATH, args);
    EXPECT_EQ(p.exit_status, 0);
    EXPECT_EQ(hex(p.out), hex(colour));
    EXPECT_TRUE(p.err.empty()) << show(p.err);
  }
}

}  // namespace
}  // namespace test
