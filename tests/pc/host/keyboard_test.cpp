// The keyboard: terminal input as the keys a PC keyboard sends, and
// redirected input that never waits once it has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/host/keyboard.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace test {
namespace {

// Terminal input becomes the keys a PC keyboard sends.
TEST(KeyDecoder, TerminalSequencesBecomeKeys) {
  struct Row {
    Bytes input;
    std::vector<word> keys;
    int bells = 0;
  };
  const std::vector<Row> rows = {
      {bytes("aZ1!"), {0x1E61, 0x2C5A, 0x0231, 0x0221}},
      {bytes("\r\n\x7f\b\t "), {pc::key::enter, pc::key::ctrl_enter, pc::key::backspace, pc::key::backspace, pc::key::tab,
                                pc::key::space}},
      {bytes("\x03\x1a"), {pc::key::ctrl_c, pc::key::ctrl_z}},
      {bytes("\x1b[A\x1b[B\x1b[C\x1b[D"), {pc::key::up, pc::key::down, pc::key::right, pc::key::left}},
      {bytes("\x1b[3~\x1b[5~\x1bOP\x1b[21~"), {pc::key::del, pc::key::page_up, pc::key::f1, pc::key::f10}},
      {bytes("\x1b"), {pc::key::escape}},
      {bytes("\x1bx"), {pc::key::escape, 0x2D78}},
      {bytes("\x1b[Zq"), {pc::key::escape, 0x1A5B, 0x2C5A, 0x1071}},
      // UTF-8 beyond ASCII: the code page 437 code; one it lacks, or bytes
      // that are no UTF-8, rings the bell and is dropped.
      {bytes("caf\xC3\xA9 \xC2\xBD\xE2\x96\x88"), {0x2E63, 0x1E61, 0x2166, 0x0082, pc::key::space, 0x00AB, 0x00DB}},
      {bytes("\xE2\x82\xAC" "a"), {0x1E61}, 1},
      {bytes("\xC3" "A\xFF"), {0x1E41}, 2},
  };
  for (const Row& r : rows) {
    std::deque<byte> input(r.input.begin(), r.input.end());
    pc::KeyDecoder::ByteSource source = [&](bool) -> std::optional<byte> {
      if (input.empty()) return std::nullopt;
      byte b = input.front();
      input.pop_front();
      return b;
    };
    std::deque<byte> pushed;
    std::vector<word> got;
    int bells = 0;
    while (auto k = pc::KeyDecoder::next_key(source, pushed, [&] { ++bells; })) got.push_back(*k);
    EXPECT_EQ(got, r.keys) << show(r.input);
    EXPECT_EQ(bells, r.bells) << show(r.input);
  }
}

// Redirected input gives its bytes unchanged as keys (LF stays LF, with
// Enter's scan code), and once it ends every read gives nothing at once.
TEST(HostKeyboard, EndOfRedirectedInputNeverWaits) {
  TempDir dir;
  std::string path = (dir.path() / "keys").string();
  { int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600); (void)!write(fd, "q\n", 2); close(fd); }
  int saved = dup(STDIN_FILENO);
  int in = open(path.c_str(), O_RDONLY);
  dup2(in, STDIN_FILENO);
  close(in);
  std::vector<std::optional<word>> keys;
  {
    pc::HostKeyboard keyboard;
    for (int i = 0; i < 4; ++i) keys.push_back(keyboard.read_key());
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
  std::vector<std::optional<word>> want{0x1071, 0x1C0A, std::nullopt, std::nullopt};
  EXPECT_EQ(keys, want);
}

}  // namespace
}  // namespace test
