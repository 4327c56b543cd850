// The 8.3 names by which drive C: shows the host's entries.
#include <gtest/gtest.h>

#include "pc/host/short_names.h"

namespace test {
namespace {

// Host names are seen from DOS only when they already are 8.3 names.
TEST(DosNames, HostNamesSeenFromDos) {
  EXPECT_EQ(pc::dos_form_of_host_name("readme.md"), "README.MD");
  EXPECT_EQ(pc::dos_form_of_host_name("Makefile"), "MAKEFILE");
  EXPECT_EQ(pc::dos_form_of_host_name("CMakeLists.txt"), "");
  EXPECT_EQ(pc::dos_form_of_host_name("a.tar.gz"), "");
  EXPECT_EQ(pc::dos_form_of_host_name(".hidden"), "");
  EXPECT_EQ(pc::dos_form_of_host_name(".."), "");
  EXPECT_EQ(pc::dos_form_of_host_name("x.json"), "");
}

}  // namespace
}  // namespace test
