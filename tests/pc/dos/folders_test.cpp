// Drive and folder services: the drives, their space, and folders made,
// removed and made current; names without a leading "\" start from the
// current directory.
#include <gtest/gtest.h>

#include <functional>

#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/dos_result.h"
#include "support/host_tree.h"
#include "support/test_machine.h"

namespace test {
namespace {

// Calls the DOS drive and folder services on a fresh test machine and checks both what the program
// sees and what happens in the host folder behind the drive. Names go into the machine's memory as
// zero-ended strings, the service reads them from there, and its result comes back as one word or
// as text. The current directory, the current drive and open handles live in the machine, so steps
// within a test depend on the ones before them. Table-driven tests either build a new machine for
// every row or run their rows in order on a shared one.
constexpr pc::segment seg = 0x3000;
constexpr near_ptr name_at = 0x0100;
// 256 bytes above the name, so a name of up to 255 characters and its zero stay clear of what a
// service writes here.
constexpr near_ptr buffer_at = 0x0200;

// A machine whose drive starts with two folders and two files. The files hold 3 and 2 bytes, the 5
// bytes that the free space test subtracts. The tree is made in the constructor's body, after the
// machine, because it needs the machine's drive root.
struct Folders {
  explicit Folders(std::uint64_t capacity = pc::default_drive_capacity) : t(std::nullopt, capacity) {
    make_tree(t.drive_root(), {file("TOP.TXT", "top"), folder("SUB"), file("SUB/IN.TXT", "in"), folder("EMPTY")});
  }
  // Puts the name where the services read it and returns its offset. Every call overwrites the
  // last name, so a service taking two names needs the second one stored elsewhere.
  near_ptr name(const std::string& n) {
    t.machine.memory().write_bytes(seg, name_at, bytes(n) + Bytes{0});
    return name_at;
  }
  // A failure comes back as E000h plus the DOS error code, so 0xE003 is error 3; a success is 0
  // here. One word thus serves for both outcomes in an EXPECT_EQ.
  word mkdir(const std::string& n) { return result_of(pc::dos_make_directory(t.machine, seg, name(n))); }
  word rmdir(const std::string& n) { return result_of(pc::dos_remove_directory(t.machine, seg, name(n))); }
  word chdir(const std::string& n) { return result_of(pc::dos_change_directory(t.machine, seg, name(n))); }
  // Drive 0 asks for the current drive. The text has neither drive letter nor leading "\", so the
  // root reads as an empty string; "error" and "?" keep a failed call or an unreadable text from
  // passing for the root.
  std::string cwd() {
    pc::DosResult<word> r = pc::dos_current_directory(t.machine, 0, seg, buffer_at);
    if (r.failed()) return "error";
    auto text = t.machine.memory().read_asciz(seg, buffer_at, 64);
    return text ? std::string(text->begin(), text->end()) : "?";
  }
  // On success this and open() give the handle and leave it open, so later handles in the same
  // test are higher. A result below E000h means success.
  word create(const std::string& n) { return result_of(pc::dos_create(t.machine, seg, name(n), 0)); }
  word open(const std::string& n) { return result_of(pc::dos_open(t.machine, seg, name(n), 0)); }
  CaptureMachine t;
};

// Two numberings meet here: current and selected drives count from 0 (C: is 2, G: is 6), while the
// space query counts from 1 (C: is 3, G: is 7) and takes 0 for the current drive.
TEST(DosFolders, DriveIsCAndItsSpaceComesFromTheCapacity) {
  Folders big;
  EXPECT_EQ(pc::dos_current_drive(big.t.machine), 2);
  // The result is the number of drive letters, 5 for A: to E:, and it comes back even though the
  // selection does not take effect.
  EXPECT_EQ(pc::dos_select_drive(big.t.machine, 6), 5);
  EXPECT_EQ(pc::dos_current_drive(big.t.machine), 2) << "selecting G:, which is not there, leaves C: current";
  std::optional<pc::DiskSpace> d = pc::dos_disk_space(big.t.machine, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sectors_per_cluster, 64);
  EXPECT_EQ(d->bytes_per_sector, 512);
  EXPECT_EQ(d->total_clusters, 65535);
  // At 64 sectors of 512 bytes, 65535 clusters come to just under 2 GiB. Both counts stand at the
  // largest value a word holds, even with 5 bytes of files on the drive.
  EXPECT_EQ(d->free_clusters, 65535);
  EXPECT_FALSE(pc::dos_disk_space(big.t.machine, 7)) << "G: is no drive";

  // 1 MiB is 1048576 bytes, or 2048 clusters of one 512-byte sector.
  Folders small(1 << 20);
  d = pc::dos_disk_space(small.t.machine, 3);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sectors_per_cluster, 1);
  EXPECT_EQ(d->total_clusters, 2048);
  // 1048571 / 512 rounds down to 2047. The two files cost one cluster between them, since their
  // bytes are summed before the division.
  EXPECT_EQ(d->free_clusters, ((1 << 20) - 5) / 512) << "less the 5 bytes of files";
}

// One machine serves the whole sequence, so the order matters: NEW must exist before "new" can
// clash with it, and SUB must be left before its refusal changes from error 16 to error 5.
TEST(DosFolders, MakeChangeAndRemove) {
  Folders f;
  EXPECT_EQ(f.mkdir("NEW"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(f.t.drive_root() / "NEW"));
  // Case does not tell names apart: "new" clashes with NEW.
  EXPECT_EQ(f.mkdir("new"), 0xE005) << "it exists";
  // A missing parent, or a device in the parent's place, is path not found (3), not the access
  // denied (5) given when the last part of the name is at fault.
  EXPECT_EQ(f.mkdir("NOWHERE\\X"), 0xE003);
  EXPECT_EQ(f.mkdir("NUL\\X"), 0xE003);
  // A device's name is no folder's, CLOCK$'s among them.
  for (const char* device : {"NUL", "CON", "aux.txt", "CLOCK$", "SUB\\LPT1"}) {
    SCOPED_TRACE(device);
    // Neither an extension, as in "aux.txt", nor a folder in front, as in "SUB\LPT1", stops the
    // last part from naming a device.
    EXPECT_EQ(f.mkdir(device), 0xE005);
    EXPECT_EQ(f.rmdir(device), 0xE005);
  }
  // The host may accept these as ordinary names, so the error code alone would not show that no
  // folder was left behind.
  EXPECT_FALSE(std::filesystem::exists(f.t.drive_root() / "NUL"));
  EXPECT_FALSE(std::filesystem::exists(f.t.drive_root() / "CLOCK$"));

  EXPECT_EQ(f.cwd(), "");
  EXPECT_EQ(f.chdir("sub"), 0);
  EXPECT_EQ(f.cwd(), "SUB");
  // Handles 0 to 4 are the standard ones, so the first file opened on this machine gets 5. An
  // earlier successful open in this test would change the number.
  EXPECT_EQ(f.create("REL.TXT"), 5) << "a relative name lands in the current directory";
  EXPECT_TRUE(std::filesystem::exists(f.t.drive_root() / "SUB" / "REL.TXT"));
  EXPECT_LT(f.open("..\\TOP.TXT"), 0xE000);
  EXPECT_LT(f.open("\\TOP.TXT"), 0xE000);
  EXPECT_EQ(f.chdir("MISSING"), 0xE003);
  EXPECT_EQ(f.chdir("IN.TXT"), 0xE003) << "a file is no folder";
  EXPECT_EQ(f.cwd(), "SUB");

  // SUB also holds files at this point, yet the answer is 16 and not 5: being current is checked
  // before being empty. The same folder gives 5 below, once the root is current.
  EXPECT_EQ(f.rmdir("\\SUB"), 0xE010) << "the current directory";
  EXPECT_EQ(f.chdir("\\"), 0);
  EXPECT_EQ(f.cwd(), "");
  EXPECT_EQ(f.rmdir("SUB"), 0xE005) << "not empty";
  EXPECT_EQ(f.rmdir("EMPTY"), 0);
  EXPECT_FALSE(std::filesystem::exists(f.t.drive_root() / "EMPTY"));
  EXPECT_EQ(f.rmdir("EMPTY"), 0xE003);
  EXPECT_EQ(f.rmdir("TOP.TXT"), 0xE003) << "a file is no folder";
  EXPECT_EQ(pc::dos_current_directory(f.t.machine, 7, seg, buffer_at).error(), pc::DosError::invalid_drive);
}

// "." and ".." in every service that takes a name resolve as MS-DOS
// resolves them: "." is the folder it is in, ".." its parent, the root
// included, and nothing goes above the root (path not found). Each row
// starts from a fresh drive in the folder given; its outcome is the new
// current directory (cd), the names found (find, directories included),
// the attributes (attr), or "ok" with the host path that must then exist
// or be gone.
TEST(DosFolders, DotsResolveAsMsDosResolvesThemAndNeverAboveTheRoot) {
  // An empty exists or gone means that no host path is checked. These two use the host's "/",
  // while name uses "\". from has no leading "\" unless it is the root itself, because the loop
  // adds one.
  struct Row {
    std::string from, op, name;
    std::string outcome;
    std::string exists = {}, gone = {};
  };
  // "SUB\DEEP\..\.." climbs two levels after going down two and ends at the root; "C:\SUB\..\.."
  // climbs one more than it went down, hence error 3. A find for ".." gives the entry of that
  // name, not the parent's contents. "rd ." is error 16 because "." is the current directory. The
  // order of names in a find outcome is part of the check.
  const std::vector<Row> rows = {
      // From the root.
      {"\\", "cd", ".", "\\"},
      {"\\", "cd", "..", "error 3"},
      {"\\", "cd", "SUB\\..", "\\"},
      {"\\", "cd", "SUB\\DEEP\\..\\..", "\\"},
      {"\\", "cd", "\\SUB\\.\\DEEP", "\\SUB\\DEEP"},
      {"\\", "cd", "..\\SUB", "error 3"},
      {"\\", "cd", "C:\\SUB\\..\\..", "error 3"},
      {"\\", "open", ".\\TOP.TXT", "ok"},
      {"\\", "open", "SUB\\..\\TOP.TXT", "ok"},
      {"\\", "open", "..\\TOP.TXT", "error 3"},
      {"\\", "find", "SUB\\..\\*.TXT", "TOP.TXT"},
      {"\\", "find", ".\\*.TXT", "TOP.TXT"},
      {"\\", "find", "..\\*.*", "error 3"},
      {"\\", "md", "SUB\\..\\NEW", "ok", "NEW"},
      {"\\", "md", "\\", "error 5"},
      {"\\", "rd", "\\", "error 5"},
      // One level down.
      {"SUB", "cd", "..", "\\"},
      {"SUB", "cd", "..\\..", "error 3"},
      {"SUB", "cd", "..\\EMPTY", "\\EMPTY"},
      {"SUB", "cd", ".", "\\SUB"},
      {"SUB", "cd", ".\\DEEP", "\\SUB\\DEEP"},
      {"SUB", "open", "..\\TOP.TXT", "ok"},
      {"SUB", "open", "DEEP\\..\\IN.TXT", "ok"},
      {"SUB", "attr", "DEEP\\..", "10h"},
      {"SUB", "attr", "..\\TOP.TXT", "20h"},
      {"SUB", "create", "..\\NEW.TXT", "ok", "NEW.TXT"},
      {"SUB", "delete", "..\\TOP.TXT", "ok", "", "TOP.TXT"},
      {"SUB", "rename", "..\\TOP.TXT", "ok", "SUB/MOVED.TXT", "TOP.TXT"},
      {"SUB", "find", "..\\*.TXT", "TOP.TXT"},
      {"SUB", "find", "..", ".."},
      {"SUB", "find", ".", "."},
      {"SUB", "find", "*.*", ". .. DEEP IN.TXT"},
      {"SUB", "md", "..\\NEW", "ok", "NEW"},
      {"SUB", "md", "..", "error 5"},
      {"SUB", "rd", ".", "error 16"},
      {"SUB", "rd", "..\\EMPTY", "ok", "", "EMPTY"},
      // Two levels down.
      {"SUB\\DEEP", "cd", "..\\..", "\\"},
      {"SUB\\DEEP", "cd", "..\\..\\..", "error 3"},
      {"SUB\\DEEP", "cd", "..\\..\\SUB\\.\\DEEP\\..", "\\SUB"},
      {"SUB\\DEEP", "open", "..\\..\\TOP.TXT", "ok"},
      {"SUB\\DEEP", "open", "..\\..\\..\\TOP.TXT", "error 3"},
      {"SUB\\DEEP", "find", "..\\..\\*.TXT", "TOP.TXT"},
      {"SUB\\DEEP", "find", "..\\*.TXT", "IN.TXT"},
      {"SUB\\DEEP", "create", "..\\..\\EMPTY\\N.TXT", "ok", "EMPTY/N.TXT"},
  };
  // A new machine and tree for each row, so a row that deletes or moves TOP.TXT cannot spoil the
  // next one.
  for (const Row& r : rows) {
    Folders f;
    // Made on the host after the machine exists; the change of directory below already finds it,
    // so the drive reads the host's folders as they are now.
    std::filesystem::create_directories(f.t.drive_root() / "SUB" / "DEEP");
    // The root becomes "\" and not "\\", because an empty string is appended for it. A failure
    // here ends the whole test, as the row's names would start from the wrong folder.
    ASSERT_EQ(f.chdir("\\" + (r.from == "\\" ? std::string() : r.from)), 0) << r.from;
    pc::Dos& m = f.t.machine;
    // shown runs only on success. For "cd" that matters: after a refusal the old directory is
    // still current, and reading it would hide the error. Codes are printed in decimal, so 10h
    // appears as "error 16".
    auto outcome = [&](pc::DosResult<word> result, const std::function<std::string()>& shown) {
      return result.failed() ? "error " + std::to_string(static_cast<int>(result.error())) : shown();
    };
    std::string got;
    if (r.op == "cd") {
      // The service runs first, as an argument; the lambda then reads the directory it left.
      // Putting "\" in front turns the root's empty text into "\".
      got = outcome(pc::dos_change_directory(m, seg, f.name(r.name)), [&] { return "\\" + f.cwd(); });
    } else if (r.op == "open" || r.op == "create") {
      pc::DosResult<word> h = r.op == "open" ? pc::dos_open(m, seg, f.name(r.name), 0)
                                             : pc::dos_create(m, seg, f.name(r.name), 0);
      got = outcome(h, [] { return std::string("ok"); });
      // Only a successful result carries a handle to close.
      if (!h.failed()) pc::dos_close(m, h.value());
    } else if (r.op == "attr") {
      pc::DosResult<word> a = pc::dos_get_attributes(m, seg, f.name(r.name));
      // hex_word gives four digits and an "h"; dropping the first two turns "0010h" into "10h".
      got = outcome(a, [&] { return hex_word(a.value()).substr(2); });
    } else if (r.op == "delete") {
      got = outcome(pc::dos_delete(m, seg, f.name(r.name)), [] { return std::string("ok"); });
    } else if (r.op == "rename") {
      // The new name is relative to the current directory, so a file from the root ends up in SUB:
      // a rename that also moves. It goes to buffer_at because f.name() takes up name_at.
      m.memory().write_bytes(seg, buffer_at, bytes(".\\MOVED.TXT") + Bytes{0});
      got = outcome(pc::dos_rename(m, seg, f.name(r.name), seg, buffer_at), [] { return std::string("ok"); });
    } else if (r.op == "md") {
      got = outcome(pc::dos_make_directory(m, seg, f.name(r.name)), [] { return std::string("ok"); });
    } else if (r.op == "rd") {
      got = outcome(pc::dos_remove_directory(m, seg, f.name(r.name)), [] { return std::string("ok"); });
    } else if (r.op == "find") {
      constexpr near_ptr area_at = 0x0400;
      // The transfer area must be set before the search: the results are written there, and find
      // next takes up the search from what find first left in it. Its offset is clear of the name
      // and the buffer.
      pc::dos_set_transfer_area(m, {seg, area_at});
      pc::DosResult<word> found = pc::dos_find_first(m, seg, f.name(r.name), pc::file_attribute::directory);
      got = outcome(found, [&] {
        std::string names;
        // Starts with find first's own result and ends at the first failure, which is how running
        // out of matches is reported.
        for (pc::DosResult<word> n = found; !n.failed(); n = pc::dos_find_next(m)) {
          // The name sits 1Eh bytes into the area; 13 bytes hold 8 characters, a dot, 3 more and
          // the zero.
          std::optional<std::vector<byte>> name = m.memory().read_asciz(seg, area_at + 0x1E, 13);
          names += (names.empty() ? "" : " ") + std::string(name->begin(), name->end());
        }
        return names;
      });
    }
    // An op that no branch knows leaves got empty, and since no row has an empty outcome, a
    // misspelt op fails here.
    EXPECT_EQ(got, r.outcome) << r.from << ": " << r.op << " " << r.name;
    if (!r.exists.empty()) {
      EXPECT_TRUE(std::filesystem::exists(f.t.drive_root() / r.exists)) << r.op << " " << r.name;
    }
    if (!r.gone.empty()) {
      EXPECT_FALSE(std::filesystem::exists(f.t.drive_root() / r.gone)) << r.op << " " << r.name;
    }
  }
}

// A current directory removed behind DOS's back: names in it are not found,
// its name is still given, and changing to the root recovers.
TEST(DosFolders, CurrentDirectoryRemovedOnTheHost) {
  Folders f;
  ASSERT_EQ(f.chdir("EMPTY"), 0);
  // The host call goes round the DOS services, which would refuse to remove the current directory
  // with error 16.
  std::filesystem::remove(f.t.drive_root() / "EMPTY");
  EXPECT_EQ(f.create("X.TXT"), 0xE003);
  // The name comes from what the machine remembers, not from a look at the host.
  EXPECT_EQ(f.cwd(), "EMPTY");
  EXPECT_EQ(f.chdir("\\"), 0);
  EXPECT_LT(f.create("X.TXT"), 0xE000);
}

// A current directory holds at most 64 characters, its leading "\"
// counted, as MS-DOS 3.30 keeps it: 39h and 3Bh refuse a folder past it
// with path not found, and 47h gives back what 3Bh took.
TEST(DosFolders, CurrentDirectoryOfAtMostSixtyFourCharacters) {
  Folders f;
  // Six components of 8 characters, one of 7, and their separators: 62
  // characters with the leading "\".
  std::string deep;
  // Gives FOLDER0X to FOLDER5X and then FOLDR6X: 6 * 8 + 7 characters and 6 separators make 61,
  // and the leading "\" makes 62.
  for (int i = 0; i < 7; ++i) deep += std::string(i ? "\\" : "") + (i < 6 ? "FOLDER" : "FOLDR") + std::to_string(i) + "X";
  std::string host = deep;
  for (char& c : host)
    if (c == '\\') c = '/';
  std::filesystem::create_directories(f.t.drive_root() / host);
  EXPECT_EQ(f.chdir("\\" + deep), 0);
  EXPECT_EQ(f.cwd(), deep);
  // "\A" adds 2 characters to the 62, which just fits; "\AB" adds 3.
  EXPECT_EQ(f.mkdir("A"), 0) << "64 characters with the new one's: kept";
  EXPECT_EQ(f.mkdir("AB"), 0xE003) << "65: refused";
  // Made on the host because mkdir would refuse it: 62 + 7 is 69. The folder has to exist, since a
  // missing one gives the same error 3 and the length would go untested.
  std::filesystem::create_directories(f.t.drive_root() / host / "LONGER");
  EXPECT_EQ(f.chdir("LONGER"), 0xE003);
  EXPECT_EQ(f.cwd(), deep) << "the current directory stays";
}

// The structures DOS 3.3 programs read: 52h's list of lists with the first
// memory block before it, its parameter block for C:, agreeing with 36h,
// its NUL device, and C:'s current directory; 32h gives the same block.
TEST(DosFolders, ListOfListsAndDriveParameters) {
  Folders f;
  // Moves off the root so that the directory text read below has a folder in it.
  ASSERT_EQ(f.chdir("SUB"), 0);
  pc::Registers r;
  // The function number goes in AH, the high byte of AX; the list's address comes back in ES:BX.
  r.ax = 0x5200;
  f.t.machine.interrupt(0x21, r);
  pc::Memory& m = f.t.machine.memory();
  pc::segment es = r.es;
  word bx = r.bx;
  // The word lies just below the address returned. The casts keep offsets to 16 bits, since the
  // arithmetic is done in int.
  EXPECT_EQ(hex_word(m.read_word(es, static_cast<word>(bx - 2))), "0B60h") << "the first memory block: DOS's";
  EXPECT_EQ(m.read_word(es, static_cast<word>(bx + 0x10)), 512);
  EXPECT_EQ(m.read_byte(es, static_cast<word>(bx + 0x21)), 5) << "LASTDRIVE=E";
  // The device's header starts at 22h and its name 0Ah further on, at 2Ch, padded with spaces to 8
  // characters.
  EXPECT_EQ(show(m.read_bytes(es, static_cast<word>(bx + 0x2C), 8)), "NUL     ");
  // A far pointer, offset at 16h and segment at 18h, to an array with one entry of 51h bytes for
  // each drive letter. C: is entry 2, so it starts A2h bytes in.
  word cds = m.read_word(es, static_cast<word>(bx + 0x16));
  EXPECT_EQ(show(m.read_bytes(m.read_word(es, static_cast<word>(bx + 0x18)), static_cast<word>(cds + 2 * 0x51), 7)),
            "C:\\SUB<00>");

  pc::Registers d;
  d.ax = 0x3200;
  // DL counts drives from 1, so C: is 3, while the block's first byte counts from 0 and holds 2
  // for the same drive.
  d.dx = 0x0003;
  f.t.machine.interrupt(0x21, d);
  EXPECT_EQ(d.al(), 0);
  EXPECT_EQ(d.bx, m.read_word(m.read_word(es, static_cast<word>(bx + 0x18)), static_cast<word>(cds + 2 * 0x51 + 0x45)))
      << "the block C:'s current directory points at";
  std::optional<pc::DiskSpace> space = pc::dos_disk_space(f.t.machine, 3);
  ASSERT_TRUE(space);
  EXPECT_EQ(m.read_byte(d.ds, d.bx), 2) << "C:";
  EXPECT_EQ(m.read_word(d.ds, static_cast<word>(d.bx + 2)), space->bytes_per_sector);
  // The block keeps the highest sector number within a cluster, one less than the count: 63 for 64
  // sectors.
  EXPECT_EQ(m.read_byte(d.ds, static_cast<word>(d.bx + 4)) + 1, space->sectors_per_cluster);
  // Cluster numbers start at 2, so the highest is the total plus 1. With 65535 clusters that would
  // be 65536, which a word cannot hold, hence the limit.
  EXPECT_EQ(m.read_word(d.ds, static_cast<word>(d.bx + 0x0D)), std::min(space->total_clusters + 1, 0xFFFF))
      << "the highest cluster, at most FFFFh";
  EXPECT_EQ(m.read_byte(d.ds, static_cast<word>(d.bx + 0x16)), 0xF8) << "a fixed disk";
  // Cleared so that nothing from the call for C: carries over; AL goes in as 0, so the FFh must
  // come from the service.
  d = {};
  d.ax = 0x3200;
  d.dx = 0x0001;
  f.t.machine.interrupt(0x21, d);
  EXPECT_EQ(d.al(), 0xFF) << "no drive A:";
}

// Drives beside C:: each with its own current folder, which a name without
// a drive or a leading "\" starts from; a drive letter in any name; a drive
// there is not refused as MS-DOS refuses it; a read-only drive refusing
// every change with access denied and changing nothing. The rows run in
// order on one machine: C: with TOP.TXT, D: with SUB\IN.TXT, A: read-only
// with R.TXT.
TEST(DosDrives, LettersCurrentFoldersAndReadOnlyDrives) {
  Folders f;
  TempDir d_root, a_root;
  make_tree(d_root.path(), {folder("SUB"), file("SUB/IN.TXT", "in")});
  make_tree(a_root.path(), {file("R.TXT", "r")});
  // set_drive counts from 0, so 3 is D: and 0 is A:. The machine takes ownership of each drive
  // object; the last argument for A: makes it read-only.
  f.t.machine.set_drive(3, std::make_unique<pc::FolderDrive>(d_root.path().string()));
  f.t.machine.set_drive(0, std::make_unique<pc::FolderDrive>(a_root.path().string(), pc::default_drive_capacity, true));
  pc::Dos& m = f.t.machine;
  // The number counts from 1, with 0 for the current drive: 4 is D: and 17 is Q:.
  auto cwd_of = [&](byte number) {
    pc::DosResult<word> r = pc::dos_current_directory(m, number, seg, buffer_at);
    if (r.failed()) return std::string("error ") + std::to_string(static_cast<int>(r.error()));
    auto text = m.memory().read_asciz(seg, buffer_at, 64);
    return std::string(text->begin(), text->end());
  };
  // Opens through a file control block: the drive number in the first byte, then the name as 11
  // characters padded with spaces, without a dot. Clearing the 37 bytes first keeps one row's
  // block from affecting the next. The result is 0 or 255 (FFh).
  auto fcb_open = [&](byte drive, const std::string& form) {
    constexpr near_ptr fcb_at = 0x0400;
    m.memory().fill(seg, fcb_at, 37, 0);
    m.memory().write_byte(seg, fcb_at, drive);
    m.memory().write_bytes(seg, fcb_at + 1, bytes(form));
    return word{pc::dos_fcb_open(m, {seg, fcb_at})};
  };
  // The first byte of the transfer area gives the drive, counted from 1, so a match on D: reads as
  // "4:SUB".
  auto find_first = [&](const std::string& pattern) {
    constexpr near_ptr dta_at = 0x0500;
    pc::dos_set_transfer_area(m, {seg, dta_at});
    constexpr word folders_too = 0x10;
    pc::DosResult<word> r = pc::dos_find_first(m, seg, f.name(pattern), folders_too);
    if (r.failed()) return std::string("error ") + std::to_string(static_cast<int>(r.error()));
    auto name = m.memory().read_asciz(seg, dta_at + 0x1E, 13);
    return std::to_string(m.memory().read_byte(seg, dta_at)) + ":" + std::string(name->begin(), name->end());
  };
  // The target name has its own place at 0300h, since f.name() puts the source at name_at.
  auto rename = [&](const std::string& from, const std::string& to) {
    m.memory().write_bytes(seg, 0x0300, bytes(to) + Bytes{0});
    return result_of(pc::dos_rename(m, seg, f.name(from), seg, 0x0300));
  };
  constexpr word done = 0, access_denied = 0xE005, path_not_found = 0xE003, not_same_device = 0xE011;
  // act is stored while the table is built and runs in the loop, so each row sees the current
  // drive and folders that the rows above it left.
  struct Row {
    std::string name;
    std::function<std::string()> act;
    std::string want;
  };
  // Rows compare text, so a code is written in decimal on both sides: access denied, E005h,
  // becomes "57349".
  auto code = [](word w) { return std::to_string(w); };
  const std::vector<Row> rows = {
      {"3Bh to a folder of D:", [&] { return code(f.chdir("D:\\SUB")); }, code(done)},
      {"47h: D:'s current folder moved", [&] { return cwd_of(4); }, "SUB"},
      {"47h: C:'s stays its root", [&] { return cwd_of(0); }, ""},
      {"3Dh: D: alone starts at D:'s current folder", [&] { return code(f.open("d:in.txt") >= 5 ? done : 1); }, code(done)},
      {"3Dh: a drive there is not", [&] { return code(f.open("Q:\\X.TXT")); }, code(path_not_found)},
      {"47h: a drive there is not", [&] { return cwd_of(17); }, "error 15"},
      {"0Eh selects D: and gives LASTDRIVE", [&] { return std::to_string(pc::dos_select_drive(m, 3)); }, "5"},
      {"19h: D: is current", [&] { return std::to_string(pc::dos_current_drive(m)); }, "3"},
      {"0Eh to a drive there is not leaves D:", [&] {
         // The drive is asked for in a second call, because the selection's own result gives the
         // number of drives and not which one is current.
         pc::dos_select_drive(m, 7);
         return std::to_string(pc::dos_current_drive(m));
       }, "3"},
      {"a name without a drive is on D: now", [&] { return code(f.open("IN.TXT") >= 5 ? done : 1); }, code(done)},
      {"\"\\\" is D:'s root", [&] { return find_first("\\*.*"); }, "4:SUB"},
      {"4Eh gives the drive in its state", [&] { return find_first("C:\\*.TXT"); }, "3:TOP.TXT"},
      {"0Fh by the FCB's drive number, at that drive's folder", [&] { return code(fcb_open(4, "IN      TXT")); }, "0"},
      {"0Fh on the current drive (0)", [&] { return code(fcb_open(0, "IN      TXT")); }, "0"},
      {"0Fh on a drive there is not", [&] { return code(fcb_open(9, "IN      TXT")); }, "255"},
      {"56h to another drive", [&] { return code(rename("C:TOP.TXT", "D:TOP.TXT")); }, code(not_same_device)},
      {"3Dh for reading on the read-only A:", [&] { return code(f.open("A:R.TXT") >= 5 ? done : 1); }, code(done)},
      {"3Dh for writing on A:", [&] {
         // The name is written by hand because f.open() asks for mode 0, reading; mode 2 asks for
         // reading and writing.
         m.memory().write_bytes(seg, name_at, bytes("A:R.TXT") + Bytes{0});
         return code(result_of(pc::dos_open(m, seg, name_at, 2)));
       }, code(access_denied)},
      {"3Ch on A:", [&] { return code(f.create("A:NEW.TXT")); }, code(access_denied)},
      {"41h on A:", [&] { return code(result_of(pc::dos_delete(m, seg, f.name("A:R.TXT")))); }, code(access_denied)},
      {"56h on A:", [&] { return code(rename("A:R.TXT", "A:S.TXT")); }, code(access_denied)},
      {"43h 01h on A:", [&] { return code(result_of(pc::dos_set_attributes(m, seg, f.name("A:R.TXT"), 1))); },
       code(access_denied)},
      {"39h on A:", [&] { return code(f.mkdir("A:\\NEW")); }, code(access_denied)},
      {"44h 08h: A: is removable", [&] { return code(result_of(pc::dos_removable(m, 1))); }, "0"},
      {"36h for D:", [&] { return std::to_string(pc::dos_disk_space(m, 4).has_value()); }, "1"},
      {"36h for E:, which is not there", [&] { return std::to_string(pc::dos_disk_space(m, 5).has_value()); }, "0"},
      {"a drive at Z: makes LASTDRIVE Z", [&] {
         // Index 25 is Z:, and the count becomes 26. This row has to stay below the one that
         // expects a LASTDRIVE of 5.
         TempDir z;
         m.set_drive(25, std::make_unique<pc::FolderDrive>(z.path().string()));
         return std::to_string(pc::dos_last_drive(m));
       }, "26"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.act(), r.want);
  }
  // Compares the whole tree, which also catches a service that reports access denied but has
  // already changed something.
  EXPECT_EQ(show_tree(read_tree(a_root.path())), show_tree({file("R.TXT", "r")})) << "A: is as it was";
  // D: must be unchanged too: the refused rename from C: may not leave a TOP.TXT here.
  EXPECT_EQ(show_tree(read_tree(d_root.path())), show_tree({folder("SUB"), file("SUB/IN.TXT", "in")}));
}

}  // namespace
}  // namespace test
