// A drive keeps every name beneath its root: drive C:, answered by every
// target, and a second drive through the DOS services.
#include <gtest/gtest.h>

#include <filesystem>

#include "cases/escape_cases.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/dos_result.h"
#include "support/host_tree.h"
#include "support/layout.h"
#include "support/target_rows.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace test {
namespace {

namespace fs = std::filesystem;

struct EscapeFolder {
  TempDir dir;
  fs::path root = dir.path() / "c";
  fs::path outside = dir.path() / "outside";

  EscapeFolder() {
    make_tree(outside, {file("SECRET.TXT", "secret")});
    make_tree(root, {file("IN.TXT", "inside"), folder("SUB")});
    fs::create_directory_symlink("../outside", root / "up");
    fs::create_directory_symlink(outside, root / "abs");
    fs::create_symlink("../outside/SECRET.TXT", root / "secret.txt");
    fs::create_symlink("loop", root / "loop");
    fs::create_symlink("IN.TXT", root / "inside");
  }
  std::string snapshot() const { return show_tree(read_tree(dir.path())); }
};

using EscapeTable = testing::TestWithParam<TargetRow<EscapeCase>>;

TEST_P(EscapeTable, IsRefusedAndTouchesNothing) {
  const auto& [target, row] = GetParam();
  EscapeFolder folder;
  std::string before = folder.snapshot();
  auto t = target.make();
  t->reset({folder.root, {}});
  t->write(fixture_texts, bytes(row.name) + Bytes{0});
  std::vector<word> args{fixture_texts};
  if (row.routine == Routine::file_open) args.push_back(row.mode);
  CallResult r = t->call(row.routine, args);
  EXPECT_EQ(hex_word(r.ax), hex_word(static_cast<word>(-row.error))) << routine_name(row.routine) << " " << row.name;
  EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, EscapeTable, testing::ValuesIn(cross(escape_cases())), row_name<EscapeCase>);

// The same names on drive D:, with C: elsewhere: each as the row's drive
// letter gives it ("C:" becomes "D:"; a row naming a drive there is not is
// left out, D: being there now), refused with the same error.
TEST(EscapeOnASecondDrive, IsRefusedAndTouchesNothing) {
  constexpr pc::segment seg = 0x3000;
  constexpr near_ptr name_at = 0x0100;
  for (const EscapeCase& row : escape_cases()) {
    std::string name = row.name;
    if (name.size() >= 2 && name[1] == ':') {
      if (pc::name_upper(static_cast<byte>(name[0])) != 'C') continue;
      name = name.substr(2);
    }
    SCOPED_TRACE(row.label + ": D:" + name);
    EscapeFolder folder;
    std::string before = folder.snapshot();
    CaptureMachine t;
    t.machine.set_drive(3, std::make_unique<pc::FolderDrive>(folder.root.string()));
    t.machine.memory().write_bytes(seg, name_at, bytes("D:" + name) + Bytes{0});
    pc::DosResult<word> r = row.routine == Routine::file_open     ? pc::dos_open(t.machine, seg, name_at, static_cast<byte>(row.mode))
                            : row.routine == Routine::file_create ? pc::dos_create(t.machine, seg, name_at, 0)
                                                                  : pc::dos_delete(t.machine, seg, name_at);
    EXPECT_EQ(hex_word(result_of(r)), hex_word(static_cast<word>(0xE000 | row.error)));
    EXPECT_EQ(folder.snapshot(), before);
  }
}

// Links that stay beneath the root work as the files they lead to.
TEST(DriveLinks, LinkInsideTheRootIsFollowed) {
  for (const NamedTarget& target : runtime_targets()) {
    EscapeFolder folder;
    auto t = target.make();
    t->reset({folder.root, {}});
    t->write(fixture_texts, bytes("INSIDE") + Bytes{0});
    CallResult h = t->call(Routine::file_open, std::vector<word>{fixture_texts, 0});
    ASSERT_LT(h.ax, 20) << target.name;
    CallResult n = t->call(Routine::file_read, std::vector<word>{h.ax, fixture_buffer, 10});
    EXPECT_EQ(n.ax, 6) << target.name;
    EXPECT_EQ(show(t->read(fixture_buffer, 6)), "inside") << target.name;
  }
}

}  // namespace
}  // namespace test
