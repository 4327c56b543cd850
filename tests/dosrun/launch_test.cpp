// Whole DOS programs under dosrun: loaded from their files, run on the
// emulated 8086 to their end, over captured devices.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "dosrun/launch.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/test_machine.h"
#include "support/watchdog.h"

namespace test {
namespace {

std::string fixture(const std::string& name) { return std::string(DOS_FIXTURE_DIR) + "/" + name; }

struct ProgramRow {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  dosrun::RunOptions options;
  std::string out;
  int status;
  std::string error;  // a part of the one-line error; empty when the program ends through DOS
  std::vector<HostEntry> drive_before = {};
  std::vector<HostEntry> drive_after = {};
  std::uint64_t instructions = 0;  // when not 0, exactly this many
  std::uint64_t rounds = 0;        // when not 0, exactly this many
};

dosrun::RunOptions strict() { return {100'000'000, true, nullptr}; }

// A run with no budget and no strict mode.
dosrun::RunOptions unbounded() { return dosrun::RunOptions{}; }

// A run on a later processor: its budget, no strict mode.
dosrun::RunOptions on_cpu(unsigned processor) {
  dosrun::RunOptions o;
  o.budget = 100'000'000;
  o.processor = processor;
  return o;
}

std::string fixture_bytes(const std::string& name) {
  Bytes b = file_bytes(fixture(name));
  return std::string(b.begin(), b.end());
}

// Each program's output, return code and effects, or dosrun's error for it.
TEST(DosrunPrograms, RunToTheirEnd) {
  const std::vector<ProgramRow> rows = {
      {"tail printer", "TAIL.COM", {"hello", "world"}, strict(), " hello world", 12, ""},
      {"empty tail", "TAIL.COM", {}, strict(), "", 0, "", {}, {}, 9},
      {"near return ends through the prefix", "RET.COM", {}, strict(), "", 0, "", {}, {}, 2},
      {"MZ with relocations", "RELOC.EXE", {}, strict(), "relocated, far call", 0x2A, ""},
      {"file services",
       "FILES.COM",
       {},
       strict(),
       "diskhello",
       0,
       "",
       {file("OLD.TXT", "old"), file("KEEP.TXT", "kept")},
       {file("KEEP.TXT", "kept"), file("NOTES.TXT", "hello, disk!")}},
      {"printer", "PRINT.COM", {}, strict(), "", 0x90, ""},
      {"budget", "SPIN.COM", {}, {1000, true, nullptr}, "", 125, "the budget of 1000 rounds ran out at 0E04:0100",
       {}, {}, 1000},
      {"strict mode", "LATER.COM", {}, strict(), "", 125,
       "instruction 68h (JS, an alias of 78h, on the 8086; PUSH immediate word on the 80186 and later) at 0E04:0101 "
       "runs differently on later processors",
       {}, {}, 1},
      {"service not offered", "NOSERV.COM", {}, strict(), "", 125,
       "INT 21h function 6Ch (AH) at 0E04:0102 is not offered by the model"},
      {"POP CS, which the 8086 has", "POPCS.COM", {}, {}, "", 0x2A, ""},
      {"POP CS in strict mode", "POPCS.COM", {}, strict(), "", 125, "instruction 0Fh (POP CS on the 8086;"},
      {"divide error", "DIVIDE.COM", {}, strict(), "", 125, "divide error at 0E04:0105"},
      {"one-byte INT 3", "BREAK.COM", {}, strict(), "", 125, "breakpoint (INT 03h) at 0E04:0101"},
      {"handlers of its own: divide error returns past the DIV, INT 21h hook chains",
       "HANDLERS.COM", {}, strict(), "chained", 0x11, ""},
      {"code read over code already run runs as read", "SELFLOAD.COM", {}, strict(), "", 0x12, "",
       {file("PATCH.BIN", "\xB0\x02\xC3")}, {file("PATCH.BIN", "\xB0\x02\xC3")}},
      // Code the program changes before it runs: in the same straight run,
      // through another segment:offset, under a REP MOVSB, and loaded twice
      // at one place by EXEC's overlay load; each part runs as changed.
      {"code written before it runs runs as written", "CODEWRT.COM", {}, strict(), "", 31, ""},
      {"and so in exact mode, each change beyond the prefetch queue", "CODEWRT.COM", {},
       {100'000'000, true, nullptr, {}, true}, "", 31, ""},
      // Not in strict mode, which checks before every instruction: the
      // timer's interrupts cut the REPs in the run's fast path. The budget
      // (the fixture takes 7.4 million rounds) ends a run that goes astray.
      {"repeated instructions cut by interrupts resume where they were cut", "REPCUT.COM", {},
       {20'000'000, false, nullptr}, "", 0, ""},
      {"and so in exact mode", "REPCUT.COM", {}, {20'000'000, false, nullptr, {}, true}, "", 0, ""},
      {"the classic checks find an 8086", "WHICHCPU.COM", {}, strict(),
       "PUSH SP: 8086\r\nFLAGS: 8086\r\nSHL by 33: 8086\r\n", 86, ""},
      // The same checks as the 80186 and the 80286 answer them.
      {"the classic checks on an 80186", "WHICHCPU.COM", {}, on_cpu(186),
       "PUSH SP: 8086\r\nFLAGS: 8086\r\nSHL by 33: later\r\n", 0, ""},
      {"the classic checks on an 80286", "WHICHCPU.COM", {}, on_cpu(286),
       "PUSH SP: later\r\nFLAGS: later\r\nSHL by 33: later\r\n", 0, ""},
      {"the 286's instructions as Intel's reference gives them", "OPS286.COM", {},
       on_cpu(286), "OK", 0, ""},
      {"SMSW on an 80186: exception 6", "OPS286.COM", {}, on_cpu(186), "", 125,
       "invalid opcode (exception 6) at 0E04:"},
      {"single step through a trap handler of its own", "TRAP.COM", {}, strict(), "", 7, ""},
      // 1,006 rounds of the CPU's, and the 5 blocks of the memory chain
      // (DOS's, COMMAND.COM's two, the program's two) that the end walks
      // twice: to free the program's blocks, then to join the free ones.
      {"a repeated instruction counts once, its rounds each", "REPMOVS.COM", {}, strict(), "", 0, "", {}, {}, 7,
       1016},
      {"the budget counts rounds and cuts a REP between them", "REPMOVS.COM", {}, {500, true, nullptr}, "", 125,
       "the budget of 500 rounds ran out at 0E04:010A", {}, {}, 5, 500},
      {"REP before a jump repeats nothing and the budget holds", "REPJMP.COM", {}, {300, false, nullptr}, "", 125,
       "the budget of 300 rounds ran out at 0E04:0100", {}, {}, 300, 300},
      {"staying resident ends the run, saying so", "TSR.COM", {}, strict(), "", 5,
       "the program stays resident (INT 21h 31h); the run ends with its return code 5"},
      {"a program that finds its own path in the environment", "WHERE.COM", {}, strict(), "C:\\WHERE.COM", 0, ""},
      {"a directory lister", "DIR.COM", {}, strict(), "A.TXT\r\nB.TXT\r\nCOMMAND.COM\r\nLONGNA~1.TXT\r\nSUB\\\r\n", 0, "",
       {file("a.txt", "1"), file("B.TXT", "2"), folder("SUB"), file("long name.txt", "seen by its short name")},
       {file("B.TXT", "2"), folder("SUB"), file("a.txt", "1"), file("long name.txt", "seen by its short name")}},
      {"halt", "HALT.COM", {}, strict(), "", 125, "the program halted at 0E04:0102 without ending through DOS"},
      // HLT with interrupts enabled where none can come ends as CLI, HLT does,
      // whatever the budget.
      {"HLT with every line masked", "HLTWAIT.COM", {"m"}, unbounded(), "", 125, "the program halted at 0E04:"},
      {"HLT with the timer's line masked", "HLTWAIT.COM", {"t"}, unbounded(), "", 125,
       "the program halted at 0E04:"},
      {"HLT after a timer handler that sends no end of interrupt", "HLTWAIT.COM", {"e"}, unbounded(), "", 125,
       "the program halted at 0E04:"},
      {"a C library's check of 59h after each failure", "ERRCHECK.COM", {}, strict(), "59h ok", 0, ""},
      {"an FCB copier", "FCBCOPY.COM", {}, strict(), "", 0, "", {file("IN.TXT", "copied through FCBs\r\n")},
       {file("IN.TXT", "copied through FCBs\r\n"), file("OUT.TXT", "copied through FCBs\r\n")}},
      {"a debugger loads a child with 01h and regains control at its prefix's 0Ah", "DEBUGGER.COM", {}, strict(),
       "regained", 0x44, "", {file("KID.COM", fixture_bytes("KID.COM"))}, {file("KID.COM", fixture_bytes("KID.COM"))}},
      {"a DOS 2 debugger's own child prefix (55h) ends back at the debugger", "MADEPSP.COM", {"5"}, strict(),
       "regained", 0x47, ""},
      {"a DOS 1 debugger's copied prefix (26h, then 50h) ends back at the debugger", "MADEPSP.COM", {"2"}, strict(),
       "regained", 0x47, ""},
      {"missing file", "NOTHERE.COM", {}, strict(), "", 127, "NOTHERE.COM: No such file or directory"},
  };
  for (const ProgramRow& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMachine t;
    make_tree(t.drive_root(), row.drive_before);
    dosrun::Launch result = dosrun::launch(t.machine, fixture(row.program), row.args, row.options);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(show(t.console->bytes()), show(bytes(row.out)));
    if (row.error.empty()) {
      EXPECT_EQ(result.error, "");
    } else {
      EXPECT_NE(result.error.find(row.error), std::string::npos) << result.error;
    }
    if (!row.drive_before.empty()) {
      EXPECT_EQ(show_tree(read_tree(t.drive_root())), show_tree(row.drive_after));
    }
    if (row.instructions) {
      EXPECT_EQ(result.instructions, row.instructions);
    }
    if (row.rounds) {
      EXPECT_EQ(result.rounds, row.rounds);
    }
  }
}

// Every program starts as MS-DOS's COMMAND.COM starts one: the tail's first
// two words in the FCBs (with 29h's rules), AX saying whether their drives
// exist, COMMAND.COM's prefix as the parent, and memory laid out alike,
// whether dosrun starts it or the model's COMMAND.COM runs it. Started
// through EXEC by a program that runs COMMAND /C, it sees the same FCBs and
// AX, with the memory that program and its COMMAND.COM took below it.
TEST(DosrunPrograms, EveryStartGivesWhatCommandComGives) {
  struct Row {
    std::string name;
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<std::string> tail = {"g:one.txt", "two"};
  const std::string start_line =
      "AX=00FF PSP=0E04 ENV=0DFF PARENT=0D93 FCB1=7:ONE     .TXT FCB2=0:TWO     .   \r\n";
  const std::string chain = "0B60 0008 0231\r\n0D92 0D93 0060\r\n0DF3 0D93 000A\r\n0DFE 0E04 0004\r\n0E03 0E04 91FC\r\n";
  const std::vector<Row> rows = {
      {"started by dosrun", "START.COM", tail},
      {"run by COMMAND /C", "COMMAND.COM", {"/C", "START", tail[0], tail[1]}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CaptureMachine t;
    make_tree(t.drive_root(), {file("START.COM", fixture_bytes("START.COM"))});
    dosrun::Launch result = dosrun::launch(t.machine, r.program == "START.COM" ? (t.drive_root() / r.program).string()
                                                                              : r.program,
                                           r.args, strict());
    EXPECT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(show(t.console->bytes()), show(bytes(start_line + chain)));
  }
  CaptureMachine t;
  make_tree(t.drive_root(), {file("START.COM", fixture_bytes("START.COM")), file("SHELL.COM", fixture_bytes("SHELL.COM"))});
  const std::vector<std::string> shell_args = {"START", tail[0], tail[1]};
  dosrun::Launch result = dosrun::launch(t.machine, (t.drive_root() / "SHELL.COM").string(), shell_args, strict());
  EXPECT_EQ(result.status, 0) << result.error;
  std::string shown(t.console->bytes().begin(), t.console->bytes().end());
  EXPECT_EQ(shown.substr(0, 7), "AX=00FF");
  const std::string fcbs = start_line.substr(start_line.find(" FCB1="));
  EXPECT_EQ(shown.substr(shown.find(" FCB1="), fcbs.size()), fcbs);
}

// The budget bounds every kind of work a program can make the model do in
// host code: INT 10h's cells, and COMMAND.COM's internal commands over a
// file of 8 MB, each stopped inside the command once a million rounds are
// spent.
TEST(DosrunPrograms, TheBudgetBoundsEveryKindOfWork) {
  struct Row {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::string left_small = {};  // a file the work wrote, to be far smaller than the source
  };
  const std::vector<Row> rows = {
      {"INT 10h 09h over 65,535 cells, for ever", "VIDLOOP.COM", {"w"}},
      {"INT 10h 13h scrolling at each of 65,535 line feeds, for ever", "VIDLOOP.COM", {"s"}},
      {"INT 10h 06h scrolling the whole screen, for ever", "VIDLOOP.COM", {"c"}},
      {"COPY of a large file", "COMMAND.COM", {"/C", "COPY", "BIG.DAT", "C.DAT"}, "C.DAT"},
      {"COPY joining large files", "COMMAND.COM", {"/C", "COPY", "BIG.DAT+BIG.DAT", "J.DAT"}, "J.DAT"},
      {"TYPE of a large file", "COMMAND.COM", {"/C", "TYPE", "BIG.DAT"}},
      {"GOTO through a long batch file", "COMMAND.COM", {"/C", "G.BAT"}},
  };
  constexpr std::size_t big = 8 << 20;
  std::string lines;
  while (lines.size() < big) lines += "rem a line that GOTO passes over\r\n";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int answered = within(std::chrono::seconds(60), [&] {
      CaptureMachine t;
      if (r.program == "COMMAND.COM")
        make_tree(t.drive_root(), {file("BIG.DAT", std::string(big, 'x')), file("G.BAT", "goto end\r\n" + lines + ":end\r\n")});
      std::string program = r.program == "COMMAND.COM" ? r.program : fixture(r.program);
      dosrun::Launch result = dosrun::launch(t.machine, program, r.args, {1'000'000, false, nullptr});
      if (result.status != 125 || result.error.find("budget of 1000000 rounds ran out") == std::string::npos) return 1;
      if (!r.left_small.empty() && std::filesystem::file_size(t.drive_root() / r.left_small) > big / 4) return 2;
      return 0;
    });
    EXPECT_EQ(answered, 0) << "1: not ended by the budget; 2: the copy went on past it";
  }
}

// Critical errors, raised as MS-DOS raises them. A printer that stops
// taking bytes: 40h reports the count it took, and INT 24h is raised with
// the device's error (AH B9h: a character device's write, with Fail, Retry
// and Ignore allowed; DI 0Ah, write fault; BP:SI PRN's header). A diskette
// drive with no disk: AH 1Ch (a read in the directory area, Retry and Fail
// allowed), AL the drive, DI 02h (not ready). The handler's answer decides:
// Ignore gives the count taken (or, not allowed, is taken as Fail), Retry
// runs the call again, Fail gives error 53h, Abort ends the program. DOS's
// own handler asks as COMMAND.COM does, offering what the error allows.
TEST(DosrunPrograms, CriticalErrorsRaiseInt24) {
  struct Row {
    std::string name;
    std::string how;
    std::string keys;
    std::string out;
    int status;
  };
  const std::string question = "\r\nWrite fault error writing device PRN\r\nAbort, Retry, Ignore, Fail?";
  const std::string not_ready = "\r\nNot ready reading drive A\r\nAbort, Retry, Fail?";
  const std::vector<Row> rows = {
      {"not ready, Fail: error 53h", "fn", "", "AX=0053 CF=1 INT24=1 AH=1C AL=00 DI=0002\r\n", 0},
      {"not ready, Retry, then Ignore, taken as Fail", "rn", "", "AX=0053 CF=1 INT24=2 AH=1C AL=00 DI=0002\r\n", 0},
      {"not ready, Abort: the program ends", "an", "", "", 125},
      {"not ready, DOS's handler offers no Ignore, and takes F", "dn", "if",
       not_ready + "I\r\nAbort, Retry, Fail?F\r\nAX=0053 CF=1 INT24=0 AH=00 AL=00 DI=0000\r\n", 0},
      {"Ignore: the count taken", "ip", "", "AX=0002 CF=0 INT24=1 AH=B9 AL=00 DI=000A\r\n", 0},
      {"Retry: the rest written", "rp", "", "AX=0003 CF=0 INT24=1 AH=B9 AL=00 DI=000A\r\n", 0},
      {"Fail: error 53h", "fp", "", "AX=0053 CF=1 INT24=1 AH=B9 AL=00 DI=000A\r\n", 0},
      {"Abort: the program ends", "ap", "", "", 125},
      {"DOS's handler asks, and takes F", "dp", "xf",
       question + "X\r\nAbort, Retry, Ignore, Fail?F\r\nAX=0053 CF=1 INT24=0 AH=00 AL=00 DI=0000\r\n", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CaptureMachine t;
    // Two bytes taken, then a time-out; after it the printer takes them all.
    t.printers->script([](std::size_t request, word) {
      return request == 2 ? pc::printer_status::time_out : pc::printer_status::ready;
    });
    t.keyboard->type_text(bytes(r.keys));
    const std::vector<std::string> args = {r.how};
    dosrun::Launch result = dosrun::launch(t.machine, fixture("CRITERR.COM"), args, strict());
    EXPECT_EQ(result.status, r.status) << result.error;
    EXPECT_EQ(show(t.console->bytes()), show(bytes(r.out)));
    if (r.how == "rp") {
      // Every request the printer saw: the one it timed out on, then the rest again.
      EXPECT_EQ(show(t.printers->bytes_for(0)), "helllo");
    }
  }
}

// A file copier that keeps the date: the copy's bytes and modification
// time are the original's (DOS keeps times to two seconds).
TEST(DosrunPrograms, CopierKeepsTheDate) {
  CaptureMachine t;
  make_tree(t.drive_root(), {file("SRC.TXT", std::string(1500, 'c') + "end")});
  std::filesystem::path src = t.drive_root() / "SRC.TXT", dst = t.drive_root() / "DST.TXT";
  auto stamp = std::filesystem::last_write_time(src) - std::chrono::hours(24 * 400);
  stamp -= std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
      stamp.time_since_epoch() % std::chrono::seconds(2));
  std::filesystem::last_write_time(src, stamp);
  dosrun::Launch result = dosrun::launch(t.machine, fixture("COPYDATE.COM"), {}, strict());
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(file_bytes(dst), file_bytes(src));
  EXPECT_EQ(std::filesystem::last_write_time(dst), stamp);
}

// A parent that runs children through EXEC: their output, their return
// codes through 4Dh, a missing child, and memory as it was after each.
TEST(DosrunPrograms, ParentRunsChildren) {
  CaptureMachine t;
  auto bytes_of = [](const std::string& name) {
    Bytes b = file_bytes(fixture(name));
    return std::string(b.begin(), b.end());
  };
  make_tree(t.drive_root(), {file("TAIL.COM", bytes_of("TAIL.COM")), file("RELOC.EXE", bytes_of("RELOC.EXE"))});
  dosrun::Launch result = dosrun::launch(t.machine, fixture("PARENT.COM"), {}, strict());
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(show(t.console->bytes()), " hi thererelocated, far call");
}

// A child for each way a program ends, what 4Dh says of each, children
// three deep, and a child writing to the file its parent put in place of
// standard output; memory and handle 1 are the parent's again afterwards.
TEST(DosrunPrograms, ChildrenEndEveryWay) {
  CaptureMachine t;
  Bytes kid = file_bytes(fixture("KID.COM"));
  make_tree(t.drive_root(), {file("KID.COM", std::string(kid.begin(), kid.end()))});
  t.keyboard->type_when_waited(std::vector<word>{pc::key::ctrl_c});
  dosrun::Launch result = dosrun::launch(t.machine, fixture("FAMILY.COM"), {}, strict());
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(show(t.console->bytes()), show(bytes("0004\r\n0000\r\n0000\r\n^C\r\n0100\r\n0012\r\n")));
  EXPECT_EQ(show(file_bytes(t.drive_root() / "OUT.TXT")), "kid");
}

// Ctrl-C with an INT 23h handler of the program's own: "^C", the handler,
// and then as it returns: by IRET, or RETF with carry clear, the
// interrupted 08h again, which reads the next key; by RETF with carry set,
// the program's end as by Ctrl-C (status 130 at the top).
TEST(DosrunPrograms, CtrlCCallsTheProgramsOwnHandler) {
  struct Row {
    std::string how;
    int status;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"i", 0, "^C\r\n1a"},
      {"r", 0, "^C\r\n1a"},
      {"c", 130, "^C\r\n"},
  };
  for (const Row& r : rows) {
    CaptureMachine t;
    t.keyboard->type(std::vector<word>{pc::key::ctrl_c, 0x1E61});
    dosrun::Launch result = dosrun::launch(t.machine, fixture("BREAKH.COM"), std::vector<std::string>{r.how}, strict());
    EXPECT_EQ(result.status, r.status) << r.how << ": " << result.error;
    EXPECT_EQ(show(t.console->bytes()), show(bytes(r.shown))) << r.how;
  }
}

TEST(DosrunPrograms, PrinterGetsTheBytesInOrder) {
  CaptureMachine t;
  t.printers->script([](std::size_t i, word) { return i == 1 ? pc::printer_status::absent : pc::printer_status::ready; });
  dosrun::Launch result = dosrun::launch(t.machine, fixture("PRINT.COM"), {}, strict());
  EXPECT_EQ(result.status, pc::printer_status::absent);
  std::vector<pc::PrintRequest> expected = {{'O', 0}, {'K', 0}};
  EXPECT_EQ(t.printers->requests(), expected);
}

}  // namespace
}  // namespace test
