#include "cases/format_cases.h"

namespace test {

namespace {
constexpr word neg(int v) { return static_cast<word>(v); }
const Bytes lf{0x0A};
const Bytes cr{0x0D};
}  // namespace

const std::vector<FormatCase>& format_cases() {
  static const std::vector<FormatCase> rows = {
      // Decimal and hexadecimal, no width: no leading zeros in decimal,
      // always four upper-case digits in hexadecimal.
      {"d zero", bytes("%d"), {w(0)}, bytes("0")},
      {"d 10000", bytes("%d"), {w(10000)}, bytes("10000")},
      {"d 32767", bytes("%d"), {w(32767)}, bytes("32767")},
      {"d minus one", bytes("%d"), {w(neg(-1))}, bytes("-1")},
      {"d most negative", bytes("%d"), {w(neg(-32768))}, bytes("-32768")},
      {"d 9 and 10", bytes("%d %d"), {w(9), w(10)}, bytes("9 10")},
      {"u 60009", bytes("%u"), {w(60009)}, bytes("60009")},
      {"u 65535", bytes("%u"), {w(65535)}, bytes("65535")},
      {"u 8000h", bytes("%u"), {w(0x8000)}, bytes("32768")},
      {"x zero", bytes("%x"), {w(0)}, bytes("0000")},
      {"x 1Bh", bytes("%x"), {w(0x1B)}, bytes("001B")},
      {"x ABCDh", bytes("%x"), {w(0xABCD)}, bytes("ABCD")},
      {"x 9F0Ah", bytes("%x"), {w(0x9F0A)}, bytes("9F0A")},

      // Width, justification and fill: a width both fills and cuts, the
      // fill goes in front of a sign, "0" fill also follows a left item.
      {"5d", bytes("%5d"), {w(42)}, bytes("   42")},
      {"minus 5d", bytes("%-5d"), {w(42)}, bytes("42   ")},
      {"05d", bytes("%05d"), {w(42)}, bytes("00042")},
      {"05d negative", bytes("%05d"), {w(neg(-42))}, bytes("00-42")},
      {"5d negative", bytes("%5d"), {w(neg(-42))}, bytes("  -42")},
      {"minus 05d", bytes("%-05d"), {w(42)}, bytes("42000")},
      {"7d most negative", bytes("%7d"), {w(neg(-32768))}, bytes(" -32768")},
      {"3d cuts the end", bytes("%3d"), {w(12345)}, bytes("123")},
      {"minus 3d keeps the end", bytes("%-3d"), {w(12345)}, bytes("345")},
      {"2d negative", bytes("%2d"), {w(neg(-12345))}, bytes("-1")},
      {"minus 2d negative", bytes("%-2d"), {w(neg(-12345))}, bytes("45")},
      {"0d no field", bytes("%0d"), {w(42)}, bytes("42")},
      {"00d zero width", bytes("%00d"), {w(42)}, bytes("42")},
      {"width wraps at 65536", bytes("%65537d"), {w(42)}, bytes("4")},
      {"5s exact", bytes("%5s"), {text("abcde")}, bytes("abcde")},
      {"3s cut", bytes("%3s"), {text("abcdef")}, bytes("abc")},
      {"minus 3s cut", bytes("%-3s"), {text("abcdef")}, bytes("def")},
      {"08s", bytes("%08s"), {text("abc")}, bytes("00000abc")},
      {"minus 08s", bytes("%-08s"), {text("abc")}, bytes("abc00000")},
      {"3s empty", bytes("%3s"), {text("")}, bytes("   ")},
      {"5x", bytes("%5x"), {w(0x1B)}, bytes(" 001B")},
      {"3x", bytes("%3x"), {w(0xABCD)}, bytes("ABC")},
      {"minus 3x", bytes("%-3x"), {w(0xABCD)}, bytes("BCD")},
      {"05c", bytes("%05c"), {w(0x41)}, bytes("0000A")},
      {"width 12 on u", bytes("%12u"), {w(7)}, bytes("           7")},

      // Characters: the low 8 bits; NUL gives the empty text; what "c" and
      // "s" insert is never changed.
      {"c", bytes("%c"), {w(0x41)}, bytes("A")},
      {"c low byte", bytes("%c"), {w(0x4142)}, bytes("B")},
      {"c NUL", bytes("%c"), {w(0)}, bytes("")},
      {"3c NUL", bytes("%3c"), {w(0)}, bytes("   ")},
      {"c LF stays alone", bytes("%c"), {w(0x0A)}, lf},
      {"s LF stays alone", bytes("%s"), {text("a\nb")}, bytes("a") + lf + bytes("b")},
      {"s is not interpreted", bytes("%s"), {text("%d")}, bytes("%d")},
      {"c above 7Fh", bytes("%c"), {w(0xE9)}, Bytes{0xE9}},
      {"format above 7Fh", Bytes{0x9B, 0xFF}, {}, Bytes{0x9B, 0xFF}},

      // Directives that are not conversions: the character itself, flags
      // and width dropped, no argument taken.
      {"percent", bytes("%%"), {}, bytes("%")},
      {"q", bytes("%q"), {}, bytes("q")},
      {"5 percent", bytes("%5%"), {}, bytes("%")},
      {"upper D takes no argument", bytes("%D%d"), {w(5)}, bytes("D5")},
      {"0 then minus", bytes("%0-5d"), {}, bytes("-5d")},
      {"two minus", bytes("%--5d"), {}, bytes("-5d")},
      {"plus", bytes("%+d"), {}, bytes("+d")},
      {"l", bytes("%ld%d"), {w(3)}, bytes("ld3")},
      {"ends after percent", bytes("ab%"), {}, bytes("ab")},
      {"ends after minus", bytes("ab%-"), {}, bytes("ab")},
      {"ends after 0", bytes("ab%0"), {}, bytes("ab")},
      {"ends in width", bytes("ab%12"), {}, bytes("ab")},

      // Line ends: LF in the format becomes CR LF, a CR before it is not
      // looked at.
      {"LF", bytes("a\nb"), {}, bytes("a") + cr + lf + bytes("b")},
      {"CR LF", bytes("a\r\nb"), {}, bytes("a") + cr + cr + lf + bytes("b")},
      {"percent LF", bytes("%\n"), {}, cr + lf},
      {"empty format", bytes(""), {}, bytes("")},
      {"two directives", bytes("%-5d%d"), {w(42), w(7)}, bytes("42   7")},
      {"text around", bytes("[%s|%x]"), {text("hi"), w(0xBEEF)}, bytes("[hi|BEEF]")},
  };
  return rows;
}

const std::vector<OverflowCase>& overflow_cases() {
  static const std::vector<OverflowCase> rows = {
      {"wide field", bytes("%200d"), {w(42)}, repeat(' ', 129)},
      {"wide left field", bytes("%-200d"), {w(42)}, bytes("42") + repeat(' ', 127)},
      {"widest field", bytes("%65535s"), {text("")}, repeat(' ', 129)},
      {"widest zero fill", bytes("%065535c"), {w('z')}, repeat('0', 129)},
      {"long format", repeat('a', 140), {}, repeat('a', 129)},
      {"line ends", repeat(0x0A, 70), {}, [] {
         Bytes b;
         for (int i = 0; i < 64; ++i) b = b + Bytes{0x0D, 0x0A};
         return b + Bytes{0x0D};
       }()},
      {"long text", bytes("%s%s"), {text(std::string(100, 'x')), text(std::string(100, 'y'))},
       repeat('x', 100) + repeat('y', 29)},
  };
  return rows;
}

const std::vector<RoutineCase>& routine_cases() {
  using R = Routine;
  static const std::vector<RoutineCase> rows = {
      // Number conversions write at the position they are given, with a NUL.
      {"utoa_dec 0", R::utoa_dec, {w(0), buffer()}, bytes("0") + Bytes{0}, {}, {}},
      {"utoa_dec 65535", R::utoa_dec, {w(65535), buffer()}, bytes("65535") + Bytes{0}, {}, {}},
      {"utoa_dec 10001", R::utoa_dec, {w(10001), buffer()}, bytes("10001") + Bytes{0}, {}, {}},
      {"utoa_hex 1Bh", R::utoa_hex, {w(0x1B), buffer()}, bytes("001B") + Bytes{0}, {}, {}},
      {"hex_byte A7h", R::hex_byte, {w(0xA7), buffer()}, bytes("A7"), 2, {}},
      {"hex_digit 9", R::hex_digit, {w(9), buffer()}, bytes("9"), 1, {}},
      {"hex_digit Ch", R::hex_digit, {w(0xC), buffer()}, bytes("C"), 1, {}},
      // Output routines store at the output position and move it.
      {"emit_char", R::emit_char, {w('q')}, bytes("q"), {}, 1},
      {"emit_char LF", R::emit_char, {w(0x0A)}, Bytes{0x0D, 0x0A}, {}, 2},
      {"copy_str", R::copy_str, {text("abc")}, bytes("abc"), {}, 3},
      {"copy_str empty", R::copy_str, {text("")}, bytes(""), {}, 0},
      {"fill_chars", R::fill_chars, {w('*'), w(3)}, bytes("***"), {}, 3},
      {"copy_padded right", R::copy_padded, {text("ab"), w(5), w(0), w(' ')}, bytes("   ab"), {}, 5},
      {"copy_padded left", R::copy_padded, {text("ab"), w(5), w(1), w('0')}, bytes("ab000"), {}, 5},
      {"copy_padded cut", R::copy_padded, {text("abcdef"), w(2), w(1), w(' ')}, bytes("ef"), {}, 2},
      // format_core ends the text and gives the position past the NUL.
      {"format_core", R::format_core, {buffer(), text("x%dy"), w(5)}, bytes("x5y") + Bytes{0}, 4, {}},
  };
  return rows;
}

}  // namespace test
