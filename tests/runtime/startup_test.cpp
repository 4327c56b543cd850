// Start-up's command-tail rows, answered by every target.
#include <gtest/gtest.h>

#include "cases/tail_cases.h"
#include "console_colour/colour_main.h"
#include "pc/dos/psp.h"
#include "runtime/data_segment.h"
#include "support/target_rows.h"

namespace test {
namespace {

namespace area = runtime::area;

word word_at(const Bytes& b, std::size_t at) { return static_cast<word>(b[at] | b[at + 1] << 8); }

using TailTable = testing::TestWithParam<TargetRow<TailCase>>;

// argc counts the words plus one; argv points at the empty string and then
// at each word, stored back to back in arg_text with one NUL each; the rest
// of argv stays null, arg_text ends in zeros, and nothing else changes but
// arg_start and the tail's end in the prefix.
TEST_P(TailTable, SplitsIntoArgcAndArgv) {
  const auto& [target, row] = GetParam();
  Bytes area_80(0x80, 0);
  area_80[0] = row.length;
  std::copy(row.text.begin(), row.text.end(), area_80.begin() + 1);
  auto t = target.make();
  StartupOutcome o = t->start(area_80);
  std::string context = "tail length " + std::to_string(row.length) + " \"" + show(row.text) + "\"";

  EXPECT_EQ(o.argc, row.words.size() + 1) << context;
  EXPECT_EQ(o.argv, area::argv) << context;

  Bytes arg_text;
  for (const Bytes& w : row.words) arg_text = arg_text + w + Bytes{0};
  ASSERT_LE(arg_text.size(), runtime::arg_text_size) << "row asks for more than arg_text holds";
  arg_text.resize(runtime::arg_text_size, 0);
  EXPECT_EQ(show(Bytes(o.data.begin() + area::arg_text, o.data.begin() + area::arg_text_end)), show(arg_text))
      << context;

  near_ptr at = area::arg_text;
  EXPECT_EQ(word_at(o.data, area::argv), area::empty_string) << context;
  for (std::size_t i = 1; i < runtime::argv_entries; ++i) {
    near_ptr expected = 0;
    if (i <= row.words.size()) {
      expected = at;
      at = static_cast<near_ptr>(at + row.words[i - 1].size() + 1);
    }
    EXPECT_EQ(word_at(o.data, area::argv + 2 * i), expected) << context << ", argv entry " << i;
  }

  // Every other byte of the data areas is as the image holds it.
  constexpr auto image = console_colour::initial_data();
  for (std::size_t i = 0; i < image.size(); ++i) {
    bool split_area = (i >= area::arg_start && i < area::arg_text_end) || (i >= area::argv + 2 && i < area::argv + 34);
    if (!split_area) {
      EXPECT_EQ(o.data[i], image[i]) << context << ", data byte " << i;
    }
  }

  // In the prefix only the tail's end became a NUL.
  std::size_t end = pc::psp_tail + std::min<std::size_t>(row.length, pc::max_tail_length);
  Bytes psp_expected = o.psp_before;
  psp_expected[end] = 0;
  EXPECT_EQ(hex(o.psp), hex(psp_expected)) << context;
}

INSTANTIATE_TEST_SUITE_P(Rows, TailTable, testing::ValuesIn(cross(tail_cases())), row_name<TailCase>);

}  // namespace
}  // namespace test
