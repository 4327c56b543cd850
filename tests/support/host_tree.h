// Builds and reads back a folder of host files for the drive tests.
#pragma once

#include <filesystem>
#include <vector>

#include "cases/wrapper_cases.h"

namespace test {

void make_tree(const std::filesystem::path& root, const std::vector<HostEntry>& entries);
// Every entry below root, sorted by path; symbolic links are not followed
// and show as files whose content is "-> target".
std::vector<HostEntry> read_tree(const std::filesystem::path& root);
std::string show_tree(const std::vector<HostEntry>& entries);
// A file's bytes; empty when it cannot be read.
Bytes file_bytes(const std::filesystem::path& path);

}  // namespace test
