// ecma48 [--json] [FILE]: lists an ECMA-48 byte stream, from FILE or
// standard input, one line per text run or control function.
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ecma48/decoder.h"
#include "ecma48/listing.h"

namespace {

constexpr const char* usage_text =
    "usage: ecma48 [--json] [FILE]\n"
    "Lists the ECMA-48 (ISO/IEC 6429) byte stream in FILE, or on standard input when\n"
    "FILE is - or not given: one line per run of text or control function, with its\n"
    "offset, bytes, written form, name and meaning.\n"
    "\n"
    "  --json     one JSON object per line instead of the table\n"
    "  --help     show this and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("ecma48 %s\n", DOS_UTILITIES_VERSION);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "ecma48: unknown option %s (see ecma48 --help)\n", arg.c_str());
      return 2;
    } else if (path) {
      std::fprintf(stderr, "ecma48: one FILE at most (see ecma48 --help)\n");
      return 2;
    } else {
      path = argv[i];
    }
  }
  std::FILE* in = stdin;
  if (path && std::strcmp(path, "-") != 0) {
    in = std::fopen(path, "rb");
    if (!in) {
      std::fprintf(stderr, "ecma48: %s: %s\n", path, std::strerror(errno));
      return 1;
    }
  }
  std::vector<ecma48::byte> stream;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) stream.insert(stream.end(), chunk, chunk + n);
  if (std::ferror(in)) {
    std::fprintf(stderr, "ecma48: %s: cannot be read\n", path ? path : "standard input");
    return 1;
  }
  if (in != stdin) std::fclose(in);
  std::vector<ecma48::Item> items = ecma48::decode(stream);
  std::fputs((json ? ecma48::json_listing(items) : ecma48::plain_listing(items)).c_str(), stdout);
  return 0;
}
