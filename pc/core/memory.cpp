#include "pc/core/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pc {

// Zero pages, page-aligned, of which only the touched ones cost anything
// (a short run touches a few dozen: anonymous memory takes each fault
// faster than a memory file's).
Memory::Memory() {
  void* p = mmap(nullptr, host_size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<byte*>(p);
}

Memory::~Memory() {
  munmap(bytes_, host_size());
  if (pages_ >= 0) close(pages_);
}

// The memory becomes a memory file holding the megabyte and the high
// memory area: the megabyte mapped once, and above it either the high
// memory area or its own first pages again. Its bytes so far are kept,
// copied page by page where a page was touched.
void Memory::hold_high_memory_area() {
  if (pages_ >= 0) return;
  pages_ = memfd_create("pc-memory", MFD_CLOEXEC);
  if (pages_ < 0 || ftruncate(pages_, memory_size + high_memory_size) != 0) throw std::bad_alloc();
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident(memory_size / static_cast<std::size_t>(page));
  const bool known = mincore(bytes_, memory_size, resident.data()) == 0;
  for (std::size_t i = 0; i < resident.size(); ++i) {
    if (known && !(resident[i] & 1)) continue;
    const std::size_t at = i * static_cast<std::size_t>(page);
    if (pwrite(pages_, bytes_ + at, static_cast<std::size_t>(page), static_cast<off_t>(at)) != page)
      throw std::bad_alloc();
  }
  if (mmap(bytes_, memory_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, pages_, 0) == MAP_FAILED)
    throw std::bad_alloc();
  map_above_megabyte();
}

void Memory::map_above_megabyte() {
  const off_t from = a20_ ? static_cast<off_t>(memory_size) : 0;
  if (mmap(bytes_ + memory_size, high_memory_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, pages_, from) ==
      MAP_FAILED)
    throw std::bad_alloc();
}

void Memory::set_a20(bool on) {
  if (on == a20_) return;
  a20_ = on;
  if (pages_ >= 0) map_above_megabyte();
}


std::vector<byte> Memory::read_bytes(segment seg, word offset, std::size_t count) const {
  std::vector<byte> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(read_byte(seg, static_cast<word>(offset + i)));
  return out;
}

// In one or two host copies: the megabyte's top is passed at most once.
Memory::Run Memory::run(segment seg, word offset, std::size_t count) {
  count = std::min<std::size_t>(count, memory_size);
  const linear start = to_linear(seg, offset);
  const std::size_t before_top = std::min<std::size_t>(count, memory_size - start);
  return {{bytes_ + start, before_top}, {bytes_, count - before_top}};
}

std::vector<byte> Memory::read_run(segment seg, word offset, std::size_t count) const {
  Run r = const_cast<Memory*>(this)->run(seg, offset, count);
  std::vector<byte> out(r.first.begin(), r.first.end());
  out.insert(out.end(), r.second.begin(), r.second.end());
  return out;
}

void Memory::write_run(segment seg, word offset, std::span<const byte> bytes) {
  if (bytes.empty()) return;
  Run r = run(seg, offset, bytes.size());
  std::memcpy(r.first.data(), bytes.data(), r.first.size());
  if (!r.second.empty()) std::memcpy(r.second.data(), bytes.data() + r.first.size(), r.second.size());
}

// Whether count bytes from seg:offset wrap neither in the segment nor at
// the top of the megabyte: they are then one run of host memory.
bool Memory::unbroken(segment seg, word offset, std::size_t count) {
  return offset + count <= 0x10000 && to_linear(seg, offset) + count <= memory_size;
}

// In one host copy or fill where nothing wraps: the machine's start-up
// writes some thousands of bytes, and a byte at a time was a good part of
// a short run's own work.
void Memory::write_bytes(segment seg, word offset, std::span<const byte> bytes) {
  if (unbroken(seg, offset, bytes.size())) {
    if (!bytes.empty()) std::memcpy(bytes_ + to_linear(seg, offset), bytes.data(), bytes.size());
    return;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) write_byte(seg, static_cast<word>(offset + i), bytes[i]);
}

void Memory::fill(segment seg, word offset, std::size_t count, byte value) {
  if (unbroken(seg, offset, count)) {
    std::memset(bytes_ + to_linear(seg, offset), value, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) write_byte(seg, static_cast<word>(offset + i), value);
}

// The pages under a large fill made present in one call, not taken a fault
// at a time (the video memory's 32 KiB of blanks at start-up: 8 faults).
void Memory::populate(byte* from, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t worth_it = 4 * 4096;
  if (count < worth_it) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(from) + count;
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);  // a hint: failure costs only the faults
#else
  (void)from;
  (void)count;
#endif
}

void Memory::fill_words(segment seg, word offset, std::size_t count, word value) {
  const byte low = low_byte(value), high = high_byte(value);
  linear base = to_linear(seg, offset);
  if (unbroken(seg, offset, 2 * count)) {
    // Within the segment and the megabyte: no address wraps. The first word,
    // then the filled part copied onto what follows it, doubling each time
    // (a video page's blanks at start-up, 16K words, a byte at a time took
    // a noticeable part of a short run).
    if (count == 0) return;
    byte* to = bytes_ + base;
    populate(to, 2 * count);
    to[0] = low;
    to[1] = high;
    for (std::size_t done = 2, total = 2 * count; done < total; done *= 2)
      std::memcpy(to + done, to, std::min(done, total - done));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    word at = static_cast<word>(offset + 2 * i);
    bytes_[to_linear(seg, at)] = low;
    bytes_[to_linear(seg, static_cast<word>(at + 1))] = high;
  }
}

Memory::Text Memory::read_until(segment seg, word offset, byte terminator) const {
  Text text{{}, false};
  for (std::size_t i = 0; i < 0x10000; ++i) {
    byte b = read_byte(seg, static_cast<word>(offset + i));
    if (b == terminator) {
      text.terminated = true;
      break;
    }
    text.bytes.push_back(b);
  }
  return text;
}

std::optional<std::vector<byte>> Memory::read_asciz(segment seg, word offset, std::size_t max_length) const {
  std::vector<byte> text;
  for (std::size_t i = 0; i <= max_length; ++i) {
    byte b = read_byte(seg, static_cast<word>(offset + i));
    if (b == 0) return text;
    text.push_back(b);
  }
  return std::nullopt;
}

}  // namespace pc
