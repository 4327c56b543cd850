// A differential fuzzer: random format texts with random argument words, and
// random command tails, through the C++ routines and the 8086 routines. Any
// difference fails and prints the case as a row for the ordinary tables.
//
// DIFF_FUZZ_CASES (default 400) sets how many cases of each kind run,
// DIFF_FUZZ_SEED (default 8086) the first seed; scripts/fuzz_differential.sh
// runs long ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "runtime/data_segment.h"
#include "support/bytes.h"
#include "support/layout.h"
#include "targets/runtime_target.h"

namespace test {
namespace {

namespace area = runtime::area;

// An unset or empty variable gives the fallback. Text that does not start with a number comes out
// of strtoul as 0, and a case count of 0 runs no cases.
unsigned setting(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

// C++ source for a byte string: a string_view literal with escapes.
std::string literal(const Bytes& b) {
  // The length printed after the literal keeps NUL bytes in the string, where a view made from the
  // pointer alone would stop at the first one.
  std::string s = "std::string_view(\"";
  for (byte c : b) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      // The literal is closed and reopened after each hex escape, because \x takes in every hex
      // digit that follows: bytes 1B 61 print as "\x1B" "a", not as "\x1Ba". That is seven
      // characters and the NUL, which fills buf exactly.
      std::snprintf(buf, sizeof buf, "\\x%02X\" \"", c);
      s += buf;
    }
  }
  return s + "\", " + std::to_string(b.size()) + ")";
}
std::string source(const Bytes& b) { return "bytes(" + literal(b) + ")"; }
std::string word_source(word v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "w(0x%04X)", v);
  return buf;
}

// A text index at or past this one names a copy of text 0 placed inside the
// output buffer, at the index's distance past it: a "%s" text that the
// output overlaps.
constexpr word inside_output = 3;

struct FormatInput {
  Bytes format;
  std::vector<std::pair<bool, word>> args;  // (is a text index, value)
  std::vector<Bytes> texts;
};

// Every choice comes from rng in a fixed order, so the seed alone rebuilds the case. Adding,
// removing or reordering a draw changes the case that each seed stands for.
FormatInput random_format(std::mt19937& rng) {
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  const std::string literal_chars = "ab Z9%-0$\n\r";
  FormatInput in;
  for (unsigned t = 0; t < 3; ++t) {
    Bytes text;
    // Up to 11 characters, two in three of them letters and the rest from 1 to 255. Zero is left
    // out because it would end the text early.
    for (unsigned i = pick(12); i > 0; --i) text.push_back(static_cast<byte>(pick(3) ? 'a' + pick(26) : 1 + pick(255)));
    in.texts.push_back(text);
  }
  for (unsigned items = 1 + pick(8); items > 0; --items) {
    // A literal run may itself contain '%', for which no argument is added, so the argument words
    // need not line up with the directives.
    if (pick(3) == 0) {
      for (unsigned i = 1 + pick(4); i > 0; --i)
        in.format.push_back(pick(5) ? static_cast<byte>(literal_chars[pick(literal_chars.size())])
                                    : static_cast<byte>(1 + pick(255)));
      continue;
    }
    in.format.push_back('%');
    if (pick(3) == 0) in.format.push_back('-');
    if (pick(3) == 0) in.format.push_back('0');
    if (pick(2) == 0) {
      // One width in four ranges up to 199, the others up to 11.
      std::string width = std::to_string(pick(4) == 0 ? pick(200) : pick(12));
      in.format.insert(in.format.end(), width.begin(), width.end());
    }
    // A letter listed twice is drawn twice as often. The characters after the second 's' add no
    // argument word.
    const std::string conversions = "dduuxxccss%q-+l.";
    byte c = static_cast<byte>(conversions[pick(conversions.size())]);
    if (pick(40) == 0) break;  // a directive cut off by the end of the format
    in.format.push_back(c);
    if (c == 's') {
      // One text in eight overlaps the output: values 3 to 18 mean offsets 0 to 15 in the buffer.
      in.args.push_back({true, static_cast<word>(pick(8) == 0 ? inside_output + pick(16) : pick(3))});
    } else if (c == 'd' || c == 'u' || c == 'x' || c == 'c') {
      word v = static_cast<word>(rng());
      if (pick(4) == 0) v = static_cast<word>(std::array<int, 6>{0, -1, -32768, 32767, 10, 0x0A}[pick(6)]);
      in.args.push_back({false, v});
    }
  }
  if (pick(4) == 0) in.args.push_back({false, static_cast<word>(rng())});  // one word too many
  return in;
}

// An overlapping text is printed as a C++ comment, so its argument has to be filled in by hand
// before the row can be used.
std::string format_row(const FormatInput& in, const Bytes& expected, unsigned seed) {
  std::string row = "{\"fuzz " + std::to_string(seed) + "\", " + source(in.format) + ", {";
  for (std::size_t i = 0; i < in.args.size(); ++i) {
    row += i ? ", " : "";
    const auto& [is_text, v] = in.args[i];
    if (is_text && v >= inside_output) {
      row += "/* text(" + literal(in.texts[0]) + ") at the output + " + std::to_string(v - inside_output) + " */";
    } else {
      row += is_text ? "text(" + literal(in.texts[v]) + ")" : word_source(v);
    }
  }
  return row + "}, " + source(expected) + "},";
}

struct FormatRun {
  word result;
  Bytes buffer, areas, console;
};

// Runs one input through str_printf and then con_printf on a freshly reset target, and gathers all
// that the two targets are compared on.
FormatRun run_format(RuntimeTarget& t, const FormatInput& in) {
  t.reset();
  t.write(fixture_format, in.format + Bytes{0});
  std::vector<word> args = {fixture_buffer, fixture_format};
  for (std::size_t i = 0; i < in.texts.size(); ++i)
    t.write(static_cast<near_ptr>(fixture_texts + i * fixture_text_stride), in.texts[i] + Bytes{0});
  for (const auto& [is_text, v] : in.args) {
    if (is_text && v >= inside_output) {
      args.push_back(static_cast<word>(fixture_buffer + (v - inside_output)));
    } else {
      args.push_back(is_text ? static_cast<word>(fixture_texts + v * fixture_text_stride) : v);
    }
  }
  // The canary fill has to come before the overlapping texts, which lie in the same 800h bytes and
  // would be wiped by it.
  t.write(fixture_buffer, Bytes(0x800, canary));
  for (const auto& [is_text, v] : in.args)
    if (is_text && v >= inside_output) t.write(static_cast<near_ptr>(fixture_buffer + (v - inside_output)), in.texts[0] + Bytes{0});
  FormatRun r;
  r.result = t.call(Routine::str_printf, args).ax;
  r.buffer = t.read(fixture_buffer, 0x800);
  // con_printf takes the same words without the leading buffer address.
  std::vector<word> con_args(args.begin() + 1, args.end());
  // This call comes after the buffer has been read, and an overlapping text is now whatever
  // str_printf left there.
  t.call(Routine::con_printf, con_args);
  // Read after both calls, so a stray write by either routine below program_data shows up.
  r.areas = t.read(0, area::program_data);
  r.console = t.console_output();
  return r;
}

TEST(DifferentialFuzz, FormatTextsAndArguments) {
  auto cpp = make_cpp_runtime_target();
  auto i8086 = make_i8086_runtime_target();
  unsigned cases = setting("DIFF_FUZZ_CASES", 400), first = setting("DIFF_FUZZ_SEED", 8086);
  for (unsigned seed = first; seed < first + cases; ++seed) {
    // A new generator for each seed lets one failure be replayed alone, with DIFF_FUZZ_SEED set to
    // its number and DIFF_FUZZ_CASES to 1.
    std::mt19937 rng(seed);
    FormatInput in = random_format(rng);
    FormatRun a = run_format(*cpp, in), b = run_format(*i8086, in);
    // Cut at the first NUL for the message and the row only; the comparison below takes the whole
    // buffer, canaries included.
    Bytes text(a.buffer.begin(), std::find(a.buffer.begin(), a.buffer.end(), byte{0}));
    bool same = a.result == b.result && a.buffer == b.buffer && a.areas == b.areas && a.console == b.console;
    EXPECT_TRUE(same) << "seed " << seed << ": C++ gave " << a.result << " \"" << show(text) << "\", 8086 gave "
                      << b.result << "\nas a format row:\n  " << format_row(in, text, seed);
    if (!same) break;
  }
}

TEST(DifferentialFuzz, CommandTails) {
  auto cpp = make_cpp_runtime_target();
  auto i8086 = make_i8086_runtime_target();
  // Half the count is used here, so replaying a single tail takes DIFF_FUZZ_CASES=2; 1 would halve
  // to 0.
  unsigned cases = setting("DIFF_FUZZ_CASES", 400) / 2, first = setting("DIFF_FUZZ_SEED", 8086);
  for (unsigned seed = first; seed < first + cases; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    Bytes area(0x80, 0);
    // Nine length bytes in ten are 0 to 126; the rest are 127 to 255, longer than a DOS tail can
    // be.
    area[0] = static_cast<byte>(pick(10) == 0 ? 127 + pick(129) : pick(127));
    unsigned word_size = 1 + pick(pick(2) ? 8 : 130);
    for (std::size_t i = 1; i < area.size(); ++i) {
      unsigned r = pick(100);
      // The chance of a space falls as word_size grows: 55 in 100 for size 1, 16 for size 8, 5 for
      // size 130. Three in 100 are arbitrary bytes. The area is filled whatever the length byte
      // says, so reading beyond that length meets more text, not zeros.
      area[i] = r < 100 / (word_size + 1) + 5 ? ' ' : r < 97 ? static_cast<byte>('a' + pick(26)) : static_cast<byte>(pick(256));
    }
    StartupOutcome a = cpp->start(area), b = i8086->start(area);
    // The prefixes differ in the memory top (native code has all memory); the tail areas must not.
    Bytes tail_a(a.psp.begin() + 0x80, a.psp.end()), tail_b(b.psp.begin() + 0x80, b.psp.end());
    bool same = a.argc == b.argc && a.argv == b.argv && a.data == b.data && tail_a == tail_b;
    EXPECT_TRUE(same) << "seed " << seed << ": argc " << a.argc << " and " << b.argc
                      << "\nas a tail row (words to fill in from the C++ run):\n  {\"fuzz " << seed << "\", "
                      << static_cast<unsigned>(area[0]) << ", " << source(Bytes(area.begin() + 1, area.end())) << ", {}},";
    if (!same) break;
  }
}

}  // namespace
}  // namespace test
