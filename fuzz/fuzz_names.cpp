// DOS names on drive C: with any bytes: whatever the name and the service
// (open, create, delete), nothing outside the drive's root is touched. The
// root holds links that lead out of it, to its parent and to an absolute path.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_machine.h"
#include "pc/dos/services.h"

namespace fs = std::filesystem;

namespace {

constexpr pc::segment seg = 0x2000;
constexpr pc::near_ptr name_at = 0x0100;
constexpr std::size_t max_name = 200;

struct Sandbox {
  fs::path parent, root, secret;
  Sandbox() {
    char pattern[] = "/tmp/fuzz_names.XXXXXX";
    parent = mkdtemp(pattern);
    root = parent / "root";
    secret = parent / "SECRET.TXT";
    std::ofstream(secret) << "outside";
  }
  ~Sandbox() { fs::remove_all(parent); }
  // A fresh root: a folder, a file, and links that lead out.
  void reset() {
    fs::remove_all(root);
    fs::create_directories(root / "SUB");
    std::ofstream(root / "FILE.TXT") << "inside";
    fs::create_symlink("..", root / "UP");
    fs::create_symlink(parent, root / "ABS");
    fs::create_symlink(secret, root / "LINK.TXT");
  }
  // Everything outside the root as it was: the parent holds the root and
  // the secret alone, and the secret is unchanged.
  bool outside_unchanged() const {
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(parent)) {
      ++entries;
      if (e.path() != root && e.path() != secret) return false;
    }
    std::ifstream in(secret);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    return entries == 2 && content == "outside";
  }
};

Sandbox& sandbox() {
  static Sandbox s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Sandbox& box = sandbox();
  box.reset();
  pc::Machine m(fuzz::captured_devices(box.root.string()));
  std::size_t n = std::min(size - 1, max_name);
  std::vector<std::uint8_t> name(data + 1, data + 1 + n);
  name.push_back(0);
  m.memory().write_bytes(seg, name_at, name);

  switch (data[0] % 5) {
    case 0: case 1: case 2: {
      auto handle = pc::dos_open(m, seg, name_at, static_cast<pc::byte>(data[0] % 3));
      if (!handle.failed()) {
        // Write through whatever was opened for writing, then read.
        pc::dos_write(m, handle.value(), seg, name_at, static_cast<pc::word>(n));
        pc::dos_read(m, handle.value(), seg, 0x400, 16);
        pc::dos_close(m, handle.value());
      }
      break;
    }
    case 3: {
      auto handle = pc::dos_create(m, seg, name_at, 0);
      if (!handle.failed()) {
        pc::dos_write(m, handle.value(), seg, name_at, static_cast<pc::word>(n));
        pc::dos_close(m, handle.value());
      }
      break;
    }
    case 4:
      pc::dos_delete(m, seg, name_at);
      break;
  }
  FUZZ_CHECK(box.outside_unchanged(), "a name reached outside the root: \"%s\"",
             reinterpret_cast<const char*>(name.data()));
  return 0;
}
