#include "pc/dos/memory_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <optional>

namespace pc {

namespace {

constexpr segment free_owner_segment = 0;
constexpr segment free_owner = free_owner_segment;
constexpr DosError insufficient_memory = DosError::insufficient_memory;
constexpr DosError blocks_destroyed = DosError::memory_blocks_destroyed;
constexpr DosError invalid_block = DosError::invalid_block;

// The fields a walk looks at; the owner's name and the reserved bytes are
// not kept.
// A control block's first five bytes never pass the megabyte's top (the
// highest lies at FFFF0h), so each field is read at its linear address.
// Inline: returned from a call, the block went through memory in pieces
// that the caller's wider read waited for, at each block a walk visits.
[[gnu::always_inline]] inline MemoryControlBlock read_block(const Memory& memory, segment at) {
  const linear base = to_linear(at, 0);
  auto field_word = [&](std::size_t offset) {
    return make_word(memory.read_linear(base + offset + 1), memory.read_linear(base + offset));
  };
  MemoryControlBlock b{};
  b.mark = memory.read_linear(base + offsetof(MemoryControlBlock, mark));
  b.owner = field_word(offsetof(MemoryControlBlock, owner));
  b.paragraphs = field_word(offsetof(MemoryControlBlock, paragraphs));
  return b;
}
static_assert(offsetof(MemoryControlBlock, paragraphs) + sizeof(word) <= paragraph);


bool valid(const MemoryControlBlock& b) { return b.mark == block_mark || b.mark == last_block_mark; }

// Where the next block's control block lies, counted without wrapping: past
// FFFFh it lies beyond the megabyte.
std::uint32_t next_of(segment at, const MemoryControlBlock& b) { return std::uint32_t{at} + 1 + b.paragraphs; }

constexpr std::uint32_t last_paragraph = 0xFFFF;

// Visits the chain's blocks in order from its first, calling visit(at,
// block) until it returns false or the last block has been visited. Each
// block lies strictly above the one before, so no walk visits more blocks
// than the megabyte has paragraphs; a mark other than M or Z, or a block
// that runs past the megabyte, is the chain destroyed (7). Each visit is a
// round of the services' work. A visit that may change the block it is
// given (Changes) has the block read again after it.
enum class Visit { reads, changes };
template <Visit Kind = Visit::reads, class Visitor>
DosResult<word> walk(const Memory& memory, Work& work, Visitor visit) {
  for (std::uint32_t at = first_memory_block;;) {
    work.charge(1);
    MemoryControlBlock b = read_block(memory, static_cast<segment>(at));
    if (!valid(b)) return blocks_destroyed;
    if (!visit(static_cast<segment>(at), b)) return 0;
    if constexpr (Kind == Visit::changes) {
      b = read_block(memory, static_cast<segment>(at));  // as the visit left it
      if (!valid(b)) return blocks_destroyed;
    }
    if (b.mark == last_block_mark) return 0;
    at = next_of(static_cast<segment>(at), b);
    if (at > last_paragraph) return blocks_destroyed;
  }
}

// A free block joined with the free blocks right after it, as DOS joins
// them when it walks the chain: its size then. A break in the chain is left
// for the walk to find.
word join_free(Memory& memory, Work& work, segment at, MemoryControlBlock now) {
  while (now.owner == free_owner_segment && now.mark != last_block_mark) {
    std::uint32_t next = next_of(at, now);
    if (next > last_paragraph) break;
    MemoryControlBlock n = read_block(memory, static_cast<segment>(next));
    if (!valid(n) || n.owner != free_owner_segment) break;
    if (std::uint32_t{now.paragraphs} + 1 + n.paragraphs > 0xFFFF) break;  // one block holds no more
    work.charge(1);
    write_block(memory, at, n.mark, free_owner_segment, static_cast<word>(now.paragraphs + 1 + n.paragraphs));
    now = read_block(memory, at);
  }
  return now.paragraphs;
}

// Each free block joined with the free blocks after it. Each join leaves
// one block fewer, so the walk ends.
DosResult<word> merge_free(Memory& memory, Work& work) {
  return walk<Visit::changes>(memory, work, [&](segment at, const MemoryControlBlock& b) {
    join_free(memory, work, at, b);
    return true;
  });
}

}  // namespace

void write_block(Memory& memory, segment at, byte mark, segment owner, word paragraphs) {
  MemoryControlBlock b{};
  b.mark = mark;
  b.owner = owner;
  b.paragraphs = paragraphs;
  byte raw[sizeof b];
  std::memcpy(raw, &b, sizeof b);
  memory.write_bytes(at, 0, raw);
}


std::vector<std::string> environment_texts(const Memory& memory, segment env) {
  constexpr std::size_t longest_environment = 0x8000;
  std::vector<std::string> texts;
  std::string current;
  for (std::size_t i = 0; i < longest_environment; ++i) {
    byte b = memory.read_byte(static_cast<segment>(env + i / paragraph), static_cast<word>(i % paragraph));
    if (b != 0) {
      current.push_back(static_cast<char>(b));
      continue;
    }
    if (current.empty()) break;
    texts.push_back(current);
    current.clear();
  }
  return texts;
}

std::vector<byte> environment_texts_block(std::span<const std::string> variables) {
  std::vector<byte> env;
  for (const std::string& v : variables) {
    env.insert(env.end(), v.begin(), v.end());
    env.push_back(0);
  }
  env.push_back(0);
  return env;
}

word environment_paragraphs(std::span<const std::string> variables, std::size_t room) {
  const std::size_t used = environment_texts_block(variables).size();
  return static_cast<word>((std::max(used, room) + paragraph - 1) / paragraph);
}

std::vector<byte> environment_block(std::span<const std::string> variables, const std::string& program_name) {
  std::vector<byte> env = environment_texts_block(variables);
  if (variables.empty()) env.push_back(0);
  env.push_back(1);  // one more text follows: the program's name
  env.push_back(0);
  env.insert(env.end(), program_name.begin(), program_name.end());
  env.push_back(0);
  return env;
}

void write_last_blocks(Memory& memory, segment at, segment owner, word paragraphs) {
  const segment top = static_cast<segment>(at + 1 + paragraphs);
  bool rest = top < conventional_end - 1;
  write_block(memory, at, rest ? block_mark : last_block_mark, owner,
              static_cast<word>((rest ? top : conventional_end) - at - 1));
  if (rest) write_block(memory, top, last_block_mark, free_owner, static_cast<word>(conventional_end - top - 1));
}

DosResult<segment> allocate_block(Memory& memory, Work& work, word paragraphs, segment owner, word& largest,
                                  AllocationStrategy strategy) {
  largest = 0;
  // One walk of the whole chain, each free block joined with those after
  // it as it is met and then weighed: the chain is whole and joined before
  // anything is taken from it, whichever block fits first.
  std::optional<segment> chosen;
  word chosen_size = 0;
  DosResult<word> walked = walk<Visit::changes>(memory, work, [&](segment at, const MemoryControlBlock& b) {
    if (b.owner != free_owner) return true;
    const word size = join_free(memory, work, at, b);
    largest = std::max(largest, size);
    if (size < paragraphs) return true;
    if (!chosen || strategy == AllocationStrategy::last_fit ||
        (strategy == AllocationStrategy::best_fit && size < chosen_size)) {
      chosen = at;
      chosen_size = size;
    }
    return true;
  });
  if (walked.failed()) return walked.error();
  if (!chosen) return insufficient_memory;
  segment at = *chosen;
  MemoryControlBlock b = read_block(memory, at);
  if (b.paragraphs == paragraphs) {
    write_block(memory, at, b.mark, owner, paragraphs);
    return static_cast<segment>(at + 1);
  }
  if (strategy == AllocationStrategy::last_fit) {
    // The top end: the free rest stays in front.
    segment top = static_cast<segment>(at + b.paragraphs - paragraphs);
    write_block(memory, at, block_mark, free_owner, static_cast<word>(b.paragraphs - paragraphs - 1));
    write_block(memory, top, b.mark, owner, paragraphs);
    return static_cast<segment>(top + 1);
  }
  // Split: the rest stays free behind the new block.
  write_block(memory, static_cast<segment>(at + 1 + paragraphs), b.mark, free_owner,
              static_cast<word>(b.paragraphs - paragraphs - 1));
  write_block(memory, at, block_mark, owner, paragraphs);
  return static_cast<segment>(at + 1);
}

namespace {

// The control block of the block at `block`: nullopt when the chain has
// none there; the chain destroyed when the walk breaks first.
DosResult<std::optional<segment>> find_block(const Memory& memory, Work& work, segment block) {
  std::optional<segment> found;
  DosResult<word> walked = walk(memory, work, [&](segment at, const MemoryControlBlock&) {
    if (at + 1 == block) found = at;
    return !found;
  });
  if (walked.failed()) return walked.error();
  return found;
}

}  // namespace

DosResult<word> free_blocks_of(Memory& memory, Work& work, segment owner) {
  // Only the owner changes: the walk goes on by the mark and size it read.
  DosResult<word> walked = walk(memory, work, [&](segment at, const MemoryControlBlock& b) {
    if (b.owner == owner) write_block(memory, at, b.mark, free_owner, b.paragraphs);
    return true;
  });
  if (walked.failed()) return walked;
  return merge_free(memory, work);
}

void set_block_owner(Memory& memory, Work& work, segment block, segment owner) {
  DosResult<std::optional<segment>> at = find_block(memory, work, block);
  if (at.failed() || !at.value()) return;
  MemoryControlBlock b = read_block(memory, *at.value());
  write_block(memory, *at.value(), b.mark, owner, b.paragraphs);
}

// As MS-DOS frees a block: its control block must bear a mark, and the
// block is marked free; there is no walk, and no join (48h and 4Ah join
// free blocks as they walk the chain).
DosResult<word> free_block(Memory& memory, Work& work, segment block) {
  const segment at = static_cast<segment>(block - 1);
  work.charge(1);
  MemoryControlBlock b = read_block(memory, at);
  if (!valid(b)) return invalid_block;
  if (b.owner == free_owner) return invalid_block;  // freed already
  write_block(memory, at, b.mark, free_owner, b.paragraphs);
  return 0;
}

DosResult<word> resize_block(Memory& memory, Work& work, segment block, word paragraphs, word& largest) {
  largest = 0;
  if (DosResult<word> merged = merge_free(memory, work); merged.failed()) return merged;
  DosResult<std::optional<segment>> found = find_block(memory, work, block);
  if (found.failed()) return found.error();
  if (!found.value()) return invalid_block;
  segment at = *found.value();
  MemoryControlBlock b = read_block(memory, at);
  if (b.owner == free_owner) return invalid_block;
  // What the block could reach: itself and a free block right after it.
  word reach = b.paragraphs;
  byte mark = b.mark;
  if (b.mark != last_block_mark && next_of(at, b) <= last_paragraph) {
    MemoryControlBlock n = read_block(memory, static_cast<segment>(next_of(at, b)));
    if (valid(n) && n.owner == free_owner && next_of(at, b) + 1 + n.paragraphs <= last_paragraph + 1) {
      reach = static_cast<word>(b.paragraphs + 1 + n.paragraphs);
      mark = n.mark;
    }
  }
  largest = reach;
  if (paragraphs > reach) return insufficient_memory;
  if (paragraphs == reach) {
    write_block(memory, at, mark, b.owner, paragraphs);
  } else {
    write_block(memory, at, block_mark, b.owner, paragraphs);
    write_block(memory, static_cast<segment>(at + 1 + paragraphs), mark, free_owner,
                static_cast<word>(reach - paragraphs - 1));
  }
  return merge_free(memory, work);
}

}  // namespace pc
