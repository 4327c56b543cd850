// The printer set-up program: its block, natively and as the built host
// program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pc/native.h"
#include "printer_setup/sender.h"
#include "printer_setup/setup_block.h"
#include "support/host_tree.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace test {
namespace {

namespace status = pc::printer_status;

// The block as a reader checks it: the fifteen control functions, each as
// the printer must see it, then 256 NULs.
Bytes expected_block() {
  const std::vector<Bytes> functions = {
      {0x1B, 0x3C},
      {0x1B, 0x3B},
      {0x9B, 0x32, 0x20, 0x49},
      {0x9B, 0x31, 0x20, 0x4B},
      {0x9B, 0x31, 0x75},
      {0x9B, 0x30, 0x75},
      {0x9B, 0x39, 0x30, 0x3B, 0x34, 0x35, 0x20, 0x47},
      {0x9B, 0x38, 0x30, 0x64},
      {0x9B, 0x33, 0x74},
      {0x9B, 0x31, 0x33, 0x32, 0x60},
      {0x9B, 0x31, 0x74},
      {0x9B, 0x31, 0x32, 0x60},
      {0x9B, 0x30, 0x74},
      {0x9B, 0x64},
      {0x9B, 0x31, 0x32, 0x60},
  };
  Bytes b;
  for (const Bytes& f : functions) b = b + f;
  return b + repeat(0x00, 256);
}

std::optional<byte> send(CaptureMachine& t) {
  pc::load_native(t.machine, {}, {});
  return pc::run_native(t.machine, [&] { printer_setup::send_setup_block(t.machine); });
}

TEST(SetupBlock, IsTheTableByteForByte) {
  Bytes block(printer_setup::setup_block.begin(), printer_setup::setup_block.end());
  EXPECT_EQ(block.size(), 310u);
  EXPECT_EQ(hex(block), hex(expected_block()));
}

TEST(PrinterSetup, SendsTheBlockToPrinterZeroThenEndsWithZero) {
  CaptureMachine t;
  EXPECT_EQ(send(t), std::optional<byte>(0));
  std::vector<pc::PrintRequest> want;
  for (byte b : expected_block()) want.push_back({b, 0});
  EXPECT_EQ(t.printers->requests(), want) << "310 requests, 9Bh as one byte each time";
  EXPECT_TRUE(t.console->bytes().empty());
}

// The status is never looked at: an error for every byte still gets all
// 310 requests in order and return code 0.
TEST(PrinterSetup, FailingPrinterStillGetsEveryByte) {
  for (byte failure : {status::absent, byte(status::out_of_paper | status::io_error), status::time_out, byte(0xFF)}) {
    CaptureMachine t;
    t.printers->script([failure](std::size_t, word) { return failure; });
    EXPECT_EQ(send(t), std::optional<byte>(0));
    EXPECT_EQ(hex(t.printers->bytes_for(0)), hex(expected_block()));
    EXPECT_EQ(t.printers->requests().size(), 310u);
    EXPECT_TRUE(t.console->bytes().empty());
  }
}

// The host program: arguments change nothing, nothing on standard output or
// standard error, exit status 0, two runs put the block on the paper twice.
TEST(PrinterSetupProcess, PortAtAFile) {
  TempDir dir;
  auto lpt1 = dir.path() / "lpt1.bin";
  const std::vector<std::vector<std::string>> lines = {{}, {"/?", "--help", "x"}};
  Bytes paper;
  for (const auto& args : lines) {
    ProcessResult p = run_process(PRINTER_SETUP_PATH, args, {{"PC_LPT1", lpt1.string()}});
    EXPECT_EQ(p.exit_status, 0);
    EXPECT_TRUE(p.out.empty()) << show(p.out);
    EXPECT_TRUE(p.err.empty()) << show(p.err);
    paper = paper + expected_block();
    EXPECT_EQ(hex(file_bytes(lpt1)), hex(paper));
  }
}

TEST(PrinterSetupProcess, PortThatCannotBeOpened) {
  TempDir dir;
  ProcessResult p = run_process(PRINTER_SETUP_PATH, {}, {{"PC_LPT1", (dir.path() / "missing" / "lpt1").string()}});
  EXPECT_EQ(p.exit_status, 0);
  EXPECT_TRUE(p.out.empty()) << show(p.out);
  EXPECT_TRUE(p.err.empty()) << show(p.err);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace test
