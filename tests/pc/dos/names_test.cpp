// DOS names as MS-DOS takes them.
#include <gtest/gtest.h>

#include "pc/dos/names.h"
#include "support/bytes.h"

namespace test {
namespace {

// A parse's outcome: the error given, or else the components given.
void expect_parsed(const pc::DosResult<pc::DosPath>& p, const std::string& name, word error,
                   const std::vector<std::string>& components) {
  if (error) {
    ASSERT_TRUE(p.failed()) << name;
    EXPECT_EQ(static_cast<word>(p.error()), error) << name;
  } else {
    ASSERT_FALSE(p.failed()) << name;
    EXPECT_EQ(p.value().components, components) << name;
  }
}

// Names as MS-DOS takes them: the components below the root, or the error.
TEST(DosNames, ParsedAsMsDosTakesThem) {
  struct Row {
    std::string name;
    std::vector<std::string> components;
    word error = 0;
  };
  const std::vector<Row> rows = {
      {"FILE.TXT", {"FILE.TXT"}},
      {"file.txt", {"FILE.TXT"}},
      {"c:\\Dir/Sub\\x", {"DIR", "SUB", "X"}},
      {"C:x.y", {"X.Y"}},
      {"\\a\\.\\b\\..\\c", {"A", "C"}},
      {"LONGFILENAME.TEXT", {"LONGFILE.TEX"}},
      {"A.B.C", {}, 2},
      {"DIR.X.Y\\A", {}, 3},
      {".TXT", {}, 2},
      {"A\\\\B", {}, 3},
      {"DIR\\", {}, 2},
      {"..", {}, 3},
      {"A\\..\\..", {}, 3},
      {"D:\\X", {}, 3},
      {"1:X", {}, 3},
      {"A?", {}, 2},
      {"A|B\\C", {}, 3},
      {"SP ACE", {}, 2},
      {"", {}, 2},
      {".", {}, 2},
      {"C:\\", {}, 2},
      {"\x9B\xE9.\xFF", {"\x9B\xE9.\xFF"}},
  };
  for (const Row& r : rows) {
    pc::DosResult<pc::DosPath> p = pc::parse_dos_name(bytes(r.name));
    expect_parsed(p, r.name, r.error, r.components);
  }
}

// A folder's name may come to the root, which is no file's name; every
// fault is path not found.
TEST(DosNames, FolderNamesMayBeTheRoot) {
  struct Row {
    std::string name;
    std::vector<std::string> current;
    std::vector<std::string> components;
    word error = 0;
  };
  const std::vector<Row> rows = {
      {"\\", {"SUB"}, {}},
      {"C:\\", {"SUB"}, {}},
      {"c:/", {"SUB"}, {}},
      {"..", {"SUB"}, {}},
      {".", {}, {}},
      {"..\\..", {"SUB", "DEEP"}, {}},
      {"..\\OTHER", {"SUB"}, {"OTHER"}},
      {".\\DEEP\\.", {"SUB"}, {"SUB", "DEEP"}},
      {"..", {}, {}, 3},
      {"..\\..", {"SUB"}, {}, 3},
      {"", {"SUB"}, {}, 3},
      {"NO.T.FOLDER", {}, {}, 3},
      {"D:\\", {}, {}, 3},
  };
  for (const Row& r : rows) {
    pc::DosResult<pc::DosPath> p = pc::parse_dos_folder(bytes(r.name), pc::DosPath{r.current});
    expect_parsed(p, r.name, r.error, r.components);
    if (!r.error && r.components.empty()) {
      EXPECT_EQ(pc::parse_dos_name(bytes(r.name), pc::DosPath{r.current}).error(), pc::DosError::file_not_found)
          << "the root is no file: " << r.name;
    }
  }
}

}  // namespace
}  // namespace test
