#include "support/nasm_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace test {

namespace {
bool is_hex(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string::npos; }
}  // namespace

std::map<std::string, word> read_nasm_map(const std::string& path) {
  std::ifstream in(path);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::map<std::string, word> symbols;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    // "value name" for a constant, "real virtual name" for a label.
    if (f.size() == 2 && is_hex(f[0])) symbols[f[1]] = static_cast<word>(std::stoul(f[0], nullptr, 16));
    if (f.size() == 3 && is_hex(f[0]) && is_hex(f[1])) symbols[f[2]] = static_cast<word>(std::stoul(f[1], nullptr, 16));
  }
  return symbols;
}

word nasm_symbol(const std::map<std::string, word>& map, const std::string& name) {
  auto it = map.find(name);
  if (it == map.end()) {
    ADD_FAILURE() << "no symbol " << name << " in the map";
    return 0;
  }
  return it->second;
}

}  // namespace test
