// The BIOS video service's teletype output.
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

// Only display page 0 is on the screen.
TEST(Teletype, ShowsPageZeroOnly) {
  CaptureMachine t;
  for (word bx : {0x0000, 0x0107, 0x0300, 0x0007}) {
    pc::Registers r;
    r.ax = static_cast<word>(0x0E00 | ('A' + (bx >> 8)));
    r.bx = bx;
    EXPECT_EQ(t.machine.interrupt(0x10, r), pc::Service::handled);
  }
  EXPECT_EQ(show(t.console->bytes()), "AA");
  pc::Registers other;
  other.ax = 0x0003;  // set a video mode: the model has only its one
  EXPECT_EQ(t.machine.interrupt(0x10, other), pc::Service::not_offered);
}

}  // namespace
}  // namespace test
