// The formatter's rows, answered by every target.
#include <gtest/gtest.h>

#include "cases/format_cases.h"
#include "runtime/data_segment.h"
#include "support/layout.h"
#include "support/target_rows.h"
#include "targets/runtime_target.h"

namespace test {
namespace {

// Places the texts among the arguments, and gives the argument words.
std::vector<word> place_args(RuntimeTarget& t, const std::vector<FormatArg>& row_args) {
  std::vector<word> args;
  near_ptr next_text = fixture_texts;
  for (const FormatArg& a : row_args) {
    switch (a.kind) {
      case FormatArg::Kind::text:
        t.write(next_text, a.text + Bytes{0});
        args.push_back(next_text);
        next_text = static_cast<near_ptr>(next_text + fixture_text_stride);
        break;
      case FormatArg::Kind::buffer:
        args.push_back(fixture_buffer);
        break;
      case FormatArg::Kind::value:
        args.push_back(a.value);
        break;
    }
  }
  return args;
}

// Places the format and the texts, and gives the argument words.
template <class Row>
std::vector<word> place(RuntimeTarget& t, const Row& row) {
  t.write(fixture_format, row.format + Bytes{0});
  return place_args(t, row.args);
}

std::string describe_args(const std::vector<word>& args) {
  std::string s = "args";
  for (word a : args) s += " " + hex_word(a);
  return s;
}

template <class Row>
std::string describe(const Row& row, const std::vector<word>& args) {
  return "format \"" + show(row.format) + "\" " + describe_args(args);
}

// The words pushed for an entry point: its leading pointers, then the row's.
std::vector<word> with(std::vector<word> lead, const std::vector<word>& args) {
  lead.insert(lead.end(), args.begin(), args.end());
  return lead;
}

Bytes shown_part(const Bytes& text) {
  Bytes b;
  for (byte c : text) {
    if (c == '$') break;
    b.push_back(c);
  }
  return b;
}

using FormatTable = testing::TestWithParam<TargetRow<FormatCase>>;

// str_printf stores the text, ends it with one NUL, gives its length, and
// stores nothing beyond.
TEST_P(FormatTable, StrPrintfStoresTextAndGivesLength) {
  const auto& [target, row] = GetParam();
  auto t = target.make();
  std::vector<word> args = place(*t, row);
  t->write(fixture_buffer - 1, repeat(canary, row.expected.size() + 3));
  CallResult r = t->call(Routine::str_printf, with({fixture_buffer, fixture_format}, args));
  std::string context = describe(row, args);
  EXPECT_EQ(r.ax, row.expected.size()) << context;
  expect_text(*t, fixture_buffer, row.expected, context);
  EXPECT_EQ(t->read(fixture_buffer - 1, 1), Bytes{canary}) << context;
}

// con_printf shows the same text up to its first "$", kept in con_buffer
// with "$" for its terminator.
TEST_P(FormatTable, ConPrintfShowsTextUpToDollar) {
  const auto& [target, row] = GetParam();
  auto t = target.make();
  std::vector<word> args = place(*t, row);
  t->call(Routine::con_printf, with({fixture_format}, args));
  std::string context = describe(row, args);
  EXPECT_EQ(show(t->console_output()), show(shown_part(row.expected))) << context;
  EXPECT_EQ(show(t->read(runtime::area::con_buffer, row.expected.size() + 1)), show(row.expected + bytes("$")))
      << context;
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatTable, testing::ValuesIn(cross(format_cases())), row_name<FormatCase>);

using OverflowTable = testing::TestWithParam<TargetRow<OverflowCase>>;

// con_printf keeps the first 129 characters; every area past con_buffer
// keeps its bytes.
TEST_P(OverflowTable, ConPrintfCutsAtBufferEnd) {
  const auto& [target, row] = GetParam();
  auto t = target.make();
  std::vector<word> args = place(*t, row);
  Bytes after_before = t->read(runtime::area::arg_start, fixture_format - runtime::area::arg_start);
  t->call(Routine::con_printf, with({fixture_format}, args));
  std::string context = describe(row, args);
  ASSERT_EQ(row.kept.size(), runtime::con_buffer_capacity);
  EXPECT_EQ(show(t->console_output()), show(row.kept)) << context;
  EXPECT_EQ(show(t->read(runtime::area::con_buffer, runtime::con_buffer_size)), show(row.kept + bytes("$")))
      << context;
  EXPECT_EQ(t->read(runtime::area::arg_start, fixture_format - runtime::area::arg_start), after_before) << context;
}

INSTANTIATE_TEST_SUITE_P(Rows, OverflowTable, testing::ValuesIn(cross(overflow_cases())), row_name<OverflowCase>);

using RoutineTable = testing::TestWithParam<TargetRow<RoutineCase>>;

TEST_P(RoutineTable, StoresAtItsPosition) {
  const auto& [target, row] = GetParam();
  auto t = target.make();
  std::vector<word> args = place_args(*t, row.args);
  t->write(fixture_buffer - 1, repeat(canary, row.stored.size() + 2));
  CallResult r = t->call(row.routine, args, fixture_buffer);
  std::string context = routine_name(row.routine) + " " + describe_args(args);
  EXPECT_EQ(show(t->read(fixture_buffer, row.stored.size() + 1)), show(row.stored + Bytes{canary})) << context;
  EXPECT_EQ(t->read(fixture_buffer - 1, 1), Bytes{canary}) << context;
  if (row.result_past_buffer) {
    EXPECT_EQ(r.ax, fixture_buffer + *row.result_past_buffer) << context;
  }
  if (row.out_advance) {
    EXPECT_EQ(r.out, fixture_buffer + *row.out_advance) << context;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RoutineTable, testing::ValuesIn(cross(routine_cases())), row_name<RoutineCase>);

// str_printf has no such limit: a field wider than con_buffer is whole.
TEST(StrPrintf, FieldWiderThanConsoleBuffer) {
  for (const NamedTarget& target : runtime_targets()) {
    auto t = target.make();
    t->write(fixture_format, bytes("%-300d|") + Bytes{0});
    t->write(fixture_buffer + 301, Bytes{canary, canary});
    CallResult r = t->call(Routine::str_printf, std::vector<word>{fixture_buffer, fixture_format, 42});
    EXPECT_EQ(r.ax, 301) << target.name;
    expect_text(*t, fixture_buffer, bytes("42") + repeat(' ', 298) + bytes("|"), target.name);
  }
}

// A "%s" text that overlaps the output is measured before it is copied:
// however the copy writes over it, its NUL included, the bytes stored are
// the text's length, and nothing past them changes.
TEST(StrPrintf, TextOverlappingTheOutputIsMeasuredFirst) {
  struct OverlapRow {
    std::string name;
    Bytes before;     // the buffer's bytes before the call
    word text_at;     // the text's offset in the buffer
    Bytes format;     // written at fixture_format
    word length;      // str_printf's result
    Bytes after;      // the buffer afterwards, as far as before reached and one byte more
  };
  const Bytes nul{0}, end{canary};
  const std::vector<OverlapRow> rows = {
      // "ab" lands over "xy"; the text at +1 is then "bz", two bytes: the
      // "b", then the "b" just stored over the "z"; the last lands on the NUL.
      {"text behind the output, its NUL written over", bytes("xyz") + nul, 1, bytes("ab%s"), 4,
       bytes("abbb") + nul + end},
      {"text ahead of the output", bytes("--abc") + nul, 2, bytes("%s"), 3, bytes("abc") + nul + bytes("c") + nul + end},
      {"text at the output itself", bytes("abc") + nul, 0, bytes("%s!"), 4, bytes("abc!") + nul + end},
  };
  for (const NamedTarget& target : runtime_targets()) {
    for (const OverlapRow& row : rows) {
      std::string context = target.name + ": " + row.name;
      auto t = target.make();
      t->write(fixture_format, row.format + Bytes{0});
      t->write(fixture_buffer, row.before + repeat(canary, 8));
      CallResult r = t->call(Routine::str_printf,
                             std::vector<word>{fixture_buffer, fixture_format,
                                               static_cast<word>(fixture_buffer + row.text_at)});
      EXPECT_EQ(r.ax, row.length) << context;
      EXPECT_EQ(show(t->read(fixture_buffer, row.after.size())), show(row.after)) << context;
    }
  }
}

}  // namespace
}  // namespace test
