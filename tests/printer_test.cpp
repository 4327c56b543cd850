// The BIOS printer service and the printer ports, and the printer set-up
// program natively and as the built host program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pc/bios/services.h"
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

// Service 00h hands AL to printer DX and leaves the port's status in AH.
TEST(PrinterService, PrintCharacterGivesTheStatusInAh) {
  CaptureMachine t;
  t.printers->script([](std::size_t i, word) { return i == 0 ? status::ready : status::out_of_paper; });
  for (word printer : {0, 1, 2}) {
    pc::Registers r;
    r.ax = 0x009B;
    r.dx = printer;
    r.bx = 0x1234;
    EXPECT_EQ(t.machine.interrupt(0x17, r), pc::Service::handled);
    EXPECT_EQ(r.ah(), printer == 0 ? status::ready : status::out_of_paper);
    EXPECT_EQ(r.al(), 0x9B);
    EXPECT_EQ(r.bx, 0x1234);
  }
  std::vector<pc::PrintRequest> want{{0x9B, 0}, {0x9B, 1}, {0x9B, 2}};
  EXPECT_EQ(t.printers->requests(), want);
}

TEST(PrinterService, InitialiseAndStatusAreNotOffered) {
  CaptureMachine t;
  for (byte service : {0x01, 0x02}) {
    pc::Registers r;
    r.set_ah(service);
    EXPECT_EQ(t.machine.interrupt(0x17, r), pc::Service::not_offered);
  }
  EXPECT_TRUE(t.printers->requests().empty());
}

// The host's port 0 writes each byte at once to its file; other printers
// and a port that cannot be opened answer time-out and I/O error at once.
TEST(HostPrinters, FileGetsEachByteAndOtherPortsAreAbsent) {
  TempDir dir;
  pc::HostPrinters p((dir.path() / "lpt1.bin").string(), 20);
  EXPECT_EQ(p.print(0, 'A'), status::ready);
  EXPECT_EQ(file_bytes(dir.path() / "lpt1.bin"), bytes("A")) << "written at once, not at the end";
  EXPECT_EQ(p.print(0, 0x9B), status::ready);
  EXPECT_EQ(p.print(1, 'x'), status::absent);
  EXPECT_EQ(p.print(2, 'x'), status::absent);
  EXPECT_EQ(file_bytes(dir.path() / "lpt1.bin"), (Bytes{'A', 0x9B}));
}

TEST(HostPrinters, UnreachablePortAnswersTimeOutAndIoError) {
  TempDir dir;
  for (std::string path : {(dir.path() / "no" / "such" / "dir").string(), std::string("/dev/no-such-printer"),
                           dir.path().string()}) {
    pc::HostPrinters p(path, 20);
    for (int i = 0; i < 3; ++i) {
      byte s = p.print(0, 'x');
      EXPECT_TRUE(s & status::time_out) << path;
      EXPECT_TRUE(s & status::io_error) << path;
    }
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/no-such-printer")) << "a device is never made";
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
