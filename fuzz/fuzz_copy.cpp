// COPY over any arguments: the input is what follows "COPY " on the line
// that "COMMAND /C" runs (its line breaks made blanks), on a small drive
// with text files, a binary file and a folder. Every run must end, the
// drive must hold no more than it can, and every file COPY was not told
// to write must keep its bytes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "dosrun/launch.h"
#include "fuzz_machine.h"

namespace fs = std::filesystem;

namespace {

fuzz::Sandbox& sandbox() {
  static fuzz::Sandbox s("fuzz_copy");
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 120) return 0;
  std::string args(reinterpret_cast<const char*>(data), size);
  for (char& c : args)
    if (c == '\r' || c == '\n' || c == '\0' || c == '|' || c == '<' || c == '>') c = ' ';
  fuzz::Sandbox& box = sandbox();
  const std::map<std::string, std::string> files = {
      {"A.TXT", "alpha\r\n\x1A" "after"}, {"B.TXT", "beta\r\n"}, {"C.DAT", std::string(3000, 'c')}};
  box.reset(files);
  constexpr std::uint64_t capacity = 16 << 10;
  pc::Devices devices = fuzz::captured_devices(box.root().string());
  devices.drives[pc::drive_index::c] = std::make_unique<pc::FolderDrive>(box.root().string(), capacity);
  pc::Machine m(std::move(devices));
  const std::vector<std::string> line = {"/C", "COPY " + args};
  dosrun::Launch l = dosrun::launch(m, "COMMAND.COM", line, {2'000'000});
  FUZZ_CHECK((l.status >= 0 && l.status <= 255), "status %d", l.status);
  FUZZ_CHECK(fs::is_directory(box.root()), "the drive's folder is still there");
  std::uintmax_t held = 0;
  for (const auto& e : fs::recursive_directory_iterator(box.root()))
    if (e.is_regular_file()) held += e.file_size();
  FUZZ_CHECK(held <= capacity, "the drive holds %ju bytes", held);
  // A file the arguments never name, nor match by a wildcard, can be no
  // destination, and keeps its bytes.
  const std::string named = upper(args);
  for (const auto& [name, bytes] : files) {
    if (named.find(name.substr(0, name.find('.'))) != std::string::npos || named.find_first_of("*?") != std::string::npos)
      continue;
    std::ifstream in(box.root() / name, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), {});
    FUZZ_CHECK(now == bytes, "%s changed", name.c_str());
  }
  return 0;
}
