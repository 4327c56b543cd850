// Transfers at an offset of a host file, made whole: a short transfer goes
// on, and one a signal cut is made again.
#pragma once

#include <cstdint>
#include <span>

#include "pc/core/types.h"

namespace pc {

// The bytes moved: fewer than asked at the file's end (a read) or when the
// host refuses the rest, which a read tells through `refused` when given.
std::size_t read_fully(int fd, std::uint64_t at, std::span<byte> out, bool* refused = nullptr);
std::size_t write_fully(int fd, std::uint64_t at, std::span<const byte> data);

}  // namespace pc
