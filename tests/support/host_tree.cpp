#include "support/host_tree.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace test {

namespace fs = std::filesystem;

void make_tree(const fs::path& root, const std::vector<HostEntry>& entries) {
  fs::create_directories(root);
  for (const HostEntry& e : entries) {
    fs::path p = root / e.path;
    if (!e.content) {
      fs::create_directories(p);
      continue;
    }
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(e.content->data()), static_cast<std::streamsize>(e.content->size()));
    if (e.read_only) fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
}

namespace {

void walk(const fs::path& root, const fs::path& dir, std::vector<HostEntry>& out) {
  for (const fs::directory_entry& d : fs::directory_iterator(dir)) {
    HostEntry e;
    e.path = d.path().lexically_relative(root).generic_string();
    fs::file_status st = fs::symlink_status(d.path());
    if (fs::is_symlink(st)) {
      e.content = bytes("-> " + fs::read_symlink(d.path()).string());
    } else if (fs::is_directory(st)) {
      e.content = std::nullopt;
      walk(root, d.path(), out);
    } else {
      e.content = file_bytes(d.path());
      e.read_only = (st.permissions() & fs::perms::owner_write) == fs::perms::none;
    }
    out.push_back(std::move(e));
  }
}

}  // namespace

std::vector<HostEntry> read_tree(const fs::path& root) {
  std::vector<HostEntry> out;
  walk(root, root, out);
  std::sort(out.begin(), out.end(), [](const HostEntry& a, const HostEntry& b) { return a.path < b.path; });
  return out;
}

std::string show_tree(const std::vector<HostEntry>& entries) {
  std::string s;
  for (const HostEntry& e : entries) {
    s += e.path;
    if (e.content) {
      Bytes shown = e.content->size() > 40 ? Bytes(e.content->begin(), e.content->begin() + 40) : *e.content;
      s += " = \"" + show(shown) + (e.content->size() > 40 ? "...\" (" + std::to_string(e.content->size()) + " bytes)" : "\"");
    } else {
      s += "/";
    }
    if (e.read_only) s += " read-only";
    s += "\n";
  }
  return s;
}

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace test
