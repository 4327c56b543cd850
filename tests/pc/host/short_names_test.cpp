// The 8.3 names by which drive C: shows the host's entries.
#include <gtest/gtest.h>

#include "pc/host/short_names.h"

namespace test {
namespace {

// A host name that already is an 8.3 name is its own DOS name; any other
// has none of its own (short_names_of makes one).
TEST(DosNames, HostNamesSeenFromDos) {
  EXPECT_EQ(pc::dos_form_of_host_name("readme.md"), "README.MD");
  EXPECT_EQ(pc::dos_form_of_host_name("Makefile"), "MAKEFILE");
  EXPECT_EQ(pc::dos_form_of_host_name("CMakeLists.txt"), "");
  EXPECT_EQ(pc::dos_form_of_host_name("a.tar.gz"), "");
  EXPECT_EQ(pc::dos_form_of_host_name(".hidden"), "");
  EXPECT_EQ(pc::dos_form_of_host_name(".."), "");
  EXPECT_EQ(pc::dos_form_of_host_name("x.json"), "");
  EXPECT_EQ(pc::dos_form_of_host_name("A\\B"), "") << "a backslash is a path's";
}

// Every host entry gets a DOS name, as a FAT folder's short names are made:
// 8.3 names keep theirs (the first of case twins by byte order), any other
// takes six characters, ~N and three of its extension, unique in the folder.
TEST(DosNames, ShortNamesForEveryHostEntry) {
  const std::vector<std::string> folder = {
      "long name.txt", "CMakeLists.txt", "a.tar.gz", ".hidden", "x.json", "README.MD", "readme.md",
      "LONGNA~1.TXT", "long namf.txt", "a+b=c.txt", "caf\xc3\xa9.txt", "\xe2\x98\x83.txt", "A\\B", ".", ".."};
  const std::map<std::string, std::string> want = {
      {"LONGNA~1.TXT", "LONGNA~1.TXT"},  // already 8.3: kept, so the long names take the next numbers
      {"LONGNA~2.TXT", "long name.txt"}, {"LONGNA~3.TXT", "long namf.txt"}, {"CMAKEL~1.TXT", "CMakeLists.txt"},
      {"ATAR~1.GZ", "a.tar.gz"},         {"HIDDEN~1", ".hidden"},           {"X~1.JSO", "x.json"},
      {"README.MD", "README.MD"},        {"README~1.MD", "readme.md"},      {"A_B_C~1.TXT", "a+b=c.txt"},
      {"CAF\x82.TXT", "caf\xc3\xa9.txt"},  // é is 82h in code page 437; the snowman has no code
      {"_~1.TXT", "\xe2\x98\x83.txt"},        {"A_B~1", "A\\B"},
  };
  EXPECT_EQ(pc::short_names_of(folder), want);
  // The same contents, in another order, give the same names.
  std::vector<std::string> reversed(folder.rbegin(), folder.rend());
  EXPECT_EQ(pc::short_names_of(reversed), want);
}

}  // namespace
}  // namespace test
