// The service wrappers' rows, answered by every target.
#include <gtest/gtest.h>

#include "cases/wrapper_cases.h"
#include "support/host_tree.h"
#include "support/layout.h"
#include "support/target_rows.h"
#include "support/temp_dir.h"

namespace test {
namespace {

std::vector<HostEntry> sorted(std::vector<HostEntry> v) {
  std::sort(v.begin(), v.end(), [](const HostEntry& a, const HostEntry& b) { return a.path < b.path; });
  return v;
}

using WrapperTable = testing::TestWithParam<TargetRow<WrapperCase>>;

// Each call gives what the row says and leaves the row's buffer as it says;
// afterwards drive C: holds exactly the row's files and the console shows
// exactly the row's text.
TEST_P(WrapperTable, CallsGiveAndLeaveWhatTheRowSays) {
  const auto& [target, row] = GetParam();
  TempDir dir;
  std::filesystem::path root = dir.path() / "c";
  make_tree(root, row.before);
  auto t = target.make();
  t->reset({root, row.keys});
  t->write(fixture_buffer, row.buffer + Bytes{canary, canary});
  t->write(fixture_big_buffer, big_buffer_pattern(big_buffer_size));

  std::vector<word> results;
  near_ptr next_text = fixture_texts;
  bool ended = false;
  for (std::size_t i = 0; i < row.calls.size() && !ended; ++i) {
    const WrapperCall& call = row.calls[i];
    std::vector<word> args;
    for (const CallArg& a : call.args) {
      switch (a.kind) {
        case CallArg::Kind::value: args.push_back(a.value); break;
        case CallArg::Kind::buffer: args.push_back(fixture_buffer); break;
        case CallArg::Kind::big_buffer: args.push_back(fixture_big_buffer); break;
        case CallArg::Kind::result_of: args.push_back(results.at(a.value)); break;
        case CallArg::Kind::text:
          t->write(next_text, a.text + Bytes{0});
          args.push_back(next_text);
          next_text = static_cast<near_ptr>(next_text + a.text.size() + 1);
          break;
      }
    }
    std::string context = "call " + std::to_string(i) + ": " + routine_name(call.routine);
    for (word a : args) context += " " + hex_word(a);
    CallResult r = t->call(call.routine, args);
    results.push_back(r.ax);
    ended = r.ended;
    switch (call.result.kind) {
      case Expect::Kind::value: EXPECT_EQ(hex_word(r.ax), hex_word(call.result.value)) << context; break;
      case Expect::Kind::new_handle:
        EXPECT_TRUE(r.ax >= 5 && r.ax < 20) << context << " gave " << hex_word(r.ax);
        break;
      case Expect::Kind::any: break;
    }
    if (call.buffer_after) {
      EXPECT_EQ(show(t->read(fixture_buffer, call.buffer_after->size())), show(*call.buffer_after)) << context;
    }
  }
  EXPECT_EQ(show(t->read(fixture_buffer + row.buffer.size(), 2)), show(Bytes{canary, canary}))
      << "stored past the buffer";
  EXPECT_EQ(ended, row.ends_by_ctrl_c);
  EXPECT_EQ(show(t->console_output()), show(row.console));
  EXPECT_EQ(show_tree(read_tree(root)), show_tree(sorted(row.after.value_or(row.before))));
}

INSTANTIATE_TEST_SUITE_P(Rows, WrapperTable, testing::ValuesIn(cross(wrapper_cases())), row_name<WrapperCase>);

}  // namespace
}  // namespace test
