#include "cases/tail_cases.h"

namespace test {

namespace {

// A well-formed tail: its length, its text, the carriage return.
TailCase tail(std::string label, const Bytes& text, std::vector<Bytes> words) {
  return {std::move(label), static_cast<byte>(text.size()), text + Bytes{0x0D}, std::move(words)};
}

Bytes joined(const std::vector<Bytes>& words, const std::string& before = " ") {
  Bytes b;
  for (const Bytes& w : words) b = b + bytes(before) + w;
  return b;
}

std::vector<Bytes> letters(char first, int n) {
  std::vector<Bytes> out;
  for (int i = 0; i < n; ++i) out.push_back(Bytes{static_cast<byte>(first + i)});
  return out;
}

Bytes a(std::size_t n) { return repeat('a', n); }
Bytes b(std::size_t n) { return repeat('b', n); }

}  // namespace

const std::vector<TailCase>& tail_cases() {
  static const std::vector<TailCase> rows = {
      // Words are separated by spaces alone, however many; each is stored
      // with one NUL.
      tail("empty", bytes(""), {}),
      tail("spaces only", bytes("    "), {}),
      tail("two words", bytes(" ab cd"), {bytes("ab"), bytes("cd")}),
      tail("trailing spaces", bytes(" ab cd   "), {bytes("ab"), bytes("cd")}),
      tail("no leading space", bytes("ab cd"), {bytes("ab"), bytes("cd")}),
      tail("runs of spaces", bytes(" x  y   z"), {bytes("x"), bytes("y"), bytes("z")}),
      tail("tab is no separator", bytes(" a\tb"), {bytes("a\tb")}),
      tail("bytes above 7Fh", Bytes{' ', 0x9B, 0xFF, ' ', 0x01}, {Bytes{0x9B, 0xFF}, Bytes{0x01}}),

      // At most 16 words; the rest of the tail is not read.
      tail("16 words", joined(letters('a', 16)), letters('a', 16)),
      tail("16 words then spaces", joined(letters('a', 16)) + bytes("    "), letters('a', 16)),
      tail("17 words", joined(letters('a', 17)), letters('a', 16)),
      tail("40 words", joined(letters('A', 40)), letters('A', 16)),
      tail("63 words fill the tail", joined(letters('!', 63)), letters('!', 16)),

      // arg_text holds 120 bytes: a word is stored only when it fits whole
      // with its NUL, and nothing after a word that does not fit.
      tail("119 chars, one word of 118", bytes(" ") + a(118), {a(118)}),
      tail("120 chars, one word of 119 fills arg_text", bytes(" ") + a(119), {a(119)}),
      tail("120 chars, two words fill arg_text", bytes(" ") + a(59) + bytes(" ") + b(59), {a(59), b(59)}),
      tail("121 chars, one word of 120 does not fit", bytes(" ") + a(120), {}),
      tail("121 chars, second word one byte over", bytes(" ") + a(59) + bytes(" ") + b(60), {a(59)}),
      tail("122 chars, spaces around two words that fit", bytes(" ") + a(59) + bytes("  ") + b(59) + bytes(" "),
           {a(59), b(59)}),
      tail("123 chars, a word of 119 then spaces", bytes(" ") + a(119) + bytes("   "), {a(119)}),
      tail("124 chars, a word after a nearly full arg_text", bytes(" ") + a(118) + bytes(" b   "), {a(118)}),
      tail("125 chars, the third word does not fit", a(60) + bytes(" ") + b(58) + bytes(" ccccc"),
           {a(60), b(58)}),
      tail("126 chars, 15 words of 7 fill arg_text", joined(std::vector<Bytes>(15, bytes("wwwwwww"))) + bytes(" zzzzz"),
           std::vector<Bytes>(15, bytes("wwwwwww"))),
      tail("126 chars, a word of 125", bytes(" ") + a(125), {}),
      tail("126 chars, a short word after a long one", bytes(" ") + a(110) + bytes(" ") + b(14), {a(110)}),

      // The text ends at its first NUL; the carriage return is not looked for.
      tail("NUL inside", Bytes{' ', 'a', 'b', 0, 'c', 'd'}, {bytes("ab")}),
      {"no carriage return", 3, bytes(" abX"), {bytes("ab")}},
      // A length byte above 126 counts as 126.
      {"length 127", 127, bytes(" ") + a(8) + repeat(' ', 116) + bytes("xy"), {a(8), bytes("x")}},
      {"length FFh", 0xFF, bytes(" ") + a(5) + repeat(' ', 119) + bytes("bc"), {a(5), bytes("b")}},
  };
  return rows;
}

}  // namespace test
