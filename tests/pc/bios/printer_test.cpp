// The BIOS printer service, INT 17h.
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

namespace status = pc::printer_status;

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

}  // namespace
}  // namespace test
