#include "support/layout.h"

#include <gtest/gtest.h>

#include "targets/runtime_target.h"

namespace test {

void expect_text(const RuntimeTarget& target, near_ptr at, const Bytes& expected, const std::string& context) {
  Bytes got = target.read(at, expected.size() + 2);
  Bytes want = expected + Bytes{0x00, canary};
  EXPECT_EQ(show(got), show(want)) << context;
}

}  // namespace test
