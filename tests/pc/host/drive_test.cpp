// Drive C:'s bounds as a FAT drive has them, seen through the DOS services:
// its capacity, the entries a folder holds, names looked up again after the
// folder changes, and a mount point inside the root that leads nowhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;
constexpr near_ptr name_at = 0x0100;
constexpr near_ptr data_at = 0x0200;

// A machine whose drive C: lies in a folder holding the tree, with the capacity given.
struct SmallDrive {
  explicit SmallDrive(std::uint64_t capacity, const std::vector<HostEntry>& tree = {})
      : t((make_tree(dir.path(), tree), dir.path()), capacity) {}
  TempDir dir;
  CaptureMachine t;
};

pc::DosResult<word> create(pc::Machine& m, const std::string& name) {
  m.memory().write_bytes(seg, name_at, bytes(name) + Bytes{0});
  return pc::dos_create(m, seg, name_at, 0);
}

pc::DosResult<word> open_for_reading(pc::Machine& m, const std::string& name) {
  m.memory().write_bytes(seg, name_at, bytes(name) + Bytes{0});
  return pc::dos_open(m, seg, name_at, 0);
}

// The drive's files hold at most its capacity: a write past it is cut short
// (fewer bytes, no error, as DOS answers on a full disk), a new file is then
// refused, and deleting a file gives its room back.
TEST(DriveBounds, CapacityCutsWritesAndRefusesCreates) {
  SmallDrive d(100, {file("OLD.TXT", std::string(60, 'o'))});
  pc::Machine& m = d.t.machine;
  pc::DosResult<word> h = create(m, "NEW.TXT");
  ASSERT_FALSE(h.failed());
  m.memory().write_bytes(seg, data_at, Bytes(64, 'n'));
  pc::DosResult<word> wrote = pc::dos_write(m, h.value(), seg, data_at, 64);
  ASSERT_FALSE(wrote.failed());
  EXPECT_EQ(wrote.value(), 40) << "the 40 bytes left";
  wrote = pc::dos_write(m, h.value(), seg, data_at, 1);
  EXPECT_EQ(wrote.value(), 0);
  pc::DosResult<word> full = create(m, "MORE.TXT");
  ASSERT_TRUE(full.failed());
  EXPECT_EQ(full.error(), pc::DosError::access_denied);
  m.memory().write_bytes(seg, name_at, bytes("OLD.TXT") + Bytes{0});
  ASSERT_FALSE(pc::dos_delete(m, seg, name_at).failed());
  EXPECT_FALSE(create(m, "MORE.TXT").failed());
  // The bytes wait in the file's buffer until a service that looks at the
  // drive another way, such as this test's look at the host file.
  m.file_buffers().flush_all();
  EXPECT_EQ(file_bytes(d.dir.path() / "NEW.TXT").size(), 40u);
}

// The root folder holds 512 entries, as a FAT root does: the 513th name is
// refused; an existing name can still be created afresh.
TEST(DriveBounds, RootFolderHoldsFiveHundredTwelveEntries) {
  std::vector<HostEntry> tree;
  for (int i = 0; i < 512; ++i) tree.push_back(file("F" + std::to_string(i) + ".TXT", ""));
  SmallDrive d(pc::default_drive_capacity, tree);
  pc::DosResult<word> one_more = create(d.t.machine, "EXTRA.TXT");
  ASSERT_TRUE(one_more.failed());
  EXPECT_EQ(one_more.error(), pc::DosError::access_denied);
  EXPECT_FALSE(create(d.t.machine, "F7.TXT").failed());
}

// A name looked up once is looked up again after the folder changes behind
// the model's back: a file made or removed on the host is seen.
TEST(DriveBounds, LookupsSeeTheHostsChanges) {
  SmallDrive d(pc::default_drive_capacity, {file("A.TXT", "a")});
  pc::Machine& m = d.t.machine;
  EXPECT_FALSE(open_for_reading(m, "A.TXT").failed());
  EXPECT_TRUE(open_for_reading(m, "B.TXT").failed());
  make_tree(d.dir.path(), {file("B.TXT", "b")});
  std::filesystem::remove(d.dir.path() / "A.TXT");
  EXPECT_FALSE(open_for_reading(m, "B.TXT").failed());
  pc::DosResult<word> gone = open_for_reading(m, "A.TXT");
  ASSERT_TRUE(gone.failed());
  EXPECT_EQ(gone.error(), pc::DosError::file_not_found);
}

// A file deleted while open keeps its bytes on the host until its last
// handle closes: the drive's room comes back then, once, however many
// handles shared the file.
TEST(DriveBounds, DeletedWhileOpenGivesItsRoomBackAtTheLastClose) {
  SmallDrive d(100);
  pc::Machine& m = d.t.machine;
  pc::DosResult<word> h = create(m, "BIG.TXT");
  ASSERT_FALSE(h.failed());
  m.memory().write_bytes(seg, data_at, Bytes(80, 'b'));
  ASSERT_EQ(pc::dos_write(m, h.value(), seg, data_at, 80).value(), 80);
  pc::DosResult<word> twin = pc::dos_duplicate(m, h.value());
  ASSERT_FALSE(twin.failed());
  m.memory().write_bytes(seg, name_at, bytes("BIG.TXT") + Bytes{0});
  ASSERT_FALSE(pc::dos_delete(m, seg, name_at).failed());
  EXPECT_EQ(m.drive_c().free_space(), 20u) << "still open: the host still holds its bytes";
  ASSERT_EQ(pc::dos_write(m, twin.value(), seg, data_at, 10).value(), 10) << "an open file still grows";
  EXPECT_EQ(m.drive_c().free_space(), 10u);
  pc::dos_close(m, h.value());
  EXPECT_EQ(m.drive_c().free_space(), 10u) << "the duplicate still has it open";
  pc::dos_close(m, twin.value());
  EXPECT_EQ(m.drive_c().free_space(), 100u);
  EXPECT_FALSE(create(m, "NEXT.TXT").failed()) << "the empty drive takes a new file";
}

// A FIFO and a device node planted in the root are never opened on the
// host, by open, create or EXEC: a writer blocked on the FIFO stays
// blocked, and the services refuse the names.
TEST(DriveBounds, PlantedFifoAndDeviceNodeAreNeverOpened) {
  SmallDrive d(pc::default_drive_capacity);
  std::filesystem::path fifo = d.dir.path() / "PIPE.COM";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  bool device = mknod((d.dir.path() / "NODE.TXT").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  pid_t writer = fork();
  if (writer == 0) {
    int fd = ::open(fifo.c_str(), O_WRONLY);  // blocks until a reader opens the FIFO
    _exit(fd >= 0 ? 0 : 1);
  }
  ASSERT_GT(writer, 0);
  pc::Machine& m = d.t.machine;
  EXPECT_TRUE(open_for_reading(m, "PIPE.COM").failed());
  EXPECT_TRUE(create(m, "PIPE.COM").failed());
  m.memory().write_bytes(seg, name_at, bytes("PIPE.COM") + Bytes{0});
  m.memory().write_bytes(seg, data_at, Bytes(14, 0));
  pc::Registers parent;
  EXPECT_TRUE(pc::dos_execute(m, {seg, name_at}, {seg, data_at}, parent).failed());
  if (device) {
    EXPECT_TRUE(open_for_reading(m, "NODE.TXT").failed());
    EXPECT_TRUE(create(m, "NODE.TXT").failed());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer was released: the FIFO was opened";
  kill(writer, SIGKILL);
  waitpid(writer, &status, 0);
}

// A file system mounted inside the root is not part of drive C:.
TEST(DriveBounds, MountPointInsideTheRootLeadsNowhere) {
  TempDir outside;
  make_tree(outside.path(), {file("SECRET.TXT", "secret")});
  SmallDrive d(pc::default_drive_capacity, {folder("MNT")});
  if (mount(outside.path().c_str(), (d.dir.path() / "MNT").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "this test needs to bind-mount a folder (root, or a user namespace)";
  pc::DosResult<word> h = open_for_reading(d.t.machine, "MNT\\SECRET.TXT");
  bool reached = !h.failed();
  umount2((d.dir.path() / "MNT").c_str(), MNT_DETACH);
  EXPECT_FALSE(reached) << "a name crossed the mount point";
  if (!reached) {
    EXPECT_EQ(h.error(), pc::DosError::access_denied) << "as for every other way out of the root";
  }
}

}  // namespace
}  // namespace test
