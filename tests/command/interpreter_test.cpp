// The command interpreter behind C:\COMMAND.COM, run as programs meet it:
// "COMMAND /C" lines, batch files, a prompt reading redirected input, and
// EXEC of COMMAND.COM from a program. Each table checks what it shows, the
// ERRORLEVEL it ends with and the files it leaves, against MS-DOS 3.30's
// documented behaviour and messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dosrun/launch.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/test_machine.h"

namespace test {
namespace {

std::string fixture(const std::string& name) { return std::string(DOS_FIXTURE_DIR) + "/" + name; }

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Every file of the tree dated Tuesday 22 December 2026, 15:35 local time,
// so that DIR's lines are known.
void date_tree(const std::filesystem::path& root) {
  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 22, t.tm_hour = 15, t.tm_min = 35, t.tm_isdst = -1;
  timespec when[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    utimensat(AT_FDCWD, e.path().c_str(), when, 0);
}

struct Outcome {
  int status;
  std::string shown;
};

// Runs C:\COMMAND.COM with the words given as its tail, over a drive of
// `tree` (with the fixture programs named in `programs` copied in).
Outcome run_interpreter(CaptureMachine& t, const std::vector<std::string>& args) {
  dosrun::Launch l = dosrun::launch(t.machine, "COMMAND.COM", args, {50'000'000});
  EXPECT_EQ(l.error, "");
  return {l.status, text(t.console->bytes())};
}

void put_programs(const std::filesystem::path& root, const std::vector<std::string>& programs) {
  for (const std::string& p : programs) std::filesystem::copy_file(fixture(p), root / p);
}

struct LineRow {
  std::string name;
  std::vector<HostEntry> tree;
  std::string line;
  std::string shown;
  int status = 0;
  std::vector<HostEntry> after = {};  // the tree after, when it matters
};

const std::vector<HostEntry> ab_tree = {file("A.TXT", "a\r\n"), file("B.TXT", "b\r\n")};
const std::vector<HostEntry> small_tree = {file("A.TXT", "alpha\r\n"), file("B.TXT", "beta\x1A" "after"),
                                           file("C.DAT", "c"), folder("SUB"), file("SUB/IN.TXT", "in")};

// One command through "COMMAND /C": each internal command's forms and its
// MS-DOS messages; a program's name run from the current folder or PATH,
// its return code the interpreter's.
TEST(CommandInterpreter, OneCommandLine) {
  const std::vector<LineRow> rows = {
      // ECHO skips the one character after its word and prints the rest,
      // blanks and all.
      {"ECHO text after one blank", {}, "ECHO hello, world", "hello, world\r\n"},
      {"ECHO text after two blanks", {}, "ECHO  hello", " hello\r\n"},
      {"ECHO text after four blanks, framed", {}, "ECHO    [ x ]  ", "   [ x ]  \r\n"},
      {"ECHO after a separator other than a blank", {}, "ECHO,,x", ",x\r\n"},
      {"ECHO alone", {}, "ECHO", "ECHO is on\r\n"},
      {"ECHO.", {}, "ECHO.", "\r\n"},
      {"VER", {}, "VER", "\r\nMS-DOS Version 3.30\r\n"},
      {"VOL", {}, "VOL", "\r\n Volume in drive C has no label\r\n"},
      {"REM", {}, "REM nothing at all", ""},
      {"an unknown name", {}, "FROB x", "Bad command or file name\r\n"},
      {"a drive there is not", {}, "G:", "Invalid drive specification\r\n"},
      {"PATH shown", {}, "PATH", "PATH=C:\\\r\n"},
      {"SET then SET", {}, "SET X=1", ""},
      {"SET with no =", {}, "SET X", "Syntax error\r\n"},
      {"CD into a folder, CD shows it", {small_tree}, "CD SUB", ""},
      {"CD to no folder", {small_tree}, "CD NONE", "Invalid directory\r\n"},
      {"CD alone", {small_tree}, "CD", "C:\\\r\n"},
      {"MD", {}, "MD NEW", "", 0, {folder("NEW")}},
      {"MD of what is there", {small_tree}, "MD SUB", "Unable to create directory\r\n"},
      {"RD of a folder with files", {small_tree}, "RD SUB",
       "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"TYPE up to Ctrl-Z", {small_tree}, "TYPE B.TXT", "beta"},
      {"TYPE of nothing", {}, "TYPE NONE.TXT", "File not found\r\n"},
      {"DEL by wildcard", {small_tree}, "DEL *.TXT", "", 0,
       {file("C.DAT", "c"), folder("SUB"), file("SUB/IN.TXT", "in")}},
      {"DEL of nothing", {small_tree}, "DEL *.BAK", "File not found\r\n"},
      {"REN by wildcard", {small_tree}, "REN *.TXT *.BAK", "", 0,
       {file("A.BAK", "alpha\r\n"), file("B.BAK", "beta\x1A" "after"), file("C.DAT", "c"), folder("SUB"),
        file("SUB/IN.TXT", "in")}},
      {"REN onto a name there", {small_tree}, "REN A.TXT C.DAT", "Duplicate file name or File not found\r\n"},
      {"COPY one file", {{file("A.TXT", "alpha")}}, "COPY A.TXT D.TXT", "        1 File(s) copied\r\n", 0,
       {file("A.TXT", "alpha"), file("D.TXT", "alpha")}},
      {"COPY into a folder by wildcard", {small_tree}, "COPY *.TXT SUB",
       "A.TXT\r\nB.TXT\r\n        2 File(s) copied\r\n", 0,
       {file("A.TXT", "alpha\r\n"), file("B.TXT", "beta\x1A" "after"), file("C.DAT", "c"), folder("SUB"),
        file("SUB/A.TXT", "alpha\r\n"), file("SUB/B.TXT", "beta\x1A" "after"), file("SUB/IN.TXT", "in")}},
      {"COPY joined: text up to Ctrl-Z, and one at the end", {small_tree}, "COPY A.TXT+B.TXT J.TXT",
       "        1 File(s) copied\r\n", 0,
       {file("A.TXT", "alpha\r\n"), file("B.TXT", "beta\x1A" "after"), file("C.DAT", "c"),
        file("J.TXT", "alpha\r\nbeta\x1A"), folder("SUB"), file("SUB/IN.TXT", "in")}},
      {"COPY /B joined keeps every byte", {small_tree}, "COPY /B C.DAT+B.TXT J.BIN", "        1 File(s) copied\r\n", 0,
       {file("A.TXT", "alpha\r\n"), file("B.TXT", "beta\x1A" "after"), file("C.DAT", "c"),
        file("J.BIN", "cbeta\x1A" "after"), folder("SUB"), file("SUB/IN.TXT", "in")}},
      // A switch applies to the name before it and to those after it.
      {"COPY text in, binary out", {{file("B.TXT", "beta\x1A" "after")}}, "COPY B.TXT/A X.TXT/B",
       "        1 File(s) copied\r\n", 0, {file("B.TXT", "beta\x1A" "after"), file("X.TXT", "beta")}},
      {"COPY /A first: text in and out", {{file("B.TXT", "beta\x1A" "after")}}, "COPY /A B.TXT X.TXT",
       "        1 File(s) copied\r\n", 0, {file("B.TXT", "beta\x1A" "after"), file("X.TXT", "beta\x1A")}},
      {"COPY /A last: every byte in, a Ctrl-Z added", {{file("B.TXT", "beta\x1A" "after")}}, "COPY B.TXT X.TXT /A",
       "        1 File(s) copied\r\n", 0,
       {file("B.TXT", "beta\x1A" "after"), file("X.TXT", "beta\x1A" "after\x1A")}},
      {"COPY onto itself", {small_tree}, "COPY A.TXT",
       "File cannot be copied onto itself\r\n        0 File(s) copied\r\n"},
      {"COPY of nothing", {}, "COPY NONE.TXT X", "File not found - NONE.TXT\r\n        0 File(s) copied\r\n"},
      {"COPY to a printer with no port", {ab_tree}, "COPY A.TXT LPT2",
       "Write fault error writing device LPT2\r\n        0 File(s) copied\r\n"},
      // The destination among the sources: added to when it is the first,
      // else its content is lost and it is not read back.
      {"COPY joined onto its first source adds to it", {ab_tree}, "COPY A.TXT+B.TXT A.TXT",
       "        1 File(s) copied\r\n", 0, {file("A.TXT", "a\r\nb\r\n\x1A"), file("B.TXT", "b\r\n")}},
      {"COPY joined onto a later source", {ab_tree}, "COPY A.TXT+B.TXT B.TXT",
       "Content of destination lost before copy\r\n        1 File(s) copied\r\n", 0,
       {file("A.TXT", "a\r\n"), file("B.TXT", "a\r\n\x1A")}},
      // A wildcard source into one file combines what it names, as text.
      {"COPY of a wildcard into one file combines", {ab_tree}, "COPY *.TXT ALL.DOC",
       "A.TXT\r\nB.TXT\r\n        1 File(s) copied\r\n", 0,
       {file("A.TXT", "a\r\n"), file("ALL.DOC", "a\r\nb\r\n\x1A"), file("B.TXT", "b\r\n")}},
      {"COPY of a wildcard into its first file adds the others to it", {ab_tree}, "COPY *.TXT A.TXT",
       "B.TXT\r\n        1 File(s) copied\r\n", 0, {file("A.TXT", "a\r\nb\r\n\x1A"), file("B.TXT", "b\r\n")}},
      {"COPY of a wildcard into a later one of its files", {ab_tree}, "COPY *.TXT B.TXT",
       "A.TXT\r\nContent of destination lost before copy\r\n        1 File(s) copied\r\n", 0,
       {file("A.TXT", "a\r\n"), file("B.TXT", "a\r\n\x1A")}},
      {"IF ==", {}, "IF a==a ECHO same", "same\r\n"},
      {"IF == differing", {}, "IF a==b ECHO same", ""},
      {"IF NOT ==", {}, "IF NOT a==b ECHO differ", "differ\r\n"},
      {"IF EXIST by wildcard", {small_tree}, "IF EXIST *.DAT ECHO yes", "yes\r\n"},
      {"IF NOT EXIST", {small_tree}, "IF NOT EXIST Z.TXT ECHO none", "none\r\n"},
      {"IF ERRORLEVEL 0 always holds", {}, "IF ERRORLEVEL 0 ECHO yes", "yes\r\n"},
      {"IF with no command", {}, "IF a==a", "Syntax error\r\n"},
      {"FOR over a list", {}, "FOR %V IN (a b,c) DO ECHO [%V]", "[a]\r\n[b]\r\n[c]\r\n"},
      {"FOR over wildcards", {small_tree}, "FOR %F IN (*.TXT SUB\\*.TXT) DO TYPE %F",
       "alpha\r\nbetain"},
      {"FOR nested", {}, "FOR %A IN (1) DO FOR %B IN (2) DO ECHO x", "FOR cannot be nested\r\n"},
      {"FOR without DO", {}, "FOR %A IN (1) ECHO x", "Syntax error\r\n"},
      {"VERIFY", {}, "VERIFY", "VERIFY is off\r\n"},
      {"BREAK with a bad word", {}, "BREAK MAYBE", "Must specify ON or OFF\r\n"},
      {"a program's return code is the interpreter's", {}, "TAIL abc", " abc", 4},
      {"a program by its full name", {}, "C:\\TAIL.COM x", " x", 2},
      {"DATE given", {}, "DATE 12-25-26", ""},
      {"TIME given, then asked again after a bad one", {}, "TIME 25:00", "Invalid time\r\nEnter new time: "},
  };
  for (const LineRow& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMachine t;
    make_tree(t.drive_root(), row.tree);
    put_programs(t.drive_root(), {"TAIL.COM"});
    Outcome o = run_interpreter(t, {"/C", row.line});
    EXPECT_EQ(show(bytes(o.shown)), show(bytes(row.shown)));
    EXPECT_EQ(o.status, row.status);
    if (!row.after.empty()) {
      std::vector<HostEntry> want = row.after;
      want.push_back(file("TAIL.COM", text(file_bytes(fixture("TAIL.COM")))));
      std::sort(want.begin(), want.end(), [](const HostEntry& a, const HostEntry& b) { return a.path < b.path; });
      EXPECT_EQ(show_tree(read_tree(t.drive_root())), show_tree(want));
    }
  }
}

// Host entries of long names and case twins, through their short names:
// DIR shows them, TYPE reads, DEL and REN change the very host entry each
// names.
TEST(CommandInterpreter, ShortNamesReachTheirHostEntries) {
  struct Row {
    std::string line, shown;
    std::vector<HostEntry> after;
  };
  const std::vector<HostEntry> tree = {file("long name.txt", "long"), file("README.MD", "upper"), file("readme.md", "lower")};
  const std::vector<Row> rows = {
      {"TYPE LONGNA~1.TXT", "long", tree},
      {"TYPE README~1.MD", "lower", tree},
      {"DEL README~1.MD", "", {file("README.MD", "upper"), file("long name.txt", "long")}},
      {"REN LONGNA~1.TXT NEW.TXT", "", {file("NEW.TXT", "long"), file("README.MD", "upper"), file("readme.md", "lower")}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    CaptureMachine t;
    make_tree(t.drive_root(), tree);
    Outcome o = run_interpreter(t, {"/C", r.line});
    EXPECT_EQ(show(bytes(o.shown)), show(bytes(r.shown)));
    std::vector<HostEntry> want = r.after;
    std::sort(want.begin(), want.end(), [](const HostEntry& a, const HostEntry& b) { return a.path < b.path; });
    EXPECT_EQ(show_tree(read_tree(t.drive_root())), show_tree(want));
  }
}

// Commands across drives, at a prompt on redirected input: "X:" selects a
// drive, each drive keeps its own current folder (CD D: shows it), names
// and COPY take any drive, a read-only drive refuses every change, and a
// letter with no drive is "Invalid drive specification", a drive with no
// disk "Not ready". C: holds C.TXT, D: SUB\IN.TXT, A: (read-only) R.TXT.
TEST(CommandInterpreter, CommandsAcrossDrives) {
  struct Row {
    std::string lines, shown;
    std::vector<HostEntry> c_after, d_after;
  };
  const std::vector<HostEntry> c_tree = {file("C.TXT", "c\r\n")};
  const std::vector<HostEntry> d_tree = {folder("SUB"), file("SUB/IN.TXT", "in\r\n")};
  const std::vector<Row> rows = {
      {"d:\r\ncd sub\r\nc:\r\ncd d:\r\ntype d:in.txt\r\n",
       "\r\nC:\\>d:\r\n\r\nD:\\>cd sub\r\n\r\nD:\\SUB>c:\r\n\r\nC:\\>cd d:\r\nD:\\SUB\r\n\r\nC:\\>type d:in.txt\r\nin\r\n",
       c_tree, d_tree},
      {"copy a:r.txt d:\\sub\r\ncopy d:\\sub\\*.txt\r\n",
       "\r\nC:\\>copy a:r.txt d:\\sub\r\n        1 File(s) copied\r\n\r\nC:\\>copy d:\\sub\\*.txt\r\nD:\\SUB\\IN.TXT\r\nD:\\SUB\\R.TXT\r\n"
       "        2 File(s) copied\r\n",
       {file("C.TXT", "c\r\n"), file("IN.TXT", "in\r\n"), file("R.TXT", "r\r\n")},
       {folder("SUB"), file("SUB/IN.TXT", "in\r\n"), file("SUB/R.TXT", "r\r\n")}},
      {"a:\r\ndel r.txt\r\ncopy c:c.txt\r\nmd new\r\nren r.txt s.txt\r\n",
       "\r\nC:\\>a:\r\n\r\nA:\\>del r.txt\r\nAccess denied\r\n\r\nA:\\>copy c:c.txt\r\nFile creation error\r\n"
       "        0 File(s) copied\r\n\r\nA:\\>md new\r\nUnable to create directory\r\n\r\nA:\\>ren r.txt s.txt\r\n"
       "Duplicate file name or File not found\r\n",
       c_tree, d_tree},
      // B:, a diskette drive with no disk: the question, answered Fail off
      // a terminal.
      {"dir b:\r\ntype b:x.txt\r\nb:\r\ndir\r\n",
       "\r\nC:\\>dir b:\r\n\r\nNot ready reading drive B\r\nAbort, Retry, Fail?\r\n\r\nC:\\>type b:x.txt\r\n"
       "\r\nNot ready reading drive B\r\nAbort, Retry, Fail?\r\nFile not found\r\n\r\nC:\\>b:\r\n\r\nB:\\>dir\r\n"
       "\r\nNot ready reading drive B\r\nAbort, Retry, Fail?\r\n",
       c_tree, d_tree},
      {"q:\r\ndir q:\r\ncd q:\r\ntype q:x.txt\r\n",
       "\r\nC:\\>q:\r\nInvalid drive specification\r\n\r\nC:\\>dir q:\r\nInvalid drive specification\r\n\r\nC:\\>cd q:\r\n"
       "Invalid drive specification\r\n\r\nC:\\>type q:x.txt\r\nFile not found\r\n",
       c_tree, d_tree},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    CaptureMachine t(std::nullopt, pc::default_drive_capacity, Streams{bytes(r.lines + "exit\r\n")});
    TempDir d, a;
    make_tree(t.drive_root(), c_tree);
    make_tree(d.path(), d_tree);
    make_tree(a.path(), {file("R.TXT", "r\r\n")});
    t.machine.set_drive(3, std::make_unique<pc::FolderDrive>(d.path().string()));
    t.machine.set_drive(0, std::make_unique<pc::FolderDrive>(a.path().string(), pc::default_drive_capacity, true));
    Outcome o = run_interpreter(t, {});
    std::string shown = o.shown.substr(0, o.shown.rfind("\r\n\r\n"));  // less the closing prompt and EXIT
    EXPECT_EQ(show(bytes(shown)), show(bytes(r.shown.substr(0, r.shown.size() - 2))));
    EXPECT_EQ(show_tree(read_tree(t.drive_root())), show_tree(r.c_after));
    EXPECT_EQ(show_tree(read_tree(d.path())), show_tree(r.d_after));
    EXPECT_EQ(show_tree(read_tree(a.path())), show_tree({file("R.TXT", "r\r\n")}));
  }
}

// A copy the drive has no room for: "Insufficient disk space", the part
// written removed, and not counted as copied.
TEST(CommandInterpreter, CopyOntoAFullDriveKeepsNoPartialFile) {
  struct Row {
    std::string line, shown;
  };
  const std::vector<Row> rows = {
      {"COPY A.DAT B.DAT", "Insufficient disk space\r\n        0 File(s) copied\r\n"},
      {"COPY A.DAT+A.DAT J.DAT", "Insufficient disk space\r\n        0 File(s) copied\r\n"},
      {"COPY *.DAT SUB", "Insufficient disk space\r\n        0 File(s) copied\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    TempDir dir;
    make_tree(dir.path(), {file("A.DAT", std::string(5000, 'a')), folder("SUB")});
    CaptureMachine t(dir.path(), 8000);
    Outcome o = run_interpreter(t, {"/C", r.line});
    EXPECT_EQ(show(bytes(o.shown)), show(bytes(r.shown)));
    EXPECT_EQ(show_tree(read_tree(dir.path())), show_tree({file("A.DAT", std::string(5000, 'a')), folder("SUB")}));
  }
}

// The commands that ask the keyboard: PAUSE waits for a key, DATE and TIME
// show the clock and take a new value (Enter keeps it; a bad one is asked
// again), DEL *.* asks first; CLS clears through ANSI.SYS; CTTY takes only
// a device.
TEST(CommandInterpreter, CommandsThatAsk) {
  struct Row {
    std::string line, keys, shown;
    std::vector<HostEntry> after = {};
  };
  const std::vector<Row> rows = {
      {"PAUSE", "x", "Strike a key when ready . . . \r\n"},
      {"DATE", "\r", "Current date is Tue 12-22-2026\r\nEnter new date (mm-dd-yy): \r\n"},
      {"DATE", "13-01-26\r1-2-27\r",
       "Current date is Tue 12-22-2026\r\nEnter new date (mm-dd-yy): 13-01-26\r\nInvalid date\r\n"
       "Enter new date (mm-dd-yy): 1-2-27\r\n"},
      {"TIME", "\r", "Current time is 15:35:07.42\r\nEnter new time: \r\n"},
      {"DEL *.*", "n\r", "Are you sure (Y/N)? n\r\n", {file("A.TXT", "a")}},
      {"DEL *.*", "y\r", "Are you sure (Y/N)? y\r\n", {}},
      {"CLS", "", "\x1b[2J"},
      {"CTTY FOO", "", "Invalid device\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line + " with " + r.keys);
    CaptureMachine t;
    make_tree(t.drive_root(), {file("A.TXT", "a")});
    t.keyboard->type_text(bytes(r.keys));
    Outcome o = run_interpreter(t, {"/C", r.line});
    EXPECT_EQ(show(bytes(o.shown)), show(bytes(r.shown)));
    if (r.line == "DEL *.*") {
      EXPECT_EQ(show_tree(read_tree(t.drive_root())), show_tree(r.after));
    }
  }
}

// DIR's lines as MS-DOS 3.30 writes them: the volume, the folder, a line
// per entry (8.3 name, size or <DIR>, date and time), the count and the
// free space; /W five names to a line; a name alone matches any extension.
TEST(CommandInterpreter, DirListsAsMsDos) {
  CaptureMachine t;
  make_tree(t.drive_root(), {file("A.TXT", "alpha"), file("LONGNAME.DAT", std::string(12345, 'x')), folder("SUB"),
                             file("SUB/IN.TXT", "in")});
  date_tree(t.drive_root());
  std::optional<pc::DiskSpace> space = pc::dos_disk_space(t.machine, 0);
  ASSERT_TRUE(space);
  char free[16];
  std::snprintf(free, sizeof free, "%9lu",
                static_cast<unsigned long>(space->free_clusters) * space->sectors_per_cluster *
                    space->bytes_per_sector);
  Outcome o = run_interpreter(t, {"/C", "DIR"});
  EXPECT_EQ(o.shown, std::string("\r\n Volume in drive C has no label\r\n Directory of  C:\\\r\n\r\n") +
                         "A        TXT        5  12-22-26   3:35p\r\n" +
                         "COMMAND  COM       16   1-01-80  12:00a\r\n" +
                         "LONGNAME DAT    12345  12-22-26   3:35p\r\n" +
                         "SUB          <DIR>     12-22-26   3:35p\r\n" +
                         "        4 File(s) " + free + " bytes free\r\n");

  CaptureMachine w(t.drive_root());
  Outcome wide = run_interpreter(w, {"/C", "DIR SUB /W"});
  const std::string wide_lines = " Directory of  C:\\SUB\r\n\r\n.               ..              IN       TXT\r\n";
  EXPECT_NE(wide.shown.find(wide_lines), std::string::npos)
      << wide.shown;

  CaptureMachine n(t.drive_root());
  Outcome by_name = run_interpreter(n, {"/C", "DIR LONGNAME"});
  EXPECT_NE(by_name.shown.find("LONGNAME DAT    12345"), std::string::npos);
  EXPECT_NE(by_name.shown.find("        1 File(s)"), std::string::npos);

  // /P waits for a key after each 23 lines.
  std::vector<HostEntry> many;
  for (int i = 0; i < 30; ++i) many.push_back(file("F" + std::to_string(10 + i) + ".TXT", ""));
  CaptureMachine paged;
  make_tree(paged.drive_root(), many);
  paged.keyboard->type_text(bytes("x"));
  Outcome p = run_interpreter(paged, {"/C", "DIR /P"});
  std::size_t pause = p.shown.find("Strike a key when ready . . . \r\n");
  ASSERT_NE(pause, std::string::npos) << p.shown;
  EXPECT_EQ(std::count(p.shown.begin(), p.shown.begin() + static_cast<long>(pause), '\n'), 4 + 23) << "the header's 4";
  EXPECT_EQ(paged.keyboard->keys_left(), 0u);

  CaptureMachine none(t.drive_root());
  EXPECT_NE(run_interpreter(none, {"/C", "DIR *.BAK"}).shown.find("\r\n\r\nFile not found\r\n"), std::string::npos);
}

struct BatchRow {
  std::string name;
  std::vector<HostEntry> tree;  // the batch files among them
  std::vector<std::string> args;  // for COMMAND.COM: "/C" and the first batch file's name with its own
  std::string shown;
  int status = 0;
};

// Batch files: the echo of each line with the prompt (unless ECHO OFF or
// @), %0-%9 and SHIFT past %9, %NAME%, GOTO (and a missing label), CALL
// returning to its caller and a batch file run without CALL ending it,
// ERRORLEVEL from the last program, FOR with %%V.
TEST(CommandInterpreter, BatchFiles) {
  const std::vector<BatchRow> rows = {
      {"the echo of each line, with the prompt",
       {file("E.BAT", "echo one\r\n@echo two\r\nrem quiet\r\n")}, {"/C", "E"},
       "\r\nC:\\>echo one\r\none\r\ntwo\r\n\r\nC:\\>rem quiet\r\n"},
      {"ECHO OFF, arguments and SHIFT past %9",
       {file("A.BAT", "@echo off\r\necho %0 %1 %9\r\nshift\r\necho %1 %9\r\nshift\r\necho %9.\r\n")},
       {"/C", "A", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       "A 1 9\r\n2 10\r\n11.\r\n"},
      {"variables, and %% for a percent sign",
       {file("V.BAT", "@echo off\r\nset GREETING=hi there\r\necho %GREETING%, 100%% %NONE%!\r\n")}, {"/C", "V"},
       "hi there, 100% !\r\n"},
      {"GOTO forwards and a loop back",
       {file("G.BAT",
             "@echo off\r\nset N=\r\n:again\r\nset N=%N%x\r\nif not %N%==xxx goto again\r\necho %N%\r\n"
             "goto end\r\necho skipped\r\n:end\r\n")},
       {"/C", "G"}, "xxx\r\n"},
      {"GOTO a missing label ends the batch file",
       {file("M.BAT", "@echo off\r\ngoto nowhere\r\necho after\r\n")}, {"/C", "M"}, "Label not found\r\n"},
      {"CALL returns; a batch file run without it does not",
       {file("P.BAT", "@echo off\r\ncall q.bat 1\r\necho back %1\r\nq.bat 2\r\necho never\r\n"),
        file("Q.BAT", "echo in q %1\r\n")},
       {"/C", "P", "p"}, "in q 1\r\nback p\r\nin q 2\r\n"},
      {"CALL from a FOR: each call runs whole before the next item",
       {file("F.BAT", "@echo off\r\nfor %%a in (1 2) do call s %%a\r\necho after\r\n"),
        file("S.BAT", "echo s %1 begins\r\necho s %1 ends\r\n")},
       {"/C", "F"}, "s 1 begins\r\ns 1 ends\r\ns 2 begins\r\ns 2 ends\r\nafter\r\n"},
      {"a batch file run from a FOR without CALL takes control for good",
       {file("F.BAT", "@echo off\r\nfor %%a in (1 2) do s %%a\r\necho never\r\n"),
        file("S.BAT", "echo s %1\r\n")},
       {"/C", "F"}, "s 1\r\n"},
      {"ERRORLEVEL from the last program, and the batch file's status",
       {file("L.BAT", "@echo off\r\ntail abc\r\necho.\r\nif errorlevel 4 echo 4+\r\nif errorlevel 5 echo 5+\r\n")},
       {"/C", "L"}, " abc\r\n4+\r\n", 4},
      {"FOR in a batch file takes %%V",
       {file("F.BAT", "@echo off\r\nfor %%x in (1 2) do echo %%x %1\r\n")}, {"/C", "F", "z"}, "1 z\r\n2 z\r\n"},
      {"a batch file's lines may end in LF alone, and at its end without one",
       {file("N.BAT", "@echo off\necho a\necho b")}, {"/C", "N"}, "a\r\nb\r\n"},
      // Each CALL level keeps a block of conventional memory, as MS-DOS
      // keeps it: one that CALLs itself runs out of it, and each level then
      // goes on to its end.
      {"a batch file that CALLs itself until memory runs out", {file("S.BAT", "@echo off\r\ncall s\r\n")},
       {"/C", "S"}, "Insufficient memory\r\n"},
      {"ECHO in a batch file keeps the blanks after its one separator",
       {file("I.BAT", "@echo off\r\necho   indented\r\necho.  dotted\r\n")}, {"/C", "I"}, "  indented\r\n  dotted\r\n"},
      {"Ctrl-Z ends a batch file", {file("Z.BAT", "@echo off\r\necho a\r\n\x1A" "echo b\r\n")}, {"/C", "Z"}, "a\r\n"},
  };
  for (const BatchRow& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMachine t;
    make_tree(t.drive_root(), row.tree);
    put_programs(t.drive_root(), {"TAIL.COM"});
    Outcome o = run_interpreter(t, row.args);
    EXPECT_EQ(show(bytes(o.shown)), show(bytes(row.shown)));
    EXPECT_EQ(o.status, row.status);
  }
}

// A pipe's file never is a user's: one named as the model would name it
// stays as it was, read-only or not; and when a pipe's first command
// cannot run, the one that would read it does not run either.
TEST(CommandInterpreter, PipesLeaveTheUsersFilesAlone) {
  struct Row {
    std::string name;
    std::string line;
    bool read_only;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"a file with the pipe's name", "TAIL piped | COPY.COM", false, " piped "},
      {"a read-only file with the pipe's name", "TAIL piped | COPY.COM", true, " piped "},
      {"the first command cannot run", "TAIL x < NONE.TXT | COPY.COM", false, "File not found\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CaptureMachine t;
    put_programs(t.drive_root(), {"TAIL.COM", "COPY.COM"});
    make_tree(t.drive_root(), {file("%PIPE1.$$$", "mine")});
    std::filesystem::path users = t.drive_root() / "%PIPE1.$$$";
    if (r.read_only) std::filesystem::permissions(users, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    Outcome o = run_interpreter(t, {"/C", r.line});
    EXPECT_EQ(show(bytes(o.shown)), show(bytes(r.shown)));
    EXPECT_EQ(text(file_bytes(users)), "mine");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.drive_root())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u) << "no pipe file left behind";
  }
}

// "." and ".." in the names every command takes, from two levels down:
// CD, COPY, REN, DEL, MD, RD, DIR (the folder listed, "\\" from anywhere)
// and a program run by such a name; a ".." past the root is refused.
TEST(CommandInterpreter, DotsInTheNamesOfEveryCommand) {
  CaptureMachine t;
  put_programs(t.drive_root(), {"TAIL.COM"});
  make_tree(t.drive_root(),
            {file("A.TXT", "alpha"), file("C.DAT", "c"), folder("EMPTY"), folder("SUB"), folder("SUB/DEEP"),
             file("SUB/IN.TXT", "in"),
             file("SUB/DEEP/T.BAT", "@echo off\r\ncd sub\\deep\r\ncd ..\r\ncd\r\ncd ..\\sub\\deep\\..\r\ncopy ..\\a.txt .\r\n"
                                    "ren ..\\c.dat d.dat\r\ndel .\\in.txt\r\nmd ..\\new\r\nrd ..\\empty\r\n"
                                    "..\\tail.com up\r\necho.\r\ndir .. /w\r\ndir \\*.dat\r\ncd ..\\..\r\ncd\r\n")});
  date_tree(t.drive_root());
  Outcome o = run_interpreter(t, {"/C", "SUB\\DEEP\\T"});
  EXPECT_EQ(show(bytes(o.shown)), show(bytes("C:\\SUB\r\n        1 File(s) copied\r\n up\r\n"
                                             "\r\n Volume in drive C has no label\r\n Directory of  C:\\\r\n\r\n"
                                             "A        TXT    COMMAND  COM    D        DAT    NEW             SUB         \r\n"
                                             "TAIL     COM\r\n        6 File(s) 2147450880 bytes free\r\n"
                                             "\r\n Volume in drive C has no label\r\n Directory of  C:\\\r\n\r\n"
                                             "D        DAT        1  12-22-26   3:35p\r\n"
                                             "        1 File(s) 2147450880 bytes free\r\n"
                                             "Invalid directory\r\nC:\\SUB\r\n")));
  EXPECT_EQ(show_tree(read_tree(t.drive_root())),
            show_tree({file("A.TXT", "alpha"), file("D.DAT", "c"), folder("NEW"), folder("SUB"), file("SUB/A.TXT", "alpha"),
                       folder("SUB/DEEP"), file("SUB/DEEP/T.BAT", text(file_bytes(t.drive_root() / "SUB/DEEP/T.BAT"))),
                       file("TAIL.COM", text(file_bytes(fixture("TAIL.COM"))))}));
}

// Redirection and pipes as MS-DOS does them: ">" makes the file, ">>" adds
// to it, "<" gives a program its input; a pipe runs one program after the
// other through a temporary file, which is gone afterwards; a program sees
// its redirected handles as files. What comes before a ">" or "|", spaces
// included, is the command's, as under MS-DOS.
TEST(CommandInterpreter, RedirectionAndPipes) {
  CaptureMachine t;
  put_programs(t.drive_root(), {"TAIL.COM", "HANDLES.COM", "COPY.COM"});
  make_tree(t.drive_root(),
            {file("R.BAT", "@echo off\r\necho one> OUT.TXT\r\necho two >>OUT.TXT\r\ntype out.txt\r\n"
                           "copy.com < OUT.TXT > COPY.TXT\r\ntail piped | copy.com\r\necho.\r\n"
                           "handles < out.txt > h.txt\r\n")});
  Outcome o = run_interpreter(t, {"/C", "R"});
  EXPECT_EQ(show(bytes(o.shown)), show(bytes("one\r\ntwo \r\n piped \r\n0042 0042 80D3 80C0 A0C0 0002 \r\n")));
  EXPECT_EQ(text(file_bytes(t.drive_root() / "OUT.TXT")), "one\r\ntwo \r\n");
  EXPECT_EQ(text(file_bytes(t.drive_root() / "COPY.TXT")), "one\r\ntwo \r\n");
  EXPECT_EQ(text(file_bytes(t.drive_root() / "H.TXT")), "x");
  for (const auto& e : std::filesystem::directory_iterator(t.drive_root()))
    EXPECT_EQ(e.path().filename().string().find("%PIPE"), std::string::npos) << "the pipe's file is gone";
}

// A batch file is read by its position, line by line, as MS-DOS reads it:
// a line it adds to its own end runs.
TEST(CommandInterpreter, BatchFileEditedWhileItRuns) {
  CaptureMachine t;
  make_tree(t.drive_root(), {file("SELF.BAT", "@echo off\r\necho @echo added>> self.bat\r\n")});
  Outcome o = run_interpreter(t, {"/C", "SELF"});
  EXPECT_EQ(o.shown, "added\r\n");
}

// With no /C the interpreter reads commands from its standard input,
// showing the prompt, until EXIT; its input, redirected, is echoed.
TEST(CommandInterpreter, PromptSessionOnRedirectedInput) {
  CaptureMachine t(std::nullopt, pc::default_drive_capacity,
                   Streams{bytes("prompt $p$g\r\nmd sub\r\ncd sub\r\necho hi\r\nexit\r\necho never\r\n")});
  Outcome o = run_interpreter(t, {});
  EXPECT_EQ(show(bytes(o.shown)), show(bytes("\r\nC:\\>prompt $p$g\r\n\r\nC:\\>md sub\r\n\r\nC:\\>cd sub\r\n"
                                             "\r\nC:\\SUB>echo hi\r\nhi\r\n\r\nC:\\SUB>exit\r\n")));
  EXPECT_EQ(o.status, 0);

  CaptureMachine quiet(std::nullopt, pc::default_drive_capacity, Streams{bytes("echo off\r\necho hi\r\n")});
  EXPECT_EQ(show(bytes(run_interpreter(quiet, {}).shown)), show(bytes("\r\nC:\\>echo off\r\necho hi\r\nhi\r\n")))
      << "ECHO OFF hides the prompt";
}

// A batch file's ECHO OFF lasts until it ends: the prompt, and a batch
// file that CALLed it, get back the ECHO they had.
TEST(CommandInterpreter, EchoComesBackWhenABatchFileEnds) {
  CaptureMachine t(std::nullopt, pc::default_drive_capacity, Streams{bytes("q\r\nver\r\np\r\nexit\r\n")});
  make_tree(t.drive_root(), {file("Q.BAT", "@echo off\r\necho in q\r\n"), file("P.BAT", "call q\r\necho back\r\n")});
  Outcome o = run_interpreter(t, {});
  EXPECT_EQ(show(bytes(o.shown)), show(bytes("\r\nC:\\>q\r\nin q\r\n\r\nC:\\>ver\r\n\r\nMS-DOS Version 3.30\r\n"
                                             "\r\nC:\\>p\r\n\r\nC:\\>call q\r\nin q\r\n\r\nC:\\>echo back\r\nback\r\n"
                                             "\r\nC:\\>exit\r\n")));
}

// At a prompt on the keyboard, Ctrl-C drops the line being typed ("^C"),
// and the prompt comes again; the interpreter goes on.
TEST(CommandInterpreter, CtrlCAtThePrompt) {
  CaptureMachine t;
  t.keyboard->type_text(bytes("dir\x03" "exit\r"));
  Outcome o = run_interpreter(t, {});
  EXPECT_EQ(show(bytes(o.shown)), show(bytes("\r\nC:\\>dir^C\r\n\r\nC:\\>exit\r\n")));
  EXPECT_EQ(o.status, 0);
}

// Typed lines at the prompt and into COPY CON stack on the screen, each
// Enter shown as CR LF; F3 at the prompt brings back the last line.
TEST(CommandInterpreter, TypedLinesAndTheTemplate) {
  CaptureMachine t;
  t.keyboard->type_text(bytes("copy con new.txt\rone\rtwo\rthree\r\x1a\rtype new.txt\r"));
  t.keyboard->type(std::vector<word>{0x3D00, pc::key::enter});  // F3
  t.keyboard->type_text(bytes("exit\r"));
  Outcome o = run_interpreter(t, {});
  const std::string lines = "one\r\ntwo\r\nthree\r\n";
  EXPECT_EQ(show(bytes(o.shown)), show(bytes("\r\nC:\\>copy con new.txt\r\n" + lines + "^Z\r\n" +
                                             "        1 File(s) copied\r\n"
                                             "\r\nC:\\>type new.txt\r\n" + lines +
                                             "\r\nC:\\>type new.txt\r\n" + lines + "\r\nC:\\>exit\r\n")));
  EXPECT_EQ(show(file_bytes(t.drive_root() / "NEW.TXT")), show(bytes(lines)));
  pc::TextScreen screen = t.machine.screen();
  auto row = [&](int r) {
    std::string text;
    for (int c = 0; c < screen.columns; ++c) text.push_back(static_cast<char>(screen.cell(r, c) & 0xFF));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(1), "C:\\>copy con new.txt");
  EXPECT_EQ(row(2), "one") << "each line on a row of its own";
  EXPECT_EQ(row(3), "two");
  EXPECT_EQ(row(4), "three");
}

// A program of a batch file that Ctrl-C ends asks "Terminate batch job
// (Y/N)?": N goes on with the next line, Y ends every batch file; so do
// PAUSE and the batch file's own lines.
TEST(CommandInterpreter, CtrlCInABatchFile) {
  CaptureMachine t;
  put_programs(t.drive_root(), {"KID.COM"});
  make_tree(t.drive_root(), {file("K.BAT", "@echo off\r\nkid c\r\necho next\r\nkid c\r\necho never\r\n")});
  std::vector<word> keys;
  for (byte c : bytes("\x03" "n\x03" "y")) keys.push_back(pc::key_for_character(c));
  t.keyboard->type_when_waited(keys);  // each typed when a key is read, none ahead
  Outcome o = run_interpreter(t, {"/C", "K"});
  EXPECT_EQ(show(bytes(o.shown)), show(bytes("^C\r\nTerminate batch job (Y/N)? N\r\nnext\r\n"
                                             "^C\r\nTerminate batch job (Y/N)? Y\r\n")));

  // At PAUSE, and at a line of a batch file that loops for ever.
  CaptureMachine paused;
  make_tree(paused.drive_root(), {file("P.BAT", "@echo off\r\npause\r\necho never\r\n")});
  paused.keyboard->type_when_waited(std::vector<word>{pc::key::ctrl_c, pc::key_for_character('y')});
  EXPECT_EQ(show(bytes(run_interpreter(paused, {"/C", "P"}).shown)),
            show(bytes("Strike a key when ready . . . ^C\r\nTerminate batch job (Y/N)? Y\r\n")));
  CaptureMachine looping;
  make_tree(looping.drive_root(), {file("L.BAT", "@echo off\r\n:again\r\ngoto again\r\n")});
  looping.keyboard->type(std::vector<word>{pc::key::ctrl_c, pc::key_for_character('y')});
  EXPECT_EQ(show(bytes(run_interpreter(looping, {"/C", "L"}).shown)),
            show(bytes("^C\r\nTerminate batch job (Y/N)? Y\r\n")));
}

// The interpreter is a process in the chain, as MS-DOS's: the programs it
// runs get a copy of its environment, SET's changes included, with their
// own full name after it; a batch file that loops for ever is stopped by
// the budget like any program.
TEST(CommandInterpreter, AProcessLikeAnyOther) {
  CaptureMachine t;
  put_programs(t.drive_root(), {"WHERE.COM"});
  make_tree(t.drive_root(), {file("E.BAT", "@echo off\r\nset ADDED=yes\r\nset\r\nwhere\r\n")});
  Outcome o = run_interpreter(t, {"/C", "E"});
  EXPECT_EQ(o.shown, "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\\r\nPROMPT=$P$G\r\nADDED=yes\r\nC:\\WHERE.COM");

  CaptureMachine loop;
  make_tree(loop.drive_root(), {file("L.BAT", "@echo off\r\n:again\r\ngoto again\r\n")});
  dosrun::Launch l = dosrun::launch(loop.machine, "COMMAND.COM", std::vector<std::string>{"/C", "L"}, {200'000});
  EXPECT_EQ(l.status, dosrun::exit_status::failed);
  EXPECT_NE(l.error.find("budget of 200000 rounds ran out"), std::string::npos) << l.error;
}

// A program starts COMMAND.COM as system() does (EXEC of C:\COMMAND.COM
// with " /C command"), and gets the command's ERRORLEVEL back; the
// interpreter is a process in the chain, the program's child, and hands on
// its environment.
TEST(CommandInterpreter, ExecOfComspecRunsOneCommand) {
  struct Row {
    std::string command;
    int status;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"TAIL from the shell", 15, " from the shell"},
      {"KID 2", 0x12, ""},
      {"ECHO %COMSPEC% > NUL", 0, ""},
      {"NOSUCH", 0, "Bad command or file name\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    CaptureMachine t;
    put_programs(t.drive_root(), {"TAIL.COM", "KID.COM"});
    std::vector<std::string> words;
    std::istringstream in(r.command);
    for (std::string w; in >> w;) words.push_back(w);
    dosrun::Launch l = dosrun::launch(t.machine, fixture("SHELL.COM"), words, {50'000'000});
    EXPECT_EQ(l.error, "");
    EXPECT_EQ(l.status, r.status);
    EXPECT_EQ(show(t.console->bytes()), show(bytes(r.shown)));
  }
}

}  // namespace
}  // namespace test
