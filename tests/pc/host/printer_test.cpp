// The host's printer ports.
#include <gtest/gtest.h>

#include "pc/host/printer.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/temp_dir.h"

namespace test {
namespace {

namespace status = pc::printer_status;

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

}  // namespace
}  // namespace test
