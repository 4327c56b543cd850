#include "pc/dos/memory_blocks.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace pc {

namespace {

constexpr segment free_owner_segment = 0;

MemoryControlBlock read_block(const Memory& memory, segment at) {
  MemoryControlBlock b;
  std::vector<byte> raw = memory.read_bytes(at, 0, sizeof b);
  std::memcpy(&b, raw.data(), sizeof b);
  return b;
}

void write_block(Memory& memory, segment at, byte mark, segment owner, word paragraphs) {
  MemoryControlBlock b{};
  b.mark = mark;
  b.owner = owner;
  b.paragraphs = paragraphs;
  byte raw[sizeof b];
  std::memcpy(raw, &b, sizeof b);
  memory.write_bytes(at, 0, raw);
}

bool valid(const MemoryControlBlock& b) { return b.mark == block_mark || b.mark == last_block_mark; }

segment next_of(segment at, const MemoryControlBlock& b) { return static_cast<segment>(at + 1 + b.paragraphs); }

// Joins each free block with the free blocks right after it, as DOS does
// when it walks the chain.
void merge_free(Memory& memory) {
  for (segment at = first_memory_block;;) {
    MemoryControlBlock b = read_block(memory, at);
    if (!valid(b) || b.mark == last_block_mark) return;
    segment next = next_of(at, b);
    MemoryControlBlock n = read_block(memory, next);
    if (b.owner == free_owner_segment && valid(n) && n.owner == free_owner_segment) {
      write_block(memory, at, n.mark, 0, static_cast<word>(b.paragraphs + 1 + n.paragraphs));
      continue;
    }
    at = next;
  }
}

}  // namespace

constexpr segment free_owner = free_owner_segment;
constexpr DosError insufficient_memory = DosError::insufficient_memory;
constexpr DosError blocks_destroyed = DosError::memory_blocks_destroyed;
constexpr DosError invalid_block = DosError::invalid_block;

std::vector<byte> environment_block(std::span<const std::string> variables, const std::string& program_name) {
  std::vector<byte> env;
  for (const std::string& v : variables) {
    env.insert(env.end(), v.begin(), v.end());
    env.push_back(0);
  }
  if (variables.empty()) env.push_back(0);
  env.push_back(0);
  env.push_back(1);  // one more text follows: the program's name
  env.push_back(0);
  env.insert(env.end(), program_name.begin(), program_name.end());
  env.push_back(0);
  return env;
}

segment write_memory_chain(Memory& memory, segment psp, segment top, std::span<const byte> environment) {
  segment env = static_cast<segment>(first_memory_block + 1);
  word env_room = static_cast<word>(psp - 1 - env);
  std::size_t n = std::min<std::size_t>(environment.size(), std::size_t{env_room} * paragraph);
  memory.fill(env, 0, std::size_t{env_room} * paragraph, 0);
  memory.write_bytes(env, 0, environment.first(n));
  write_block(memory, first_memory_block, block_mark, psp, env_room);
  bool rest = top < conventional_end - 1;
  write_block(memory, static_cast<segment>(psp - 1), rest ? block_mark : last_block_mark, psp,
              static_cast<word>((rest ? top : conventional_end) - psp));
  if (rest) write_block(memory, top, last_block_mark, free_owner, static_cast<word>(conventional_end - top - 1));
  return env;
}

DosResult<segment> allocate_block(Memory& memory, word paragraphs, segment owner, word& largest) {
  merge_free(memory);
  largest = 0;
  for (segment at = first_memory_block;;) {
    MemoryControlBlock b = read_block(memory, at);
    if (!valid(b)) return blocks_destroyed;
    if (b.owner == free_owner) {
      if (b.paragraphs >= paragraphs) {
        if (b.paragraphs > paragraphs) {
          // Split: the rest stays free behind the new block.
          segment rest = static_cast<segment>(at + 1 + paragraphs);
          write_block(memory, rest, b.mark, free_owner, static_cast<word>(b.paragraphs - paragraphs - 1));
          write_block(memory, at, block_mark, owner, paragraphs);
        } else {
          write_block(memory, at, b.mark, owner, paragraphs);
        }
        return static_cast<segment>(at + 1);
      }
      word size = b.paragraphs;  // a copy: the packed field binds no reference
      largest = std::max(largest, size);
    }
    if (b.mark == last_block_mark) return insufficient_memory;
    at = next_of(at, b);
  }
}

namespace {

// The control block of the block at `block`, when the chain has one there.
std::optional<segment> find_block(const Memory& memory, segment block) {
  for (segment at = first_memory_block;;) {
    MemoryControlBlock b = read_block(memory, at);
    if (!valid(b)) return std::nullopt;
    if (at + 1 == block) return at;
    if (b.mark == last_block_mark) return std::nullopt;
    at = next_of(at, b);
  }
}

}  // namespace

void free_blocks_of(Memory& memory, segment owner) {
  for (segment at = first_memory_block;;) {
    MemoryControlBlock b = read_block(memory, at);
    if (!valid(b)) return;
    if (b.owner == owner) write_block(memory, at, b.mark, free_owner, b.paragraphs);
    if (b.mark == last_block_mark) break;
    at = next_of(at, b);
  }
  merge_free(memory);
}

void set_block_owner(Memory& memory, segment block, segment owner) {
  if (std::optional<segment> at = find_block(memory, block)) {
    MemoryControlBlock b = read_block(memory, *at);
    write_block(memory, *at, b.mark, owner, b.paragraphs);
  }
}

DosResult<word> free_block(Memory& memory, segment block) {
  std::optional<segment> at = find_block(memory, block);
  if (!at) return invalid_block;
  MemoryControlBlock b = read_block(memory, *at);
  if (b.owner == free_owner) return invalid_block;  // freed already
  write_block(memory, *at, b.mark, free_owner, b.paragraphs);
  merge_free(memory);
  return 0;
}

DosResult<word> resize_block(Memory& memory, segment block, word paragraphs, word& largest) {
  merge_free(memory);
  std::optional<segment> at = find_block(memory, block);
  if (!at) return invalid_block;
  MemoryControlBlock b = read_block(memory, *at);
  if (b.owner == free_owner) return invalid_block;
  // What the block could reach: itself and a free block right after it.
  word reach = b.paragraphs;
  byte mark = b.mark;
  if (b.mark != last_block_mark) {
    MemoryControlBlock n = read_block(memory, next_of(*at, b));
    if (valid(n) && n.owner == free_owner) {
      reach = static_cast<word>(b.paragraphs + 1 + n.paragraphs);
      mark = n.mark;
    }
  }
  largest = reach;
  if (paragraphs > reach) return insufficient_memory;
  if (paragraphs == reach) {
    write_block(memory, *at, mark, b.owner, paragraphs);
  } else {
    write_block(memory, *at, block_mark, b.owner, paragraphs);
    write_block(memory, static_cast<segment>(*at + 1 + paragraphs), mark, free_owner,
                static_cast<word>(reach - paragraphs - 1));
  }
  merge_free(memory);
  return 0;
}

}  // namespace pc
