// DOS's memory blocks: the chain of memory control blocks in conventional
// memory, each a paragraph before its block: "M" (or "Z" for the last), the
// owner's prefix segment (0 when free), the size in paragraphs.
#pragma once

#include <span>
#include <string>

#include "pc/core/dos_error.h"
#include "pc/core/memory.h"
#include "pc/core/types.h"
#include "pc/core/work.h"
#include "pc/dos/program_start.h"

namespace pc {

// The chain's first block: DOS's own (pc/dos/program_start.h).
constexpr segment first_memory_block = dos_memory_block;
constexpr byte block_mark = 'M';
constexpr byte last_block_mark = 'Z';

#pragma pack(push, 1)
struct MemoryControlBlock {
  byte mark;        // 'M', or 'Z' for the last
  segment owner;    // the owning program's prefix; 0: free
  word paragraphs;  // the block's size, this paragraph not counted
  byte reserved[3];
  char name[8];     // the owner's name (DOS 4+ keeps it; left blank)
};
#pragma pack(pop)
static_assert(sizeof(MemoryControlBlock) == 16);

// The environment MS-DOS 3+ gives a program: NAME=value texts, an empty one,
// a word count of 1, then the program's full name.
std::vector<byte> environment_block(std::span<const std::string> variables, const std::string& program_name);
// A command interpreter's own environment: the texts and the empty one.
std::vector<byte> environment_texts_block(std::span<const std::string> variables);
// The paragraphs a command interpreter's environment takes: its texts, and
// at least `room` bytes.
word environment_paragraphs(std::span<const std::string> variables, std::size_t room);
// The NAME=value texts of the environment block at `env`, up to its empty
// text (32 KiB at most, DOS's limit).
std::vector<std::string> environment_texts(const Memory& memory, segment env);

// Writes the control block at `at` of a block of `paragraphs` for owner
// (0: free), as a loader lays out the chain.
void write_block(Memory& memory, segment at, byte mark, segment owner, word paragraphs);
// Ends the chain with the block at `at` of `paragraphs` for owner, and the
// rest of conventional memory free after it.
void write_last_blocks(Memory& memory, segment at, segment owner, word paragraphs);

// Every walk of the chain is checked as it goes: a block whose mark is not
// M or Z, or that runs past the megabyte, is the chain destroyed (7). Each
// block lies strictly above the one before, so no chain a program makes
// can send a walk round for ever; each block visited is a round of `work`.

// 48h: a block of `paragraphs` for owner, from the free block the strategy
// picks (58h): the first that fits, the smallest that fits, or the last
// that fits, whose top end is taken; the largest free block's size with
// insufficient memory (8) when none fits.
enum class AllocationStrategy : word { first_fit = 0, best_fit = 1, last_fit = 2 };
DosResult<segment> allocate_block(Memory& memory, Work& work, word paragraphs, segment owner, word& largest,
                                  AllocationStrategy strategy = AllocationStrategy::first_fit);
// 49h: frees the block at `block` (the segment after its control block).
DosResult<word> free_block(Memory& memory, Work& work, segment block);
// 4Ah: makes the block larger (over free blocks after it) or smaller; the
// largest size it could take with insufficient memory (8).
DosResult<word> resize_block(Memory& memory, Work& work, segment block, word paragraphs, word& largest);

// Frees every block that `owner` owns, as DOS does when a program ends.
DosResult<word> free_blocks_of(Memory& memory, Work& work, segment owner);
// Gives the block at `block` to another owner.
void set_block_owner(Memory& memory, Work& work, segment block, segment owner);

}  // namespace pc
