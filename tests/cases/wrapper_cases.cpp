#include "cases/wrapper_cases.h"

#include "pc/host/keyboard.h"

namespace test {

Bytes big_buffer_pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<byte>(i * 7 % 251);
  return b;
}

namespace {

using R = Routine;

std::vector<word> typed(std::string_view text) {
  std::vector<word> keys;
  for (char c : text) keys.push_back(pc::key_for_character(static_cast<byte>(c)));
  return keys;
}

std::vector<word> operator+(std::vector<word> a, const std::vector<word>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes cr{0x0D};

}  // namespace

const std::vector<WrapperCase>& wrapper_cases() {
  static const std::vector<WrapperCase> rows = [] {
    std::vector<WrapperCase> r;
    const auto ten = file("TEN.BIN", "0123456789");

    // --- Files: each routine is one service call, its result the service's
    // word, or the DOS error code negated.
    r.push_back({"create write close", {}, {}, {},
                 {{R::file_create, {name("NEW.TXT")}, a_handle(), {}},
                  {R::file_write, {result_of(0), name("hello"), v(5)}, gives(5), {}},
                  {R::file_close, {result_of(0)}, anything(), {}}},
                 {{file("NEW.TXT", "hello")}}, {}});
    r.push_back({"open read seek", {ten}, {}, bytes("......"),
                 {{R::file_open, {name("TEN.BIN"), v(0)}, a_handle(), {}},
                  {R::file_read, {result_of(0), buf(), v(4)}, gives(4), bytes("0123..")},
                  {R::file_seek, {result_of(0), v(7), v(0), v(0)}, gives(7), {}},
                  {R::file_read, {result_of(0), buf(), v(6)}, gives(3), bytes("7893..")},
                  {R::file_read, {result_of(0), buf(), v(6)}, gives(0), bytes("7893..")}},
                 {}, {}});
    r.push_back({"file not found is -2 for every routine that names a file", {}, {}, {},
                 {{R::file_open, {name("NONE.TXT"), v(0)}, dos_error(2), {}},
                  {R::file_delete, {name("NONE.TXT")}, dos_error(2), {}},
                  {R::file_open, {name("C:\\NONE.TXT"), v(2)}, dos_error(2), {}}},
                 {}, {}});
    r.push_back({"path not found is -3", {}, {}, {},
                 {{R::file_create, {name("NODIR\\NEW.TXT")}, dos_error(3), {}},
                  {R::file_open, {name("NODIR\\NEW.TXT"), v(0)}, dos_error(3), {}}},
                 {}, {}});
    // Only the low 8 bits of the access mode reach DOS.
    r.push_back({"access mode 102h is mode 02h", {ten}, {}, bytes("..."),
                 {{R::file_open, {name("TEN.BIN"), v(0x102)}, a_handle(), {}},
                  {R::file_write, {result_of(0), name("AB"), v(2)}, gives(2), {}},
                  {R::file_seek, {result_of(0), v(0), v(0), v(0)}, gives(0), {}},
                  {R::file_read, {result_of(0), buf(), v(3)}, gives(3), bytes("AB2")}},
                 {{file("TEN.BIN", "AB23456789")}}, {}});
    r.push_back({"access modes 3 and 103h are invalid", {ten}, {}, {},
                 {{R::file_open, {name("TEN.BIN"), v(3)}, dos_error(0x0C), {}},
                  {R::file_open, {name("TEN.BIN"), v(0x103)}, dos_error(0x0C), {}},
                  {R::file_open, {name("TEN.BIN"), v(0x0A)}, dos_error(0x0C), {}}},
                 {}, {}});
    // Only the low 8 bits of the origin reach DOS.
    r.push_back({"origin 101h is origin 1", {ten}, {}, bytes(".."),
                 {{R::file_open, {name("TEN.BIN"), v(0)}, a_handle(), {}},
                  {R::file_seek, {result_of(0), v(4), v(0), v(0)}, gives(4), {}},
                  {R::file_seek, {result_of(0), v(2), v(0), v(0x101)}, gives(6), {}},
                  {R::file_read, {result_of(0), buf(), v(1)}, gives(1), bytes("6.")},
                  {R::file_seek, {result_of(0), v(0xFFFE), v(0xFFFF), v(2)}, gives(8), {}},
                  {R::file_seek, {result_of(0), v(0), v(0), v(3)}, dos_error(1), {}},
                  {R::file_seek, {result_of(0), v(0), v(0), v(0x103)}, dos_error(1), {}}},
                 {}, {}});
    // The result is the new position's low 16 bits alone.
    r.push_back({"seek gives the low 16 bits", {ten}, {}, {},
                 {{R::file_open, {name("TEN.BIN"), v(0)}, a_handle(), {}},
                  {R::file_seek, {result_of(0), v(0), v(1), v(0)}, gives(0), {}},
                  {R::file_seek, {result_of(0), v(0x8000), v(0), v(1)}, gives(0x8000), {}},
                  {R::file_seek, {result_of(0), v(0xFFFF), v(0x0002), v(0)}, gives(0xFFFF), {}}},
                 {}, {}});
    // Empty transfers still reach DOS: a write of 0 bytes sets the file's
    // length, and a bad handle is refused however few bytes are asked for.
    r.push_back({"empty transfers call the service", {ten}, {}, bytes("."),
                 {{R::file_open, {name("TEN.BIN"), v(2)}, a_handle(), {}},
                  {R::file_seek, {result_of(0), v(4), v(0), v(0)}, gives(4), {}},
                  {R::file_write, {result_of(0), buf(), v(0)}, gives(0), {}},
                  {R::file_read, {result_of(0), buf(), v(0)}, gives(0), {}},
                  {R::file_read, {v(99), buf(), v(0)}, dos_error(6), {}},
                  {R::file_write, {v(99), buf(), v(0)}, dos_error(6), {}}},
                 {{file("TEN.BIN", "0123")}}, {}});
    // A count of 32,768 or more comes back with its top bit set.
    r.push_back({"transfers of 40000 bytes", {}, {}, {},
                 {{R::file_create, {name("BIG.BIN")}, a_handle(), {}},
                  {R::file_write, {result_of(0), big_buf(), v(40000)}, gives(40000), {}},
                  {R::file_seek, {result_of(0), v(0), v(0), v(0)}, gives(0), {}},
                  {R::file_read, {result_of(0), big_buf(), v(40000)}, gives(40000), {}},
                  {R::file_read, {result_of(0), big_buf(), v(40000)}, gives(0), {}}},
                 {{{"BIG.BIN", big_buffer_pattern(40000), false}}}, {}});
    r.push_back({"handles that are not open", {}, {}, {},
                 {{R::file_close, {v(99)}, dos_error(6), {}},
                  {R::file_close, {v(20)}, dos_error(6), {}},
                  {R::file_seek, {v(7), v(0), v(0), v(0)}, dos_error(6), {}},
                  {R::file_create, {name("A.TXT")}, a_handle(), {}},
                  {R::file_close, {result_of(3)}, anything(), {}},
                  {R::file_close, {result_of(3)}, dos_error(6), {}}},
                 {{file("A.TXT", "")}}, {}});
    r.push_back({"fifteen files at once and no more", {ten}, {}, {},
                 [] {
                   std::vector<WrapperCall> calls;
                   for (word h = 5; h < 20; ++h) calls.push_back({R::file_open, {name("TEN.BIN"), v(0)}, gives(h), {}});
                   calls.push_back({R::file_open, {name("TEN.BIN"), v(0)}, dos_error(4), {}});
                   calls.push_back({R::file_close, {v(9)}, anything(), {}});
                   calls.push_back({R::file_open, {name("TEN.BIN"), v(0)}, gives(9), {}});
                   return calls;
                 }(),
                 {}, {}});
    // file_create empties a file that is there, without asking first.
    r.push_back({"create over an existing file", {ten}, {}, {},
                 {{R::file_create, {name("ten.bin")}, a_handle(), {}},
                  {R::file_close, {result_of(0)}, anything(), {}}},
                 {{file("TEN.BIN", "")}}, {}});
    r.push_back({"delete", {ten, file("KEEP.TXT", "k")}, {}, {},
                 {{R::file_delete, {name("TEN.BIN")}, anything(), {}},
                  {R::file_delete, {name("TEN.BIN")}, dos_error(2), {}}},
                 {{file("KEEP.TXT", "k")}}, {}});
    // Names as MS-DOS takes them; "." and ".." are taken by their text.
    r.push_back({"names in any case, either separator, cut to 8.3", {folder("sub"), file("sub/Mixed.Txt", "m")}, {},
                 bytes(".."),
                 {{R::file_open, {name("c:\\SUB\\MIXED.TXT"), v(0)}, a_handle(), {}},
                  {R::file_open, {name("/sub/mixed.txt"), v(0)}, a_handle(), {}},
                  {R::file_open, {name("Sub/Mixed.TxtLong"), v(0)}, a_handle(), {}},
                  {R::file_open, {name("SUB\\MIXEDNAMEISLONG.TXT"), v(0)}, dos_error(2), {}},
                  {R::file_open, {name("SUB\\X\\..\\MIXED.TXT"), v(0)}, a_handle(), {}},
                  {R::file_open, {name("SUB\\.\\MIXED.TXT"), v(0)}, a_handle(), {}},
                  {R::file_read, {result_of(5), buf(), v(2)}, gives(1), bytes("m.")},
                  {R::file_create, {name("sub\\new.txt")}, a_handle(), {}}},
                 {{folder("sub"), file("sub/Mixed.Txt", "m"), file("sub/NEW.TXT", "")}}, {}});
    r.push_back({"host names that are no 8.3 names are not seen", {file("longername.txt", "x"), file("a.b.c", "y")}, {},
                 {},
                 {{R::file_open, {name("LONGERNA.TXT"), v(0)}, dos_error(2), {}},
                  {R::file_open, {name("A.B"), v(0)}, dos_error(2), {}}},
                 {}, {}});
    r.push_back({"folders, read-only files and wrong directions are access denied",
                 {folder("SUB"), read_only_file("RO.TXT", "ro"), ten}, {}, bytes("."),
                 {{R::file_open, {name("SUB"), v(0)}, dos_error(5), {}},
                  {R::file_create, {name("SUB")}, dos_error(5), {}},
                  {R::file_delete, {name("SUB")}, dos_error(5), {}},
                  {R::file_open, {name("RO.TXT"), v(1)}, dos_error(5), {}},
                  {R::file_create, {name("RO.TXT")}, dos_error(5), {}},
                  {R::file_delete, {name("RO.TXT")}, dos_error(5), {}},
                  {R::file_open, {name("TEN.BIN"), v(0)}, gives(5), {}},
                  {R::file_write, {v(5), name("x"), v(1)}, dos_error(5), {}},
                  {R::file_open, {name("TEN.BIN"), v(1)}, gives(6), {}},
                  {R::file_read, {v(6), buf(), v(1)}, dos_error(5), {}}},
                 {}, {}});
    // The standard handles are open from the start.
    r.push_back({"standard output and printer handles", {}, {}, {},
                 {{R::file_write, {v(1), name("out"), v(3)}, gives(3), {}},
                  {R::file_write, {v(2), name("err"), v(3)}, gives(3), {}}},
                 {}, bytes("outerr")});

    // --- Console and BIOS.
    r.push_back({"con_putch shows the low 8 bits and gives all 16", {}, {}, {},
                 {{R::con_putch, {v(0x141)}, gives(0x141), {}}, {R::con_putch, {v(0x0A)}, gives(0x0A), {}}},
                 {}, bytes("A\n")});
    r.push_back({"tty_putc shows the low 8 bits", {}, {}, {},
                 {{R::tty_putc, {v(0x141)}, anything(), {}}, {R::tty_putc, {v(0xFF1B)}, anything(), {}}},
                 {}, Bytes{'A', 0x1B}});
    r.push_back({"con_getch gives the character with high byte 0", {}, typed("x") + std::vector<word>{pc::key::up, pc::key::enter},
                 {},
                 {{R::con_getch, {}, gives('x'), {}},
                  {R::con_getch, {}, gives(0), {}},
                  {R::con_getch, {}, gives(0x48), {}},
                  {R::con_getch, {}, gives(0x0D), {}},
                  {R::con_getch, {}, gives(0x1A), {}}},
                 {}, {}});
    r.push_back({"kbd_getkey gives scan code and character", {}, typed("a\r\x1b\b\t") + std::vector<word>{pc::key::f1},
                 {},
                 {{R::kbd_getkey, {}, gives(0x1E61), {}},
                  {R::kbd_getkey, {}, gives(0x1C0D), {}},
                  {R::kbd_getkey, {}, gives(0x011B), {}},
                  {R::kbd_getkey, {}, gives(0x0E08), {}},
                  {R::kbd_getkey, {}, gives(0x0F09), {}},
                  {R::kbd_getkey, {}, gives(0x3B00), {}},
                  {R::kbd_getkey, {}, gives(0x2C1A), {}}},
                 {}, {}});
    // con_gets: the record's capacity counts the CR; the count does not.
    r.push_back({"con_gets reads a line", {}, typed("abc\r"), Bytes{5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
                 {{R::con_gets, {buf()}, anything(), Bytes{5, 3, 'a', 'b', 'c', 0x0D, 0xEE}}}, {}, bytes("abc") + cr});
    r.push_back({"con_gets edits with backspace", {}, typed("ab\bc\r"), Bytes{10, 0, 0, 0, 0},
                 {{R::con_gets, {buf()}, anything(), Bytes{10, 2, 'a', 'c', 0x0D}}}, {},
                 bytes("ab\b \bc") + cr});
    r.push_back({"con_gets keeps within the capacity", {}, typed("abcd\r"), Bytes{3, 0, 0, 0, 0, 0xEE},
                 {{R::con_gets, {buf()}, anything(), Bytes{3, 2, 'a', 'b', 0x0D, 0xEE}}}, {},
                 bytes("ab\a\a") + cr});
    r.push_back({"con_gets ends at the end of input", {}, typed("ab"), Bytes{9, 0, 0, 0, 0, 0},
                 {{R::con_gets, {buf()}, anything(), Bytes{9, 2, 'a', 'b', 0x0D, 0}}}, {}, bytes("ab")});
    r.push_back({"con_puts shows the text and puts its NUL back", {}, {}, bytes("hello") + Bytes{0, 0xEE},
                 {{R::con_puts, {buf()}, anything(), bytes("hello") + Bytes{0, 0xEE}},
                  {R::con_puts, {buf()}, anything(), bytes("hello") + Bytes{0, 0xEE}}},
                 {}, bytes("hellohello")});
    r.push_back({"con_puts stops at a dollar sign", {}, {}, bytes("a$b") + Bytes{0, 0xEE},
                 {{R::con_puts, {buf()}, anything(), bytes("a$b") + Bytes{0, 0xEE}}}, {}, bytes("a")});
    r.push_back({"con_puts of the empty text shows nothing", {}, {}, Bytes{0, 0xEE},
                 {{R::con_puts, {buf()}, anything(), Bytes{0, 0xEE}}}, {}, {}});
    // Ctrl-C read by the console services ends the program, as DOS does.
    r.push_back({"Ctrl-C in con_getch ends the program", {}, std::vector<word>{pc::key::ctrl_c} + typed("x"), {},
                 {{R::con_getch, {}, anything(), {}}}, {}, bytes("^C\r\n"), true});
    r.push_back({"Ctrl-C in con_gets ends the program", {}, typed("ab\x03"), Bytes{9, 0, 0},
                 {{R::con_gets, {buf()}, anything(), Bytes{9, 0, 0}}}, {}, bytes("ab^C\r\n"), true});
    return r;
  }();
  return rows;
}

}  // namespace test
